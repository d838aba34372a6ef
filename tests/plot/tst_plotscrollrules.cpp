/*
 * Checks with plain numbers, and without a window, how PlotScrollRules turns a full range and a
 * visible range into scroll bar settings, and a bar value back into the lower end of the window. A
 * bar has a fixed number of units, 1000000 for time and 10000 for values; the page is the visible
 * share of them and the maximum is the rest. The way back takes the bar value as a fraction of the
 * maximum and applies it to the room the window has to move in.
 */
#include "teststart.h"
#include "plotscrollrules.h"

#include <QTest>

using PlotScrollRules::BarState;
using PlotScrollRules::Span;

// The test tables store both types as columns, which needs them registered as metatypes at global
// scope and before their first use there.
Q_DECLARE_METATYPE(BarState)
Q_DECLARE_METATYPE(Span)

namespace QTest {
// QCOMPARE calls this to print both sides of a mismatch. Qt Test frees the text with delete[], so
// it has to come from an allocation such as qstrdup() makes.
template<>
char *toString(const BarState &b)
{
    return qstrdup(QByteArray("max ") + QByteArray::number(b.maximum) + " page " + QByteArray::number(b.pageStep)
                   + " step " + QByteArray::number(b.singleStep) + " value " + QByteArray::number(b.value));
}
} // namespace QTest

// The arithmetic of the plot scroll bars: pages, maxima and values in bar units, and the way
// back from a bar value to the visible window.
class TestPlotScrollRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoomTests_data();
    void zoomTests();
    void timeBar_data();
    void timeBar();
    void timeBarRoundTrip();
    void axisBar_data();
    void axisBar();
    void valueAxesBar();
    void timeLowerForValue_data();
    void timeLowerForValue();
    void valueWindowFromFraction();
};

void TestPlotScrollRules::zoomTests_data()
{
    QTest::addColumn<Span>("base");
    QTest::addColumn<Span>("current");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("time");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("same") << Span{0, 100} << Span{0, 100} << false << false;
    QTest::newRow("half") << Span{0, 100} << Span{25, 75} << true << true;
    // Value ranges allow a millionth of the base span; the time axis only 1e-9.
    QTest::newRow("within value tolerance") << Span{0, 100} << Span{0, 100 - 5e-5} << false << true;
    // A base span of 100 allows a difference of 1e-4 for values: the 5e-5 above passes and 2e-4
    // does not. Both are far outside the time tolerance.
    QTest::newRow("just outside value tolerance") << Span{0, 100} << Span{0, 100 - 2e-4} << true << true;
    // A millionth of this base span would be just 1e-9, yet 5e-7 less still counts as not zoomed
    // for values. On small spans a fixed tolerance has to take over.
    QTest::newRow("small span absolute tolerance") << Span{0, 1e-3} << Span{0, 1e-3 - 5e-7} << false << true;
    QTest::newRow("within time tolerance") << Span{0, 100} << Span{0, 100 - 1e-10} << false << false;
    QTest::newRow("larger than base") << Span{0, 100} << Span{-10, 110} << false << false;
    // Ranges with an infinite or NaN limit count as not zoomed on either axis.
    QTest::newRow("infinite base") << Span{0, inf} << Span{0, 1} << false << false;
    QTest::newRow("nan current") << Span{0, 100} << Span{0, qQNaN()} << false << false;
}

void TestPlotScrollRules::zoomTests()
{
    QFETCH(Span, base);
    QFETCH(Span, current);
    QFETCH(bool, value);
    QFETCH(bool, time);
    QCOMPARE(PlotScrollRules::isValueZoomed(base, current), value);
    QCOMPARE(PlotScrollRules::isTimeZoomed(base, current), time);
}

