/*
 * Runs the request and answer exchanges of Vek2Transport, other than a successful download,
 * against a simulated device: reads, short commands, parameter writes, clock, delayed start and
 * reference comparison. A test shapes the device's behaviour through echoes, delays, queued faults
 * or a frame handler that sends its own bytes, then makes the call and compares result, trace and
 * received frames. A frame handler returns true to keep the device from answering by itself and
 * false to let it go on. Error and trace texts are compared literally, because the way a command
 * ended is recognised from them.
 */
#include "gsmreaddata.h"
#include "simulatedvekdevice.h"
#include "vek2transport.h"
#include "vektesttiming.h"

#include <QTest>

#include <atomic>
#include <memory>
#include "teststart.h"

using Fault = SimulatedVekDevice::AnswerFault;

namespace {

QStringList traceOf(const Vek2Transport::Result &r)
{
    return r.log.split(QLatin1Char('\n'));
}

// Counts complete lines, not parts of them, so the expected text has to match a trace line from
// start to end.
int countLines(const Vek2Transport::Result &r, const QString &line)
{
    return int(traceOf(r).count(line));
}

bool isCommand(const QByteArray &frame, quint16 command)
{
    return vekFrameCommand(frame) == command;
}

// How the device workflows recognise a short command carried out without an answer.
bool carriedOutWithoutAck(const Vek2Transport::Result &r)
{
    // Both halves are needed. The error says that no acknowledgement came, and the trace says that
    // the command was at least echoed, so it did reach the line. The only-echo text has to be
    // looked up in the error, since it never becomes a trace line.
    return !r.ok && (r.error.contains(QLatin1String("Timeout")) || r.error.contains(QLatin1String("Only echo received")))
        && r.log.contains(QLatin1String("Echo request frame detected"));
}

} // namespace

class TstVek2TransportExchanges : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readWithEcho_data();
    void readWithEcho();
    void readAcceptsOtherChannel();
    void readSkipsOtherCommands();
    void readSilentDevice();
    void readOfNineteenBytes();
    void readAfterNoise();
    void readSkipsBadCrcAndRetries();
    void exchangesNeedOpenPort();
    void emptyDataBlock();

    void shortCommandAcknowledged();
    void shortCommandEchoOnly();
    void shortCommandOnlyEchoText();
    void earlierTimeoutTextSurvives();
    void badCrcAckSkippedWithinTry();
    void parameterFramesOnTheWire();
    void setClockWithoutFinalAck();
    void delayedStartWithFinalAck();
    void referenceComparison();

private:
    bool openTransport(int frameMs = 300);

    // The order matters for destruction: members go in reverse, so the transport is released
    // before the device it talks to.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<Vek2Transport> m_transport;
};

void TstVek2TransportExchanges::init()
{
    m_device = std::make_unique<SimulatedVekDevice>();
    QVERIFY(m_device->start());
}

void TstVek2TransportExchanges::cleanup()
{
    // Same order as the destructor would use: first the transport, then the device it was opened
    // on.
    m_transport.reset();
    m_device.reset();
}

bool TstVek2TransportExchanges::openTransport(int frameMs)
{
    m_transport = openTestTransport(*m_device, frameMs);
    return m_transport != nullptr;
}

void TstVek2TransportExchanges::readWithEcho_data()
{
    QTest::addColumn<int>("afterAck"); // 0 nothing, 1 the line's echo, 2 another frame
    QTest::addColumn<QString>("lastLine");
    // 19 bytes is the size of a frame without payload. The 21 bytes in the next row are such a
    // frame plus the two payload bytes sent by the handler.
    QTest::newRow("ack echo") << 1 << "ACK echo received: 19 bytes";
    QTest::newRow("post-ack frame") << 2 << "Post-ACK frame received: 21 bytes";
    QTest::newRow("nothing after ack") << 0 << "";
}

