/*
 * Runs the one-shot BLE operations against a simulated device and checks their error text,
 * payload, log lines and the exact command frames they wrote. Each test builds a Rig, sets files
 * or faults on its simulator, calls one operation, then compares the recorded frames with frames
 * from the BleProtocol builders. Faults and settings stay on a simulator once set, so tests that
 * need a clean device make a new Rig. The answer timeout given to the Rig also appears in expected
 * error texts, so the two must change together.
 */
#include "teststart.h"
#include "blesessiontesting.h"
#include "bleprotocol.h"
#include "bletransactions.h"

#include <QTest>

#include <functional>

using namespace BleOperationsTesting;
using namespace BleSessionTesting;
using Fault = SimulatedVekBleDevice::Fault;
using Use = std::function<BleCmdResult(BleBackend &, const QString &, int, const QString &)>;

// Lets the function type be stored in a test table column and fetched again by QFETCH. The macro
// has to stand outside any namespace. The int in Use is the address type, not a timeout.
Q_DECLARE_METATYPE(Use)

namespace {

// A backend with one simulated device, tuned so that tests hardly wait. Each Rig has its own write
// log and faults, so nothing carries over from one Rig to another.
struct Rig
{
    // The default of 5000 ms leaves room for a slow machine when answers are expected. Tests with
    // a silent device pass 100, so that running into the timeout stays cheap.
    explicit Rig(int answerTimeoutMs = 5000)
    {
        BleTiming timing = sessionTiming();
        timing.transactionMs = timing.rcScreenMs = timing.gpsMs = timing.uartTestMs = answerTimeoutMs;
        timing.handshakeMs = answerTimeoutMs;
        timing.commandPauseMs = 5;
        timing.stopPauseMs = 0;
        timing.transactionPauseMs = 0;
        backend.setTiming(timing);
        sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
        sim->setLatencyMs(0);
        // Answers before the write returns: a stop frame's answer can never be taken for the next one's.
        sim->setAnswersInsideWrite(true);
    }

    // The frames written to the command characteristic, in order.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const auto &record : sim->writeLog()) {
            // Setting up a transaction also writes to other characteristics: two such writes are
            // logged in transactionFailures even with characteristic 1 removed. Without this
            // filter they would shift every expected list.
            if (record.kind == 1)
                out.append(record.bytes);
        }
        return out;
    }

    SimulatedBackend backend;
    std::shared_ptr<SimulatedVekBleDevice> sim;
};

// Makes content in which misplaced data shows. Within a block of 256 bytes no value repeats,
// because 37 is odd, and i / 256 shifts each following block by one: byte 0 is 0, byte 1 is 37,
// byte 256 is 1. Neighbouring 128-byte packets therefore differ, starting with 0, 128, 1, 129.
QByteArray fileContent(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + i / 256) & 0xFF);
    return bytes;
}

// Reads a big-endian number: the bytes 01 02 give 0x0102. The quint8 casts matter where char is
// signed, since a byte such as 0xFF would otherwise widen to a negative value and spoil the
// result. The caller must make sure that at + 1 is inside the array.
quint16 be16(const QByteArray &bytes, int at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

} // namespace

class TestBleTransactions : public QObject
{
    Q_OBJECT

private slots:
    void nineUses_data();
    void nineUses();
    void transactionFailures();
    void download_data();
    void download();
    void downloadFaults_data();
    void downloadFaults();
    void upload();
    void uploadBounds_data();
    void uploadBounds();
    void fileListThroughTheDevice();
};

