/*
 * Downloads measurement data through Vek2Transport from a simulated device and checks that the
 * bytes arrive complete and in order, even when blocks are lost, damaged, repeated or out of turn.
 * Before each test init() starts a new device; the test opens a transport on it, gives the device
 * its data and faults, and then calls requestMeasurementData(). The result is judged from three
 * sides: payload and error, the line-by-line trace in the result, and the commands the device
 * received. Faults have to be set before the request, because the whole transfer runs inside that
 * one call.
 */
#include "capturedlog.h"
#include "simulatedvekdevice.h"
#include "vek2transport.h"
#include "vektesttiming.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <random>
#include "teststart.h"

using BlockFault = SimulatedVekDevice::BlockFault;

namespace {

// The C++ standard fixes the output of mt19937, so a given seed gives the same bytes with each
// standard library and a failure can be repeated. The byte array may start uninitialised because
// the loop writes each of its bytes.
QByteArray measurement(int size, quint32 seed = 1)
{
    std::mt19937 rng(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(rng() & 0xFF);
    return data;
}

// One call of the progress callback. The comparison operator lets QCOMPARE check a whole list of
// calls at once, including their number and order.
struct ProgressCall {
    int received;
    int total;
    qint64 bytes;
    bool operator==(const ProgressCall &o) const { return received == o.received && total == o.total && bytes == o.bytes; }
};

} // namespace

class TstVek2TransportDownload : public QObject
{
    Q_OBJECT

private slots:
    // A failed QVERIFY in init() makes Qt Test skip the test function, so the tests can rely on a
    // started device.
    void init();
    void cleanup();

    void singleBlock();
    void twelveBlocksWithEchoes();
    void emptyBlockAccepted();
    void repeatedAndAheadBlocks();
    void lengthCutTo16Bits();
    void blockRetriesRecover();
    void blockRetriesExhausted();
    void silentBeforeFirstBlock();
    void rejectedFramesBounded_data();
    void rejectedFramesBounded();
    void randomFaultsYieldIdenticalData_data();
    void randomFaultsYieldIdenticalData();

private:
    // frameMs limits the wait for a frame. Tests that run into time-outs pass a small value to
    // stay quick.
    bool openTransport(int frameMs = 300);
    // Counts the download requests that reached the device. More than one means that the transport
    // started the transfer over instead of repeating a block.
    int requestsSent() const;

