/*
 * Table-driven checks of the arithmetic behind axis ticks, for a seconds axis and for a value
 * axis. The rule functions are called directly with numbers, without building a plot, and each
 * result is compared with a worked-out expectation. On the seconds side the checks follow the path
 * an axis takes: tickStep yields step, mode and origin, ticks turns the step into positions, and a
 * label function turns positions into text. On the value side step, subtick count, precision and
 * label text are checked separately. The time zone set at the start is the one state the tests
 * share.
 */
#include "teststart.h"
#include "secondtickrules.h"
#include "valuetickrules.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

namespace {
// A whole minute since the epoch.
constexpr double kMinute = 1700000040.0;
// NaN stands for an unusable bound. It compares unequal to everything, itself included, so the
// rules have to detect it explicitly rather than by an ordinary range comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Qt Test runs the private slots in order of declaration, with initTestCase first. A slot named
// like a test plus _data is not a test itself: it fills the table, and the test then runs once per
// row. Renaming one of a pair without the other leaves QFETCH without data.
class TestTickRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void niceNumbers_data();
    void niceNumbers();
    void secondStep_data();
    void secondStep();
    void secondTicksAndLabels_data();
    void secondTicksAndLabels();
    void secondTicksRejectBrokenInput();
    void divisionStep_data();
    void divisionStep();
    void valueStep_data();
    void valueStep();
    void valueSubTicks_data();
    void valueSubTicks();
    void valuePrecision_data();
    void valuePrecision();
    void valueLabel_data();
    void valueLabel();
    void valueLabelLimits();
};

void TestTickRules::initTestCase()
{
    // The zone has to be set before any local time is computed. tzset makes the C library read the
    // changed variable, so results do not depend on the machine's own zone.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestTickRules::niceNumbers_data()
{
    // Column types must match the streamed values and the QFETCH types exactly. That is why whole
    // numbers in double columns are written 1.0 and not 1.
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("values");
    // The two rules part between 3 and 3.5 and between 7 and 7.5.
    QTest::newRow("1.49") << 1.49 << 1.0 << 1.0;
    // Lower band edges are inclusive: 1.5 already belongs to 2, while 1.49 still gives 1.
    QTest::newRow("1.5") << 1.5 << 2.0 << 2.0;
    QTest::newRow("2.99") << 2.99 << 2.0 << 2.0;
    QTest::newRow("3") << 3.0 << 5.0 << 2.0;
    QTest::newRow("3.49") << 3.49 << 5.0 << 2.0;
    QTest::newRow("3.5") << 3.5 << 5.0 << 5.0;
    QTest::newRow("6.99") << 6.99 << 5.0 << 5.0;
    QTest::newRow("7") << 7.0 << 10.0 << 5.0;
    QTest::newRow("7.49") << 7.49 << 10.0 << 5.0;
    QTest::newRow("7.5") << 7.5 << 10.0 << 10.0;
    // The bands apply to the leading part and the power of ten is put back: 96 is 9.6 * 10, 9.6
    // becomes 10, and the result is 100. The next row does the same below 1.
    QTest::newRow("96") << 96.0 << 100.0 << 100.0;
    QTest::newRow("0.096") << 0.096 << 0.1 << 0.1;
}

void TestTickRules::niceNumbers()
{
    QFETCH(double, raw);
    QFETCH(double, seconds);
    QFETCH(double, values);
    QCOMPARE(SecondTickRules::niceNumber(raw), seconds);
    QCOMPARE(ValueTickRules::niceNumber(raw), values);
}

void TestTickRules::secondStep_data()
{
    // The 480 px rows agree with 20 wanted ticks: 60 s gives raw 3, 200 s raw 10 and 20 s raw 1.
    // The origin is the full minute at or below lower, or the full second at or below it in
    // sub-second mode.
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("subSecond");
    QTest::addColumn<double>("origin");

    const double off = kMinute + 15.3;
    // Raw 3 gives nice 5, rounded to the even 6 (halves go up).
    QTest::newRow("60 s on 480 px") << kMinute << kMinute + 60 << 480 << 6.0 << false << kMinute;
    QTest::newRow("minute origin below lower") << off << off + 60 << 480 << 6.0 << false << kMinute;
    QTest::newRow("2 s on 500 px: sub-second") << off << off + 2 << 500 << 0.125 << true << kMinute + 15;
    // An empty or NaN span cannot be divided into ticks, yet the result must still be usable:
    // sub-second mode with its fixed step of 0.125 s, and an origin taken from lower alone.
    QTest::newRow("zero width span") << off << off << 500 << 0.125 << true << kMinute + 15;
    QTest::newRow("NaN span") << off << kNaN << 500 << 0.125 << true << kMinute + 15;
    // 50 is already even, so the rounding that turns 5 into 6 leaves it alone.
    QTest::newRow("900 s keeps 50") << kMinute << kMinute + 900 << 500 << 50.0 << false << kMinute;
    QTest::newRow("nice 10 stays") << kMinute << kMinute + 200 << 480 << 10.0 << false << kMinute;
    QTest::newRow("nice 1") << kMinute << kMinute + 20 << 480 << 1.0 << false << kMinute;
    // Here raw is 5 / 20 = 0.25, which is nice 0.2. Whole-second labels could not tell such ticks
    // apart, so the step is raised to 1.
    QTest::newRow("nice below 1 in whole mode") << kMinute << kMinute + 5 << 480 << 1.0 << false << kMinute;
    QTest::newRow("120 px per second is not sub-second") << kMinute << kMinute + 4 << 480 << 1.0 << false << kMinute;
    // The fallback width matters: 480 px gives raw 3 and step 6 for the same minute, while the
    // slightly wider 500 px brings raw just under 3 and so step 2.
    QTest::newRow("no width uses 500") << kMinute << kMinute + 60 << 0 << 2.0 << false << kMinute;
    // Half of 60 s is raw 30, and 3 * 10 becomes 5 * 10 under the seconds rule.
    QTest::newRow("fewer than 2 targets: half span") << kMinute << kMinute + 60 << 40 << 50.0 << false << kMinute;
    // At 2000 px per second the step is still 0.125, so zooming in further does not refine it.
    QTest::newRow("sub-second coarse step") << off << off + 0.5 << 1000 << 0.125 << true << kMinute + 15;
}

void TestTickRules::secondStep()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, width);
    QFETCH(double, step);
    QFETCH(bool, subSecond);
    QFETCH(double, origin);
    const SecondTickStep result = SecondTickRules::tickStep(lower, upper, width);
    QCOMPARE(result.step, step);
    QCOMPARE(result.subSecond, subSecond);
    // QCOMPARE on doubles is fuzzy, with a relative tolerance of about 1e-12. At 1.7e9 that allows
    // roughly 1.7 ms, far less than the 0.125 s between the finest ticks.
    QCOMPARE(result.origin, origin);
}