// Describes each use once and turns it into two table rows, one with an answering device and one
// with a silent device.
void TestBleTransactions::nineUses_data()
{
    QTest::addColumn<Use>("use");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("payload");

    const QByteArray name = BleProtocol::buildDeviceNamePacket(QString());
    const QByteArray stop = BleProtocol::buildStopTransmission();
    const QByteArray rc = BleProtocol::buildRcRequest();
    // The 100 in both texts is the timeout nineUses gives its Rig for silent rows. The preflight
    // text belongs to uses that send another frame before their real request.
    const QString noAnswer = QStringLiteral("BLE command timed out (no response in 100 ms)");
    const QString noPreflight = QStringLiteral("BLE preflight1 timed out (no response in 100 ms)");

    // answered and silent list the command frames expected in each case. A use that waits stops at
    // its first unanswered frame, so its silent list holds just that one. waits also tells whether
    // an answered run must return a payload.
    struct Row
    {
        const char *name;
        Use use;
        QList<QByteArray> answered;
        QList<QByteArray> silent;
        QString silentError;
        bool waits;
    };
    const QByteArray button = BleProtocol::buildButtonPressPacket(16);
    const QByteArray edited = BleProtocol::buildEditedValuePacket(QStringLiteral("7"));
    const QByteArray universal = BleProtocol::buildUniversalValuePacket(0x0102, QStringLiteral("3"));
    const QByteArray gps = BleProtocol::buildGpsPacket(1, 2, 3.0f, 4.0f, 5);
    const QList<Row> rows = {
        {"handshake", bleHandshake, {name}, {name}, noAnswer, true},
        {"RC screen", bleFetchRcScreen, {name, stop, rc}, {name}, noPreflight, true},
        {"button", [](BleBackend &b, const QString &a, int t, const QString &i) { return blePressRcButtonAndFetch(b, a, t, i, 16); },
         {button, rc}, {button}, noPreflight, true},
        // The handshake's own transaction comes first; failing, it is the result.
        {"file list", bleFetchFileList, {name, BleProtocol::buildFileListRequest()}, {name}, noAnswer, true},
        {"edited value", [](BleBackend &b, const QString &a, int t, const QString &i) { return bleSendEditedValue(b, a, t, i, QStringLiteral("7")); },
         {name, stop, edited}, {name}, noPreflight, true},
        {"universal value",
         [](BleBackend &b, const QString &a, int t, const QString &i) { return bleSendUniversalValue(b, a, t, i, 0x0102, QStringLiteral("3")); },
         {name, stop, universal}, {name}, noPreflight, true},
        // Write-only: after a good write no timeout is possible.
        {"GPS", [](BleBackend &b, const QString &a, int t, const QString &i) { return bleSendGps(b, a, t, i, 1, 2, 3.0f, 4.0f, 5); },
         {gps}, {gps}, QString(), false},
        {"UART bytes", [](BleBackend &b, const QString &a, int t, const QString &i) { return bleSendUartTestPayload(b, a, t, i, QByteArray("AT\r")); },
         {QByteArray("AT\r")}, {QByteArray("AT\r")}, QString(), false},
        {"UART text", [](BleBackend &b, const QString &a, int t, const QString &i) { return bleSendUartTestText(b, a, t, i, QStringLiteral("hé")); },
         {QStringLiteral("hé").toUtf8()}, {QStringLiteral("hé").toUtf8()}, QString(), false},
    };
    for (const Row &row : rows) {
        // A silent row never expects a payload, while an answered row expects one only if the use
        // waits for an answer.
        QTest::addRow("%s, answered", row.name) << row.use << false << row.answered << QString() << row.waits;
        QTest::addRow("%s, silent", row.name) << row.use << true << row.silent << row.silentError << false;
    }
}

void TestBleTransactions::nineUses()
{
    QFETCH(Use, use);
    QFETCH(bool, silent);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, error);
    QFETCH(bool, payload);

    Rig rig(silent ? 100 : 5000);
    rig.sim->setFault(Fault::Silent, silent);
    // Gives the file list something to report; the other uses don't depend on it.
    rig.sim->setFiles({{QStringLiteral("a.txt"), QByteArray("x"), QDateTime(QDate(2024, 1, 1), QTime(8, 0))}});
    const BleCmdResult result = use(rig.backend, addressText(), BleAddressType::Public, rig.sim->deviceId());
    QCOMPARE(result.error, error);
    // Compares the whole list, so an extra, missing or reordered frame fails the row.
    QCOMPARE(rig.commands(), commands);
    QCOMPARE(!result.payload.isEmpty(), payload);
    // Every transaction switches its subscriptions off again.
    QVERIFY(!linesStartingWith(result.log, QStringLiteral("CMD open addr=")).isEmpty());
    // Write-only uses come here in their silent rows as well, since their error is empty there,
    // and must log this line although no answer arrived.
    if (error.isEmpty())
        QVERIFY(!linesStartingWith(result.log, QStringLiteral("CMD response len=")).isEmpty());
}

