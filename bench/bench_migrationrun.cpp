// Migration run over a 1 GB legacy tree (100 files of 10 MB in 10 device folders), from the
// scanned list to the written project folders, against reading every file twice with
// QFile::readAll. Reports time and peak resident memory of each.
#include "migrationwizard.h"
#include "scannedzulfile.h"
#include "benchfixtures.h"
#include "legacybench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Points at the QTemporaryDir on main's stack, set before the benchmarks run, so nothing may use
// it once main returns.
QTemporaryDir *g_dir = nullptr;
QString g_root;
QStringList g_files;
LegacyBench::Figures g_readAll;
LegacyBench::Figures g_run;

void BM_ReadAllBaseline(benchmark::State &state)
{
    LegacyBench::readAllBaseline(state, g_files, 2, g_readAll);
}

void BM_MigrationRun(benchmark::State &state)
{
    // Scanned once before the peak is reset, so neither the time nor the memory peak of the scan
    // counts towards the run.
    QList<ScannedZulFile> scanned;
    for (const QString &path : std::as_const(g_files))
        scanned.append(scanZulFile(path, 0));
    LegacyBench::resetPeak();
    g_run.baseKb = LegacyBench::statusKb("VmRSS:");
    double seconds = 0;
    int run = 0;
    int imported = 0;
    for (auto _ : state) {
        MigrationWizard wizard(nullptr);
        LegacyBench::addLegacyProject(wizard, g_root);
        // Set by hand so that the progress page can be started directly, without stepping through
        // the pages before it.
        wizard.scannedFiles = scanned;
        // The post-increment gives each iteration its own destination, out0 and then out1, so no
        // run meets the files of an earlier one; the clean-up below therefore uses run - 1.
        wizard.destinationPath = g_dir->path() + QStringLiteral("/out%1/Merovan").arg(run++);
        const auto start = std::chrono::steady_clock::now();
        // Only this call is timed for g_run; the wizard's construction counts in the benchmark's
        // own time alone. The figures cover just the work done before it returns, as stats is read
        // straight afterwards.
        wizard.page(MigrationWizard::MigrationProgressPageId)->initializePage();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        imported += wizard.stats.imported;
        state.PauseTiming();
        QDir(g_dir->path() + QStringLiteral("/out%1").arg(run - 1)).removeRecursively();
        state.ResumeTiming();
    }
    g_run.seconds = seconds / double(state.iterations());
    g_run.peakKb = LegacyBench::peakKb();
    state.counters["peak_MB"] = double(g_run.peakKb) / 1024.0;
    state.counters["imported"] = double(imported) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MigrationRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    BenchFixtures::isolateWidgetsRun(dir.path(), true);
    QApplication app(argc, argv);
    g_root = dir.path() + QStringLiteral("/legacy");
    g_files = LegacyBench::buildWarmTree(g_root);
    const int code = BenchFixtures::runBenchmarks(argc, argv);
    const long largestKb = QFileInfo(g_files.constFirst()).size() / 1024;
    std::printf("largest legacy file %ld kB\n", largestKb);
    // Has to follow runBenchmarks, during which the two benchmarks fill these figures.
    LegacyBench::printAgainstBaseline("run / two readAll passes", g_run, g_readAll);
    return code;
}
