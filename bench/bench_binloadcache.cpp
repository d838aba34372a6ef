#include "benchstreams.h"
#include "binloadcache.h"
#include "gsmreaddatabuilder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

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

} // namespace

BENCHMARK_MAIN();
