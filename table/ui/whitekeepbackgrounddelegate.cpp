/*
 * Paints item view cells from a changed copy of the style option, so that a cell's own background
 * replaces the selection highlight.
 */
#include "whitekeepbackgrounddelegate.h"

#include <QBrush>
#include <QPalette>

void WhiteKeepBackgroundDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
        const QBrush brush = background.value<QBrush>();
        if (brush.color().isValid()) {
            copy.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
            // The highlight roles are changed too, for a style that still reads them after the
            // flags are cleared.
            copy.palette.setBrush(QPalette::All, QPalette::Highlight, brush);
            copy.palette.setBrush(QPalette::All, QPalette::HighlightedText, copy.palette.brush(QPalette::Text));
        }
    }
    QStyledItemDelegate::paint(painter, copy, index);
}
