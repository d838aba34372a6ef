/*
 * Measures how long merging four measurement files takes compared with plainly copying the same
 * bytes. The sources are generated once and copied afresh into a channel folder before each round.
 * Each round then times the merge and the copy one after the other, so both meet the same machine
 * and disk. A stub host answers the merge from memory, which keeps decoding of the sources out of
 * the result.
 */
#include "appendmeasurements.h"
#include "benchfixtures.h"
#include "importhost.h"
#include "operationgate.h"
#include "progresssink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kSources = 4;
// A multiple of 4, because the data is filled as 32-bit numbers: 50000000 / 4 = 12500000 of them,
// with no bytes left over.
constexpr qint64 kSourceBytes = 50 * 1000 * 1000;

// A window whose measurement cache already holds every source.
class WarmHost final : public ImportHost
{
public:
    QWidget *importDialogParent() override { return nullptr; }
    OperationGate *operationGate() override { return &gate; }
    void showStatusMessage(const QString &, int) override {}
    QString checkedProjectKey() const override { return {}; }
    QString checkedProjectFolder() const override { return {}; }
    void updateProjectTree() override {}
    bool restoreCheckedChannelByFolder(const QString &) override { return false; }
    void keepOnlyChannelChecked(const QString &) override {}
    void keepOnlyBinChecked(const QString &) override {}
    QStringList getCheckedBinFiles() const override { return {}; }
    QStringList getAllBinFiles() const override { return {}; }
    QStringList markedMeasurementBinPaths() const override { return {}; }
    QString projectRootForPath(const QString &) const override { return {}; }
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &) override
    {
        // A path that was not entered gives a default Result, so every source must be put into the
        // cache before the merge runs.
        return cache.value(path);
    }
    void invalidateBinLoadCache(const QString &) override {}
    void rebuildCheckedBinPlots() override {}
    void clearCheckedBinAndHidePlot() override {}
    void updatePlotActionStates() override {}
    void clearParametersTable() override {}
    void setParametersPanelVisible(bool) override {}

    OperationGate gate;
    QHash<QString, BinDataLoader::Result> cache;
};

// Four 50 MB sources of one channel merged (cache warm) against QFile::copy of the same
// 200 MB, both measured in this run.
void BM_AppendVsFileCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    // The originals stay here untouched. The merge works on copies in the channel folder, and the
    // plain copy writes to the third folder.
    const QString pristine = dir.filePath(QStringLiteral("pristine"));
    const QString channel = dir.filePath(QStringLiteral("Channel 1 (Pump)"));
    const QString copies = dir.filePath(QStringLiteral("copies"));
    QDir().mkpath(pristine);
    QDir().mkpath(channel);
    QDir().mkpath(copies);
    WarmHost host;
    QStringList sources;
    QByteArray data(kSourceBytes, Qt::Uninitialized);
    for (int i = 0; i < kSources; ++i) {
        // The seeds 1 to 4 give each source different content that is the same in every run.
        QRandomGenerator(quint32(i + 1)).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        // The first name is "Data - 01-01-2025_08-00-00.bin", which agrees with the start time
        // entered below. The fixed 0 before the day allows for nine sources at most.
        const QString name = QStringLiteral("Data - 0%1-01-2025_08-00-00.bin").arg(i + 1);
        QFile file(pristine + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        sources << channel + QLatin1Char('/') + name;
        BinDataLoader::Result result;
        // The files are random bytes, so this made-up result stands in for decoding them. One
        // point is stored per source, and the hour-long spans lie a day apart and do not overlap.
        result.ok = true;
        result.times = {1.0};
        result.start = QDateTime(QDate(2025, 1, i + 1), QTime(8, 0));
        result.end = result.start.addSecs(3600);
        host.cache.insert(sources.last(), result);
    }

    using Clock = std::chrono::steady_clock;
    double appendSecs = 0;
    double copySecs = 0;
    int markerWrites = 0;
    for (auto _ : state) {
        // Both folders are emptied and the sources put back outside the measured time. The
        // emptying is needed because QFile::copy does not overwrite an existing file.
        state.PauseTiming();
        for (const QString &name : QDir(channel).entryList(QDir::Files))
            QFile::remove(channel + QLatin1Char('/') + name);
        for (const QString &name : QDir(copies).entryList(QDir::Files))
            QFile::remove(copies + QLatin1Char('/') + name);
        for (const QString &source : std::as_const(sources))
            QFile::copy(pristine + QLatin1Char('/') + QFileInfo(source).fileName(), source);
        state.ResumeTiming();

        const auto a0 = Clock::now();
        NullProgressSink sink;
        const AppendOutcome outcome = appendMeasurementFiles(host, sources, sink);
        appendSecs += std::chrono::duration<double>(Clock::now() - a0).count();
        // A merge that did less than the full work would look fast. The bytes must come to 4 *
        // 50000000 = 200000000, or the run is marked as failed.
        if (outcome.mergedChannels != 1 || outcome.copiedBytes != kSources * kSourceBytes) {
            state.SkipWithError("merge failed");
            return;
        }
        markerWrites = outcome.markerWrites;

        // Reads the originals rather than the channel folder, whose files the merge has just
        // worked on.
        const auto c0 = Clock::now();
        for (const QString &source : std::as_const(sources))
            QFile::copy(pristine + QLatin1Char('/') + QFileInfo(source).fileName(),
                        copies + QLatin1Char('/') + QFileInfo(source).fileName());
        copySecs += std::chrono::duration<double>(Clock::now() - c0).count();
    }
    // The times are sums over all rounds, so they are divided by n. The ratio needs no division,
    // as n would cancel out.
    const double n = double(state.iterations());
    state.counters["append_ms"] = appendSecs / n * 1000;
    state.counters["filecopy_ms"] = copySecs / n * 1000;
    state.counters["append_vs_filecopy"] = appendSecs / copySecs;
    state.counters["marker_writes"] = markerWrites;
}
// The count is fixed because each round moves 200 MB several times. The reported time covers merge
// and copy together; the counters separate them.
BENCHMARK(BM_AppendVsFileCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so that the folder is there for the whole run and is removed last, after the
    // application object is gone.
    QTemporaryDir home;
    // The operation marker goes to the log folder below this.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("merovan.file.info=false"));
    return BenchFixtures::runBenchmarks(argc, argv);
}
