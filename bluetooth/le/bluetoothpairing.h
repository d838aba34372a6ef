#pragma once

// Making sure the system has a Bluetooth LE device paired: finds the device id, checks the
// pairing, optionally removes it first, and otherwise pairs, custom then plain, each at three
// protection levels. The result's error is empty exactly when the device ends up paired.

#include "bluetoothopen.h"

#include <mutex>

struct BlePairingRequest;

// `address` as the scan lists it; `deviceId` may be empty.
BluetoothConnectResult pairWindowsBluetoothLeDevice(BleBackend &backend, const QString &address, int addressType,
                                                    const QString &deviceId, bool forceRepair);

// Answers a request of a custom pairing and logs it under `mutex`; returns whether it accepted.
// A plain confirmation is accepted. A number comparison is left to the system's own pairing
// prompt, which shows the number to the user: accepting it unseen would let a device in the
// middle through.
bool devicePairingRequestedInvoke(const BlePairingRequest &request, BluetoothConnectResult &result,
                                  std::mutex &mutex);
