/*
 * Keeps the scroll bars and the plot's visible window in step, in both directions.
 * updatePlotScrollBars compares the current ranges with the base ranges, decides which bars are
 * needed and fills them with values computed by PlotScrollRules. The scroll handlers go the other
 * way: they turn a bar value into a new lower bound, keep the span, set the axis range and end in
 * finishScroll. m_updatingPlotScroll is on while a handler works, so a range change it causes does
 * not write back to the bars or start another handler.
 */
#include "plotarea.h"

#include "plotscrollrules.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

// The scroll bars beside and below the plot: shown while the plot is zoomed in their
// direction, they move the visible window across the base ranges without resizing it.

namespace {

using PlotScrollRules::Span;

Span spanOf(const QCPRange &range)
{
    return {range.lower, range.upper};
}

QList<Span> spansOf(const QList<QCPRange> &ranges)
{
    QList<Span> spans;
    spans.reserve(ranges.size());
    for (const QCPRange &range : ranges)
        spans.append(spanOf(range));
    return spans;
}

// The range goes in before the value because QScrollBar clamps the value to its range: with an old
// maximum of 100, a value of 500 set first would stick at 100. The setters can emit valueChanged,
// so callers block the bar's signals.
void applyBar(QScrollBar *bar, const PlotScrollRules::BarState &state)
{
    bar->setRange(0, state.maximum);
    bar->setPageStep(state.pageStep);
    bar->setSingleStep(state.singleStep);
    bar->setValue(state.value);
}

// Left axes are tried before right ones; null when the rect shows no value axis.
QCPAxis *firstVisibleValueAxis(QCPAxisRect *rect)
{
    for (QCPAxis *axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
        if (axis->visible())
            return axis;
    }
    return nullptr;
}

} // namespace

void PlotArea::updatePlotScrollBars()
{
    // A handler is moving the plot; its bar already stands where the user put it.
    if (m_updatingPlotScroll)
        return;
    // Without base ranges there is nothing to compare the view with, so the containers, the corner
    // and the per-axis bars all go.
    if (!m_plotView || !m_plotView->hasBaseRanges() || !m_plot->isVisible()) {
        for (QWidget *widget : {m_horizontalScrollContainer, m_verticalScrollContainer, m_scrollCorner})
            widget->hide();
        for (QScrollBar *bar : std::as_const(m_axisScrollBars))
            bar->hide();
        return;
    }

    // Stacked means several axis rects, each with its own bar. Several value axes in a single rect
    // share the one vertical bar instead.
    const bool stacked = m_plot->axisRectCount() > 1 && m_plotView->hasMultipleValueAxes();
    const QList<Span> bases = spansOf(m_plotView->baseValueAxisRanges());
    const QList<Span> currents = spansOf(m_plotView->currentValueAxisRanges());
    const bool horizontal =
        PlotScrollRules::isTimeZoomed(spanOf(m_plotView->baseKeyRange()), spanOf(m_plotView->currentXRange()));
    bool vertical = false;
    // One zoomed axis is enough to need the shared bar. The two lists are compared only up to the
    // shorter length.
    if (!stacked && m_plotView->hasMultipleValueAxes()) {
        const qsizetype n = std::min(bases.size(), currents.size());
        for (qsizetype i = 0; i < n && !vertical; ++i)
            vertical = PlotScrollRules::isValueZoomed(bases.at(i), currents.at(i));
    } else {
        vertical = PlotScrollRules::isValueZoomed(spanOf(m_plotView->baseValueRange()),
                                                  spanOf(m_plotView->currentYRange()));
    }

    // Setting a bar must not move the plot.
    const QSignalBlocker blockHorizontal(m_horizontalPlotScrollBar);
    const QSignalBlocker blockVertical(m_verticalPlotScrollBar);
    updateHorizontalBar(horizontal);
    if (stacked)
        updateStackedBars(horizontal);
    else
        updateVerticalBar(vertical, horizontal);
}

void PlotArea::updateHorizontalBar(bool needed)
{
    if (!needed) {
        m_horizontalScrollContainer->hide();
        return;
    }
    // During a drag the bar keeps the user's position; writing a computed value back would pull
    // the slider away from the mouse.
    if (!m_horizontalScrollDragging && !m_horizontalPlotScrollBar->isSliderDown())
        applyBar(m_horizontalPlotScrollBar,
                 PlotScrollRules::timeBar(spanOf(m_plotView->baseKeyRange()), spanOf(m_plotView->currentXRange())));
    m_horizontalScrollContainer->show();
    m_horizontalPlotScrollBar->show();
}

