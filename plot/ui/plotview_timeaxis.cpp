/*
 * Brings all that depends on the visible time window into line: the tickers of the bottom axes, an
 * extra row of minutes or days, the step and date labels, and the value-axis formatting and
 * decorations. syncAxisHelpers picks one key range, hands it to each bottom axis and then updates
 * the rest, which reads the tickers just installed. handleAfterReplot repeats that pass, since
 * parts of the layout depend on labels known only after drawing.
 */
#include "plotview.h"

#include "customsecondticker.h"
#include "datetimeticker.h"
#include "timesteps.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Installs a fresh ticker that suits the span and the pixel width, and sets the range as well. It
// has to run again after a zoom or a resize, as both feed into the choice.
void configureAxisTicker(QCPAxis *axis, double lower, double upper)
{
    if (!axis || !axis->axisRect())
        return;
    const double span = upper - lower;
    const int width = axis->axisRect()->rect().width();
    if (span <= TimeSteps::kSecondTickerMaxSpan) {
        auto ticker = QSharedPointer<CustomSecondTicker>::create();
        ticker->setPixelWidth(width);
        axis->setTicker(ticker);
    } else {
        auto ticker = QSharedPointer<DateTimeTicker>::create();
        ticker->setTickCount(TimeSteps::dateTimeTickCount(width));
        ticker->setDateTimeFormat(TimeSteps::dateTimeFormat(span));
        ticker->fitLabels(width, axis->tickLabelFont());
        axis->setTicker(ticker);
    }
    axis->setRange(lower, upper);
    axis->setSubTicks(true);
    // Ticks have no inner part and point outwards only.
    axis->setTickLength(0, 6);
    axis->setSubTickLength(0, 3);
}

// The typical distance of neighbouring ticks in the axis' range (months and daylight-saving
// days differ); not finite when fewer than two ticks fall into the range.
double tickDistance(QCPAxis *axis)
{
    if (!axis || !axis->ticker() || !axis->parentPlot())
        return std::numeric_limits<double>::quiet_NaN();
    QVector<double> ticks;
    axis->ticker()->generate(axis->range(), axis->parentPlot()->locale(), QLatin1Char('g'), 6, ticks, nullptr,
                             nullptr);
    QVector<double> gaps;
    for (qsizetype i = 1; i < ticks.size(); ++i)
        gaps.append(ticks.at(i) - ticks.at(i - 1));
    if (gaps.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Takes the middle gap, the upper one for an even count, without a full sort. Gaps of 31, 28,
    // 31 and 30 days order as 28, 30, 31, 31, and index 2 gives 31.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps.at(gaps.size() / 2);
}

// The tolerance is relative: for epoch seconds near 1.7e9, ends up to about 1.7 ms apart count as
// equal.
bool sameEnd(double a, double b)
{
    return qFuzzyCompare(a + 1.0, b + 1.0);
}

} // namespace

void PlotView::setStepLabel(QLabel *label)
{
    m_stepLabel = label;
    updateStepLabel();
}

bool PlotView::syncAxisHelpers()
{
    if (!m_plot || !m_plot->xAxis)
        return false;
    // The first other bottom axis that differs from xAxis supplies the range for all. A caller
    // that changes the key range must therefore set these axes too; if only xAxis moved, it would
    // be set back here.
    QCPRange key = m_plot->xAxis->range();
    for (QCPAxisRect *rect : m_plot->axisRects()) {
        QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
        if (bottom && bottom != m_plot->xAxis
            && (!sameEnd(bottom->range().lower, key.lower) || !sameEnd(bottom->range().upper, key.upper))) {
            key = bottom->range();
            break;
        }
    }
    configureAxisTicker(m_plot->xAxis, key.lower, key.upper);
    bool changed = false;
    for (QCPAxisRect *rect : m_plot->axisRects()) {
        QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
        if (bottom && bottom != m_plot->xAxis)
            configureAxisTicker(bottom, key.lower, key.upper);
        changed |= formatValueAxes(rect);
    }
    updateBottomTimeAxis(key.lower, key.upper);
    updateStepLabel();
    updateDateLabel(key.lower, key.upper);
    // Runs after formatValueAxes, whose tick font and precision it measures with. The |= operator
    // does not short-circuit, so the layout runs even when a change is already noted.
    changed |= layoutAxisDecorations();
    return changed;
}

