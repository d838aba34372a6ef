#pragma once

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QSize>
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

private:
    // What the base size of a row depends on; views ask for the same rows' sizes again and
    // again (a column sized to its contents asks for up to a thousand rows on every change),
    // and laying out a row's text is the dear part.
    struct SizeKey
    {
        QString text;
        QFont font;
        int features = 0;
        QSize decorationSize;
        int alignment = 0;
        int elideMode = 0;
        int decorationPosition = 0;
        int wrapWidth = 0;
        const void *style = nullptr;
        bool operator==(const SizeKey &other) const = default;
    };
    friend size_t qHash(const SizeKey &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.features, key.decorationSize.width(),
                          key.decorationSize.height(), key.alignment, key.elideMode, key.decorationPosition,
                          key.wrapWidth, key.style);
    }
    QSize baseSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    mutable QHash<SizeKey, QSize> m_sizes;

    // A row of only text, icon and check box is known by those and by the view's options, which
    // are the same for every row it asks about: found without forming the row's whole option.
    // Sizes are kept per options, for the last few the views asked with.
    struct RowContext
    {
        const QWidget *widget = nullptr;
        const void *style = nullptr;
        QFont font;
        QSize decorationSize;
        int features = 0;
        int alignment = 0;
        int elideMode = 0;
        int decorationPosition = 0;
        int state = 0;
        int direction = 0;
        int width = -1;
        bool matches(const QStyleOptionViewItem &option) const;
        static RowContext of(const QStyleOptionViewItem &option);
        static int wrapWidth(const QStyleOptionViewItem &option);
    };
    struct RowKey
    {
        QString text;
        qint64 icon = 0;
        int parts = 0; // text, icon, check box: which the row has
        bool operator==(const RowKey &other) const = default;
    };
    friend size_t qHash(const RowKey &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.text, key.icon, key.parts);
    }
    struct RowSizes
    {
        RowContext context;
        QHash<RowKey, QSize> sizes;
    };
    mutable QList<RowSizes> m_rowSizes;

    // Built once: building an icon from its file reads the image.
    const QIcon m_openFolder;
    const QIcon m_closedFolder;
};
