#pragma once

// The monotonic clock of the Bluetooth operations; tests set the time by hand.

#include <QtGlobal>

#include <atomic>

class BleClock
{
public:
    virtual ~BleClock() = default;
    virtual qint64 nowMs() const = 0;

    // The process-wide steady clock.
    static const BleClock &steady();
};

class ManualBleClock : public BleClock
{
public:
    qint64 nowMs() const override { return m_now.load(); }
    void setNowMs(qint64 ms) { m_now.store(ms); }
    void advanceMs(qint64 ms) { m_now.fetch_add(ms); }

private:
    std::atomic<qint64> m_now{0};
};
