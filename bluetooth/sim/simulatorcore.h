#pragma once

// What the simulated backend and the devices it opens share: one lock and wake-up for every
// wait, the cancel flag, the thread that delivers answers after their latency, and the
// advertisement registrations. Shared by pointer so that an open device may outlive its backend.

#include "blecallbackgate.h"
#include "bleclock.h"
#include "bletypes.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SimulatorCore
{
public:
    explicit SimulatorCore(const BleClock &clock);
    ~SimulatorCore();

    SimulatorCore(const SimulatorCore &) = delete;
    SimulatorCore &operator=(const SimulatorCore &) = delete;

    const BleClock &clock() const { return m_clock; }

    // Waits `ms`; false when cancelled before or meanwhile.
    bool pause(int ms);
    bool cancelled() const;
    void cancel();

    // Runs `task` on the delivery thread after `delayMs`, after every task due earlier or at
    // the same time that was scheduled before it.
    void schedule(int delayMs, std::function<void()> task);

    // Starts a thread that calls `step` and then waits the interval it returns, until the core stops.
    void startLoop(std::function<int()> step);

    BleCallbackGate<BleAdvertisement> &advertisements() { return m_advertisements; }

private:
    // Owned jointly with the delivery thread: the last open device may be released by an
    // answer's callback, on that thread, and the thread must then outlive the core.
    struct Delivery
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        quint64 sequence = 0;
        std::map<std::pair<std::chrono::steady_clock::time_point, quint64>, std::function<void()>> queue;
    };
    static void deliveryLoop(const std::shared_ptr<Delivery> &delivery);

    const BleClock &m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    bool m_stopping = false;
    std::shared_ptr<Delivery> m_deliveryState;
    BleCallbackGate<BleAdvertisement> m_advertisements;
    std::thread m_delivery;
    std::vector<std::thread> m_loops;
};
