#include "teststart.h"
#include "axisconfigurator.h"
#include "customsecondticker.h"
#include "plotbuilder.h"
#include "timeaxis.h"

#include <QTest>

#include <ctime>
#include <memory>

namespace {

constexpr double kStart = 1769929750.0;

// A plot whose first axis rect is exactly width pixels wide inside.
std::unique_ptr<QCustomPlot> plotOfWidth(int width)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins());
    plot->setViewport(QRect(0, 0, width, 300));
    plot->replot();
    return plot;
}

} // namespace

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
};

void TestTimeAxis::initTestCase()
{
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

    QTest::newRow("10 minutes") << 1000 << 600.0 << true << 0 << "";
    QTest::newRow("900 s") << 1000 << 900.0 << true << 0 << "";
    QTest::newRow("900.5 s") << 1000 << 900.5 << false << 8 << "hh:mm";
    QTest::newRow("20 minutes") << 1000 << 1200.0 << false << 8 << "hh:mm";
    QTest::newRow("2 days on 1000 px") << 1000 << 172800.0 << false << 8 << "dd.MM hh:mm";
    QTest::newRow("5 days on 2000 px") << 2000 << 432000.0 << false << 12 << "dd.MM";
    QTest::newRow("300 px") << 300 << 7200.0 << false << 4 << "hh:mm";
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
        const QSharedPointer<QCPAxisTicker> ticker = axis->ticker();
        if (seconds) {
            auto second = qSharedPointerDynamicCast<CustomSecondTicker>(ticker);
            QVERIFY(second);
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
    auto *lower = new QCPAxisRect(plot.get());
    plot->plotLayout()->addElement(1, 0, lower);
    QCPAxis *bottom = lower->axis(QCPAxis::atBottom);
    configureTimeAxis(plot->xAxis, kStart, kStart + 3600, false);
    configureTimeAxis(bottom, kStart, kStart + 3600, true);
    QVERIFY(!plot->xAxis->tickLabels());
    QVERIFY(bottom->tickLabels());
    QCOMPARE(bottom->range(), plot->xAxis->range());
}

void TestTimeAxis::brokenInputIsIgnored()
{
    configureTimeAxis(nullptr, 0, 1, true);
    AxisConfigurator::ApplyXAxis(nullptr, 0, 1, nullptr);
    AxisConfigurator::applyMargins(nullptr);
    QVERIFY(!PlotBuilder::addTimeLabel(nullptr, 0, 1, 0, QDateTime(), QDateTime()));

    // A plot without axis rect is left alone.
    QCustomPlot plot;
    plot.plotLayout()->clear();
    QVERIFY(!plot.axisRect());
    AxisConfigurator::ApplyXAxis(&plot, kStart, kStart + 60, nullptr);
    QCOMPARE(plot.axisRectCount(), 0);
}

void TestTimeAxis::applyMargins()
{
    QCustomPlot plot;
    QCPAxisRect *rect = plot.axisRect();
    rect->setMargins(QMargins(12, 70, 14, 16));
    rect->setMinimumMargins(QMargins(10, 11, 90, 13));
    AxisConfigurator::applyMargins(rect);
    QCOMPARE(rect->margins(), QMargins(12, 70, 14, 75));
    QCOMPARE(rect->minimumMargins(), QMargins(60, 11, 90, 13));
    AxisConfigurator::applyMargins(rect);
    QCOMPARE(rect->margins(), QMargins(12, 70, 14, 75));
    QCOMPARE(rect->minimumMargins(), QMargins(60, 11, 90, 13));
}

void TestTimeAxis::timeLabel()
{
    QCustomPlot plot;
    const int before = plot.itemCount();
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1769929750);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(1769933350);
    QCPItemText *label = PlotBuilder::addTimeLabel(&plot, 100.0, 300.0, 80.0, start, end);
    QVERIFY(label);
    QCOMPARE(plot.itemCount(), before + 1);
    QCOMPARE(label->text(), QStringLiteral("[01.02.2026 08:09:10]\n[01.02.2026 09:09:10]"));
    QCOMPARE(label->position->type(), QCPItemPosition::ptPlotCoords);
    QCOMPARE(label->position->coords(), QPointF(200.0, 30.0));
    QCOMPARE(label->positionAlignment(), Qt::AlignTop | Qt::AlignHCenter);
    QCOMPARE(label->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(label->font().pointSize(), 8);
}

MEROVAN_TEST_MAIN(TestTimeAxis)
#include "tst_timeaxis.moc"