void TestBleTransactions::transactionFailures()
{
    Rig rig(100);
    // No command characteristic: found only after the set-up.
    rig.sim->removeCharacteristic(1);
    BleCmdResult result = bleHandshake(rig.backend, addressText(), 0, rig.sim->deviceId());
    QCOMPARE(result.error, QStringLiteral("Protocol write characteristic 00000001 was not found."));
    // The two writes come from the set-up, which shows that the missing command characteristic
    // stops the transaction only afterwards.
    QCOMPARE(rig.sim->writeLog().size(), 2);

    // Characteristic 1 is still gone from the step above, yet the error is now a different one:
    // the check for the required characteristics comes before the check for the command
    // characteristic.
    for (quint32 kind : {2u, 4u, 10u})
        rig.sim->removeCharacteristic(kind);
    result = bleHandshake(rig.backend, addressText(), 0, rig.sim->deviceId());
    QCOMPARE(result.error, QStringLiteral("Required characteristics not found (write=2 found notify=missing)"));

    QCOMPARE(bleHandshake(rig.backend, QStringLiteral("nope"), 0, QString()).error,
             QStringLiteral("Invalid BLE address: nope"));

    // A frame's payload beyond the length field is never sent.
    Rig fresh;
    result = bleSendEditedValue(fresh.backend, addressText(), 0, fresh.sim->deviceId(),
                                QString(BleProtocol::MaxPayloadSize, QLatin1Char('x')));
    QCOMPARE(result.error, QStringLiteral("BLE packet too large"));
    // An edited value normally follows a name and a stop frame. Here not even the set-up's writes
    // may appear, so the size has to be checked before anything reaches the device.
    QVERIFY(fresh.sim->writeLog().isEmpty());
}

void TestBleTransactions::download_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("packets");

    QTest::newRow("one packet") << 100 << 1;
    // A full packet must not be followed by an empty second one.
    QTest::newRow("exactly one packet") << 128 << 1;
    // 38395 bytes make 299 full packets and a last one of 123 bytes. A count of 300 also takes the
    // packet number past 255, beyond what one byte can hold.
    QTest::newRow("several hundred packets") << 300 * 128 - 5 << 300;
}

void TestBleTransactions::download()
{
    QFETCH(int, size);
    QFETCH(int, packets);

    Rig rig;
    const QByteArray content = fileContent(size);
    rig.sim->setFiles({{QStringLiteral("LOG001.TXT"), content, QDateTime()}});
    const BleCmdResult result =
        bleDownloadFile(rig.backend, addressText(), 0, rig.sim->deviceId(), QStringLiteral("LOG001.TXT"), 5000);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.payload.size(), content.size());
    QVERIFY(result.payload == content);

    const QByteArray stop = BleProtocol::buildStopTransmission();
    // The stop frame has two uses: it is sent once before the request and again after each packet,
    // the last included. With 300 packets that makes 303 command frames.
    QList<QByteArray> expected{BleProtocol::buildDeviceNamePacket(QString()), stop,
                               BleProtocol::buildFileDownloadRequest(QStringLiteral("LOG001.TXT"))};
    for (int i = 0; i < packets; ++i)
        expected.append(stop);
    QCOMPARE(rig.commands(), expected);
    const QStringList seen = linesStartingWith(result.log, QStringLiteral("DL pkt="));
    QCOMPARE(seen.size(), packets);
    // The blank after the second number keeps a longer count from matching, such as 10 where 1 is
    // expected.
    QVERIFY(seen.last().startsWith(QStringLiteral("DL pkt=%1/%1 ").arg(packets)));
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("DL done")),
             QStringList{QStringLiteral("DL done totalBytes=%1").arg(size)});
}