void TstVek2TransportExchanges::readWithEcho()
{
    QFETCH(int, afterAck);
    QFETCH(QString, lastLine);
    QVERIFY(openTransport(1000));
    Vek2Transport::Timing t = m_transport->timing();
    t.postAckSleepMs = 20;
    // Much longer than the 150 ms delay used below, so the late frame is still picked up. The row
    // that expects nothing shortens the wait to 50 ms, as it always has to sit it out.
    t.postAckFrameMs = 2000;
    if (afterAck == 0)
        t.postAckFrameMs = 50;
    m_transport->setTiming(t);

    // Echo and answer arrive late enough that the echo of our CmdAck outlives the drain after it.
    m_device->setEchoFrames(afterAck == 1 || afterAck == 0);
    // Without the delay, as in row 0, the echo of CmdAck is swallowed by the drain and leaves no
    // trace line.
    m_device->setEchoDelayMs(afterAck == 1 ? 150 : 0);
    m_device->setAnswerDelayMs(afterAck == 1 ? 150 : 0);
    if (afterAck == 2) {
        SimulatedVekDevice *device = m_device.get();
        // The request is echoed by hand; after our CmdAck another frame arrives late.
        m_device->setFrameHandler([device](const QByteArray &frame) {
            // The first frame to arrive is the request, which is sent straight back as its echo.
            // The CmdAck that follows draws the foreign frame after 150 ms.
            if (isCommand(frame, VekCommand::CmdAck))
                device->sendRaw(buildFrameWithPayload(0x00, VekCommand::CmdReferenceComparison, "\x01\x02"), 150);
            else
                device->sendRaw(frame);
            // The device still has to answer the request itself; the handler just adds frames
            // around that answer.
            return false;
        });
    }

    const Vek2Transport::Result r = m_transport->requestShort(0x00, VekCommand::CmdReadGlobalStatus);
    QVERIFY2(r.ok, qPrintable(r.error + QLatin1Char('\n') + r.log));
    QVERIFY(r.error.isEmpty());
    QStringList expected {QStringLiteral("Try 1, CMD=0x0102, CH=0x00"), QStringLiteral("Echo request frame detected"),
                          QStringLiteral("Valid response received, BL=105, CH=0x00, CMD=0x0102")};
    if (!lastLine.isEmpty())
        expected << lastLine;
    QCOMPARE(traceOf(r), expected);
    // 86 payload bytes and 19 bytes of frame make the 105 reported as BL in the trace.
    QCOMPARE(r.payload.size(), 86);
    QCOMPARE(r.payload, m_device->record(VekCommand::CmdReadGlobalStatus, 0));
    QCOMPARE(r.frame.size(), 105);
    QCOMPARE(r.command, VekCommand::CmdReadGlobalStatus);
    QCOMPARE(r.channel, quint8(0));
    // length is not filled in by a read, even though a payload is present; the size has to come
    // from the payload or the frame.
    QCOMPARE(r.length, quint16(0));
    // The program acknowledged the answer once.
    QTRY_COMPARE(m_device->receivedFrames(),
                 (QList<QByteArray> {buildShortFrameWithCrcBE(0x00, VekCommand::CmdReadGlobalStatus),
                                     buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck)}));
}

void TstVek2TransportExchanges::readAcceptsOtherChannel()
{
    QVERIFY(openTransport());
    m_device->setAnswerChannel(0x05);
    const Vek2Transport::Result r = m_transport->requestShort(0x02, VekCommand::CmdReadChannelParameters);
    QVERIFY2(r.ok, qPrintable(r.log));
    // The result reports the channel found in the answer, not the requested one. The payload is
    // still the record of channel 2, since the answer is matched by its command.
    QCOMPARE(r.channel, quint8(0x05));
    QCOMPARE(r.payload, m_device->record(VekCommand::CmdReadChannelParameters, 0x02));
    QVERIFY(r.log.contains(QLatin1String("Valid response received, BL=127, CH=0x05, CMD=0x010a")));
}

