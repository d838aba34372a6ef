/*
 * Checks the tick steps, origins and labels of two axis tickers, one for epoch seconds and one for
 * signed values. Some tests go through QCPAxisTicker::generate(), which fills ticks, sub ticks and
 * labels in one pass, and others call the single virtuals directly. The direct calls depend on
 * order, because getTickStep() leaves the mode and origin that the later label and tick vector
 * calls read. Each test builds its own ticker, so this state does not carry over between tests.
 */
#include "teststart.h"
#include "customsecondticker.h"
#include "customyaxisticker.h"

#include <QTest>

#include <ctime>

namespace {
// Epoch seconds of a whole minute: 1700000040 = 28333334 * 60. Offsets added to it therefore read
// directly as seconds within the minute.
constexpr double kMinute = 1700000040.0;

struct Generated
{
    QVector<double> ticks;
    QVector<double> subTicks;
    QVector<QString> labels;
};

// Runs the pass the axis itself uses. Sub ticks and labels are optional outputs passed by pointer,
// and both are requested here so that the tests can compare them with the ticks.
Generated generate(QCPAxisTicker &ticker, const QCPRange &range, const QLocale &locale = QLocale::c())
{
    Generated out;
    ticker.generate(range, locale, QLatin1Char('g'), 6, out.ticks, &out.subTicks, &out.labels);
    return out;
}

QStringList toList(const QVector<QString> &labels)
{
    return QStringList(labels.begin(), labels.end());
}
} // namespace

class TestAxisTickers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void secondTickerGenerates_data();
    void secondTickerGenerates();
    void secondTickerState();
    void displayedDivisionStep_data();
    void displayedDivisionStep();
    void valueTickerGenerates();
    void valueTickerDirectCalls_data();
    void valueTickerDirectCalls();
};

// Runs once before the first test. tzset() makes the C library take over the changed TZ; without
// it local time conversions could keep the earlier zone.
void TestAxisTickers::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

// A 60 s range gives step 6, and the label of its last tick wraps to 0 at the next minute. A 2 s
// range gives step 0.125 with labels in milliseconds, so 2 / 0.125 + 1 = 17 ticks. A zero width
// range has a tick only if it lies on one: 3.25 = 26 * 0.125 does, 3.2 does not.
void TestAxisTickers::secondTickerGenerates_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("60 s on 480 px")
        << kMinute << kMinute + 60 << 480 << QStringList{"0", "6", "12", "18", "24", "30", "36", "42", "48", "54", "0"};
    QTest::newRow("2 s on 500 px")
        << kMinute << kMinute + 2 << 500
        << QStringList{"0", "125", "250", "375", "500", "625", "750", "875",
                       "0", "125", "250", "375", "500", "625", "750", "875", "0"};
    QTest::newRow("zero width") << kMinute + 3.2 << kMinute + 3.2 << 500 << QStringList{};
    QTest::newRow("zero width on a tick") << kMinute + 3.25 << kMinute + 3.25 << 500 << QStringList{"250"};
}

void TestAxisTickers::secondTickerGenerates()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, width);
    QFETCH(QStringList, labels);
    CustomSecondTicker ticker;
    ticker.setPixelWidth(width);
    const Generated out = generate(ticker, QCPRange(lower, upper));
    QCOMPARE(toList(out.labels), labels);
    QCOMPARE(out.ticks.size(), labels.size());
    // The zero width row has no ticks, and first() must not be called on an empty vector.
    if (!out.ticks.isEmpty())
        QVERIFY(out.ticks.first() >= lower - 1e-9);
}

void TestAxisTickers::secondTickerState()
{
    CustomSecondTicker ticker;
    QCOMPARE(ticker.pixelWidth(), 500);
    QVERIFY(!ticker.subSecondMode());

    // This call also switches the mode and sets the origin that the following lines read. The
    // lower bound 15.3 is rounded down to the whole second 15, so 16.5 is labelled 500, while 14.5
    // lies before the origin and gets an empty label.
    QCOMPARE(ticker.getTickStep(QCPRange(kMinute + 15.3, kMinute + 17.3)), 0.125);
    QVERIFY(ticker.subSecondMode());
    QCOMPARE(ticker.subSecondOrigin(), kMinute + 15);
    QCOMPARE(ticker.tickOrigin(), kMinute + 15);
    QCOMPARE(ticker.getTickLabel(kMinute + 16.5, QLocale::c(), QLatin1Char('g'), 6), QStringLiteral("500"));
    QCOMPARE(ticker.getTickLabel(kMinute + 14.5, QLocale::c(), QLatin1Char('g'), 6), QString());

    // Back to whole seconds: the origin is the minute, labels are seconds within the minute.
    ticker.setPixelWidth(480);
    // The same ticker must leave sub-second mode again. 15.3 now rounds down to the minute, and
    // second 78 is labelled 78 - 60 = 18.
    QCOMPARE(ticker.getTickStep(QCPRange(kMinute + 15.3, kMinute + 75.3)), 6.0);
    QVERIFY(!ticker.subSecondMode());
    QCOMPARE(ticker.tickOrigin(), kMinute);
    QCOMPARE(ticker.getTickLabel(kMinute + 78, QLocale::c(), QLatin1Char('g'), 6), QStringLiteral("18"));
    // The first multiple of 6 from 15.3 on is 18, and the upper bound 30 is itself a tick.
    QCOMPARE(ticker.createTickVector(6.0, QCPRange(kMinute + 15.3, kMinute + 30)),
             QVector<double>({kMinute + 18, kMinute + 24, kMinute + 30}));
    // A step of 0 must end in an empty vector, as no tick count can be derived from it.
    QVERIFY(ticker.createTickVector(0.0, QCPRange(kMinute, kMinute + 30)).isEmpty());
}

