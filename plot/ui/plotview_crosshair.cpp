/*
 * Draws what follows the mouse over the plot: a crosshair with a coordinate read-out, and a
 * highlight on the curve piece nearest to the pointer. A mouse move runs updateHoveredSegment
 * before updateCrosshair, because only the latter asks for a redraw of the pointer layer. Leaving
 * the plot hides the items through the event filter. The items are reused from move to move, and
 * m_pointerReplotPending merges redraw requests that come close together.
 */
#include "plotview.h"

#include "zoomrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finiteRange(const QCPRange &range)
{
    return std::isfinite(range.lower) && std::isfinite(range.upper);
}

} // namespace

void PlotView::updateCrosshair(const QPoint &pos)
{
    if (!m_plot)
        return;
    QCPAxisRect *rect = m_plot->axisRectAt(pos);
    if (!rect)
        return;
    if (!m_crosshairHLine || !m_crosshairVLine || !m_crosshairLabel)
        return;
    // axisRectAt also hits the margins with the tick labels, while rect() is the inner plotting
    // area, so the crosshair goes as soon as the pointer is over an axis.
    if (!hasGraphs() || !rect->rect().contains(pos)) {
        m_crosshairHLine->setVisible(false);
        m_crosshairVLine->setVisible(false);
        m_crosshairLabel->setVisible(false);
        replotPointerLayer();
        return;
    }
    QCPAxis *key = rect->axis(QCPAxis::atBottom);
    if (!key)
        key = m_plot->xAxis;
    QCPAxis *value = valueAxisForRect(rect);
    if (!key || !value)
        return;
    const double x = key->pixelToCoord(pos.x());
    const double y = value->pixelToCoord(pos.y());
    // When the pointer cannot be mapped to finite numbers, the crosshair stays as the last good
    // move left it.
    if (!std::isfinite(x) || !std::isfinite(y) || !finiteRange(key->range()) || !finiteRange(value->range()))
        return;

    // The pointer may have entered another axis rect. Each position is bound to the axes found
    // there before coordinates are set, or the numbers would be read on the former rect's scale.
    for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(m_crosshairHLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairVLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairLabel)}) {
        item->setClipAxisRect(rect);
        for (QCPItemPosition *position : item->positions())
            position->setAxes(key, value);
    }
    m_crosshairHLine->point1->setCoords(key->range().lower, y);
    m_crosshairHLine->point2->setCoords(key->range().upper, y);
    m_crosshairVLine->point1->setCoords(x, value->range().lower);
    m_crosshairVLine->point2->setCoords(x, value->range().upper);
    m_crosshairLabel->setText(ZoomRules::crosshairText(x, y));
    m_crosshairLabel->position->setCoords(x, y);
    // The read-out hangs right of and below the pointer, and flips to the other side near the
    // rect's right or bottom edge, so that it is never cut.
    m_crosshairLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measured with the left/top alignment just set, as a label still flipped from the last move
    // would give the wrong corner. With the rect ending at 500, the pointer at 470 and a label 60
    // wide, the corner is at 530, so the label flips and covers 410 to 470.
    const QPointF corner = m_crosshairLabel->bottomRight->pixelPosition();
    const QRect inner = rect->rect();
    const Qt::Alignment horizontal = corner.x() > inner.right() ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment vertical = corner.y() > inner.bottom() ? Qt::AlignBottom : Qt::AlignTop;
    m_crosshairLabel->setPositionAlignment(horizontal | vertical);
    m_crosshairHLine->setVisible(true);
    m_crosshairVLine->setVisible(true);
    m_crosshairLabel->setVisible(true);
    replotPointerLayer();
}