void TstVek2TransportExchanges::readSkipsOtherCommands()
{
    QVERIFY(openTransport());
    SimulatedVekDevice *device = m_device.get();
    // Fifty well-formed frames with the wrong command use up one try without a time-out. Three
    // tries give the 150 skipped frames counted below.
    m_device->setFrameHandler([device](const QByteArray &frame) {
        if (isCommand(frame, VekCommand::CmdReadGlobalStatus)) {
            QByteArray burst;
            for (int i = 0; i < 50; ++i)
                burst += buildFrameWithPayload(0x00, VekCommand::CmdReadGlobalConfiguration, QByteArray(68, 'x'));
            device->sendRaw(burst);
        }
        return true;
    });
    const Vek2Transport::Result r = m_transport->requestShort(0x00, VekCommand::CmdReadGlobalStatus);
    QVERIFY(!r.ok);
    // No wait ran out, so the error is the one for a missing answer and does not mention a
    // time-out.
    QCOMPARE(r.error, QStringLiteral("No valid answer frame for requested CMD after 3 retries"));
    QCOMPARE(countLines(r, QStringLiteral("Skip frame: unexpected CMD 0x0104, expected 0x0102")), 150);
    QCOMPARE(countLines(r, QStringLiteral("Try 3, CMD=0x0102, CH=0x00")), 1);
    // After a failure the result carries nothing from the skipped frames: the frame is empty and
    // the command stays 0.
    QVERIFY(r.frame.isEmpty());
    QCOMPARE(r.command, quint16(0));
}

void TstVek2TransportExchanges::readSilentDevice()
{
    // Three silent tries each wait for the full limit, so it is kept at 100 ms.
    QVERIFY(openTransport(100));
    m_device->setAnswerFault(Fault::Silent);
    const Vek2Transport::Result r = m_transport->requestShort(0xFF, VekCommand::CmdReadGsmStatus);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Read frame failed: Timeout waiting for frame (after 3 retries)"));
    QCOMPARE(traceOf(r), (QStringList {QStringLiteral("Try 1, CMD=0x010b, CH=0xff"),
                                       QStringLiteral("Read frame failed: Timeout waiting for frame"),
                                       QStringLiteral("Try 2, CMD=0x010b, CH=0xff"),
                                       QStringLiteral("Read frame failed: Timeout waiting for frame"),
                                       QStringLiteral("Try 3, CMD=0x010b, CH=0xff"),
                                       QStringLiteral("Read frame failed: Timeout waiting for frame")}));
    // Each try woke the device and sent the request again.
    QTRY_COMPARE(m_device->receivedFrames().size(), 3);
    // Ten wake bytes for each of the three tries. They are counted apart from the frames, of which
    // there are three.
    QCOMPARE(m_device->wakeByteCount(), 30);
}

void TstVek2TransportExchanges::readOfNineteenBytes()
{
    QVERIFY(openTransport());
    // An empty record makes the answer a bare 19-byte frame, the same size as the request.
    m_device->setRecord(VekCommand::CmdReadChannelStatusDetail, 0x01, QByteArray());
    // With the request's channel a 19-byte answer would be its echo byte for byte.
    m_device->setAnswerChannel(0x00);
    const Vek2Transport::Result r = m_transport->requestShort(0x01, VekCommand::CmdReadChannelStatusDetail);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.frame.size(), 19);
    QVERIFY(r.payload.isEmpty());
    QCOMPARE(r.channel, quint8(0x00));
}

void TstVek2TransportExchanges::readAfterNoise()
{
    QVERIFY(openTransport());
    // The reader has to pass over these five bytes and find the start of the answer behind them.
    // If it took them for part of the frame, the 463 payload bytes would not compare equal.
    m_device->setNoiseBeforeAnswers(QByteArray::fromHex("aa557fe1f3"));
    const Vek2Transport::Result r = m_transport->requestShort(0x01, VekCommand::CmdReadChannelCalibration);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.payload, m_device->record(VekCommand::CmdReadChannelCalibration, 0x01));
    QCOMPARE(r.payload.size(), 463);
}

void TstVek2TransportExchanges::readSkipsBadCrcAndRetries()
{
    QVERIFY(openTransport(100));
    // Each queued fault spoils one answer: the first try fails on the checksum, the second on the
    // command, and the third gets a good answer.
    m_device->queueAnswerFaults({Fault::CorruptCrc, Fault::WrongCommand});
    const Vek2Transport::Result r = m_transport->requestShort(0x00, VekCommand::CmdReadGlobalParameters);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.payload.size(), 367);
    const QStringList trace = traceOf(r);
    QCOMPARE(trace.filter(QStringLiteral("CRC mismatch: calc=0x")).size(), 1);
    QCOMPARE(trace.count(QStringLiteral("Skip frame: unexpected CMD 0x0104, expected 0x0103")), 1);
    QVERIFY(trace.contains(QStringLiteral("Try 3, CMD=0x0103, CH=0x00")));
}

