#pragma once

// Bluetooth LE through Qt Bluetooth over BlueZ. Every Qt Bluetooth object lives on the
// backend's thread "ble-io"; the blocking calls hand their work there and wait with their
// timeouts. Whether the machine has BlueZ and an adapter is found on ble-io right after
// construction; available() waits for that answer except on the GUI thread, which gets
// "not yet" instead of blocking. Device ids are our own: "qtble:" and the address.

#include "blebackend.h"
#include "qtbledetection.h"

#include <QHash>

#include <condition_variable>
#include <memory>
#include <mutex>

class QBluetoothLocalDevice;
class QtBleIo;

class QtBleBackend : public BleBackend
{
public:
    // `busAddress` empty: the system bus.
    explicit QtBleBackend(const QString &busAddress = QString());
    ~QtBleBackend() override;

    // Makes this backend the system's backend of BleBackendFactory.
    static void install();

    QString name() const override;
    bool available() const override;
    QString unavailableReason() const override;
    bool availabilityKnown() const override;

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

    // How long finding out took, in milliseconds; -1 while it runs.
    qint64 detectionMs() const;

private:
    struct Pairing;

    QtBleAvailability availability() const;
    bool waitsForDetection() const;
    QString cachedName(quint64 address) const;
    // ble-io only.
    QBluetoothLocalDevice *localDevice();
    void pairingStep(const QString &deviceId, bool wanted, int timeoutMs, BlePairResult &result);

    std::shared_ptr<QtBleIo> m_io;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_detected;
    bool m_known = false;
    QtBleAvailability m_availability;
    qint64 m_detectionMs = -1;
    QHash<quint64, QString> m_names;

    // ble-io only.
    QBluetoothLocalDevice *m_local = nullptr;
    std::shared_ptr<Pairing> m_pairing;
};
