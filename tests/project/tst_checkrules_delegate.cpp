/*
 * Checks how a tree row is laid out, painted and measured once the delegate adds a colour swatch
 * between check box and text. init() builds a fresh tree whose folder has four children in a fixed
 * order, and the tests address them by row number. checkRectFor() asks the style where the check
 * box lies, and render() paints a row into an image so that single pixels can be read. The size
 * tests compare sizeHint() with a plain styled delegate, with its own earlier answers, or with the
 * width the parts add up to.
 */
#include "colorindicatordelegate.h"
#include "projecttreemanager.h"
#include "treefixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>
#include "teststart.h"

using namespace TreeFixture;

// Exposes the option set-up so that the tests can see what a row is painted from.
class OpenDelegate : public ColorIndicatorDelegate
{
public:
    using ColorIndicatorDelegate::ColorIndicatorDelegate;
    using ColorIndicatorDelegate::initStyleOption;
};

class TestColorIndicatorDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest runs init() and cleanup() around each data row as well as each plain test, so texts,
    // checks and view styles changed by one test do not reach the next.
    void init();
    void cleanup();

    void swatchGeometry_data();
    void swatchGeometry();
    void swatchPainted_data();
    void swatchPainted();
    void partlyCheckedIsDrawnUnchecked();
    void sizeHintHoldsTheWholeName();
    void sizeHintFollowsTextFontAndIcon();
    void sizeHintIsTheStylesMeasure();
    void folderIconFollowsExpansion();

private:
    QImage render(const QModelIndex &index, int height) const;
    QRect checkRectFor(const QModelIndex &index, int height) const;

    QStandardItemModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
    // Child of the view and deleted with it.
    OpenDelegate *m_delegate = nullptr;
    // Belongs to the model once appended, so it is valid only while m_model lives.
    QStandardItem *m_folder = nullptr;
};

// One fixed style keeps check box positions and row heights independent of the desktop's default.
// The application takes ownership of the style object.
void TestColorIndicatorDelegate::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// The order of the children matters: swatchPainted_data() refers to rows 0 to 3, and other tests
// take child 0 as the coloured file. Rows 0 and 1 differ in the case of the suffix, and row 2 has
// an invalid colour.
void TestColorIndicatorDelegate::init()
{
    m_model = new QStandardItemModel;
    m_folder = folder(QStringLiteral("Channel 1 (P)"), QStringLiteral("/p/channel 1 (p)"), true);
    m_folder->appendRow(file(QStringLiteral("red"), QStringLiteral("/p/channel 1 (p)/a.bin"), QColor(255, 0, 0)));
    m_folder->appendRow(file(QStringLiteral("capital"), QStringLiteral("/p/channel 1 (p)/B.BIN"), QColor(255, 0, 0)));
    m_folder->appendRow(file(QStringLiteral("no colour"), QStringLiteral("/p/channel 1 (p)/c.bin"), QColor()));
    // This row has a valid red but a .txt path, so a missing colour cannot be the reason it gets
    // no swatch.
    auto *other = new QStandardItem(QStringLiteral("other"));
    other->setCheckable(true);
    other->setData(QStringLiteral("/p/notes.txt"), Qt::UserRole);
    other->setData(QColor(255, 0, 0), Qt::UserRole + 1);
    m_folder->appendRow(other);
    m_model->appendRow(m_folder);
    m_view = new QTreeView;
    // Neither setModel() nor setItemDelegate() takes ownership. The model therefore needs its own
    // delete in cleanup(), while the delegate is freed through its parent.
    m_view->setModel(m_model);
    m_delegate = new OpenDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
}

// The view goes first because it still refers to the model; the model then deletes its items.
void TestColorIndicatorDelegate::cleanup()
{
    delete m_view;
    delete m_model;
}

// initStyleOption() fills in what the row shows, including whether it has a check box, and the
// style then places that box inside the rectangle. The height must match the one given to
// swatchRect() and render(), or a test would sample the wrong pixels.
QRect TestColorIndicatorDelegate::checkRectFor(const QModelIndex &index, int height) const
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, height);
    option.widget = m_view;
    m_delegate->initStyleOption(&option, index);
    return m_view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_view);
}

