// Scan preview of a 1 GB legacy tree (100 files of 10 MB in 10 device folders) against reading
// every file once with QFile::readAll. Reports time and peak resident memory of each.
#include "migrationwizard.h"
#include "benchfixtures.h"
#include "legacybench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

QString g_root;
QStringList g_files;
LegacyBench::Figures g_readAll;
LegacyBench::Figures g_scan;

void BM_ReadAllBaseline(benchmark::State &state)
{
    LegacyBench::readAllBaseline(state, g_files, 1, g_readAll);
}

void BM_ScanPreview(benchmark::State &state)
{
    // Reset once before the loop, so the peak read after it is the highest of all iterations, not
    // an average.
    LegacyBench::resetPeak();
    g_scan.baseKb = LegacyBench::statusKb("VmRSS:");
    // The span runs over the whole loop, so building and destroying the wizard counts too; 6 s
    // over 3 iterations gives 2 s a scan.
    const auto start = std::chrono::steady_clock::now();
    int files = 0;
    for (auto _ : state) {
        MigrationWizard wizard(nullptr);
        LegacyBench::addLegacyProject(wizard, g_root);
        wizard.setStartId(MigrationWizard::ScanPreviewPageId);
        // Enters the start page and runs its initializePage without the wizard being shown, so the
        // start id has to be set first. The file count below sees only what was scanned before
        // this returns.
        wizard.restart();
        files += int(wizard.scannedFiles.size());
    }
    g_scan.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                     / double(state.iterations());
    g_scan.peakKb = LegacyBench::peakKb();
    state.counters["peak_MB"] = double(g_scan.peakKb) / 1024.0;
    state.counters["files"] = double(files) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanPreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    // Declared before the application and so destroyed after it: the folder is still there while
    // the application shuts down.
    QTemporaryDir dir;
    BenchFixtures::isolateWidgetsRun(dir.path(), false);
    QApplication app(argc, argv);
    g_root = dir.path() + QStringLiteral("/legacy");
    g_files = LegacyBench::buildWarmTree(g_root);
    const int code = BenchFixtures::runBenchmarks(argc, argv);
    LegacyBench::printAgainstBaseline("scan / readAll", g_scan, g_readAll);
    return code;
}
