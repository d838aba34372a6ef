/*
 * Runs one-shot commands against a Bluetooth LE device: each call opens its own connection, sends
 * its frames, collects the answer and disconnects before returning. The functions at the end of
 * the code choose frames, timeouts and flags and end up in bleRunCommand, which hands them to a
 * Transaction. That object connects, subscribes, writes the set-up bytes, sends the preflight
 * frames, perhaps a stop frame, and then the command itself. Notifications reach it through the
 * shared response state, whose mutex guards buffer, ready flag, packets and log. Failures come
 * back as text in the result's error, together with the log gathered so far.
 */
#include "bletransactions.h"

#include "blebackend.h"
#include "bleframeio.h"
#include "bleprotocol.h"
#include "blesession.h"
#include "bletext.h"
#include "bluetoothopen.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Zero or a negative value skips the sleep, so a timing of 0 switches the pause off.
void pauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sort key for the write candidates: kinds found in the order 9, 3, 1 end up as 1, 3, 9.
int candidateRank(qint32 kind)
{
    switch (kind) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 9:
        return 2;
    default:
        return 3;
    }
}

// Notify wins when a characteristic offers both, matching the descriptor value that `subscribe`
// picks.
QString modeText(quint32 properties)
{
    return (properties & BleProperty::Notify) ? QStringLiteral("Notify") : QStringLiteral("Indicate");
}

// Everything one transaction holds; the log and set-aside list are the result's, filled by the
// notification handler under the state's lock.
class Transaction
{
public:
    Transaction(BleBackend &backend)
        : m_backend(backend), m_timing(backend.timing()), m_state(std::make_shared<BleResponseState>())
    {
    }

    // Covers the exits of `run` that skip the explicit teardown. After an explicit one it finds no
    // device and empty lists and does nothing.
    ~Transaction() { tearDown(); }

