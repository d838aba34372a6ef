/*
 * Gathers the devices heard during one listening period, then looks up an id for each address and
 * a name for those still unnamed. While the backend listens, onAdvertisement merges what arrives
 * into a ScanWatch under its mutex and publishes copies to the optional progress object.
 * Afterwards the scan marks the watch finished and takes the result back, so the lookups work on a
 * list that no callback can reach. The caller's result is moved into the watch and out again,
 * which keeps the entries and log lines it already had.
 */
#include "bluetoothscan.h"

#include "blebackend.h"
#include "bletext.h"

#include <QHash>
#include <QMutexLocker>

#include <memory>
#include <mutex>

namespace {

// Prefix of the placeholder labels "Unnamed LE device" and "Unnamed device". Merging and name
// resolution recognise a replaceable label by it, so a new placeholder has to start with it too.
const QString kUnnamed = QStringLiteral("Unnamed");

// What was last logged for one address.
struct DeviceLogState
{
    QString name;
    // The strength last written to the log, not the last one heard.
    qint16 rssi = 0;
    int addressType = 2;
    // Keeps the initial 0 in `rssi` from being compared as if it had been measured.
    bool rssiSeen = false;
};

// The state a scan shares with its advertisement callback. Owned jointly, so that a callback
// still running on another thread never reaches into a scan that has returned.
struct ScanWatch
{
    // Guards the result, the log states and `finished`. It is taken before the progress object's
    // own mutex, and that order has to stay.
    std::mutex mutex;
    bool finished = false;
    BluetoothScanResult result;
    QHash<QString, DeviceLogState> logStates;
    QSharedPointer<BluetoothScanProgress> progress;
};

// Log lines have to be added through here: a line appended directly would be missing from
// logAppended, by which a reader works out what is new. With 10 lines seen and logAppended at 14,
// the newest 4 are new.
void addScanLog(BluetoothScanResult &result, const QString &text)
{
    addBluetoothLog(result.log, text, BleText::ScanLogLimit);
    ++result.logAppended;
}

// Folds other values, such as -1 or 7, into 2, so that later code needs to test for 2 alone.
int knownAddressType(int type)
{
    return type == 0 || type == 1 ? type : 2;
}

void onAdvertisement(ScanWatch &watch, const BleAdvertisement &ad)
{
    const QString name = ad.localName.trimmed();
    const int type = knownAddressType(ad.addressType);
    const QString address = bluetoothAddressText(ad.address);
    const QString display = name.isEmpty() ? QStringLiteral("Unnamed LE device") : name;

    std::lock_guard lock(watch.mutex);
    // The result has been moved out by then, so a late advertisement is dropped.
    if (watch.finished)
        return;
    addBluetoothScanResult(watch.result,
                           {address, QStringLiteral("%1 (%2)").arg(display, address), type, QString()});

    bool isNew = false;
    auto it = watch.logStates.find(address);
    if (it == watch.logStates.end()) {
        it = watch.logStates.insert(address, DeviceLogState());
        isNew = true;
    }
    DeviceLogState &state = it.value();
    const QString logName = name.isEmpty() ? QStringLiteral("<empty>") : name;
    // A missing name is no change. A device that sends its name in just some of its packets would
    // otherwise cause a line at every switch.
    const bool nameChanged = isNew || (!name.isEmpty() && name != state.name);
    const bool typeChanged = type != 2 && type != state.addressType;
    // Measured against the last logged value, so slow drift adds up: after a line at -60, -65
    // differs by 5 and stays silent, while -66 differs by 6 and is logged.
    const bool rssiJumped = ad.hasRssi && state.rssiSeen && qAbs(int(ad.rssi) - int(state.rssi)) > 5;
    const bool write = nameChanged || typeChanged || rssiJumped;

    // The state is updated after the comparisons above, which need the old values.
    if (!name.isEmpty())
        state.name = name;
    if (type != 2)
        state.addressType = type;
    if (write && ad.hasRssi) {
        state.rssi = ad.rssi;
        state.rssiSeen = true;
    }
    if (write) {
        QString line = ad.hasRssi
            ? QStringLiteral("RX DEV addr=%1 type=%2 rssi=%3dBm name=%4")
                  .arg(address, bluetoothAddressTypeText(type), QString::number(ad.rssi), logName)
            : QStringLiteral("RX DEV addr=%1 type=%2 name=%3").arg(address, bluetoothAddressTypeText(type), logName);
        if (ad.hasConnectable)
            line += QStringLiteral(" conn=%1").arg(ad.connectable ? QStringLiteral("yes") : QStringLiteral("no"));
        addScanLog(watch.result, line);
    }
    // Runs even when no line was written, since the device list may have changed.
    publishBluetoothScanProgress(watch.progress, watch.result);
}

} // namespace

