/*
 * Tests how a value axis gets its range, how curves are grouped by unit and range, how a progress
 * rate is worded and how RebuildGuard orders work requested during a run. The axis tests build
 * their input with facts() and compare against worked-out numbers. The guard tests pass callbacks
 * that append to a log, so the log shows both the order and the number of runs.
 */
#include "teststart.h"
#include "rebuildguard.h"
#include "valueaxisrules.h"

#include <QTest>

#include <cmath>

using ValueAxisRules::CurveFacts;

namespace {

CurveFacts facts(double low, double high, bool hasValues = false, double min = 0, double max = 0,
                 const QString &unit = QStringLiteral(" mbar"))
{
    CurveFacts c;
    c.unitText = unit;
    c.rangeLow = low;
    c.rangeHigh = high;
    c.hasValues = hasValues;
    c.minValue = min;
    c.maxValue = max;
    return c;
}

// The ends come from products such as 0.075 * 4, which doubles hold inexactly, hence the
// tolerance. A NaN compares false and fails the check.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

// QTest stores a column by its metatype. The macro specialises a Qt template, so it stands outside
// the unnamed namespace and before the first addColumn of this type.
Q_DECLARE_METATYPE(QList<CurveFacts>)

class TestValueAxisRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void axisRange_data();
    void axisRange();
    void baseRangeReachesTheData();
    void groupingKeys();
    void factsLeaveOutNonFiniteValues();
    void progressRate_data();
    void progressRate();
    void guardRunsRequestsOnceAfterTheRun();
    void guardRunsWorkAtOnceWhenIdle();
};

void TestValueAxisRules::axisRange_data()
{
    QTest::addColumn<QList<CurveFacts>>("group");
    QTest::addColumn<bool>("several");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("labelLower");
    QTest::addColumn<double>("labelUpper");
    // A single curve gets 5% of its span below and 7.5% above, while the labels end 5% above: 0 ..
    // 100 gives -5 .. 107.5 with labels 0 .. 105.
    QTest::newRow("single 0..100") << QList<CurveFacts>{facts(0, 100)} << false << -5.0 << 107.5 << 0.0 << 105.0;
    QTest::newRow("single ignores data") << QList<CurveFacts>{facts(-20, 80, true, 0, 95)} << false << -25.0 << 87.5
                                         << -20.0 << 85.0;
    // A zero span is opened first: 20 by a tenth each way to 18 .. 22, and 0 by 0.5 each way. The
    // margins use the new span, so 22 + 0.075 * 4 = 22.3.
    QTest::newRow("single zero span") << QList<CurveFacts>{facts(20, 20)} << false << 17.8 << 22.3 << 18.0 << 22.2;
    QTest::newRow("zero span at zero") << QList<CurveFacts>{facts(0, 0)} << false << -0.55 << 0.575 << -0.5 << 0.55;
    // With several set, the top starts at the larger of range and data. At a span of 100 it adds
    // 6.25 for the labels and 8.75 for the axis, so data up to 130 gives 136.25 and 138.75.
    QTest::newRow("two curves with data inside")
        << QList<CurveFacts>{facts(0, 100, true, 10, 60), facts(0, 100, true, 20, 40)} << true << -5.0 << 108.75
        << 0.0 << 106.25;
    QTest::newRow("several, data beyond the range")
        << QList<CurveFacts>{facts(0, 100, true, -30, 130)} << true << -30.25 << 138.75 << -30.0
        << 136.25;
    QTest::newRow("several, negative low stays") << QList<CurveFacts>{facts(-50, 50)} << true << -50.0 << 58.75
                                                 << -50.0 << 56.25;
}

void TestValueAxisRules::axisRange()
{
    QFETCH(QList<CurveFacts>, group);
    QFETCH(bool, several);
    const ValueAxisRules::AxisRange r = ValueAxisRules::axisRange(group, several);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, labelLower);
    QFETCH(double, labelUpper);
    QVERIFY2(near(r.lower, lower), qPrintable(QString::number(r.lower)));
    QVERIFY2(near(r.upper, upper), qPrintable(QString::number(r.upper)));
    QVERIFY2(near(r.labelLower, labelLower), qPrintable(QString::number(r.labelLower)));
    QVERIFY2(near(r.labelUpper, labelUpper), qPrintable(QString::number(r.labelUpper)));
}

void TestValueAxisRules::baseRangeReachesTheData()
{
    // The base covers the curve's range -20 .. 80, its data 0 .. 95 and the axis -25 .. 87.5,
    // hence -25 .. 95. Target limits join in once their flag is set.
    CurveFacts c = facts(-20, 80, true, 0, 95);
    ValueAxisRules::Range base = ValueAxisRules::baseRange({c}, -25, 87.5);
    QCOMPARE(base.lower, -25.0);
    QCOMPARE(base.upper, 95.0);
    c.targetLimitsValid = true;
    c.lowerTargetLimit = -40;
    c.upperTargetLimit = 99;
    base = ValueAxisRules::baseRange({c}, -25, 87.5);
    QCOMPARE(base.lower, -40.0);
    QCOMPARE(base.upper, 99.0);
    // Nothing to span: the axis's own range.
    base = ValueAxisRules::baseRange({facts(NAN, NAN)}, 1, 2);
    QCOMPARE(base.lower, 1.0);
    QCOMPARE(base.upper, 2.0);
}

