// Request and command exchanges of Vek2Transport: three tries each, echo and CRC checks.
#include "vek2transport.h"

#include "gsmreaddata.h"

namespace {

// Runs request and command exchanges through one shared loop. The sending methods describe an
// exchange in an ExchangeProfile (request bytes, waits, accepted command, way of finishing), and
// runExchange wakes the device, writes the request and sifts the incoming frames, up to three
// times. The two parameter writers reach it through sendDataCommand. The port must be open;
// otherwise the result says so before anything is sent. Frames that do not fit are only traced,
// and the first fitting one ends the exchange.
QString hex2(quint8 v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }
QString hex4(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }

QString crcLine(quint16 calc, quint16 rx)
{
    return QStringLiteral("CRC mismatch: calc=0x%1 rx=0x%2").arg(hex4(calc), hex4(rx));
}

QString skipAckLine(quint16 cmd)
{
    return QStringLiteral("Skip frame: unexpected CMD 0x%1, expected ACK 0x%2").arg(hex4(cmd), hex4(VekCommand::CmdAck));
}

} // namespace

// Describes one exchange completely; runExchange only reads it, so the same request bytes go out
// in each try. The defaults suit a command answered by an acknowledgement, and the methods below
// override what differs.
struct Vek2Transport::ExchangeProfile {
    // Chooses what is thrown away after a try without an answer: the waiting input, that and the
    // receive buffer, or nothing.
    enum class Cleanup { Discard, DiscardAndClear, None };
    // ReadAnswer acknowledges a data answer and returns its payload. Ack ends as soon as the
    // device has acknowledged. AckThenSendAck returns an acknowledgement of its own first.
    enum class Finish { ReadAnswer, Ack, AckThenSendAck };

    QByteArray request;
    // Has no default and is called at the start of each try, so a profile must set it; calling an
    // empty std::function throws.
    std::function<QString(int)> tryLine;
    bool traceTx = false;
    bool isCommand = true;
    // Counts all frames read in a try, including echoes and damaged ones, so a noisy line cannot
    // hold a try forever.
    int framesPerTry = 20;
    // Wait for a single frame, not for the whole try. With the default 20 frames and 1000 ms, a
    // try may spend up to 20 seconds reading.
    int frameMs = 0;
    quint16 expectedCommand = VekCommand::CmdAck;
    int pauseMs = 0;
    Cleanup cleanup = Cleanup::None;
    QString writePrefix = QStringLiteral("Write req failed: ");
    std::function<QString(quint16)> otherCommandLine = skipAckLine;
    QString onlyEchoText = QStringLiteral("Only echo received");
    QString finalText;
    Finish finish = Finish::Ack;
    // Command reported to the caller, which may differ from the one in the received frame:
    // sendShortCommand reports the command it sent, although the device answered with an
    // acknowledgement.
    quint16 resultCommand = VekCommand::CmdAck;
};

Vek2Transport::Result Vek2Transport::notOpenResult()
{
    Result r;
    r.outcome = Outcome::NotOpen;
    r.error = QStringLiteral("Port is not open");
    return r;
}