// The file has 640 bytes, so five packets. A fault of -1 means that none is switched on, and the
// packet number in that row then has no effect.
void TestBleTransactions::downloadFaults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("faultPacket");
    QTest::addColumn<QString>("error");

    const QString f = QStringLiteral("f.bin");
    QTest::newRow("unknown file") << QStringLiteral("none.bin") << -1 << 2 << QStringLiteral("DL no data received");
    // Packet 2 is accepted the first time; its second arrival meets a receiver already waiting for
    // 3.
    QTest::newRow("repeated packet") << f << int(Fault::DownloadRepeatedPacket) << 2
                                     << QStringLiteral("DL unexpected packet 2 (expected 3)");
    // After packet 1 the device goes straight to 3, so the gap shows as soon as the next packet
    // arrives.
    QTest::newRow("skipped packet") << f << int(Fault::DownloadSkippedPacket) << 2
                                    << QStringLiteral("DL unexpected packet 3 (expected 2)");
    QTest::newRow("damaged packet") << f << int(Fault::DownloadDamagedPacket) << 2
                                    << QStringLiteral("DL CRC mismatch at packet 2/5");
    QTest::newRow("damaged first packet") << f << int(Fault::DownloadDamagedPacket) << 1
                                          << QStringLiteral("DL CRC mismatch at packet 1/5");
    // The same fault as in the skipped row, but no packet follows the fifth to reveal the gap, so
    // only the timeout can end the wait.
    QTest::newRow("last packet never comes") << f << int(Fault::DownloadSkippedPacket) << 5
                                             << QStringLiteral("DL timed out waiting for packet 5/5");
}

void TestBleTransactions::downloadFaults()
{
    QFETCH(QString, path);
    QFETCH(int, fault);
    QFETCH(int, faultPacket);
    QFETCH(QString, error);

    Rig rig;
    rig.sim->setFiles({{QStringLiteral("f.bin"), fileContent(5 * 128), QDateTime()}});
    rig.sim->setDownloadFaultPacket(faultPacket);
    // -1 is no value of Fault, so it must not be cast and passed on.
    if (fault >= 0)
        rig.sim->setFault(Fault(fault));
    const BleCmdResult result = bleDownloadFile(rig.backend, addressText(), 0, rig.sim->deviceId(), path, 200);
    QCOMPARE(result.error, error);
    // Even when packets before the fault arrived intact, as packet 1 does in several rows, no
    // partial content is handed back.
    QVERIFY(result.payload.isEmpty());
    QVERIFY(linesStartingWith(result.log, QStringLiteral("DL done")).isEmpty());
}

void TestBleTransactions::upload()
{
    Rig rig;
    // Ten bytes in chunks of 4 give 4, 4 and 2, so three data packets follow the name, stop and
    // first upload frames: six in all.
    BleCmdResult result = bleUploadFile(rig.backend, addressText(), 0, rig.sim->deviceId(), QStringLiteral("f.bin"),
                                        QByteArray("0123456789"), 4, 5000);
    QCOMPARE(result.error, QString());
    QVERIFY(result.payload.isEmpty());
    const QList<QByteArray> sent = rig.commands();
    QCOMPARE(sent.size(), 6);
    QCOMPARE(sent[0], BleProtocol::buildDeviceNamePacket(QString()));
    QCOMPARE(sent[1], BleProtocol::buildStopTransmission());
    // Written out as bytes so that a change in the builder can't go unnoticed. 66 2E 62 69 6E 00
    // is f.bin with a closing zero, and the 00 03 after it is the number of chunks.
    QCOMPARE(sent[2], QByteArray::fromHex("001B000000000000000005000000000404662E62696E000003576B"));
    const QList<QByteArray> chunks{"0123", "4567", "89"};
    // Chunk numbers start at 1, while the lists start at 0: chunk 1 is sent[3] and chunks[0].
    // Number and count are also read straight from the frame at offsets 11 and 13, which fixes
    // their place independently of the builder.
    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(be16(sent[2 + k], 11), quint16(k));
        QCOMPARE(be16(sent[2 + k], 13), quint16(3));
        QCOMPARE(sent[2 + k], BleProtocol::buildFileUploadDataPacket(chunks[k - 1], quint16(k), 3));
    }
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("UL chunk=")),
             (QStringList{QStringLiteral("UL chunk=1/3 size=4 last=0"), QStringLiteral("UL chunk=2/3 size=4 last=0"),
                          QStringLiteral("UL chunk=3/3 size=2 last=1")}));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("UL done name=f.bin")));

    // Empty content: the first packet with count 0, and no data packets.
    rig.sim->clearWriteLog();
    result = bleUploadFile(rig.backend, addressText(), 0, rig.sim->deviceId(), QStringLiteral("f.bin"), QByteArray(), 4,
                           5000);
    QCOMPARE(result.error, QString());
    // Name, stop and first upload frame. The log was cleared before this call; otherwise the six
    // earlier frames would be counted too.
    QCOMPARE(rig.commands().size(), 3);
    QCOMPARE(rig.commands().last(), BleProtocol::buildFileUploadFirstPacket(QStringLiteral("f.bin"), 0));

    // Another answer to the last chunk is logged and the upload still succeeds.
    rig.sim->setUploadAckCommand(0x0404);
    result = bleUploadFile(rig.backend, addressText(), 0, rig.sim->deviceId(), QStringLiteral("f.bin"), QByteArray("ab"),
                           4, 5000);
    QCOMPARE(result.error, QString());
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("UL last chunk")),
             QStringList{QStringLiteral("UL last chunk: unexpected response cmd=0x0404")});

    // An unanswered name packet ends it before the upload starts.
    Rig silent(100);
    silent.sim->setUploadAckCommand(0x0404);
    silent.sim->setFault(Fault::Silent);
    result = bleUploadFile(silent.backend, addressText(), 0, silent.sim->deviceId(), QStringLiteral("f.bin"),
                           QByteArray("ab"), 4, 100);
    // The upload reports the unanswered name packet in its own words, not with the text
    // bleHandshake gives for the same silence.
    QCOMPARE(result.error, QStringLiteral("UL handshake timed out"));
}

