/*
 * Runs one diagnostic session against a single device and turns every step of it into log lines.
 * connectWindowsBluetoothLeDevice drives it: a short scan refreshes the id and address type, the
 * device is opened, and each service goes through scanGattCharacteristics, which reads and
 * subscribes as it goes. Subscriptions collect in a list that the driver later hands to
 * unsubscribeGattNotifications, so the list must reach that call before the device is released.
 * The result and its mutex are shared with the notification handlers, so from the first
 * subscription until the last unsubscription the log is written only under that mutex. A failure
 * at one service or characteristic is logged and the run goes on; a bad address, a failed open or
 * a failed service listing ends it early.
 */
#include "bluetoothdiagnostic.h"

#include "applogger.h"
#include "blebackend.h"
#include "bletext.h"
#include "bluetoothscan.h"

#include <chrono>
#include <thread>

namespace {

// Limits that keep one run bounded.
constexpr int kMostServices = 40;
// This limit holds per service, not per run: with 40 services of 80 characteristics each, up to
// 3200 are examined.
constexpr int kMostCharacteristics = 80;

// Takes the lock itself, and std::mutex is not recursive, so a caller that already holds `mutex`
// would deadlock here.
void log(BluetoothConnectResult &result, std::mutex &mutex, const QString &text)
{
    std::lock_guard lock(mutex);
    addBluetoothConnectLog(result, text);
}

// Gives a zero-length value a visible mark, so that a log line never ends in a bare "data=".
QString hexOrEmpty(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QStringLiteral("<empty>") : bytesToHexText(bytes);
}

} // namespace

// Called from the subscription handlers, possibly while the run's own thread is logging too, which
// is why it goes through the locking log() and touches nothing else in the result.
void gattValueChangedInvoke(BluetoothConnectResult &result, std::mutex &mutex, const QString &uuid,
                            const QString &label, const QByteArray &value)
{
    log(result, mutex,
        QStringLiteral("RX %1 uuid=%2 len=%3 data=%4").arg(label, uuid, QString::number(value.size()), hexOrEmpty(value)));
}

// The outcome is only logged. scanGattCharacteristics goes on to list the characteristics whatever
// the answer was, so a refusal shows up here and again, if it matters, in the listing's own
// status.
void requestGattServiceAccess(BleDevice &device, const BleTiming &timing, int service, const QString &serviceUuid,
                              BluetoothConnectResult &result, std::mutex &mutex)
{
    log(result, mutex, QStringLiteral("TX GATT ACCESS service=%1").arg(serviceUuid));
    const BleAccessResult access = device.requestServiceAccess(service, timing.accessRequestMs);
    if (access.ok) {
        log(result, mutex, QStringLiteral("RX GATT ACCESS service=%1 status=%2")
                               .arg(serviceUuid, deviceAccessStatusText(access.status)));
    } else {
        log(result, mutex, QStringLiteral("RX GATT ACCESS service=%1 error=%2").arg(serviceUuid, access.error));
    }
}

// A read ends in one of three log lines: the call itself failed and brings an error text, the call
// completed with a GATT status other than Success, or it brought a value. A successful read of no
// bytes still counts as a value and is logged with len=0.
void readGattCharacteristicValue(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                 BluetoothConnectResult &result, std::mutex &mutex, const QString &label)
{
    const BleReadResult read = device.read(characteristic, timing.readMs);
    if (!read.ok) {
        log(result, mutex, QStringLiteral("RX %1 uuid=%2 error=%3").arg(label, uuid, read.error));
    } else if (read.status != BleGattStatus::Success) {
        log(result, mutex,
            QStringLiteral("RX %1 uuid=%2 status=%3").arg(label, uuid, gattCommunicationStatusText(read.status)));
    } else {
        log(result, mutex, QStringLiteral("RX HEX uuid=%1 len=%2 data=%3")
                               .arg(uuid, QString::number(read.value.size()), hexOrEmpty(read.value)));
    }
}

// Returns true only when the call completed and its status is Success; both kinds of failure are
// logged under `label`, which tells a subscription ("SUB") from its removal ("UNSUB").
bool writeGattClientConfiguration(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                  int value, const QString &label, BluetoothConnectResult &result, std::mutex &mutex)
{
    const BleWriteResult written = device.writeClientConfiguration(characteristic, value, timing.clientConfigurationMs);
    if (!written.ok) {
        log(result, mutex, QStringLiteral("RX %1 uuid=%2 error=%3").arg(label, uuid, written.error));
        return false;
    }
    if (written.status != BleGattStatus::Success) {
        log(result, mutex,
            QStringLiteral("RX %1 uuid=%2 status=%3").arg(label, uuid, gattCommunicationStatusText(written.status)));
        return false;
    }
    log(result, mutex, QStringLiteral("RX %1 uuid=%2 status=Success").arg(label, uuid));
    return true;
}