// Fits the number of bars to the axis rects, places each bar beside its rect and shows it only
// while that rect's value axis is zoomed. The shared vertical bar and its buttons are hidden, as
// they belong to the single-rect layout.
void PlotArea::updateStackedBars(bool horizontal)
{
    m_scrollUpButton->hide();
    m_scrollDownButton->hide();
    m_verticalPlotScrollBar->hide();
    const QList<QCPRange> bases = m_plotView->baseValueAxisRanges();
    const QList<QCPRange> currents = m_plotView->currentValueAxisRanges();
    const int n = int(std::min({qsizetype(m_plot->axisRectCount()), bases.size(), currents.size()}));
    // Bars are added and removed at the end, so bar i keeps belonging to axis rect i.
    while (m_axisScrollBars.size() < n)
        m_axisScrollBars.append(makeStackedBar());
    while (m_axisScrollBars.size() > n)
        delete m_axisScrollBars.takeLast();

    bool anyShown = false;
    for (int i = 0; i < n; ++i) {
        QScrollBar *bar = m_axisScrollBars.at(i);
        bar->setProperty("axisIndex", i);
        const QRect inner = m_plot->axisRect(i)->rect();
        // The rect's top is in plot coordinates and the bar needs those of the scroll container.
        // The way leads through m_plotContainer, because mapTo and mapFrom need a common ancestor.
        // With a top of 20, the plot 5 below the ancestor's top and the scroll container 2 below
        // it, the bar starts at 23.
        const QPoint top = m_verticalScrollContainer->mapFrom(
            m_plotContainer, m_plot->mapTo(m_plotContainer, QPoint(0, inner.top())));
        // A very low rect still gets a bar 16 pixels high.
        bar->setGeometry(0, top.y(), 10, std::max(16, inner.height()));
        const Span base = spanOf(bases.at(i));
        const Span current = spanOf(currents.at(i));
        if (!PlotScrollRules::isValueZoomed(base, current)) {
            bar->hide();
            continue;
        }
        if (!bar->isSliderDown()) {
            // The caller blocks only the two fixed bars, so each stacked bar needs its own
            // blocker.
            const QSignalBlocker block(bar);
            applyBar(bar, PlotScrollRules::axisBar(base, current));
        }
        bar->show();
        anyShown = true;
    }
    if (anyShown) {
        m_verticalScrollContainer->show();
    } else {
        m_verticalScrollContainer->hide();
        for (QScrollBar *bar : std::as_const(m_axisScrollBars))
            bar->hide();
    }
    // The corner fills the place where both directions meet, so it needs both a horizontal and a
    // vertical bar.
    m_scrollCorner->setVisible(horizontal && anyShown);
}

void PlotArea::updateVerticalBar(bool needed, bool horizontal)
{
    // Bars left from a stacked layout are hidden, not deleted; updateStackedBars can use them
    // again.
    for (QScrollBar *bar : std::as_const(m_axisScrollBars))
        bar->hide();
    m_scrollUpButton->setVisible(needed);
    m_scrollDownButton->setVisible(needed);
    if (needed) {
        if (!m_verticalScrollDragging && !m_verticalPlotScrollBar->isSliderDown()) {
            // With several value axes the position is derived from all of their ranges together,
            // otherwise from the single Y range.
            const PlotScrollRules::BarState state =
                m_plotView->hasMultipleValueAxes()
                    ? PlotScrollRules::valueAxesBar(spansOf(m_plotView->baseValueAxisRanges()),
                                                    spansOf(m_plotView->currentValueAxisRanges()))
                    : PlotScrollRules::axisBar(spanOf(m_plotView->baseValueRange()),
                                               spanOf(m_plotView->currentYRange()));
            applyBar(m_verticalPlotScrollBar, state);
        }
        m_verticalScrollContainer->show();
        m_verticalPlotScrollBar->show();
    } else {
        m_verticalScrollContainer->hide();
    }
    m_scrollCorner->setVisible(needed && horizontal);
}

