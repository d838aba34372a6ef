/*
 * Checks what PlotView derives from the visible time range: the tickers of the key axes, a second
 * bottom axis with whole minutes or midnights, and two labels for the range and the tick distance.
 * The tests set a range on a key axis, call syncAxisHelpers() and read the results from the axes
 * and labels. Pixel width counts as well as time span, so tests on tick counts and label spacing
 * fix the rect's width first. Drawn ticks are up to date only after a replot, which shownLabels()
 * does itself.
 */
#include "teststart.h"
#include "customsecondticker.h"
#include "plotview.h"
#include "timesteps.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <memory>

// The time-axis helpers of the plot view: the second bottom axis, the date and step labels.
class TestPlotViewTimeAxis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row, not just each function, so no range
    // or ticker carries over from one row to the next.
    void init();
    void cleanup();
    void secondBottomAxis_data();
    void secondBottomAxis();
    void noSecondBottomAxisWithSeveralRects();
    void labels_data();
    void labels();
    void tickers_data();
    void tickers();
    void dateTimeTickCount_data();
    void dateTimeTickCount();
    void stepLabelOnAKnownWidth();
    void stepLabelNamesTheTickDistance_data();
    void stepLabelNamesTheTickDistance();
    void neighbouringLabelsDiffer();
    void labelsStandApart_data();
    void labelsStandApart();
    void keyAxisChangedOnItsOwnSetsTheRange();

private:
    void showRange(double lower, double upper);
    // Inner rect of exactly width pixels.
    void useRectWidth(int width);
    // The labelled ticks of the axis inside its range, after a replot.
    QList<QPair<double, QString>> shownLabels(QCPAxis *axis);

    // The view works on a raw pointer to the plot. Declared after the plot, it is also destroyed
    // before it.
    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<PlotView> m_view;
    // Both labels are shared by all rows, while the plot and the view are rebuilt around them.
    QLabel m_step;
    QLabel m_date;
};

void TestPlotViewTimeAxis::init()
{
    // The replot before the view is built runs the layout once, so the axis rect already has a
    // real size when the view first sees it.
    m_plot = std::make_unique<QCustomPlot>();
    m_plot->resize(900, 600);
    m_plot->replot();
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    m_view->setStepLabel(&m_step);
    m_view->setDateLabel(&m_date);
}

void TestPlotViewTimeAxis::cleanup()
{
    // Same order as in the destructor: the view goes first, while the plot it points to still
    // exists.
    m_view.reset();
    m_plot.reset();
}

void TestPlotViewTimeAxis::showRange(double lower, double upper)
{
    // The range has to be set before the call, because tickers, second axis and label texts are
    // worked out from the range found at that moment.
    m_plot->xAxis->setRange(lower, upper);
    m_view->syncAxisHelpers();
}