// Treats each curve as steps: a value holds until the next key and then jumps. Distances are taken
// in pixels, so curves with different scales compare fairly, but the winner is stored in axis
// coordinates.
void PlotView::updateHoveredSegment(const QPoint &pos)
{
    if (!m_plot || !m_hoverLine)
        return;
    QCPAxisRect *rect = m_plot->axisRectAt(pos);
    if (!rect || !rect->rect().contains(pos) || !hasGraphs()) {
        m_hoverLine->setVisible(false);
        return;
    }

    double best = std::numeric_limits<double>::max();
    QCPGraph *bestGraph = nullptr;
    QPointF bestA;
    QPointF bestB;
    const QPointF p(pos);
    // The key window of the last key axis seen; the curves of a rect share one.
    QCPAxis *windowAxis = nullptr;
    double k1 = 0.0;
    double k2 = 0.0;
    bool windowValid = false;
    for (int g = 0; g < m_plot->graphCount(); ++g) {
        QCPGraph *graph = m_plot->graph(g);
        QCPAxis *keyAxis = graph->keyAxis();
        QCPAxis *valueAxis = graph->valueAxis();
        // The dotted graphs are the zero lines.
        if (graph->pen().style() == Qt::DotLine || !keyAxis || !valueAxis || !valueAxis->visible()
            || keyAxis->axisRect() != rect || valueAxis->axisRect() != rect)
            continue;
        const QCPGraphDataContainer *data = graph->data().data();
        if (data->size() < 2)
            continue;
        // The pixel window around the pointer is turned into keys once per key axis. The ends are
        // swapped for a reversed axis, where the left pixel has the larger key.
        if (keyAxis != windowAxis) {
            windowAxis = keyAxis;
            const double k = keyAxis->pixelToCoord(pos.x());
            k1 = keyAxis->pixelToCoord(pos.x() - ZoomRules::kHoverReach);
            k2 = keyAxis->pixelToCoord(pos.x() + ZoomRules::kHoverReach);
            if (k1 > k2)
                std::swap(k1, k2);
            windowValid = std::isfinite(k) && std::isfinite(k1) && std::isfinite(k2);
        }
        if (!windowValid)
            continue;
        // Curves wholly before or after the window have no piece in it.
        if (data->constBegin()->key > k2 || (data->constEnd() - 1)->key < k1)
            continue;

        // Sorted keys: only the points of the key window and the one before it.
        auto it = data->findBegin(k1, false);
        // The step that crosses the window may start before it. With keys 0, 10, 20 and a window
        // of 12 to 14, findBegin lands on 20; going back to 10 brings in the step from 10 to 20.
        if (it != data->constBegin())
            --it;
        const auto end = data->constEnd();
        for (; it != end && it->key <= k2; ++it) {
            const auto next = it + 1;
            if (next == end)
                break;
            if (next->key < k1)
                continue;
            const QPointF a = graph->coordsToPixels(it->key, it->value);
            // For the points (10, 2) and (20, 5) the corner is (20, 2): the flat piece runs from
            // (10, 2) to it and the rise from it to (20, 5).
            const QPointF corner = graph->coordsToPixels(next->key, it->value);
            const double flat = ZoomRules::distanceToSegmentPx(p, a, corner);
            if (flat < best) {
                best = flat;
                bestGraph = graph;
                bestA = QPointF(it->key, it->value);
                bestB = QPointF(next->key, it->value);
            }
            // Equal values have no rise to test. Adding 1.0 keeps the relative comparison usable
            // for values near zero.
            if (!qFuzzyCompare(it->value + 1.0, next->value + 1.0)) {
                const QPointF b = graph->coordsToPixels(next->key, next->value);
                const double rise = ZoomRules::distanceToSegmentPx(p, corner, b);
                if (rise < best) {
                    best = rise;
                    bestGraph = graph;
                    bestA = QPointF(next->key, it->value);
                    bestB = QPointF(next->key, next->value);
                }
            }
        }
    }

    // The key window limits only the horizontal distance, so a piece far above or below the
    // pointer is turned away here.
    if (!bestGraph || best > ZoomRules::kHoverReach) {
        m_hoverLine->setVisible(false);
        return;
    }
    m_hoverLine->setClipAxisRect(rect);
    m_hoverLine->start->setAxes(bestGraph->keyAxis(), bestGraph->valueAxis());
    m_hoverLine->end->setAxes(bestGraph->keyAxis(), bestGraph->valueAxis());
    m_hoverLine->start->setCoords(bestA);
    m_hoverLine->end->setCoords(bestB);
    // The crosshair update that follows asks for the replot.
    m_hoverLine->setVisible(true);
}

void PlotView::hidePointerItems()
{
    if (!m_plot)
        return;
    bool changed = false;
    for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(m_crosshairHLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairVLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairLabel),
                                  static_cast<QCPAbstractItem *>(m_hoverLine)}) {
        if (item && item->visible()) {
            item->setVisible(false);
            changed = true;
        }
    }
    if (changed)
        replotPointerLayer();
}

void PlotView::replotPointerLayer()
{
    if (!m_plot)
        return;
    // Queued, so that several moves lead to one redraw; only the buffered layer of the pointer's
    // items is drawn again, not the curves beneath it.
    if (m_pointerReplotPending)
        return;
    // The flag is cleared before the redraw starts, so a request made during it can queue the next
    // one. With this as the context object, the call is dropped if the view is destroyed first.
    m_pointerReplotPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pointerReplotPending = false;
            if (!m_plot)
                return;
            if (QCPLayer *layer = m_plot->layer(QLatin1String(kPointerLayer)))
                layer->replot();
            else
                m_plot->replot(QCustomPlot::rpQueuedReplot);
        },
        Qt::QueuedConnection);
}

bool PlotView::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer has left the plot: its lines go with it.
    if (watched == m_plot && event->type() == QEvent::Leave)
        hidePointerItems();
    // The base class lets the event through, so the plot still handles it.
    return QObject::eventFilter(watched, event);
}