void TestTickRules::secondTicksAndLabels_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<double>("firstTick");

    // Both ends of the range carry a tick, so 60 s at step 6 gives eleven labels, and the last
    // wraps from 60 to 0.
    QTest::newRow("whole minute, step 6")
        << kMinute << kMinute + 60 << 480
        << QStringList{"0", "6", "12", "18", "24", "30", "36", "42", "48", "54", "0"} << kMinute;
    QTest::newRow("counted from the minute")
        << kMinute + 7 << kMinute + 67 << 480
        << QStringList{"12", "18", "24", "30", "36", "42", "48", "54", "0", "6"} << kMinute + 12;
    // Milliseconds within each second; the next whole second reads 0.
    QTest::newRow("sub-second")
        << kMinute + 0.3 << kMinute + 1.3 << 500
        << QStringList{"375", "500", "625", "750", "875", "0", "125", "250"} << kMinute + 0.375;
}

void TestTickRules::secondTicksAndLabels()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    QFETCH(double, firstTick);

    // The step, the mode and the origin must come from the same tickStep call, since the mode
    // selects the label function and the origin is the zero point for the milliseconds.
    const SecondTickStep step = SecondTickRules::tickStep(lower, upper, width);
    const QVector<double> ticks = SecondTickRules::ticks(step.step, lower, upper, step.subSecond);
    QStringList texts;
    for (double tick : ticks) {
        texts << (step.subSecond ? SecondTickRules::subSecondLabel(tick, step.origin)
                                 : SecondTickRules::wholeSecondLabel(tick));
    }
    QCOMPARE(texts, labels);
    // first() needs a non-empty vector. The comparison above ensures that, because every row
    // expects labels and a failed QCOMPARE leaves the function.
    QCOMPARE(ticks.first(), firstTick);
}