void TestBleTransactions::uploadBounds_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QString>("error");

    QTest::newRow("zero chunk size") << 10 << 0 << QStringLiteral("UL invalid chunk size");
    QTest::newRow("negative chunk size") << 10 << -4 << QStringLiteral("UL invalid chunk size");
    // 65536 is one more than the 16-bit chunk number and count can hold; unchecked, the count
    // would wrap to 0.
    QTest::newRow("65536 chunks") << 65536 << 1 << QStringLiteral("UL too many chunks");
    // The content fits in a single chunk, so the limit on the number of chunks doesn't apply and
    // the size of the chunk itself must be refused.
    QTest::newRow("chunk beyond the length field") << 70000 << 70000 << QStringLiteral("UL chunk too large");
}

void TestBleTransactions::uploadBounds()
{
    QFETCH(int, size);
    QFETCH(int, chunkSize);
    QFETCH(QString, error);

    Rig rig;
    const BleCmdResult result = bleUploadFile(rig.backend, addressText(), 0, rig.sim->deviceId(),
                                              QStringLiteral("f.bin"), QByteArray(size, 'x'), chunkSize, 100);
    QCOMPARE(result.error, error);
    // Both logs stay empty: bad arguments are refused before the transaction starts, not after a
    // connection has been set up.
    QVERIFY(rig.sim->writeLog().isEmpty());
    QVERIFY(result.log.isEmpty());
}

// Sends a listing from the simulator through a whole transaction and parses the payload, so that
// names, sizes and times must survive both encoding and decoding.
void TestBleTransactions::fileListThroughTheDevice()
{
    Rig rig;
    const QList<SimulatedVekBleDevice::File> files{
        {QStringLiteral("a.txt"), fileContent(5), QDateTime(QDate(2024, 3, 9), QTime(14, 7, 22))},
        {QStringLiteral("LOG001.TXT"), fileContent(1234), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))},
    };
    rig.sim->setFiles(files);
    const BleCmdResult result = bleFetchFileList(rig.backend, addressText(), 0, rig.sim->deviceId());
    QCOMPARE(result.error, QString());
    const BleProtocol::FileList list = BleProtocol::parseFileList(result.payload);
    // Stops the test on a wrong count, before the loop would index past the end of a shorter list.
    QCOMPARE(list.entries.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QCOMPARE(list.entries[i].name, files[i].name);
        // The content's size is a qsizetype, so it is narrowed to the type of the parsed field for
        // the comparison.
        QCOMPARE(list.entries[i].size, qint32(files[i].content.size()));
        QCOMPARE(list.entries[i].modified, files[i].modified);
    }
}

MEROVAN_TEST_GUILESS_MAIN(TestBleTransactions)
#include "tst_bletransactions.moc"
