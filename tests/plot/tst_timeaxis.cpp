/*
 * Checks how a time axis is set up on real QCustomPlot objects. Both ways of configuring an axis,
 * configureTimeAxis for stacked rects and AxisConfigurator::ApplyXAxis for the main plot, are
 * given the same range and must pick the same ticker, tick count and label format from the span
 * and the pixel width. Other tests cover axis style, margins, the time range label and null input.
 * The last one replots and reads the generated labels back. Expected texts are in local time, so
 * the zone must be set before any test runs.
 */
#include "teststart.h"
#include "axisconfigurator.h"
#include "customsecondticker.h"
#include "plotbuilder.h"
#include "timeaxis.h"

#include <QRegularExpression>
#include <QTest>

#include <ctime>
#include <memory>

namespace {

// This is 01.02.2026 08:09:10 in Berlin, deliberately usable as an odd start: it lies on no full
// minute or hour.
constexpr double kStart = 1769929750.0;

// A plot whose first axis rect is exactly width pixels wide inside.
std::unique_ptr<QCustomPlot> plotOfWidth(int width)
{
    auto plot = std::make_unique<QCustomPlot>();
    // Automatic margins would reserve room for the labels and make the rect narrower than the
    // viewport. With them off and the margins at zero, the rect gets the full width, and the
    // replot carries out the layout.
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins());
    plot->setViewport(QRect(0, 0, width, 300));
    plot->replot();
    return plot;
}

} // namespace

// Widths are given in pixels because the tick count depends on them. Tests build their own plots,
// so no axis state passes from one to the next.
class TestTimeAxis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tickerChoice_data();
    void tickerChoice();
    void configureTimeAxisStyle();
    void stackedLabelsOnlyWhenAsked();
    void brokenInputIsIgnored();
    void applyMargins();
    void timeLabel();
    void dayLabelsOnlyAtMidnight_data();
    void dayLabelsOnlyAtMidnight();
};

void TestTimeAxis::initTestCase()
{
    // The expected texts and midnights are Berlin local time. Qt Test calls this before the data
    // functions too, so the QDateTime values built there already use the zone.
    qputenv("TZ", "Europe/Berlin");
    tzset();
}

void TestTimeAxis::tickerChoice_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("tickCount");
    QTest::addColumn<QString>("format");

    // The seconds rows end with 0 and an empty format as fillers, which the test does not read.
    // The limit is inclusive: 900 s still gets the seconds ticker, 900.5 s does not.
    QTest::newRow("10 minutes") << 1000 << 600.0 << true << 0 << "";
    QTest::newRow("900 s") << 1000 << 900.0 << true << 0 << "";
    QTest::newRow("900.5 s") << 1000 << 900.5 << false << 8 << "hh:mm";
    QTest::newRow("20 minutes") << 1000 << 1200.0 << false << 8 << "hh:mm";
    // The format follows the span: two days need date and time, five days use the date format,
    // three years only the year.
    QTest::newRow("2 days on 1000 px") << 1000 << 172800.0 << false << 8 << "dd.MM hh:mm";
    QTest::newRow("5 days on 2000 px") << 2000 << 432000.0 << false << 12 << "dd.MM";
    QTest::newRow("300 px") << 300 << 7200.0 << false << 4 << "hh:mm";
    // 1559 px already gives twelve ticks, and the wider rows get no more than that.
    QTest::newRow("1559 px") << 1559 << 7200.0 << false << 12 << "hh:mm";
    QTest::newRow("1800 px") << 1800 << 7200.0 << false << 12 << "hh:mm";
    QTest::newRow("3 years") << 1000 << 94608000.0 << false << 8 << "yyyy";
}

void TestTimeAxis::tickerChoice()
{
    QFETCH(int, width);
    QFETCH(double, span);
    QFETCH(bool, seconds);
    QFETCH(int, tickCount);
    QFETCH(QString, format);

    // The stacked axes and the plot's main time axis choose alike.
    auto stacked = plotOfWidth(width);
    configureTimeAxis(stacked->xAxis, kStart, kStart + span, true);
    auto main = plotOfWidth(width);
    AxisConfigurator::ApplyXAxis(main.get(), kStart, kStart + span, nullptr);

    for (QCPAxis *axis : {stacked->xAxis, main->xAxis}) {
        QCOMPARE(axis->range(), QCPRange(kStart, kStart + span));
        // The ticker is known only by its base class, so the casts test which kind was chosen; a
        // null result means the wrong one.
        const QSharedPointer<QCPAxisTicker> ticker = axis->ticker();
        if (seconds) {
            auto second = qSharedPointerDynamicCast<CustomSecondTicker>(ticker);
            QVERIFY(second);
            // The seconds ticker works from the pixel width, so it must have received the inner
            // width of the rect.
            QCOMPARE(second->pixelWidth(), width);
            continue;
        }
        auto dateTime = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(ticker);
        QVERIFY(dateTime);
        QCOMPARE(dateTime->tickCount(), tickCount);
        QCOMPARE(dateTime->dateTimeFormat(), format);
        QCOMPARE(dateTime->dateTimeSpec(), Qt::LocalTime);
    }
}

