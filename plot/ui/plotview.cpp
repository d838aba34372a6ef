/*
 * Sets up and resets what lies around the curves of a QCustomPlot widget, and answers which axes
 * are in use and what they show. The constructor creates the helper items once and hooks up the
 * mouse and replot signals; from then on the items are only moved, shown or hidden. The range
 * getters and setters rest on the same two axis lists, so a range belongs to an axis by its
 * position in the list. clearAll takes the plot back to one axis rect in a fixed order: helper
 * items are reattached to the main axes first, then graphs and other items go, then the surplus
 * rects and axes.
 */
#include "plotview.h"

#include "plotranges.h"

#include <QLabel>

namespace {

const char *const kAxisMeshLayer = "axisMesh";

// Grid, sub-grid and zero line share one pen, so the grid's own line at zero does not stand out.
// The pen is cosmetic and keeps its width under a scaled painter.
void applySoftGridStyle(QCPGrid *grid)
{
    if (!grid)
        return;
    QPen pen(QColor(145, 145, 145), 0.5);
    pen.setCosmetic(true);
    grid->setPen(pen);
    grid->setSubGridPen(pen);
    grid->setZeroLinePen(pen);
}

} // namespace

PlotView::PlotView(QCustomPlot *plot, QLabel *label, QObject *parent)
    : QObject(parent)
    , m_plot(plot)
{
    Q_UNUSED(label)
    if (!m_plot)
        return;
    // QCustomPlot refuses a second layer of the same name, hence the check. The new layer is drawn
    // just beneath the axes.
    if (!m_plot->layer(QLatin1String(kAxisMeshLayer)))
        m_plot->addLayer(QLatin1String(kAxisMeshLayer), m_plot->layer(QStringLiteral("axes")), QCustomPlot::limBelow);
    // Without a plot the constructor has returned by now, so the helper pointers stay null and the
    // methods that use them check for that.
    createHelperItems();
    connect(m_plot, &QCustomPlot::mousePress, this, &PlotView::handleMousePress);
    connect(m_plot, &QCustomPlot::mouseMove, this, &PlotView::handleMouseMove);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &PlotView::handleMouseRelease);
    connect(m_plot, &QCustomPlot::afterReplot, this, &PlotView::handleAfterReplot);
    m_plot->installEventFilter(this);
}

// Every item and the extra axis belong to the plot.
PlotView::~PlotView() = default;

// Each item registers itself with the plot given to its constructor, and the plot deletes it. The
// plain pointers kept here are therefore valid only as long as isKeptItem shields the items from
// clearAll.
void PlotView::createHelperItems()
{
    const QPen crosshairPen(QBrush(QColor(0, 0, 0, 160)), 1.0, Qt::DashLine);

    m_crosshairHLine = new QCPItemStraightLine(m_plot);
    m_crosshairHLine->setPen(crosshairPen);
    m_crosshairVLine = new QCPItemStraightLine(m_plot);
    m_crosshairVLine->setPen(crosshairPen);

    m_crosshairLabel = new QCPItemText(m_plot);
    m_crosshairLabel->setColor(Qt::yellow);
    m_crosshairLabel->setBrush(QBrush(QColor(0, 0, 0, 160)));
    m_crosshairLabel->setPadding(QMargins(4, 2, 4, 2));
    m_crosshairLabel->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    m_crosshairLabel->position->setType(QCPItemPosition::ptPlotCoords);
    m_crosshairLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_hoverLine = new QCPItemLine(m_plot);
    m_hoverLine->start->setType(QCPItemPosition::ptPlotCoords);
    m_hoverLine->end->setType(QCPItemPosition::ptPlotCoords);
    m_hoverLine->setPen(QPen(QColor(0, 220, 255), 2));

    m_targetBand = new QCPItemRect(m_plot);
    // The background layer lies below grid and curves, so the filled band never covers them.
    m_targetBand->setLayer(QStringLiteral("background"));
    m_targetBand->topLeft->setType(QCPItemPosition::ptPlotCoords);
    m_targetBand->bottomRight->setType(QCPItemPosition::ptPlotCoords);
    m_targetBand->setPen(Qt::NoPen);
    m_targetBand->setBrush(QBrush(QColor(170, 245, 180, 110)));

    const QList<QCPAbstractItem *> helpers = {m_crosshairHLine, m_crosshairVLine, m_crosshairLabel, m_hoverLine,
                                              m_targetBand};
    for (QCPAbstractItem *item : helpers) {
        item->setClipToAxisRect(true);
        item->setVisible(false);
    }
    // The items that follow the pointer on the plot's buffered overlay: a move redraws that layer
    // only, and a replot draws no buffer beyond QCustomPlot's own.
    for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(m_crosshairHLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairVLine),
                                  static_cast<QCPAbstractItem *>(m_crosshairLabel),
                                  static_cast<QCPAbstractItem *>(m_hoverLine)})
        item->setLayer(QLatin1String(kPointerLayer));
}

