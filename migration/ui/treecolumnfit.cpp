/*
 * Sizes a tree's columns to their texts and sets the tooltips. refit does both after the rows have
 * been filled; a resize of the viewport repeats the widths alone, as tooltips do not depend on
 * them.
 */
#include "treecolumnfit.h"
#include "plaintext.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TreeColumnFit::TreeColumnFit(QTreeWidget *tree) : QObject(tree), m_tree(tree)
{
    // The widths at this moment become the lower limits, so the columns and their widths must be
    // set before attach is called.
    for (int c = 0; c < tree->columnCount(); ++c)
        m_baseWidths.append(tree->columnWidth(c));
    // The last column may grow beyond the view; the horizontal scroll bar reaches it.
    tree->header()->setStretchLastSection(false);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_viewport = tree->viewport();
    m_viewport->installEventFilter(this);
}

// The tree becomes the parent and deletes the object; callers must not delete it.
TreeColumnFit *TreeColumnFit::attach(QTreeWidget *tree)
{
    return new TreeColumnFit(tree);
}

void TreeColumnFit::refit()
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        for (int c = 0; c < m_tree->columnCount(); ++c)
            item->setToolTip(c, PlainText::toolTip(item->text(c)));
    }
    fitWidths();
}

void TreeColumnFit::fitWidths()
{
    const int columns = m_tree->columnCount();
    const int limit = m_tree->viewport()->width();
    int used = 0;
    for (int c = 0; c < columns; ++c) {
        const int base = m_baseWidths.value(c, m_tree->columnWidth(c));
        m_tree->resizeColumnToContents(c);
        const int contents = m_tree->columnWidth(c);
        // With a view of 700 and a base of 400, contents of 300 give 400, 550 give 550 and 900
        // give 700. For a last column with base 100, contents 50 and 500 already used, the result
        // below is 200.
        int width = qMax(base, qMin(contents, limit));
        // The last column holds the long texts (errors): it takes them whole, the horizontal
        // scroll bar reaches its end.
        if (c == columns - 1)
            width = qMax(qMax(base, contents), limit - used);
        m_tree->setColumnWidth(c, width);
        used += width;
    }
}

bool TreeColumnFit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitWidths();
    // The resize is passed on, not consumed, so the tree still handles it.
    return QObject::eventFilter(watched, event);
}
