// Bluetooth codec: CRC throughput and screen parsing, each against a memcpy of the same bytes
// timed in the same run.
#include "benchrcscreen.h"
#include "bleprotocol.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Byte i is (i * 131 + 7) mod 256, so the data starts 7, 138, 13. Because 131 is odd, all 256
// values occur before the pattern repeats, and each run gets identical input.
QByteArray buffer(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xFF);
    return data;
}

// The four hex fragments join to 32 + 33 + 5 + 7 = 77 bytes, the size that the label in
// BM_ParseScreenVsMemcpy states as fixed text.
QByteArray smallScreen()
{
    return QByteArray::fromHex("001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00"
                               "001F11000102000A0028005000100020202000FFFFFF00010000000031322E3500"
                               "0003123701"
                               "00051300000100");
}

// Work and copy are timed with separate clock reads inside one iteration, so the library's own
// time column covers both together and only the counters tell them apart. The callable has to keep
// its own result alive, as both callers do with DoNotOptimize.
template<typename Work>
void againstMemcpy(benchmark::State &state, const QByteArray &data, Work work)
{
    std::vector<char> target(size_t(data.size()));
    double workSecs = 0;
    double copySecs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        std::memcpy(target.data(), data.constData(), size_t(data.size()));
        // Without these two barriers the compiler could drop the copy, since nothing reads the
        // target.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        workSecs += std::chrono::duration<double>(t1 - t0).count();
        copySecs += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["us"] = workSecs / n * 1e6;
    state.counters["memcpy_us"] = copySecs / n * 1e6;
    state.counters["ratio"] = workSecs / copySecs;
    // Decimal megabytes: 65535 bytes in 65.535 us give 1000 MB/s.
    state.counters["MB_per_s"] = double(data.size()) * n / workSecs / 1e6;
}

void BM_Crc16VsMemcpy(benchmark::State &state)
{
    const QByteArray data = buffer(int(state.range(0)));
    againstMemcpy(state, data, [&data] {
        benchmark::DoNotOptimize(
            BleProtocol::crc16(reinterpret_cast<const quint8 *>(data.constData()), int(data.size())));
    });
}
BENCHMARK(BM_Crc16VsMemcpy)->Arg(65535)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ParseScreenVsMemcpy(benchmark::State &state)
{
    const QByteArray data = state.range(0) == 0 ? smallScreen() : largeRcScreen();
    againstMemcpy(state, data, [&data] {
        const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(data);
        benchmark::DoNotOptimize(screen.objects.size());
    });
    state.SetLabel(state.range(0) == 0 ? "77-byte screen" : "65516-byte screen");
}
BENCHMARK(BM_ParseScreenVsMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