void TstVek2TransportExchanges::exchangesNeedOpenPort()
{
    // This transport is never opened; the device is needed just to derive the timing.
    Vek2Transport closed(vekTestTiming(*m_device));
    const QList<Vek2Transport::Result> results {
        closed.requestShort(0, VekCommand::CmdReadGlobalStatus),
        closed.sendShortCommand(0xFF, VekCmd::CmdPowersaveOn),
        closed.sendDataCommand(0, VekCommand::CmdWriteGlobalParameters, QByteArray(367, '\0')),
        closed.sendReferenceComparisonCommand(1, 100),
        closed.sendSetClockCommand(0, QDateTime::currentDateTime()),
        closed.sendStartMeasurementLaterCommand(0xFF, {}),
        closed.requestMeasurementData(1),
    };
    for (const Vek2Transport::Result &r : results) {
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("Port is not open"));
        // The trace stays empty because no try was started.
        QVERIFY(r.log.isEmpty());
    }
}

void TstVek2TransportExchanges::emptyDataBlock()
{
    QVERIFY(openTransport());
    const Vek2Transport::Result r = m_transport->sendDataCommand(0, VekCommand::CmdWriteGlobalParameters, {});
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Data block is empty"));
    QVERIFY(r.log.isEmpty());
    // One byte more than the 1024 of a full block is refused as well, before a first try appears
    // in the trace.
    const Vek2Transport::Result big = m_transport->sendDataCommand(0, VekCommand::CmdWriteGlobalParameters, QByteArray(1025, 'x'));
    QVERIFY(!big.ok);
    QVERIFY(big.log.isEmpty());
    // Nothing went out, not even wake bytes.
    QCOMPARE(m_device->receivedBytes(), QByteArray());
}

void TstVek2TransportExchanges::shortCommandAcknowledged()
{
    QVERIFY(openTransport());
    m_device->setEchoFrames(true);
    const Vek2Transport::Result r = m_transport->sendShortCommand(0xFF, VekCmd::CmdStartNewMeasurement);
    // For a command, the number it sent is 0x020C, but what comes back in the result depends on
    // the call: here it is the command that was sent, while the clock and parameter calls report
    // 0x0001 from the acknowledgement.
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.command, quint16(0x020C));
    QCOMPARE(r.length, quint16(19));
    QCOMPARE(r.channel, quint8(0xFF));
    // The frame is the device's acknowledgement and not the echo, although the echo came first and
    // looks just as well-formed.
    QCOMPARE(r.frame, buildShortFrameWithCrcBE(0xFF, VekCommand::CmdAck));
    QVERIFY(r.payload.isEmpty());
    QCOMPARE(traceOf(r), (QStringList {QStringLiteral("Try 1, CMD=0x020c, CH=0xff"),
                                       QStringLiteral("RX: 00 13 ff ff ff ff 00 00 00 00 ff 00 01 00 01 02 0c c8 e5"),
                                       QStringLiteral("Echo request frame detected"),
                                       QStringLiteral("RX: ") + vekHexBytes(r.frame),
                                       QStringLiteral("Parsed: BL=19 CH=0xff CMD=0x0001")}));
    // The device's own state shows that the command took effect, not merely that it was
    // acknowledged.
    QVERIFY(m_device->measuring());
    QVERIFY(m_transport->sendShortCommand(0xFF, VekCmd::CmdPowersaveOn).ok);
    QVERIFY(m_device->powerSave());
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16> {0x020C, 0x0212}));
}

void TstVek2TransportExchanges::shortCommandEchoOnly()
{
    QVERIFY(openTransport(100));
    m_device->setEchoFrames(true);
    m_device->setAnswerFault(Fault::Silent);
    // The echo arrives in each try but does not end it; the transport goes on waiting for the
    // acknowledgement until the time runs out. Hence three echo lines and a time-out as the error.
    const Vek2Transport::Result r = m_transport->sendShortCommand(0x03, VekCmd::CmdZeroPoint);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Read frame failed: Timeout waiting for frame (after 3 retries)"));
    QCOMPARE(countLines(r, QStringLiteral("Echo request frame detected")), 3);
    QCOMPARE(countLines(r, QStringLiteral("Try 2, CMD=0x020f, CH=0x03")), 1);
    QVERIFY(carriedOutWithoutAck(r));
}

