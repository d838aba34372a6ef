/*
 * Finds some way to open a device, working from the most direct to the slowest.
 * openWindowsBluetoothLeDevice tries a known id, then the address, then ids looked up by address;
 * the lookup asks the backend for a list and falls back to a watcher when no list can be had. A
 * null pointer means that a way failed, with its reason passed through the shared result.error,
 * which is why that field is cleared before certain attempts and copied out after them. The
 * remaining functions ask for access and pairing information on behalf of callers.
 */
#include "bluetoothopen.h"

#include "blebackend.h"
#include "bletext.h"

#include <mutex>

namespace {

// Each listed id may cost a full open timeout, so only the first few are tried: of 9 ids, those
// with index 0 to 5.
constexpr int kMostListedIds = 6;

// A definite type is tried alone; any other value, Unspecified included, means trying Public and
// then Random.
QList<int> addressTypes(int addressType)
{
    if (addressType == BleAddressType::Public || addressType == BleAddressType::Random)
        return {addressType};
    return {BleAddressType::Public, BleAddressType::Random};
}

} // namespace

void addBluetoothConnectLog(BluetoothConnectResult &result, const QString &text)
{
    addBluetoothLog(result.log, text, BleText::ConnectLogLimit);
}

// An empty id returns null without touching result.error, so a caller that wants to tell this from
// a failed open has to look at the error. A failed open without a text of its own is recorded as
// the text for CodeOk.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDeviceFromId(BleBackend &backend, const QString &deviceId,
                                                              BluetoothConnectResult &result)
{
    if (deviceId.isEmpty())
        return nullptr;
    BleOpenResult opened = backend.openById(deviceId, backend.timing().deviceOpenMs);
    if (opened.device)
        return opened.device;
    result.error = opened.error.isEmpty() ? hresultText(long(BleText::CodeOk)) : opened.error;
    return nullptr;
}

// Returns the distinct, non-empty ids in the order they were first seen. Problems of the watcher
// are only logged, so the caller judges by whether the list is empty.
QStringList collectWindowsBluetoothDeviceIdsWithWatcher(BleBackend &backend, quint64 address, int addressType,
                                                        BluetoothConnectResult &result)
{
    std::mutex mutex;
    QStringList ids;
    // Serves both the watcher's callback and the final list, which may name the same id twice; the
    // lock covers callbacks that run on another thread.
    auto add = [&mutex, &ids](const QString &id) {
        if (id.isEmpty())
            return;
        std::lock_guard lock(mutex);
        if (!ids.contains(id))
            ids.append(id);
    };
    addBluetoothConnectLog(result, QStringLiteral("TX CONNECT watcher=start"));
    const BleIdsResult watched = backend.watchDeviceIds(address, addressType, backend.timing().deviceWatcherMs,
                                                        [&add](const QString &id) { add(id); });
    // The watch has returned: its callback no longer runs.
    if (!watched.supported) {
        addBluetoothConnectLog(result, QStringLiteral("RX CONNECT watcher error=%1").arg(watched.error));
    } else {
        for (const QString &id : watched.ids)
            add(id);
        // A watch that ended badly can still have found ids, so the error is logged and the ids
        // are kept.
        if (!watched.ok)
            addBluetoothConnectLog(result, QStringLiteral("RX CONNECT watcher error=%1").arg(watched.error));
        addBluetoothConnectLog(result, QStringLiteral("TX CONNECT watcher=stop"));
    }
    addBluetoothConnectLog(result, QStringLiteral("RX CONNECT watcherIds=%1").arg(ids.size()));
    return ids;
}

// A list that was obtained decides the outcome, even when it is empty: the watcher is used only
// when the listing itself failed.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDeviceFromAqs(BleBackend &backend, quint64 address,
                                                               int addressType, BluetoothConnectResult &result)
{
    const BleIdsResult listed = backend.findDeviceIds(address, addressType, backend.timing().findAllMs);
    if (listed.ok) {
        addBluetoothConnectLog(result, QStringLiteral("RX CONNECT ids=%1").arg(listed.ids.size()));
        QStringList errors;
        const qsizetype count = qMin<qsizetype>(listed.ids.size(), kMostListedIds);
        for (qsizetype index = 0; index < count; ++index) {
            const QString id = listed.ids[index];
            if (id.isEmpty()) {
                errors.append(hresultText(long(BleText::CodeFail)));
                continue;
            }
            addBluetoothConnectLog(result,
                                   QStringLiteral("TX CONNECT via=DeviceId index=%1 id=%2").arg(QString::number(index), id));
            // Without this, the error of the previous id would be counted again for this one.
            result.error.clear();
            if (auto device = openWindowsBluetoothLeDeviceFromId(backend, id, result))
                return device;
            if (!result.error.isEmpty())
                errors.append(result.error);
        }
        // When the list was empty and no earlier error is set, this leaves "no DeviceInformation
        // id" as the reason.
        if (result.error.isEmpty())
            result.error = errors.isEmpty() ? QStringLiteral("no DeviceInformation id") : errors.join(QStringLiteral("; "));
        return nullptr;
    }

    // The list could not be had: a device watcher looks for the ids instead.
    const QString fallback = listed.error;
    // When the backend does not support listing at all, the run moves to the watcher without an
    // error line.
    if (listed.supported)
        addBluetoothConnectLog(result, QStringLiteral("RX CONNECT findAll=%1").arg(listed.error));
    const QStringList ids = collectWindowsBluetoothDeviceIdsWithWatcher(backend, address, addressType, result);
    for (qsizetype index = 0; index < ids.size(); ++index) {
        addBluetoothConnectLog(result, QStringLiteral("TX CONNECT via=WatcherId index=%1").arg(index));
        if (auto device = openWindowsBluetoothLeDeviceFromId(backend, ids[index], result))
            return device;
    }
    // With no ids there was no open attempt to report, so the listing's error is given; otherwise
    // the error of the last failed open stands.
    if (ids.isEmpty())
        result.error = fallback;
    return nullptr;
}