namespace {
// A QDateTime built from a date and a time is local time, so the result depends on the zone of the
// test run. Axis coordinates are seconds since the epoch, held as double.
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
    // Starting at half a minute makes the rounding visible: 60 s run from 10:00:30 to 10:01:30,
    // and the expected ticks 10:00 and 10:02 lie outside that window.
    const double t = local(2024, 3, 4, 10, 0, 30);
    QTest::newRow("59 s: none") << t << t + 59 << QStringList{};
    QTest::newRow("60 s: minutes rounded outward") << t << t + 60
                                                   << QStringList{QStringLiteral("10:00"), QStringLiteral("10:01"),
                                                                  QStringLiteral("10:02")};
    // The list is empty although the axis is shown here. secondBottomAxis() picks this row out by
    // its name and counts the ticks instead of comparing 17 texts.
    QTest::newRow("900 s: still minutes") << t << t + 900 << QStringList{};
    QTest::newRow("901 s: date-time ticker, none") << t << t + 901 << QStringList{};
    // Noon to noon over two days holds two midnights, those of 5 and 6 March. The window's own
    // ends get no tick.
    QTest::newRow("2 days: midnights") << local(2024, 3, 4, 12, 0) << local(2024, 3, 6, 12, 0)
                                       << QStringList{QStringLiteral("05.03"), QStringLiteral("06.03")};
    // Berlin, where the tests run, moves its clocks on the last Sunday of March.
    QTest::newRow("midnights across the DST change")
        << local(2024, 3, 30, 12, 0) << local(2024, 4, 1, 12, 0)
        << QStringList{QStringLiteral("31.03"), QStringLiteral("01.04")};
    // One second past three days is the first span too long for the midnights, so the axis is
    // hidden again.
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
    // The branch hangs on the row's name. A renamed row would fall through to the check below,
    // where an empty list means a hidden axis.
    if (tag.startsWith(QStringLiteral("900"))) {
        // 15 minutes, one tick per minute.
        QVERIFY(axis->visible());
        // 10:00:30 to 10:15:30, rounded outward, is 10:00 to 10:16. That makes 16 steps and 17
        // ticks.
        QCOMPARE(qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker())->ticks().size(), 17);
        return;
    }
    QCOMPARE(axis->visible(), !labels.isEmpty());
    if (labels.isEmpty())
        return;
    const auto ticker = qSharedPointerDynamicCast<QCPAxisTickerText>(axis->ticker());
    QVERIFY(ticker);
    // The ticks sit in a map sorted by their time, so values() gives the texts from left to right.
    QCOMPARE(QStringList(ticker->ticks().values()), labels);
    // The axis keeps the exact window and not the rounded one. With any other range its ticks
    // would not line up with the main axis.
    QCOMPARE(axis->range(), QCPRange(lower, upper));
    QVERIFY(!axis->grid()->visible());
    QCOMPARE(axis->tickLengthOut(), 6);
    QCOMPARE(axis->subTickLengthOut(), 3);
    if (tag.contains(QStringLiteral("DST"))) {
        // The zone really changes here: a 23-hour day between the two midnights.
        QVERIFY(QDateTime(QDate(2024, 3, 30), QTime(12, 0)).offsetFromUtc()
                != QDateTime(QDate(2024, 4, 1), QTime(12, 0)).offsetFromUtc());
        const QList<double> at = ticker->ticks().keys();
        // Steps of a fixed 86400 s would miss this: from midnight on 31 March they lead to 01:00
        // on 1 April, since one hour is skipped in between.
        QCOMPARE(at.at(1) - at.at(0), 23 * 3600.0);
    }
    // The texts alone could hide a shifted tick, so the positions are checked too. A dot in the
    // first label tells dates from minutes.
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
    // The same five minutes are shown before and after the second rect is added, so only the
    // number of rects can explain the hidden axis. The two-day window then covers the midnight
    // case.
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
    // The additional 0.4 s must leave no trace in the date text, which names whole seconds. It
    // also keeps the 60 s row clear of the exact limit.
    showRange(t, t + span + 0.4);
    QCOMPARE(m_date.text(), dateText);
    auto second = qSharedPointerDynamicCast<CustomSecondTicker>(m_plot->xAxis->ticker());
    QCOMPARE(!second.isNull(), secondTicker);
    // The label names the distance of two drawn ticks.
    const QList<QPair<double, QString>> shown = shownLabels(m_plot->xAxis);
    // at(1) below needs two ticks, and a failed QVERIFY leaves the function before the access.
    QVERIFY(shown.size() >= 2);
    QCOMPARE(m_step.text(), TimeSteps::formatDisplayStep(shown.at(1).first - shown.at(0).first));
    QVERIFY(!m_step.text().isEmpty());
}

// Without automatic margins the tick labels take no space from the rect, so it fills the viewport
// exactly. Call this before showRange(), because the tickers are set up from the width found
// there. A failed comparison marks the test as failed but returns only from this helper, so the
// caller goes on.
void TestPlotViewTimeAxis::useRectWidth(int width)
{
    m_plot->axisRect()->setAutoMargins(QCP::msNone);
    m_plot->axisRect()->setMargins(QMargins(0, 0, 0, 0));
    m_plot->setViewport(QRect(0, 0, width, 400));
    m_plot->replot();
    QCOMPARE(m_plot->axisRect()->rect().width(), width);
}

