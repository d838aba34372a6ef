/*
 * Opens a BLE session with the device, sends commands over it one at a time, keeps it alive and
 * closes it. Opening finds the write and notify characteristics, subscribes to the latter and
 * writes the setup values. After that each command clears the old answer, writes its frame and, if
 * asked, waits for the notification handler to complete the new answer. Two locks are involved:
 * sendMutex puts commands, keepalive and close in sequence, while the response mutex guards what
 * the notification thread shares. Where both are needed, sendMutex is taken first.
 */
#include "blesession.h"

#include "blebackend.h"
#include "bleprotocol.h"
#include "bletext.h"
#include "bluetoothopen.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

const QString &notOpenText()
{
    static const QString text = QStringLiteral("BLE session is not open");
    return text;
}

const QString &tooLargeText()
{
    static const QString text = QStringLiteral("BLE packet too large");
    return text;
}

void pauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The session's log is shared with the notification handler: every line goes in under its lock.
BleLogSink sessionLog(BleSession &session)
{
    // Captures the shared state and not the session, so the sink stays valid even after the
    // session is gone. It must not be called with the response mutex held, since that mutex cannot
    // be locked twice by one thread.
    return [state = session.response](const QString &text) {
        std::lock_guard lock(state->mutex);
        state->log.append(bluetoothLogLine(text));
    };
}

void appendLines(BleSession &session, const QStringList &lines)
{
    std::lock_guard lock(session.response->mutex);
    session.response->log.append(lines);
}

// Both fields are reset together: a ready left at true would end the next wait at once, with no
// answer in the buffer.
void clearAnswer(BleSession &session)
{
    std::lock_guard lock(session.response->mutex);
    session.response->buffer.clear();
    session.response->ready = false;
}

// Sort key for the write candidates: kind 1 carries the commands and comes first, then kind 3,
// then the rest.
int candidateRank(qint32 kind)
{
    return kind == 1 ? 0 : (kind == 3 ? 1 : 2);
}

// The kind is the first field of the characteristic's UUID. These values and those of isNotifyKind
// do not overlap, so a characteristic can land in only one of the two lists.
bool isWriteKind(quint32 kind)
{
    return kind == 1 || kind == 3 || kind == 9;
}

bool isNotifyKind(quint32 kind)
{
    return kind == 2 || kind == 4 || kind == 10;
}

// Writes to a candidate into the session's log, last write error and kept writes.
bool writeToCandidate(BleSession &session, int candidate, const QByteArray &bytes, bool withoutResponse)
{
    // The index must be valid. The reference stays good during the write because closing, which
    // clears the list, needs the sendMutex that senders hold.
    const BleWriteCandidate &c = session.writeCandidates[candidate];
    return writeBleCommandPacket(*session.device, c.characteristic, c.uuid, bytes, withoutResponse,
                                 sessionLog(session), &session.lastWriteError, &session.pendingWriteOps,
                                 session.backend->timing().writeMs);
}

// Call with sendMutex held: closing resets the device and backend under that lock, so the answer
// holds until the lock is released.
bool usable(const BleSession &session)
{
    return !session.closed && session.device && session.backend && session.commandCandidate >= 0;
}

// The write of one command frame; `sendMutex` is held.
bool writeCommandLocked(BleSession &session, const QByteArray &frame)
{
    // Cleared first, so that after a failed send a text here points to the write, while an empty
    // one is read as a timeout.
    session.lastWriteError.clear();
    if (!usable(session)) {
        session.lastWriteError = notOpenText();
        return false;
    }
    // An empty frame is what the builder gives for a payload beyond the length field.
    if (frame.isEmpty()) {
        session.lastWriteError = tooLargeText();
        return false;
    }
    // Must come before the write, because the device may answer before the write call returns, and
    // clearing afterwards would throw that answer away.
    clearAnswer(session);
    // Commands always go with response, whatever the characteristic offers.
    if (!writeToCandidate(session, session.commandCandidate, frame, false))
        return false;
    // Noted after a successful write only; the keepalive measures the idle time from here.
    session.lastSendMs = session.backend->clock().nowMs();
    return true;
}

