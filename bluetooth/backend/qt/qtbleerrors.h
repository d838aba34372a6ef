#pragma once

// What the Bluetooth operations read of a failed Qt Bluetooth call: a GATT status where the
// call completed with one, else an error text that holds the code the callers look for.

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QString>

struct QtBleFailure
{
    // The status the call completed with (GATT, or pairing for a pairing); -1 when it failed.
    int status = -1;
    QString text;
};

namespace QtBleErrors {

QtBleFailure controller(QLowEnergyController::Error error);
QtBleFailure service(QLowEnergyService::ServiceError error);
QtBleFailure discovery(QBluetoothDeviceDiscoveryAgent::Error error);
QtBleFailure localDevice(QBluetoothLocalDevice::Error error);

// The link ended: the device closed it or its services became invalid.
QtBleFailure serviceInvalidated(const QString &why);
// A handle, id or mode that does not fit what the device offers.
QtBleFailure invalidArgument(const QString &why);
// What Qt Bluetooth does not offer.
QString notSupported(const QString &what);
// A blocking call made on the Bluetooth thread itself.
QString wrongThread();

// Fills the ok flag, status and error of a result record from a failure.
template <typename Result>
void apply(Result &result, const QtBleFailure &failure)
{
    result.ok = failure.status >= 0;
    if (failure.status >= 0)
        result.status = failure.status;
    result.error = failure.text;
}

} // namespace QtBleErrors
