/*
 * Downloads or uploads one file per call, blocking the caller, on a session that the call opens
 * and closes itself. Both directions open the session, greet the device, send a request that names
 * the file, and then exchange one frame at a time, waiting for an answer before going on. The
 * answer lies in the session's shared response buffer, which the next send empties, so it has to
 * be read before that send. Failures are stored in the session's lastError, and finish() turns the
 * session into the result on success and failure alike.
 */
#include "bletransactions.h"

#include "blebackend.h"
#include "bleprotocol.h"
#include "blesession.h"
#include "bletext.h"

#include <chrono>
#include <thread>

namespace {

// Bytes 11-12 and 13-14 of a frame: its packet number and count.
constexpr int kPacketNumberAt = 11;
// The low byte of the count is at index 14, so reading it takes at least 15 bytes. The download's
// test for a size above kNoPacketSize ensures that.
constexpr int kPacketCountAt = 13;
// A buffer up to this size holds no packet.
constexpr int kNoPacketSize = 14;

void pauseMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// High byte first: 0x01 0x2C gives 300. The casts to quint8 keep a byte of 0x80 or more from being
// sign-extended into the other half. The caller makes sure that at + 1 lies inside the array.
quint16 be16At(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void log(BleSession &session, const QString &text)
{
    std::lock_guard lock(session.response->mutex);
    session.response->log.append(bluetoothLogLine(text));
}

// Returns a copy made under the lock, because the notification thread may append to the buffer at
// any moment. The copy stays as it was while the caller parses it.
QByteArray answerBuffer(BleSession &session)
{
    std::lock_guard lock(session.response->mutex);
    return session.response->buffer;
}

// Closes the session and hands out what it gathered.
BleCmdResult finish(BleSession &session, bool withData)
{
    // Closing comes before the lock: it waits for running notifications, and those need the same
    // mutex to finish. After it the log and packets get no more notifications. A session already
    // closed passes through unharmed, and closing leaves data, log and lastError in place.
    bleSessionClose(session);
    BleCmdResult result;
    std::lock_guard lock(session.response->mutex);
    if (withData)
        result.payload = session.data;
    result.packets = session.response->packets;
    result.log = session.response->log;
    result.error = session.lastError;
    return result;
}

// A failed send's text: the write's own error, else `otherwise`.
QString sendError(const BleSession &session, const QString &otherwise)
{
    // Each send clears lastWriteError first, so a text found here belongs to this send and not to
    // an earlier one.
    return session.lastWriteError.isEmpty() ? otherwise : session.lastWriteError;
}

// Name packet, then a stop frame without waiting; false with `lastError` set when the name
// packet gets no answer.
bool greet(BleSession &session, const QString &timedOut)
{
    const BleTiming &timing = session.backend->timing();
    if (!bleSessionSend(session, BleProtocol::buildDeviceNamePacket(QString()), timing.handshakeMs, true)) {
        session.lastError = sendError(session, timedOut);
        return false;
    }
    // The outcome is not looked at. The send itself already pauses for sendPauseMs, and
    // stopPauseMs is added to that. If the device answers the stop in the meantime, the next send
    // empties the buffer and that answer cannot be taken for the reply to the file request.
    bleSessionSend(session, BleProtocol::buildStopTransmission(), 0, false);
    pauseMs(timing.stopPauseMs);
    return true;
}

} // namespace

BleCmdResult bleDownloadFile(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                             const QString &remotePath, int timeoutMs)
{
    BleSession session;
    log(session, QStringLiteral("DL open addr=%1 path=%2").arg(address, remotePath));
    if (!bleSessionOpen(session, backend, address, addressType, deviceId))
        return finish(session, false);
    if (!greet(session, QStringLiteral("DL handshake timed out")))
        return finish(session, false);
    if (!bleSessionSend(session, BleProtocol::buildFileDownloadRequest(remotePath), timeoutMs, true)) {
        session.lastError = sendError(session, QStringLiteral("DL timed out waiting for first packet"));
        return finish(session, false);
    }

    QByteArray content;
    // n is the number of the packet expected next in the buffer, counted from 1. The count is a
    // placeholder until packet 1 brings the real one.
    int n = 1;
    int count = 1;
    const QByteArray stop = BleProtocol::buildStopTransmission();
    for (;;) {
        const QByteArray buffer = answerBuffer(session);
        if (buffer.size() > kNoPacketSize) {
            // The total is taken from the first packet and kept; the counts in later packets are
            // not read.
            if (n == 1)
                count = be16At(buffer, kPacketCountAt);
            QByteArray payload;
            if (BleProtocol::parsePacket(buffer, nullptr, &payload)) {
                // A repeated, skipped or damaged packet would give a corrupt file.
                const int number = be16At(buffer, kPacketNumberAt);
                if (number != n) {
                    session.lastError = QStringLiteral("DL unexpected packet %1 (expected %2)").arg(number).arg(n);
                    break;
                }
                if (!BleProtocol::crcMatches(buffer)) {
                    session.lastError = QStringLiteral("DL CRC mismatch at packet %1/%2").arg(n).arg(count);
                    break;
                }
                content.append(payload);
            }
        }
        log(session, QStringLiteral("DL pkt=%1/%2 buf=%3").arg(n).arg(count).arg(buffer.size()));
        // With a count of 3, the request brings packet 1, two awaited stop frames bring packets 2
        // and 3, and a third stop goes out without waiting because nothing more is due.
        if (n >= count) {
            bleSessionSend(session, stop, 0, false);
            break;
        }
        // The stop frame asks for the next packet.
        if (!bleSessionSend(session, stop, timeoutMs, true)) {
            session.lastError = sendError(
                session, QStringLiteral("DL timed out waiting for packet %1/%2").arg(n + 1).arg(count));
            break;
        }
        ++n;
    }
    // An error from the loop is kept, as it says more. A transfer that ran through without
    // yielding a byte is reported as a failure too, and this includes a file that is really empty.
    if (session.lastError.isEmpty() && content.isEmpty())
        session.lastError = QStringLiteral("DL no data received");

    bleSessionClose(session);
    // The content reaches the session, and from there the result, only without an error, so a
    // broken download never hands out a partial file.
    if (session.lastError.isEmpty()) {
        session.data = content;
        log(session, QStringLiteral("DL done totalBytes=%1").arg(content.size()));
    }
    return finish(session, true);
}

BleCmdResult bleUploadFile(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                           const QString &name, const QByteArray &content, int chunkSize, int timeoutMs)
{
    BleCmdResult refused;
    // The limits are checked before a session exists, so a refused upload does not touch the
    // device and its result carries no log. This check also protects the division below from zero.
    if (chunkSize <= 0) {
        refused.error = QStringLiteral("UL invalid chunk size");
        return refused;
    }
    // Rounds up: 1000 bytes in chunks of 400 give (1000 + 399) / 400 = 3. Empty content gives 0,
    // and then the metadata packet is the whole upload. The sum is done in 64 bits so that a large
    // chunkSize cannot overflow it.
    const qint64 chunks = (qint64(content.size()) + chunkSize - 1) / chunkSize;
    // Packet number and count travel as 16-bit values, so 65535 chunks is the most that can be
    // numbered.
    if (chunks > 0xFFFF) {
        refused.error = QStringLiteral("UL too many chunks");
        return refused;
    }
    // The largest chunk really sent is what counts: 100 bytes with a chunkSize of 100000 make one
    // chunk of 100 and pass.
    if (qMin<qint64>(chunkSize, content.size()) > BleProtocol::MaxPayloadSize) {
        refused.error = QStringLiteral("UL chunk too large");
        return refused;
    }
    const quint16 count = quint16(chunks);

    BleSession session;
    log(session, QStringLiteral("UL open addr=%1 name=%2 size=%3").arg(address, name, QString::number(content.size())));
    if (!bleSessionOpen(session, backend, address, addressType, deviceId))
        return finish(session, false);
    if (!greet(session, QStringLiteral("UL handshake timed out")))
        return finish(session, false);

    if (!bleSessionSend(session, BleProtocol::buildFileUploadFirstPacket(name, count), timeoutMs, true)) {
        session.lastError = sendError(session, QStringLiteral("UL metadata packet timed out"));
        return finish(session, false);
    }
    log(session, QStringLiteral("UL metadata ACK buf=%1").arg(answerBuffer(session).size()));

    // The counter is an int because a quint16 would wrap from 65535 to 0 and never end the loop at
    // the highest count.
    for (int k = 1; k <= count; ++k) {
        // mid() shortens the last chunk by itself: 1000 bytes in chunks of 400 go out as 400, 400
        // and 200. The offset is computed as qsizetype since the product can exceed an int.
        const QByteArray chunk = content.mid(qsizetype(k - 1) * chunkSize, chunkSize);
        if (!bleSessionSend(session, BleProtocol::buildFileUploadDataPacket(chunk, quint16(k), count), timeoutMs,
                            true)) {
            session.lastError = sendError(session, QStringLiteral("UL timed out at chunk %1/%2").arg(k).arg(count));
            break;
        }
        log(session, QStringLiteral("UL chunk=%1/%2 size=%3 last=%4")
                         .arg(k)
                         .arg(count)
                         .arg(chunk.size())
                         .arg(k == count ? 1 : 0));
        // For the earlier chunks a complete frame is answer enough; its command is looked at only
        // after the last one.
        if (k == count) {
            quint16 command = 0;
            BleProtocol::parsePacket(answerBuffer(session), &command, nullptr);
            // Kept as the device has it: the upload still counts as done.
            if (command != BleProtocol::CmdStopTransmission) {
                const QString hex = QStringLiteral("%1").arg(command, 4, 16, QLatin1Char('0')).toUpper();
                log(session, QStringLiteral("UL last chunk: unexpected response cmd=0x%1").arg(hex));
            }
        }
    }
    bleSessionClose(session);
    if (session.lastError.isEmpty())
        log(session, QStringLiteral("UL done name=%1").arg(name));
    return finish(session, false);
}
