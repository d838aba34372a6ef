#pragma once

// Shared by the migration benchmarks: a generated legacy tree and the process's resident size.

#include "zulfilebuilder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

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

} // namespace LegacyBench