void TestTickRules::secondTicksRejectBrokenInput()
{
    // A step of zero or less would never reach the upper bound, and a bound that is not finite
    // gives no countable range. All four calls must return an empty vector.
    QVERIFY(SecondTickRules::ticks(0.0, kMinute, kMinute + 60, false).isEmpty());
    QVERIFY(SecondTickRules::ticks(-1.0, kMinute, kMinute + 60, false).isEmpty());
    QVERIFY(SecondTickRules::ticks(1.0, kNaN, kMinute + 60, false).isEmpty());
    QVERIFY(SecondTickRules::ticks(1.0, kMinute, std::numeric_limits<double>::infinity(), false).isEmpty());
    // A tick a hair below the lower bound still counts.
    const QVector<double> ticks = SecondTickRules::ticks(6.0, kMinute + 1e-7, kMinute + 6, false);
    QCOMPARE(ticks, QVector<double>({kMinute, kMinute + 6}));

    // A tick before the origin gets no text. Rounding comes before wrapping: 0.9996 s is 999.6 ms,
    // rounds to 1000 and reads 0, and likewise 59.5 s rounds to 60 and reads 0.
    QCOMPARE(SecondTickRules::subSecondLabel(kMinute - 0.125, kMinute), QString());
    QCOMPARE(SecondTickRules::subSecondLabel(kMinute + 0.9996, kMinute), QStringLiteral("0"));
    QCOMPARE(SecondTickRules::wholeSecondLabel(kMinute + 5.6), QStringLiteral("6"));
    QCOMPARE(SecondTickRules::wholeSecondLabel(kMinute + 59.5), QStringLiteral("0"));
}

void TestTickRules::divisionStep_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("subTicks");
    QTest::addColumn<double>("division");
    // Steps up to one second are not divided. Above that, n subticks make n + 1 parts: 6 / (2 + 1)
    // = 2 and 50 / (4 + 1) = 10. For 2 s with 3 subticks the quotient 0.5 is raised to 1.
    QTest::newRow("sub-second step itself") << 0.125 << 4 << 0.125;
    QTest::newRow("one second itself") << 1.0 << 4 << 1.0;
    QTest::newRow("6 s in thirds") << 6.0 << 2 << 2.0;
    QTest::newRow("50 s in fifths") << 50.0 << 4 << 10.0;
    QTest::newRow("never below 1 s") << 2.0 << 3 << 1.0;
}

void TestTickRules::divisionStep()
{
    QFETCH(double, step);
    QFETCH(int, subTicks);
    QFETCH(double, division);
    QCOMPARE(SecondTickRules::divisionStep(step, subTicks), division);
}

void TestTickRules::valueStep_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("dataLower");
    QTest::addColumn<double>("dataUpper");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("step");

    // The 440 px rows agree with ten wanted ticks: 10 / 10 is 1, and 7 / 10 = 0.7 is nice 0.5. For
    // the span 0.0003 the quotient 0.00003 lies under the smallest step and is raised to 1e-4.
    QTest::newRow("span 10 on 440 px") << 0.0 << 10.0 << 0.0 << 10.0 << 440 << 1.0;
    QTest::newRow("span 7 on 440 px") << 0.0 << 7.0 << 0.0 << 7.0 << 440 << 0.5;
    QTest::newRow("span 0.0003 raised") << 0.0 << 0.0003 << 0.0 << 0.0003 << 440 << 1e-4;
    // With four ticks as the minimum, raw is 10 / 4 = 2.5, which is nice 2.
    QTest::newRow("at least 4 ticks") << 0.0 << 10.0 << 0.0 << 10.0 << 100 << 2.0;
    QTest::newRow("at most 40 ticks") << 0.0 << 40.0 << 0.0 << 40.0 << 2000 << 1.0;
    QTest::newRow("no height uses 500") << 0.0 << 10.0 << 0.0 << 10.0 << 0 << 1.0;
    // Without a usable axis range the data span steps in: 20 / 10 = 2. If the data span is zero
    // too, 1 is used, hence 0.1 in the next row.
    QTest::newRow("empty range takes the data span") << 3.0 << 3.0 << 0.0 << 20.0 << 440 << 2.0;
    QTest::newRow("empty range and data at least 1") << 3.0 << 3.0 << 5.0 << 5.0 << 440 << 0.1;
    QTest::newRow("NaN range") << kNaN << 1.0 << 0.0 << 20.0 << 440 << 2.0;
    // With neither range usable, the step equals that of a span of 10 at this height.
    QTest::newRow("NaN data too") << kNaN << 1.0 << kNaN << 20.0 << 440 << 1.0;
}

void TestTickRules::valueStep()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, dataLower);
    QFETCH(double, dataUpper);
    QFETCH(int, height);
    QFETCH(double, step);
    QCOMPARE(ValueTickRules::tickStep(lower, upper, dataLower, dataUpper, height), step);
}

void TestTickRules::valueSubTicks_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("count");
    // Fine steps get fewer subticks, and the rows from 2e-3 upward all have four.
    QTest::newRow("1e-4") << 1e-4 << 1;
    QTest::newRow("5e-4") << 5e-4 << 2;
    QTest::newRow("1e-3") << 1e-3 << 2;
    QTest::newRow("2e-3") << 2e-3 << 4;
    QTest::newRow("0.5") << 0.5 << 4;
    QTest::newRow("1") << 1.0 << 4;
}

