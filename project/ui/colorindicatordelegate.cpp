/*
 * Sizes and paints the rows of an item view, taking over from Qt's default painting for rows whose
 * UserRole text ends in .bin. sizeHint reads a row's roles in one call and looks the size up among
 * those kept for the view's current options; rows with a font, an alignment or data types of their
 * own go through baseSizeHint and a second cache. Both caches hold sizes without the colour
 * swatch, whose width is added at the end. paint and sizeHint share swatchRect, so the width asked
 * for and the place drawn agree.
 */
#include "colorindicatordelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace {
const char *const kOpenFolderIcon = ":/icon/folder_open.png";
const char *const kClosedFolderIcon = ":/icon/folder.png";
// The limit holds for a single map. With four row contexts and the general cache, at most 5 *
// 20000 = 100000 sizes are kept.
const qsizetype kSizeCacheLimit = 20000;
const qsizetype kRowContexts = 4;
}

ColorIndicatorDelegate::ColorIndicatorDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_openFolder(QString::fromLatin1(kOpenFolderIcon))
    , m_closedFolder(QString::fromLatin1(kClosedFolderIcon))
{
}

void ColorIndicatorDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base call must come first: it fills the icon from the model and would overwrite the
    // folder icon. The decoration flag stays as the base set it.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *view = qobject_cast<const QTreeView *>(option->widget);
    if (index.model() && index.model()->hasChildren(index) && view) {
        option->icon = view->isExpanded(index) ? m_openFolder : m_closedFolder;
    }
}

QRect ColorIndicatorDelegate::swatchRect(const QRect &itemRect, const QRect &checkRect)
{
    // QRect::bottom() is top + height - 1, so a row 20 high at top 0 gives min(10, 14) = 10 and a
    // swatch from y = 9 - 5 = 4. A row 12 high gives min(10, 6) = 6. Below a height of 7 no swatch
    // is left.
    const int size = std::min(10, itemRect.bottom() - itemRect.top() - 5);
    const int top = (itemRect.top() + itemRect.bottom()) / 2 - size / 2;
    const int left = checkRect.right() + 6;
    return QRect(left, top, size, size);
}

// Reached from sizeHint for rows its short key cannot describe. The key is taken from the fully
// formed option, so a hit still pays for initStyleOption but saves the text layout.
QSize ColorIndicatorDelegate::baseSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    SizeKey key;
    key.text = opt.text;
    key.font = opt.font;
    key.features = int(opt.features);
    // Values that do not affect this row are set to a constant, so that rows differing only in
    // them share an entry; wrapWidth below follows the same rule.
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

// Compares the same fields that of() stores. A new option that affects the size must go into the
// struct, here and into of(), or sizes from one setting would be returned for another.
bool ColorIndicatorDelegate::RowContext::matches(const QStyleOptionViewItem &option) const
{
    return widget == option.widget && style == (option.widget ? option.widget->style() : QApplication::style())
           && font == option.font && decorationSize == option.decorationSize && features == int(option.features)
           && alignment == int(option.displayAlignment) && elideMode == int(option.textElideMode)
           && decorationPosition == int(option.decorationPosition) && state == int(option.state)
           && direction == int(option.direction) && width == wrapWidth(option);
}

int ColorIndicatorDelegate::RowContext::wrapWidth(const QStyleOptionViewItem &option)
{
    // Only wrapped text is laid out to the item's width.
    return (option.features & QStyleOptionViewItem::WrapText) ? option.rect.width() : 0;
}

ColorIndicatorDelegate::RowContext ColorIndicatorDelegate::RowContext::of(const QStyleOptionViewItem &option)
{
    // Aggregate initialisation: the values must stand in the order in which RowContext declares
    // its members.
    return {option.widget, option.widget ? option.widget->style() : QApplication::style(), option.font,
            option.decorationSize, int(option.features), int(option.displayAlignment), int(option.textElideMode),
            int(option.decorationPosition), int(option.state), int(option.direction), wrapWidth(option)};
}

