// Measurement data download of Vek2Transport: numbered blocks, acknowledged one by one.
#include "vek2transport.h"

#include "applogger.h"

#include <QElapsedTimer>

namespace {

QString hex4(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }
QString hex2(quint8 v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); }
QString upperCommandText(quint16 v) { return (QStringLiteral("0x") + hex4(v)).toUpper(); }
QString upperChannelText(quint8 v) { return (QStringLiteral("0x") + hex2(v)).toUpper(); }

} // namespace

Vek2Transport::Result Vek2Transport::requestMeasurementData(quint8 channel, const ProgressFn &progress)
{
    if (!isOpen())
        return notOpenResult();
    Result result;

    using namespace VekCommand;
    const QByteArray request = buildShortFrameWithCrcBE(channel, CmdReadMeasurementData);
    const QByteArray ackContinue = buildShortFrameWithCrcBE(0x00, CmdAckContinue);
    const QByteArray ack = buildShortFrameWithCrcBE(0x00, CmdAck);
    const QByteArray repeat = buildShortFrameWithCrcBE(0x00, CmdRepeatBlock);
    const QString cmdText = upperCommandText(CmdReadMeasurementData);
    const QString chText = upperChannelText(channel);
    QElapsedTimer elapsed;
    elapsed.start();
    qCInfo(logVek()) << "Request measurement data" << "CMD" << cmdText << "CH" << chText;

    QStringList trace;
    QString lastError;
    Outcome lastOutcome = Outcome::Rejected;
    QString ignored;

    for (int attempt = 1; attempt <= 3; ++attempt) {
        QByteArray data;
        QString linkError;
        trace << QStringLiteral("Try %1, CMD=0x%2, CH=0x%3").arg(attempt).arg(hex4(CmdReadMeasurementData), hex2(channel));
        qCInfo(logVek()) << "Measurement data try" << attempt << "CMD" << cmdText << "CH" << chText;

        if (!wakeDevice()) {
            lastError = QStringLiteral("Wake failed");
            lastOutcome = Outcome::WriteFailed;
            trace << lastError;
            qCWarning(logVek()) << "Measurement data wake failed" << "try" << attempt << "CMD" << cmdText << "CH" << chText;
            sleepMs(m_timing.downloadPauseMs);
            continue;
        }
        drainLine();
        if (!writeAll(request, linkError)) {
            lastError = QStringLiteral("Write req failed: ") + linkError;
            lastOutcome = Outcome::WriteFailed;
            trace << lastError;
            qCWarning(logVek()) << "Measurement data request write failed" << "try" << attempt << "error" << linkError;
            sleepMs(m_timing.downloadPauseMs);
            continue;
        }

        int expected = 1;
        int received = 0;
        int count = 0;
        int blockRetries = 0;
        int echoCount = 0;
        // Frames turned down while the expected block is awaited; bounded so that a line
        // that never delivers it (corrupt, ahead, foreign frames) ends as a time-out.
        int rejected = 0;
        bool tryOver = false;

        while (!tryOver) {
            QByteArray frame;
            bool gotFrame = false;
            bool tooManyRejected = false;
            if (rejected >= MaxRejectedFramesPerBlock) {
                linkError = QStringLiteral("Timeout waiting for frame (%1 frames rejected)").arg(rejected);
                tooManyRejected = true;
            } else {
                gotFrame = readFrame(frame, m_timing.downloadFrameMs, linkError);
            }

            if (!gotFrame) {
                rejected = 0;
                lastError = QStringLiteral("Read frame failed: ") + linkError;
                lastOutcome = tooManyRejected ? Outcome::Rejected : Outcome::TimedOut;
                if (received == 0) {
                    trace << lastError;
                    tryOver = true;
                    break;
                }
                lastError += QStringLiteral(" (") + measurementProgressText(received, count, data.size())
                    + QLatin1Char(')');
                if (blockRetries >= MaxBlockRetries) {
                    trace << lastError;
                    result.outcome = lastOutcome;
                    result.error = lastError + QStringLiteral(" (after %1 block retries)").arg(MaxBlockRetries);
                    result.log = trace.join(QLatin1Char('\n'));
                    qCWarning(logVek()) << "Measurement data failed" << "CMD" << cmdText << "CH" << chText
                                        << "received" << received << "total" << count << "bytes" << data.size()
                                        << "elapsedMs" << elapsed.elapsed() << "error" << result.error;
                    return result;
                }
                ++blockRetries;
                qCWarning(logVek()) << "Measurement data frame timeout" << "try" << attempt << "received" << received
                                    << "total" << count << "bytes" << data.size() << "blockRetry" << blockRetries
                                    << "of" << MaxBlockRetries;
                trace << lastError;
                trace << QStringLiteral("Retry block transfer %1/%2 after timeout").arg(blockRetries).arg(MaxBlockRetries);
                wakeDevice();
                if (!writeAll(ackContinue, linkError)) {
                    lastError = QStringLiteral("Write ACK retry failed: ") + linkError;
                    lastOutcome = Outcome::WriteFailed;
                    trace << lastError;
                    qCWarning(logVek()) << "Measurement data ACK retry write failed" << "error" << linkError;
                    tryOver = true;
                }
                continue;
            }

            if (frame == request) {
                ++rejected;
                result.echoSeen = true;
                trace << QStringLiteral("Echo request frame detected");
                qCInfo(logVek()) << "Measurement data echo request frame detected";
                continue;
            }
            const quint16 calc = vekFrameCrc(frame);
            const quint16 rx = vekStoredCrc(frame);
            if (calc != rx) {
                ++rejected;
                trace << QStringLiteral("CRC mismatch: calc=0x%1 rx=0x%2").arg(hex4(calc), hex4(rx));
                qCWarning(logVek()) << "Measurement data CRC mismatch" << "calc" << upperCommandText(calc) << "rx"
                                    << upperCommandText(rx);
                writeAll(repeat, ignored);
                continue;
            }

            const quint16 command = vekFrameCommand(frame);
            if (command == CmdAckContinue || command == CmdAck || command == CmdRepeatBlock) {
                ++rejected;
                ++echoCount;
                if (echoCount <= 3 || echoCount % 25 == 0) {
                    qCInfo(logVek()) << "Measurement data ACK echo ignored" << "CMD" << upperCommandText(command) << "CH"
                                     << upperChannelText(vekFrameChannel(frame)) << "count" << echoCount;
                }
                continue;
            }
            if (command != CmdReadMeasurementData) {
                ++rejected;
                trace << QStringLiteral("Skip frame: unexpected CMD 0x%1, expected 0x%2")
                             .arg(hex4(command), hex4(CmdReadMeasurementData));
                qCWarning(logVek()) << "Measurement data unexpected CMD" << "rx" << upperCommandText(command)
                                    << "expected" << cmdText;
                continue;
            }

            const int number = vekFrameBlockNumber(frame);
            const int total = vekFrameBlockCount(frame);
            if (number != expected) {
                ++rejected;
                trace << QStringLiteral("Unexpected BNR: got %1 expected %2").arg(number).arg(expected);
                qCWarning(logVek()) << "Measurement data unexpected BNR" << "got" << number << "expected" << expected
                                    << "ANZB" << total;
                if (number < expected)
                    writeAll(count != 0 && number >= count ? ack : ackContinue, ignored);
                else
                    writeAll(repeat, ignored);
                continue;
            }

            // The expected block.
            data.append(vekFramePayload(frame));
            received = qMax(received, number);
            count = total;
            const bool last = number >= total;
            if (last || number <= 5 || number % 10 == 0)
                qCInfo(logVek()) << "Measurement data block" << "BNR" << number << "of" << total << "dataBytes" << data.size();
            if (!writeAll(last ? ack : ackContinue, linkError)) {
                lastError = QStringLiteral("Write ack failed: ") + linkError;
                lastOutcome = Outcome::WriteFailed;
                trace << lastError;
                qCWarning(logVek()) << "Measurement data ACK write failed" << "BNR" << number << "of" << total << "error"
                                    << linkError;
                tryOver = true;
                continue;
            }
            if (progress)
                progress(received, count, data.size());
            if (last) {
                result.ok = true;
                result.outcome = Outcome::Ok;
                result.payload = data;
                result.command = CmdReadMeasurementData;
                result.channel = channel;
                result.length = quint16(data.size() & 0xFFFF);
                trace << measurementProgressText(received, count, data.size());
                if (echoCount > 0)
                    trace << QStringLiteral("ACK echo frames ignored: %1").arg(echoCount);
                result.log = trace.join(QLatin1Char('\n'));
                qCInfo(logVek()) << "Measurement data received" << "CMD" << cmdText << "CH" << chText << "blocks"
                                 << received << "of" << count << "ackEchoFrames" << echoCount << "bytes" << data.size()
                                 << "elapsedMs" << elapsed.elapsed();
                return result;
            }
            expected = number + 1;
            blockRetries = 0;
            rejected = 0;
        }

        discardInput();
        m_receiveBuffer.clear();
        sleepMs(m_timing.downloadPauseMs);
    }

    result.outcome = lastOutcome;
    result.error = makeRetryError(lastError, QStringLiteral("No valid measurement data received after 3 retries"));
    result.log = trace.join(QLatin1Char('\n'));
    qCWarning(logVek()) << "Measurement data failed" << "CMD" << cmdText << "CH" << chText << "elapsedMs"
                        << elapsed.elapsed() << "error" << result.error;
    return result;
}