    // Meant for one use per object, since `m_error` is never reset. `timeoutMs` applies to each
    // wait separately: with two preflight frames and 5000 ms, the waits can add up to 15 seconds.
    BleCmdResult run(const QString &address, int addressType, const QString &deviceId, const QByteArray &command,
                     int timeoutMs, const QList<QByteArray> &preflight, bool waitForResponse, bool stopAfterPreflight)
    {
        // `connect` has already set `m_error`, so `finish` alone delivers it.
        if (!connect(address, addressType, deviceId))
            return finish();
        const int commandIndex = firstOfKind(1);
        if (commandIndex < 0) {
            // Registrations go, without descriptor writes.
            unsubscribe(false);
            return fail(QStringLiteral("Protocol write characteristic 00000001 was not found."));
        }
        // A reference into `m_candidates`, which `tearDown` clears. Anything that needs `c`, such
        // as the "no response" log lines, has to come before the teardown.
        const BleWriteCandidate &c = m_candidates[commandIndex];

        // Each preflight frame must be answered before the next goes out, even when the command
        // itself is write-only. The first failure ends the transaction, and the command is never
        // sent.
        for (qsizetype i = 0; i < preflight.size(); ++i) {
            const QString label = QStringLiteral("preflight%1").arg(i + 1);
            // Cleared before the write: an older answer would satisfy the wait at once, and
            // clearing after the write could throw away a fast reply.
            clearAnswer();
            m_lastWriteError.clear();
            log(QStringLiteral("CMD %1 packet len=%2").arg(label).arg(preflight[i].size()));
            if (!write(c, preflight[i], c.withoutResponse)) {
                tearDown();
                return fail(m_lastWriteError.isEmpty()
                                ? QStringLiteral("BLE %1 write failed").arg(label)
                                : QStringLiteral("BLE %1 failed (last write error: %2)").arg(label, m_lastWriteError));
            }
            log(QStringLiteral("CMD waiting response uuid=%1 timeout=%2ms").arg(c.uuid).arg(timeoutMs));
            if (!waitReady(timeoutMs)) {
                log(QStringLiteral("RX CMD no response uuid=%1").arg(c.uuid));
                tearDown();
                return fail(QStringLiteral("BLE %1 timed out (no response in %2 ms)").arg(label).arg(timeoutMs));
            }
            log(QStringLiteral("CMD %1 response raw=%2").arg(label).arg(bufferSize()));
            pauseMs(m_timing.transactionPauseMs);
        }

        // Needs a preflight frame to have gone out: with an empty list the flag has no effect, as
        // in `bleHandshake`.
        if (stopAfterPreflight && !preflight.isEmpty()) {
            m_lastWriteError.clear();
            const QByteArray stop = BleProtocol::buildStopTransmission();
            log(QStringLiteral("CMD stop packet len=%1").arg(stop.size()));
            const bool stopped = write(c, stop, c.withoutResponse);
            // The pause comes before the result is checked, so it also follows a failed write. No
            // answer to the stop frame is awaited; what arrives meanwhile is dropped by the
            // `clearAnswer` below.
            pauseMs(m_timing.stopPauseMs);
            if (!stopped) {
                tearDown();
                return fail(m_lastWriteError.isEmpty()
                                ? QStringLiteral("BLE stop write failed")
                                : QStringLiteral("BLE stop failed (last write error: %1)").arg(m_lastWriteError));
            }
        }

        m_lastWriteError.clear();
        log(QStringLiteral("CMD writing packet len=%1").arg(command.size()));
        clearAnswer();
        // Stays false both when the write fails and when no answer comes. The two share the error
        // branch after the teardown, where `m_lastWriteError`, emptied above, tells of this write
        // only.
        bool arrived = false;
        if (write(c, command, c.withoutResponse)) {
            if (!waitForResponse) {
                log(QStringLiteral("RX CMD write-only uuid=%1").arg(c.uuid));
                pauseMs(m_timing.commandPauseMs);
                arrived = true;
            } else {
                log(QStringLiteral("CMD waiting response uuid=%1 timeout=%2ms").arg(c.uuid).arg(timeoutMs));
                arrived = waitReady(timeoutMs);
                if (!arrived)
                    log(QStringLiteral("RX CMD no response uuid=%1").arg(c.uuid));
            }
        }
        tearDown();

        if (!arrived) {
            return fail(m_lastWriteError.isEmpty()
                            ? QStringLiteral("BLE command timed out (no response in %1 ms)").arg(timeoutMs)
                            : QStringLiteral("BLE command timed out (last write error: %1)").arg(m_lastWriteError));
        }
        // The answer lives in `m_state`, not in the device, so it can still be read after the
        // teardown. A write-only command takes this path too and parses whatever the buffer holds.
        BleCmdResult result = finish();
        {
            std::lock_guard lock(m_state->mutex);
            result.payload = parseBleSessionResponsePayload(m_state->buffer);
        }
        // Goes straight into the result, because `finish` has already copied the shared log.
        result.log.append(bluetoothLogLine(QStringLiteral("CMD response len=%1").arg(result.payload.size())));
        return result;
    }

private:
    // Takes the state's mutex itself, so call it only while that lock is not held. The same goes
    // for `write`, whose sink logs through here.
    void log(const QString &text)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->log.append(bluetoothLogLine(text));
    }

    void appendLines(const QStringList &lines)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->log.append(lines);
    }

    // Copies under the lock, because the notification handler fills the same lists.
    BleCmdResult finish()
    {
        BleCmdResult result;
        std::lock_guard lock(m_state->mutex);
        result.packets = m_state->packets;
        result.log = m_state->log;
        result.error = m_error;
        return result;
    }

    BleCmdResult fail(const QString &error)
    {
        m_error = error;
        return finish();
    }

    // On failure sets `m_error` and leaves no device behind, so the later teardown has nothing to
    // undo. The address and the backend are checked before anything is opened.
    bool connect(const QString &address, int addressType, const QString &deviceId)
    {
        unsigned long long value = 0;
        if (!bluetoothAddressValue(address, &value)) {
            m_error = QStringLiteral("Invalid BLE address: %1").arg(address);
            return false;
        }
        if (!m_backend.available()) {
            m_error = QStringLiteral("BLE runtime unavailable.");
            return false;
        }
        log(QStringLiteral("CMD open addr=%1").arg(address));
        BluetoothConnectResult connect;
        m_device = openWindowsBluetoothLeDevice(m_backend, value, addressType, deviceId, connect);
        appendLines(connect.log);
        if (!m_device) {
            m_error = connect.error.isEmpty() ? QStringLiteral("Failed to open BLE device") : connect.error;
            return false;
        }
        // The struct is used again for the access request; its lines are already in the log and
        // must not be added a second time. Of that request only the log lines are used here, and
        // the open goes on regardless.
        connect.log.clear();
        requestBluetoothLeAccess(m_backend, m_device.get(), connect);
        appendLines(connect.log);

        const BleServicesResult services = m_device->services(kBleSerialServiceUuid, true, m_timing.sessionServicesMs);
        // Two kinds of failure: the call itself did not succeed, worded as timeout or error by its
        // text, or it completed with a GATT status other than success.
        if (!services.ok) {
            m_error = (BleText::isWaitText(services.error) ? QStringLiteral("GetGattServices timeout: %1")
                                                  : QStringLiteral("GetGattServices error: %1"))
                          .arg(services.error);
            m_device.reset();
            return false;
        }
        if (services.status != BleGattStatus::Success) {
            m_error = QStringLiteral("GATT services status: %1").arg(gattCommunicationStatusText(services.status));
            m_device.reset();
            return false;
        }
        log(QStringLiteral("CMD services=%1").arg(services.services.size()));

        QHash<int, quint32> properties;
        for (const BleService &service : services.services) {
            // Once, cached: no access request and no uncached retry here.
            const BleCharacteristicsResult fetched =
                m_device->characteristics(service.handle, true, m_timing.sessionCharacteristicsMs);
            // A service that cannot be read is passed over. The connect fails only if all services
            // together yield too little.
            if (!fetched.ok || fetched.status != BleGattStatus::Success)
                continue;
            for (const BleCharacteristic &ch : fetched.characteristics) {
                // Both the kind and the properties must fit: a characteristic starting with
                // 00000009 that can only notify is taken by neither branch.
                const quint32 kind = ch.uuid.data1;
                if ((ch.properties & (BleProperty::Write | BleProperty::WriteWithoutResponse))
                    && (kind == 1 || kind == 3 || kind == 9)) {
                    // When both ways of writing are offered, writing without response is chosen.
                    m_candidates.append({ch.handle, guidText(ch.uuid), qint32(kind),
                                         (ch.properties & BleProperty::WriteWithoutResponse) != 0});
                } else if ((ch.properties & (BleProperty::Notify | BleProperty::Indicate))
                           && (kind == 2 || kind == 4 || kind == 10)) {
                    m_notify.append({ch.handle, guidText(ch.uuid), ch.properties, 0});
                }
            }
        }
        // Stable, so candidates of equal kind keep the order of discovery and `firstOfKind`
        // returns the one found first.
        std::stable_sort(m_candidates.begin(), m_candidates.end(),
                         [](const BleWriteCandidate &a, const BleWriteCandidate &b) {
                             return candidateRank(a.kind) < candidateRank(b.kind);
                         });
        // One of each is enough here; whether kind 1 is among them is checked in `run`. With two
        // writable and no notifying characteristics the text ends in "(write=2 found
        // notify=missing)".
        if (m_candidates.isEmpty() || m_notify.isEmpty()) {
            auto found = [](qsizetype n) {
                return n ? QStringLiteral("%1 found").arg(n) : QStringLiteral("missing");
            };
            m_error = QStringLiteral("Required characteristics not found (write=%1 notify=%2)")
                          .arg(found(m_candidates.size()), found(m_notify.size()));
            m_candidates.clear();
            m_notify.clear();
            m_device.reset();
            return false;
        }
        log(QStringLiteral("CMD chars: write=%1 rsp=%2").arg(m_candidates.size()).arg(m_notify.size()));
        log(QStringLiteral("CMD characteristics found"));

        // Subscribing comes first so that notifications triggered by the set-up writes already
        // have a handler.
        subscribe();
        setUp();
        return true;
    }

    void subscribe()
    {
        // One handler serves all subscriptions, so every characteristic feeds the same buffer.
        const auto handler = createBleResponseHandler(m_state);
        for (Subscription &s : m_notify) {
            const BleSubscribeResult subscribed = m_device->subscribe(s.characteristic, handler);
            if (!subscribed.ok)
                continue;
            // Stored before the descriptor write, so the registration is removed at teardown even
            // if that write fails.
            s.token = subscribed.token;
            const QString mode = modeText(s.properties);
            log(QStringLiteral("TX SUB uuid=%1 mode=%2").arg(s.uuid, mode));
            const int value = (s.properties & BleProperty::Notify) ? BleClientConfiguration::Notify
                                                                    : BleClientConfiguration::Indicate;
            const BleWriteResult written = m_device->writeClientConfiguration(s.characteristic, value, m_timing.subscribeMs);
            if (bleWriteUntracked(written)) {
                m_kept.append(written);
                log(QStringLiteral("RX SUB uuid=%1 status=Queued asyncInfo=unsupported mode=%2").arg(s.uuid, mode));
            } else if (!written.ok) {
                log(QStringLiteral("RX SUB uuid=%1 error=%2").arg(s.uuid, written.error));
            } else {
                log(QStringLiteral("RX SUB uuid=%1 status=%2").arg(s.uuid, gattCommunicationStatusText(written.status)));
            }
        }
        // Untracked writes report no completion, so a fixed pause stands in for waiting on them.
        // At this point `m_kept` holds descriptor writes only.
        if (!m_kept.isEmpty())
            pauseMs(m_timing.pendingSubscribePauseMs);
    }

    // MTU and credits; their failures are only logged.
    void setUp()
    {
        // Either characteristic may be absent. The writes are the two bytes 9B 00 and the single
        // byte 40 (hex); error text they leave in `m_lastWriteError` is cleared before the first
        // frame of `run`.
        const int mtu = firstOfKind(9);
        const int credit = firstOfKind(3);
        if (mtu >= 0)
            write(m_candidates[mtu], QByteArray::fromHex("9B00"), m_candidates[mtu].withoutResponse);
        if (credit >= 0)
            write(m_candidates[credit], QByteArray(1, char(0x40)), m_candidates[credit].withoutResponse);
        if (mtu >= 0 || credit >= 0)
            pauseMs(m_timing.transactionPauseMs);
    }

    // Gives an index into `m_candidates`, or -1 when the kind is absent.
    int firstOfKind(qint32 kind) const
    {
        for (qsizetype i = 0; i < m_candidates.size(); ++i) {
            if (m_candidates[i].kind == kind)
                return int(i);
        }
        return -1;
    }

    bool write(const BleWriteCandidate &c, const QByteArray &bytes, bool withoutResponse)
    {
        const BleLogSink sink = [this](const QString &text) { log(text); };
        return writeBleCommandPacket(*m_device, c.characteristic, c.uuid, bytes, withoutResponse, sink,
                                     &m_lastWriteError, &m_kept, m_timing.writeMs);
    }

    // Buffer and flag change under one lock, so the handler never meets one without the other.
    // `packets` is left alone and gathers over the whole transaction.
    void clearAnswer()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->buffer.clear();
        m_state->ready = false;
    }

    bool waitReady(int timeoutMs)
    {
        // A `unique_lock`, since the helper is handed the lock and a `lock_guard` could not be
        // released and retaken.
        std::unique_lock lock(m_state->mutex);
        return bleWaitForResponse(*m_state, lock, timeoutMs);
    }

    qsizetype bufferSize()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->buffer.size();
    }

    // Removes each handler before switching its descriptor off. Emptying `m_notify` makes a
    // repeated call harmless, and after a call with false it keeps the destructor from writing
    // descriptors.
    void unsubscribe(bool switchOff)
    {
        if (!m_device)
            return;
        for (const Subscription &s : std::as_const(m_notify)) {
            if (s.token)
                m_device->unsubscribe(s.token);
            if (switchOff)
                m_device->writeClientConfiguration(s.characteristic, BleClientConfiguration::None,
                                                   m_timing.unsubscribeMs);
        }
        m_notify.clear();
    }

    // The order matters: unsubscribing needs the device, so the device is released last.
    void tearDown()
    {
        unsubscribe(true);
        m_candidates.clear();
        m_kept.clear();
        m_device.reset();
    }

    struct Subscription
    {
        int characteristic = 0;
        QString uuid;
        quint32 properties = 0;
        // 0 means not subscribed; `unsubscribe` then skips the removal.
        quint64 token = 0;
    };

    BleBackend &m_backend;
    const BleTiming m_timing;
    std::shared_ptr<BleResponseState> m_state;
    std::shared_ptr<BleDevice> m_device;
    QList<BleWriteCandidate> m_candidates;
    QList<Subscription> m_notify;
    // Untracked descriptor and command writes, held until the teardown.
    QList<BleWriteResult> m_kept;
    QString m_lastWriteError;
    QString m_error;
};