bool PlotView::hasGraphs() const
{
    return m_plot && m_plot->graphCount() > 0;
}

QList<QCPAxis *> PlotView::visibleKeyAxes() const
{
    QList<QCPAxis *> result;
    if (!m_plot)
        return result;
    for (QCPAxisRect *rect : m_plot->axisRects()) {
        QList<QCPAxis *> axes = rect->axes(QCPAxis::atBottom);
        if (axes.isEmpty())
            axes = rect->axes(QCPAxis::atTop);
        if (!axes.isEmpty())
            result.append(axes.first());
    }
    return result;
}

// The order of this list is a contract: visibleValueAxisRanges reads by it and
// applyValueAxisRanges writes by it. Showing, hiding or adding an axis between the two shifts the
// assignment.
QList<QCPAxis *> PlotView::visibleValueAxes() const
{
    QList<QCPAxis *> result;
    if (!m_plot)
        return result;
    for (QCPAxisRect *rect : m_plot->axisRects()) {
        for (QCPAxis *axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
            if (axis->visible())
                result.append(axis);
        }
    }
    return result;
}

QList<QCPRange> PlotView::visibleValueAxisRanges() const
{
    QList<QCPRange> result;
    for (QCPAxis *axis : visibleValueAxes())
        result.append(axis->range());
    return result;
}

// Counts over all axis rects: two stacked rects with one visible value axis each give true as
// well.
bool PlotView::hasMultipleValueAxes() const
{
    return visibleValueAxes().size() > 1;
}

// The first key axis speaks for all rects, since applyKeyAxisRange gives every one of them the
// same range.
QCPRange PlotView::currentXRange() const
{
    if (!m_plot)
        return QCPRange();
    const QList<QCPAxis *> keys = visibleKeyAxes();
    if (!keys.isEmpty())
        return keys.first()->range();
    return m_plot->xAxis ? m_plot->xAxis->range() : QCPRange();
}

// Reads the plot's main left axis whether or not it is visible; other value axes are covered by
// visibleValueAxisRanges.
QCPRange PlotView::currentYRange() const
{
    return m_plot && m_plot->yAxis ? m_plot->yAxis->range() : QCPRange();
}

QCPAxis *PlotView::valueAxisForRect(QCPAxisRect *rect) const
{
    if (!rect)
        return nullptr;
    for (QCPAxis *axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
        if (axis->visible())
            return axis;
    }
    return rect->axes(QCPAxis::atLeft).value(0, nullptr);
}

void PlotView::applyKeyAxisRange(const QCPRange &range)
{
    if (!m_plot)
        return;
    const QList<QCPAxis *> keys = visibleKeyAxes();
    if (keys.isEmpty()) {
        if (m_plot->xAxis)
            m_plot->xAxis->setRange(range);
        return;
    }
    for (QCPAxis *axis : keys)
        axis->setRange(range);
}

void PlotView::applyValueAxisRanges(const QList<QCPRange> &ranges)
{
    const QList<QCPAxis *> axes = visibleValueAxes();
    // The shorter list decides. With three axes and two ranges the first two axes are set and the
    // third keeps its range; surplus ranges are ignored.
    const qsizetype count = std::min(axes.size(), ranges.size());
    for (qsizetype i = 0; i < count; ++i)
        axes.at(i)->setRange(ranges.at(i));
}

// The value axis bases are a snapshot of the ranges on screen, so the axes must have their final
// ranges before this call. Ranges that fail the check are stored too, but m_baseValid marks them
// as unusable.
void PlotView::setBaseRanges(const QCPRange &key, const QCPRange &value)
{
    m_keyBase = key;
    m_valueBase = value;
    m_baseValid = PlotRanges::areBaseRangesValid(key.lower, key.upper, value.lower, value.upper);
    m_valueAxisBases = visibleValueAxisRanges();
}