QSize ColorIndicatorDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Everything a row's size depends on, read in one call.
    std::array<QModelRoleData, 8> roles{{QModelRoleData(Qt::DisplayRole), QModelRoleData(Qt::DecorationRole),
                                         QModelRoleData(Qt::CheckStateRole), QModelRoleData(Qt::FontRole),
                                         QModelRoleData(Qt::TextAlignmentRole), QModelRoleData(Qt::SizeHintRole),
                                         QModelRoleData(Qt::UserRole), QModelRoleData(Qt::UserRole + 1)}};
    index.multiData(roles);
    const QVariant &display = roles[0].data();
    const QVariant &decoration = roles[1].data();
    const QVariant &binPath = roles[6].data();

    QSize size;
    // A size hint from the model may change at any time and depends on nothing in the keys, so
    // such rows bypass both caches.
    if (roles[5].data().isValid()) {
        size = QStyledItemDelegate::sizeHint(option, index);
    } else if ((!display.isValid() || display.userType() == QMetaType::QString)
               && (!decoration.isValid() || decoration.userType() == QMetaType::QIcon) && !roles[3].data().isValid()
               && !roles[4].data().isValid()) {
        // A row of text, icon and check box, as the tree's are: known from those alone.
        // Views ask with a few options (widths, row heights), each for many rows.
        auto context = std::find_if(m_rowSizes.begin(), m_rowSizes.end(),
                                    [&option](const RowSizes &sizes) { return sizes.context.matches(option); });
        if (context == m_rowSizes.end()) {
            // The list is in order of creation, so the context dropped is the oldest one, even if
            // it was used a moment ago.
            if (m_rowSizes.size() >= kRowContexts)
                m_rowSizes.removeFirst();
            m_rowSizes.append(RowSizes{RowContext::of(option), {}});
            // append may move the list's storage, so the iterator is taken anew.
            context = m_rowSizes.end() - 1;
        }
        // This reference points into m_rowSizes: nothing may add or remove a context until the
        // insert below is done.
        QHash<RowKey, QSize> &sizes = context->sizes;
        RowKey key;
        key.text = display.toString();
        key.icon = decoration.isValid() ? decoration.value<QIcon>().cacheKey() : 0;
        // Missing text and an empty string both give an empty key.text; the bits tell them apart.
        // Text with a check box and no icon is 1 + 4 = 5, text with an icon is 1 + 2 = 3.
        key.parts = (display.isValid() ? 1 : 0) | (decoration.isValid() ? 2 : 0) | (roles[2].data().isValid() ? 4 : 0);
        const auto found = sizes.constFind(key);
        if (found != sizes.constEnd()) {
            size = *found;
        } else {
            // Kept here only: the general cache would hold it a second time.
            size = QStyledItemDelegate::sizeHint(option, index);
            if (sizes.size() >= kSizeCacheLimit)
                sizes.clear();
            sizes.insert(std::move(key), size);
        }
    } else {
        size = baseSizeHint(option, index);
    }

    // The colour is in neither cache key, so the swatch is added to a copy after the lookup. A row
    // that gains or loses its colour gets the right width without clearing a cache. For a row 20
    // high the addition is 10 + 11 = 21 pixels.
    const bool swatch = binPath.toString().endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)
                        && roles[7].data().value<QColor>().isValid();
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

    // Other rows get the untouched option, since the base paint fills its own copy through
    // initStyleOption.
    if (!index.data(Qt::UserRole).toString().toLower().endsWith(QStringLiteral(".bin"))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The background and the check box are handled while the option has no text; the text is put
    // back once its left edge is known.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &copy, painter, copy.widget);
    if (copy.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionButton box;
        box.state = QStyle::State_Enabled | (copy.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &copy, copy.widget);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, copy.widget);

        const QColor color = index.data(Qt::UserRole + 1).value<QColor>();
        if (color.isValid()) {
            const QRect swatch = swatchRect(option.rect, box.rect);
            // The view goes on using this painter for other rows, so the brush, pen and render
            // hint must not leak out.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setBrush(color);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(swatch, 2.0, 2.0, Qt::AbsoluteSize);
            painter->restore();
            // The swatch starts 6 pixels after the box's right edge. With a width of 10 it covers
            // +6 to +15 and the text begins at +21, which leaves 5 free pixels on both sides of
            // the swatch.
            copy.rect.setLeft(box.rect.right() + swatch.width() + 11);
        }
    }
    copy.text = text;
    style->drawItemText(painter, copy.rect, Qt::AlignLeft | Qt::AlignVCenter, copy.palette, true, copy.text,
                        QPalette::Text);
}