// The expected division is the finest time step between two labels: 6 / 3 = 2 s, 50 / 5 = 10 s,
// and the step itself where it is 0.125 or 1. A width of 0 px must still give 1 s.
void TestAxisTickers::displayedDivisionStep_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("division");
    QTest::newRow("sub-second step") << 2.0 << 500 << 0.125;
    QTest::newRow("step 6 in thirds") << 60.0 << 480 << 2.0;
    QTest::newRow("step 50 in fifths") << 900.0 << 500 << 10.0;
    QTest::newRow("step 1") << 20.0 << 480 << 1.0;
    QTest::newRow("step 2 never below 1 s") << 60.0 << 0 << 1.0;
}

void TestAxisTickers::displayedDivisionStep()
{
    QFETCH(double, span);
    QFETCH(int, width);
    QFETCH(double, division);
    CustomSecondTicker ticker;
    // Differs from the widths in the rows, so a query that stored its width argument would show up
    // below.
    ticker.setPixelWidth(1000);
    QCOMPARE(ticker.displayedDivisionStep(kMinute, kMinute + span, width), division);
    // The question changes nothing of the ticker.
    QVERIFY(!ticker.subSecondMode());
    QCOMPARE(ticker.pixelWidth(), 1000);
    QCOMPARE(ticker.tickOrigin(), 0.0);
}

void TestAxisTickers::valueTickerGenerates()
{
    CustomYAxisTicker ticker;
    ticker.setDataRange(-1.0, 2.0);
    ticker.setPixelHeight(264); // 6 target ticks: step 0.5
    // From -1 to 2 in steps of 0.5 there are 7 ticks. Four sub ticks in each of the 6 gaps make
    // 24.
    const Generated all = generate(ticker, QCPRange(-1.0, 2.0));
    QCOMPARE(toList(all.labels),
             QStringList({"-1.00", "-0.50", "+0.00", "+0.50", "+1.00", "+1.50", "+2.00"}));
    QCOMPARE(ticker.lastTickStep(), 0.5);
    QCOMPARE(ticker.maxAbsBound(), 2.0);
    QCOMPARE(all.subTicks.size(), 4 * (all.ticks.size() - 1));

    // Ticks outside the label band keep their place but lose their label.
    ticker.setLabelLimits(-0.5, 1.5);
    const Generated limited = generate(ticker, QCPRange(-1.0, 2.0));
    QCOMPARE(limited.ticks, all.ticks);
    QCOMPARE(toList(limited.labels), QStringList({"", "-0.50", "+0.00", "+0.50", "+1.00", "+1.50", ""}));
    // Switches off the lower limit alone. The upper one stays in force for the remaining calls.
    ticker.setLowerLabelLimitActive(false);
    QCOMPARE(generate(ticker, QCPRange(-1.0, 2.0)).labels.first(), QStringLiteral("-1.00"));

    // The axis passes the plot's locale.
    const Generated german = generate(ticker, QCPRange(-1.0, 2.0), QLocale(QLocale::German));
    QCOMPARE(german.labels.at(3), QStringLiteral("+0,50"));
}

// At the same 440 px, span 7 gets the finer step 0.5 and span 10 gets 1. Span 0.0003 is covered by
// three steps of 1e-4, with a single sub tick between them.
void TestAxisTickers::valueTickerDirectCalls_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("subTicks");
    QTest::newRow("span 10") << 10.0 << 1.0 << 4;
    QTest::newRow("span 7") << 7.0 << 0.5 << 4;
    QTest::newRow("span 0.0003") << 0.0003 << 1e-4 << 1;
}

void TestAxisTickers::valueTickerDirectCalls()
{
    QFETCH(double, span);
    QFETCH(double, step);
    QFETCH(int, subTicks);
    CustomYAxisTicker ticker;
    ticker.setDataRange(0.0, span);
    ticker.setPixelHeight(440);
    QCOMPARE(ticker.getTickStep(QCPRange(0.0, span)), step);
    QCOMPARE(ticker.lastTickStep(), step);
    QCOMPARE(ticker.maxAbsBound(), span);
    QCOMPARE(ticker.getSubTickCount(step), subTicks);
}

MEROVAN_TEST_GUILESS_MAIN(TestAxisTickers)
#include "tst_axistickers.moc"
