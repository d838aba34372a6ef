#include "colorindicatordelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

namespace {
const char *const kOpenFolderIcon = ":/icon/folder_open.png";
const char *const kClosedFolderIcon = ":/icon/folder.png";
const qsizetype kSizeCacheLimit = 20000;
}

ColorIndicatorDelegate::ColorIndicatorDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_openFolder(QString::fromLatin1(kOpenFolderIcon))
    , m_closedFolder(QString::fromLatin1(kClosedFolderIcon))
{
}

void ColorIndicatorDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *view = qobject_cast<const QTreeView *>(option->widget);
    if (index.model() && index.model()->hasChildren(index) && view) {
        option->icon = view->isExpanded(index) ? m_openFolder : m_closedFolder;
    }
}

QRect ColorIndicatorDelegate::swatchRect(const QRect &itemRect, const QRect &checkRect)
{
    const int size = std::min(10, itemRect.bottom() - itemRect.top() - 5);
    const int top = (itemRect.top() + itemRect.bottom()) / 2 - size / 2;
    const int left = checkRect.right() + 6;
    return QRect(left, top, size, size);
}

QSize ColorIndicatorDelegate::baseSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::SizeHintRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    SizeKey key;
    key.text = opt.text;
    key.font = opt.font;
    key.features = int(opt.features);
    key.decorationSize = (opt.features & QStyleOptionViewItem::HasDecoration) ? opt.decorationSize : QSize();
    key.alignment = int(opt.displayAlignment);
    key.elideMode = int(opt.textElideMode);
    key.decorationPosition = int(opt.decorationPosition);
    key.wrapWidth = (opt.features & QStyleOptionViewItem::WrapText) ? opt.rect.width() : 0;
    key.style = widget ? widget->style() : QApplication::style();
    const auto found = m_sizes.constFind(key);
    if (found != m_sizes.constEnd())
        return *found;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (m_sizes.size() >= kSizeCacheLimit)
        m_sizes.clear();
    m_sizes.insert(std::move(key), size);
    return size;
}

QSize ColorIndicatorDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = baseSizeHint(option, index);
    const bool swatch = index.data(Qt::UserRole).toString().toLower().endsWith(QStringLiteral(".bin"))
                        && index.data(Qt::UserRole + 1).value<QColor>().isValid();
    if (swatch)
        size.rwidth() += swatchRect(QRect(0, 0, size.width(), size.height()), QRect()).width() + 11;
    return size;
}

void ColorIndicatorDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    initStyleOption(&copy, index);
    QStyle *style = copy.widget ? copy.widget->style() : QApplication::style();
    const QString text = copy.text;
    copy.text.clear();

    if (!index.data(Qt::UserRole).toString().toLower().endsWith(QStringLiteral(".bin"))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &copy, painter, copy.widget);
    if (copy.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (copy.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &copy, copy.widget);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, copy.widget);

        const QColor color = index.data(Qt::UserRole + 1).value<QColor>();
        if (color.isValid()) {
            const QRect swatch = swatchRect(option.rect, box.rect);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(color);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(swatch, 2.0, 2.0, Qt::AbsoluteSize);
            painter->restore();
            copy.rect.setLeft(box.rect.right() + swatch.width() + 11);
        }
    }
    copy.text = text;
    style->drawItemText(painter, copy.rect, Qt::AlignLeft | Qt::AlignVCenter, copy.palette, true, copy.text,
                        QPalette::Text);
}