// Makes up to three tries and leaves at the first frame with a good checksum and the expected
// command. lastError and lastOutcome outlive a try and feed the failure result at the end.
Vek2Transport::Result Vek2Transport::runExchange(const ExchangeProfile &profile)
{
    Result result;
    QStringList trace;
    QString lastError;
    // Stays in force when frames came but none fitted, because skipped frames set neither outcome
    // nor error. Three tries full of checksum mismatches thus end as Rejected with the profile's
    // finalText.
    Outcome lastOutcome = Outcome::Rejected;

    for (int attempt = 1; attempt <= 3; ++attempt) {
        QString linkError;
        // Belongs to this try alone, unlike result.echoSeen, which stays true once any try has
        // seen the echo.
        bool echoSeen = false;
        trace << profile.tryLine(attempt);
        if (profile.traceTx)
            trace << QStringLiteral("TX: ") + vekHexBytes(profile.request);

        if (!wakeDevice()) {
            lastError = QStringLiteral("Wake failed");
            lastOutcome = Outcome::WriteFailed;
            trace << lastError;
            sleepMs(profile.pauseMs);
            // Skips the clean-up at the end of the loop body, so the pause is made here. The same
            // holds for a failed request write.
            continue;
        }
        drainLine();
        if (!writeAll(profile.request, linkError)) {
            lastError = profile.writePrefix + linkError;
            lastOutcome = Outcome::WriteFailed;
            trace << lastError;
            sleepMs(profile.pauseMs);
            continue;
        }

        for (int n = 0; n < profile.framesPerTry; ++n) {
            QByteArray frame;
            // The first time-out ends the try, however many frames are left of its allowance; the
            // request is then sent again.
            if (!readFrame(frame, profile.frameMs, linkError)) {
                lastError = QStringLiteral("Read frame failed: ") + linkError;
                lastOutcome = Outcome::TimedOut;
                trace << lastError;
                break;
            }
            if (profile.isCommand)
                trace << QStringLiteral("RX: ") + vekHexBytes(frame);
            // Compared as whole frames before anything else. In requestShort the expected command
            // equals the one sent, so the echo would otherwise be accepted as the answer.
            if (frame == profile.request) {
                trace << QStringLiteral("Echo request frame detected");
                echoSeen = true;
                result.echoSeen = true;
                continue;
            }
            const quint16 calc = vekFrameCrc(frame);
            const quint16 rx = vekStoredCrc(frame);
            // A damaged frame is skipped without asking for a repeat; an intact one may still
            // follow in this try, and if not, the next try sends the request anew.
            if (calc != rx) {
                trace << crcLine(calc, rx);
                continue;
            }
            const quint16 length = vekFrameLength(frame);
            const quint8 channel = vekFrameChannel(frame);
            const quint16 command = vekFrameCommand(frame);
            if (profile.isCommand) {
                trace << QStringLiteral("Parsed: BL=%1 CH=0x%2 CMD=0x%3").arg(length).arg(hex2(channel), hex4(command));
            }
            if (command != profile.expectedCommand) {
                trace << profile.otherCommandLine(command);
                continue;
            }

            // The exchange has its answer.
            if (profile.finish == ExchangeProfile::Finish::ReadAnswer) {
                trace << QStringLiteral("Valid response received, BL=%1, CH=0x%2, CMD=0x%3")
                             .arg(length)
                             .arg(hex2(channel), hex4(command));
                const QByteArray ack = buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck);
                // If the acknowledgement cannot be written, the exchange fails at once without
                // another try, and the answer already received is not handed to the caller.
                if (!writeAll(ack, linkError)) {
                    result.outcome = Outcome::WriteFailed;
                    result.error = QStringLiteral("Write ack failed: ") + linkError;
                    result.log = trace.join(QLatin1Char('\n'));
                    return result;
                }
                // The order matters: the pause lets late bytes arrive before they are thrown away.
                // The answer is held in its own variable, so clearing the receive buffer does not
                // touch it.
                sleepMs(m_timing.postAckSleepMs);
                discardInput();
                m_receiveBuffer.clear();
                QByteArray after;
                QString ignored;
                // Takes one more frame off the line so that it is not met by the next exchange.
                // Whether one comes, and which, only shows in the trace and does not affect
                // success.
                if (readFrame(after, m_timing.postAckFrameMs, ignored)) {
                    trace << (after == ack ? QStringLiteral("ACK echo received: %1 bytes")
                                           : QStringLiteral("Post-ACK frame received: %1 bytes"))
                                 .arg(after.size());
                }
                result.ok = true;
                result.outcome = Outcome::Ok;
                result.frame = frame;
                result.command = profile.resultCommand;
                // Taken from the answer, not from the request.
                result.channel = channel;
                result.payload = vekFramePayload(frame);
                result.log = trace.join(QLatin1Char('\n'));
                return result;
            }

            // The device's acknowledgement is answered with one from this side. Success is
            // reported only after that write worked, although the device had already accepted the
            // command.
            if (profile.finish == ExchangeProfile::Finish::AckThenSendAck) {
                const QByteArray ack = buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck);
                if (!writeAll(ack, linkError)) {
                    result.outcome = Outcome::WriteFailed;
                    result.error = QStringLiteral("Write ack failed: ") + linkError;
                    result.log = trace.join(QLatin1Char('\n'));
                    return result;
                }
                sleepMs(m_timing.postAckSleepMs);
                discardInput();
                m_receiveBuffer.clear();
            }
            result.ok = true;
            result.outcome = Outcome::Ok;
            result.frame = frame;
            result.command = profile.resultCommand;
            result.channel = channel;
            result.length = length;
            result.log = trace.join(QLatin1Char('\n'));
            return result;
        }

        // A time-out always sets lastError, so this applies when the frame allowance was used up
        // without one. It fills an empty error only, which leaves an earlier failure text in
        // place.
        if (profile.isCommand && echoSeen && lastError.isEmpty() && !profile.onlyEchoText.isEmpty()) {
            lastError = profile.onlyEchoText;
            lastOutcome = Outcome::EchoOnly;
        }
        switch (profile.cleanup) {
        case ExchangeProfile::Cleanup::Discard:
            discardInput();
            break;
        case ExchangeProfile::Cleanup::DiscardAndClear:
            discardInput();
            m_receiveBuffer.clear();
            break;
        case ExchangeProfile::Cleanup::None:
            break;
        }
        // Also runs after the third try, so a failing call returns only after this pause.
        sleepMs(profile.pauseMs);
    }

    result.outcome = lastOutcome;
    // finalText is the fallback for the case that no step recorded an error of its own.
    result.error = makeRetryError(lastError, profile.finalText);
    result.log = trace.join(QLatin1Char('\n'));
    return result;
}

