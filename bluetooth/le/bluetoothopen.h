#pragma once

// Obtaining the device object of one Bluetooth LE device: a fixed sequence of ways, every one
// logged; when all fail, the error lists each way's outcome joined with "; ".

#include "bletypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class BleBackend;
class BleDevice;

// The result of opening, pairing and the diagnostic connect.
struct BluetoothConnectResult
{
    QStringList log;
    QString error;
    bool servicesFound = false;
    bool connectionDropped = false;
};

// Adds a time-stamped line, keeping the newest lines of a connect log.
void addBluetoothConnectLog(BluetoothConnectResult &result, const QString &text);

// `addressType` 0 or 1 tries that type only; any other value public, then random.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDevice(BleBackend &backend, quint64 address, int addressType,
                                                        const QString &deviceId, BluetoothConnectResult &result);
// Sets `error` on failure; writes no log line. An empty id leaves `result` untouched.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDeviceFromId(BleBackend &backend, const QString &deviceId,
                                                              BluetoothConnectResult &result);
// Tries the ids the system lists for the address and type, then those a device watcher reports.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDeviceFromAqs(BleBackend &backend, quint64 address,
                                                               int addressType, BluetoothConnectResult &result);
// The ids a device watcher reports for the address and type, each once, in order of arrival.
QStringList collectWindowsBluetoothDeviceIdsWithWatcher(BleBackend &backend, quint64 address, int addressType,
                                                        BluetoothConnectResult &result);
// The pairing state of a device id; `ok` false and `error` set when it cannot be read.
BlePairingInfo windowsDeviceInformationFromId(BleBackend &backend, const QString &deviceId,
                                              BluetoothConnectResult &result);
// Asks for access and logs the answer; never sets `error`. A null device does nothing.
void requestBluetoothLeAccess(BleBackend &backend, BleDevice *device, BluetoothConnectResult &result);
