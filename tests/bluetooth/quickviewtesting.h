#pragma once

// What the tests of the Bluetooth panel's view share: finding items by object name and clicking
// them through the hosting QQuickWidget.

#include <QList>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

namespace QuickViewTesting {

inline void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// Every item below (and including) root with that object name, in the order of the item tree.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    if (root)
        collect(root, name, out);
    return out;
}

inline QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = itemsNamed(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The first descendant of item with that object name.
inline QQuickItem *childNamed(QQuickItem *item, const QString &name)
{
    for (QQuickItem *child : item ? item->childItems() : QList<QQuickItem *>()) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

inline QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

inline void click(QQuickWidget *view, const QQuickItem *item)
{
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

} // namespace QuickViewTesting
