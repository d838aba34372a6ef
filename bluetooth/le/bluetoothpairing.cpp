/*
 * Settles on a device id, reads its pairing state and, where pairing is needed or forced, works
 * through a table of attempts until one succeeds. The id comes from the caller, else from a scan,
 * else from opening the device by its address. PairingAttempts keeps the outcome of the latest
 * attempt, from which the final error text is made. Its mutex guards the connect log, which the
 * backend's request handler also writes while a custom attempt is under way. The connect task
 * reads some of the log lines back, so their wording is part of the interface.
 */
#include "bluetoothpairing.h"

#include "applogger.h"
#include "blebackend.h"
#include "bletext.h"
#include "bluetoothscan.h"

#include <chrono>
#include <utility>
#include <thread>

namespace {

// The kinds a custom attempt offers to the system; devicePairingRequestedInvoke accepts
// ConfirmOnly alone. The log line in custom() spells out the same three names, so a change here
// has to be made there as well.
constexpr unsigned kRequestedKinds =
    BlePairingKind::ConfirmOnly | BlePairingKind::DisplayPin | BlePairingKind::ConfirmPinMatch;

// One row of the attempt table: `custom` chooses between PairingAttempts::custom() and plain(),
// `level` goes to the backend, and `label` serves the log.
struct PairAttempt
{
    bool custom;
    int level;
    const char *label;
};

// The order is one of preference, since run() stops at the first success. Within each group the
// strictest protection comes first and NoLevel last; moving NoLevel forward would settle for it
// before encryption had been tried.
constexpr PairAttempt kAttempts[] = {
    {true, BleProtectionLevel::EncryptionAndAuthentication, "Custom EncryptionAndAuthentication"},
    {true, BleProtectionLevel::Encryption, "Custom Encryption"},
    {true, BleProtectionLevel::NoLevel, "Custom Default"},
    {false, BleProtectionLevel::EncryptionAndAuthentication, "EncryptionAndAuthentication"},
    {false, BleProtectionLevel::Encryption, "Encryption"},
    {false, BleProtectionLevel::NoLevel, "Default"},
};

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// One pairing phase: the attempts, their status and error, and the log they share with the
// request callback.
class PairingAttempts
{
public:
    PairingAttempts(BleBackend &backend, const QString &deviceId, BluetoothConnectResult &result)
        : m_backend(backend), m_deviceId(deviceId), m_result(result)
    {
    }

    bool run()
    {
        // A device that refuses everything costs six backend calls, each given its own
        // pairAttemptMs, so the waits can add up to six times that value.
        for (const PairAttempt &attempt : kAttempts) {
            if (attempt.custom ? custom(attempt) : plain(attempt))
                return true;
        }
        return false;
    }

    // Describes the last attempt alone, because outcome() clears m_lastError once a status
    // arrives. An error on the fifth attempt and a status on the sixth give "PAIR status=", the
    // reverse gives "PAIR error=".
    QString failureText() const
    {
        if (!m_lastError.isEmpty())
            return QStringLiteral("PAIR error=%1").arg(m_lastError);
        return QStringLiteral("PAIR status=%1").arg(devicePairingStatusText(m_lastStatus));
    }

private:
    // Must not be called with m_mutex held: std::mutex is not recursive.
    void log(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        addBluetoothConnectLog(m_result, text);
    }

    bool custom(const PairAttempt &attempt)
    {
        const QString label = QLatin1String(attempt.label);
        // log() has released the mutex again before pair() starts. Holding it across that call
        // would block the handler, which locks the same mutex.
        log(QStringLiteral("TX PAIR custom=%1 kinds=ConfirmOnly|DisplayPin|ConfirmPinMatch").arg(label));
        // The backend calls the handler only while pair() runs.
        const BlePairResult paired = m_backend.pair(
            m_deviceId, true, kRequestedKinds, attempt.level,
            [this](const BlePairingRequest &request) { return devicePairingRequestedInvoke(request, m_result, m_mutex); },
            m_backend.timing().pairAttemptMs);
        // Errors that isWaitText recognises are left to outcome(), which logs them under
        // "protection=" like those of a plain attempt. Both ways set m_lastError and let run() go
        // on to the next row.
        if (!paired.ok && !BleText::isWaitText(paired.error)) {
            m_lastError = paired.error;
            log(QStringLiteral("RX PAIR custom=%1 error=%2").arg(label, paired.error));
            return false;
        }
        return outcome(paired, label);
    }

    bool plain(const PairAttempt &attempt)
    {
        const QString label = QLatin1String(attempt.label);
        log(QStringLiteral("TX PAIR protection=%1").arg(label));
        const BlePairResult paired =
            m_backend.pair(m_deviceId, false, 0, attempt.level, nullptr, m_backend.timing().pairAttemptMs);
        return outcome(paired, label);
    }

    bool outcome(const BlePairResult &paired, const QString &label)
    {
        if (!paired.ok) {
            // An empty error text is replaced, because failureText() tells an error from a status
            // by whether m_lastError is empty.
            m_lastError = paired.error.isEmpty() ? hresultText(long(BleText::CodeFail)) : paired.error;
            log(QStringLiteral("RX PAIR protection=%1 error=%2").arg(label, m_lastError));
            return false;
        }
        m_lastStatus = paired.status;
        m_lastError.clear();
        log(QStringLiteral("RX PAIR protection=%1 status=%2 used=%3")
                .arg(label, devicePairingStatusText(paired.status), devicePairingProtectionText(paired.protectionUsed)));
        // AlreadyPaired ends the run as well: what counts is that the device is paired, not that
        // this attempt did it.
        return paired.status == BlePairingStatus::Paired || paired.status == BlePairingStatus::AlreadyPaired;
    }