// A default option lacks the view's palette and font, so they are copied in. The state is just
// enabled, since a selection or hover background would change the pixels that are compared. The
// white ground is the same for each call, so two results can be compared whole.
QImage TestColorIndicatorDelegate::render(const QModelIndex &index, int height) const
{
    QImage image(200, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, height);
    option.widget = m_view;
    option.state = QStyle::State_Enabled;
    option.palette = m_view->palette();
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    m_delegate->paint(&painter, option, index);
    painter.end();
    return image;
}

// The swatch starts 6 right of the check box edge: 16 + 6 = 22. Its side is the row height less 6,
// capped at 10, so 12 gives 6 while 16 and 30 give 10. The top agrees with the row's integer
// centre less half the side: height 12 has centre 5, and 5 - 3 = 2; height 17 has centre 8, and 8
// - 5 = 3; the row at y 40 has centre 54, and 54 - 5 = 49.
void TestColorIndicatorDelegate::swatchGeometry_data()
{
    QTest::addColumn<QRect>("item");
    QTest::addColumn<QRect>("swatch");
    const QRect check(4, 0, 13, 13); // right edge 16
    QTest::newRow("row of 12") << QRect(0, 0, 100, 12) << QRect(22, 2, 6, 6);
    QTest::newRow("row of 16") << QRect(0, 0, 100, 16) << QRect(22, 2, 10, 10);
    QTest::newRow("row of 17") << QRect(0, 0, 100, 17) << QRect(22, 3, 10, 10);
    QTest::newRow("row of 30 at y 40") << QRect(0, 40, 100, 30) << QRect(22, 49, 10, 10);
}

void TestColorIndicatorDelegate::swatchGeometry()
{
    QFETCH(QRect, item);
    QFETCH(QRect, swatch);
    QCOMPARE(ColorIndicatorDelegate::swatchRect(item, QRect(4, 0, 13, 13)), swatch);
}

void TestColorIndicatorDelegate::swatchPainted_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("swatch");
    QTest::newRow("measurement file") << 0 << true;
    QTest::newRow("suffix in capitals") << 1 << true;
    QTest::newRow("invalid colour") << 2 << false;
    QTest::newRow("not a measurement file") << 3 << false;
}

// The place where a swatch would be is computed even for rows that get none, so one comparison
// covers both outcomes: red there or not red there.
void TestColorIndicatorDelegate::swatchPainted()
{
    QFETCH(int, row);
    QFETCH(bool, swatch);
    const QModelIndex index = m_model->index(row, 0, m_folder->index());
    const int height = 20;
    const QRect expected = ColorIndicatorDelegate::swatchRect(QRect(0, 0, 200, height), checkRectFor(index, height));
    // At height 20 the side has reached its cap of 10. A wrong rectangle fails here, before it can
    // make the pixel checks look at the wrong spot.
    QCOMPARE(expected.size(), QSize(10, 10));
    const QImage image = render(index, height);
    QCOMPARE(image.pixelColor(expected.center()) == QColor(255, 0, 0), swatch);
    // Nothing red just outside the swatch.
    QVERIFY(image.pixelColor(expected.right() + 3, expected.center().y()) != QColor(255, 0, 0));
}

void TestColorIndicatorDelegate::sizeHintHoldsTheWholeName()
{
    // A column sized to its contents must not cut the text the swatch pushes to the right.
    const QModelIndex index = m_model->index(0, 0, m_folder->index());
    QStyleOptionViewItem option;
    option.widget = m_view;
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QSize hint = m_delegate->sizeHint(option, index);
    const int height = 20;
    const QRect check = checkRectFor(index, height);
    const QRect swatch = ColorIndicatorDelegate::swatchRect(QRect(0, 0, hint.width(), height), check);
    // With a check box ending at 16 and a swatch 10 wide, the sum is 37 before the text's own
    // advance is added. Of the 11, 6 is the gap in front of the swatch, as in
    // swatchGeometry_data().
    const int textRight = check.right() + swatch.width() + 11
                          + option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    QVERIFY2(hint.width() >= textRight, qPrintable(QStringLiteral("%1 < %2").arg(hint.width()).arg(textRight)));
}

