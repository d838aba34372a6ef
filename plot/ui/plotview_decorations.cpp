/*
 * Decorates the value axes with a bracketed unit above, a column of coloured swatches at the foot,
 * and white-backed copies of the tick labels that the column would cover. setAxisDecorations
 * creates or removes items so that index i means the same axis in each list, and
 * layoutAxisDecorations then places them in pixels. formatValueAxes and the layout both report
 * whether they changed something that needs another replot, so setters are skipped where the value
 * is already right; reporting a change without one would keep asking for replots.
 */
#include "plotview.h"

#include "axisdecorationrules.h"
#include "customyaxisticker.h"

#include <QFontMetrics>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

const QMargins kDecorationPadding(2, 0, 2, 0);

QFont unitLabelFont()
{
    // Not installed on most Linux systems; fontconfig substitutes a sans face.
    return QFont(QStringLiteral("Segoe UI"), 8);
}

// Sets the pixel position when it moved; true then.
bool movePosition(QCPItemPosition *position, double x, double y)
{
    // The 1.0 is added because qFuzzyCompare is relative: 0 and 1e-15 would count as different,
    // and such rounding noise would be reported as a move.
    const QPointF current = position->coords();
    if (qFuzzyCompare(current.x() + 1.0, x + 1.0) && qFuzzyCompare(current.y() + 1.0, y + 1.0))
        return false;
    position->setCoords(x, y);
    return true;
}

// Returns true only for a real switch, so the result can be added to the layout's changed flag. A
// null item counts as unchanged.
bool setShown(QCPAbstractItem *item, bool shown)
{
    if (!item || item->visible() == shown)
        return false;
    item->setVisible(shown);
    return true;
}

// Decorations sit outside the axis rect, so they use absolute pixels and must not be clipped to
// it. A new item has no meaningful position yet and therefore starts hidden.
void placeUnpositioned(QCPAbstractItem *item, const char *layer)
{
    item->setLayer(QLatin1String(layer));
    item->setClipToAxisRect(false);
    for (QCPItemPosition *position : item->positions())
        position->setType(QCPItemPosition::ptAbsolute);
    item->setVisible(false);
}

QCPItemText *newUnitLabel(QCustomPlot *plot)
{
    auto *label = new QCPItemText(plot);
    placeUnpositioned(label, "overlay");
    label->setFont(unitLabelFont());
    label->setPadding(kDecorationPadding);
    return label;
}

QCPItemRect *newSwatch(QCustomPlot *plot)
{
    auto *swatch = new QCPItemRect(plot);
    placeUnpositioned(swatch, "axisMesh");
    swatch->setPen(Qt::NoPen);
    return swatch;
}

// The white brush hides the swatch beneath; the label is on the overlay layer, while the swatches
// are on axisMesh.
QCPItemText *newOverlayLabel(QCustomPlot *plot)
{
    auto *label = new QCPItemText(plot);
    placeUnpositioned(label, "overlay");
    label->setBrush(QBrush(Qt::white));
    label->setPadding(kDecorationPadding);
    return label;
}

// removeItem deletes the item. The hasItem test covers an item the plot has already dropped, since
// it only compares pointers.
void removeFromPlot(QCustomPlot *plot, QCPAbstractItem *item)
{
    if (plot->hasItem(item))
        plot->removeItem(item);
}

} // namespace

// An axis deleted in the meantime gives a null entry instead of being left out, so the indexes
// still match the other lists. Callers have to expect nulls.
QList<QCPAxis *> PlotView::decoratedAxes() const
{
    QList<QCPAxis *> result;
    for (const QPointer<QCPAxis> &axis : m_decoratedAxes)
        result.append(axis.data());
    return result;
}

