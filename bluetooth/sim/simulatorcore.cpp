#include "simulatorcore.h"

SimulatorCore::SimulatorCore(const BleClock &clock)
    : m_clock(clock)
{
    m_delivery = std::thread([this] { deliveryLoop(); });
}

SimulatorCore::~SimulatorCore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // Loops still running deliver through the gate, which must stay valid until they end.
    for (std::thread &loop : m_loops)
        loop.join();
    m_advertisements.removeAll();
    if (m_delivery.get_id() == std::this_thread::get_id())
        m_delivery.detach();
    else
        m_delivery.join();
}

bool SimulatorCore::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] { return m_cancelled || m_stopping; });
    return !m_cancelled;
}

bool SimulatorCore::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void SimulatorCore::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

void SimulatorCore::schedule(int delayMs, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, delayMs));
        m_queue.emplace(std::make_pair(due, ++m_sequence), std::move(task));
    }
    m_wake.notify_all();
}

void SimulatorCore::startLoop(std::function<int()> step)
{
    std::lock_guard lock(m_mutex);
    m_loops.emplace_back([this, step = std::move(step)] {
        for (;;) {
            const int interval = step();
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(qMax(1, interval)), [this] { return m_stopping; }))
                return;
        }
    });
}

void SimulatorCore::deliveryLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_queue.begin()->first.first;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> task = std::move(m_queue.begin()->second);
        m_queue.erase(m_queue.begin());
        lock.unlock();
        task();
        lock.lock();
    }
}
