#pragma once

// Bluetooth LE as the Bluetooth operations see it: blocking calls with timeouts that answer with
// the status values and error texts of the operations' logs. Callbacks may run on any thread;
// once the call that registered them (a watch, a pairing) has returned, or unsubscribe() has,
// they neither run nor will run. cancelAll() makes every wait return at once (program exit).

#include "bleclock.h"
#include "bletiming.h"
#include "bletypes.h"

#include <atomic>
#include <functional>
#include <memory>

class BleDevice
{
public:
    using NotificationCallback = std::function<void(const QByteArray &)>;

    virtual ~BleDevice() = default;

    virtual QString deviceId() const = 0;
    virtual quint64 address() const = 0;
    virtual QString name() const = 0;

    virtual BleAccessResult requestAccess(int timeoutMs) = 0;
    // A null `uuid` lists every service.
    virtual BleServicesResult services(const QUuid &uuid, bool cached, int timeoutMs) = 0;
    virtual BleAccessResult requestServiceAccess(int service, int timeoutMs) = 0;
    virtual BleCharacteristicsResult characteristics(int service, bool cached, int timeoutMs) = 0;
    virtual BleReadResult read(int characteristic, int timeoutMs) = 0;
    // `value` one of BleClientConfiguration.
    virtual BleWriteResult writeClientConfiguration(int characteristic, int value, int timeoutMs) = 0;
    virtual BleWriteResult write(int characteristic, const QByteArray &bytes, bool withoutResponse,
                                 int timeoutMs) = 0;
    virtual BleSubscribeResult subscribe(int characteristic, NotificationCallback callback) = 0;
    virtual void unsubscribe(quint64 token) = 0;
    // Whether the link to the device is up, as far as the system knows.
    virtual bool connected() { return true; }
};

struct BleOpenResult
{
    std::shared_ptr<BleDevice> device;
    QString error;
};

class BleBackend
{
public:
    using AdvertisementCallback = std::function<void(const BleAdvertisement &)>;
    using DeviceIdCallback = std::function<void(const QString &)>;
    // Returns whether the request is accepted.
    using PairingRequestCallback = std::function<bool(const BlePairingRequest &)>;

    virtual ~BleBackend() = default;

    virtual QString name() const = 0;
    virtual bool available() const = 0;
    virtual QString unavailableReason() const = 0;
    // False while the backend is still finding out whether it is available.
    virtual bool availabilityKnown() const { return true; }

    // Listens for `durationMs`, calling `callback` for every advertisement heard.
    virtual BleCallResult watchAdvertisements(int durationMs, AdvertisementCallback callback) = 0;
    // The device object of an address: its id and name.
    virtual BleLookupResult lookupDevice(quint64 address, int timeoutMs) = 0;
    virtual BleOpenResult openById(const QString &deviceId, int timeoutMs) = 0;
    // `addressType` Unspecified lets the system choose.
    virtual BleOpenResult openByAddress(quint64 address, int addressType, int timeoutMs) = 0;
    virtual BleIdsResult findDeviceIds(quint64 address, int addressType, int timeoutMs) = 0;
    virtual BleIdsResult watchDeviceIds(quint64 address, int addressType, int durationMs,
                                        DeviceIdCallback callback) = 0;
    virtual BlePairingInfo pairingInfo(const QString &deviceId, int timeoutMs) = 0;
    virtual BleCallResult unpair(const QString &deviceId, int timeoutMs) = 0;
    // `custom` pairing offers `kinds` (BlePairingKind bits) and passes requests to `callback`;
    // `protectionLevel` NoLevel asks for none.
    virtual BlePairResult pair(const QString &deviceId, bool custom, unsigned kinds, int protectionLevel,
                               PairingRequestCallback callback, int timeoutMs) = 0;

    virtual void cancelAll() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }

    const BleTiming &timing() const { return m_timing; }
    void setTiming(const BleTiming &timing) { m_timing = timing; }
    // The clock of idle times; the backend's devices stamp their events with it as well.
    const BleClock &clock() const { return *m_clock; }

protected:
    std::atomic<bool> m_cancelled{false};
    BleTiming m_timing;
    const BleClock *m_clock = &BleClock::steady();
};
