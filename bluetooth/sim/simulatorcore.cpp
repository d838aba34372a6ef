/*
 * Runs the delayed answers and periodic loops of the simulated backend on threads of its own.
 * Tasks given to schedule wait in a queue sorted by due time, and the delivery thread runs them
 * one at a time. Loops and pauses share m_mutex and m_wake, while the queue has its own lock in
 * Delivery, so a scheduled task never holds up a pause. Destruction raises both stop flags, joins
 * the loops, empties the gate and only then parts with the delivery thread.
 */
#include "simulatorcore.h"

SimulatorCore::SimulatorCore(const BleClock &clock)
    : m_clock(clock), m_deliveryState(std::make_shared<Delivery>())
{
    // The thread captures the shared state and not this, so it can finish after the core is gone.
    m_delivery = std::thread([state = m_deliveryState] { deliveryLoop(state); });
}

SimulatorCore::~SimulatorCore()
{
    {
        // The flag changes under the lock, so a thread between its check and its sleep cannot miss
        // the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    {
        std::lock_guard lock(m_deliveryState->mutex);
        m_deliveryState->stopping = true;
        m_deliveryState->queue.clear();
    }
    m_deliveryState->wake.notify_all();
    // Loops still running deliver through the gate, which must stay valid until they end.
    for (std::thread &loop : m_loops)
        loop.join();
    m_advertisements.removeAll();
    // A task may release the last reference to the core, and then this runs on the delivery
    // thread, which cannot join itself. Detached, it sees stopping and ends by its own share of
    // the state.
    if (m_delivery.get_id() == std::this_thread::get_id())
        m_delivery.detach();
    else
        m_delivery.join();
}

bool SimulatorCore::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before the first wait, and nothing resets m_cancelled, so after a
    // cancel each later pause returns at once.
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
    Delivery &d = *m_deliveryState;
    {
        std::lock_guard lock(d.mutex);
        if (d.stopping)
            return;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, delayMs));
        // The sequence number keeps keys unique: two tasks with the same due time are both stored
        // and run in the order they were scheduled.
        d.queue.emplace(std::make_pair(due, ++d.sequence), std::move(task));
    }
    d.wake.notify_all();
}

void SimulatorCore::startLoop(std::function<int()> step)
{
    std::lock_guard lock(m_mutex);
    m_loops.emplace_back([this, step = std::move(step)] {
        // step runs without m_mutex, so it may call pause or cancelled itself.
        for (;;) {
            const int interval = step();
            std::unique_lock lock(m_mutex);
            // cancel wakes this wait too, but only m_stopping ends the loop. The minimum of 1 ms
            // keeps a step that returns 0 from spinning.
            if (m_wake.wait_for(lock, std::chrono::milliseconds(qMax(1, interval)), [this] { return m_stopping; }))
                return;
        }
    });
}

void SimulatorCore::deliveryLoop(const std::shared_ptr<Delivery> &delivery)
{
    Delivery &d = *delivery;
    std::unique_lock lock(d.mutex);
    while (!d.stopping) {
        if (d.queue.empty()) {
            d.wake.wait(lock);
            continue;
        }
        const auto due = d.queue.begin()->first.first;
        // Each wake-up looks at the head again: with a task due in 50 ms waiting, one scheduled
        // for 10 ms becomes the new head and is waited for instead.
        if (std::chrono::steady_clock::now() < due) {
            d.wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> task = std::move(d.queue.begin()->second);
        d.queue.erase(d.queue.begin());
        lock.unlock();
        task();
        // The task's captures may hold the last reference to the core: let them go unlocked.
        task = nullptr;
        lock.lock();
    }
}