// Returns true when an entry was added to `subscriptions`, and false when the characteristic
// offers neither mode or its client configuration could not be written. A handler that cannot be
// registered is not the end: the configuration is then written alone and the entry is marked as
// having no handler.
bool subscribeGattCharacteristic(BleDevice &device, const BleTiming &timing, int characteristic, const QString &uuid,
                                 unsigned properties, BluetoothConnectResult &result, std::mutex &mutex,
                                 QList<GattNotificationSubscription> &subscriptions)
{
    if (!(properties & (BleProperty::Notify | BleProperty::Indicate)))
        return false;
    // Notify wins over Indicate.
    const bool notify = properties & BleProperty::Notify;
    const QString mode = notify ? QStringLiteral("Notify") : QStringLiteral("Indicate");
    const QString label = notify ? QStringLiteral("NOTIFY") : QStringLiteral("IND");
    const int value = notify ? BleClientConfiguration::Notify : BleClientConfiguration::Indicate;
    // A characteristic with both properties is logged as Notify and gets only the Notify value
    // written.
    log(result, mutex, QStringLiteral("TX SUB uuid=%1 mode=%2").arg(uuid, mode));

    // The handler may run until unsubscribe() returns, which happens before the run ends.
    const BleSubscribeResult registered = device.subscribe(
        characteristic, [&result, &mutex, uuid, label](const QByteArray &bytes) {
            gattValueChangedInvoke(result, mutex, uuid, label, bytes);
        });
    // The handler is registered before the configuration is written, because the device may start
    // sending as soon as the write lands; in the other order the first notifications could be
    // missed.
    if (registered.ok) {
        if (!writeGattClientConfiguration(device, timing, characteristic, uuid, value, QStringLiteral("SUB"), result,
                                          mutex)) {
            // No entry is added on this path, so unsubscribeGattNotifications would never see the
            // token. The handler has to be removed here, since it holds references to `result` and
            // `mutex`.
            device.unsubscribe(registered.token);
            return false;
        }
        subscriptions.append({characteristic, true, registered.token, uuid, true});
        return true;
    }
    log(result, mutex, QStringLiteral("RX SUB uuid=%1 error=%2").arg(uuid, registered.error));
    if (!writeGattClientConfiguration(device, timing, characteristic, uuid, value, QStringLiteral("SUB"), result, mutex))
        return false;
    // The token 0 is only a filler: handlerRegistered is false, so the cleanup resets the
    // configuration but does not call unsubscribe() with it.
    subscriptions.append({characteristic, false, 0, uuid, false});
    log(result, mutex, QStringLiteral("RX SUB uuid=%1 mode=CCCDOnly").arg(uuid));
    return true;
}

// Undoes each subscription: first the configuration is set to None, then the handler is removed.
// The caller must not hold `mutex`, as the logging here takes it and a handler still running may
// be waiting for it.
void unsubscribeGattNotifications(BleDevice &device, const BleTiming &timing,
                                  QList<GattNotificationSubscription> &subscriptions, BluetoothConnectResult &result,
                                  std::mutex &mutex)
{
    for (GattNotificationSubscription &s : subscriptions) {
        log(result, mutex, QStringLiteral("TX UNSUB uuid=%1").arg(s.uuid));
        // The return value is ignored on purpose of the cleanup: even when the device is gone and
        // the write fails, the handler below must still be removed.
        writeGattClientConfiguration(device, timing, s.characteristic, s.uuid, BleClientConfiguration::None,
                                     QStringLiteral("UNSUB"), result, mutex);
        if (s.handlerRegistered)
            device.unsubscribe(s.token);
        s.hasHandler = false;
        s.handlerRegistered = false;
    }
    // With the list emptied, a second call does nothing and no token is released twice.
    subscriptions.clear();
}

