// Measurement data download of Vek2Transport: numbered blocks, acknowledged one by one.
#include "vek2transport.h"

#include "applogger.h"

#include <QElapsedTimer>

#include <optional>

namespace {

// Fetches measurement data as numbered blocks that are acknowledged one at a time.
// requestMeasurementData builds its frames once and makes up to three tries; each wakes the
// device, sends the request and hands over to a fresh DownloadTry. There a frame passes through
// turnedDown first, only the awaited block reaches expectedBlock, and missingFrame handles
// silence. DownloadState carries the trace, the last failure and the result from try to try, but
// collected blocks belong to one try, so a new try starts again at block 1.
QString hex4(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }
QString hex2(quint8 v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }
// toUpper also changes the prefix, so 0x001a is logged as 0X001A, while the trace lines use hex4
// directly and stay in lower case.
QString upperCommandText(quint16 v) { return (QStringLiteral("0x") + hex4(v)).toUpper(); }
QString upperChannelText(quint8 v) { return (QStringLiteral("0x") + hex2(v)).toUpper(); }

// What the tries of one download share: the frames it sends, its trace and its last failure.
struct DownloadState
{
    quint8 channel = 0;
    QByteArray request;
    QByteArray ackContinue;
    QByteArray ack;
    QByteArray repeat;
    QString cmdText;
    QString chText;
    QElapsedTimer elapsed;
    QStringList trace;
    // Overwritten by each failure and never cleared. It reaches the caller only when the download
    // fails, since success returns without reading it.
    QString lastError;
    Vek2Transport::Outcome lastOutcome = Vek2Transport::Outcome::Rejected;
    // Filled in place by the tries. echoSeen therefore survives from an early try into the final
    // result, whichever try ends the download.
    Vek2Transport::Result result;
};

// One try after the request was written: the blocks in turn, each acknowledged. Frames that do
// not belong are counted, answered where the protocol asks for it, and logged.
class DownloadTry
{
public:
    enum class End {
        NextTry,  // the try is over; the download goes on with the next one
        Finished, // the state's result is complete (all blocks, or the block retries ran out)
    };

    // Keeps references to the transport, the state and the callback, so all three must outlive the
    // object. The caller uses it as a temporary within one expression, which meets this.
    DownloadTry(Vek2Transport &transport, DownloadState &state, int attempt, const Vek2Transport::ProgressFn &progress)
        : m_transport(transport)
        , m_state(state)
        , m_attempt(attempt)
        , m_progress(progress)
    {
    }