void TestColorIndicatorDelegate::sizeHintFollowsTextFontAndIcon()
{
    // The delegate keeps row sizes it has measured: a row whose text, font or decoration
    // changed must be measured again.
    QStandardItem *item = m_folder->child(0);
    const QModelIndex index = item->index();
    QStyleOptionViewItem option;
    option.widget = m_view;
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    const QSize first = m_delegate->sizeHint(option, index);
    QCOMPARE(m_delegate->sizeHint(option, index), first);

    item->setText(QStringLiteral("red, with a much longer name than before"));
    const QSize longer = m_delegate->sizeHint(option, index);
    QVERIFY(longer.width() > first.width());

    QStyleOptionViewItem large = option;
    large.font.setPointSizeF(option.font.pointSizeF() * 3);
    large.fontMetrics = QFontMetrics(large.font);
    const QSize bigger = m_delegate->sizeHint(large, index);
    QVERIFY(bigger.width() > longer.width());
    QVERIFY(bigger.height() > longer.height());
    // Back at the first font the first answer must return: a size measured for one font may not
    // stand in for another.
    QCOMPARE(m_delegate->sizeHint(option, index), longer);

    // The folder is used here because it has an icon; decorationSize would make no difference to a
    // file row without one.
    QStyleOptionViewItem wideIcon = option;
    wideIcon.decorationSize = QSize(64, 64);
    const QModelIndex folderIndex = m_folder->index();
    QVERIFY(m_delegate->sizeHint(wideIcon, folderIndex).height() > m_delegate->sizeHint(option, folderIndex).height());
}

void TestColorIndicatorDelegate::sizeHintIsTheStylesMeasure()
{
    // Rows of every kind the delegate may meet, each asked for twice (the second answer is
    // the kept one) and after each change to it: always what the style itself measures, plus
    // the swatch for a coloured measurement file.
    QPixmap wide(48, 12);
    wide.fill(Qt::blue);
    auto *plain = new QStandardItem(QStringLiteral("plain text"));
    auto *checkable = new QStandardItem(QStringLiteral("plain text"));
    checkable->setCheckable(true);
    checkable->setCheckState(Qt::Checked);
    auto *iconed = new QStandardItem(QIcon(wide), QStringLiteral("plain text"));
    auto *bold = new QStandardItem(QStringLiteral("plain text"));
    QFont boldFont = m_view->font();
    boldFont.setBold(true);
    boldFont.setPointSizeF(boldFont.pointSizeF() * 2);
    bold->setFont(boldFont);
    auto *aligned = new QStandardItem(QStringLiteral("plain text"));
    aligned->setTextAlignment(Qt::AlignRight);
    auto *number = new QStandardItem;
    number->setData(123456789, Qt::DisplayRole);
    auto *sized = new QStandardItem(QStringLiteral("plain text"));
    sized->setSizeHint(QSize(300, 40));
    auto *multiLine = new QStandardItem(QStringLiteral("first line\nand a second, longer line"));
    // None of these rows carries a measurement file path, so no swatch width is due and the plain
    // delegate's answer must match exactly.
    const QList<QStandardItem *> rows{plain, checkable, iconed, bold, aligned, number, sized, multiLine};
    for (QStandardItem *row : rows)
        m_model->appendRow(row);

    QStyleOptionViewItem option;
    option.widget = m_view;
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.decorationSize = QSize(16, 16);
    QStyleOptionViewItem large = option;
    large.font.setPointSizeF(option.font.pointSizeF() * 3);
    large.fontMetrics = QFontMetrics(large.font);
    large.decorationSize = QSize(32, 32);
    QStyledItemDelegate reference;
    // The third pass returns to the first options after another font and icon size were measured,
    // which would expose a kept size that ignores the options.
    const auto compareAll = [&](const char *when) {
        for (const QStyleOptionViewItem &opt : {option, large, option}) {
            for (QStandardItem *row : rows) {
                const QSize expected = reference.sizeHint(opt, row->index());
                const QString what = QStringLiteral("%1, %2").arg(QLatin1String(when), row->text());
                QVERIFY2(m_delegate->sizeHint(opt, row->index()) == expected, qPrintable(what));
                QVERIFY2(m_delegate->sizeHint(opt, row->index()) == expected, qPrintable(what));
            }
        }
    };
    compareAll("as made");
    // Shows that icon and check box really widen a row here; otherwise the comparisons would not
    // tell these rows apart.
    QVERIFY(m_delegate->sizeHint(option, iconed->index()).width() > m_delegate->sizeHint(option, plain->index()).width());
    QVERIFY(m_delegate->sizeHint(option, checkable->index()).width() > m_delegate->sizeHint(option, plain->index()).width());

    // An invalid check state removes the box although the item stays checkable. With the bold font
    // gone too, these two rows must measure the same, and the icon moves from one row to another
    // so that the width order turns round.
    checkable->setData(QVariant(), Qt::CheckStateRole);
    iconed->setIcon(QIcon());
    bold->setFont(m_view->font());
    plain->setIcon(QIcon(wide));
    compareAll("changed");
    QCOMPARE(m_delegate->sizeHint(option, checkable->index()), m_delegate->sizeHint(option, bold->index()));
    QVERIFY(m_delegate->sizeHint(option, plain->index()).width() > m_delegate->sizeHint(option, iconed->index()).width());
    // Sizes measured under Fusion must not be given out once the view has another style. The
    // reference follows the change because it takes the style from option.widget.
    QStyle *windows = QStyleFactory::create(QStringLiteral("Windows"));
    windows->setParent(m_view); // a widget does not own its style
    m_view->setStyle(windows);
    compareAll("another style");
}