void TestPlotViewTimeAxis::tickers_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("format");
    // An empty format stands for the seconds ticker.
    QTest::newRow("1 s") << 1.0 << QString();
    // The limits belong to the finer side: 900 s still has the seconds ticker, 901 s the first
    // date format. The rows below test the other limits in the same way, on the limit and one
    // second past it.
    QTest::newRow("900 s") << 900.0 << QString();
    QTest::newRow("901 s") << 901.0 << QStringLiteral("hh:mm");
    QTest::newRow("6 h") << 21600.0 << QStringLiteral("hh:mm");
    QTest::newRow("6 h + 1 s") << 21601.0 << QStringLiteral("hh");
    QTest::newRow("2 days") << 172800.0 << QStringLiteral("hh");
    QTest::newRow("3 days") << 259200.0 << QStringLiteral("hh");
    QTest::newRow("3 days + 1 s") << 259201.0 << QStringLiteral("dd.MM");
    QTest::newRow("120 days") << 10368000.0 << QStringLiteral("dd.MM");
    QTest::newRow("120 days + 1 s") << 10368001.0 << QStringLiteral("MMM yyyy");
    // Two years count as 730 days of 86400 s, which is 63072000 s, whatever the calendar says.
    QTest::newRow("2 years") << 63072000.0 << QStringLiteral("MMM yyyy");
    QTest::newRow("2 years + 1 s") << 63072001.0 << QStringLiteral("yyyy");
}

void TestPlotViewTimeAxis::tickers()
{
    QFETCH(double, span);
    QFETCH(QString, format);
    const double t = local(2024, 3, 4, 10, 0);
    // A second key axis of its own rect takes the same ticker kind and range.
    auto *lower = new QCPAxisRect(m_plot.get());
    m_plot->plotLayout()->addElement(1, 0, lower);
    // Gives the new rect its geometry before the sync, as the seconds ticker is later compared
    // with the width of its own rect.
    m_plot->replot();
    // Both key axes get the same window, so neither can pull the other to a different one and the
    // range has to come out unchanged.
    m_plot->xAxis->setRange(t, t + span);
    lower->axis(QCPAxis::atBottom)->setRange(t, t + span);
    m_view->syncAxisHelpers();
    for (QCPAxis *axis : {m_plot->xAxis, lower->axis(QCPAxis::atBottom)}) {
        QCOMPARE(axis->range(), QCPRange(t, t + span));
        QVERIFY(axis->subTicks());
        QCOMPARE(axis->tickLengthIn(), 0);
        QCOMPARE(axis->tickLengthOut(), 6);
        QCOMPARE(axis->subTickLengthIn(), 0);
        QCOMPARE(axis->subTickLengthOut(), 3);
        if (format.isEmpty()) {
            auto second = qSharedPointerDynamicCast<CustomSecondTicker>(axis->ticker());
            QVERIFY(second);
            // The ticker carries a pixel width of its own, so each axis is held against its own
            // rect.
            QCOMPARE(second->pixelWidth(), axis->axisRect()->rect().width());
        } else {
            auto dateTime = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(axis->ticker());
            QVERIFY(dateTime);
            QCOMPARE(dateTime->dateTimeFormat(), format);
        }
    }
}

void TestPlotViewTimeAxis::dateTimeTickCount_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    // The expected counts fit one tick per 75 px, rounded down and kept between 4 and 20. 1499 /
    // 75 is just under 20 and gives 19, 1575 / 75 is 21 but stops at 20, and 200 / 75 would give 2
    // but is raised to 4.
    QTest::newRow("1600 px") << 1600 << 20;
    QTest::newRow("1575 px") << 1575 << 20;
    QTest::newRow("1574 px") << 1574 << 20;
    QTest::newRow("1499 px") << 1499 << 19;
    QTest::newRow("600 px") << 600 << 8;
    QTest::newRow("200 px") << 200 << 4;
}

void TestPlotViewTimeAxis::dateTimeTickCount()
{
    QFETCH(int, width);
    QFETCH(int, count);
    useRectWidth(width);
    // Three hours are long enough for the date-time ticker. Up to 900 s the cast below would give
    // null.
    showRange(local(2024, 3, 4, 10, 0), local(2024, 3, 4, 13, 0));
    auto ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(m_plot->xAxis->ticker());
    QVERIFY(ticker);
    QCOMPARE(ticker->tickCount(), count);
}