    // Loops until a helper returns an End; an empty optional means that the wait goes on. Each
    // pass either reads one frame or, at the rejection limit, skips the read and treats the wait
    // as failed.
    End run()
    {
        for (;;) {
            QByteArray frame;
            QString linkError;
            // Tested before the read, so after 50 frames turned down in a row no further one is
            // read. Without this limit a line that keeps delivering useless frames would never run
            // into the read time-out.
            if (m_rejected >= Vek2Transport::MaxRejectedFramesPerBlock) {
                linkError = QStringLiteral("Timeout waiting for frame (%1 frames rejected)").arg(m_rejected);
                if (const std::optional<End> end = missingFrame(true, linkError))
                    return *end;
            } else if (!m_transport.readFrame(frame, m_transport.timing().downloadFrameMs, linkError)) {
                if (const std::optional<End> end = missingFrame(false, linkError))
                    return *end;
            } else if (!turnedDown(frame)) {
                if (const std::optional<End> end = expectedBlock(frame))
                    return *end;
            }
        }
    }

private:
    // No frame came (or too many were turned down): the block is asked for again, a bounded
    // number of times, once blocks have arrived; before that the try is over.
    std::optional<End> missingFrame(bool tooManyRejected, const QString &linkError)
    {
        using Outcome = Vek2Transport::Outcome;
        DownloadState &s = m_state;
        // A renewed request for the block gets its full allowance of rejected frames again. If the
        // count stayed at its limit, the next pass of run() would fail at once without reading.
        m_rejected = 0;
        s.lastError = QStringLiteral("Read frame failed: ") + linkError;
        s.lastOutcome = tooManyRejected ? Outcome::Rejected : Outcome::TimedOut;
        // With no block kept there is nothing to resume, so the request itself has to be sent
        // again, which the caller does in the next try.
        if (m_received == 0) {
            s.trace << s.lastError;
            return End::NextTry;
        }
        s.lastError += QStringLiteral(" (") + measurementProgressText(m_received, m_count, m_data.size())
            + QLatin1Char(')');
        // The count covers failed waits for the same block. Five waits are followed by a renewed
        // acknowledgement, and the sixth ends the whole download with Finished and ok still false,
        // even if tries are left.
        if (m_blockRetries >= Vek2Transport::MaxBlockRetries) {
            s.trace << s.lastError;
            s.result.outcome = s.lastOutcome;
            s.result.error = s.lastError
                + QStringLiteral(" (after %1 block retries)").arg(Vek2Transport::MaxBlockRetries);
            s.result.log = s.trace.join(QLatin1Char('\n'));
            qCWarning(logVek()) << "Measurement data failed" << "CMD" << s.cmdText << "CH" << s.chText
                                << "received" << m_received << "total" << m_count << "bytes" << m_data.size()
                                << "elapsedMs" << s.elapsed.elapsed() << "error" << s.result.error;
            return End::Finished;
        }
        ++m_blockRetries;
        qCWarning(logVek()) << "Measurement data frame timeout" << "try" << m_attempt << "received" << m_received
                            << "total" << m_count << "bytes" << m_data.size() << "blockRetry" << m_blockRetries
                            << "of" << Vek2Transport::MaxBlockRetries;
        s.trace << s.lastError;
        s.trace << QStringLiteral("Retry block transfer %1/%2 after timeout")
                       .arg(m_blockRetries)
                       .arg(Vek2Transport::MaxBlockRetries);
        // The wake result is not looked at here; a link that cannot be written to is caught by the
        // checked write that follows.
        m_transport.wakeDevice();
        QString writeError;
        // Sending the continue acknowledgement again asks for the next block without losing those
        // already kept. If the write fails, the try is given up and its collected data goes with
        // it.
        if (!m_transport.writeAll(s.ackContinue, writeError)) {
            s.lastError = QStringLiteral("Write ACK retry failed: ") + writeError;
            s.lastOutcome = Outcome::WriteFailed;
            s.trace << s.lastError;
            qCWarning(logVek()) << "Measurement data ACK retry write failed" << "error" << writeError;
            return End::NextTry;
        }
        return std::nullopt;
    }

    // True for a frame that is not the block awaited: the echo, a corrupt frame, an
    // acknowledgement, another command or a block out of turn.
    bool turnedDown(const QByteArray &frame)
    {
        using namespace VekCommand;
        DownloadState &s = m_state;
        QString ignored;
        // This test must come before the command check. The request carries the same command as
        // the data blocks, so its echo would otherwise pass as a block and have a block number
        // read from it.
        if (frame == s.request) {
            ++m_rejected;
            s.result.echoSeen = true;
            s.trace << QStringLiteral("Echo request frame detected");
            qCInfo(logVek()) << "Measurement data echo request frame detected";
            return true;
        }
        // The checksum is compared before command or block number are used, because neither means
        // anything in a damaged frame.
        const quint16 calc = vekFrameCrc(frame);
        const quint16 rx = vekStoredCrc(frame);
        if (calc != rx) {
            ++m_rejected;
            s.trace << QStringLiteral("CRC mismatch: calc=0x%1 rx=0x%2").arg(hex4(calc), hex4(rx));
            qCWarning(logVek()) << "Measurement data CRC mismatch" << "calc" << upperCommandText(calc) << "rx"
                                << upperCommandText(rx);
            // A failed write is ignored here and in the block number answers below: the loop goes
            // on reading, and the time-out or the rejection limit ends the wait.
            m_transport.writeAll(s.repeat, ignored);
            return true;
        }
        const quint16 command = vekFrameCommand(frame);
        // These are the commands this side sends itself, so such a frame is taken as an echo and
        // gets no answer. It still counts as rejected, but the count returns to zero with the next
        // good block.
        if (command == CmdAckContinue || command == CmdAck || command == CmdRepeatBlock) {
            ++m_rejected;
            ++m_echoCount;
            // Echoes can follow every acknowledgement, so only the first three and then numbers
            // 25, 50, 75 and so on are logged.
            if (m_echoCount <= 3 || m_echoCount % 25 == 0) {
                qCInfo(logVek()) << "Measurement data ACK echo ignored" << "CMD" << upperCommandText(command) << "CH"
                                 << upperChannelText(vekFrameChannel(frame)) << "count" << m_echoCount;
            }
            return true;
        }
        if (command != CmdReadMeasurementData) {
            ++m_rejected;
            s.trace << QStringLiteral("Skip frame: unexpected CMD 0x%1, expected 0x%2")
                           .arg(hex4(command), hex4(CmdReadMeasurementData));
            qCWarning(logVek()) << "Measurement data unexpected CMD" << "rx" << upperCommandText(command)
                                << "expected" << s.cmdText;
            return true;
        }
        const int number = vekFrameBlockNumber(frame);
        if (number == m_expected)
            return false;
        ++m_rejected;
        s.trace << QStringLiteral("Unexpected BNR: got %1 expected %2").arg(number).arg(m_expected);
        qCWarning(logVek()) << "Measurement data unexpected BNR" << "got" << number << "expected" << m_expected
                            << "ANZB" << vekFrameBlockCount(frame);
        // A block from before the awaited one is acknowledged again rather than stored twice, and
        // one from ahead is answered with the repeat frame. With block 4 of 12 awaited, block 3
        // brings a continue acknowledgement and block 6 a repeat request.
        if (number < m_expected)
            m_transport.writeAll(m_count != 0 && number >= m_count ? s.ack : s.ackContinue, ignored);
        else
            m_transport.writeAll(s.repeat, ignored);
        return true;
    }

