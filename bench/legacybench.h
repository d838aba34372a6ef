#pragma once

// Shared by the migration benchmarks: a generated legacy tree, the process's resident size,
// the readAll baseline and the figures printed against it.

#include "migrationwizard.h"
#include "zulfilebuilder.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace LegacyBench {

// The samples of one 10 MB file: 16 bytes each.
constexpr int kSamples = 655000;

// 100 files of 10 MB in 10 device folders below root; returns their paths.
inline QStringList buildTree(const QString &root)
{
    QStringList files;
    for (int f = 0; f < 100; ++f) {
        ZulFileBuilder builder;
        builder.place(quint32(f / 10 + 1), "Hall").channel(quint32(f % 10 + 1), "Pump");
        builder.block(ZulFileBuilder::Block().reference(2020, 5, 6, 7, 8, 9).interval(1, 2).ramp(kSamples, 8, 1.0, 0.25));
        const QString folder = root + QStringLiteral("/Device %1").arg(f / 10);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/m%1.zul").arg(f, 3, 10, QLatin1Char('0'));
        builder.write(path);
        files << path;
    }
    return files;
}

// Resets the peak resident size of this process to its present size.
inline void resetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "5", 1);
        ::close(fd);
    }
}

inline long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline long peakKb()
{
    return statusKb("VmHWM:");
}

// Reads every file once with QFile::readAll; the bytes read.
inline qint64 readEveryFile(const QStringList &files)
{
    qint64 bytes = 0;
    for (const QString &path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray data = file.readAll();
        bytes += data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    return bytes;
}

// The tree of buildTree(), read once untimed so that every timed reading comes from the page cache.
inline QStringList buildWarmTree(const QString &root)
{
    const QStringList files = buildTree(root);
    readEveryFile(files);
    return files;
}

// Time per iteration, peak resident size and resident size at the start of one benchmark.
struct Figures
{
    double seconds = 0;
    long peakKb = 0;
    long baseKb = 0;
};

// The baseline: passes readings of every file per iteration.
inline void readAllBaseline(benchmark::State &state, const QStringList &files, int passes, Figures &figures)
{
    resetPeak();
    figures.baseKb = statusKb("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < passes; ++pass)
            bytes += readEveryFile(files);
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                      / double(state.iterations());
    figures.peakKb = peakKb();
    state.counters["peak_MB"] = double(figures.peakKb) / 1024.0;
    state.SetBytesProcessed(bytes);
}

// A wizard's one project: the legacy tree at root.
inline void addLegacyProject(MigrationWizard &wizard, const QString &root)
{
    LegacyProjectEntry project;
    project.name = QStringLiteral("Legacy");
    project.path = root;
    project.exists = true;
    wizard.projects.append(project);
}

// The ratio line of what against the baseline measured in the same run.
inline void printAgainstBaseline(const char *what, const Figures &measured, const Figures &baseline)
{
    if (baseline.seconds > 0 && baseline.peakKb > 0)
        std::printf("%s: time %.2fx; peak resident %.2fx (%ld kB against %ld kB), "
                    "growth over the start %ld kB against %ld kB\n",
                    what, measured.seconds / baseline.seconds, double(measured.peakKb) / double(baseline.peakKb),
                    measured.peakKb, baseline.peakKb, measured.peakKb - measured.baseKb,
                    baseline.peakKb - baseline.baseKb);
}

} // namespace LegacyBench
