#pragma once

#include <QStyledItemDelegate>

// Paints a cell that has a background colour with that colour and normal text also when it is
// selected or has the focus; other cells get the normal selection look.
class WhiteKeepBackgroundDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