void TstVek2TransportExchanges::shortCommandOnlyEchoText()
{
    QVERIFY(openTransport());
    SimulatedVekDevice *device = m_device.get();
    // Echo plus 19 foreign frames: every try reads its 20 frames without a time-out.
    m_device->setFrameHandler([device](const QByteArray &frame) {
        QByteArray burst = frame;
        for (int i = 0; i < 19; ++i)
            burst += buildShortFrameWithCrcBE(0xFF, VekCommand::CmdReadGlobalStatus);
        device->sendRaw(burst);
        // Returning true holds back the real acknowledgement, which would otherwise make the
        // command succeed.
        return true;
    });
    const Vek2Transport::Result r = m_transport->sendShortCommand(0xFF, VekCmd::CmdDeleteAlarm);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Only echo received, no ACK frame (after 3 retries)"));
    // 3 tries * 19 foreign frames = 57; the twentieth frame of each try is the echo and has its
    // own line.
    QCOMPARE(countLines(r, QStringLiteral("Unexpected CMD: 0x0102")), 57);
    // The only-echo text is not a trace line.
    QVERIFY(!r.log.contains(QLatin1String("Only echo")));
    QVERIFY(carriedOutWithoutAck(r));

    // Without any echo the final text of the table applies.
    m_device->setFrameHandler([device](const QByteArray &) {
        QByteArray burst;
        for (int i = 0; i < 20; ++i)
            burst += buildShortFrameWithCrcBE(0xFF, VekCommand::CmdReadGlobalStatus);
        device->sendRaw(burst);
        return true;
    });
    const Vek2Transport::Result none = m_transport->sendShortCommand(0xFF, VekCmd::CmdDeleteAlarm);
    QCOMPARE(none.error, QStringLiteral("No ACK frame for command after 3 retries"));
    QVERIFY(!carriedOutWithoutAck(none));
}

void TstVek2TransportExchanges::earlierTimeoutTextSurvives()
{
    QVERIFY(openTransport(100));
    SimulatedVekDevice *device = m_device.get();
    // The counter is shared between the handler and its copies. std::atomic itself cannot be
    // copied, so a lambda holding it directly could not be copied either.
    auto requests = std::make_shared<std::atomic<int>>(0);
    m_device->setFrameHandler([device, requests](const QByteArray &) {
        if (++*requests == 1)
            return true; // try 1: silence
        QByteArray burst;
        for (int i = 0; i < 20; ++i)
            burst += buildShortFrameWithCrcBE(0x00, VekCommand::CmdReadGlobalConfiguration);
        device->sendRaw(burst);
        return true;
    });
    const Vek2Transport::Result r = m_transport->sendDataCommand(0x00, VekCommand::CmdWriteGlobalParameters, QByteArray(367, 'p'));
    QVERIFY(!r.ok);
    // Tries 2 and 3 end by their frame count and not by the clock, yet the time-out text from try
    // 1 is still the final error. Code that looks for "Timeout" in the error therefore also finds
    // one that happened earlier.
    QCOMPARE(r.error, QStringLiteral("Read frame failed: Timeout waiting for frame (after 3 retries)"));
    // 2 tries * 20 frames; the silent first try adds none.
    QCOMPARE(countLines(r, QStringLiteral("Unexpected CMD: 0x0104")), 40);
}

