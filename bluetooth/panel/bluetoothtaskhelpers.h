#pragma once

#include <QDebug>
#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <thread>

// Small helpers the panel's pool tasks share: log lines without quotes, pauses and elapsed times.
namespace BluetoothTask {

inline void info(const QString &text)
{
    qInfo().noquote() << text;
}

inline void warn(const QString &text)
{
    qWarning().noquote() << text;
}

inline void pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline QString ms(const QElapsedTimer &timer)
{
    return QString::number(timer.elapsed());
}

} // namespace BluetoothTask