    // Declared before the transport, so that even without cleanup() the transport would be
    // destroyed first, while its device still exists.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<Vek2Transport> m_transport;
};

void TstVek2TransportDownload::init()
{
    m_device = std::make_unique<SimulatedVekDevice>();
    QVERIFY(m_device->start());
}

void TstVek2TransportDownload::cleanup()
{
    // The transport was opened on the device and therefore goes first.
    m_transport.reset();
    m_device.reset();
}

bool TstVek2TransportDownload::openTransport(int frameMs)
{
    m_transport = openTestTransport(*m_device, frameMs);
    return m_transport != nullptr;
}

int TstVek2TransportDownload::requestsSent() const
{
    return int(m_device->receivedCommands().count(VekCommand::CmdReadMeasurementData));
}

void TstVek2TransportDownload::singleBlock()
{
    QVERIFY(openTransport());
    // 300 bytes fit into one block of 1024, so the first block is also the last one.
    const QByteArray data = measurement(300);
    m_device->setMeasurementData(0x01, data);
    QList<ProgressCall> calls;
    CapturedLog log("merovan.vek");
    const Vek2Transport::Result r = m_transport->requestMeasurementData(
        0x01, [&](int received, int total, qint64 bytes) { calls << ProgressCall {received, total, bytes}; });
    QVERIFY2(r.ok, qPrintable(r.error + QLatin1Char('\n') + r.log));
    QCOMPARE(r.payload, data);
    QCOMPARE(r.command, quint16(0x010F));
    QCOMPARE(r.channel, quint8(0x01));
    QCOMPARE(r.length, quint16(300));
    // A download is put together from several frames, so the result offers no single raw frame,
    // not even when there was one block.
    QVERIFY(r.frame.isEmpty());
    QCOMPARE(calls, (QList<ProgressCall> {{1, 1, 300}}));
    QCOMPARE(r.log.split(QLatin1Char('\n')),
             (QStringList {QStringLiteral("Try 1, CMD=0x010f, CH=0x01"), QStringLiteral("Received 1/1 frame, 300 bytes")}));
    // One CmdAck, no CmdAckContinue.
    QTRY_COMPARE(m_device->receivedCommands(), (QList<quint16> {0x010F, 0x0001}));
    QTRY_COMPARE(m_device->completedDownloads(), 1);

    const QStringList infos = log.messages();
    QCOMPARE(infos.first(), QStringLiteral("Request measurement data CMD \"0X010F\" CH \"0X01\""));
    QCOMPARE(infos.at(1), QStringLiteral("Measurement data try 1 CMD \"0X010F\" CH \"0X01\""));
    QCOMPARE(infos.at(2), QStringLiteral("Measurement data block BNR 1 of 1 dataBytes 300"));
    // The elapsed time differs from run to run, so this message is matched by a pattern while the
    // ones before it are compared exactly.
    QVERIFY(QRegularExpression(QStringLiteral("^Measurement data received CMD \"0X010F\" CH \"0X01\" blocks 1 of 1 "
                                              "ackEchoFrames 0 bytes 300 elapsedMs \\d+$"))
                .match(infos.at(3))
                .hasMatch());
}

void TstVek2TransportDownload::twelveBlocksWithEchoes()
{
    QVERIFY(openTransport());
    m_device->setEchoFrames(true);
    // 11392 = 11 * 1024 + 128, which makes eleven full blocks and a short twelfth.
    const QByteArray data = measurement(11392);
    m_device->setMeasurementData(0x02, data);
    int progressCalls = 0;
    CapturedLog log("merovan.vek");
    // A failed QCOMPARE inside the callback leaves just the callback, but still marks the test as
    // failed.
    const Vek2Transport::Result r =
        m_transport->requestMeasurementData(0x02, [&](int, int total, qint64) { ++progressCalls; QCOMPARE(total, 12); });
    QVERIFY2(r.ok, qPrintable(r.error + QLatin1Char('\n') + r.log));
    QCOMPARE(r.payload, data);
    QCOMPARE(progressCalls, 12);
    // The device echoes the request and the acknowledgements. The eleven echoes counted here
    // belong to the CmdAckContinue frames between the twelve blocks; the echo of the final CmdAck
    // is not among them.
    QCOMPARE(r.log.split(QLatin1Char('\n')),
             (QStringList {QStringLiteral("Try 1, CMD=0x010f, CH=0x02"), QStringLiteral("Echo request frame detected"),
                           QStringLiteral("Received 12/12 frames, 11392 bytes"),
                           QStringLiteral("ACK echo frames ignored: 11")}));

    QList<int> logged;
    const QRegularExpression blockLine(QStringLiteral("^Measurement data block BNR (\\d+) of 12 dataBytes (\\d+)$"));
    for (const QString &m : log.messages()) {
        const auto match = blockLine.match(m);
        if (match.hasMatch())
            logged << match.captured(1).toInt();
    }
    // The log is thinned out: the first five blocks, the tenth and the last one appear, while the
    // payload and the progress calls above cover all twelve.
    QCOMPARE(logged, (QList<int> {1, 2, 3, 4, 5, 10, 12}));
    // Eleven echoes were ignored, but the log names just the first three; the full number is in
    // the trace.
    QCOMPARE(log.matching(QStringLiteral("Measurement data ACK echo ignored")),
             (QStringList {QStringLiteral("Measurement data ACK echo ignored CMD \"0X0000\" CH \"0X00\" count 1"),
                           QStringLiteral("Measurement data ACK echo ignored CMD \"0X0000\" CH \"0X00\" count 2"),
                           QStringLiteral("Measurement data ACK echo ignored CMD \"0X0000\" CH \"0X00\" count 3")}));
    // 0x0000 asks for the next block and 0x0001 ends the transfer, so twelve blocks need eleven of
    // the first and one of the second.
    QTRY_COMPARE(m_device->receivedCommands().count(0x0000), 11);
    QTRY_COMPARE(m_device->receivedCommands().count(0x0001), 1);
}

void TstVek2TransportDownload::emptyBlockAccepted()
{
    QVERIFY(openTransport());
    m_device->setMeasurementData(0x03, QByteArray());
    // Block 1 of 1 without data on the request's channel would be the request byte for byte.
    m_device->setAnswerChannel(0x00);
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x03);
    QVERIFY2(r.ok, qPrintable(r.log));
    QVERIFY(r.payload.isEmpty());
    QCOMPARE(r.length, quint16(0));
    // Without data the trace line stops after the frame count and names no bytes.
    QVERIFY(r.log.endsWith(QLatin1String("Received 1/1 frame")));
}