void TestPlotViewTimeAxis::stepLabelOnAKnownWidth()
{
    // 750 px ask for ten ticks: the ticker's nearest step for three hours is a quarter of an hour.
    useRectWidth(750);
    showRange(local(2024, 3, 4, 10, 0), local(2024, 3, 4, 13, 0));
    // Ten ticks over 10800 s would stand 1080 s apart, and 900 s is the closest step the ticker
    // offers.
    QCOMPARE(m_step.text(), QStringLiteral("15 min"));
    // 60 s on the seconds ticker: labels every other second.
    showRange(local(2024, 3, 4, 10, 0), local(2024, 3, 4, 10, 1));
    QCOMPARE(m_step.text(), QStringLiteral("2 seconds"));
    // A label handed over later is filled at once.
    QLabel late;
    m_view->setStepLabel(&late);
    QCOMPARE(late.text(), QStringLiteral("2 seconds"));
    // The local label dies at the end of this function, while the view lives on until cleanup().
    // Handing back the member label keeps the view from pointing to a destroyed one.
    m_view->setStepLabel(&m_step);
}

QList<QPair<double, QString>> TestPlotViewTimeAxis::shownLabels(QCPAxis *axis)
{
    // The tick vectors are refilled during a replot. Before it they still belong to the previous
    // range.
    m_plot->replot();
    QList<QPair<double, QString>> shown;
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
        // The ticker may also deliver a tick just outside the range, which is not drawn. Empty
        // labels are kept, so callers that measure text skip them on their own.
        if (axis->range().contains(ticks.at(i)))
            shown.append({ticks.at(i), labels.at(i)});
    }
    return shown;
}

void TestPlotViewTimeAxis::stepLabelNamesTheTickDistance_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("text");
    // An empty text: the label only has to name the distance of the drawn ticks.
    QTest::newRow("2 s") << 2.0 << QString();
    QTest::newRow("20 s") << 20.0 << QString();
    QTest::newRow("60 s") << 60.0 << QStringLiteral("2 seconds");
    QTest::newRow("5 min") << 300.0 << QString();
    QTest::newRow("15 min") << 900.0 << QString();
    QTest::newRow("15 min + 1 s") << 901.0 << QString();
    QTest::newRow("40 min") << 2400.0 << QString();
    QTest::newRow("2 h") << 7200.0 << QString();
    QTest::newRow("3 h") << 10800.0 << QStringLiteral("15 min");
    QTest::newRow("6 h") << 21600.0 << QString();
    // The ticks of these two spans stand 1 h and 6 h apart.
    QTest::newRow("11 h") << 40000.0 << QStringLiteral("1 h");
    QTest::newRow("2.9 days") << 250000.0 << QStringLiteral("6 h");
    // At 750 px the ticker aims at ten ticks, and 432000 s / 10 is exactly 12 h.
    QTest::newRow("5 days") << 432000.0 << QStringLiteral("12 h");
    QTest::newRow("12 days") << 1036800.0 << QString();
    QTest::newRow("40 days") << 3456000.0 << QString();
    QTest::newRow("100 days") << 8640000.0 << QString();
    QTest::newRow("200 days") << 17280000.0 << QString();
    QTest::newRow("1.5 years") << 47304000.0 << QString();
    QTest::newRow("5 years") << 157680000.0 << QString();
}

void TestPlotViewTimeAxis::stepLabelNamesTheTickDistance()
{
    QFETCH(double, span);
    QFETCH(QString, text);
    useRectWidth(750);
    const double t = local(2024, 1, 15, 8, 0);
    showRange(t, t + span);
    const QList<QPair<double, QString>> shown = shownLabels(m_plot->xAxis);
    // Guarantees at least one gap, without which the middle element below would not exist.
    QVERIFY(shown.size() >= 2);
    // The distance of two neighbouring ticks; months differ in length, so the most common one.
    QList<double> gaps;
    for (qsizetype i = 1; i < shown.size(); ++i)
        gaps.append(shown.at(i).first - shown.at(i - 1).first);
    std::sort(gaps.begin(), gaps.end());
    // Takes the middle of the sorted gaps. Monthly ticks from February to July 2024 would give 29,
    // 31, 30, 31 and 30 days, sorted 29, 30, 30, 31, 31, and index 5 / 2 = 2 picks 30.
    QCOMPARE(m_step.text(), TimeSteps::formatDisplayStep(gaps.at(gaps.size() / 2)));
    if (!text.isEmpty())
        QCOMPARE(m_step.text(), text);
}