// False means either that the write failed or that the answer did not arrive in time;
// lastWriteError tells the two apart.
bool sendLocked(BleSession &session, const QByteArray &frame, int timeoutMs, bool waitForResponse)
{
    if (!writeCommandLocked(session, frame))
        return false;
    if (!waitForResponse) {
        pauseMs(session.backend->timing().sendPauseMs);
        return true;
    }
    // The lock is taken after the write, since the handler needs it to store the answer. An answer
    // that arrives in between is not lost: ready is already true and the wait returns at once.
    std::unique_lock lock(session.response->mutex);
    return bleWaitForResponse(*session.response, lock, timeoutMs);
}

// Here the lock meant is the response mutex, whereas writeCommandLocked and sendLocked expect
// sendMutex.
void takeLogLocked(BleSession &session, QStringList &log)
{
    log.append(session.response->log);
    session.response->log.clear();
}

// Keeps two cases apart: no value when the query failed, an empty list when the service answered
// with no characteristics.
std::optional<QList<BleCharacteristic>> fetchCharacteristics(BleDevice &device, int service, bool cached,
                                                             const BleTiming &timing)
{
    const BleCharacteristicsResult fetched = device.characteristics(service, cached, timing.sessionCharacteristicsMs);
    if (!fetched.ok || fetched.status != BleGattStatus::Success)
        return std::nullopt;
    return fetched.characteristics;
}

// Gathers the protocol characteristics of every service given; `properties` keeps those of
// the notify characteristics for the subscription.
void gatherCharacteristics(BleSession &session, BleDevice &device, const QList<BleService> &services,
                           const BleTiming &timing, QHash<int, quint32> &properties)
{
    for (const BleService &service : services) {
        device.requestServiceAccess(service.handle, timing.serviceAccessMs);
        std::optional<QList<BleCharacteristic>> list = fetchCharacteristics(device, service.handle, true, timing);
        if (!list || list->isEmpty()) {
            // The system's cache can be empty for a device it has not seen for a while.
            pauseMs(timing.uncachedRetryPauseMs);
            list = fetchCharacteristics(device, service.handle, false, timing);
        }
        // A service that fails both times is skipped without an error, as another one may still
        // hold what is needed. Whether enough was found is decided by the caller.
        if (!list)
            continue;
        for (const BleCharacteristic &c : std::as_const(*list)) {
            const quint32 kind = c.uuid.data1;
            if ((c.properties & (BleProperty::Write | BleProperty::WriteWithoutResponse)) && isWriteKind(kind)) {
                session.writeCandidates.append({c.handle, guidText(c.uuid), qint32(kind),
                                                (c.properties & BleProperty::WriteWithoutResponse) != 0});
            } else if ((c.properties & (BleProperty::Notify | BleProperty::Indicate)) && isNotifyKind(kind)) {
                session.notifyCharacteristics.append(c.handle);
                properties.insert(c.handle, c.properties);
            }
        }
    }
    // Sorting must come before the lookups below, because they store positions in the list. Kinds
    // found as 9, 3, 1 are sorted to 1, 3, 9 and give command 0, credit 1 and MTU 2. The stable
    // sort keeps candidates of the same kind in the order they were found, so the first one found
    // is used.
    std::stable_sort(session.writeCandidates.begin(), session.writeCandidates.end(),
                     [](const BleWriteCandidate &a, const BleWriteCandidate &b) {
                         return candidateRank(a.kind) < candidateRank(b.kind);
                     });
    auto first = [&session](qint32 kind) {
        for (qsizetype i = 0; i < session.writeCandidates.size(); ++i) {
            if (session.writeCandidates[i].kind == kind)
                return int(i);
        }
        return -1;
    };
    // A kind that is missing leaves -1. Opening fails without a command candidate, while the other
    // two are optional.
    session.commandCandidate = first(1);
    session.creditCandidate = first(3);
    session.mtuCandidate = first(9);
}