void TstVek2TransportDownload::repeatedAndAheadBlocks()
{
    // This has to be a named object: a temporary would be gone at the end of the statement, before
    // the transfer that causes the warnings.
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QVERIFY(openTransport());
    // 4086 bytes make three full blocks and a last one of 1014.
    const QByteArray data = measurement(4 * 1024 - 10);
    m_device->setMeasurementData(0x01, data);
    // Block 2 is first replaced by block 3, block 3 first by block 2 again.
    m_device->queueBlockFaults({BlockFault::None, BlockFault::Ahead, BlockFault::None, BlockFault::RepeatOlder});
    // The blocks arrive as 1, 3, 2, 2, 3, 4. The transport answers them with continue, repeat,
    // continue, continue, continue and the final acknowledgement, which is the command list
    // expected at the end.
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.payload, data);
    const QStringList trace = r.log.split(QLatin1Char('\n'));
    QVERIFY(trace.contains(QStringLiteral("Unexpected BNR: got 3 expected 2")));
    QVERIFY(trace.contains(QStringLiteral("Unexpected BNR: got 2 expected 3")));
    // Ahead: CmdRepeatBlock. Older: CmdAckContinue, the block not appended twice.
    QTRY_COMPARE(m_device->receivedCommands(), (QList<quint16> {0x010F, 0x0000, 0x0002, 0x0000, 0x0000, 0x0000, 0x0001}));
}

void TstVek2TransportDownload::lengthCutTo16Bits()
{
    QVERIFY(openTransport());
    // 70000 = 68 * 1024 + 368, so 69 blocks, and more bytes than a 16-bit length can hold.
    const QByteArray data = measurement(70000);
    m_device->setMeasurementData(0x01, data);
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.payload.size(), 70000);
    QCOMPARE(r.payload, data);
    // 70000 - 65536 = 4464. The length field wraps around, so the size of a large download has to
    // be taken from the payload.
    QCOMPARE(r.length, quint16(4464));
    QVERIFY(r.log.contains(QLatin1String("Received 69/69 frames, 70000 bytes")));
}

void TstVek2TransportDownload::blockRetriesRecover()
{
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QVERIFY(openTransport(100));
    // 2500 bytes make three blocks, which is where the total in "1/3" comes from. The total is
    // known once block 1 has arrived.
    const QByteArray data = measurement(2500);
    m_device->setMeasurementData(0x01, data);
    // Block 1 gets through, then two answers are lost. Each loss costs one time-out and one of the
    // five block retries.
    m_device->queueBlockFaults({BlockFault::None, BlockFault::Drop, BlockFault::Drop});
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY2(r.ok, qPrintable(r.log));
    QCOMPARE(r.payload, data);
    const QStringList trace = r.log.split(QLatin1Char('\n'));
    QCOMPARE(trace.count(QStringLiteral("Read frame failed: Timeout waiting for frame (Received 1/3 frame, 1024 bytes)")), 2);
    QVERIFY(trace.contains(QStringLiteral("Retry block transfer 1/5 after timeout")));
    QVERIFY(trace.contains(QStringLiteral("Retry block transfer 2/5 after timeout")));
    // Time-outs inside the transfer do not start a new try.
    QCOMPARE(requestsSent(), 1);
}

