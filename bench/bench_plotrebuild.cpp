#include "benchmeasurement.h"
#include "benchfixtures.h"
#include "benchmemory.h"
#include "benchplotrig.h"

#include <qcustomplot.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>

// Heap accounting for the peak-memory figure: every allocation of the process passes here.

namespace {

using Clock = std::chrono::steady_clock;

BinDataLoader::Result measurement(qint64 points, int segments)
{
    return syntheticMeasurement(points, segments, QStringLiteral(" mbar"));
}

using Rig = BenchPlotRig;

QList<double> asQList(const PointList &points)
{
    return QList<double>(points.begin(), points.end());
}

// The same points drawn by a bare QCustomPlot graph, handed over in the lists it takes.
struct Bare
{
    QCustomPlot plot;
    Bare(const QList<double> &times, const QList<double> &values)
    {
        plot.resize(1200, 700);
        plot.show();
        QCPGraph *graph = plot.addGraph();
        graph->setLineStyle(QCPGraph::lsStepLeft);
        graph->setAdaptiveSampling(true);
        graph->setData(times, values, true);
        plot.xAxis->setRange(times.constFirst(), times.constLast());
        plot.yAxis->setRange(-5, 107.5);
    }
};

// (1) The whole rebuild of a measurement in the memory cache, against QCustomPlot alone taking
// and drawing the same points.
void BM_RebuildVsBareGraph(benchmark::State &state)
{
    Rig rig(measurement(state.range(0), 1));
    const QList<double> times = asQList(rig.result.times);
    const QList<double> values = asQList(rig.result.values);
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig.rebuilder->rebuild();
        const auto t1 = Clock::now();
        {
            Bare b(times, values);
            b.plot.replot(QCustomPlot::rpRefreshHint);
        }
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["rebuild_ms"] = 1000.0 * ours / double(state.iterations());
    state.counters["bare_ms"] = 1000.0 * bare / double(state.iterations());
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_RebuildVsBareGraph)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// (2) A replot of the rebuilt curve against a bare graph of the same points.
void BM_ReplotVsBare(benchmark::State &state)
{
    Rig rig(measurement(state.range(0), 1));
    rig.rebuilder->rebuild();
    Bare bare(asQList(rig.result.times), asQList(rig.result.values));
    double ours = 0;
    double base = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig.plot.replot(QCustomPlot::rpImmediateRefresh);
        const auto t1 = Clock::now();
        bare.plot.replot(QCustomPlot::rpImmediateRefresh);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        base += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["replot_ms"] = 1000.0 * ours / double(state.iterations());
    state.counters["bare_ms"] = 1000.0 * base / double(state.iterations());
    state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_ReplotVsBare)->Arg(500000)->Unit(benchmark::kMillisecond);

// (3) Heap the rebuild adds on top of the cached measurement, per point and against 16 bytes.
void BM_RebuildPeakMemory(benchmark::State &state)
{
    const qint64 points = state.range(0);
    Rig rig(measurement(points, 1));
    long long added = 0;
    for (auto _ : state) {
        rig.view.clearAll();
        const long long before = BenchMemory::current();
        BenchMemory::resetPeak();
        rig.rebuilder->rebuild();
        added = BenchMemory::peak() - before;
    }
    state.counters["peak_MiB"] = double(added) / 1048576.0;
    state.counters["per_point_B"] = double(added) / double(points);
    state.counters["ratio_to_2x16B"] = double(added) / (2.0 * 16.0 * double(points));
}
BENCHMARK(BM_RebuildPeakMemory)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// (4) A measurement with many gaps: one graph per segment, replotted.
void BM_ReplotManySegments(benchmark::State &state)
{
    Rig rig(measurement(1000000, int(state.range(0))));
    rig.rebuilder->rebuild();
    for (auto _ : state)
        rig.plot.replot(QCustomPlot::rpImmediateRefresh);
    state.counters["graphs"] = rig.plot.graphCount();
}
BENCHMARK(BM_ReplotManySegments)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
