// The panel's screen objects: a 65,516-byte screen parsed and turned into the view's rows,
// against parsing it alone, timed in the same run. Goal: well inside one poll (< 5 ms).
// 0: a small screen, 1: the largest screen polled again unchanged, 2: the largest screen with
// every object's text changed on each poll.
#include "benchrcscreen.h"
#include "bluetoothqmlcontroller.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalUs = 5000;

void BM_ApplyScreenVsParse(benchmark::State &state)
{
    // 0: the 77-byte screen of a button, a field, battery and error; 1: the largest screen.
    const QByteArray other = largeRcScreen(true);
    const QByteArray payload = state.range(0) == 0
        ? QByteArray::fromHex("001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00"
                              "001F11000102000A0028005000100020202000FFFFFF00010000000031322E3500"
                              "0003123701"
                              "00051300000100")
        : largeRcScreen();
    BluetoothQmlController controller(nullptr);
    double applySecs = 0;
    double parseSecs = 0;
    bool second = false;
    for (auto _ : state) {
        const QByteArray &shown = state.range(0) == 2 && second ? other : payload;
        second = !second;
        const auto t0 = Clock::now();
        controller.applyRcScreen(shown);
        benchmark::DoNotOptimize(controller.rcMaxX());
        const auto t1 = Clock::now();
        const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(shown);
        benchmark::DoNotOptimize(screen.objects.size());
        applySecs += std::chrono::duration<double>(t1 - t0).count();
        parseSecs += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["us"] = applySecs / n * 1e6;
    state.counters["parse_us"] = parseSecs / n * 1e6;
    state.counters["ratio"] = applySecs / parseSecs;
    state.counters["of_goal"] = applySecs / n * 1e6 / kGoalUs;
    state.counters["objects"] = double(controller.rcObjects().size());
    state.SetLabel(QStringLiteral("%1-byte screen").arg(payload.size()).toStdString());
}
BENCHMARK(BM_ApplyScreenVsParse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
