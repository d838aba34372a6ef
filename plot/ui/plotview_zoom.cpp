/*
 * Turns zoom commands and mouse drags into axis ranges and keeps the earlier ranges for stepping
 * back. A press records the axis rect, its axes and the zone; a drag on an axis strip has its own
 * preview, while one inside the rect uses the plot's selection rectangle. Releasing the left
 * button leaves a pending mark, and releasing the right one applies it or, if there is none, steps
 * back. Value ranges go into one of two histories, depending on whether several value axes are in
 * use.
 */
#include "plotview.h"

#include "axisarrowcursor.h"
#include "customsecondticker.h"
#include "zoomrules.h"

#include <QMessageBox>
#include <QMouseEvent>

#include <cmath>

namespace {

ZoomRules::Span spanOf(const QCPRange &range)
{
    return {range.lower, range.upper};
}

QCPRange rangeOf(const ZoomRules::Span &span)
{
    return QCPRange(span.lower, span.upper);
}

bool isFinite(const QCPRange &range)
{
    return std::isfinite(range.lower) && std::isfinite(range.upper);
}

QPen markedPen()
{
    return QPen(QBrush(Qt::blue), 1.0, Qt::DashLine);
}

// Prefers the bottom axis and falls back to the top one; null when there is no rect or it has
// neither.
QCPAxis *keyAxisOf(QCPAxisRect *rect)
{
    if (!rect)
        return nullptr;
    if (QCPAxis *bottom = rect->axis(QCPAxis::atBottom))
        return bottom;
    return rect->axis(QCPAxis::atTop);
}

QPoint roundedPosition(const QMouseEvent *ev)
{
    return ev->position().toPoint();
}

} // namespace