// Stops at the first way that gives a device. For an Unspecified type without an id, the order is
// Auto, Public, Random, then the lookup for Public and the lookup for Random.
std::shared_ptr<BleDevice> openWindowsBluetoothLeDevice(BleBackend &backend, quint64 address, int addressType,
                                                        const QString &deviceId, BluetoothConnectResult &result)
{
    if (!backend.available()) {
        result.error = backend.unavailableReason();
        return nullptr;
    }
    const BleTiming &timing = backend.timing();
    QStringList attempts;
    // Passes an opened device through, or notes the failure as "way:reason" so that the final
    // error can name each attempt.
    auto openedOrNoted = [&attempts](BleOpenResult opened, const QString &way) -> std::shared_ptr<BleDevice> {
        if (opened.device)
            return opened.device;
        const QString text = opened.error.isEmpty() ? hresultText(long(BleText::CodeOk)) : opened.error;
        attempts.append(QStringLiteral("%1:%2").arg(way, text));
        return nullptr;
    };

    if (!deviceId.isEmpty()) {
        addBluetoothConnectLog(result, QStringLiteral("TX CONNECT via=ScanId"));
        // This way reports through result.error rather than a BleOpenResult, so its failure is
        // noted by hand.
        if (auto device = openWindowsBluetoothLeDeviceFromId(backend, deviceId, result))
            return device;
        if (!result.error.isEmpty())
            attempts.append(QStringLiteral("ScanId:%1").arg(result.error));
    }

    addBluetoothConnectLog(result, QStringLiteral("TX CONNECT type=Auto"));
    if (auto device = openedOrNoted(backend.openByAddress(address, BleAddressType::Unspecified, timing.deviceOpenMs),
                                    QStringLiteral("Auto")))
        return device;

    const QList<int> types = addressTypes(addressType);
    for (int type : types) {
        const QString typeText = bluetoothAddressTypeText(type);
        addBluetoothConnectLog(result, QStringLiteral("TX CONNECT type=%1").arg(typeText));
        if (auto device = openedOrNoted(backend.openByAddress(address, type, timing.deviceOpenMs), typeText))
            return device;
    }

    // A separate loop, so that every direct open is tried before the first lookup, which can take
    // both a listing and a watch.
    for (int type : types) {
        const QString typeText = bluetoothAddressTypeText(type);
        addBluetoothConnectLog(result, QStringLiteral("TX CONNECT via=AQS type=%1").arg(typeText));
        // Errors of earlier ways are already in `attempts`; clearing keeps them from being noted
        // again under this one.
        result.error.clear();
        if (auto device = openWindowsBluetoothLeDeviceFromAqs(backend, address, type, result))
            return device;
        if (!result.error.isEmpty())
            attempts.append(QStringLiteral("AQS %1:%2").arg(typeText, result.error));
    }

    // Replaces the last single error with the whole list, in the order the ways were tried.
    result.error = attempts.join(QStringLiteral("; "));
    return nullptr;
}

// The info is returned in either case, so callers check its `ok`; result.error is written only on
// failure.
BlePairingInfo windowsDeviceInformationFromId(BleBackend &backend, const QString &deviceId,
                                              BluetoothConnectResult &result)
{
    BlePairingInfo info = backend.pairingInfo(deviceId, backend.timing().deviceInformationMs);
    if (!info.ok)
        result.error = info.error.isEmpty() ? hresultText(long(BleText::CodeFail)) : info.error;
    return info;
}

// A null device is ignored, and neither a refusal nor an error changes result.error: the outcome
// goes to the log alone.
void requestBluetoothLeAccess(BleBackend &backend, BleDevice *device, BluetoothConnectResult &result)
{
    if (!device)
        return;
    addBluetoothConnectLog(result, QStringLiteral("TX ACCESS request"));
    const BleAccessResult access = device->requestAccess(backend.timing().accessRequestMs);
    if (access.ok)
        addBluetoothConnectLog(result, QStringLiteral("RX ACCESS status=%1").arg(deviceAccessStatusText(access.status)));
    else
        addBluetoothConnectLog(result, QStringLiteral("RX ACCESS error=%1").arg(access.error));
}
