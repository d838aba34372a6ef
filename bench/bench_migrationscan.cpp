// Scan preview of a 1 GB legacy tree (100 files of 10 MB in 10 device folders) against reading
// every file once with QFile::readAll. Reports time and peak resident memory of each.
#include "migrationwizard.h"
#include "legacybench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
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
        for (const QString &path : std::as_const(g_files)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QByteArray data = file.readAll();
            bytes += data.size();
            benchmark::DoNotOptimize(data.constData());
        }
    }
    g_readAllSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                       / double(state.iterations());
    g_readAllPeakKb = peakKb();
    state.counters["peak_MB"] = double(g_readAllPeakKb) / 1024.0;
    state.SetBytesProcessed(bytes);
}

void BM_ScanPreview(benchmark::State &state)
{
    resetPeak();
    g_scanBaseKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    int files = 0;
    for (auto _ : state) {
        MigrationWizard wizard(nullptr);
        LegacyProjectEntry project;
        project.name = QStringLiteral("Legacy");
        project.path = g_root;
        project.exists = true;
        wizard.projects.append(project);
        wizard.setStartId(MigrationWizard::ScanPreviewPageId);
        wizard.restart();
        files += int(wizard.scannedFiles.size());
    }
    g_scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                    / double(state.iterations());
    g_scanPeakKb = peakKb();
    state.counters["peak_MB"] = double(g_scanPeakKb) / 1024.0;
    state.counters["files"] = double(files) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_ReadAllBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanPreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    g_dir = &dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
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
    if (g_readAllSeconds > 0 && g_readAllPeakKb > 0)
        std::printf("scan / readAll: time %.2fx; peak resident %.2fx (%ld kB against %ld kB), "
                    "growth over the start %ld kB against %ld kB\n",
                    g_scanSeconds / g_readAllSeconds, double(g_scanPeakKb) / double(g_readAllPeakKb), g_scanPeakKb,
                    g_readAllPeakKb, g_scanPeakKb - g_scanBaseKb, g_readAllPeakKb - g_readAllBaseKb);
    return 0;
}