void TestTimeAxis::configureTimeAxisStyle()
{
    auto plot = plotOfWidth(800);
    QCPAxis *axis = plot->xAxis;
    // The axis is first put into the opposite state. Without that, the checks below could pass on
    // defaults that configureTimeAxis never touched.
    axis->setVisible(false);
    axis->setTicks(false);
    axis->grid()->setVisible(true);
    configureTimeAxis(axis, kStart, kStart + 60, true);
    QVERIFY(axis->visible());
    QVERIFY(axis->ticks());
    QVERIFY(axis->tickLabels());
    QVERIFY(axis->subTicks());
    QCOMPARE(axis->tickLengthIn(), 0);
    QCOMPARE(axis->tickLengthOut(), 6);
    QCOMPARE(axis->subTickLengthIn(), 0);
    QCOMPARE(axis->subTickLengthOut(), 3);
    QVERIFY(!axis->grid()->visible());

    auto main = plotOfWidth(800);
    // The same idea for the main axis: ticks of 5 both ways must end up as 0 inward and 6 outward.
    main->xAxis->setTickLength(5, 5);
    AxisConfigurator::ApplyXAxis(main.get(), kStart, kStart + 60, nullptr);
    QCOMPARE(main->xAxis->tickLengthIn(), 0);
    QCOMPARE(main->xAxis->tickLengthOut(), 6);
    QCOMPARE(main->xAxis->subTickLengthOut(), 3);
    QVERIFY(main->xAxis->subTicks());
}

void TestTimeAxis::stackedLabelsOnlyWhenAsked()
{
    auto plot = plotOfWidth(800);
    // The layout takes ownership of the new rect, which comes with its own default axes, so the
    // bottom axis can be fetched right away.
    auto *lower = new QCPAxisRect(plot.get());
    plot->plotLayout()->addElement(1, 0, lower);
    QCPAxis *bottom = lower->axis(QCPAxis::atBottom);
    configureTimeAxis(plot->xAxis, kStart, kStart + 3600, false);
    configureTimeAxis(bottom, kStart, kStart + 3600, true);
    // Only the labels differ between the stacked axes. The ranges must stay equal, or the rects
    // would no longer line up in time.
    QVERIFY(!plot->xAxis->tickLabels());
    QVERIFY(bottom->tickLabels());
    QCOMPARE(bottom->range(), plot->xAxis->range());
}

void TestTimeAxis::brokenInputIsIgnored()
{
    // Each entry point has to return on a null target without touching it, and addTimeLabel
    // reports this with a null item.
    configureTimeAxis(nullptr, 0, 1, true);
    AxisConfigurator::ApplyXAxis(nullptr, 0, 1, nullptr);
    AxisConfigurator::applyMargins(nullptr);
    QVERIFY(!PlotBuilder::addTimeLabel(nullptr, 0, 1, 0, QDateTime(), QDateTime()));

    // A plot without axis rect is left alone.
    QCustomPlot plot;
    // Clearing the layout deletes the default rect together with its axes, so no x axis is left to
    // configure. The count at the end shows that no new rect was created either.
    plot.plotLayout()->clear();
    QVERIFY(!plot.axisRect());
    AxisConfigurator::ApplyXAxis(&plot, kStart, kStart + 60, nullptr);
    QCOMPARE(plot.axisRectCount(), 0);
}

void TestTimeAxis::applyMargins()
{
    QCustomPlot plot;
    QCPAxisRect *rect = plot.axisRect();
    // QMargins takes left, top, right, bottom. Only the bottom margin (16 to 75) and the minimum
    // left margin (10 to 60) may change; the other sides have distinct values so that a mix-up
    // shows.
    rect->setMargins(QMargins(12, 70, 14, 16));
    rect->setMinimumMargins(QMargins(10, 11, 90, 13));
    AxisConfigurator::applyMargins(rect);
    QCOMPARE(rect->margins(), QMargins(12, 70, 14, 75));
    QCOMPARE(rect->minimumMargins(), QMargins(60, 11, 90, 13));
    // A second call must change nothing, so the margins are not added up when a plot is configured
    // again.
    AxisConfigurator::applyMargins(rect);
    QCOMPARE(rect->margins(), QMargins(12, 70, 14, 75));
    QCOMPARE(rect->minimumMargins(), QMargins(60, 11, 90, 13));
}