    // The block awaited: kept and acknowledged; the last one completes the result.
    std::optional<End> expectedBlock(const QByteArray &frame)
    {
        using namespace VekCommand;
        DownloadState &s = m_state;
        const int number = vekFrameBlockNumber(frame);
        const int total = vekFrameBlockCount(frame);
        // Appending is enough to keep the data in order, since turnedDown lets through no number
        // but the awaited one.
        m_data.append(vekFramePayload(frame));
        m_received = qMax(m_received, number);
        m_count = total;
        // The block's own total decides the end. Of 12 blocks, number 11 gets the continue
        // acknowledgement and number 12 the final one.
        const bool last = number >= total;
        if (last || number <= 5 || number % 10 == 0)
            qCInfo(logVek()) << "Measurement data block" << "BNR" << number << "of" << total << "dataBytes" << m_data.size();
        QString linkError;
        // The block is already in m_data at this point, but a failed acknowledgement abandons the
        // try, so the next one collects everything anew and nothing is doubled.
        if (!m_transport.writeAll(last ? s.ack : s.ackContinue, linkError)) {
            s.lastError = QStringLiteral("Write ack failed: ") + linkError;
            s.lastOutcome = Vek2Transport::Outcome::WriteFailed;
            s.trace << s.lastError;
            qCWarning(logVek()) << "Measurement data ACK write failed" << "BNR" << number << "of" << total << "error"
                                << linkError;
            return End::NextTry;
        }
        // Runs on the transport's thread between two blocks, so a slow callback delays the next
        // read. After a restarted try the reported numbers begin again at 1.
        if (m_progress)
            m_progress(m_received, m_count, m_data.size());
        if (!last) {
            // Only real progress resets the two counters; each block thus has its own five retries
            // and its own 50 rejected frames.
            m_expected = number + 1;
            m_blockRetries = 0;
            m_rejected = 0;
            return std::nullopt;
        }
        Vek2Transport::Result &result = s.result;
        result.ok = true;
        result.outcome = Vek2Transport::Outcome::Ok;
        result.payload = m_data;
        result.command = CmdReadMeasurementData;
        result.channel = s.channel;
        // Holds just the low 16 bits of the size: 70000 bytes give 4464. The full size has to be
        // taken from the payload.
        result.length = quint16(m_data.size() & 0xFFFF);
        s.trace << measurementProgressText(m_received, m_count, m_data.size());
        if (m_echoCount > 0)
            s.trace << QStringLiteral("ACK echo frames ignored: %1").arg(m_echoCount);
        result.log = s.trace.join(QLatin1Char('\n'));
        qCInfo(logVek()) << "Measurement data received" << "CMD" << s.cmdText << "CH" << s.chText << "blocks"
                         << m_received << "of" << m_count << "ackEchoFrames" << m_echoCount << "bytes" << m_data.size()
                         << "elapsedMs" << s.elapsed.elapsed();
        return End::Finished;
    }

