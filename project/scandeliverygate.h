#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

// Pool tasks post their results through this gate. The results run on the target's thread in
// the order they were posted, a slice at a time: a flood of thousands of small results leaves
// the window room to paint and answer between slices. The manager's destructor closes the
// gate under the mutex, so no task can post to a manager that is being destroyed; what is
// still waiting is dropped then.
struct ScanDeliveryGate
{
    static constexpr qint64 kSliceMs = 8;

    QMutex mutex;
    QObject *target = nullptr;
    std::deque<std::function<void()>> waiting;
    bool drainQueued = false;

    template <typename F>
    void post(F &&function)
    {
        QMutexLocker lock(&mutex);
        if (!target)
            return;
        waiting.emplace_back(std::forward<F>(function));
        if (!drainQueued) {
            drainQueued = true;
            queueDrain();
        }
    }

    void close()
    {
        std::deque<std::function<void()>> dropped;
        {
            QMutexLocker lock(&mutex);
            target = nullptr;
            dropped.swap(waiting);
        }
    }

private:
    // Called with the mutex held. The target outlives the gate's use: a queued call to a
    // deleted target is dropped by Qt, and the target holds the gate.
    void queueDrain()
    {
        QMetaObject::invokeMethod(target, [this]() { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        QElapsedTimer slice;
        slice.start();
        for (;;) {
            std::function<void()> next;
            {
                QMutexLocker lock(&mutex);
                if (waiting.empty() || !target) {
                    drainQueued = false;
                    return;
                }
                if (slice.hasExpired(kSliceMs)) {
                    // The rest after what else is waiting, painting included (Qt posts it
                    // at a low priority, behind every queued call).
                    QTimer::singleShot(0, target, [this]() { drain(); });
                    return;
                }
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            next();
        }
    }
};