void subscribe(BleSession &session, BleDevice &device, const BleTiming &timing,
               const QHash<int, quint32> &properties)
{
    // Runs parallel to notifyCharacteristics: the same index belongs to the same characteristic,
    // and 0 means not subscribed. Closing relies on this pairing.
    session.valueChangedTokens = QList<quint64>(session.notifyCharacteristics.size(), 0);
    const auto handler = createBleResponseHandler(session.response);
    for (qsizetype i = 0; i < session.notifyCharacteristics.size(); ++i) {
        const int characteristic = session.notifyCharacteristics[i];
        // The handler is attached before the descriptor write that turns notifications on, so the
        // first one already finds a receiver. A characteristic that cannot be subscribed is passed
        // over and keeps token 0.
        const BleSubscribeResult subscribed = device.subscribe(characteristic, handler);
        if (!subscribed.ok)
            continue;
        session.valueChangedTokens[i] = subscribed.token;
        // Notify wins when a characteristic offers both ways; Indicate is used when Notify is
        // absent.
        const int value = (properties.value(characteristic) & BleProperty::Notify) ? BleClientConfiguration::Notify
                                                                                  : BleClientConfiguration::Indicate;
        const BleWriteResult written = device.writeClientConfiguration(characteristic, value, timing.subscribeMs);
        // The descriptor write's own outcome is not looked at.
        if (bleWriteUntracked(written))
            session.pendingSubscribeOps.append(written);
    }
}

} // namespace

// The response state exists from the start, so lines can be logged before the session is open and
// even if opening fails.
BleSession::BleSession()
    : response(std::make_shared<BleResponseState>())
{
}

// Moves the lines out: a second call gives only those added since.
void takeBleSessionLog(BleSession &session, QStringList &log)
{
    std::lock_guard lock(session.response->mutex);
    takeLogLocked(session, log);
}

// Runs in a fixed order: check the address, connect, look up the service, gather characteristics,
// subscribe, then write the setup values. On false lastError holds the reason, and the caller
// still has to close the session.
bool bleSessionOpen(BleSession &session, BleBackend &backend, const QString &address, int addressType,
                    const QString &deviceId)
{
    auto fail = [&session](const QString &text) {
        session.lastError = text;
        return false;
    };
    // Before anything is subscribed the device can go at once; afterwards the close ends the
    // subscriptions through it.
    auto release = [&session] {
        session.device.reset();
        session.backend = nullptr;
    };

    unsigned long long value = 0;
    if (!bluetoothAddressValue(address, &value))
        return fail(QStringLiteral("Invalid BLE address: %1").arg(address));
    if (!backend.available())
        return fail(QStringLiteral("BLE runtime unavailable."));
    session.backend = &backend;
    const BleTiming timing = backend.timing();

    BluetoothConnectResult connect;
    std::shared_ptr<BleDevice> device = openWindowsBluetoothLeDevice(backend, value, addressType, deviceId, connect);
    appendLines(session, connect.log);
    if (!device) {
        release();
        return fail(connect.error.isEmpty() ? QStringLiteral("Failed to open BLE device") : connect.error);
    }
    session.device = device;
    // Emptied because its lines are already in the session's log and would otherwise be added a
    // second time after the access request.
    connect.log.clear();
    requestBluetoothLeAccess(backend, device.get(), connect);
    appendLines(session, connect.log);

    const BleServicesResult services = device->services(kBleSerialServiceUuid, true, timing.sessionServicesMs);
    if (!services.ok) {
        release();
        const QString text = BleText::isWaitText(services.error) ? QStringLiteral("GetGattServices timeout: %1")
                                                        : QStringLiteral("GetGattServices error: %1");
        return fail(text.arg(services.error));
    }
    if (services.status != BleGattStatus::Success) {
        release();
        return fail(QStringLiteral("GATT services status: %1").arg(gattCommunicationStatusText(services.status)));
    }

    QHash<int, quint32> properties;
    gatherCharacteristics(session, *device, services.services, timing, properties);
    // Both directions are needed: without a notify characteristic commands could be written, but
    // no answer would ever arrive.
    if (session.commandCandidate < 0 || session.notifyCharacteristics.isEmpty()) {
        session.writeCandidates.clear();
        session.notifyCharacteristics.clear();
        session.commandCandidate = session.creditCandidate = session.mtuCandidate = -1;
        release();
        return fail(QStringLiteral("Required BLE characteristics not found"));
    }

    subscribe(session, *device, timing, properties);
    if (!session.pendingSubscribeOps.isEmpty())
        pauseMs(timing.pendingSubscribePauseMs);

    // From here on a failure leaves device and backend set, because closing needs them to end the
    // subscriptions. Both setup writes are skipped when the device lacks the characteristic, and
    // they come after subscribing so that anything the device sends in return is received.
    if (session.mtuCandidate >= 0) {
        const bool withoutResponse = session.writeCandidates[session.mtuCandidate].withoutResponse;
        if (!writeToCandidate(session, session.mtuCandidate, QByteArray::fromHex("9B00"), withoutResponse))
            return fail(QStringLiteral("serial MTU setup failed: %1").arg(session.lastWriteError));
    }
    if (session.creditCandidate >= 0) {
        const bool withoutResponse = session.writeCandidates[session.creditCandidate].withoutResponse;
        if (!writeToCandidate(session, session.creditCandidate, QByteArray(1, char(0x40)), withoutResponse))
            return fail(QStringLiteral("serial credit setup failed: %1").arg(session.lastWriteError));
    }
    // The pause is spent only when at least one setup value was written.
    if (session.mtuCandidate >= 0 || session.creditCandidate >= 0)
        pauseMs(timing.setupPauseMs);
    return true;
}