void TestTimeAxis::timeLabel()
{
    QCustomPlot plot;
    const int before = plot.itemCount();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1769929750);
    // One hour after start, so the two lines of the text differ only in the hour.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1769933350);
    QCPItemText *label = PlotBuilder::addTimeLabel(&plot, 100.0, 300.0, 80.0, start, end);
    QVERIFY(label);
    QCOMPARE(plot.itemCount(), before + 1);
    QCOMPARE(label->text(), QStringLiteral("[01.02.2026 08:09:10]\n[01.02.2026 09:09:10]"));
    QCOMPARE(label->position->type(), QCPItemPosition::ptPlotCoords);
    // The label sits midway between the bounds, (100 + 300) / 2 = 200, and an upper value of 80
    // puts it at 30. These are plot coordinates, so it moves with the axes.
    QCOMPARE(label->position->coords(), QPointF(200.0, 30.0));
    QCOMPARE(label->positionAlignment(), Qt::AlignTop | Qt::AlignHCenter);
    QCOMPARE(label->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(label->font().pointSize(), 8);
}

void TestTimeAxis::dayLabelsOnlyAtMidnight_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("width");

    // Ticks twelve hours apart: a bare date at noon reads as the next midnight's neighbour.
    QTest::newRow("five days from noon") << QDateTime(QDate(2026, 1, 17), QTime(12, 0)) << 432000.0 << 2000;
    QTest::newRow("five days from midnight") << QDateTime(QDate(2026, 1, 17), QTime(0, 0)) << 432000.0 << 2000;
    QTest::newRow("four days, odd start") << QDateTime(QDate(2026, 1, 14), QTime(9, 17)) << 345600.0 << 1800;
    // This range contains the change to summer time on 29.03.2026. That day has 23 hours, so
    // stepping by fixed 24-hour lengths would miss the later midnights.
    QTest::newRow("ten days") << QDateTime(QDate(2026, 3, 25), QTime(6, 0)) << 864000.0 << 2000;
}

void TestTimeAxis::dayLabelsOnlyAtMidnight()
{
    QFETCH(QDateTime, start);
    QFETCH(double, span);
    QFETCH(int, width);

    auto plot = plotOfWidth(width);
    const double lower = double(start.toSecsSinceEpoch());
    configureTimeAxis(plot->xAxis, lower, lower + span, true);
    // Ticks and labels are generated during the replot; before it the vectors do not reflect the
    // new range.
    plot->replot();
    const QVector<double> ticks = plot->xAxis->tickVector();
    const QVector<QString> labels = plot->xAxis->tickVectorLabels();
    QCOMPARE(labels.size(), ticks.size());
    QVERIFY(ticks.size() > 2);
    // Matches a bare date such as 17.01. A time has a colon, and a date with a time is longer, so
    // neither matches.
    const QRegularExpression dayOnly(QStringLiteral("^\\d\\d\\.\\d\\d$"));
    bool namesADay = false;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // Milliseconds since the epoch are about 1.77e12 here and need 64 bits.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(ticks.at(i) * 1000.0));
        const QString &label = labels.at(i);
        if (dayOnly.match(label).hasMatch()) {
            namesADay = true;
            QVERIFY2(at.time() == QTime(0, 0), qPrintable(label + QStringLiteral(" at ") + at.toString(Qt::ISODate)));
            QCOMPARE(label, at.toString(QStringLiteral("dd.MM")));
        } else if (!label.isEmpty()) {
            // Any other label that is not empty must end in the tick's own time, which allows both
            // 12:00 and 17.01 12:00.
            QVERIFY2(label.endsWith(at.toString(QStringLiteral("hh:mm"))),
                     qPrintable(label + QStringLiteral(" at ") + at.toString(Qt::ISODate)));
        }
    }
    // Without this the test would also pass if no tick ever got a bare date.
    QVERIFY(namesADay);
}

// QCustomPlot is a widget and needs a QApplication, so a main without GUI support would not do
// here.
MEROVAN_TEST_MAIN(TestTimeAxis)
#include "tst_timeaxis.moc"