// Units and colours belong to the axes by index, and a list that is too short gives an axis no
// unit or no swatches. Existing items are reused; going from three axes to two removes just the
// last label and the last swatch column.
void PlotView::setAxisDecorations(const QList<QCPAxis *> &axes, const QList<QString> &units,
                                  const QList<QList<QColor>> &colours)
{
    if (!m_plot)
        return;
    const qsizetype n = axes.size();
    while (m_axisUnitLabels.size() < n)
        m_axisUnitLabels.append(newUnitLabel(m_plot));
    while (m_axisUnitLabels.size() > n)
        removeFromPlot(m_plot, m_axisUnitLabels.takeLast());
    while (m_axisSwatches.size() < n)
        m_axisSwatches.append(QList<QCPItemRect *>());
    // The swatches must leave the plot together with their list, or they would stay drawn with
    // nothing left to move or hide them.
    while (m_axisSwatches.size() > n) {
        const QList<QCPItemRect *> surplus = m_axisSwatches.takeLast();
        for (QCPItemRect *swatch : surplus)
            removeFromPlot(m_plot, swatch);
    }
    // Guarded pointers turn null when an axis is deleted, which the layout checks before use.
    m_decoratedAxes.clear();
    for (QCPAxis *axis : axes)
        m_decoratedAxes.append(QPointer<QCPAxis>(axis));

    for (qsizetype i = 0; i < n; ++i) {
        const QString unit = units.value(i);
        QCPItemText *label = m_axisUnitLabels.at(i);
        // The unit V is shown as [V]. An empty unit leaves an empty text, which the layout takes
        // as the sign to keep the label hidden.
        label->setText(unit.isEmpty() ? QString() : QStringLiteral("[%1]").arg(unit));
        label->setVisible(!unit.isEmpty());
        if (QCPAxis *axis = axes.at(i))
            axis->setLabel(QString());

        const QList<QColor> curveColours = colours.value(i);
        QList<QCPItemRect *> &swatches = m_axisSwatches[i];
        while (swatches.size() < curveColours.size())
            swatches.append(newSwatch(m_plot));
        while (swatches.size() > curveColours.size())
            removeFromPlot(m_plot, swatches.takeLast());
        for (qsizetype j = 0; j < curveColours.size(); ++j) {
            swatches.at(j)->setBrush(QBrush(QPixmap::fromImage(AxisDecorationRules::hatchImage(curveColours.at(j)))));
            swatches.at(j)->setVisible(true);
        }
    }
    // The result is not needed here, because a replot is requested in any case.
    syncAxisHelpers();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// Sets number format, precision and tick font for the left and right axes of a rect. Only a new
// font size is reported: it is chosen from the labels of the last replot and alters the room they
// take.
bool PlotView::formatValueAxes(QCPAxisRect *rect)
{
    bool changed = false;
    for (QCPAxis *axis : rect->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
        const QCPRange range = axis->range();
        axis->setNumberFormat(QStringLiteral("f"));
        axis->setNumberPrecision(AxisDecorationRules::numberPrecision(range.lower, range.upper));
        if (auto ticker = qSharedPointerDynamicCast<CustomYAxisTicker>(axis->ticker())) {
            ticker->setPixelHeight(rect->rect().height());
            // Zoomed in, the lowest ticks are labelled too.
            ticker->setLowerLabelLimitActive(!m_zoomed);
        }
        const int pointSize = AxisDecorationRules::tickLabelPointSize(QStringList(axis->tickVectorLabels().toList()));
        QFont font = axis->tickLabelFont();
        if (font.pointSize() != pointSize) {
            font.setPointSize(pointSize);
            axis->setTickLabelFont(font);
            changed = true;
        }
    }
    return changed;
}

// Works from the tick labels of the last replot, so a change here needs one more replot.
bool PlotView::layoutAxisDecorations()
{
    using namespace AxisDecorationRules;
    bool changed = false;
    // Overlay labels form one pool shared by all axes. This counts those in use, so the loop at
    // the end can hide the rest without deleting them.
    qsizetype usedOverlays = 0;
    const qsizetype count = std::min(m_axisUnitLabels.size(), m_decoratedAxes.size());
    for (qsizetype i = 0; i < count; ++i) {
        QCPItemText *unitLabel = m_axisUnitLabels.at(i);
        const QList<QCPItemRect *> swatches = m_axisSwatches.value(i);
        QCPAxis *axis = m_decoratedAxes.at(i).data();
        if (!axis || !axis->visible() || !axis->axisRect()) {
            changed |= setShown(unitLabel, false);
            for (QCPItemRect *swatch : swatches)
                changed |= setShown(swatch, false);
            continue;
        }

        const QRect r = axis->axisRect()->rect();
        const QFont tickFont = axis->tickLabelFont();
        const QFontMetrics metrics(tickFont);
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> labels = axis->tickVectorLabels();
        const int precision = axis->numberPrecision();
        // There can be fewer labels than ticks, in which case the text is made from the tick value
        // itself.
        auto textOf = [&](qsizetype k) {
            return k < labels.size() ? labels.at(k) : fallbackText(ticks.at(k), precision);
        };

        int widest = 0;
        for (qsizetype k = 0; k < ticks.size(); ++k)
            widest = std::max(widest, metrics.horizontalAdvance(textOf(k)));
        // Without ticks or with empty labels only, the width is estimated from the two ends of the
        // range, so that the swatches do not collapse.
        if (widest == 0) {
            widest = std::max(metrics.horizontalAdvance(fallbackText(axis->range().upper, precision)),
                              metrics.horizontalAdvance(fallbackText(axis->range().lower, precision)));
        }

        const int tickLength = axis->tickLengthOut();
        const bool leftAxis = axis->axisType() == QCPAxis::atLeft;
        // The line of the axis, moved outwards by its offset when several axes share a side: a
        // left edge at 80 with an offset of 30 gives 50.
        const int x0 = leftAxis ? r.left() - axis->offset() : r.right() + axis->offset();
        const int padding = tickLabelPadding(tickLength);
        if (axis->tickLabelPadding() != padding) {
            axis->setTickLabelPadding(padding);
            changed = true;
        }
        const int width = labelAreaWidth(widest, tickLength, padding);

        if (!unitLabel->text().isEmpty()) {
            const Qt::Alignment alignment = (leftAxis ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
            if (unitLabel->positionAlignment() != alignment) {
                unitLabel->setPositionAlignment(alignment);
                changed = true;
            }
            changed |= movePosition(unitLabel->position, x0, r.top() - kUnitLabelRise);
            changed |= setShown(unitLabel, true);
        } else {
            changed |= setShown(unitLabel, false);
        }

        // Swatches are stacked upwards from the rect's bottom, the first curve lowest. If
        // kSwatchHeight were 10 and the bottom 300, the first would cover 290 to 300 and the
        // second 280 to 290. On a right axis the outer edge is the right one, so the two x values
        // trade places.
        for (qsizetype k = 0; k < swatches.size(); ++k) {
            QCPItemRect *swatch = swatches.at(k);
            const double top = r.bottom() - kSwatchHeight * (k + 1);
            const double bottom = r.bottom() - kSwatchHeight * k;
            const double outer = leftAxis ? x0 - width : x0 + width;
            changed |= movePosition(swatch->topLeft, leftAxis ? outer : x0, top);
            changed |= movePosition(swatch->bottomRight, leftAxis ? x0 : outer, bottom);
            changed |= setShown(swatch, true);
        }

        if (swatches.isEmpty())
            continue;
        // Tick labels over the swatch column are repeated on white boxes above the hatch.
        const int columnTop = r.bottom() - kSwatchHeight * int(swatches.size());
        const int half = metrics.height() / 2;
        const QCPRange range = axis->range();
        const double x = leftAxis ? x0 - tickLength - padding : x0 + tickLength + padding;
        const Qt::Alignment alignment = (leftAxis ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        for (qsizetype k = 0; k < ticks.size(); ++k) {
            const double v = ticks.at(k);
            const QString text = textOf(k);
            if (v < range.lower || v > range.upper || text.isEmpty())
                continue;
            const double y = std::round(axis->coordToPixel(v));
            // A label counts as covered when any part of its height meets the column. With a
            // column from 280 to 300 and a half height of 6, a label at 275 reaches down to 281
            // and gets a box; one at 273 ends at 279 and does not.
            if (y + half < columnTop || y - half > r.bottom())
                continue;
            if (usedOverlays == m_overlayTickLabels.size())
                m_overlayTickLabels.append(newOverlayLabel(m_plot));
            QCPItemText *overlay = m_overlayTickLabels.at(usedOverlays++);
            overlay->setText(text);
            overlay->setFont(tickFont);
            overlay->setColor(axis->tickLabelColor());
            overlay->setPositionAlignment(alignment);
            changed |= movePosition(overlay->position, x, y);
            changed |= setShown(overlay, true);
        }
    }
    for (qsizetype k = usedOverlays; k < m_overlayTickLabels.size(); ++k)
        changed |= setShown(m_overlayTickLabels.at(k), false);
    return changed;
}