// Handles one service from access request to subscriptions. It returns nothing: failures go to the
// log, and new subscriptions are appended to those of the services before it.
void scanGattCharacteristics(BleDevice &device, const BleTiming &timing, int service, const QString &serviceUuid,
                             BluetoothConnectResult &result, std::mutex &mutex,
                             QList<GattNotificationSubscription> &subscriptions)
{
    requestGattServiceAccess(device, timing, service, serviceUuid, result, mutex);
    const BleCharacteristicsResult listed = device.characteristics(service, false, timing.inspectCharacteristicsMs);
    if (!listed.ok) {
        log(result, mutex, QStringLiteral("RX CHAR service=%1 error=%2").arg(serviceUuid, listed.error));
        return;
    }
    // `ok` only says that the call completed; the status says whether the device answered with a
    // usable list, so both are checked before the list is used.
    if (listed.status != BleGattStatus::Success) {
        log(result, mutex, QStringLiteral("RX CHAR service=%1 status=%2")
                               .arg(serviceUuid, gattCommunicationStatusText(listed.status)));
        return;
    }
    const qsizetype count = listed.characteristics.size();
    log(result, mutex, QStringLiteral("RX CHAR service=%1 count=%2").arg(serviceUuid).arg(count));
    // With 100 characteristics, the first 80 are examined and the line after the loop reports
    // shown=80 total=100.
    for (qsizetype i = 0; i < qMin<qsizetype>(count, kMostCharacteristics); ++i) {
        const BleCharacteristic &c = listed.characteristics[i];
        const QString uuid = guidText(c.uuid);
        log(result, mutex,
            QStringLiteral("RX CHAR uuid=%1 props=%2").arg(uuid, gattCharacteristicPropertiesText(c.properties)));
        if (c.properties & BleProperty::Read)
            readGattCharacteristicValue(device, timing, c.handle, uuid, result, mutex, QStringLiteral("READ"));
        if (c.properties & (BleProperty::Notify | BleProperty::Indicate))
            log(result, mutex, QStringLiteral("RX CHAR uuid=%1 stream=Notify/Indicate").arg(uuid));
        // Called for every characteristic, since it returns at once when neither Notify nor
        // Indicate is set. Its result is not needed, as the list already records what was
        // subscribed.
        subscribeGattCharacteristic(device, timing, c.handle, uuid, c.properties, result, mutex, subscriptions);
    }
    if (count > kMostCharacteristics)
        log(result, mutex, QStringLiteral("RX CHAR shown=%1 total=%2").arg(kMostCharacteristics).arg(count));
    // The device's own packet protocol is not spoken here.
    if (isPyxProtocolService(serviceUuid))
        log(result, mutex, QStringLiteral("RX PROTO disabled"));
}

