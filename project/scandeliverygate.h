#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>

#include <utility>

// Pool tasks post their results through this gate. The manager's destructor closes it
// under the mutex, so no task can post to a manager that is being destroyed; what was
// posted before is dropped by Qt together with the receiver.
struct ScanDeliveryGate
{
    QMutex mutex;
    QObject *target = nullptr;

    template <typename F>
    void post(F &&function)
    {
        QMutexLocker lock(&mutex);
        if (target)
            QMetaObject::invokeMethod(target, std::forward<F>(function), Qt::QueuedConnection);
    }

    void close()
    {
        QMutexLocker lock(&mutex);
        target = nullptr;
    }
};