// A framed command whose payload does not fit the length field is refused before connecting.
BleCmdResult framed(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                    const QByteArray &command, int timeoutMs, const QList<QByteArray> &preflight,
                    bool waitForResponse, bool stopAfterPreflight)
{
    // An empty array is how the packet builders' refusal shows here; the result then carries an
    // error but no log.
    if (command.isEmpty()) {
        BleCmdResult refused;
        refused.error = QStringLiteral("BLE packet too large");
        return refused;
    }
    return bleRunCommand(backend, address, addressType, deviceId, command, timeoutMs, preflight, waitForResponse,
                         stopAfterPreflight);
}

// The same packet that `bleHandshake` sends as its command.
QList<QByteArray> namePreflight()
{
    return {BleProtocol::buildDeviceNamePacket(QString())};
}

} // namespace

BleCmdResult bleRunCommand(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                           const QByteArray &command, int timeoutMs, const QList<QByteArray> &preflight,
                           bool waitForResponse, bool stopAfterPreflight)
{
    Transaction transaction(backend);
    return transaction.run(address, addressType, deviceId, command, timeoutMs, preflight, waitForResponse,
                           stopAfterPreflight);
}

BleCmdResult bleHandshake(BleBackend &backend, const QString &address, int addressType, const QString &deviceId)
{
    return bleRunCommand(backend, address, addressType, deviceId, BleProtocol::buildDeviceNamePacket(QString()),
                         backend.timing().transactionMs, {}, true, true);
}

