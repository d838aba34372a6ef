// Answer collection: reassembling the largest frame from 20-byte notifications against
// appending the same pieces to one QByteArray, and the time from the completing notification
// to the waiting sender's wake-up against a bare condition-variable hand-over, each baseline
// timed in the same run.
#include "bleframeio.h"
#include "bleprotocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QList<QByteArray> largestFrameIn20ByteNotifications()
{
    QByteArray payload(BleProtocol::MaxPayloadSize, '\0');
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char((i * 131 + 7) & 0xFF);
    const QByteArray frame = BleProtocol::buildPacket(BleProtocol::CmdFileDownload, payload, 1, 1);
    QList<QByteArray> pieces;
    // mid() stops at the end of the frame, so the last piece may be shorter: 65535 bytes give 3276
    // pieces of 20 and one of 15.
    for (qsizetype at = 0; at < frame.size(); at += 20)
        pieces.append(frame.mid(at, 20));
    return pieces;
}

// range(0): 0 without log lines, 1 with the "RX CMD raw" line of every notification.
void BM_ReassembleVsAppend(benchmark::State &state)
{
    const QList<QByteArray> pieces = largestFrameIn20ByteNotifications();
    const bool withLog = state.range(0) != 0;
    double handlerSecs = 0;
    double appendSecs = 0;
    for (auto _ : state) {
        // A new state per iteration starts the reassembly afresh, and it is set up before t0 so
        // that its construction is not counted.
        BleResponseState response;
        response.keepLog = withLog;
        const auto t0 = Clock::now();
        for (const QByteArray &piece : pieces)
            bleRspInvoke(response, piece);
        const auto t1 = Clock::now();
        // Nothing is reserved for the plain array, so the baseline also pays for growing its
        // storage piece by piece.
        QByteArray plain;
        for (const QByteArray &piece : pieces)
            plain.append(piece);
        const auto t2 = Clock::now();
        // Checked after both timed sections. The handler must have reported completion and hold as
        // many bytes as the plain append; the contents are not compared.
        if (!response.ready || response.buffer.size() != plain.size())
            state.SkipWithError("frame not reassembled");
        benchmark::DoNotOptimize(plain.constData());
        handlerSecs += std::chrono::duration<double>(t1 - t0).count();
        appendSecs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["us"] = handlerSecs / n * 1e6;
    state.counters["append_us"] = appendSecs / n * 1e6;
    state.counters["ratio"] = handlerSecs / appendSecs;
    state.SetLabel(withLog ? "65535-byte frame, log on" : "65535-byte frame, log off");
}
BENCHMARK(BM_ReassembleVsAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values:
// with 2000 latencies that is index 1000. An empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One waiting thread, woken `rounds` times; `complete` makes the waited-for condition true
// under the lock the waiter sleeps with. Returns the wake-up latencies in microseconds.
template<typename Arm, typename Complete, typename Wait>
std::vector<double> wakeLatencies(int rounds, std::mutex &mutex, Arm arm, Complete complete, Wait wait)
{
    // Both round counters start at -1, which matches no round, so neither side can run ahead
    // before the other has reported round 0.
    std::atomic<int> armedRound{-1};
    std::atomic<int> wokenRound{-1};
    std::atomic<Clock::rep> wokeAt{0};
    std::thread waiter([&] {
        for (int round = 0; round < rounds; ++round) {
            std::unique_lock lock(mutex);
            // Arming happens under the lock, so the reset of the condition cannot overlap with a
            // completion that takes the same mutex.
            arm();
            armedRound = round;
            // The mutex is given up only inside the wait: whoever takes it next finds us asleep.
            wait(lock);
            // The time is stored before the round number. The main thread reads it only after
            // seeing that number, so it gets this round's time; in the reverse order it could pick
            // up the previous one. The mutex is held again here, so the latency includes getting
            // it back.
            wokeAt = Clock::now().time_since_epoch().count();
            wokenRound = round;
        }
    });
    std::vector<double> latencies;
    latencies.reserve(size_t(rounds));
    for (int round = 0; round < rounds; ++round) {
        // Completing before the waiter has armed would be lost, because arm() would then clear the
        // condition again and the waiter would sleep on.
        while (armedRound.load() != round)
            std::this_thread::yield();
        // Taken before complete(), so the latency covers the completing work itself as well as the
        // wake-up.
        const auto t0 = Clock::now();
        complete();
        while (wokenRound.load() != round)
            std::this_thread::yield();
        const auto woke = Clock::time_point(Clock::duration(wokeAt.load()));
        latencies.push_back(std::chrono::duration<double, std::micro>(woke - t0).count());
    }
    // The waiter uses the locals of this function by reference, so it has to end before they go
    // away.
    waiter.join();
    return latencies;
}

void BM_WakeUpAfterCompletingNotification(benchmark::State &state)
{
    constexpr int kRounds = 2000;
    const QByteArray frame = BleProtocol::buildPacket(BleProtocol::CmdRemoteControl, QByteArray(77, 'x'), 1, 1);
    // Everything but the last 20 bytes is put into the buffer while arming, so one notification
    // completes the frame in each round.
    const QByteArray head = frame.chopped(20);
    const QByteArray last = frame.right(20);
    double handlerMedian = 0;
    double bareMedian = 0;
    for (auto _ : state) {
        BleResponseState response;
        response.keepLog = true;
        const std::vector<double> handler = wakeLatencies(
            kRounds, response.mutex,
            [&] {
                response.buffer = head;
                response.ready = false;
                // Emptied each round so that log lines do not pile up over 2000 rounds.
                response.log.clear();
            },
            [&] { bleRspInvoke(response, last); },
            [&](std::unique_lock<std::mutex> &lock) { bleWaitForResponse(response, lock, 60000); });

        std::mutex mutex;
        std::condition_variable condition;
        bool flag = false;
        // The baseline follows the same arm, complete and wait steps, with a flag in place of the
        // frame. The predicate keeps a spurious wake-up from ending the wait early.
        const std::vector<double> bare = wakeLatencies(
            kRounds, mutex, [&] { flag = false; },
            [&] {
                std::lock_guard lock(mutex);
                flag = true;
                condition.notify_all();
            },
            [&](std::unique_lock<std::mutex> &lock) { condition.wait(lock, [&] { return flag; }); });
        // Medians keep a few scheduling delays from dominating. They are overwritten per
        // iteration, so the counters show the last of the three.
        handlerMedian = median(handler);
        bareMedian = median(bare);
    }
    state.counters["median_us"] = handlerMedian;
    state.counters["bare_median_us"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? handlerMedian / bareMedian : 0;
}
BENCHMARK(BM_WakeUpAfterCompletingNotification)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
