// Filing one 50 MB .vek (its snapshot copy plus its measurement data) against QFile::copy of the
// same file, both measured in the same run with the file in the page cache.
#include "gsmreaddatabuilder.h"
#include "benchfixtures.h"
#include "vekfiling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_VekImportVsFileCopy(benchmark::State &state)
{
    // The argument counts decimal megabytes, so Arg(50) gives 50,000,000 - 2386 = 49,997,614
    // payload bytes.
    const qint64 payloadBytes = state.range(0) * 1000 * 1000 - 2386;
    QTemporaryDir dir;
    const QString vek = dir.filePath(QStringLiteral("measurement.vek"));
    GsmReadDataBuilder header;
    header.place(4711, QStringLiteral("hall 2")).channel(3, QStringLiteral("Temperature"));
    QByteArray payload(payloadBytes, Qt::Uninitialized);
    // The array starts uninitialized, so every byte must be set here. The values stay within 0 to
    // 127: i = 19 gives 133 & 127 = 5.
    for (qint64 i = 0; i < payloadBytes; ++i)
        payload[i] = char(i * 7 & 0x7F);
    if (!header.writeVek(vek, payload)) {
        state.SkipWithError("fixture not written");
        return;
    }
    // Releases the payload so that it is not held in memory during the timed rounds.
    payload.clear();
    {
        // Warm: the whole file is read once before the timing.
        QFile warm(vek);
        warm.open(QIODevice::ReadOnly);
        while (!warm.read(4 << 20).isEmpty()) {
        }
    }

    using Clock = std::chrono::steady_clock;
    // Kept apart from the benchmark's own timer, which runs over import and copy together and
    // could not tell them apart.
    double importSecs = 0;
    double copySecs = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round gets its own folder and copy name, made with the timer paused. QFile::copy
        // refuses to overwrite, so a name still in use would fail the round.
        state.PauseTiming();
        const QString project = dir.filePath(QStringLiteral("project %1").arg(round));
        QDir().mkpath(project);
        const QString copy = dir.filePath(QStringLiteral("copy %1.vek").arg(round));
        state.ResumeTiming();

        // t1 ends the import and starts the copy; setting up the context counts towards the
        // import.
        const auto t0 = Clock::now();
        VekFilingContext context;
        context.projectFolder = project;
        const VekFilingOutcome outcome = fileVekIntoProject(vek, context);
        const auto t1 = Clock::now();
        const bool copied = QFile::copy(vek, copy);
        const auto t2 = Clock::now();
        // Checked before the sums, so a failed round adds no time to them.
        if (!outcome.succeeded() || !copied) {
            state.SkipWithError("import or copy failed");
            break;
        }
        importSecs += std::chrono::duration<double>(t1 - t0).count();
        copySecs += std::chrono::duration<double>(t2 - t1).count();

        // Deleting is untimed and keeps the results of earlier rounds from piling up on the disk.
        state.PauseTiming();
        QDir(project).removeRecursively();
        QFile::remove(copy);
        ++round;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const double megabytes = double(QFileInfo(vek).size()) / 1e6;
    state.counters["import_ms"] = importSecs / n * 1000;
    state.counters["copy_ms"] = copySecs / n * 1000;
    state.counters["import_MBps"] = megabytes * n / importSecs;
    // The ratio below is above 1 when the import is faster: 60 ms for the copy and 100 ms for the
    // import give 0.6.
    state.counters["copy_MBps"] = megabytes * n / copySecs;
    // Throughput of the import against the plain copy's; at least 0.5 is the goal.
    state.counters["import_vs_copy"] = copySecs / importSecs;
}

} // namespace

BENCHMARK(BM_VekImportVsFileCopy)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