void TstVek2TransportExchanges::badCrcAckSkippedWithinTry()
{
    QVERIFY(openTransport());
    SimulatedVekDevice *device = m_device.get();
    QByteArray badAck = buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck);
    // Byte 18 is the last of the 19 and belongs to the stored checksum. 0x47 ^ 0x0F = 0x48, so the
    // content stays valid while the checksum no longer fits.
    badAck[18] = char(badAck[18] ^ 0x0F);
    const QString crcLine = QStringLiteral("CRC mismatch: calc=0x%1 rx=0x%2")
                                .arg(vekFrameCrc(badAck), 4, 16, QLatin1Char('0'))
                                .arg(vekStoredCrc(badAck), 4, 16, QLatin1Char('0'));
    m_device->setFrameHandler([device, badAck](const QByteArray &) {
        // Both frames leave in one piece, so the good one is already waiting when the bad one is
        // dropped. The command succeeds in its first try.
        device->sendRaw(badAck + buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck));
        return true;
    });
    const QDateTime moment(QDate(2025, 1, 5), QTime(14, 3, 9));
    const Vek2Transport::Result r = m_transport->sendSetClockCommand(0x00, moment);
    QVERIFY2(r.ok, qPrintable(r.log));
    // Pins the literal values too: the expected line above is built with the same helpers as the
    // frame, and an error in them would cancel out.
    QCOMPARE(crcLine, QStringLiteral("CRC mismatch: calc=0x9047 rx=0x9048"));
    QCOMPARE(traceOf(r), (QStringList {QStringLiteral("Try 1, CMD=0x0201, CH=0x00, DT=05.01.2025 14:03:09"),
                                       QStringLiteral("RX: ") + vekHexBytes(badAck), crcLine,
                                       QStringLiteral("RX: 00 13 ff ff ff ff 00 00 00 00 00 00 01 00 01 00 01 90 47"),
                                       QStringLiteral("Parsed: BL=19 CH=0x00 CMD=0x0001")}));
}

void TstVek2TransportExchanges::parameterFramesOnTheWire()
{
    QVERIFY(openTransport());
    PARAMETER_GLOBAL_STAT global {};
    // The pattern makes shifted or missing bytes visible. It wraps at 256: index 85 gives 255 and
    // index 86 gives 2.
    for (int i = 0; i < int(sizeof global.bytes); ++i)
        global.bytes[i] = quint8(i * 3);
    PARAMETER_KANAL kanal {};
    // Counts down from 200 to 93 over the 108 bytes, so this block cannot be confused with the
    // global one.
    for (int i = 0; i < int(sizeof kanal.bytes); ++i)
        kanal.bytes[i] = quint8(200 - i);

    const Vek2Transport::Result g = m_transport->sendParameterGlobalCommand(global);
    QVERIFY2(g.ok, qPrintable(g.log));
    QCOMPARE(g.command, quint16(0x0001));
    QCOMPARE(g.length, quint16(19));
    // The literal 367 is the size expected on the wire, whatever the structure's own size works
    // out to.
    const QByteArray globalBytes(reinterpret_cast<const char *>(global.bytes), 367);
    const QByteArray sentGlobal = buildFrameWithPayload(0x00, VekCommand::CmdWriteGlobalParameters, globalBytes);
    QCOMPARE(traceOf(g).mid(0, 2), (QStringList {QStringLiteral("Try 1, CMD=0x0205, CH=0x00, data=367 bytes"),
                                                 QStringLiteral("TX: ") + vekHexBytes(sentGlobal)}));

    const Vek2Transport::Result k = m_transport->sendParameterKanalCommand(0x04, kanal);
    QVERIFY2(k.ok, qPrintable(k.log));
    QCOMPARE(k.channel, quint8(0x04));

    // No repeated check is needed: both writes were acknowledged by the device, so it has received
    // them.
    const QList<QByteArray> frames = m_device->receivedFrames();
    // Exactly two frames also means that the transport sent no CmdAck of its own after a write.
    QCOMPARE(frames.size(), 2);
    // 367 + 19 = 386 bytes, and for the channel block 108 + 19 = 127.
    QCOMPARE(frames[0].size(), 386);
    QCOMPARE(frames[0], sentGlobal);
    QCOMPARE(frames[1].size(), 127);
    QCOMPARE(vekFrameChannel(frames[1]), quint8(0x04));
    QCOMPARE(vekFrameCommand(frames[1]), VekCommand::CmdWriteChannelParameters);

    // The device keeps what was written; reading it back gives the same bytes.
    const Vek2Transport::Result back = m_transport->requestShort(0x04, VekCommand::CmdReadChannelParameters);
    QVERIFY(back.ok);
    QCOMPARE(back.payload, QByteArray(reinterpret_cast<const char *>(kanal.bytes), 108));
    // Written through channel 0x00 and read back through 0xFF: the global block is the same for
    // both.
    QCOMPARE(m_transport->requestShort(0xFF, VekCommand::CmdReadGlobalParameters).payload, globalBytes);
}

