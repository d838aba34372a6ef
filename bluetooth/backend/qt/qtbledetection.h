#pragma once

// Whether this machine offers Bluetooth LE through BlueZ: a system bus, the BlueZ service on it
// and at least one adapter. The questions are synchronous bus calls, each bounded by
// `callTimeoutMs`; run it off the GUI thread.

#include <QString>

struct QtBleAvailability
{
    bool available = false;
    QString reason;
};

// `busAddress` empty: the system bus that DBUS_SYSTEM_BUS_ADDRESS names, else the standard one.
QtBleAvailability detectBlueZ(int callTimeoutMs, const QString &busAddress = QString());
