#include "benchmeasurement.h"
#include "benchfixtures.h"
#include "benchplotrig.h"
#include "zoomrules.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>

// What a mouse move over the plot costs: from the move to the end of the queued replot it asks
// for, and the hovered-segment search alone.

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 kPoints = 500000;

BinDataLoader::Result measurement(qint64 points, int segments)
{
    return syntheticMeasurement(points, segments, QStringLiteral("mbar"));
}

// Counts the paint events of the plot widget: the end of a frame, whether it came from a full
// replot or from the redraw of one buffered layer.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A shown plot rebuilt from one measurement held in memory.
struct Rig : BenchPlotRig
{
    PaintCounter painted;

    explicit Rig(BinDataLoader::Result r)
        : BenchPlotRig(std::move(r), [](QCustomPlot &plot) {
            plot.setSelectionRectMode(QCP::srmSelect);
            plot.setMouseTracking(true);
            plot.setNotAntialiasedElements(QCP::aePlottables);
        })
    {
        rebuilder->rebuild();
        plot.installEventFilter(&painted);
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // A point on the curve near the middle of the rect, moved along by step pixels.
    QPoint onCurve(int step) const
    {
        const QRect r = plot.axisRect()->rect();
        const int x = r.left() + r.width() / 3 + step % 200;
        const double key = plot.xAxis->pixelToCoord(x);
        const qint64 i = std::clamp(qint64(key - 1.7e9), qint64(0), qint64(result.values.size() - 1));
        return QPoint(x, int(std::lround(plot.yAxis->coordToPixel(result.values.at(i)))));
    }

    void move(const QPoint &pos)
    {
        QMouseEvent ev(QEvent::MouseMove, QPointF(pos), plot.mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &ev);
    }
};

// The nearest step piece by walking every point of every graph: what the search must beat.
double walkAllPoints(const QCustomPlot &plot, const QPoint &pos)
{
    double best = std::numeric_limits<double>::max();
    for (int g = 0; g < plot.graphCount(); ++g) {
        QCPGraph *graph = plot.graph(g);
        if (graph->pen().style() == Qt::DotLine)
            continue;
        const auto data = graph->data();
        for (auto it = data->constBegin(); it != data->constEnd() && it + 1 != data->constEnd(); ++it) {
            const QPointF a = graph->coordsToPixels(it->key, it->value);
            const QPointF c = graph->coordsToPixels((it + 1)->key, it->value);
            best = std::min(best, ZoomRules::distanceToSegmentPx(QPointF(pos), a, c));
        }
    }
    return best;
}

// (1) From a mouse move to the end of the repaint it asks for, against a full replot and repaint
// of the same plot asked for directly (the frame of any other change). Goal: under 16 ms.
void BM_MoveToReplot(benchmark::State &state)
{
    Rig rig(measurement(kPoints, int(state.range(0))));
    double moved = 0;
    double plain = 0;
    int step = 0;
    auto waitForPaint = [&rig](int before) {
        while (rig.painted.paints == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    };
    for (auto _ : state) {
        const QPoint pos = rig.onCurve(step++);
        const auto t0 = Clock::now();
        int before = rig.painted.paints;
        rig.move(pos);
        waitForPaint(before);
        const auto t1 = Clock::now();
        before = rig.painted.paints;
        rig.plot.replot(QCustomPlot::rpRefreshHint);
        waitForPaint(before);
        const auto t2 = Clock::now();
        moved += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["move_to_replot_ms"] = 1000.0 * moved / double(state.iterations());
    state.counters["plain_replot_ms"] = 1000.0 * plain / double(state.iterations());
    state.counters["ratio"] = moved / plain;
    state.counters["graphs"] = rig.plot.graphCount();
    state.counters["hovered"] = rig.view.hoverLine()->visible() ? 1 : 0;
}
BENCHMARK(BM_MoveToReplot)->Arg(1)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(40);

// (2) The hovered-segment search alone, against walking every point. Goal: under 1 ms.
void BM_HoveredSegment(benchmark::State &state)
{
    Rig rig(measurement(kPoints, int(state.range(0))));
    double search = 0;
    double walk = 0;
    double sink = 0;
    int step = 0;
    for (auto _ : state) {
        const QPoint pos = rig.onCurve(step++);
        const auto t0 = Clock::now();
        rig.view.updateHoveredSegment(pos);
        const auto t1 = Clock::now();
        sink += walkAllPoints(rig.plot, pos);
        const auto t2 = Clock::now();
        search += std::chrono::duration<double>(t1 - t0).count();
        walk += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["search_ms"] = 1000.0 * search / double(state.iterations());
    state.counters["walk_all_ms"] = 1000.0 * walk / double(state.iterations());
    state.counters["ratio"] = search / walk;
    state.counters["graphs"] = rig.plot.graphCount();
}
BENCHMARK(BM_HoveredSegment)->Arg(1)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
