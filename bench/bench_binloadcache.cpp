#include "benchstreams.h"
#include "benchfixtures.h"
#include "binloadcache.h"
#include "gsmreaddatabuilder.h"
#include "pointlist.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A measurement read back from its cache file against decoding it from the .bin, same run.
void BM_CacheFileVsDecode(benchmark::State &state)
{
    QTemporaryDir dir;
    GsmReadDataBuilder().writeDeviceParams(dir.path());
    const QString bin = dir.filePath(QStringLiteral("Data - 15-01-2025_08-00-00.bin"));
    GsmReadDataBuilder::writeFile(bin, generatedStream(state.range(0) * 1024 * 1024));
    const QFileInfo info(bin);
    const qint64 size = info.size();
    const qint64 modified = fileLastModifiedMsecs(info);
    BinLoadCache cache;
    const BinDataLoader::Result decoded = BinDataLoader::loadBin(bin, {});
    cache.savePersistentBinCache(bin, size, modified, decoded);

    using Clock = std::chrono::steady_clock;
    double cacheSecs = 0;
    double decodeSecs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        BinDataLoader::Result fromCache;
        const bool hit = cache.loadPersistentBinCache(bin, size, modified, &fromCache);
        benchmark::DoNotOptimize(hit);
        const auto t1 = Clock::now();
        cacheSecs += std::chrono::duration<double>(t1 - t0).count();
        if (!hit || fromCache.times.size() != decoded.times.size()) {
            state.SkipWithError("cache file not used");
            break;
        }
        state.PauseTiming();
        const auto d0 = Clock::now();
        const BinDataLoader::Result again = BinDataLoader::loadBin(bin, {});
        benchmark::DoNotOptimize(again.ok);
        decodeSecs += std::chrono::duration<double>(Clock::now() - d0).count();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["cache_ms"] = cacheSecs / n * 1000;
    state.counters["decode_ms"] = decodeSecs / n * 1000;
    state.counters["cache_vs_decode"] = cacheSecs / decodeSecs;
    state.counters["stored_points"] = double(decoded.times.size());
    state.counters["cache_file_MiB"] = double(QFileInfo(persistentBinCachePath(bin)).size()) / 1048576.0;
}
BENCHMARK(BM_CacheFileVsDecode)->Arg(50)->Unit(benchmark::kMillisecond);

const char kChildFlag[] = "--first-load";

// In a child process: two fresh lists of count doubles, their pages handed over as the cache
// loader gets them, each then filled with one read of count doubles' bytes from a file in the
// page cache; prints seconds. The floor of a first load that copies both lists from the file:
// the kernel's fresh pages and one copy.
int firstFloor(qsizetype count, const char *file)
{
    using Clock = std::chrono::steady_clock;
    const size_t bytes = size_t(count) * sizeof(double);
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    const auto t0 = Clock::now();
    PointList lists[2] = {PointList::uninitialized(count), PointList::uninitialized(count)};
    for (int i = 0; i < 2; ++i) {
        if (lists[i].size() != count
            || ::pread(fd, lists[i].data(), bytes, off_t(i) * off_t(bytes)) != ssize_t(bytes))
            return 1;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    std::printf("%.9f\n", secs);
    return 0;
}

// In a child process: the first load of bin, from its cache file or decoded; prints seconds.
int firstLoad(const QString &mode, const QString &bin)
{
    const QFileInfo info(bin);
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    BinDataLoader::Result r;
    bool ok = false;
    if (mode == QLatin1String("cache")) {
        BinLoadCache cache;
        ok = cache.loadPersistentBinCache(bin, info.size(), fileLastModifiedMsecs(info), &r);
    } else {
        r = BinDataLoader::loadBin(bin, {});
        ok = r.ok;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%.9f\n", ok ? secs : -1.0);
    return ok ? 0 : 1;
}

// mode: "cache", "decode", or "floor" with the number of stored points as bin and a file to read.
double childLoad(const QString &mode, const QString &bin, const QString &file = {})
{
    QProcess child;
    QStringList arguments{QString::fromLatin1(kChildFlag), mode, bin};
    if (!file.isEmpty())
        arguments.append(file);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    bool ok = false;
    const double secs = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? secs : -1.0;
}

// The first load in a fresh process, from the cache file against decoding, each in a child of
// its own; the files are in the page cache for both. "floor_ms": what a third child spends on
// two fresh lists of that many points and one copy of their bytes from a file, which no load
// copying both lists can go below (times stored as runs are written out instead, which can);
// "floor_vs_decode" is that floor's ratio and "beyond_floor_ms" what the cache load spends
// above it.
void BM_FirstLoadInFreshProcess(benchmark::State &state)
{
    QTemporaryDir dir;
    GsmReadDataBuilder().writeDeviceParams(dir.path());
    const QString bin = dir.filePath(QStringLiteral("Data - 15-01-2025_08-00-00.bin"));
    GsmReadDataBuilder::writeFile(bin, generatedStream(state.range(0) * 1024 * 1024));
    const QFileInfo info(bin);
    const BinDataLoader::Result decoded = BinDataLoader::loadBin(bin, {});
    BinLoadCache().savePersistentBinCache(bin, info.size(), fileLastModifiedMsecs(info), decoded);
    childLoad(QStringLiteral("cache"), bin);
    childLoad(QStringLiteral("decode"), bin);

    // Medians: a child now and then meets a busy machine.
    const QString points = QString::number(decoded.times.size());
    std::vector<double> cacheSecs;
    std::vector<double> decodeSecs;
    std::vector<double> floorSecs;
    for (auto _ : state) {
        const double c = childLoad(QStringLiteral("cache"), bin);
        const double d = childLoad(QStringLiteral("decode"), bin);
        const double t = childLoad(QStringLiteral("floor"), points, bin);
        if (c < 0 || d < 0 || t < 0) {
            state.SkipWithError("a child load failed");
            return;
        }
        cacheSecs.push_back(c);
        decodeSecs.push_back(d);
        floorSecs.push_back(t);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["cache_ms"] = median(cacheSecs) * 1000;
    state.counters["decode_ms"] = median(decodeSecs) * 1000;
    state.counters["cache_vs_decode"] = median(cacheSecs) / median(decodeSecs);
    const double floor = median(floorSecs);
    state.counters["floor_ms"] = floor * 1000;
    state.counters["floor_vs_decode"] = floor / median(decodeSecs);
    state.counters["beyond_floor_ms"] = (median(cacheSecs) - floor) * 1000;
}
BENCHMARK(BM_FirstLoadInFreshProcess)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], kChildFlag) == 0 && std::strcmp(argv[2], "floor") == 0)
        return firstFloor(qsizetype(std::atoll(argv[3])), argv[4]);
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return firstLoad(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