void addBluetoothScanResult(BluetoothScanResult &result, const BluetoothDeviceEntry &entry)
{
    if (entry.label.isEmpty())
        return;
    // An entry without an address cannot be matched and is appended as it is.
    if (!entry.address.isEmpty()) {
        for (BluetoothDeviceEntry &known : result.devices) {
            if (known.address.compare(entry.address, Qt::CaseInsensitive) != 0)
                continue;
            // A real name replaces a placeholder, but a later name does not replace a real one.
            // For type and id the latest known value wins.
            if (known.label.startsWith(kUnnamed, Qt::CaseInsensitive)
                && !entry.label.startsWith(kUnnamed, Qt::CaseInsensitive))
                known.label = entry.label;
            if (entry.addressType != 2)
                known.addressType = entry.addressType;
            if (!entry.deviceId.isEmpty())
                known.deviceId = entry.deviceId;
            return;
        }
    }
    result.devices.append(entry);
}

void publishBluetoothScanProgress(const QSharedPointer<BluetoothScanProgress> &progress,
                                  const BluetoothScanResult &result)
{
    if (!progress)
        return;
    // The four fields are copied under one lock, so a reader holding it sees a log and a
    // logAppended that belong together.
    QMutexLocker lock(&progress->mutex);
    progress->devices = result.devices;
    progress->log = result.log;
    progress->error = result.error;
    progress->logAppended = result.logAppended;
}

QString resolvedBluetoothLeName(BleBackend &backend, unsigned long long address, QString *deviceId,
                                BluetoothScanResult *logTo)
{
    // Cleared first, so a failed lookup does not leave an id from an earlier call.
    if (deviceId)
        deviceId->clear();
    const BleLookupResult lookup = backend.lookupDevice(address, backend.timing().nameLookupMs);
    if (!lookup.ok) {
        // The system answers an address it knows no device for with its success code.
        if (logTo && lookup.error != hresultText(long(BleText::CodeOk))) {
            if (lookup.error == QLatin1String(BleText::WaitTimedOut))
                addScanLog(*logTo, QStringLiteral("RX NAME timeout"));
            else
                addScanLog(*logTo, QStringLiteral("RX NAME error=%1").arg(lookup.error));
        }
        return QString();
    }
    if (deviceId)
        *deviceId = lookup.deviceId.trimmed();
    return lookup.name.trimmed();
}

