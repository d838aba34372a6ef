#include "teststart.h"
#include "customsecondticker.h"
#include "plotview.h"
#include "timesteps.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QTest>

#include <memory>

// The time-axis helpers of the plot view: the second bottom axis, the date and step labels.
class TestPlotViewTimeAxis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void secondBottomAxis_data();
    void secondBottomAxis();
    void noSecondBottomAxisWithSeveralRects();
    void labels_data();
    void labels();

private:
    void showRange(double lower, double upper);

    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<PlotView> m_view;
    QLabel m_step;
    QLabel m_date;
};

void TestPlotViewTimeAxis::init()
{
    m_plot = std::make_unique<QCustomPlot>();
    m_plot->resize(900, 600);
    m_plot->replot();
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    m_view->setStepLabel(&m_step);
    m_view->setDateLabel(&m_date);
}

void TestPlotViewTimeAxis::cleanup()
{
    m_view.reset();
    m_plot.reset();
}

void TestPlotViewTimeAxis::showRange(double lower, double upper)
{
    m_plot->xAxis->setRange(lower, upper);
    m_view->syncAxisHelpers();
}

namespace {
double local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch());
}
} // namespace

void TestPlotViewTimeAxis::secondBottomAxis_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QStringList>("labels");
    const double t = local(2024, 3, 4, 10, 0, 30);
    QTest::newRow("59 s: none") << t << t + 59 << QStringList{};
    QTest::newRow("60 s: minutes rounded outward") << t << t + 60
                                                   << QStringList{QStringLiteral("10:00"), QStringLiteral("10:01"),
                                                                  QStringLiteral("10:02")};
    QTest::newRow("900 s: still minutes") << t << t + 900 << QStringList{};
    QTest::newRow("901 s: date-time ticker, none") << t << t + 901 << QStringList{};
    QTest::newRow("2 days: midnights") << local(2024, 3, 4, 12, 0) << local(2024, 3, 6, 12, 0)
                                       << QStringList{QStringLiteral("05.03"), QStringLiteral("06.03")};
    QTest::newRow("midnights across the DST change")
        << local(2024, 3, 30, 12, 0) << local(2024, 4, 1, 12, 0)
        << QStringList{QStringLiteral("31.03"), QStringLiteral("01.04")};
    QTest::newRow("3 days + 1 s: none") << local(2024, 3, 4, 12, 0) << local(2024, 3, 7, 12, 0, 1) << QStringList{};
}

void TestPlotViewTimeAxis::secondBottomAxis()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(QStringList, labels);
    showRange(lower, upper);
    QCPAxis *axis = m_view->bottomDateAxis();
    QVERIFY(axis);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag.startsWith(QStringLiteral("900"))) {
        // 15 minutes, one tick per minute.
        QVERIFY(axis->visible());
        QCOMPARE(qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker())->ticks().size(), 17);
        return;
    }
    QCOMPARE(axis->visible(), !labels.isEmpty());
    if (labels.isEmpty())
        return;
    const auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker());
    QVERIFY(ticker);
    QCOMPARE(QStringList(ticker->ticks().values()), labels);
    for (auto it = ticker->ticks().cbegin(); it != ticker->ticks().cend(); ++it) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(it.key()));
        if (labels.first().contains(QLatin1Char('.')))
            QCOMPARE(at.time(), QTime(0, 0));
        else
            QCOMPARE(at.time().second(), 0);
    }
}

void TestPlotViewTimeAxis::noSecondBottomAxisWithSeveralRects()
{
    showRange(local(2024, 3, 4, 10, 0), local(2024, 3, 4, 10, 5));
    QVERIFY(m_view->bottomDateAxis()->visible());
    m_plot->plotLayout()->addElement(1, 0, new QCPAxisRect(m_plot.get()));
    showRange(local(2024, 3, 4, 10, 0), local(2024, 3, 4, 10, 5));
    QVERIFY(!m_view->bottomDateAxis()->visible());
    showRange(local(2024, 3, 4, 12, 0), local(2024, 3, 6, 12, 0));
    QVERIFY(!m_view->bottomDateAxis()->visible());
}

void TestPlotViewTimeAxis::labels_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<bool>("secondTicker");
    QTest::newRow("3 hours") << 10800.0 << QStringLiteral("[04.03.2024 10:00:00] - [04.03.2024 13:00:00]") << false;
    QTest::newRow("60 s") << 60.0 << QStringLiteral("[04.03.2024 10:00:00] - [04.03.2024 10:01:00]") << true;
}

void TestPlotViewTimeAxis::labels()
{
    QFETCH(double, span);
    QFETCH(QString, dateText);
    QFETCH(bool, secondTicker);
    const double t = local(2024, 3, 4, 10, 0);
    showRange(t, t + span + 0.4);
    QCOMPARE(m_date.text(), dateText);
    const int width = m_plot->axisRect()->rect().width();
    auto second = qSharedPointerDynamicCast<CustomSecondTicker>(m_plot->xAxis->ticker());
    QCOMPARE(!second.isNull(), secondTicker);
    // The label follows the ticker: its division step, else the table step for the width.
    const double step = second ? second->displayedDivisionStep(t, t + span + 0.4, width)
                               : TimeSteps::chooseDisplayStepSeconds(span + 0.4, width);
    QCOMPARE(m_step.text(), TimeSteps::formatDisplayStep(step));
    QVERIFY(!m_step.text().isEmpty());
}

MEROVAN_TEST_MAIN(TestPlotViewTimeAxis)
#include "tst_plotviewtimeaxis.moc"
