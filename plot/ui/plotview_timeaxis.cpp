#include "plotview.h"

#include "customsecondticker.h"
#include "timesteps.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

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
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeSpec(Qt::LocalTime);
        ticker->setTickCount(TimeSteps::dateTimeTickCount(width));
        ticker->setDateTimeFormat(TimeSteps::dateTimeFormat(span));
        axis->setTicker(ticker);
    }
    axis->setRange(lower, upper);
    axis->setSubTicks(true);
    axis->setTickLength(0, 6);
    axis->setSubTickLength(0, 3);
}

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
    changed |= layoutAxisDecorations();
    return changed;
}

void PlotView::handleAfterReplot()
{
    if (!m_plot)
        return;
    const bool changed = syncAxisHelpers();
    if (TimeSteps::wantsFollowUpReplot(changed, m_followUpReplots))
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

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
        const qint64 d = span <= 900.0 ? 60 : 300;
        const qint64 a = qint64(std::floor(lower / double(d))) * d;
        const qint64 b = qint64(std::ceil(upper / double(d))) * d;
        for (qint64 v = a; v <= b; v += d) {
            ticks.append(double(v));
            labels.append(QDateTime::fromSecsSinceEpoch(v).toString(QStringLiteral("hh:mm")));
        }
    } else {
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
    double step = 0.0;
    if (auto second = qSharedPointerDynamicCast<CustomSecondTicker>(m_plot->xAxis->ticker()))
        step = second->displayedDivisionStep(range.lower, range.upper, width);
    else
        step = TimeSteps::chooseDisplayStepSeconds(range.upper - range.lower, width);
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
