#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

// Pool tasks post their results through this gate. The results run on the target's thread in
// the order they were posted, a slice at a time: a flood of thousands of small results leaves
// the window room to paint and answer between slices. A slice runs longer when the window's
// own work between two slices grows (a tree of many thousands of rows is laid out again at
// every paint after a change), so that the results are not held up mostly by layouts. The
// manager's destructor closes the gate under the mutex, so no task can post to a manager that
// is being destroyed; what is still waiting is dropped then.
struct ScanDeliveryGate
{
    static constexpr qint64 kSliceMs = 8;
    static constexpr qint64 kMaxSliceMs = 100;

    // How long one slice may run at least; at least one result runs per slice.
    qint64 sliceMs = kSliceMs;
    // A slice may run workPerRest times as long as the time between the last slice and it,
    // up to maxSliceMs.
    qint64 workPerRest = 2;
    qint64 maxSliceMs = kMaxSliceMs;
    // Counts the slices, and true while one runs (both on the target's thread only): a result
    // can tell whether it runs in the same slice as an earlier one.
    quint64 slices = 0;
    bool draining = false;
    QMutex mutex;
    QObject *target = nullptr;
    std::deque<std::function<void()>> waiting;
    bool drainQueued = false;
    // Since the end of the last slice, while more results wait (on the target's thread only).
    QElapsedTimer rest;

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
        QMetaObject::invokeMethod(target, [this]() { drainAfterTheRest(); }, Qt::QueuedConnection);
    }

    // A timer runs after the queued calls and events, painting included (Qt posts painting at
    // a low priority, behind every queued call; a zero-time single shot would be one of them).
    void drainAfterTheRest()
    {
        QTimer::singleShot(1, Qt::PreciseTimer, target, [this]() { drain(); });
    }

    void drain()
    {
        QElapsedTimer slice;
        slice.start();
        const qint64 budget =
            rest.isValid() ? std::clamp(workPerRest * rest.elapsed(), sliceMs, std::max(sliceMs, maxSliceMs)) : sliceMs;
        ++slices;
        draining = true;
        for (bool first = true;; first = false) {
            std::function<void()> next;
            {
                QMutexLocker lock(&mutex);
                if (waiting.empty() || !target) {
                    drainQueued = false;
                    draining = false;
                    rest.invalidate();
                    return;
                }
                if (!first && slice.elapsed() >= budget) {
                    draining = false;
                    rest.start();
                    drainAfterTheRest();
                    return;
                }
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            next();
        }
    }
};