void TestTickRules::valueSubTicks()
{
    QFETCH(double, step);
    QFETCH(int, count);
    QCOMPARE(ValueTickRules::subTickCount(step), count);
}

void TestTickRules::valuePrecision_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("maxAbs");
    QTest::addColumn<double>("dataLower");
    QTest::addColumn<double>("dataUpper");
    QTest::addColumn<int>("precision");

    // The step sets the base number of decimals, 1 for 0.5 and 0 for 1. A small bound can raise it
    // but not lower it: bound 2 lifts 0.5 to two decimals, while 0.01 keeps its two even at bound
    // 100.
    QTest::newRow("step 0.5, bound 2") << 0.5 << 2.0 << -1.0 << 2.0 << 2;
    QTest::newRow("step 0.5, bound 3") << 0.5 << 3.0 << 0.0 << 3.0 << 1;
    QTest::newRow("step 1, bound 2.5") << 1.0 << 2.5 << 0.0 << 0.0 << 2;
    QTest::newRow("step 1, bound 50") << 1.0 << 50.0 << 0.0 << 0.0 << 1;
    QTest::newRow("step 1, bound 51") << 1.0 << 51.0 << 0.0 << 0.0 << 0;
    QTest::newRow("step 0.01 keeps base") << 0.01 << 100.0 << 0.0 << 0.0 << 2;
    QTest::newRow("step 0.002 keeps base") << 0.002 << 1.0 << 0.0 << 0.0 << 3;
    QTest::newRow("tiny step") << 0.0001 << 1.0 << 0.0 << 0.0 << 4;
    // A maxAbs of 0 means that no bound is set, and the data bounds decide instead.
    QTest::newRow("no bound, small data") << 1.0 << 0.0 << -1.0 << 2.0 << 2;
    QTest::newRow("no bound, data 40") << 1.0 << 0.0 << 0.0 << 40.0 << 1;
    QTest::newRow("no bound, data 60") << 1.0 << 0.0 << 0.0 << 60.0 << 0;
    QTest::newRow("no bound, base 2 kept") << 0.01 << 0.0 << 0.0 << 1.0 << 2;
}

void TestTickRules::valuePrecision()
{
    QFETCH(double, step);
    QFETCH(double, maxAbs);
    QFETCH(double, dataLower);
    QFETCH(double, dataUpper);
    QFETCH(int, precision);
    QCOMPARE(ValueTickRules::precision(step, maxAbs, dataLower, dataUpper), precision);
}

void TestTickRules::valueLabel_data()
{
    QTest::addColumn<double>("tick");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("label");

    QTest::newRow("positive") << 0.5 << 2 << "C" << "+0.50";
    QTest::newRow("negative") << -0.5 << 2 << "C" << "-0.50";
    QTest::newRow("zero has a plus") << 0.0 << 2 << "C" << "+0.00";
    // The sign has to follow the rounded value, otherwise this label would read -0.00.
    QTest::newRow("rounded to zero from below") << -0.001 << 2 << "C" << "+0.00";
    // 2.5 is exact in binary and therefore a true tie; rounding half to even would give +2.
    QTest::newRow("half away from zero") << 2.5 << 0 << "C" << "+3";
    QTest::newRow("negative half away from zero") << -2.5 << 0 << "C" << "-3";
    QTest::newRow("German decimal comma") << 0.5 << 2 << "de_DE" << "+0,50";
}

void TestTickRules::valueLabel()
{
    QFETCH(double, tick);
    QFETCH(int, precision);
    QFETCH(QString, locale);
    QFETCH(QString, label);
    QLocale loc(locale);
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QCOMPARE(ValueTickRules::label(tick, precision, loc), label);
}

void TestTickRules::valueLabelLimits()
{
    // A tick exactly on the bound 1.0 keeps its label and 1.5 loses it. For -0.5, which is inside
    // that bound, the last argument decides: true drops the label, false keeps it.
    QVERIFY(ValueTickRules::hasLabel(1.0, 1.0, 0.0, true));
    QVERIFY(!ValueTickRules::hasLabel(1.5, 1.0, 0.0, true));
    QVERIFY(!ValueTickRules::hasLabel(-0.5, 1.0, 0.0, true));
    QVERIFY(ValueTickRules::hasLabel(-0.5, 1.0, 0.0, false));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
MEROVAN_TEST_GUILESS_MAIN(TestTickRules)
#include "tst_tickrules.moc"
