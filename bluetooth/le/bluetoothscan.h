#pragma once

// Listening for Bluetooth LE advertisements: one entry per device address, a log line when a
// device is first seen or changes, and copies of the progress for a reader on another thread.

#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class BleBackend;

struct BluetoothDeviceEntry
{
    // Six upper-case hexadecimal bytes separated by colons; entries merge by it, ignoring case.
    QString address;
    // "name (address)".
    QString label;
    // 0 public, 1 random, 2 unknown.
    int addressType = 2;
    // Empty until the name resolution finds one.
    QString deviceId;
};

struct BluetoothScanResult
{
    // In the order of first sighting.
    QList<BluetoothDeviceEntry> devices;
    // The newest lines only; older ones drop out once the limit is reached.
    QStringList log;
    // The first error of the scan; empty on success.
    QString error;
    // Every line ever added to `log`, also those dropped since: the newest
    // qMin(logAppended - n, log.size()) lines are those added after the first n.
    qint64 logAppended = 0;
};

// Shared with the reader, which copies it under `mutex`.
struct BluetoothScanProgress
{
    QMutex mutex;
    QList<BluetoothDeviceEntry> devices;
    QStringList log;
    QString error;
    qint64 logAppended = 0;
};

// The panel's scan.
BluetoothScanResult scanWindowsBluetoothDevices(BleBackend &backend, QSharedPointer<BluetoothScanProgress> progress);

// Listens for at least the shortest listening time and adds what it hears to `result`, then
// resolves device ids and names.
void scanWindowsBluetoothLeAdvertisements(BleBackend &backend, BluetoothScanResult &result, int durationMs,
                                          QSharedPointer<BluetoothScanProgress> progress);
void scanWindowsBluetoothLeAdvertisements(BleBackend &backend, BluetoothScanResult &result, int durationMs);

void resolveWindowsBluetoothLeNames(BleBackend &backend, BluetoothScanResult &result);
// The trimmed name of the device object of `address`, empty when none.
QString resolvedBluetoothLeName(BleBackend &backend, unsigned long long address, QString *deviceId,
                                BluetoothScanResult *logTo);

void addBluetoothScanResult(BluetoothScanResult &result, const BluetoothDeviceEntry &entry);
void publishBluetoothScanProgress(const QSharedPointer<BluetoothScanProgress> &progress,
                                  const BluetoothScanResult &result);

// Classic Bluetooth devices. There is no classic enumeration on this platform: it finds nothing.
void scanWindowsBluetoothRadio(BluetoothScanResult &result, void *radio);
BluetoothDeviceEntry bluetoothDeviceEntry(unsigned long long address, const QString &name);