    BleBackend &m_backend;
    const QString m_deviceId;
    BluetoothConnectResult &m_result;
    // Guards the log in m_result, not the two members below, which the handler does not touch.
    std::mutex m_mutex;
    // Stays -1 until an attempt ends with a status.
    int m_lastStatus = -1;
    QString m_lastError;
};

void fail(BluetoothConnectResult &result, const QString &error)
{
    result.error = error;
    addBluetoothConnectLog(result, QStringLiteral("RX PAIR error=%1").arg(error));
}

} // namespace

bool devicePairingRequestedInvoke(const BlePairingRequest &request, BluetoothConnectResult &result,
                                  std::mutex &mutex)
{
    const bool accept = request.kind == BlePairingKind::ConfirmOnly;
    const QString pin = request.pin.isEmpty() ? QStringLiteral("<empty>") : request.pin;
    std::lock_guard lock(mutex);
    addBluetoothConnectLog(result, QStringLiteral("RX PAIR request kind=%1 pin=%2 accept=%3")
                                       .arg(devicePairingKindText(request.kind), pin, hresultText(long(BleText::CodeOk))));
    return accept;
}

BluetoothConnectResult pairWindowsBluetoothLeDevice(BleBackend &backend, const QString &address, int addressType,
                                                    const QString &deviceId, bool forceRepair)
{
    BluetoothConnectResult result;
    qCInfo(logApp()).noquote() << QStringLiteral("BLE pair start addr=%1 type=%2 forceRepair=%3")
                                      .arg(address, QString::number(addressType),
                                           QString::number(forceRepair ? 1 : 0));
    QString id = deviceId;
    if (id.isEmpty()) {
        addBluetoothConnectLog(result, QStringLiteral("TX PAIR refresh=scan"));
        BluetoothScanResult scan;
        scanWindowsBluetoothLeAdvertisements(backend, scan, backend.timing().pairScanMs);
        // The scan merges entries by address, so the first match is enough. Its id can still be
        // empty, and then the device is opened by address further down.
        for (const BluetoothDeviceEntry &entry : std::as_const(scan.devices)) {
            if (entry.address.compare(address, Qt::CaseInsensitive) == 0) {
                id = entry.deviceId;
                break;
            }
        }
        // The connect task searches for "RX PAIR refresh id=ok" in this line.
        addBluetoothConnectLog(result,
                               QStringLiteral("RX PAIR refresh id=%1").arg(id.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("ok")));
    }

    if (!backend.available()) {
        fail(result, QStringLiteral("Bluetooth LE runtime is not available."));
        return result;
    }

    if (id.isEmpty()) {
        addBluetoothConnectLog(result, QStringLiteral("TX PAIR via=open type=%1").arg(bluetoothAddressTypeText(addressType)));
        unsigned long long value = 0;
        // An address that cannot be converted skips the opening and ends in the same "no DeviceId"
        // error below.
        if (bluetoothAddressValue(address, &value)) {
            // Opening gets a result of its own: its log lines are dropped and its error becomes a
            // mere log line, so result.error is not set by an opening that went wrong.
            BluetoothConnectResult opening;
            if (auto device = openWindowsBluetoothLeDevice(backend, value, addressType, QString(), opening))
                id = device->deviceId().trimmed();
            if (!opening.error.isEmpty())
                addBluetoothConnectLog(result, QStringLiteral("RX PAIR via=open error=%1").arg(opening.error));
        }
        addBluetoothConnectLog(result,
                               QStringLiteral("RX PAIR via=open id=%1").arg(id.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("ok")));
        if (id.isEmpty()) {
            // The text already begins with "PAIR error=", so it is logged directly; fail() would
            // add that prefix a second time.
            result.error = QStringLiteral("PAIR error=no DeviceId for %1").arg(address);
            addBluetoothConnectLog(result, QStringLiteral("RX %1").arg(result.error));
            return result;
        }
    }

    addBluetoothConnectLog(result, QStringLiteral("TX PAIR addr=%1").arg(address));
    const BlePairingInfo info = windowsDeviceInformationFromId(backend, id, result);
    if (!info.ok) {
        if (!result.error.isEmpty())
            addBluetoothConnectLog(result, QStringLiteral("RX PAIR error=%1").arg(result.error));
        return result;
    }
    // The connect task looks for "paired=yes" here. The line tells the state found before any
    // attempt: a device that gets paired further down still shows "paired=no".
    addBluetoothConnectLog(result, QStringLiteral("RX PAIR paired=%1 canPair=%2").arg(yesNo(info.paired), yesNo(info.canPair)));
    if (info.paired && !forceRepair)
        return result;

    const BleTiming &timing = backend.timing();
    if (info.paired) {
        addBluetoothConnectLog(result, QStringLiteral("TX PAIR forceRepair=unpair"));
        // A failed removal is logged and does not stop the attempts that follow.
        const BleCallResult unpaired = backend.unpair(id, timing.unpairMs);
        addBluetoothConnectLog(result, QStringLiteral("RX PAIR forceRepair=unpair ok=%1 error=%2")
                                           .arg(unpaired.ok ? QStringLiteral("true") : QStringLiteral("false"),
                                                unpaired.ok || unpaired.error.isEmpty() ? QStringLiteral("none")
                                                                                        : unpaired.error));
        // The system needs a moment before the device can be paired again.
        std::this_thread::sleep_for(std::chrono::milliseconds(qMax(0, timing.unpairPauseMs)));
    }

    PairingAttempts attempts(backend, id, result);
    if (!attempts.run()) {
        result.error = attempts.failureText();
        addBluetoothConnectLog(result, QStringLiteral("RX PAIR hint=Pairing failed in application; see statuses above"));
    }
    return result;
}
