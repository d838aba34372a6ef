/*
 * Measures how fast a raw measurement stream is decoded in memory and how much heap loading the
 * same kind of stream from a file takes. Both benchmarks get their size in MiB as the argument and
 * generate the data before the timed loop. Speed is judged against a plain copy of the bytes,
 * memory against a budget computed from the number of stored points and the file size.
 */
#include "benchmemory.h"
#include "benchstreams.h"
#include "bindataloader.h"
#include "gsmreaddatabuilder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

// Heap accounting for the peak-memory figure: every allocation of the process passes here.

namespace {

const GSM_READ_DATA &header()
{
    static const GSM_READ_DATA h = GsmReadDataBuilder().calibration(0, 1000000).build();
    return h;
}

// Decode of a generated stream against a memcpy of the same bytes, timed in the same run.
void BM_DecodeVsMemcpy(benchmark::State &state)
{
    const qint64 bytes = state.range(0) * 1024 * 1024;
    const QByteArray data = generatedStream(bytes);
    std::vector<char> target(size_t(data.size()));
    // An untimed first copy, so that the first measured one already finds both buffers in use.
    std::memcpy(target.data(), data.constData(), size_t(data.size()));

    using Clock = std::chrono::steady_clock;
    double decodeSecs = 0;
    double copySecs = 0;
    quint64 points = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Created inside the timed section, so allocating the decoded lists counts as decoding. It
        // is destroyed after the last clock read, outside decode_ms.
        BinDataLoader::Result r;
        const bool ok = parseRawMeasurementStream(data, header(), r, {});
        benchmark::DoNotOptimize(ok);
        const auto t1 = Clock::now();
        decodeSecs += std::chrono::duration<double>(t1 - t0).count();
        points = r.pointCount;
        // The library's timer is stopped during the copy, so its time column leaves the copy out;
        // the copy is timed by the separate clock.
        state.PauseTiming();
        const auto c0 = Clock::now();
        std::memcpy(target.data(), data.constData(), size_t(data.size()));
        benchmark::ClobberMemory();
        copySecs += std::chrono::duration<double>(Clock::now() - c0).count();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decodeSecs / n * 1000;
    state.counters["memcpy_ms"] = copySecs / n * 1000;
    state.counters["ratio"] = decodeSecs / copySecs;
    state.counters["points"] = double(points);
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}
BENCHMARK(BM_DecodeVsMemcpy)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// Peak heap of loadBin (the read window plus the decoded lists) against the budget of the
// decoded lists with a quarter to spare plus the whole file.
void BM_LoadBinPeakMemory(benchmark::State &state)
{
    const qint64 bytes = state.range(0) * 1024 * 1024;
    QTemporaryDir dir;
    GsmReadDataBuilder().writeDeviceParams(dir.path());
    const QString bin = dir.filePath(QStringLiteral("Data - 15-01-2025_08-00-00.bin"));
    // Stays allocated throughout, but it exists before the starting level is read and so does not
    // count towards the peak.
    const QByteArray data = generatedStream(bytes);
    GsmReadDataBuilder::writeFile(bin, data);

    long long peak = 0;
    qint64 stored = 0;
    for (auto _ : state) {
        // Level first, then the reset: the peak then belongs to this iteration's load alone.
        const long long before = BenchMemory::current();
        BenchMemory::resetPeak();
        BinDataLoader::Result r = BinDataLoader::loadBin(bin, {});
        benchmark::DoNotOptimize(r.ok);
        peak = BenchMemory::peak() - before;
        stored = r.times.size();
    }
    // Counts 16 bytes per stored point. One million points from a 10 MiB file give 20,000,000 +
    // 10,485,760 = 30,485,760 bytes.
    const double budget = 1.25 * double(stored) * 16 + double(data.size());
    state.counters["stored_points"] = double(stored);
    state.counters["peak_MiB"] = double(peak) / 1048576.0;
    // At least 1 as divisor, so an empty result does not divide by zero.
    state.counters["bytes_per_point"] = double(peak) / double(qMax<qint64>(1, stored));
    state.counters["peak_vs_budget"] = double(peak) / budget;
}
BENCHMARK(BM_LoadBinPeakMemory)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
