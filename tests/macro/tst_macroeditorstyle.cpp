/*
 * Checks how the macro editor's icons and style sheets come out, by rendering them and reading the
 * pixels back. Two helpers turn an icon or a live widget into a plain 32-bit image or a colour
 * count, so that a colour can be matched exactly. Sample points and sheet lengths are fixed
 * numbers, so a wanted change to a drawing or a sheet has to be followed here.
 */
#include "teststart.h"
#include "macroeditorstyle.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace MacroEditorStyle;

namespace {

QImage iconImage(const QIcon &icon, QSize size)
{
    // ARGB32 holds colours that are not multiplied by alpha, so a pixel's name can be compared
    // with the drawn colour and its alpha read on its own.
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The colours a widget shows, counted by how often each appears.
QHash<QRgb, int> colours(QWidget *widget)
{
    // RGB32 fills the alpha byte with FF. The mask below drops it, so lookups in the result must
    // mask with 0xFFFFFF too.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    return counts;
}

} // namespace

class TestMacroEditorStyle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void switchIcon_data();
    void switchIcon();
    void warningPixmap();
    void channelIcons();
    void styleSheets();
    void statusLabelsAndRepeatButton();
};

void TestMacroEditorStyle::switchIcon_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("greyed");
    QTest::addColumn<QString>("track");
    // The knob's centre is sampled at knobX + 6, so 18 gives x 24 and 4 gives x 10. Greying
    // changes the track colour but not the knob's place.
    QTest::addColumn<int>("knobX");
    QTest::newRow("on") << true << false << QStringLiteral("#1f7fd1") << 18;
    QTest::newRow("off") << false << false << QStringLiteral("#cbd5e1") << 4;
    QTest::newRow("greyed on") << true << true << QStringLiteral("#dbe3ec") << 18;
    QTest::newRow("greyed off") << false << true << QStringLiteral("#dbe3ec") << 4;
}

void TestMacroEditorStyle::switchIcon()
{
    QFETCH(bool, checked);
    QFETCH(bool, greyed);
    QFETCH(QString, track);
    QFETCH(int, knobX);
    const QImage image = iconImage(makeSwitchIcon(checked, greyed), QSize(34, 24));
    QCOMPARE(image.size(), QSize(34, 24));
    const QColor trackColour(track);
    const int otherKnobX = knobX == 18 ? 4 : 18;
    // Track beside the knob, the knob's centre white, the other end track-coloured.
    QCOMPARE(QColor(image.pixel(16, 12)).name(), trackColour.name());
    QCOMPARE(QColor(image.pixel(knobX + 6, 12)).name(), QStringLiteral("#ffffff"));
    QCOMPARE(QColor(image.pixel(otherKnobX + 6, 12)).name(), trackColour.name());
    // Transparent above and below the track.
    QCOMPARE(qAlpha(image.pixel(16, 1)), 0);
    QCOMPARE(qAlpha(image.pixel(16, 22)), 0);
}

void TestMacroEditorStyle::warningPixmap()
{
    const QPixmap pixmap = makeWarningPixmap(20);
    // The argument is the logical size, which the ratio of 2 doubles to 40 device pixels. The
    // points sampled below are device pixels, so (20, 20) is logical (10, 10), the middle.
    QCOMPARE(pixmap.size(), QSize(40, 40));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(20, 20));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Amber near the bottom corners' inside, white on the mark, transparent at the top corners.
    QCOMPARE(QColor(image.pixel(12, 34)).name(), QStringLiteral("#f59e0b"));
    QCOMPARE(QColor(image.pixel(20, 20)).name(), QStringLiteral("#ffffff"));
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    QCOMPARE(qAlpha(image.pixel(38, 1)), 0);
}

