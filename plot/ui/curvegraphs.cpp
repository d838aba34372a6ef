/*
 * Turns one loaded curve into QCustomPlot graphs. addCurveGraphs walks the index segments, has
 * collectSegment filter the points of each, and hands the result to a graph of its own, so no line
 * is drawn across the gap between two segments. Progress goes out through the callbacks in
 * DrawContext, and a refusal during collection ends the whole curve with false; graphs added
 * before that stay in the plot. addZeroLine works apart from this path.
 */
#include "curvegraphs.h"

#include "valueaxisrules.h"

#include <qcustomplot.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(logPlotCurves, "merovan.plot")

namespace CurveGraphs {

namespace {

QString drawingLabel(const DrawContext &context, qint64 points)
{
    // At least one millisecond is assumed, so the rate never divides by zero at the very start.
    const double seconds = std::max(double(context.elapsedMs()) / 1000.0, 0.001);
    return QObject::tr("Drawing graph: %1 of %2\n%3")
        .arg(context.curveIndex + 1)
        .arg(context.curveCount)
        .arg(formatProgressRate(double(points) / seconds, QObject::tr("points/s")));
}

struct SegmentData
{
    QVector<QCPGraphData> points;
    qsizetype skipped = 0;
    bool canceled = false;
};

// One pass over the segment: keeps the drawable points in time order, so the graph takes them
// as sorted and neither sorts nor copies them again.
SegmentData collectSegment(const BinDataLoader::Result &result, int first, int last, bool withProgress,
                           const DrawContext &context)
{
    SegmentData out;
    const qsizetype length = qsizetype(last) - first + 1;
    // Sized once for the worst case. kept never runs ahead of i, so the writes through target stay
    // inside the buffer.
    out.points.resize(length);
    QCPGraphData *target = out.points.data();
    qsizetype kept = 0;
    const double *times = result.times.constData() + first;
    const double *values = result.values.constData() + first;
    double lastKey = -std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < length; ++i) {
        const double key = times[i];
        const double value = values[i];
        // The comparison is with the last kept time, not the previous sample: times 1, 5, 3, 6
        // keep 1, 5, 6. Equal times pass, since sorted order allows them.
        if (std::isfinite(key) && std::isfinite(value) && key >= lastKey) {
            target[kept].key = key;
            target[kept].value = value;
            ++kept;
            lastKey = key;
        }
        // Index 0 reports too, so even a short segment gives one chance to cancel.
        if (withProgress && i % kProgressEveryPoints == 0) {
            // Each curve has a band of 100 steps after the 100 per path, and collecting fills the
            // first 80 of it. With one path, curve 0 and i = 65536 of 131072 points the step is
            // 100 + 40 = 140. The product is taken in 64 bits because 80 * i can exceed an int.
            const int base = 100 * context.pathCount + 100 * context.curveIndex;
            const int step = std::clamp(base + int((80 * qint64(i)) / length), 0, context.progressMaximum);
            if (!context.progress(step, drawingLabel(context, i))) {
                out.canceled = true;
                return out;
            }
        }
    }
    out.skipped = length - kept;
    if (kept < length)
        out.points.resize(kept);
    return out;
}

} // namespace

QCPGraph *addZeroLine(QCustomPlot *plot, QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &color, double kmin,
                      double kmax)
{
    QCPGraph *graph = plot->addGraph(keyAxis, valueAxis);
    if (!graph)
        return nullptr;
    QPen pen(color);
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    graph->setPen(pen);
    // Two points suffice for a straight line; false lets the graph sort them, so kmin and kmax may
    // come in either order.
    graph->setData(QVector<double>{kmin, kmax}, QVector<double>{0.0, 0.0}, false);
    return graph;
}

bool addCurveGraphs(QCustomPlot *plot, QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &color,
                    const BinDataLoader::Result &result, const DrawContext &context)
{
    // Nothing to draw counts as success, because false is reserved for cancellation.
    if (result.times.isEmpty() || result.values.isEmpty())
        return true;
    QPen pen(color);
    pen.setWidthF(1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setStyle(Qt::SolidLine);

    // Only indexes present in both arrays are usable, so the shorter one sets the limit.
    const int count = int(std::min(result.times.size(), result.values.size()));
    QList<QPair<int, int>> segments = result.segments;
    // Without segment information the whole curve is one segment; both ends are inclusive.
    if (segments.isEmpty())
        segments.append({0, count - 1});
    const bool reporting = context.progress && context.elapsedMs;

    for (const auto &segment : std::as_const(segments)) {
        const int first = segment.first;
        const int last = segment.second;
        // An empty or out-of-range segment is passed over before collectSegment does pointer
        // arithmetic with it.
        if (first < 0 || first > last || last >= count)
            continue;
        // A segment that spans the whole curve is collected without progress calls; it reports
        // once, after its graph is filled.
        const bool whole = first == 0 && last == count - 1;
        SegmentData data = collectSegment(result, first, last, reporting && !whole, context);
        if (data.canceled)
            return false;
        if (data.skipped > 0)
            qCWarning(logPlotCurves) << "Points left out of a curve" << "segment" << first << last << "skipped"
                                     << data.skipped;
        if (data.points.isEmpty())
            continue;

        QCPGraph *graph = plot->addGraph(keyAxis, valueAxis);
        graph->setPen(pen);
        graph->setLineStyle(QCPGraph::lsStepLeft);
        graph->setAdaptiveSampling(true);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone, 6));
        if (data.points.size() == 1) {
            // A lone sample is drawn as a stroke one sample interval long.
            const QCPGraphData point = data.points.constFirst();
            // The added point keeps the time order: a sample at 12.0 with interval 0.5 ends at
            // 12.5, with interval 0 at 13.0.
            const double width = result.sampleInterval > 0.0 ? result.sampleInterval : 1.0;
            data.points.append(QCPGraphData(point.key + width, point.value));
        }
        const qsizetype drawn = data.points.size();
        graph->data()->set(data.points, true);
        if (reporting)
            context.progress(-1, drawingLabel(context, drawn));
    }
    return true;
}

} // namespace CurveGraphs
