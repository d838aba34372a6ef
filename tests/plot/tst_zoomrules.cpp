/*
 * Tests the geometry behind zooming a plot: which zone a point lies in, how a key or value range
 * shrinks, which rect a drag marks, how far a point is from a segment and what the crosshair text
 * says. The pixel tests share kRect as the plot area. Inputs are plain positions and Span values,
 * so no plot has to be built.
 */
#include "teststart.h"
#include "zoomrules.h"

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>

using ZoomRules::Span;

Q_DECLARE_METATYPE(Span)

namespace {
// Inclusive bounds 100 .. 699 and 50 .. 449.
const QRect kRect(QPoint(100, 50), QPoint(699, 449));
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

class TestZoomRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zones_data();
    void zones();
    void zoomInKey_data();
    void zoomInKey();
    void zoomInStopsAtTheSmallestWidths();
    void markedKeyWindow_data();
    void markedKeyWindow();
    void axisDragRect();
    void distance_data();
    void distance();
    void crosshairText();
};

void TestZoomRules::zones_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("hasRect");
    QTest::addColumn<int>("zone");
    QTest::newRow("inside") << QPoint(300, 200) << true << 0;
    QTest::newRow("on the bottom edge") << QPoint(300, 449) << true << 0;
    QTest::newRow("above") << QPoint(300, 20) << true << 0;
    // Zone 1 is the strip below the rect, zone 2 the strips beside it, and 0 the rest. A point
    // outside in both directions lies in a corner and gets 0, so below the rect x = 699 counts and
    // x = 700 does not.
    QTest::newRow("below") << QPoint(300, 460) << true << 1;
    QTest::newRow("below the left end") << QPoint(100, 460) << true << 1;
    QTest::newRow("below the right end") << QPoint(699, 460) << true << 1;
    QTest::newRow("lower left corner") << QPoint(90, 460) << true << 0;
    QTest::newRow("lower right corner") << QPoint(700, 450) << true << 0;
    QTest::newRow("left") << QPoint(80, 200) << true << 2;
    QTest::newRow("right") << QPoint(720, 200) << true << 2;
    QTest::newRow("left at the top") << QPoint(99, 50) << true << 2;
    QTest::newRow("upper left corner") << QPoint(80, 49) << true << 0;
    QTest::newRow("no rect") << QPoint(300, 460) << false << 0;
}

void TestZoomRules::zones()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, hasRect);
    QFETCH(int, zone);
    QCOMPARE(ZoomRules::zoneOf(kRect, pos, hasRect), zone);
}

void TestZoomRules::zoomInKey_data()
{
    QTest::addColumn<Span>("current");
    QTest::addColumn<bool>("baseValid");
    QTest::addColumn<Span>("base");
    QTest::addColumn<Span>("zoomed");
    const Span base{0, 100};
    // Each zoom halves the width. An end that sits on the end of the base stays there, and when
    // both do, the right one wins.
    QTest::newRow("whole base: to the right end") << Span{0, 100} << true << base << Span{50, 100};
    QTest::newRow("at the right end") << Span{60, 100} << true << base << Span{80, 100};
    QTest::newRow("at the left end") << Span{0, 40} << true << base << Span{0, 20};
    // 20 of the 60 free units on the left: a third of the free room after zooming too.
    QTest::newRow("middle keeps its place") << Span{20, 60} << true << base << Span{80.0 / 3, 80.0 / 3 + 20};
    // Half of 200 is 100, just as wide as the base, so the result is the base itself.
    QTest::newRow("wider than the base") << Span{-50, 150} << true << base << base;
    // Without a usable base, be it missing, NaN or of no width, the range shrinks about its
    // centre: 20 .. 60 becomes 30 .. 50.
    QTest::newRow("no base") << Span{20, 60} << false << base << Span{30, 50};
    QTest::newRow("broken base") << Span{20, 60} << true << Span{0, kNaN} << Span{30, 50};
    QTest::newRow("empty base") << Span{20, 60} << true << Span{5, 5} << Span{30, 50};
}

void TestZoomRules::zoomInKey()
{
    QFETCH(Span, current);
    QFETCH(bool, baseValid);
    QFETCH(Span, base);
    QFETCH(Span, zoomed);
    const Span result = ZoomRules::zoomInKey(current, baseValid, base);
    QVERIFY2(std::abs(result.lower - zoomed.lower) < 1e-9 && std::abs(result.upper - zoomed.upper) < 1e-9,
             qPrintable(QStringLiteral("%1 .. %2").arg(result.lower).arg(result.upper)));
}

void TestZoomRules::zoomInStopsAtTheSmallestWidths()
{
    Span key{1000, 2000};
    Span value{-50, 50};
    // A width of 1000 reaches 0.001 after about 20 halvings and 100 reaches 1e-6 after about 27,
    // so 60 rounds also show that the widths then stay put.
    for (int i = 0; i < 60; ++i) {
        key = ZoomRules::zoomInKey(key, true, Span{0, 1e6});
        value = ZoomRules::zoomInValue(value);
    }
    QVERIFY(std::abs(key.width() - 0.001) < 1e-9);
    QVERIFY(std::abs(value.width() - 1e-6) < 1e-12);
    QVERIFY(std::abs((value.lower + value.upper) / 2) < 1e-9);
}

