/*
 * Writes command frames to a GATT characteristic and puts the device's answers together again from
 * notifications. The writing thread sends a frame and then waits on the shared response state.
 * Meanwhile the notification handler, on its own thread, appends fragments to the buffer, sets
 * ready once the first frame is complete and wakes the waiter. The collected bytes can then be
 * split into frames and reduced to their payloads. Buffer and ready must be reset before each new
 * command, or the next wait ends at once on the old answer.
 */
#include "bleframeio.h"

#include "blebackend.h"
#include "bleprotocol.h"
#include "bletext.h"

#include <chrono>

namespace {

// A length field above this starts a frame: a frame has at least a header and a CRC.
constexpr int kShortestFrame = BleProtocol::FrameOverhead - 1;

// Needs at least two bytes, which both callers check first. The bytes 00 13 give 19, the smallest
// length accepted as a frame.
quint16 lengthField(const QByteArray &bytes)
{
    return quint16((quint8(bytes[0]) << 8) | quint8(bytes[1]));
}

bool startsFrame(const QByteArray &bytes)
{
    return bytes.size() >= 2 && lengthField(bytes) > kShortestFrame;
}

QString modeText(bool withoutResponse)
{
    return withoutResponse ? QStringLiteral("WriteWithoutResponse") : QStringLiteral("WriteWithResponse");
}

} // namespace

bool bleWriteUntracked(const BleWriteResult &result)
{
    // A failed result counts as sent too when its error text carries this code. The match ignores
    // case, so the way the hex digits are printed does not matter.
    return result.untracked
        || (!result.ok && result.error.contains(QLatin1String("0X80004002"), Qt::CaseInsensitive));
}

bool writeBleCommandPacket(BleDevice &device, int characteristic, const QString &uuid, const QByteArray &bytes,
                           bool withoutResponse, const BleLogSink &log, QString *error,
                           QList<BleWriteResult> *kept, int timeoutMs)
{
    // The error pointer may be null; the caller then learns of the failure from the return value
    // and the log.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    log(QStringLiteral("TX CMD write uuid=%1 mode=%2 len=%3 data=%4")
            .arg(uuid, modeText(withoutResponse), QString::number(bytes.size()), bytesToHexText(bytes)));

    BleWriteResult result;
    bool withResponse = !withoutResponse;
    if (withoutResponse) {
        result = device.write(characteristic, bytes, true, timeoutMs);
        // Only a failed call leads to the second attempt. A write that was carried out but came
        // back with a bad status is not repeated here, and is judged below like any other. When
        // there is a retry, its result replaces the first one.
        if (result.callFailed) {
            log(QStringLiteral("RX CMD write uuid=%1 mode=WriteWithoutResponse error=%2; retry=WriteWithResponse")
                    .arg(uuid, result.error));
            withResponse = true;
        }
    }
    if (withResponse) {
        result = device.write(characteristic, bytes, false, timeoutMs);
        if (result.callFailed) {
            log(QStringLiteral("RX CMD write uuid=%1 error=%2").arg(uuid, result.error));
            return fail(result.error);
        }
    }

    // Must come before the test of ok, because an untracked write can have ok set to false and
    // would otherwise be reported as an error.
    if (bleWriteUntracked(result)) {
        if (kept)
            kept->append(result);
        log(QStringLiteral("RX CMD write uuid=%1 status=Queued asyncInfo=unsupported").arg(uuid));
        return true;
    }
    if (!result.ok) {
        log(QStringLiteral("RX CMD write uuid=%1 error=%2").arg(uuid, result.error));
        return fail(result.error);
    }
    if (result.status != BleGattStatus::Success) {
        const QString status = gattCommunicationStatusText(result.status);
        log(QStringLiteral("RX CMD write uuid=%1 status=%2").arg(uuid, status));
        return fail(status);
    }
    log(QStringLiteral("RX CMD write uuid=%1 status=Success").arg(uuid));
    return true;
}