void TestMacroEditorStyle::channelIcons()
{
    // Two colours are drawn so that a pixel outside the right block that followed the colour would
    // differ between the images.
    const QImage red = iconImage(makeChannelIcon(QColor(Qt::red)), QSize(32, 16));
    const QImage blue = iconImage(makeChannelIcon(QColor(QStringLiteral("#123456"))), QSize(32, 16));
    QCOMPARE(red.size(), QSize(32, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            // The bounds are inclusive, 13 columns by 10 rows. A block one pixel too small or too
            // large fails one of the two branches.
            const bool rightBlock = x >= 17 && x <= 29 && y >= 3 && y <= 12;
            if (rightBlock) {
                QCOMPARE(QColor(red.pixel(x, y)).name(), QStringLiteral("#ff0000"));
                QCOMPARE(QColor(blue.pixel(x, y)).name(), QStringLiteral("#123456"));
            } else {
                QCOMPARE(red.pixel(x, y), blue.pixel(x, y));
            }
        }
    }
    QCOMPARE(QColor(red.pixel(1, 3)).name(), QStringLiteral("#475569"));
    QCOMPARE(QColor(red.pixel(4, 5)).name(), QStringLiteral("#e2e8f0"));
    QCOMPARE(QColor(red.pixel(11, 11)).name(), QStringLiteral("#e2e8f0"));
    QCOMPARE(QColor(red.pixel(12, 11)).name(), QStringLiteral("#475569"));
    QCOMPARE(qAlpha(red.pixel(0, 3)), 0);
    QCOMPARE(qAlpha(red.pixel(15, 8)), 0);
}

void TestMacroEditorStyle::styleSheets()
{
    // The lengths count UTF-16 units and catch most edits in the middle of a sheet, which the
    // start and end checks would miss.
    QCOMPARE(windowStyleSheet().size(), 4367);
    QCOMPARE(calendarStyleSheet().size(), 797);
    QVERIFY(windowStyleSheet().startsWith(QStringLiteral("QDialog { background: #f3f5f7; color: #1f2933; }QFrame#")));
    QVERIFY(calendarStyleSheet().endsWith(QStringLiteral("selection-color: #0f172a; outline: 0; }")));
}

void TestMacroEditorStyle::statusLabelsAndRepeatButton()
{
    QDialog dialog;
    dialog.setStyleSheet(windowStyleSheet());
    auto *layout = new QVBoxLayout(&dialog);
    auto *ready = new QLabel(QStringLiteral("READY READY READY"), &dialog);
    ready->setObjectName(QStringLiteral("ReadyStatus"));
    auto *issue = new QLabel(QStringLiteral("ISSUE ISSUE ISSUE"), &dialog);
    issue->setObjectName(QStringLiteral("IssueStatus"));
    auto *repeat = new QToolButton(&dialog);
    repeat->setObjectName(QStringLiteral("repeatDailyButton"));
    repeat->setText(QStringLiteral("Daily"));
    repeat->setCheckable(true);
    repeat->setChecked(true);
    layout->addWidget(ready);
    layout->addWidget(issue);
    layout->addWidget(repeat);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Smoothed letter edges blend into the background, so the exact colour shows only where a
    // pixel is fully covered. One such pixel is enough.
    QVERIFY(colours(ready).contains(QColor(QStringLiteral("#047857")).rgb() & 0xFFFFFF));
    QVERIFY(colours(issue).contains(QColor(QStringLiteral("#b45309")).rgb() & 0xFFFFFF));
    const QHash<QRgb, int> button = colours(repeat);
    // value() gives 0 for a colour that is absent, so a missing fill fails here. Text and border
    // may take up the rest of the area.
    QVERIFY(button.value(QColor(QStringLiteral("#2f7ed8")).rgb() & 0xFFFFFF) > repeat->width() * repeat->height() / 3);
    repeat->setChecked(false);
    QVERIFY(!colours(repeat).contains(QColor(QStringLiteral("#2f7ed8")).rgb() & 0xFFFFFF));
}

MEROVAN_TEST_MAIN(TestMacroEditorStyle)
#include "tst_macroeditorstyle.moc"