// Common end of the scroll handlers. The flag stays on through the helper refresh and the replot
// and is cleared before the callback, so updatePlotScrollBars can work again if the callback leads
// there.
void PlotArea::finishScroll()
{
    m_plotView->refreshAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
    m_updatingPlotScroll = false;
    if (m_updateActionStates)
        m_updateActionStates();
}

void PlotArea::onHorizontalPlotScroll(int value)
{
    if (m_updatingPlotScroll || !m_plotView || !m_plotView->hasBaseRanges())
        return;
    const Span base = spanOf(m_plotView->baseKeyRange());
    const double span = m_plotView->currentXRange().size();
    // When the window is as wide as the base range there is nowhere to move. The negated
    // comparison also stops on NaN.
    if (!(base.size() - span > 1e-9))
        return;
    const double lower =
        PlotScrollRules::timeLowerForValue(base, span, value, m_horizontalPlotScrollBar->maximum());
    m_updatingPlotScroll = true;
    // The span is added back to the new lower bound, so scrolling never zooms: a lower bound of 30
    // with a span of 20 gives 30 to 50.
    m_plotView->applyKeyAxisRange(QCPRange(lower, lower + span));
    finishScroll();
}

// One bar position becomes one fraction, which is applied to each zoomed value axis within its own
// base range. Axes with different units thus move together.
void PlotArea::onVerticalPlotScroll(int value)
{
    if (m_updatingPlotScroll || !m_plotView || !m_plotView->hasBaseRanges())
        return;
    const double fraction = PlotScrollRules::scrollFraction(value, m_verticalPlotScrollBar->maximum());
    m_updatingPlotScroll = true;
    if (m_plotView->hasMultipleValueAxes()) {
        const QList<QCPRange> bases = m_plotView->baseValueAxisRanges();
        // Starts from the current ranges, so an axis skipped in the loop as not zoomed is applied
        // again unchanged.
        QList<QCPRange> ranges = m_plotView->currentValueAxisRanges();
        const qsizetype n = std::min(bases.size(), ranges.size());
        for (qsizetype i = 0; i < n; ++i) {
            const Span base = spanOf(bases.at(i));
            if (!PlotScrollRules::isValueZoomed(base, spanOf(ranges.at(i))))
                continue;
            const double span = ranges.at(i).size();
            const double lower = PlotScrollRules::valueLowerForFraction(base, span, fraction);
            ranges[i] = QCPRange(lower, lower + span);
        }
        m_plotView->applyValueAxisRanges(ranges);
    } else {
        const Span base = spanOf(m_plotView->baseValueRange());
        const QCPRange current = m_plotView->currentYRange();
        if (!m_plot->yAxis || !PlotScrollRules::isValueZoomed(base, spanOf(current))) {
            // The flag is already on and finishScroll is not reached here; left on, it would block
            // later scrolling and bar updates.
            m_updatingPlotScroll = false;
            return;
        }
        const double lower = PlotScrollRules::valueLowerForFraction(base, current.size(), fraction);
        m_plot->yAxis->setRange(lower, lower + current.size());
    }
    finishScroll();
}

void PlotArea::onStackedVerticalPlotScroll(int axisIndex, int value)
{
    if (m_updatingPlotScroll || !m_plotView || !m_plotView->hasBaseRanges())
        return;
    const QList<QCPRange> bases = m_plotView->baseValueAxisRanges();
    const QList<QCPRange> currents = m_plotView->currentValueAxisRanges();
    // The bars, both range lists and the axis rects are counted separately, so the index must fit
    // all four before it is used.
    if (axisIndex < 0 || axisIndex >= m_axisScrollBars.size() || axisIndex >= bases.size()
        || axisIndex >= currents.size() || axisIndex >= m_plot->axisRectCount())
        return;
    // The stacked layout shows only the left value axis of each rect, so this finds the axis that
    // the bar stands for.
    QCPAxis *axis = firstVisibleValueAxis(m_plot->axisRect(axisIndex));
    if (!axis)
        return;
    const double fraction = PlotScrollRules::scrollFraction(value, m_axisScrollBars.at(axisIndex)->maximum());
    const Span base = spanOf(bases.at(axisIndex));
    const double span = currents.at(axisIndex).size();
    if (!(base.size() - span > 1e-9))
        return;
    m_updatingPlotScroll = true;
    const double lower = PlotScrollRules::valueLowerForFraction(base, span, fraction);
    axis->setRange(lower, lower + span);
    finishScroll();
}