    Vek2Transport &m_transport;
    DownloadState &m_state;
    int m_attempt;
    const Vek2Transport::ProgressFn &m_progress;
    QByteArray m_data;
    int m_expected = 1;
    int m_received = 0;
    int m_count = 0;
    int m_blockRetries = 0;
    int m_echoCount = 0;
    // Frames turned down while the expected block is awaited; bounded so that a line that
    // never delivers it (corrupt, ahead, foreign frames) ends as a time-out.
    int m_rejected = 0;
};

} // namespace

// Blocks until the data is complete or the tries are used up. Success returns from inside the
// loop; the code after it builds the failure result from the last error and outcome recorded in
// the state.
Vek2Transport::Result Vek2Transport::requestMeasurementData(quint8 channel, const ProgressFn &progress)
{
    if (!isOpen())
        return notOpenResult();

    using namespace VekCommand;
    DownloadState state;
    state.channel = channel;
    state.request = buildShortFrameWithCrcBE(channel, CmdReadMeasurementData);
    // The acknowledgement and repeat frames go out on channel 0, whichever channel is being read.
    state.ackContinue = buildShortFrameWithCrcBE(0x00, CmdAckContinue);
    state.ack = buildShortFrameWithCrcBE(0x00, CmdAck);
    state.repeat = buildShortFrameWithCrcBE(0x00, CmdRepeatBlock);
    state.cmdText = upperCommandText(CmdReadMeasurementData);
    state.chText = upperChannelText(channel);
    state.elapsed.start();
    const QString &cmdText = state.cmdText;
    const QString &chText = state.chText;
    qCInfo(logVek()) << "Request measurement data" << "CMD" << cmdText << "CH" << chText;

    for (int attempt = 1; attempt <= 3; ++attempt) {
        QString linkError;
        state.trace << QStringLiteral("Try %1, CMD=0x%2, CH=0x%3").arg(attempt).arg(hex4(CmdReadMeasurementData), hex2(channel));
        qCInfo(logVek()) << "Measurement data try" << attempt << "CMD" << cmdText << "CH" << chText;

        if (!wakeDevice()) {
            state.lastError = QStringLiteral("Wake failed");
            state.lastOutcome = Outcome::WriteFailed;
            state.trace << state.lastError;
            qCWarning(logVek()) << "Measurement data wake failed" << "try" << attempt << "CMD" << cmdText << "CH" << chText;
            sleepMs(m_timing.downloadPauseMs);
            continue;
        }
        drainLine();
        if (!writeAll(state.request, linkError)) {
            state.lastError = QStringLiteral("Write req failed: ") + linkError;
            state.lastOutcome = Outcome::WriteFailed;
            state.trace << state.lastError;
            qCWarning(logVek()) << "Measurement data request write failed" << "try" << attempt << "error" << linkError;
            sleepMs(m_timing.downloadPauseMs);
            continue;
        }

        // Finished covers both success and exhausted block retries, so the caller has to look at
        // ok. NextTry falls through to the clean-up.
        if (DownloadTry(*this, state, attempt, progress).run() == DownloadTry::End::Finished)
            return state.result;

        // Bytes left over from this try could otherwise be read as answers to the next request.
        discardInput();
        m_receiveBuffer.clear();
        sleepMs(m_timing.downloadPauseMs);
    }

    Result &result = state.result;
    // Each way a try can fail sets lastOutcome together with lastError, so the two describe the
    // same, latest failure.
    result.outcome = state.lastOutcome;
    result.error = makeRetryError(state.lastError, QStringLiteral("No valid measurement data received after 3 retries"));
    result.log = state.trace.join(QLatin1Char('\n'));
    qCWarning(logVek()) << "Measurement data failed" << "CMD" << cmdText << "CH" << chText << "elapsedMs"
                        << state.elapsed.elapsed() << "error" << result.error;
    return result;
}