void TestValueAxisRules::groupingKeys()
{
    QCOMPARE(ValueAxisRules::groupingKey(facts(0, 100, false, 0, 0, QStringLiteral(" MBar "))),
             QStringLiteral("mbar|0.0000|100.0000"));
    // A unit text is taken as it is, placeholders and all.
    QCOMPARE(ValueAxisRules::groupingKey(facts(0, 100, false, 0, 0, QStringLiteral("%1 %2 %5"))),
             QStringLiteral("%1 %2 %5|0.0000|100.0000"));
    // Group numbers follow first appearance. The third curve joins the first because units are
    // trimmed and lower-cased, while 0 .. 200 and V open groups 1 and 2. The count is an output.
    int count = 0;
    const QList<int> indexes = ValueAxisRules::groupCurves(
        {facts(0, 100, false, 0, 0, QStringLiteral("mbar")), facts(0, 200), facts(0, 100, false, 0, 0, QStringLiteral("MBAR ")),
         facts(0, 100, false, 0, 0, QStringLiteral(" V"))},
        &count);
    QCOMPARE(indexes, (QList<int>{0, 1, 0, 2}));
    QCOMPARE(count, 3);
}

void TestValueAxisRules::factsLeaveOutNonFiniteValues()
{
    // NaN and infinity are skipped before minimum and maximum are taken. A curve with nothing else
    // counts as having no values.
    const CurveFacts c = ValueAxisRules::factsOf(QStringLiteral("V"), 0, 10, {NAN, 3.0, INFINITY, -2.0}, false, 0, 0);
    QVERIFY(c.hasValues);
    QCOMPARE(c.minValue, -2.0);
    QCOMPARE(c.maxValue, 3.0);
    QVERIFY(!ValueAxisRules::factsOf(QStringLiteral("V"), 0, 10, {NAN}, false, 0, 0).hasValues);
}

void TestValueAxisRules::progressRate_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("below 100") << 12.46 << QStringLiteral("12.5 points/s");
    QTest::newRow("from 100") << 250.4 << QStringLiteral("250 points/s");
    QTest::newRow("negative") << -3.0 << QStringLiteral("0.0 points/s");
    QTest::newRow("not finite") << double(NAN) << QStringLiteral("0.0 points/s");
}

void TestValueAxisRules::progressRate()
{
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(formatProgressRate(rate, QStringLiteral("points/s")), text);
}

void TestValueAxisRules::guardRunsRequestsOnceAfterTheRun()
{
    RebuildGuard guard;
    QStringList log;
    int depth = 0;
    int maxDepth = 0;
    std::function<void()> rebuild;
    int runs = 0;
    // The callback calls on itself through the std::function, so that is declared first. Only the
    // first run makes requests; otherwise each run would ask for another and the work would not
    // end.
    rebuild = [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        log.append(QStringLiteral("rebuild"));
        if (++runs == 1) {
            // Requests that arrive while it runs, as from processed events.
            guard.run(QStringLiteral("rebuild"), rebuild);
            // Requests of the same name merge and the latest one sets the place: the rebuild first
            // asked for before the clear runs once, after it.
            guard.runAfter(QStringLiteral("clear"), [&] { log.append(QStringLiteral("clear")); });
            guard.run(QStringLiteral("rebuild"), rebuild);
            guard.run(QStringLiteral("rebuild"), rebuild);
        }
        --depth;
    };
    guard.run(QStringLiteral("rebuild"), rebuild);
    QCOMPARE(log, (QStringList{QStringLiteral("rebuild"), QStringLiteral("clear"), QStringLiteral("rebuild")}));
    // A depth of 1 shows that requests waited for the running callback to return instead of
    // nesting inside it.
    QCOMPARE(maxDepth, 1);
    QVERIFY(!guard.isRunning());

    // A clear asked for last runs last.
    log.clear();
    runs = 0;
    rebuild = [&] {
        log.append(QStringLiteral("rebuild"));
        if (++runs == 1) {
            guard.run(QStringLiteral("rebuild"), rebuild);
            guard.runAfter(QStringLiteral("clear"), [&] { log.append(QStringLiteral("clear")); });
        }
    };
    guard.run(QStringLiteral("rebuild"), rebuild);
    QCOMPARE(log, (QStringList{QStringLiteral("rebuild"), QStringLiteral("rebuild"), QStringLiteral("clear")}));
}

void TestValueAxisRules::guardRunsWorkAtOnceWhenIdle()
{
    RebuildGuard guard;
    bool ran = false;
    guard.runAfter(QStringLiteral("clear"), [&] { ran = true; });
    QVERIFY(ran);
}

MEROVAN_TEST_APPLESS_MAIN(TestValueAxisRules)
#include "tst_valueaxisrules.moc"