// The last comparison proves that a check state shows in the image at all; without it a delegate
// that drew no box would pass.
void TestColorIndicatorDelegate::partlyCheckedIsDrawnUnchecked()
{
    QStandardItem *item = m_folder->child(0);
    const QModelIndex index = item->index();
    item->setCheckState(Qt::Unchecked);
    const QImage unchecked = render(index, 20);
    item->setCheckState(Qt::PartiallyChecked);
    const QImage partly = render(index, 20);
    item->setCheckState(Qt::Checked);
    const QImage checked = render(index, 20);
    QCOMPARE(partly, unchecked);
    QVERIFY(checked != unchecked);
}

// The option passed in has no State_Open, so the delegate has to learn from the view whether the
// folder is expanded.
void TestColorIndicatorDelegate::folderIconFollowsExpansion()
{
    const QImage closed = QIcon(QStringLiteral(":/icon/folder.png")).pixmap(16).toImage();
    const QImage open = QIcon(QStringLiteral(":/icon/folder_open.png")).pixmap(16).toImage();
    // Missing resources would give null images that compare equal, and the checks below would then
    // prove nothing.
    QVERIFY(!closed.isNull() && closed != open);
    auto iconOf = [this](const QModelIndex &index) {
        QStyleOptionViewItem option;
        option.widget = m_view;
        m_delegate->initStyleOption(&option, index);
        // Icons have no equality operator, so their pixels at one size are compared instead.
        return option.icon.pixmap(16).toImage();
    };
    const QModelIndex folderIndex = m_folder->index();
    QCOMPARE(iconOf(folderIndex), closed);
    m_view->expand(folderIndex);
    QCOMPARE(iconOf(folderIndex), open);
    m_view->collapse(folderIndex);
    QCOMPARE(iconOf(folderIndex), closed);
    // Items without children keep what the model gives them: files have no icon.
    QVERIFY(iconOf(m_model->index(0, 0, folderIndex)).isNull());
}

MEROVAN_TEST_MAIN(TestColorIndicatorDelegate)
#include "tst_checkrules_delegate.moc"
