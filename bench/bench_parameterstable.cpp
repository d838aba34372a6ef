/*
 * Times ParametersTableController::updateParametersTable on a channel folder built in a temporary
 * directory, and beside it a plain QDir listing of the same folder. Each call of the benchmark has
 * makeChannel write the files, then hooks tell the controller which channel and which files are
 * checked. Every iteration takes one refresh and one listing, each with its own clock. The hooks
 * capture the folder and the checked list by reference, so both must outlive the controller.
 */
#include "binloadcache.h"
#include "benchfixtures.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "measurementtable.h"
#include "parameterstablecontroller.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// One channel folder holding files measurements, each a .bin and its .vek snapshot.
QString makeChannel(const QTemporaryDir &dir, int files, QStringList *bins)
{
    const QString folder = dir.filePath(QStringLiteral("Project/1 (Ort)/Channel 1 (Druck)"));
    QDir().mkpath(folder);
    GsmReadDataBuilder header;
    header.writeDeviceParams(folder);
    const QDateTime base(QDate(2025, 1, 1), QTime(0, 0, 0));
    for (int i = 0; i < files; ++i) {
        const QDateTime start = base.addSecs(qint64(i) * 3600);
        // The day comes first in the name, so name order is not time order: file 999 is
        // 11-02-2025_15-00-00 and sorts before 31-01-2025_00-00-00.
        const QString stem = folder + QStringLiteral("/Data - ") + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
        header.writeVek(stem + QStringLiteral(".vek"));
        MeasurementStreamBuilder stream;
        stream.start(start).ramp(100, 1384, 37).end(start.addSecs(100));
        GsmReadDataBuilder::writeFile(stem + QStringLiteral(".bin"), stream.data());
        bins->append(stem + QStringLiteral(".bin"));
    }
    return folder;
}

// The refresh after a check change against one listing of the channel folder, same run.
// range(0): measurement files in the folder; range(1): 1 when a measurement file is checked
// and in the memory cache, 0 when none is checked (the newest is taken and scanned).
void BM_RefreshVsFolderListing(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList bins;
    const QString folder = makeChannel(dir, int(state.range(0)), &bins);
    const bool checkedBin = state.range(1) != 0;
    BinLoadCache cache;
    QStringList checked;
    if (checkedBin) {
        // The middle file, index 500 of 1000, so that the checked case does not fall on the newest
        // one.
        checked << bins.at(bins.size() / 2);
        cache.loadBinCached(checked.first(), {});
    }

    QWidget panel;
    auto *view = new QTableView(&panel);
    auto *table = new MeasurementTable(view, &panel);
    ParametersTableHooks hooks;
    // Gives the path in lower case, which a case-sensitive file system would not find;
    // realFolderPath ignores its argument and returns the true path, as there is just one channel.
    hooks.checkedChannels = [&] { return QStringList{folder.toLower()}; };
    hooks.realFolderPath = [&](const QString &) { return folder; };
    hooks.checkedBinPaths = [&] { return checked; };
    ParametersTableController controller(table, &panel, &cache, hooks);

    using Clock = std::chrono::steady_clock;
    double refreshSecs = 0;
    double listingSecs = 0;
    double worstSecs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        controller.updateParametersTable();
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        refreshSecs += secs;
        worstSecs = std::max(worstSecs, secs);
        // Keeps the listing out of the benchmark's own time, which then shows the refresh alone.
        state.PauseTiming();
        const auto l0 = Clock::now();
        const QFileInfoList listed = QDir(folder).entryInfoList({QStringLiteral("*.vek"), QStringLiteral("*.bin")},
                                                                QDir::Files, QDir::Name);
        benchmark::DoNotOptimize(listed.size());
        listingSecs += std::chrono::duration<double>(Clock::now() - l0).count();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["refresh_ms"] = refreshSecs / n * 1000;
    state.counters["worst_refresh_ms"] = worstSecs * 1000;
    state.counters["listing_ms"] = listingSecs / n * 1000;
    // The iteration count cancels out, so the sums serve as well as the means: 30 ms against 10 ms
    // gives 3.
    state.counters["refresh_vs_listing"] = refreshSecs / listingSecs;
}
BENCHMARK(BM_RefreshVsFolderListing)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, as that picks the platform plugin; with
    // offscreen the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