void TstVek2TransportDownload::blockRetriesExhausted()
{
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QVERIFY(openTransport(100));
    m_device->setMeasurementData(0x01, measurement(3000));
    // Six lost answers are the smallest number that ends the transfer: the first wait for block 2
    // and its five retries.
    m_device->queueBlockFaults(QList<BlockFault> {BlockFault::None} + QList<BlockFault>(6, BlockFault::Drop));
    CapturedLog log("merovan.vek");
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY(!r.ok);
    const QString last = QStringLiteral("Read frame failed: Timeout waiting for frame (Received 1/3 frame, 1024 bytes)");
    QCOMPARE(r.error, last + QStringLiteral(" (after 5 block retries)"));
    // Block 1 did arrive, but a failed download hands out no partial data.
    QVERIFY(r.payload.isEmpty());
    const QStringList trace = r.log.split(QLatin1Char('\n'));
    QCOMPARE(trace.count(last), 6);
    QCOMPARE(trace.filter(QStringLiteral("Retry block transfer")).size(), 5);
    QVERIFY(trace.contains(QStringLiteral("Retry block transfer 5/5 after timeout")));
    // The note about the retries is added to the error alone; the trace ends with the plain
    // time-out line.
    QCOMPARE(trace.last(), last);
    QCOMPARE(requestsSent(), 1);
    // Five messages for six time-outs: the sixth has no retry left and is reported by the single
    // "failed" message instead.
    QCOMPARE(log.matching(QStringLiteral("Measurement data frame timeout")).size(), 5);
    QCOMPARE(log.matching(QStringLiteral("Measurement data frame timeout")).last(),
             QStringLiteral("Measurement data frame timeout try 1 received 1 total 3 bytes 1024 blockRetry 5 of 5"));
    QCOMPARE(log.matching(QStringLiteral("Measurement data failed")).size(), 1);
}

void TstVek2TransportDownload::silentBeforeFirstBlock()
{
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QVERIFY(openTransport(100));
    // Before the first block there is nothing to continue from, so the transport sends the whole
    // request again. The number in "after 3 retries" includes the first try.
    m_device->setAnswerFault(SimulatedVekDevice::AnswerFault::Silent);
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x05);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Read frame failed: Timeout waiting for frame (after 3 retries)"));
    QCOMPARE(r.log.split(QLatin1Char('\n')),
             (QStringList {QStringLiteral("Try 1, CMD=0x010f, CH=0x05"),
                           QStringLiteral("Read frame failed: Timeout waiting for frame"),
                           QStringLiteral("Try 2, CMD=0x010f, CH=0x05"),
                           QStringLiteral("Read frame failed: Timeout waiting for frame"),
                           QStringLiteral("Try 3, CMD=0x010f, CH=0x05"),
                           QStringLiteral("Read frame failed: Timeout waiting for frame")}));
    QTRY_COMPARE(requestsSent(), 3);
}

void TstVek2TransportDownload::rejectedFramesBounded_data()
{
    QTest::addColumn<int>("fault");
    // The kinds travel as int and are turned back into BlockFault in the test.
    QTest::newRow("always a block ahead") << int(BlockFault::Ahead);
    QTest::newRow("every block corrupted") << int(BlockFault::CorruptCrc);
    QTest::newRow("always another command") << int(BlockFault::WrongCommand);
}