void TestPlotViewTimeAxis::neighbouringLabelsDiffer()
{
    // Five days with ticks 12 h apart: every other label takes the hour instead of the date.
    useRectWidth(750);
    const double t = local(2024, 1, 15, 8, 0);
    // This span gets the dd.MM format, in which midnight and noon of one day would both read
    // 16.01.
    showRange(t, t + 432000.0);
    const QList<QPair<double, QString>> shown = shownLabels(m_plot->xAxis);
    QVERIFY(shown.size() >= 8);
    QStringList texts;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Collected as the loop goes on, so a failure message shows the row of labels up to the
        // equal pair.
        texts.append(shown.at(i).second);
        if (i > 0)
            QVERIFY2(shown.at(i).second != shown.at(i - 1).second, qPrintable(texts.join(QLatin1Char(' '))));
    }
    QVERIFY2(texts.contains(QStringLiteral("16.01")) && texts.contains(QStringLiteral("12:00")),
             qPrintable(texts.join(QLatin1Char(' '))));
}

void TestPlotViewTimeAxis::labelsStandApart_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("span");
    const QList<QPair<const char *, double>> spans = {
        {"5 min", 300.0}, {"15 min", 900.0}, {"15 min + 1 s", 901.0}, {"2 h", 7200.0},     {"7 h", 25200.0},        {"2 days", 172800.0},
        {"5 days", 432000.0},    {"40 days", 3456000.0}, {"200 days", 17280000.0}, {"3 years", 94608000.0}};
    // Four widths times ten spans make 40 rows. The spans reach every format from the seconds
    // ticker to plain years, and 200 px is where the texts have the least room.
    for (const int width : {200, 320, 480, 750}) {
        for (const auto &span : spans)
            QTest::addRow("%d px, %s", width, span.first) << width << span.second;
    }
}

void TestPlotViewTimeAxis::labelsStandApart()
{
    QFETCH(int, width);
    QFETCH(double, span);
    useRectWidth(width);
    const double t = local(2024, 1, 15, 8, 0);
    showRange(t, t + span);
    // The two axes draw their labels in separate rows, so overlap is tested within one axis only
    // and the right edge starts afresh for each.
    for (QCPAxis *axis : {m_plot->xAxis, m_view->bottomDateAxis()}) {
        if (!axis->visible())
            continue;
        const QFontMetrics metrics(axis->tickLabelFont());
        // Far left of any pixel, so the first label passes.
        double lastRight = -1e9;
        for (const auto &[tick, label] : shownLabels(axis)) {
            if (label.isEmpty())
                continue;
            const double centre = axis->coordToPixel(tick);
            const double half = metrics.horizontalAdvance(label) / 2.0;
            // Labels are centred on their tick. One of 40 px at pixel 100 covers 80 to 120, so the
            // next of that width may be centred at 140 at the earliest. Touching is allowed.
            QVERIFY2(centre - half >= lastRight, qPrintable(QStringLiteral("%1 at %2").arg(label).arg(centre)));
            lastRight = centre + half;
        }
    }
}

void TestPlotViewTimeAxis::keyAxisChangedOnItsOwnSetsTheRange()
{
    auto *lower = new QCPAxisRect(m_plot.get());
    m_plot->plotLayout()->addElement(1, 0, lower);
    const double t = local(2024, 3, 4, 10, 0);
    // The two key axes disagree on purpose: the main one shows an hour, the lower one ten minutes
    // inside it. The lower window has to win, for the main axis as well as for the date label.
    m_plot->xAxis->setRange(t, t + 3600);
    lower->axis(QCPAxis::atBottom)->setRange(t + 600, t + 1200);
    m_view->syncAxisHelpers();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(t + 600, t + 1200));
    QCOMPARE(m_date.text(), QStringLiteral("[04.03.2024 10:10:00] - [04.03.2024 10:20:00]"));
}

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
MEROVAN_TEST_MAIN(TestPlotViewTimeAxis)
#include "tst_plotviewtimeaxis.moc"