void PlotView::handleAfterReplot()
{
    if (!m_plot)
        return;
    const bool changed = syncAxisHelpers();
    // A replot asked for here can lead back to this method, so m_followUpReplots goes into the
    // decision along with the changed flag.
    if (TimeSteps::wantsFollowUpReplot(changed, m_followUpReplots))
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Adds a second row below a single axis rect: minutes under second ticks from a span of 60 s, or
// days for spans over 6 hours and up to 3 days. Otherwise the row is hidden. The ticker of xAxis
// must be set beforehand, as its type selects the mode.
void PlotView::updateBottomTimeAxis(double lower, double upper)
{
    if (!m_plot)
        return;
    if (m_plot->axisRectCount() > 1) {
        if (m_bottomDateAxis)
            m_bottomDateAxis->setVisible(false);
        return;
    }
    QCPAxisRect *rect = m_plot->axisRect(0);
    if (!rect)
        return;
    if (!m_bottomDateAxis)
        m_bottomDateAxis = rect->addAxis(QCPAxis::atBottom);
    const double span = upper - lower;
    if (!std::isfinite(span) || span <= 0.0) {
        m_bottomDateAxis->setVisible(false);
        return;
    }
    const bool seconds = !qSharedPointerDynamicCast<CustomSecondTicker>(m_plot->xAxis->ticker()).isNull();
    bool minutes = false;
    if (seconds) {
        if (span < 60.0) {
            m_bottomDateAxis->setVisible(false);
            return;
        }
        minutes = true;
    } else if (!(span > 21600.0 && span <= 259200.0)) {
        m_bottomDateAxis->setVisible(false);
        return;
    }
    m_bottomDateAxis->setRange(lower, upper);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    QVector<double> ticks;
    QVector<QString> labels;
    if (minutes) {
        // A minute apart, or further when the labels would not fit side by side.
        qint64 d = span <= 900.0 ? 60 : 300;
        const QFontMetrics metrics(m_bottomDateAxis->tickLabelFont());
        const int room = metrics.horizontalAdvance(QStringLiteral("00:00")) + 4;
        const int width = rect->rect().width();
        // Widens the spacing until a label fits. With a span of 900 s, a width of 300 px and a
        // room of 40, 60 s gives 20 px and 120 s gives 40 px, so it stops at 120. The maximum
        // keeps a start of 300 from shrinking to 120.
        for (const qint64 wider : {120, 300, 600, 900, 1800}) {
            if (width <= 0 || width * double(d) / span >= room)
                break;
            d = std::max(d, wider);
        }
        // Rounded outwards to multiples of d, so ticks fall on whole minutes: 125 to 290 with d =
        // 60 gives 120 to 300.
        const qint64 a = qint64(std::floor(lower / double(d))) * d;
        const qint64 b = qint64(std::ceil(upper / double(d))) * d;
        for (qint64 v = a; v <= b; v += d) {
            ticks.append(double(v));
            labels.append(QDateTime::fromSecsSinceEpoch(v).toString(QStringLiteral("hh:mm")));
        }
    } else {
        // Starts at local midnight of the first day and moves on by calendar days, so days of 23
        // or 25 hours still get their tick at midnight. A window starting at noon has its first
        // tick at the next midnight.
        QDateTime day(QDateTime::fromSecsSinceEpoch(qint64(std::floor(lower))).date(), QTime(0, 0));
        while (day.toSecsSinceEpoch() < qint64(lower - 1.0))
            day = day.addDays(1);
        const qint64 end = qint64(std::ceil(upper));
        while (day.toSecsSinceEpoch() <= end) {
            const double at = double(day.toSecsSinceEpoch());
            if (lower - 1.0 <= at && at <= upper + 1.0) {
                ticks.append(at);
                labels.append(day.toString(QStringLiteral("dd.MM")));
            }
            day = day.addDays(1);
        }
    }
    // A window from 01:00 to 23:00 is long enough for day labels but contains no midnight.
    if (ticks.isEmpty()) {
        m_bottomDateAxis->setVisible(false);
        return;
    }
    ticker->setTicks(ticks, labels);
    m_bottomDateAxis->setTicker(ticker);
    m_bottomDateAxis->grid()->setVisible(false);
    m_bottomDateAxis->setTickLength(0, 6);
    m_bottomDateAxis->setSubTickLength(0, 3);
    m_bottomDateAxis->setVisible(true);
}

void PlotView::updateStepLabel()
{
    if (!m_plot || !m_stepLabel || !m_plot->xAxis)
        return;
    const QCPRange range = m_plot->xAxis->range();
    const int width = m_plot->xAxis->axisRect() ? m_plot->xAxis->axisRect()->rect().width() : 0;
    // The distance between two ticks as the axis' own ticker places them.
    double step = tickDistance(m_plot->xAxis);
    // With fewer than two ticks in view there is no distance to measure, so the step is worked out
    // from the span and the width.
    if (!std::isfinite(step)) {
        if (auto second = qSharedPointerDynamicCast<CustomSecondTicker>(m_plot->xAxis->ticker()))
            step = second->displayedDivisionStep(range.lower, range.upper, width);
        else
            step = TimeSteps::chooseDisplayStepSeconds(range.upper - range.lower, width);
    }
    m_stepLabel->setText(TimeSteps::formatDisplayStep(step));
}

void PlotView::updateDateLabel(double lower, double upper)
{
    if (!m_dateLabel)
        return;
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    m_dateLabel->setText(QStringLiteral("[%1] - [%2]")
                             .arg(QDateTime::fromSecsSinceEpoch(qint64(std::floor(lower))).toString(format),
                                  QDateTime::fromSecsSinceEpoch(qint64(std::floor(upper))).toString(format)));
}
