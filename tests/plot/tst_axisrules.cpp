/*
 * Checks the rules that lay out a plot's axes: the tick format for a time span, the number of
 * ticks for a width, the margins around the plot, and the text and place of the period label. Rows
 * of inputs and expected results cover the limits of each rule. The time zone is fixed once before
 * the first test, because the period label is written in local time.
 */
#include "teststart.h"
#include "axismarginrules.h"
#include "periodlabel.h"
#include "timeaxischoice.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

class TestAxisRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tickerBySpan_data();
    void tickerBySpan();
    void tickCountByWidth_data();
    void tickCountByWidth();
    void margins_data();
    void margins();
    void periodLabel();
};

void TestAxisRules::initTestCase()
{
    // Without a fixed zone the expected label would depend on the machine. tzset() makes the C
    // library take over the changed variable, and both calls must come before the first conversion
    // to local time.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

// Each limit belongs to the shorter span's format: 21600 s still gives hours and minutes, while
// 21600.5 s adds the date. The limits are 900 s for the second ticker, then 6 hours and 3, 120 and
// 730 days.
void TestAxisRules::tickerBySpan_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<QString>("format");

    const double day = 86400.0;
    QTest::newRow("10 minutes") << 600.0 << true << "hh:mm";
    QTest::newRow("900 s, inclusive") << 900.0 << true << "hh:mm";
    QTest::newRow("900.5 s") << 900.5 << false << "hh:mm";
    QTest::newRow("20 minutes") << 1200.0 << false << "hh:mm";
    QTest::newRow("6 h, inclusive") << 21600.0 << false << "hh:mm";
    QTest::newRow("just over 6 h") << 21600.5 << false << "dd.MM hh:mm";
    QTest::newRow("2 days") << 2 * day << false << "dd.MM hh:mm";
    QTest::newRow("3 days, inclusive") << 3 * day << false << "dd.MM hh:mm";
    QTest::newRow("5 days") << 5 * day << false << "dd.MM";
    QTest::newRow("120 days, inclusive") << 120 * day << false << "dd.MM";
    QTest::newRow("121 days") << 121 * day << false << "MMM yyyy";
    QTest::newRow("730 days, inclusive") << 730 * day << false << "MMM yyyy";
    QTest::newRow("3 years") << 3 * 365 * day << false << "yyyy";
}

void TestAxisRules::tickerBySpan()
{
    QFETCH(double, span);
    QFETCH(bool, seconds);
    QFETCH(QString, format);
    QCOMPARE(TimeAxisChoice::useSecondTicker(span), seconds);
    // Formats are compared only for spans that do not use the second ticker, so the text in the
    // first two rows is never checked.
    if (!seconds)
        QCOMPARE(TimeAxisChoice::dateTimeFormat(span), format);
}

// The count stays between 4 and 12: widths of 0 and 300 are raised to 4, and 2000 is held at 12.
// Widths of 600 and 1000 fall between, with 5 and 8.
void TestAxisRules::tickCountByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::newRow("1000 px") << 1000 << 8;
    QTest::newRow("2000 px") << 2000 << 12;
    QTest::newRow("300 px raised to 4") << 300 << 4;
    QTest::newRow("1559 px by division") << 1559 << 12;
    QTest::newRow("1560 px") << 1560 << 12;
    QTest::newRow("1800 px capped") << 1800 << 12;
    QTest::newRow("600 px") << 600 << 5;
    QTest::newRow("no width") << 0 << 4;
}

void TestAxisRules::tickCountByWidth()
{
    QFETCH(int, width);
    QFETCH(int, count);
    QCOMPARE(TimeAxisChoice::dateTimeTickCount(width), count);
}

// QMargins lists left, top, right, bottom. For the margins, the top is raised to at least 58 and
// the bottom is replaced by 75, even if it was larger: (1, 2, 3, 100) becomes (1, 58, 3, 75). For
// the minimum margins, only left and right are raised, to at least 60.
void TestAxisRules::margins_data()
{
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QMargins>("minimum");
    QTest::addColumn<QMargins>("newMargins");
    QTest::addColumn<QMargins>("newMinimum");

    QTest::newRow("from zero") << QMargins() << QMargins() << QMargins(0, 58, 0, 75) << QMargins(60, 0, 60, 0);
    QTest::newRow("larger values stay") << QMargins(5, 70, 8, 20) << QMargins(80, 3, 90, 4)
                                        << QMargins(5, 70, 8, 75) << QMargins(80, 3, 90, 4);
    QTest::newRow("bottom is always 75") << QMargins(1, 2, 3, 100) << QMargins(10, 2, 70, 9)
                                         << QMargins(1, 58, 3, 75) << QMargins(60, 2, 70, 9);
}

void TestAxisRules::margins()
{
    QFETCH(QMargins, margins);
    QFETCH(QMargins, minimum);
    QFETCH(QMargins, newMargins);
    QFETCH(QMargins, newMinimum);
    QCOMPARE(AxisMarginRules::margins(margins), newMargins);
    QCOMPARE(AxisMarginRules::minimumMargins(minimum), newMinimum);
    // Applying the rules again changes nothing.
    QCOMPARE(AxisMarginRules::margins(newMargins), newMargins);
    QCOMPARE(AxisMarginRules::minimumMargins(newMinimum), newMinimum);
}

void TestAxisRules::periodLabel()
{
    // Local time: 07:09:10 UTC is 08:09:10 in Berlin in winter, 10:00 UTC is 12:00 in summer.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1769929750);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1783072800);
    QCOMPARE(PeriodLabel::text(start, end), QStringLiteral("[01.02.2026 08:09:10]\n[03.07.2026 12:00:00]"));
    // The label sits midway between the first two values and 50 above the third: (100 + 300) / 2 =
    // 200 and 80 - 50 = 30. Equal ends and negative results are allowed, as the next line shows.
    QCOMPARE(PeriodLabel::position(100.0, 300.0, 80.0), QPointF(200.0, 30.0));
    QCOMPARE(PeriodLabel::position(-10.0, -10.0, 0.0), QPointF(-10.0, -50.0));
}

MEROVAN_TEST_GUILESS_MAIN(TestAxisRules)
#include "tst_axisrules.moc"