void TestPlotScrollRules::timeBar_data()
{
    QTest::addColumn<Span>("base");
    QTest::addColumn<Span>("current");
    QTest::addColumn<BarState>("expected");
    // {maximum, page, single step, value}
    QTest::newRow("half at start") << Span{1000, 2000} << Span{1000, 1500} << BarState{500000, 500000, 50000, 0};
    QTest::newRow("half at end") << Span{1000, 2000} << Span{1500, 2000} << BarState{500000, 500000, 50000, 500000};
    // A width of 100 out of 400 gives a page of 250000 and leaves a maximum of 750000. The offset
    // of 100 is also a quarter of the base, hence the value 250000; the single step is a tenth of
    // the page.
    QTest::newRow("quarter from a quarter") << Span{0, 400} << Span{100, 200}
                                            << BarState{750000, 250000, 25000, 250000};
    // The end is reached within one and a half units: the handle sits at the maximum.
    QTest::newRow("one unit short of the end") << Span{0, 1000000} << Span{499999, 999999}
                                               << BarState{500000, 500000, 50000, 500000};
    // With a base span of 1000000 one bar unit equals 1. Ending 2 short is past the limit of one
    // and a half, so the value stays at its own 499998.
    QTest::newRow("two units short of the end") << Span{0, 1000000} << Span{499998, 999998}
                                                << BarState{500000, 500000, 50000, 499998};
    // The share comes to 999999.6 units, which rounds to the full page and leaves nothing to
    // scroll.
    QTest::newRow("all but a sliver") << Span{0, 1e7} << Span{0, 1e7 - 4} << BarState{0, 1000000, 100000, 0};
    // The share would be 0.01 units. Page and single step are held at 1 or more, so the bar can
    // still be moved.
    QTest::newRow("less than a millionth") << Span{0, 1e9} << Span{5e8, 5e8 + 10} << BarState{999999, 1, 1, 500000};
    // The offset would be negative and is held at 0, while the page still follows the window's
    // width of 50.
    QTest::newRow("before the base start") << Span{0, 100} << Span{-10, 40} << BarState{500000, 500000, 50000, 0};
    // A tenth of 15 is cut to 1, not rounded up to 2.
    QTest::newRow("small page step") << Span{0, 1e6} << Span{0, 15} << BarState{999985, 15, 1, 0};
}

void TestPlotScrollRules::timeBar()
{
    QFETCH(Span, base);
    QFETCH(Span, current);
    QFETCH(BarState, expected);
    QCOMPARE(PlotScrollRules::timeBar(base, current), expected);
}

void TestPlotScrollRules::timeBarRoundTrip()
{
    // Zoomed to half, dragged to the far right: exactly the last half shows, and the bar then
    // sits at its maximum again.
    const Span base{1000, 2000};
    const BarState bar = PlotScrollRules::timeBar(base, {1000, 1500});
    // 500 is the width of the window, which can move by 1000 - 500 = 500. The full maximum thus
    // puts its lower end at 1000 + 500, and half the maximum at 1000 + 250.
    const double lower = PlotScrollRules::timeLowerForValue(base, 500, bar.maximum, bar.maximum);
    QCOMPARE(lower, 1500.0);
    QCOMPARE(PlotScrollRules::timeBar(base, {lower, lower + 500}).value, bar.maximum);
    const double middle = PlotScrollRules::timeLowerForValue(base, 500, bar.maximum / 2, bar.maximum);
    QCOMPARE(middle, 1250.0);
    QCOMPARE(PlotScrollRules::timeBar(base, {middle, middle + 500}).value, bar.maximum / 2);
}

void TestPlotScrollRules::axisBar_data()
{
    QTest::addColumn<Span>("base");
    QTest::addColumn<Span>("current");
    QTest::addColumn<BarState>("expected");
    QTest::newRow("half at bottom") << Span{0, 10} << Span{0, 5} << BarState{5000, 5000, 500, 0};
    QTest::newRow("half at top") << Span{0, 10} << Span{5, 10} << BarState{5000, 5000, 500, 5000};
    // A width of 10 out of 100 gives a page of 1000 out of 10000, and the offset of 45 from the
    // lower end gives 4500.
    QTest::newRow("tenth in the middle") << Span{-50, 50} << Span{-5, 5} << BarState{9000, 1000, 100, 4500};
    // The share is a tenth of a unit here, and the page is again held at 1.
    QTest::newRow("a ten-thousandth") << Span{0, 1e6} << Span{5e5, 5e5 + 10} << BarState{9999, 1, 1, 5000};
    QTest::newRow("page rounds to full") << Span{0, 10000} << Span{0, 9999.6} << BarState{0, 10000, 1000, 0};
    // A base without width allows no division, so the bar shows a full page with no room.
    QTest::newRow("no base span") << Span{3, 3} << Span{3, 3} << BarState{0, 10000, 1000, 0};
    QTest::newRow("larger than base") << Span{0, 10} << Span{-5, 15} << BarState{0, 10000, 1000, 0};
    QTest::newRow("below the base") << Span{0, 10} << Span{-3, 2} << BarState{5000, 5000, 500, 0};
}

