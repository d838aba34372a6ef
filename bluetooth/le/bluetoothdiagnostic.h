#pragma once

// The diagnostic connect: lists every GATT service and characteristic of one device, reads
// what is readable, subscribes to what notifies or indicates, listens while logging each
// notification, and unsubscribes. Nothing but the client configurations is written.

#include "bletiming.h"
#include "bluetoothopen.h"

#include <QList>
#include <QString>

#include <mutex>

class BleBackend;
class BleDevice;

// One subscribed characteristic; without a handler only its client configuration was written.
struct GattNotificationSubscription
{
    int characteristic = 0;
    bool hasHandler = false;
    quint64 token = 0;
    QString uuid;
    bool handlerRegistered = false;
};

// Blocking; for a worker thread.
BluetoothConnectResult connectWindowsBluetoothLeDevice(BleBackend &backend, const QString &address, int addressType,
                                                       const QString &deviceId);

// The helpers log into `result` under `mutex`, which the notification handlers share.
void scanGattCharacteristics(BleDevice &device, const BleTiming &timing, int service, const QString &serviceUuid,
                             BluetoothConnectResult &result, std::mutex &mutex,
                             QList<GattNotificationSubscription> &subscriptions);
void requestGattServiceAccess(BleDevice &device, const BleTiming &timing, int service, const QString &serviceUuid,
                              BluetoothConnectResult &result, std::mutex &mutex);
void readGattCharacteristicValue(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                 BluetoothConnectResult &result, std::mutex &mutex, const QString &label);
bool subscribeGattCharacteristic(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                 unsigned properties, BluetoothConnectResult &result, std::mutex &mutex,
                                 QList<GattNotificationSubscription> &subscriptions);
bool writeGattClientConfiguration(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                  int value, const QString &label, BluetoothConnectResult &result, std::mutex &mutex);
void unsubscribeGattNotifications(BleDevice &device, const BleTiming &timing,
                                  QList<GattNotificationSubscription> &subscriptions, BluetoothConnectResult &result,
                                  std::mutex &mutex);
// One notification: logs it under `mutex`.
void gattValueChangedInvoke(BluetoothConnectResult &result, std::mutex &mutex, const QString &uuid,
                            const QString &label, const QByteArray &value);