// On the link this becomes name packet, answer, stop frame, then the request. Both waits use the
// `rcScreenMs` limit.
BleCmdResult bleFetchRcScreen(BleBackend &backend, const QString &address, int addressType, const QString &deviceId)
{
    return bleRunCommand(backend, address, addressType, deviceId, BleProtocol::buildRcRequest(),
                         backend.timing().rcScreenMs, namePreflight(), true, true);
}

BleCmdResult blePressRcButtonAndFetch(BleBackend &backend, const QString &address, int addressType,
                                      const QString &deviceId, quint8 button)
{
    // The button press goes as preflight, so it must be answered before the screen is requested;
    // no stop frame is sent between them.
    return bleRunCommand(backend, address, addressType, deviceId, BleProtocol::buildRcRequest(),
                         backend.timing().transactionMs, {BleProtocol::buildButtonPressPacket(button)}, true, false);
}

BleCmdResult bleFetchFileList(BleBackend &backend, const QString &address, int addressType, const QString &deviceId)
{
    // Handshake and list request use two separate connections. A failed handshake is returned as
    // it is; after a successful one its log and packets are dropped.
    const BleCmdResult handshake = bleHandshake(backend, address, addressType, deviceId);
    if (!handshake.error.isEmpty())
        return handshake;
    return bleRunCommand(backend, address, addressType, deviceId, BleProtocol::buildFileListRequest(),
                         backend.timing().transactionMs, {}, true, true);
}