void TestPlotScrollRules::axisBar()
{
    QFETCH(Span, base);
    QFETCH(Span, current);
    QFETCH(BarState, expected);
    QCOMPARE(PlotScrollRules::axisBar(base, current), expected);
}

void TestPlotScrollRules::valueAxesBar()
{
    // The smallest visible share over the axes; the position of the first axis that can move.
    const QList<Span> bases{{0, 10}, {0, 100}, {0, 1}};
    // The visible shares are 1, 0.25 and 0.5, so the page is 2500. The first axis shows its whole
    // base and cannot move; the second starts at 50 of 100, which gives 5000, and the third axis
    // at 0 has no say.
    QCOMPARE(PlotScrollRules::valueAxesBar(bases, {{0, 10}, {50, 75}, {0, 0.5}}), (BarState{7500, 2500, 250, 5000}));
    // Axes without a base span count for neither.
    QCOMPARE(PlotScrollRules::valueAxesBar({{4, 4}, {0, 10}}, {{4, 4}, {2.5, 7.5}}), (BarState{5000, 5000, 500, 2500}));
    // Only the shorter list is read; no axis at all leaves no room.
    QCOMPARE(PlotScrollRules::valueAxesBar(bases, {{0, 5}}), (BarState{5000, 5000, 500, 0}));
    QCOMPARE(PlotScrollRules::valueAxesBar({}, {}), (BarState{0, 10000, 1000, 0}));
}

void TestPlotScrollRules::timeLowerForValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("lower");
    // Base 0 .. 100, window 40 wide.
    QTest::newRow("start") << 0 << 600000 << 0.0;
    QTest::newRow("below start") << -5 << 600000 << 0.0;
    // The window can move by 100 - 40 = 60, so half the maximum gives 30.
    QTest::newRow("middle") << 300000 << 600000 << 30.0;
    QTest::newRow("end") << 600000 << 600000 << 60.0;
    QTest::newRow("past the end") << 600001 << 600000 << 60.0;
    QTest::newRow("tiny bar moved") << 1 << 1 << 60.0;
    QTest::newRow("tiny bar at start") << 0 << 1 << 0.0;
    // A maximum of 0 is treated as 1, so a moved bar goes to the end and nothing is divided by
    // zero.
    QTest::newRow("no room, moved") << 1 << 0 << 60.0;
}

void TestPlotScrollRules::timeLowerForValue()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(double, lower);
    // QCOMPARE allows doubles a relative error only, so the rows that expect 0.0 need exactly 0.
    QCOMPARE(PlotScrollRules::timeLowerForValue({0, 100}, 40, value, maximum), lower);
}

void TestPlotScrollRules::valueWindowFromFraction()
{
    QCOMPARE(PlotScrollRules::scrollFraction(2500, 5000), 0.5);
    QCOMPARE(PlotScrollRules::scrollFraction(7000, 5000), 1.0);
    QCOMPARE(PlotScrollRules::scrollFraction(-1, 5000), 0.0);
    // A bar without room divides by one.
    QCOMPARE(PlotScrollRules::scrollFraction(1, 0), 1.0);
    // A window of 5 in a base span of 20 has 15 to move in: 0.2 gives -10 + 3 = -7, and 1.0 gives
    // 5, where the window ends at the upper limit of 10.
    QCOMPARE(PlotScrollRules::valueLowerForFraction({-10, 10}, 5, 0.0), -10.0);
    QCOMPARE(PlotScrollRules::valueLowerForFraction({-10, 10}, 5, 1.0), 5.0);
    QCOMPARE(PlotScrollRules::valueLowerForFraction({-10, 10}, 5, 0.2), -7.0);
}

MEROVAN_TEST_APPLESS_MAIN(TestPlotScrollRules)
#include "tst_plotscrollrules.moc"