bool writeBleCommandPacket(BleDevice &device, int characteristic, const QString &uuid, const QByteArray &bytes,
                           bool withoutResponse, QStringList &log, QString *error, QList<BleWriteResult> *kept,
                           int timeoutMs)
{
    const BleLogSink sink = [&log](const QString &text) { log.append(bluetoothLogLine(text)); };
    return writeBleCommandPacket(device, characteristic, uuid, bytes, withoutResponse, sink, error, kept, timeoutMs);
}

std::function<void(const QByteArray &)> createBleResponseHandler(std::shared_ptr<BleResponseState> state)
{
    return [state = std::move(state)](const QByteArray &value) { bleRspInvoke(*state, value); };
}

// Puts fragments together under the state's lock. A 45-byte frame arriving as 20, 20 and 5 bytes
// starts the buffer with the first part, since its length field reads 45, grows to 40 with the
// second and becomes ready with the third.
void bleRspInvoke(BleResponseState &state, const QByteArray &value)
{
    if (value.isEmpty())
        return;
    std::lock_guard lock(state.mutex);
    if (state.keepLog) {
        state.log.append(bluetoothLogLine(
            QStringLiteral("RX CMD raw len=%1 data=%2").arg(QString::number(value.size()), bytesToHexText(value))));
    }
    // Only the first fragment is tested for a frame start. Later fragments carry no mark of their
    // own, so once the buffer holds something, whatever arrives is taken as its continuation.
    if (!state.buffer.isEmpty() || startsFrame(value)) {
        state.buffer.append(value);
        // Bytes after the first complete frame are still collected, so that frames following it
        // can be read together with it, but the waiter is not woken again.
        if (state.ready || state.buffer.size() < 2)
            return;
        const int length = lengthField(state.buffer);
        if (length <= kShortestFrame || state.buffer.size() < length)
            return;
        state.ready = true;
        // A wrong CRC is logged and the answer still counts as complete; checking it is left to
        // the reader. left() cuts off bytes of a following frame, which are not part of this one.
        if (state.keepLog && !BleProtocol::crcMatches(state.buffer.left(length)))
            state.log.append(bluetoothLogLine(QStringLiteral("RX CMD crc mismatch")));
        state.condition.notify_all();
        return;
    }
    if (state.keepPackets)
        state.packets.append(value);
    if (state.keepLog)
        state.log.append(bluetoothLogLine(QStringLiteral("RX CMD ignore non-packet len=%1").arg(value.size())));
}

// The wait gives up the lock while it sleeps, so the handler can fill the buffer, and holds it
// again on return. Testing ready covers false wake-ups and an answer that came before the wait
// began. A negative timeout counts as 0 and just checks once.
bool bleWaitForResponse(BleResponseState &state, std::unique_lock<std::mutex> &lock, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, timeoutMs));
    return state.condition.wait_until(lock, deadline, [&state] { return state.ready; });
}

QByteArray parseBleSessionResponsePayload(const QByteArray &buffer)
{
    QByteArray joined;
    bool accepted = false;
    qsizetype offset = 0;
    while (buffer.size() - offset >= 2) {
        const int length = (quint8(buffer[offset]) << 8) | quint8(buffer[offset + 1]);
        // A length of 0 would never move the offset forward. A frame cut short ends the walk as
        // well: after a complete 30-byte frame, 12 bytes of a 40-byte one are dropped and the
        // first payload is returned.
        if (length == 0 || offset + length > buffer.size())
            break;
        quint16 command = 0;
        QByteArray payload;
        // A frame with no payload is an answer too: it must not let the raw bytes through.
        if (BleProtocol::parsePacket(buffer.mid(offset, length), &command, &payload)) {
            joined.append(payload);
            accepted = true;
        }
        // The offset moves on for a rejected frame too, so one bad frame does not hide the good
        // ones behind it.
        offset += length;
        if (offset >= buffer.size())
            break;
    }
    return accepted ? joined : buffer;
}