void PlotView::zoomInStep()
{
    if (!m_plot || !hasGraphs())
        return;
    const bool several = hasMultipleValueAxes();
    const QCPRange key = currentXRange();
    const QCPRange value = m_plot->yAxis ? m_plot->yAxis->range() : QCPRange();
    // With several value axes yAxis is not used for the zoom, so its range need not be finite.
    if (!isFinite(key) || (!several && !isFinite(value)))
        return;
    // The histories take the ranges before anything is changed. The key entry and the value entry
    // are added as a pair, which zoomOutStep takes off together.
    m_keyZoomHistory.append(key);
    if (several) {
        const QList<QCPRange> ranges = visibleValueAxisRanges();
        m_valueAxesZoomHistory.append(ranges);
        // The first zoom with several axes stores their ranges as the base to return to.
        if (m_valueAxisBases.isEmpty())
            m_valueAxisBases = ranges;
    } else {
        m_valueZoomHistory.append(value);
    }

    applyKeyAxisRange(rangeOf(ZoomRules::zoomInKey(spanOf(key), m_baseValid, spanOf(m_keyBase))));
    if (several) {
        for (QCPAxis *axis : visibleValueAxes())
            axis->setRange(rangeOf(ZoomRules::zoomInValue(spanOf(axis->range()))));
    } else if (m_plot->yAxis) {
        m_plot->yAxis->setRange(rangeOf(ZoomRules::zoomInValue(spanOf(value))));
    }
    // Set before syncAxisHelpers, because formatValueAxes reads it to decide whether the lowest
    // ticks are labelled.
    m_zoomed = true;
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

// Undoes one zoom at a time and goes to the base ranges once the key history is empty. After two
// calls of zoomInStep, two calls here take back the stored ranges and a third applies the base, if
// there is one.
void PlotView::zoomOutStep()
{
    if (!m_plot || !hasGraphs())
        return;
    const bool several = hasMultipleValueAxes();
    if (!m_keyZoomHistory.isEmpty()) {
        applyKeyAxisRange(m_keyZoomHistory.takeLast());
        if (several) {
            if (!m_valueAxesZoomHistory.isEmpty())
                applyValueAxisRanges(m_valueAxesZoomHistory.takeLast());
        } else if (!m_valueZoomHistory.isEmpty() && m_plot->yAxis) {
            m_plot->yAxis->setRange(m_valueZoomHistory.takeLast());
        }
    } else {
        if (!m_baseValid)
            return;
        applyKeyAxisRange(m_keyBase);
        if (!several) {
            if (m_plot->yAxis)
                m_plot->yAxis->setRange(m_valueBase);
        } else if (!m_valueAxisBases.isEmpty()) {
            applyValueAxisRanges(m_valueAxisBases);
        }
    }
    if (m_keyZoomHistory.isEmpty())
        m_zoomed = false;
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

// Drops all histories, so that a later step back cannot return to a zoom left behind here. Without
// a valid base nothing is touched, the histories included.
void PlotView::restoreBaseZoom()
{
    if (!m_plot || !m_baseValid)
        return;
    m_keyZoomHistory.clear();
    m_valueZoomHistory.clear();
    m_valueAxesZoomHistory.clear();
    m_zoomed = false;
    applyKeyAxisRange(m_keyBase);
    if (hasMultipleValueAxes() && !m_valueAxisBases.isEmpty())
        applyValueAxisRanges(m_valueAxisBases);
    else if (m_plot->yAxis)
        m_plot->yAxis->setRange(m_valueBase);
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

int PlotView::classifyZoomMode(QCPAxisRect *rect, const QPoint &pos) const
{
    return ZoomRules::zoneOf(rect ? rect->rect() : QRect(), pos, rect != nullptr);
}

QCPItemRect *PlotView::newZoomPreview()
{
    auto *preview = new QCPItemRect(m_plot);
    preview->setClipToAxisRect(true);
    preview->setPen(markedPen());
    preview->setBrush(QBrush(QColor(0, 0, 255, 40)));
    return preview;
}

// The pointer is cleared because removeItem deletes the item; updateAxisDragPreview creates a new
// one when it finds null.
void PlotView::removeZoomPreview()
{
    if (m_zoomPreview && m_plot->hasItem(m_zoomPreview))
        m_plot->removeItem(m_zoomPreview);
    m_zoomPreview = nullptr;
}

// Resets the numbers of the mark only. The preview item is separate, so dropping a mark takes
// removeZoomPreview as well.
void PlotView::clearMarkedState()
{
    m_zoomPending = false;
    m_previewKeyLower = 0.0;
    m_previewKeyUpper = 0.0;
    m_previewPixelRect = QRect();
}

// Shows the mark of a drag on an axis strip. It keeps the mark in pixels for the size test on
// release and for reading the value axes later, and in keys for the key zoom.
void PlotView::updateAxisDragPreview(const QPoint &pos)
{
    if (!m_plot || !m_pressedAxisRect || !m_pressedKeyAxis || !m_pressedValueAxis
        || m_zoomMode == ZoomRules::RectangleZone)
        return;
    const QRect marked = ZoomRules::axisDragRect(m_zoomMode, m_pressedAxisRect->rect(), m_pressPos, pos);
    m_previewPixelRect = marked;
    if (!m_zoomPreview)
        m_zoomPreview = newZoomPreview();
    m_zoomPreview->setClipAxisRect(m_pressedAxisRect);
    m_zoomPreview->topLeft->setAxes(m_pressedKeyAxis, m_pressedValueAxis);
    m_zoomPreview->bottomRight->setAxes(m_pressedKeyAxis, m_pressedValueAxis);

    const double a = m_pressedKeyAxis->pixelToCoord(marked.left());
    const double b = m_pressedKeyAxis->pixelToCoord(marked.right());
    // On a reversed key axis the left edge has the larger key, so the two are put in order.
    m_previewKeyLower = std::min(a, b);
    m_previewKeyUpper = std::max(a, b);
    m_zoomPreview->topLeft->setCoords(m_previewKeyLower, m_pressedValueAxis->pixelToCoord(marked.top()));
    m_zoomPreview->bottomRight->setCoords(m_previewKeyUpper, m_pressedValueAxis->pixelToCoord(marked.bottom()));
    m_zoomPreview->setPen(markedPen());
    m_zoomPreview->setBrush(QBrush(QColor(0, 0, 255, 40)));
    m_zoomPreview->setVisible(true);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void PlotView::handleMousePress(QMouseEvent *ev)
{
    if (!m_plot || !ev)
        return;
    const QPoint p = roundedPosition(ev);
    QCPAxisRect *rect = m_plot->axisRectAt(p);
    // Recorded for whichever button is pressed; applyMarkedZoom, which runs on a right-button
    // release, reads the pressed axes too.
    m_pressedAxisRect = rect;
    m_pressedKeyAxis = keyAxisOf(rect);
    m_pressedValueAxis = valueAxisForRect(rect);
    if (ev->button() != Qt::LeftButton)
        return;

    // A new left press cancels the pending mark. Its preview item stays until the drag reuses it
    // or the release replaces or removes it.
    m_zoomPending = false;
    m_axisDragActive = false;
    m_previewPixelRect = QRect();
    QCPSelectionRect *selection = m_plot->selectionRect();
    if (!m_pressedAxisRect || !m_pressedKeyAxis || !m_pressedValueAxis) {
        if (selection)
            selection->setVisible(false);
        return;
    }
    m_zoomMode = classifyZoomMode(m_pressedAxisRect, p);
    // A strip drag draws its own preview, so the plot's selection rectangle is hidden to avoid two
    // marks at once.
    if (m_zoomMode != ZoomRules::RectangleZone) {
        if (selection)
            selection->setVisible(false);
        m_axisDragActive = true;
        m_pressPos = p;
        updateAxisDragPreview(p);
    } else if (selection) {
        selection->setVisible(true);
        selection->setPen(markedPen());
    }
}

void PlotView::handleMouseMove(QMouseEvent *ev)
{
    if (!m_plot || !ev)
        return;
    const QPoint p = roundedPosition(ev);
    // During a strip drag the crosshair and the hover highlight are left alone.
    if (m_axisDragActive && (ev->buttons() & Qt::LeftButton)) {
        updateAxisDragPreview(p);
        return;
    }
    // The cursor follows the zone only while neither button is held, so it does not change in the
    // middle of a drag.
    if (!(ev->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        switch (classifyZoomMode(m_plot->axisRectAt(p), p)) {
        case ZoomRules::KeyAxisZone:
            m_plot->setCursor(AxisArrowCursor::upAxisArrowCursor());
            break;
        case ZoomRules::ValueAxisZone:
            m_plot->setCursor(AxisArrowCursor::rightAxisArrowCursor());
            break;
        default:
            m_plot->unsetCursor();
            break;
        }
    }
    updateHoveredSegment(p);
    updateCrosshair(p);
}

void PlotView::handleMouseRelease(QMouseEvent *ev)
{
    if (!m_plot || !ev)
        return;
    if (ev->button() == Qt::LeftButton)
        releaseLeft(ev);
    else if (ev->button() == Qt::RightButton)
        applyMarkedZoom();
}

void PlotView::releaseLeft(QMouseEvent *ev)
{
    const QPoint p = roundedPosition(ev);
    QCPSelectionRect *selection = m_plot->selectionRect();
    if (m_axisDragActive) {
        m_axisDragActive = false;
        updateAxisDragPreview(p);
        // A mark no longer than kMinMarkedExtent is taken as a click and dropped; one of exactly
        // that length is dropped too.
        if (ZoomRules::markedExtent(m_zoomMode, m_previewPixelRect) > ZoomRules::kMinMarkedExtent) {
            m_zoomPending = true;
        } else {
            clearMarkedState();
            removeZoomPreview();
        }
    } else {
        const QRect pressed = m_pressedAxisRect ? m_pressedAxisRect->rect() : QRect();
        // Normalized because a drag to the left or upwards gives a negative size, then cut to the
        // rect where it began. Without a selection or a rect the result is empty, its right() is
        // one less than its left(), and the width test below fails.
        const QRect r = (selection ? selection->rect().normalized() : QRect()) & pressed;
        QCPAxis *keyAxis = m_pressedKeyAxis ? m_pressedKeyAxis.data() : m_plot->xAxis;
        QCPAxis *valueAxis = m_pressedValueAxis ? m_pressedValueAxis.data() : m_plot->yAxis;
        // Only the width counts; a flat rectangle is refused later for its value span.
        if (r.right() - r.left() > ZoomRules::kMinMarkedExtent && keyAxis && valueAxis) {
            m_zoomPending = true;
            m_previewPixelRect = r;
            // The old preview goes first, or it would stay in the plot once the pointer is
            // overwritten.
            removeZoomPreview();
            m_zoomPreview = newZoomPreview();
            if (m_pressedAxisRect)
                m_zoomPreview->setClipAxisRect(m_pressedAxisRect);
            m_zoomPreview->topLeft->setAxes(keyAxis, valueAxis);
            m_zoomPreview->bottomRight->setAxes(keyAxis, valueAxis);
            const double a = keyAxis->pixelToCoord(r.left());
            const double b = keyAxis->pixelToCoord(r.right());
            m_previewKeyLower = std::min(a, b);
            m_previewKeyUpper = std::max(a, b);
            m_zoomPreview->topLeft->setCoords(m_previewKeyLower, valueAxis->pixelToCoord(r.top()));
            m_zoomPreview->bottomRight->setCoords(m_previewKeyUpper, valueAxis->pixelToCoord(r.bottom()));
        } else {
            clearMarkedState();
            removeZoomPreview();
        }
        if (selection)
            selection->setVisible(false);
    }
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

// Saves the current ranges, applies the marked window to the axes of the zone and clears the mark.
// Where the marked value span is too small, the value range is kept and the user is told, but a
// key zoom still goes ahead.
void PlotView::applyMarkedZoom()
{
    if (!m_zoomPending || !m_zoomPreview) {
        stepBack();
        return;
    }
    const bool several = hasMultipleValueAxes();
    const int rects = m_plot->axisRectCount();
    QCPAxis *keyAxis = m_pressedKeyAxis.data();
    if (!keyAxis)
        keyAxis = visibleKeyAxes().value(0, m_plot->xAxis);
    QCPAxis *valueAxis = m_pressedValueAxis ? m_pressedValueAxis.data() : m_plot->yAxis;
    const double lo = m_previewKeyLower;
    const double hi = m_previewKeyUpper;
    // Read now, because the preview item is deleted before the end.
    const double vTop = m_zoomPreview->topLeft->coords().y();
    const double vBottom = m_zoomPreview->bottomRight->coords().y();
    QCPSelectionRect *selection = m_plot->selectionRect();

    // Without a proper key window the whole mark is dropped before any history is touched, even if
    // it was made on a value strip.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo >= hi) {
        removeZoomPreview();
        clearMarkedState();
        if (selection)
            selection->setVisible(false);
        m_plot->replot(QCustomPlot::rpRefreshHint);
        return;
    }

    const int zone = m_zoomMode;
    // Starts as true and is cleared by the branch that accepts the zoom. With several value axes
    // it is cleared first and can be set again by an axis whose span is too small.
    bool rejected = true;
    QCPRange keptValue = m_plot->yAxis ? m_plot->yAxis->range() : QCPRange();
    bool keepValue = false;
    // A zoom on the value strip leaves the key axis alone and so adds no key entry, which stepBack
    // allows for.
    if (zone != ZoomRules::ValueAxisZone)
        m_keyZoomHistory.append(currentXRange());
    if (zone == ZoomRules::KeyAxisZone) {
        rejected = false;
    } else if (several) {
        const QList<QCPRange> ranges = visibleValueAxisRanges();
        if (!ranges.isEmpty()) {
            m_valueAxesZoomHistory.append(ranges);
            if (m_valueAxisBases.isEmpty())
                m_valueAxisBases = ranges;
        }
        rejected = false;
    } else {
        // Added even if the value zoom is then refused, so that a rectangle zoom leaves an entry
        // in both histories.
        m_valueZoomHistory.append(keptValue);
        if (vTop - vBottom < ZoomRules::kMinValueSpan)
            keepValue = true;
        else
            rejected = false;
    }

    if (zone != ZoomRules::ValueAxisZone) {
        // The window is worked out while the key axis still has its old range, which is one of the
        // inputs; applyKeyAxisRange must come after it.
        ZoomRules::Span window{lo, hi};
        if (keyAxis && keyAxis->axisRect())
            window = ZoomRules::markedKeyWindow(lo, hi, spanOf(keyAxis->range()), keyAxis->axisRect()->rect(),
                                                m_previewPixelRect);
        applyKeyAxisRange(rangeOf(window));
    }

    if (zone != ZoomRules::KeyAxisZone) {
        // The marked pixel rows, read on each value axis with its own scale.
        auto zoomValueAxis = [this, &rejected](QCPAxis *axis) {
            // Pixel rows grow downwards, so the bottom row gives the lower value. The same rows
            // may cover 50 units on one axis and 0.5 on another; each is judged by itself, and one
            // that is too small keeps its range while the others still zoom.
            double t = axis->pixelToCoord(m_previewPixelRect.bottom());
            double u = axis->pixelToCoord(m_previewPixelRect.top());
            if (!std::isfinite(t) || !std::isfinite(u))
                return;
            if (u - t < ZoomRules::kMinValueSpan) {
                t = axis->range().lower;
                u = axis->range().upper;
                rejected = true;
            }
            axis->setRange(t, u);
        };
        // With several rects only the value axis of the pressed rect is zoomed, as the marked rows
        // lie in that rect. In a single rect they apply to each visible value axis.
        if (several && valueAxis && rects > 1) {
            zoomValueAxis(valueAxis);
        } else if (several) {
            for (QCPAxis *axis : visibleValueAxes())
                zoomValueAxis(axis);
        } else if (m_plot->yAxis) {
            m_plot->yAxis->setRange(keepValue ? keptValue : QCPRange(vBottom, vTop));
        }
    }

    if (zone != ZoomRules::ValueAxisZone) {
        QCPAxis *axis = keyAxis ? keyAxis : m_plot->xAxis;
        if (auto ticker = axis ? qSharedPointerDynamicCast<CustomSecondTicker>(axis->ticker()) : nullptr) {
            if (axis->axisRect())
                ticker->setPixelWidth(axis->axisRect()->rect().width());
        }
    }

    m_zoomed = true;
    // Only now may the mark go, as the value zoom above reads its pixel rectangle.
    removeZoomPreview();
    clearMarkedState();
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
    // Comes last because the dialog runs its own event loop; by then the mark is cleared and the
    // new ranges are set.
    if (rejected)
        QMessageBox::information(m_plot, tr("Zoom too deep."), tr("The Y zoom will not be applied."), QMessageBox::Ok);
}

// Takes back the latest stored ranges. Unlike zoomOutStep it does not fall back to the base: with
// empty histories the ranges stay as they are and the plot is merely refreshed.
void PlotView::stepBack()
{
    if (!m_keyZoomHistory.isEmpty()) {
        applyKeyAxisRange(m_keyZoomHistory.takeLast());
        if (!m_valueZoomHistory.isEmpty()) {
            if (m_plot->yAxis)
                m_plot->yAxis->setRange(m_valueZoomHistory.takeLast());
        } else if (!m_valueAxesZoomHistory.isEmpty()) {
            applyValueAxisRanges(m_valueAxesZoomHistory.takeLast());
        }
    } else if (!m_valueZoomHistory.isEmpty()) {
        if (m_plot->yAxis)
            m_plot->yAxis->setRange(m_valueZoomHistory.takeLast());
    } else if (!m_valueAxesZoomHistory.isEmpty()) {
        applyValueAxisRanges(m_valueAxesZoomHistory.takeLast());
    }
    if (m_keyZoomHistory.isEmpty())
        m_zoomed = false;
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}
