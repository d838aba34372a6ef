/*
 * Puts a thin layer between a BLE session and the simulator, so that a test can see how a session
 * closes and make chosen writes fail. CountingBackend opens devices through SimulatedBackend and
 * wraps each in a CountingDevice, which forwards to the real simulated one. All the wrappers of
 * one backend share its DeviceCounters, so a test reads and sets them on the backend without
 * holding a device.
 */
#pragma once

// What the session tests share: short waits, and a simulated backend whose devices count the
// calls that only a close makes and can be told to refuse writes to some characteristics.

#include "bleoperationstesting.h"
#include "blesession.h"
#include "bletext.h"
#include "simulatedbackend.h"

#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>

namespace BleSessionTesting {

constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

inline QString addressText()
{
    return bluetoothAddressText(kAddress);
}

// Starts from the short scan times and cuts the session's own pauses to zero, except for 5 ms
// between sends.
inline BleTiming sessionTiming()
{
    BleTiming timing = BleOperationsTesting::fastTiming();
    timing.uncachedRetryPauseMs = 0;
    timing.pendingSubscribePauseMs = 0;
    timing.setupPauseMs = 0;
    timing.sendPauseMs = 5;
    return timing;
}

// Calls may come from other threads than the test's, hence the atomic counts. The set has no such
// protection of its own: hold `mutex` to change `refusedWrites` while a device may be writing.
struct DeviceCounters
{
    std::atomic<int> unsubscribes{0};
    std::atomic<int> configurationsOff{0};
    std::mutex mutex;
    QSet<int> refusedWrites;
};

// Passes every call on to the simulated device, counting some and refusing the writes to the
// characteristics listed in `refusedWrites`.
class CountingDevice : public BleDevice
{
public:
    // Shares ownership of both, so the counters stay valid for a device that outlives its backend.
    CountingDevice(std::shared_ptr<BleDevice> inner, std::shared_ptr<DeviceCounters> counters)
        : m_inner(std::move(inner)), m_counters(std::move(counters))
    {
    }

    QString deviceId() const override { return m_inner->deviceId(); }
    quint64 address() const override { return m_inner->address(); }
    QString name() const override { return m_inner->name(); }
    BleAccessResult requestAccess(int timeoutMs) override { return m_inner->requestAccess(timeoutMs); }
    BleServicesResult services(const QUuid &uuid, bool cached, int timeoutMs) override
    {
        return m_inner->services(uuid, cached, timeoutMs);
    }
    BleAccessResult requestServiceAccess(int service, int timeoutMs) override
    {
        return m_inner->requestServiceAccess(service, timeoutMs);
    }
    BleCharacteristicsResult characteristics(int service, bool cached, int timeoutMs) override
    {
        return m_inner->characteristics(service, cached, timeoutMs);
    }
    BleReadResult read(int characteristic, int timeoutMs) override { return m_inner->read(characteristic, timeoutMs); }
    BleWriteResult writeClientConfiguration(int characteristic, int value, int timeoutMs) override
    {
        // Only switching notifications or indications off is counted; switching them on passes
        // through uncounted.
        if (value == BleClientConfiguration::None)
            ++m_counters->configurationsOff;
        return m_inner->writeClientConfiguration(characteristic, value, timeoutMs);
    }
    BleWriteResult write(int characteristic, const QByteArray &bytes, bool withoutResponse, int timeoutMs) override
    {
        {
            // The inner braces release the lock before the write is forwarded, so a slow write
            // does not block a test that changes the set.
            std::lock_guard lock(m_counters->mutex);
            if (m_counters->refusedWrites.contains(characteristic)) {
                BleWriteResult refused;
                // The call itself succeeds and the refusal is in the status, so callers must look
                // at both. The simulated device never sees these bytes, and its write log does not
                // show them.
                refused.ok = true;
                refused.status = BleGattStatus::AccessDenied;
                return refused;
            }
        }
        return m_inner->write(characteristic, bytes, withoutResponse, timeoutMs);
    }
    BleSubscribeResult subscribe(int characteristic, NotificationCallback callback) override
    {
        return m_inner->subscribe(characteristic, std::move(callback));
    }
    void unsubscribe(quint64 token) override
    {
        // Counts calls, whether or not the token is still known to the device.
        ++m_counters->unsubscribes;
        m_inner->unsubscribe(token);
    }
    bool connected() override { return m_inner->connected(); }

private:
    std::shared_ptr<BleDevice> m_inner;
    std::shared_ptr<DeviceCounters> m_counters;
};

class CountingBackend : public SimulatedBackend
{
public:
    explicit CountingBackend(const BleClock &clock = BleClock::steady())
        : SimulatedBackend(clock)
    {
    }

    // One set for the backend's whole life: the counts add up over all devices and reopenings, so
    // a test of a second close must compare with the earlier value.
    std::shared_ptr<DeviceCounters> counters = std::make_shared<DeviceCounters>();

    BleOpenResult openById(const QString &deviceId, int timeoutMs) override
    {
        return wrap(SimulatedBackend::openById(deviceId, timeoutMs));
    }
    BleOpenResult openByAddress(quint64 address, int addressType, int timeoutMs) override
    {
        return wrap(SimulatedBackend::openByAddress(address, addressType, timeoutMs));
    }

private:
    // A failed open has no device to wrap and is returned unchanged, error included. On success
    // only the device pointer is replaced.
    BleOpenResult wrap(BleOpenResult opened)
    {
        if (opened.device)
            opened.device = std::make_shared<CountingDevice>(opened.device, counters);
        return opened;
    }
};

} // namespace BleSessionTesting