// Reads data with a short frame; the device answers with the same command, which is why
// expectedCommand is set to it. The payload of the answer is in the result.
Vek2Transport::Result Vek2Transport::requestShort(quint8 channel, quint16 command)
{
    if (!isOpen())
        return notOpenResult();
    ExchangeProfile profile;
    profile.request = buildShortFrameWithCrcBE(channel, command);
    profile.tryLine = [=](int n) {
        return QStringLiteral("Try %1, CMD=%2, CH=%3")
            .arg(n)
            .arg(QStringLiteral("0x") + hex4(command), QStringLiteral("0x") + hex2(channel));
    };
    // Keeps received frames out of the trace and turns off the echo-only outcome.
    profile.isCommand = false;
    // Many short waits instead of few long ones: 50 frames of at most 150 ms limit the reading in
    // a try to 7.5 seconds with the default timing.
    profile.framesPerTry = 50;
    profile.frameMs = m_timing.readFrameMs;
    profile.expectedCommand = command;
    profile.pauseMs = m_timing.readPauseMs;
    profile.cleanup = ExchangeProfile::Cleanup::Discard;
    profile.otherCommandLine = [=](quint16 rx) {
        return QStringLiteral("Skip frame: unexpected CMD 0x%1, expected 0x%2").arg(hex4(rx), hex4(command));
    };
    profile.onlyEchoText.clear();
    profile.finalText = QStringLiteral("No valid answer frame for requested CMD after 3 retries");
    profile.finish = ExchangeProfile::Finish::ReadAnswer;
    profile.resultCommand = command;
    return runExchange(profile);
}

// Sends a command without data and succeeds when the acknowledgement arrives; no acknowledgement
// is sent back.
Vek2Transport::Result Vek2Transport::sendShortCommand(quint8 channel, VekCmd command)
{
    if (!isOpen())
        return notOpenResult();
    const quint16 code = quint16(command);
    ExchangeProfile profile;
    profile.request = buildShortFrameWithCrcBE(channel, code);
    profile.tryLine = [=](int n) {
        return QStringLiteral("Try %1, CMD=0x%2, CH=0x%3").arg(n).arg(hex4(code), hex2(channel));
    };
    profile.frameMs = m_timing.shortCommandFrameMs;
    profile.pauseMs = m_timing.shortCommandPauseMs;
    profile.cleanup = ExchangeProfile::Cleanup::DiscardAndClear;
    profile.otherCommandLine = [](quint16 rx) { return QStringLiteral("Unexpected CMD: 0x%1").arg(hex4(rx)); };
    profile.onlyEchoText = QStringLiteral("Only echo received, no ACK frame");
    profile.finalText = QStringLiteral("No ACK frame for command after 3 retries");
    profile.resultCommand = code;
    return runExchange(profile);
}

// Sends a command with a data block of 1 to VekFrame::MaxPayload bytes. A closed port is reported
// before the size is looked at, so empty data on a closed port gives NotOpen, not InvalidRequest.
Vek2Transport::Result Vek2Transport::sendDataCommand(quint8 channel, quint16 command, const QByteArray &data)
{
    if (!isOpen())
        return notOpenResult();
    if (data.isEmpty() || data.size() > VekFrame::MaxPayload) {
        Result r;
        r.outcome = Outcome::InvalidRequest;
        r.error = data.isEmpty() ? QStringLiteral("Data block is empty") : QStringLiteral("Data block is too large");
        return r;
    }
    ExchangeProfile profile;
    profile.request = buildFrameWithPayload(channel, command, data);
    // Only the size is copied into the trace lambda, which spares it a copy of the data.
    const qsizetype size = data.size();
    profile.tryLine = [=](int n) {
        return QStringLiteral("Try %1, CMD=0x%2, CH=0x%3, data=%4 bytes").arg(n).arg(hex4(command), hex2(channel)).arg(size);
    };
    profile.traceTx = true;
    profile.frameMs = m_timing.dataCommandFrameMs;
    profile.pauseMs = m_timing.dataCommandPauseMs;
    profile.cleanup = ExchangeProfile::Cleanup::DiscardAndClear;
    profile.writePrefix = QStringLiteral("Write request failed: ");
    profile.otherCommandLine = [](quint16 rx) { return QStringLiteral("Unexpected CMD: 0x%1").arg(hex4(rx)); };
    profile.finalText = QStringLiteral("No ACK frame for data command after 3 retries");
    return runExchange(profile);
}