void resolveWindowsBluetoothLeNames(BleBackend &backend, BluetoothScanResult &result)
{
    // The lookups run one after another, each given nameLookupMs, so ten devices can take ten
    // times that. The scan publishes no progress until the loop is through.
    for (qsizetype i = 0; i < result.devices.size(); ++i) {
        const QString address = result.devices[i].address;
        unsigned long long value = 0;
        if (!bluetoothAddressValue(address, &value))
            continue;
        // Named devices are looked up too, for their id; the name found is used just for
        // placeholders.
        const bool unnamed = result.devices[i].label.startsWith(kUnnamed, Qt::CaseInsensitive);
        addScanLog(result, QStringLiteral("TX ID addr=%1").arg(address));
        QString deviceId;
        const QString name = resolvedBluetoothLeName(backend, value, &deviceId, &result);
        BluetoothDeviceEntry &entry = result.devices[i];
        // An empty answer keeps an id the entry already has.
        if (!deviceId.isEmpty()) {
            entry.deviceId = deviceId;
            addScanLog(result, QStringLiteral("RX ID addr=%1 ok").arg(address));
        } else {
            addScanLog(result, QStringLiteral("RX ID addr=%1 empty").arg(address));
        }
        if (!unnamed)
            continue;
        if (!name.isEmpty()) {
            result.devices[i].label = QStringLiteral("%1 (%2)").arg(name, address);
            addScanLog(result, QStringLiteral("RX NAME addr=%1 name=%2").arg(address, name));
        } else {
            addScanLog(result, QStringLiteral("RX NAME addr=%1 name=<empty>").arg(address));
        }
    }
}

void scanWindowsBluetoothLeAdvertisements(BleBackend &backend, BluetoothScanResult &result, int durationMs,
                                          QSharedPointer<BluetoothScanProgress> progress)
{
    if (!backend.available()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("INIT error=BLE runtime unavailable");
        return;
    }

    auto watch = std::make_shared<ScanWatch>();
    watch->progress = progress;
    {
        std::lock_guard lock(watch->mutex);
        watch->result = std::move(result);
        addScanLog(watch->result, QStringLiteral("TX SCAN start"));
        publishBluetoothScanProgress(progress, watch->result);
        // The backend's call holds start, listening and stop in one.
        addScanLog(watch->result, QStringLiteral("RX SCAN started"));
        publishBluetoothScanProgress(progress, watch->result);
    }

    // A duration of zero or less, or one that is too short, is raised to the minimum.
    const int listenMs = qMax(backend.timing().minimumScanMs, durationMs);
    const BleCallResult listened = backend.watchAdvertisements(
        listenMs, [watch](const BleAdvertisement &ad) { onAdvertisement(*watch, ad); });

    {
        std::lock_guard lock(watch->mutex);
        if (listened.ok) {
            addScanLog(watch->result, QStringLiteral("TX SCAN stop"));
            publishBluetoothScanProgress(progress, watch->result);
        }
        // Set under the same lock as the move: a callback has either finished its entry before it
        // or sees the flag and leaves.
        watch->finished = true;
        result = std::move(watch->result);
        watch->result = BluetoothScanResult();
    }

    resolveWindowsBluetoothLeNames(backend, result);
    publishBluetoothScanProgress(progress, result);
    if (!listened.ok && result.error.isEmpty())
        result.error = QStringLiteral("SCAN error=%1").arg(listened.error);
}

void scanWindowsBluetoothLeAdvertisements(BleBackend &backend, BluetoothScanResult &result, int durationMs)
{
    scanWindowsBluetoothLeAdvertisements(backend, result, durationMs, QSharedPointer<BluetoothScanProgress>());
}

BluetoothScanResult scanWindowsBluetoothDevices(BleBackend &backend, QSharedPointer<BluetoothScanProgress> progress)
{
    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, backend.timing().panelScanMs, progress);
    // Publishes once more, because the scan sets its error after its own last publication or
    // returns before the first.
    publishBluetoothScanProgress(progress, result);
    // Devices found outweigh an error: the returned result then counts as a success.
    if (!result.devices.isEmpty())
        result.error.clear();
    return result;
}

void scanWindowsBluetoothRadio(BluetoothScanResult &, void *)
{
}

BluetoothDeviceEntry bluetoothDeviceEntry(unsigned long long address, const QString &name)
{
    const QString text = bluetoothAddressText(address);
    const QString trimmed = name.trimmed();
    const QString display = trimmed.isEmpty() ? QStringLiteral("Unnamed device") : trimmed;
    // The type is 2 because the caller passes none.
    return {text, QStringLiteral("%1 (%2)").arg(display, text), 2, QString()};
}