BleSessionResult bleOpenSession(BleBackend &backend, const QString &address, int addressType, const QString &deviceId)
{
    // The custom deleter closes the session when the last owner lets go, so an owner that simply
    // drops its pointer still ends the subscriptions.
    std::shared_ptr<BleSession> session(new BleSession, bleSessionDeleter);
    BleSessionResult result;
    const bool opened = bleSessionOpen(*session, backend, address, addressType, deviceId);
    // Taken while the local pointer is still set, and for both outcomes, so a failed attempt
    // delivers its log as well.
    takeBleSessionLog(*session, result.log);
    if (opened)
        result.session = std::move(session);
    else
        result.error = session->lastError.isEmpty() ? QStringLiteral("BLE session failed to open") : session->lastError;
    // A session that did not open goes here: its deleter closes it.
    return result;
}

// The answer and the log stay in the session for the caller to read. That suits a caller who is
// the session's only user, since another command would empty the buffer once this lock is
// released.
bool bleSessionSend(BleSession &session, const QByteArray &frame, int timeoutMs, bool waitForResponse)
{
    std::lock_guard send(session.sendMutex);
    return sendLocked(session, frame, timeoutMs, waitForResponse);
}

BleSessionResult bleSendOnSession(const std::shared_ptr<BleSession> &session, const QByteArray &frame, int timeoutMs,
                                  bool waitForResponse)
{
    BleSessionResult result;
    if (!session) {
        result.error = notOpenText();
        return result;
    }
    BleSession &s = *session;
    // Held until the answer is read, so that no other command empties the buffer before.
    std::lock_guard send(s.sendMutex);
    const bool sent = sendLocked(s, frame, timeoutMs, waitForResponse);
    // Possible here because sendLocked has already let go of the response mutex; sendMutex is
    // still held.
    std::lock_guard lock(s.response->mutex);
    takeLogLocked(s, result.log);
    if (!sent) {
        result.error = s.lastWriteError.isEmpty() ? QStringLiteral("BLE command timed out") : s.lastWriteError;
        return result;
    }
    // Without waiting, the payload is whatever arrived during the short pause after the write, and
    // may be empty.
    result.payload = parseBleSessionResponsePayload(s.response->buffer);
    return result;
}

BleSessionResult bleSendOnSessionAndDrain(const std::shared_ptr<BleSession> &session, const QByteArray &frame,
                                          int timeoutMs)
{
    BleSessionResult result;
    if (!session) {
        result.error = notOpenText();
        return result;
    }
    BleSession &s = *session;
    std::lock_guard send(s.sendMutex);
    if (!writeCommandLocked(s, frame)) {
        // Uses the variant that locks by itself, as the response mutex is not yet held on this
        // path.
        takeBleSessionLog(s, result.log);
        result.error = s.lastWriteError.isEmpty() ? QStringLiteral("BLE write failed") : s.lastWriteError;
        return result;
    }
    std::unique_lock lock(s.response->mutex);
    // With a timeout of 0 or less nothing is read and the payload stays empty; a late answer
    // remains in the buffer until the next command clears it. Otherwise the wait ends with the
    // first complete frame, so further frames are included if they have arrived by then.
    if (timeoutMs > 0) {
        // Running out of time is no error: whatever came is the answer.
        bleWaitForResponse(*s.response, lock, timeoutMs);
        if (!s.response->buffer.isEmpty())
            result.payload = parseBleSessionResponsePayload(s.response->buffer);
        s.response->buffer.clear();
        s.response->ready = false;
    }
    takeLogLocked(s, result.log);
    return result;
}

