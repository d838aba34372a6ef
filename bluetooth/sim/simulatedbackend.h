/*
 * Puts simulated devices behind the BleBackend interface, so that scanning, opening and pairing
 * can run without a radio. Devices are added first; the overridden calls then find them by address
 * or id, and both ways of opening meet in open().
 */
#pragma once

// The backend of simulated Vek devices: each device advertises from a thread of its own while
// the backend lives; answers arrive from the backend's delivery thread after their latency.

#include "blebackend.h"
#include "bleclock.h"
#include "simulatedvekbledevice.h"

#include <QList>

#include <memory>
#include <mutex>

class SimulatorCore;

class SimulatedBackend : public BleBackend
{
public:
    explicit SimulatedBackend(const BleClock &clock = BleClock::steady());
    ~SimulatedBackend() override;

    // Adds a device and starts its advertising.
    std::shared_ptr<SimulatedVekBleDevice> addDevice(quint64 address, const QString &name);
    QList<std::shared_ptr<SimulatedVekBleDevice>> devices() const;

    QString name() const override;
    bool available() const override;
    QString unavailableReason() const override;

    BleCallResult watchAdvertisements(int durationMs, AdvertisementCallback callback) override;
    BleLookupResult lookupDevice(quint64 address, int timeoutMs) override;
    BleOpenResult openById(const QString &deviceId, int timeoutMs) override;
    BleOpenResult openByAddress(quint64 address, int addressType, int timeoutMs) override;
    BleIdsResult findDeviceIds(quint64 address, int addressType, int timeoutMs) override;
    BleIdsResult watchDeviceIds(quint64 address, int addressType, int durationMs,
                                DeviceIdCallback callback) override;
    BlePairingInfo pairingInfo(const QString &deviceId, int timeoutMs) override;
    BleCallResult unpair(const QString &deviceId, int timeoutMs) override;
    BlePairResult pair(const QString &deviceId, bool custom, unsigned kinds, int protectionLevel,
                       PairingRequestCallback callback, int timeoutMs) override;

    void cancelAll() override;

private:
    std::shared_ptr<SimulatedVekBleDevice> byAddress(quint64 address) const;
    std::shared_ptr<SimulatedVekBleDevice> byId(const QString &deviceId) const;
    // Takes the device as looked up, possibly null, and the single OpenBy bit for the way it was
    // reached.
    BleOpenResult open(const std::shared_ptr<SimulatedVekBleDevice> &device, unsigned way);

    // Shared with each opened device, so it stays valid for a device still in use after the
    // backend is gone.
    std::shared_ptr<SimulatorCore> m_core;
    // Guards m_devices; mutable so that the const lookups can lock it.
    mutable std::mutex m_mutex;
    // Only grows: devices are appended and not removed while the backend lives.
    QList<std::shared_ptr<SimulatedVekBleDevice>> m_devices;
};