// Valid base ranges are enough, so this is also true with an empty history.
bool PlotView::canZoomOut() const
{
    return !m_keyZoomHistory.isEmpty() || m_baseValid;
}

void PlotView::setHistories(const QList<QCPRange> &key, const QList<QCPRange> &value)
{
    m_keyZoomHistory = key;
    m_valueZoomHistory = value;
}

// Compares by pointer. A new kind of reusable item must be added here, or clearAll deletes it and
// leaves its pointer dangling.
bool PlotView::isKeptItem(QCPAbstractItem *item) const
{
    if (item == m_crosshairHLine || item == m_crosshairVLine || item == m_crosshairLabel || item == m_hoverLine
        || item == m_targetBand)
        return true;
    for (QCPItemText *label : m_axisUnitLabels) {
        if (label == item)
            return true;
    }
    for (const QList<QCPItemRect *> &swatches : m_axisSwatches) {
        for (QCPItemRect *swatch : swatches) {
            if (swatch == item)
                return true;
        }
    }
    for (QCPItemText *label : m_overlayTickLabels) {
        if (label == item)
            return true;
    }
    return false;
}

// Has to run before resetLayout, because a helper may still be tied to an axis or rect that is
// deleted there. Afterwards all positions refer to the main axes.
void PlotView::resetHelperItems(QCPAxisRect *rect)
{
    const QList<QCPAbstractItem *> helpers = {m_crosshairHLine, m_crosshairVLine, m_crosshairLabel, m_hoverLine,
                                              m_targetBand};
    QCPAxis *x = m_plot->xAxis;
    QCPAxis *y = m_plot->yAxis;
    for (QCPAbstractItem *item : helpers) {
        if (!item)
            continue;
        item->setVisible(false);
        item->setClipToAxisRect(true);
        item->setClipAxisRect(rect);
        if (x && y) {
            for (QCPItemPosition *position : item->positions())
                position->setAxes(x, y);
        }
    }
}

void PlotView::resetLayout(QCPAxisRect *first)
{
    const QList<QCPAxisRect *> rects = m_plot->axisRects();
    // Index 0 is the rect that stays. With no rects the signed index starts at -1 and the loop
    // does not run.
    for (qsizetype i = rects.size() - 1; i >= 1; --i) {
        QCPAxisRect *rect = rects.at(i);
        if (QCPLayout *layout = rect->layout())
            layout->remove(rect); // deletes the rect with its axes
    }
    QCPLayoutGrid *layout = m_plot->plotLayout();
    // Drops the rows and columns the removed rects left empty. The stretch factors need one entry
    // per row or column, so they are reset only where a single one remains.
    layout->simplify();
    if (layout->rowCount() == 1)
        layout->setRowStretchFactors({1.0});
    if (layout->columnCount() == 1)
        layout->setColumnStretchFactors({1.0});
    layout->setRowSpacing(0);

    if (!first)
        return;
    for (QCPAxis::AxisType side : {QCPAxis::atLeft, QCPAxis::atRight}) {
        // Removes from the end: of left axes A, B and C, first C and then B goes, and A stays.
        while (first->axes(side).size() > 1)
            first->removeAxis(first->axes(side).last());
    }
}