// Meant to be called repeatedly while the session is idle. It grants credit each time, and adds a
// stop frame once no command has gone out for keepaliveIdleMs.
void bleSessionKeepalive(const std::shared_ptr<BleSession> &session)
{
    if (!session || session->closed || session->creditCandidate < 0)
        return;
    BleSession &s = *session;
    // Does not wait for a command in progress: this round is simply skipped. The state is tested
    // again under the lock, because the session may have been closed since the first look.
    std::unique_lock send(s.sendMutex, std::try_to_lock);
    if (!send.owns_lock() || !usable(s))
        return;
    const BleTiming &timing = s.backend->timing();
    const BleWriteCandidate &credit = s.writeCandidates[s.creditCandidate];
    // The grant's lines and error are of no interest to anyone.
    QStringList scratchLog;
    // Kept apart from the session, so the grant cannot overwrite the lastWriteError of a command.
    QString scratchError;
    writeBleCommandPacket(*s.device, credit.characteristic, credit.uuid, QByteArray(1, char(0x40)),
                          credit.withoutResponse, scratchLog, &scratchError, nullptr, timing.writeMs);
    const BleClock &clock = s.backend->clock();
    // A value of 0 means that no command has been sent yet, and then no stop frame is due. With an
    // idle limit of 5000 and a last send at 10000, nothing happens at 14999 and the stop goes out
    // at 15000.
    if (s.lastSendMs != 0 && clock.nowMs() - s.lastSendMs >= timing.keepaliveIdleMs) {
        // Without response when the characteristic allows it; the write falls back by itself.
        writeToCandidate(s, s.commandCandidate, BleProtocol::buildStopTransmission(), true);
        // Set whether or not the write succeeded, so the next stop frame is a full idle period
        // away in either case.
        s.lastSendMs = clock.nowMs();
    }
}

// Waits for a running command to end, then takes the session apart. The caller must not hold the
// response mutex, or a notification waiting for it could never finish and unsubscribing would
// hang.
void bleSessionClose(BleSession &session)
{
    std::lock_guard send(session.sendMutex);
    // The exchange lets the first caller do the work and makes later calls return at once. The
    // flag is never set back here, so a closed session refuses further commands.
    if (session.closed.exchange(true))
        return;
    if (session.device && session.backend) {
        const int waitMs = session.backend->timing().unsubscribeMs;
        for (qsizetype i = 0; i < session.notifyCharacteristics.size(); ++i) {
            // Returns only when no notification runs any more.
            if (i < session.valueChangedTokens.size() && session.valueChangedTokens[i] != 0)
                session.device->unsubscribe(session.valueChangedTokens[i]);
            // Written for each characteristic, even one whose subscription failed, and its result
            // is not looked at, so one failure does not stop the rest of the cleanup.
            session.device->writeClientConfiguration(session.notifyCharacteristics[i], BleClientConfiguration::None,
                                                     waitMs);
        }
    }
    session.notifyCharacteristics.clear();
    session.valueChangedTokens.clear();
    session.writeCandidates.clear();
    session.pendingSubscribeOps.clear();
    session.pendingWriteOps.clear();
    // The device goes last, after the subscriptions made through it have ended and the records of
    // unfinished writes are dropped.
    session.device.reset();
    session.backend = nullptr;
}

void bleSessionDeleter(BleSession *session)
{
    if (!session)
        return;
    if (!session->closed)
        bleSessionClose(*session);
    // Deleting must wait until the close has returned, because sendMutex, which the close holds,
    // is a member of the session.
    delete session;
}

// Closes for everyone, not just for this caller: other holders keep a valid pointer, but their
// next command fails as not open. The caller's own pointer is null afterwards.
void bleCloseSession(std::shared_ptr<BleSession> &session)
{
    if (!session)
        return;
    if (!session->closed)
        bleSessionClose(*session);
    session.reset();
}