// Early returns before the service loop need no cleanup of subscriptions, because none exist yet;
// the shared pointer lets go of the device by itself.
BluetoothConnectResult connectWindowsBluetoothLeDevice(BleBackend &backend, const QString &address, int addressType,
                                                       const QString &deviceId)
{
    if (logApp().isInfoEnabled())
        qCInfo(logApp()).noquote() << QStringLiteral("BLE connect start addr=%1 type=%2").arg(address, QString::number(addressType));

    BluetoothConnectResult result;
    unsigned long long value = 0;
    if (!bluetoothAddressValue(address, &value)) {
        result.error = QStringLiteral("Invalid Bluetooth address: %1").arg(address);
        return result;
    }
    if (!backend.available()) {
        result.error = QStringLiteral("Bluetooth LE runtime is not available.");
        return result;
    }
    const BleTiming timing = backend.timing();
    // The address is written out again from its parsed value, so that the comparison with the scan
    // entries does not depend on how the caller spelled it.
    const QString addressText = bluetoothAddressText(value);

    addBluetoothConnectLog(result, QStringLiteral("TX CONNECT addr=%1 type=%2")
                                       .arg(addressText, bluetoothAddressTypeText(addressType)));
    addBluetoothConnectLog(result, QStringLiteral("TX CONNECT refresh=scan"));
    BluetoothScanResult scan;
    scanWindowsBluetoothLeAdvertisements(backend, scan, timing.diagnosticScanMs);
    // The caller's type and id are the starting values, and the scan replaces each only when it
    // knows better. Called with Public and an id, and seen as Random with an empty id, the device
    // is opened as Random with the caller's id.
    int type = addressType;
    QString id = deviceId;
    bool seen = false;
    for (const BluetoothDeviceEntry &entry : std::as_const(scan.devices)) {
        if (entry.address.compare(addressText, Qt::CaseInsensitive) != 0)
            continue;
        seen = true;
        if (entry.addressType != BleAddressType::Unspecified)
            type = entry.addressType;
        if (!entry.deviceId.isEmpty())
            id = entry.deviceId;
        break;
    }
    addBluetoothConnectLog(result, QStringLiteral("RX CONNECT refresh=%1 id=%2 type=%3")
                                       .arg(seen ? QStringLiteral("seen") : QStringLiteral("not-seen"),
                                            id.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("ok"),
                                            bluetoothAddressTypeText(type)));
    // A failed scan is logged but does not end the run; the open is still tried with the caller's
    // values.
    if (!scan.error.isEmpty())
        addBluetoothConnectLog(result, QStringLiteral("RX CONNECT refresh error=%1").arg(scan.error));

    std::shared_ptr<BleDevice> device = openWindowsBluetoothLeDevice(backend, value, type, id, result);
    if (!device) {
        if (!result.error.isEmpty())
            addBluetoothConnectLog(result, QStringLiteral("RX CONNECT error=%1").arg(result.error));
        return result;
    }
    const QString name = device->name().trimmed();
    // The multi-argument arg() fills all places in one pass, so a device name that itself contains
    // "%3" is not taken for a placeholder.
    addBluetoothConnectLog(result, QStringLiteral("RX CONNECT addr=%1 name=%2 status=%3")
                                       .arg(addressText, name.isEmpty() ? QStringLiteral("<empty>") : name,
                                            QString::number(device->connected() ? 1 : 0)));
    // Also only logged: the service listing is attempted whatever the device answers.
    requestBluetoothLeAccess(backend, device.get(), result);

    const BleServicesResult services = device->services(QUuid(), false, timing.inspectServicesMs);
    if (!services.ok) {
        result.error = QStringLiteral("GATT SVC error=%1").arg(services.error);
        addBluetoothConnectLog(result, QStringLiteral("RX GATT SVC error=%1").arg(services.error));
        return result;
    }
    if (services.status != BleGattStatus::Success) {
        result.error = QStringLiteral("GATT SVC status=%1").arg(gattCommunicationStatusText(services.status));
        addBluetoothConnectLog(result, QStringLiteral("RX GATT SVC %1").arg(result.error));
        return result;
    }

    const qsizetype count = services.services.size();
    addBluetoothConnectLog(result, QStringLiteral("RX GATT SVC count=%1").arg(count));
    // From the first subscription on, the handlers add to the log as well.
    std::mutex mutex;
    // The handlers keep references to `result` and `mutex`, so from here on the function must not
    // return without unsubscribing first.
    QList<GattNotificationSubscription> subscriptions;
    for (qsizetype i = 0; i < qMin<qsizetype>(count, kMostServices); ++i) {
        const QString serviceUuid = guidText(services.services[i].uuid);
        log(result, mutex, QStringLiteral("RX GATT SVC uuid=%1").arg(serviceUuid));
        scanGattCharacteristics(*device, timing, services.services[i].handle, serviceUuid, result, mutex, subscriptions);
    }
    if (count > kMostServices)
        log(result, mutex, QStringLiteral("RX GATT SVC shown=%1 total=%2").arg(kMostServices).arg(count));
    // Taken from the full count, so it says that the device listed services, not that any
    // characteristic could be read.
    result.servicesFound = count != 0;

    bool withHandler = false;
    for (const GattNotificationSubscription &s : std::as_const(subscriptions))
        withHandler = withHandler || s.handlerRegistered;
    // Three endings: without subscriptions there is nothing to undo; with configurations only, no
    // notification could be received, so listening is skipped but the configurations are still
    // reset; with at least one handler the run listens first.
    if (subscriptions.isEmpty()) {
        log(result, mutex, QStringLiteral("RX SUB count=0"));
    } else if (!withHandler) {
        log(result, mutex, QStringLiteral("RX SUB handlers=0"));
        unsubscribeGattNotifications(*device, timing, subscriptions, result, mutex);
    } else {
        // Whole seconds by integer division: 30 polls of 250 ms make 7500 ms and are logged as 7.
        log(result, mutex, QStringLiteral("TX LISTEN seconds=%1 subs=%2")
                               .arg(timing.listenPollMs * timing.listenPolls / 1000)
                               .arg(subscriptions.size()));
        // The connection is checked after each pause, so a drop is noticed at most about one poll
        // late. Leaving the loop still leads to the unsubscription below.
        for (int poll = 0; poll < timing.listenPolls; ++poll) {
            std::this_thread::sleep_for(std::chrono::milliseconds(qMax(0, timing.listenPollMs)));
            if (!device->connected()) {
                // This must come before the lock_guard on the next line, because log() locks the
                // same mutex.
                log(result, mutex, QStringLiteral("RX DISCONNECT device dropped connection"));
                std::lock_guard lock(mutex);
                result.connectionDropped = true;
                break;
            }
        }
        log(result, mutex, QStringLiteral("TX LISTEN stop"));
        unsubscribeGattNotifications(*device, timing, subscriptions, result, mutex);
    }
    // Every handler is gone: the log is this thread's alone again.
    device.reset();
    addBluetoothConnectLog(result, QStringLiteral("TX DISCONNECT addr=%1").arg(addressText));
    if (result.servicesFound && !result.connectionDropped)
        addBluetoothConnectLog(result, QStringLiteral("TX LISTEN completed normally"));
    return result;
}