void TstVek2TransportExchanges::setClockWithoutFinalAck()
{
    QVERIFY(openTransport());
    const QDateTime moment(QDate(2025, 1, 5), QTime(14, 3, 9));
    const Vek2Transport::Result r = m_transport->sendSetClockCommand(0x00, moment);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.command, quint16(0x0001));
    // The hour 14 is 0e and the year 2025 is 07 e9, high byte first. The second (09) stands before
    // the minute (03) here, while the delayed start below sends the minute first, so the two
    // layouts cannot share one encoder unchanged.
    QCOMPARE(m_device->clockPayload(), QByteArray::fromHex("0903 0e05 0101 07e9"));
    // A later exchange shows that no CmdAck followed the clock frame.
    QVERIFY(m_transport->sendShortCommand(0xFF, VekCmd::CmdPowersaveOff).ok);
    QCOMPARE(m_device->receivedCommands(), (QList<quint16> {0x0201, 0x0213}));
    // Eight bytes of date and time plus 19 bytes of frame.
    QCOMPARE(m_device->receivedFrames().first().size(), 27);
}

void TstVek2TransportExchanges::delayedStartWithFinalAck()
{
    QVERIFY(openTransport());
    Vek2Transport::DelayedMeasurementParams params;
    params.start = QDateTime(QDate(2025, 1, 5), QTime(14, 3, 9));
    // A real end time is given although useEnd is false, to show that it does not reach the
    // device: its eight bytes are zero in the expected payload.
    params.end = QDateTime(QDate(2025, 1, 6), QTime(8, 0, 0));
    params.useEnd = false;
    params.repetition = 1;
    const Vek2Transport::Result r = m_transport->sendStartMeasurementLaterCommand(0xFF, params);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.command, quint16(0x0001));
    QCOMPARE(r.length, quint16(19));
    // Eight bytes for the start, eight for the unused end and one for the repetition. These 17 and
    // the 19 bytes of frame give the 36 checked below.
    const QByteArray payload = QByteArray::fromHex("03090e05000107e9 0000000000000000 01");
    QCOMPARE(m_device->delayedStartPayload(), payload);
    QCOMPARE(traceOf(r).mid(0, 2),
             (QStringList {QStringLiteral("Try 1, CMD=0x0202, CH=0xff"),
                           QStringLiteral("TX: ") + vekHexBytes(buildFrameWithPayload(0xFF, 0x0202, payload))}));
    // Unlike the clock command, this one is closed by a CmdAck from our side after the device's
    // acknowledgement.
    QCOMPARE(m_device->receivedCommands(), (QList<quint16> {0x0202, 0x0001}));
    QCOMPARE(m_device->acksAfterDelayedStart(), 1);
    QCOMPARE(m_device->receivedFrames().first().size(), 36);
    // The closing CmdAck goes out on channel 0x00, although the command itself was sent to 0xFF.
    QCOMPARE(m_device->receivedFrames().last(), buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck));
}

void TstVek2TransportExchanges::referenceComparison()
{
    QVERIFY(openTransport(100));
    const Vek2Transport::Result r = m_transport->sendReferenceComparisonCommand(0x02, 0x7A98);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(m_device->referenceRaw(), 0x7A98);
    QCOMPARE(traceOf(r).first(), QStringLiteral("Try 1, CMD=0x0200, CH=0x02, RAW=0x7a98"));
    // The raw value travels as two bytes, which makes 19 + 2 = 21.
    QCOMPARE(m_device->receivedFrames().first().size(), 21);

    // The fault stays in force for the following answers, so each of the three tries meets a wrong
    // command, skips it and then waits until the time is up. The error names the time-out; the
    // wrong command shows up in the trace alone.
    m_device->setAnswerFault(Fault::WrongCommand);
    const Vek2Transport::Result wrong = m_transport->sendReferenceComparisonCommand(0x02, 0x0001);
    QVERIFY(!wrong.ok);
    QCOMPARE(countLines(wrong, QStringLiteral("Skip frame: unexpected CMD 0x0104, expected ACK 0x0001")), 3);
    QCOMPARE(wrong.error, QStringLiteral("Read frame failed: Timeout waiting for frame (after 3 retries)"));
}

MEROVAN_TEST_GUILESS_MAIN(TstVek2TransportExchanges)
#include "tst_vek2transportexchanges.moc"