void TstVek2TransportDownload::rejectedFramesBounded()
{
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QFETCH(int, fault);
    // A long limit per frame: the bound, not the clock, ends each wait.
    QVERIFY(openTransport(30000));
    m_device->setEchoFrames(true);
    m_device->setMeasurementData(0x01, measurement(3000));
    const auto kind = BlockFault(fault);
    // Block 1 is delivered intact so that the failure falls into the running transfer, where block
    // retries apply, and not into the first wait.
    m_device->queueBlockFaults(QList<BlockFault> {BlockFault::None} + QList<BlockFault>(2000, kind));
    if (kind == BlockFault::WrongCommand) {
        // Foreign frames draw no answer from us; the device keeps sending them.
        SimulatedVekDevice *device = m_device.get();
        // Returning false lets the device go on with its own answer to the frame; returning true
        // would suppress it.
        m_device->setFrameHandler([device](const QByteArray &frame) {
            if (vekFrameCommand(frame) == VekCommand::CmdAckContinue) {
                QByteArray burst;
                for (int i = 0; i < 60; ++i)
                    burst += buildShortFrameWithCrcBE(0x01, VekCommand::CmdReadChannelStatus);
                device->sendRaw(burst);
            }
            return false;
        });
    }
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY(!r.ok);
    // A wait that ends because too many frames were rejected is reported with the time-out wording
    // too; the number in brackets tells the two cases apart.
    const QString last = QStringLiteral("Read frame failed: Timeout waiting for frame (%1 frames rejected) "
                                        "(Received 1/3 frame, 1024 bytes)")
                             .arg(Vek2Transport::MaxRejectedFramesPerBlock);
    QCOMPARE(r.error, last + QStringLiteral(" (after 5 block retries)"));
    const QStringList trace = r.log.split(QLatin1Char('\n'));
    QCOMPARE(trace.count(last), 6);
    QCOMPARE(trace.filter(QStringLiteral("Retry block transfer")).size(), 5);
    QCOMPARE(requestsSent(), 1);
}

void TstVek2TransportDownload::randomFaultsYieldIdenticalData_data()
{
    QTest::addColumn<QList<BlockFault>>("kinds");
    QTest::newRow("caught by the CRC") << QList<BlockFault> {BlockFault::BitFlip, BlockFault::Burst, BlockFault::CorruptCrc};
    // Repeated and early blocks are well-formed frames that a checksum cannot catch, so this row
    // depends on the check of the block number.
    QTest::newRow("CRC and block order")
        << QList<BlockFault> {BlockFault::BitFlip, BlockFault::Burst, BlockFault::RepeatOlder, BlockFault::Ahead};
}

void TstVek2TransportDownload::randomFaultsYieldIdenticalData()
{
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    QFETCH(QList<BlockFault>, kinds);
    QVERIFY(openTransport(2000));
    m_device->setEchoFrames(true);
    m_device->setRandomBlockFaults(20260101, 0.75, 3, kinds);
    // The fixed seed gives the same sequence of sizes in each execution.
    std::mt19937 sizes(7);
    // The runs share one device and one transport, so frames left over from one download would
    // show up as an error in the next.
    for (int run = 0; run < 20; ++run) {
        // Sizes run from 4000 to 15999 bytes, that is 4 to 16 blocks. Each run has its own seed,
        // so data left from the run before would not compare equal.
        const QByteArray data = measurement(int(4000 + sizes() % 12000), quint32(run + 11));
        m_device->setMeasurementData(0x01, data);
        const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
        QVERIFY2(r.ok, qPrintable(QStringLiteral("run %1: %2\n%3").arg(run).arg(r.error, r.log)));
        QCOMPARE(r.payload, data);
        QCOMPARE(r.length, quint16(data.size()));
        // Recovery has to happen block by block; a transfer that succeeded after starting over
        // counts as a failure here.
        QVERIFY(!r.log.contains(QLatin1String("Try 2")));
    }
    // Guards the test itself: with too few injected faults the twenty downloads would pass without
    // proving much. 200 means ten per run on average.
    QVERIFY2(m_device->injectedBlockFaults() >= 200, qPrintable(QString::number(m_device->injectedBlockFaults())));
}

MEROVAN_TEST_GUILESS_MAIN(TstVek2TransportDownload)
#include "tst_vek2transportdownload.moc"