BleCmdResult bleSendEditedValue(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                                const QString &text)
{
    return framed(backend, address, addressType, deviceId, BleProtocol::buildEditedValuePacket(text),
                  backend.timing().transactionMs, namePreflight(), true, true);
}

BleCmdResult bleSendUniversalValue(BleBackend &backend, const QString &address, int addressType,
                                   const QString &deviceId, quint16 id, const QString &text)
{
    return framed(backend, address, addressType, deviceId, BleProtocol::buildUniversalValuePacket(id, text),
                  backend.timing().transactionMs, namePreflight(), true, true);
}

BleCmdResult bleSendGps(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                        quint8 a, quint64 b, float c, float d, quint32 e)
{
    // Write-only: success means the write went through, not that the device answered.
    return bleRunCommand(backend, address, addressType, deviceId, BleProtocol::buildGpsPacket(a, b, c, d, e),
                         backend.timing().gpsMs, {}, false, true);
}

BleCmdResult bleSendUartTestPayload(BleBackend &backend, const QString &address, int addressType,
                                    const QString &deviceId, const QByteArray &bytes)
{
    // The bytes go out as given, with no frame built around them here.
    return bleRunCommand(backend, address, addressType, deviceId, bytes, backend.timing().uartTestMs, {}, false, true);
}

BleCmdResult bleSendUartTestText(BleBackend &backend, const QString &address, int addressType,
                                 const QString &deviceId, const QString &text)
{
    return bleSendUartTestPayload(backend, address, addressType, deviceId, text.toUtf8());
}
