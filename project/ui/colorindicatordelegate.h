#pragma once

#include <QStyledItemDelegate>

// Paints the project tree: open or closed folder icons by expansion, and measurement-file
// rows as check box, a swatch in the curve colour and the text.
class ColorIndicatorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ColorIndicatorDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Wide enough for the swatch too, so that a column sized to its contents cuts no name.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The swatch beside the check box of a row; itemRect is the row's item rectangle.
    static QRect swatchRect(const QRect &itemRect, const QRect &checkRect);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