Vek2Transport::Result Vek2Transport::sendParameterGlobalCommand(const PARAMETER_GLOBAL_STAT &record)
{
    // The record goes out as its raw bytes, copied into the QByteArray. bytes must stay an array
    // member: with a pointer, sizeof would give the pointer's size and cut the record short.
    return sendDataCommand(0x00, VekCommand::CmdWriteGlobalParameters,
                           QByteArray(reinterpret_cast<const char *>(record.bytes), sizeof record.bytes));
}

Vek2Transport::Result Vek2Transport::sendParameterKanalCommand(quint8 channel, const PARAMETER_KANAL &record)
{
    return sendDataCommand(channel, VekCommand::CmdWriteChannelParameters,
                           QByteArray(reinterpret_cast<const char *>(record.bytes), sizeof record.bytes));
}

Vek2Transport::Result Vek2Transport::sendReferenceComparisonCommand(quint8 channel, quint16 raw)
{
    if (!isOpen())
        return notOpenResult();
    ExchangeProfile profile;
    // The raw value is encoded once, before the tries, and appears in the trace as four hex
    // digits, for example 0x001a for 26.
    profile.request = buildFrameWithPayload(channel, VekCommand::CmdReferenceComparison,
                                         buildReferenceComparisonPayload(raw));
    profile.tryLine = [=](int n) {
        return QStringLiteral("Try %1, CMD=0x0200, CH=0x%2, RAW=0x%3").arg(n).arg(hex2(channel), hex4(raw));
    };
    profile.traceTx = true;
    profile.frameMs = m_timing.dataCommandFrameMs;
    profile.pauseMs = m_timing.dataCommandPauseMs;
    profile.finalText = QStringLiteral("No ACK received for reference comparison command after 3 retries");
    return runExchange(profile);
}

// The time is put into the frame before the first try and not renewed, so a device that accepts
// the third try gets the time passed in, older by the waits in between.
Vek2Transport::Result Vek2Transport::sendSetClockCommand(quint8 channel, const QDateTime &dateTime)
{
    if (!isOpen())
        return notOpenResult();
    ExchangeProfile profile;
    profile.request = buildFrameWithPayload(channel, VekCommand::CmdSetClock, buildSetClockPayload(dateTime));
    const QString stamp = dateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    profile.tryLine = [=](int n) {
        return QStringLiteral("Try %1, CMD=0x0201, CH=0x%2, DT=%3").arg(n).arg(hex2(channel), stamp);
    };
    // The short clock waits keep that delay small: 20 frames of at most 120 ms make 2.4 seconds of
    // reading in a try with the default timing.
    profile.frameMs = m_timing.clockFrameMs;
    profile.pauseMs = m_timing.clockPauseMs;
    profile.finalText = QStringLiteral("No ACK received for clock set command after 3 retries");
    return runExchange(profile);
}

// Hands start, end, useEnd and repetition to the payload builder without checking them here, so
// the caller is responsible for a sensible range.
Vek2Transport::Result Vek2Transport::sendStartMeasurementLaterCommand(quint8 channel,
                                                                      const DelayedMeasurementParams &params)
{
    if (!isOpen())
        return notOpenResult();
    ExchangeProfile profile;
    profile.request = buildFrameWithPayload(
        channel, VekCommand::CmdStartMeasurementLater,
        buildStartMeasurementLaterPayload(params.start, params.end, params.useEnd, params.repetition));
    profile.tryLine = [=](int n) { return QStringLiteral("Try %1, CMD=0x0202, CH=0x%2").arg(n).arg(hex2(channel)); };
    profile.traceTx = true;
    profile.frameMs = m_timing.clockFrameMs;
    profile.pauseMs = m_timing.clockPauseMs;
    profile.finalText = QStringLiteral("No ACK received for delayed start command after 3 retries");
    // The one command here that answers the device's acknowledgement with its own; a failure of
    // that write makes the whole call fail.
    profile.finish = ExchangeProfile::Finish::AckThenSendAck;
    return runExchange(profile);
}