void PlotView::clearAll()
{
    if (!m_plot)
        return;
    QCPAxisRect *first = m_plot->axisRectCount() > 0 ? m_plot->axisRect(0) : nullptr;
    resetHelperItems(first);

    m_plot->clearGraphs();
    // Foreign items go, among them the marked zoom rectangle; the view's own are reused.
    for (int i = m_plot->itemCount() - 1; i >= 0; --i) {
        // Counting down is needed because removeItem closes the gap: if item 2 of 0 to 3 goes,
        // item 3 moves to index 2 and has already been checked.
        QCPAbstractItem *item = m_plot->item(i);
        if (!isKeptItem(item))
            m_plot->removeItem(item);
    }
    // The loop above deleted the item, and this plain pointer would not notice.
    m_zoomPreview = nullptr;
    // The guarded pointers become null by themselves only for deleted objects; the first rect and
    // its remaining axes survive, so they are cleared by hand.
    m_pressedAxisRect.clear();
    m_pressedKeyAxis.clear();
    m_pressedValueAxis.clear();

    for (QCPItemText *label : std::as_const(m_axisUnitLabels))
        label->setVisible(false);
    for (const QList<QCPItemRect *> &swatches : std::as_const(m_axisSwatches)) {
        for (QCPItemRect *swatch : swatches)
            swatch->setVisible(false);
    }
    for (QCPItemText *label : std::as_const(m_overlayTickLabels))
        label->setVisible(false);

    m_zoomPending = false;
    m_previewKeyLower = 0.0;
    m_previewKeyUpper = 0.0;
    m_keyZoomHistory.clear();
    m_valueZoomHistory.clear();
    m_valueAxesZoomHistory.clear();
    m_zoomed = false;
    // The old base ranges keep their numbers, but with this flag off and the history empty
    // canZoomOut returns false.
    m_baseValid = false;
    m_valueAxisBases.clear();

    resetLayout(first);
    m_decoratedAxes.clear();

    // The right axis may survive resetLayout; hidden, it drops out of visibleValueAxes.
    if (QCPAxis *axis = m_plot->yAxis2) {
        axis->setVisible(false);
        axis->setTicks(false);
        axis->setTickLabels(false);
        axis->setLabel(QString());
    }
    // resetLayout trims left and right axes only, so a second bottom axis on the first rect
    // outlives it and is merely hidden.
    if (m_bottomDateAxis)
        m_bottomDateAxis->setVisible(false);
    // The replot emits afterReplot, which calls handleAfterReplot, so it comes last, when all
    // state is reset.
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void PlotView::setGridVisible(bool visible, bool keyAxesOnly)
{
    if (!m_plot)
        return;
    for (QCPAxisRect *rect : m_plot->axisRects()) {
        for (QCPAxis *axis : rect->axes()) {
            QCPGrid *grid = axis->grid();
            applySoftGridStyle(grid);
            const bool keyAxis = axis->axisType() == QCPAxis::atBottom || axis->axisType() == QCPAxis::atTop;
            // With visible and keyAxesOnly both true, a left axis gives true && (false || false),
            // so its grid is off, while a bottom axis gets its grid.
            grid->setVisible(visible && (!keyAxesOnly || keyAxis));
            grid->setSubGridVisible(false);
        }
    }
    // The loop may just have switched this axis's grid on, as it is a bottom axis too. It must be
    // turned off afterwards, or a second set of vertical lines appears.
    if (m_bottomDateAxis) {
        applySoftGridStyle(m_bottomDateAxis->grid());
        m_bottomDateAxis->grid()->setVisible(false);
        m_bottomDateAxis->grid()->setSubGridVisible(false);
    }
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void PlotView::setZeroLineVisible(bool visible)
{
    if (!m_plot)
        return;
    bool changed = false;
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        // The pen style is the only mark of a zero line, so a measurement curve must not use
        // Qt::DotLine, or it would be switched along with them.
        QCPGraph *graph = m_plot->graph(i);
        // The dotted pen marks the per-curve y = 0 graphs.
        if (graph->pen().style() != Qt::DotLine || graph->visible() == visible)
            continue;
        graph->setVisible(visible);
        changed = true;
    }
    if (changed)
        m_plot->replot(QCustomPlot::rpRefreshHint);
}

// Changes visibility only; the band appears where setTargetLimitsBand last placed it.
void PlotView::setTargetLimitsVisible(bool visible)
{
    if (m_targetBand)
        m_targetBand->setVisible(visible);
}

void PlotView::setTargetLimitsBand(QCPAxis *valueAxis, double x0, double x1, double low, double high, bool show)
{
    if (!m_plot || !m_targetBand)
        return;
    if (!show || !valueAxis || !PlotRanges::isBandPlaceable(x0, x1, low, high)) {
        m_targetBand->setVisible(false);
        return;
    }
    m_targetBand->topLeft->setAxes(m_plot->xAxis, valueAxis);
    m_targetBand->bottomRight->setAxes(m_plot->xAxis, valueAxis);
    // The upper limit belongs to the top corner: x 0 to 10 with limits 2 and 5 gives the corners
    // (0, 5) and (10, 2).
    m_targetBand->topLeft->setCoords(x0, high);
    m_targetBand->bottomRight->setCoords(x1, low);
    m_targetBand->setVisible(true);
}