void TestZoomRules::markedKeyWindow_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<Span>("window");
    // Marked 40 .. 50 on an axis now showing 10 .. 90.
    QTest::newRow("inside") << 300 << 400 << Span{40, 50};
    // Up to 3 px from an edge counts as touching it: 699 - 696 = 3 moves the window to the end of
    // the shown axis. The marked width of 10 is kept, so the lower end is 90 - 10 = 80.
    QTest::newRow("3 px from the right edge") << 300 << 696 << Span{80, 90};
    QTest::newRow("4 px from the right edge") << 300 << 695 << Span{40, 50};
    QTest::newRow("3 px from the left edge") << 103 << 400 << Span{10, 20};
    QTest::newRow("4 px from the left edge") << 104 << 400 << Span{40, 50};
    QTest::newRow("both: the right end wins") << 100 << 699 << Span{80, 90};
}

void TestZoomRules::markedKeyWindow()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(Span, window);
    const QRect marked(QPoint(left, 60), QPoint(right, 400));
    const Span result = ZoomRules::markedKeyWindow(40, 50, Span{10, 90}, kRect, marked);
    QCOMPARE(result.lower, window.lower);
    QCOMPARE(result.upper, window.upper);
}

void TestZoomRules::axisDragRect()
{
    // Along the key axis: full height, ends kept inside the rect.
    const QRect key = ZoomRules::axisDragRect(ZoomRules::KeyAxisZone, kRect, QPoint(400, 470), QPoint(900, 300));
    QCOMPARE(key, QRect(QPoint(400, 50), QPoint(699, 449)));
    // The extent is the difference of the edges, 699 - 400 = 299, one less than QRect::width()
    // gives for inclusive bounds. It is positive for a drag to the left too.
    QCOMPARE(ZoomRules::markedExtent(ZoomRules::KeyAxisZone, key), 299);
    const QRect back = ZoomRules::axisDragRect(ZoomRules::KeyAxisZone, kRect, QPoint(400, 470), QPoint(396, 470));
    QCOMPARE(ZoomRules::markedExtent(ZoomRules::KeyAxisZone, back), 4);
    // Along a value axis: full width.
    const QRect value = ZoomRules::axisDragRect(ZoomRules::ValueAxisZone, kRect, QPoint(80, 300), QPoint(60, 10));
    // The drag ends at y = 10, above the rect, so it is cut to 50 and the extent is 300 - 50 =
    // 250.
    QCOMPARE(value, QRect(QPoint(100, 50), QPoint(699, 300)));
    QCOMPARE(ZoomRules::markedExtent(ZoomRules::ValueAxisZone, value), 250);
}

void TestZoomRules::distance_data()
{
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<double>("distance");
    QTest::newRow("on the segment") << QPointF(5, 0) << QPointF(0, 0) << QPointF(10, 0) << 0.0;
    QTest::newRow("above the middle") << QPointF(5, 0.75) << QPointF(0, 0) << QPointF(10, 0) << 0.75;
    // Past an end the nearest point is that end: (13, 4) lies 3 and 4 away from (10, 0), which
    // makes 5.
    QTest::newRow("beyond b") << QPointF(13, 4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
    QTest::newRow("before a") << QPointF(-3, -4) << QPointF(0, 0) << QPointF(10, 0) << 5.0;
    QTest::newRow("vertical") << QPointF(2, 5) << QPointF(0, 0) << QPointF(0, 10) << 2.0;
    QTest::newRow("diagonal") << QPointF(0, 2) << QPointF(0, 0) << QPointF(2, 2) << std::sqrt(2.0);
    QTest::newRow("a equals b") << QPointF(3, 4) << QPointF(0, 0) << QPointF(0, 0) << 5.0;
    QTest::newRow("almost a point") << QPointF(3, 4) << QPointF(0, 0) << QPointF(1e-7, 0) << 5.0;
}

void TestZoomRules::distance()
{
    QFETCH(QPointF, p);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(double, distance);
    QVERIFY(std::abs(ZoomRules::distanceToSegmentPx(p, a, b) - distance) < 1e-9);
    // Swapped ends may differ slightly. The segment of length 1e-7 is measured from its first
    // point, and from (1e-7, 0) the distance is about 6e-8 less than 5, which 1e-9 would not
    // allow.
    QVERIFY(std::abs(ZoomRules::distanceToSegmentPx(p, b, a) - distance) < 1e-6);
}

void TestZoomRules::crosshairText()
{
    // 1.9 s past a whole second reads that second.
    const double t = double(QDateTime(QDate(2024, 3, 4), QTime(10, 20, 30)).toSecsSinceEpoch()) + 1.9;
    // The fraction is cut, not rounded: 30 + 1.9 reads 31. The time above is built as local time
    // and the text shows local time, so the result does not depend on the machine's time zone.
    QCOMPARE(ZoomRules::crosshairText(t, -0.5), QStringLiteral("X: 10:20:31\nY: -0.500"));
    QCOMPARE(ZoomRules::crosshairText(t, 12.34567), QStringLiteral("X: 10:20:31\nY: 12.346"));
}

MEROVAN_TEST_GUILESS_MAIN(TestZoomRules)
#include "tst_zoomrules.moc"
