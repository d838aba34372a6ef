// Migration run over a 1 GB legacy tree (100 files of 10 MB in 10 device folders), from the
// scanned list to the written project folders, against reading every file twice with
// QFile::readAll. Reports time and peak resident memory of each.
#include "migrationwizard.h"
#include "scannedzulfile.h"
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

QTemporaryDir *g_dir = nullptr;
QString g_root;
QStringList g_files;
double g_readAllSeconds = 0;
double g_scanSeconds = 0;
long g_readAllPeakKb = 0;
long g_scanPeakKb = 0;
long g_readAllBaseKb = 0;
long g_scanBaseKb = 0;

using LegacyBench::peakKb;
using LegacyBench::resetPeak;
using LegacyBench::statusKb;

void buildTree()
{
    g_root = g_dir->path() + QStringLiteral("/legacy");
    g_files = LegacyBench::buildTree(g_root);
}

void BM_ReadAllBaseline(benchmark::State &state)
{
    resetPeak();
    g_readAllBaseKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString &path : std::as_const(g_files)) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                const QByteArray data = file.readAll();
                bytes += data.size();
                benchmark::DoNotOptimize(data.constData());
            }
        }
    }
    g_readAllSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                       / double(state.iterations());
    g_readAllPeakKb = peakKb();
    state.counters["peak_MB"] = double(g_readAllPeakKb) / 1024.0;
    state.SetBytesProcessed(bytes);
}

void BM_MigrationRun(benchmark::State &state)
{
    QList<ScannedZulFile> scanned;
    for (const QString &path : std::as_const(g_files))
        scanned.append(scanZulFile(path, 0));
    resetPeak();
    g_scanBaseKb = statusKb("VmRSS:");
    double seconds = 0;
    int run = 0;
    int imported = 0;
    for (auto _ : state) {
        MigrationWizard wizard(nullptr);
        LegacyProjectEntry project;
        project.name = QStringLiteral("Legacy");
        project.path = g_root;
        project.exists = true;
        wizard.projects.append(project);
        wizard.scannedFiles = scanned;
        wizard.destinationPath = g_dir->path() + QStringLiteral("/out%1/Merovan").arg(run++);
        const auto start = std::chrono::steady_clock::now();
        wizard.page(MigrationWizard::MigrationProgressPageId)->initializePage();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        imported += wizard.stats.imported;
        state.PauseTiming();
        QDir(g_dir->path() + QStringLiteral("/out%1").arg(run - 1)).removeRecursively();
        state.ResumeTiming();
    }
    g_scanSeconds = seconds / double(state.iterations());
    g_scanPeakKb = peakKb();
    state.counters["peak_MB"] = double(g_scanPeakKb) / 1024.0;
    state.counters["imported"] = double(imported) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MigrationRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/data")));
    QApplication app(argc, argv);
    buildTree();
    // Both read from the page cache: one untimed pass first.
    for (const QString &path : std::as_const(g_files)) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        file.readAll();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const long largestKb = QFileInfo(g_files.constFirst()).size() / 1024;
    std::printf("largest legacy file %ld kB\n", largestKb);
    if (g_readAllSeconds > 0 && g_readAllPeakKb > 0)
        std::printf("run / two readAll passes: time %.2fx; peak resident %.2fx (%ld kB against %ld kB), "
                    "growth over the start %ld kB against %ld kB\n",
                    g_scanSeconds / g_readAllSeconds, double(g_scanPeakKb) / double(g_readAllPeakKb), g_scanPeakKb,
                    g_readAllPeakKb, g_scanPeakKb - g_scanBaseKb, g_readAllPeakKb - g_readAllBaseKb);
    return 0;
}
