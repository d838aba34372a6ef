/*
 * Gives code written against BleBackend an object to call where no radio can be used. The reason
 * passed in at construction is the only state, and it comes back from unavailableReason() and in
 * the error of the operations.
 */
#pragma once

// The backend of a machine without Bluetooth LE: every call fails at once with the reason.

#include "blebackend.h"

class UnavailableBackend : public BleBackend
{
public:
    // An empty reason would leave those errors empty too, so pass a real text. The constructor is
    // explicit so that a QString does not turn into a backend silently.
    explicit UnavailableBackend(const QString &reason);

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

private:
    // Set once by the constructor and only read afterwards.
    QString m_reason;
};
