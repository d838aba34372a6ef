/*
 * Checks the path from raw notifications to a payload, and the write of one command. Notifications
 * enter a BleResponseState through bleRspInvoke, called directly or by the handler made for a
 * shared state. The state gathers them in its buffer, sets aside what comes before a frame, and
 * turns ready once the frame is full, which ends a wait in bleWaitForResponse.
 * parseBleSessionResponsePayload then takes the payloads out of such a buffer. The write tests
 * open a simulated device and compare its record of writes with the log and error that
 * writeBleCommandPacket leaves.
 */
#include "teststart.h"
#include "blebackend.h"
#include "bleframeio.h"
#include "bleoperationstesting.h"
#include "bleprotocol.h"
#include "bletext.h"
#include "simulatedbackend.h"

#include <QTest>

#include <thread>

using namespace BleOperationsTesting;
using Fault = SimulatedVekBleDevice::Fault;

namespace {

constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

// A frame is its payload plus 19 bytes: "Vek" gives 22 bytes, an empty payload exactly 19.
QByteArray frame(quint16 command, const QByteArray &payload)
{
    return BleProtocol::buildPacket(command, payload, 1, 1);
}

// A block whose length field says `length`, filled up to `size` bytes.
QByteArray block(int length, int size)
{
    // The filler carries no computed CRC, so a block tests only the rules on length. The size must
    // be at least 2, because the length field is written over bytes 0 and 1, high byte first: 19
    // becomes 00 13.
    QByteArray bytes(size, char(0x11));
    bytes[0] = char(length >> 8);
    bytes[1] = char(length & 0xFF);
    return bytes;
}

QList<QByteArray> cut(const QByteArray &bytes, int chunk)
{
    // The last piece may be shorter, since mid() stops at the end of the bytes: 27 bytes cut by 7
    // give 7, 7, 7 and 6. A chunk of 0 would never end the loop.
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        pieces.append(bytes.mid(at, chunk));
    return pieces;
}

} // namespace

class TestBleFrameIo : public QObject
{
    Q_OBJECT

private slots:
    void collecting_data();
    void collecting();
    void completingNotificationWakesTheWaiter();
    void crcMismatchIsLoggedAndUsed();
    void withoutLogAndSetAsideList();
    void handlerOutlivesItsUser();
    void payloads_data();
    void payloads();
    void writing_data();
    void writing();
};

void TestBleFrameIo::collecting_data()
{
    // Each row lists what arrives and what must be left afterwards: the bytes kept as the answer,
    // the notifications set aside whole, and whether the answer is complete.
    QTest::addColumn<QList<QByteArray>>("notifications");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QList<QByteArray>>("setAside");
    QTest::addColumn<bool>("ready");

    const QByteArray answer = frame(BleProtocol::CmdDeviceName, "Vek");
    const QByteArray screen = frame(BleProtocol::CmdRemoteControl, SimulatedVekBleDevice::defaultScreenPayload());
    // The first two bytes read as length 5, less than the 19 bytes of the smallest frame, so this
    // cannot begin an answer.
    const QByteArray noise = QByteArray::fromHex("0005AA");

    QTest::newRow("length 18 is no frame") << QList<QByteArray>{block(18, 18)} << QByteArray()
                                           << QList<QByteArray>{block(18, 18)} << false;
    QTest::newRow("length 19 is one") << QList<QByteArray>{block(19, 19)} << block(19, 19) << QList<QByteArray>{}
                                      << true;
    // A single byte cannot hold the two-byte length field, so it is set aside like noise.
    QTest::newRow("one byte") << QList<QByteArray>{QByteArray(1, char(0x40))} << QByteArray()
                              << QList<QByteArray>{QByteArray(1, char(0x40))} << false;
    // An empty notification leaves no trace: it is neither buffered nor set aside, and
    // collecting() expects no log line for it.
    QTest::newRow("empty notification") << QList<QByteArray>{QByteArray()} << QByteArray() << QList<QByteArray>{}
                                        << false;
    // Only the first piece carries the length field. The later ones are appended unseen because
    // the buffer has already begun.
    QTest::newRow("screen in 20-byte pieces") << cut(screen, 20) << screen << QList<QByteArray>{} << true;
    QTest::newRow("one piece short") << cut(screen.chopped(1), 20) << screen.chopped(1) << QList<QByteArray>{}
                                     << false;
    // Once a frame has begun, every notification belongs to it, even one that looks like noise.
    QTest::newRow("noise, answer, noise") << QList<QByteArray>{noise, answer, noise} << answer + noise
                                          << QList<QByteArray>{noise} << true;
    // The answer has 22 bytes, so the second notification brings its last 12 and two more. The
    // buffer keeps all 24 and is ready, although the surplus 00 13 could itself be the start of a
    // frame.
    QTest::newRow("bytes beyond the frame stay")
        << QList<QByteArray>{answer.left(10), answer.mid(10) + QByteArray::fromHex("0013")}
        << answer + QByteArray::fromHex("0013") << QList<QByteArray>{} << true;
}

void TestBleFrameIo::collecting()
{
    QFETCH(QList<QByteArray>, notifications);
    QFETCH(QByteArray, buffer);
    QFETCH(QList<QByteArray>, setAside);
    QFETCH(bool, ready);

    BleResponseState state;
    for (const QByteArray &n : std::as_const(notifications))
        bleRspInvoke(state, n);
    QCOMPARE(state.buffer, buffer);
    QCOMPARE(state.packets, setAside);
    QCOMPARE(state.ready, ready);

    // The expected log is built from the row: a raw line for each notification that has bytes,
    // then an ignore line for each one set aside. Lines with other prefixes, such as those about
    // the CRC, are not compared here.
    QStringList raw;
    QStringList ignored;
    for (const QByteArray &n : std::as_const(notifications)) {
        if (n.isEmpty())
            continue;
        raw.append(QStringLiteral("RX CMD raw len=%1 data=%2").arg(n.size()).arg(bytesToHexText(n)));
    }
    for (const QByteArray &n : std::as_const(setAside))
        ignored.append(QStringLiteral("RX CMD ignore non-packet len=%1").arg(n.size()));
    QCOMPARE(linesStartingWith(state.log, QStringLiteral("RX CMD raw")), raw);
    QCOMPARE(linesStartingWith(state.log, QStringLiteral("RX CMD ignore")), ignored);
}

void TestBleFrameIo::completingNotificationWakesTheWaiter()
{
    auto state = std::make_shared<BleResponseState>();
    const auto handler = createBleResponseHandler(state);
    // The frame has 19 + 8 = 27 bytes, so it comes in four pieces. The first three bring 21 bytes,
    // and the last 6 complete it.
    const QList<QByteArray> pieces = cut(frame(BleProtocol::CmdDeviceSerial, "SIM00001"), 7);

    std::atomic<bool> woke{false};
    // The 60000 ms are only an upper limit. The waiter may also reach its wait after the last
    // piece has arrived, and then it finds the answer ready.
    std::thread waiter([&] {
        std::unique_lock lock(state->mutex);
        woke = bleWaitForResponse(*state, lock, 60000);
    });
    // Noise and the first pieces leave the waiter asleep; the last one wakes it.
    handler(QByteArray::fromHex("0005AA"));
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        handler(pieces[i]);
    {
        // With a wait of 0 the call only reports whether the answer is there. The block releases
        // the mutex before the last piece is handed over, since the waiter needs it to return from
        // its wait.
        std::unique_lock lock(state->mutex);
        QVERIFY(!state->ready);
        QVERIFY(!bleWaitForResponse(*state, lock, 0));
    }
    handler(pieces.last());
    waiter.join();
    QVERIFY(woke);
}

void TestBleFrameIo::crcMismatchIsLoggedAndUsed()
{
    // Changing the last byte damages only the CRC; length and payload stay as built, so any
    // failure here would come from the CRC check alone.
    QByteArray broken = frame(BleProtocol::CmdDeviceName, "Vek");
    broken[broken.size() - 1] = char(broken[broken.size() - 1] ^ 0x5A);
    BleResponseState state;
    bleRspInvoke(state, broken);
    QVERIFY(state.ready);
    QCOMPARE(linesStartingWith(state.log, QStringLiteral("RX CMD crc")), QStringList{QStringLiteral("RX CMD crc mismatch")});
    QCOMPARE(parseBleSessionResponsePayload(state.buffer), QByteArray("Vek"));

    // The same frame undamaged shows that the crc line appears only for a mismatch.
    BleResponseState good;
    bleRspInvoke(good, frame(BleProtocol::CmdDeviceName, "Vek"));
    QVERIFY(linesStartingWith(good.log, QStringLiteral("RX CMD crc")).isEmpty());
}

void TestBleFrameIo::withoutLogAndSetAsideList()
{
    // The two switches drop only the records. Noise is still kept out of the answer, and the
    // 19-byte block still completes it.
    BleResponseState state;
    state.keepLog = false;
    state.keepPackets = false;
    bleRspInvoke(state, QByteArray::fromHex("0005AA"));
    bleRspInvoke(state, block(19, 19));
    QVERIFY(state.log.isEmpty());
    QVERIFY(state.packets.isEmpty());
    QVERIFY(state.ready);
}

void TestBleFrameIo::handlerOutlivesItsUser()
{
    std::function<void(const QByteArray &)> handler;
    std::weak_ptr<BleResponseState> watched;
    {
        auto state = std::make_shared<BleResponseState>();
        watched = state;
        handler = createBleResponseHandler(state);
    }
    // The user is gone; the handler's copy keeps the state, and a late notification lands there.
    handler(block(19, 19));
    // The weak pointer can be locked only while some owner is left, and after the block above that
    // can only be the handler. Had it kept a plain reference, the late notification would have
    // written to freed memory.
    const auto state = watched.lock();
    QVERIFY(state);
    QVERIFY(state->ready);
    handler = nullptr;
}

void TestBleFrameIo::payloads_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray a = frame(BleProtocol::CmdDeviceName, "AB");
    const QByteArray b = frame(BleProtocol::CmdDeviceSerial, "CDE");
    const QByteArray empty = frame(BleProtocol::CmdStopTransmission, QByteArray());
    const QByteArray noise = QByteArray::fromHex("0005AA");

    QTest::newRow("empty buffer") << QByteArray() << QByteArray();
    QTest::newRow("one frame") << a << QByteArray("AB");
    QTest::newRow("two frames in order") << a + b << QByteArray("ABCDE");
    QTest::newRow("trailing incomplete frame left out") << a + b.chopped(1) << QByteArray("AB");
    QTest::newRow("no frame: the raw bytes") << noise << noise;
    // A block of length 0 would not move the walk forward, so it must stop there, and b is lost
    // although it is a whole frame.
    QTest::newRow("length 0 ends the walk") << a + QByteArray(2, '\0') + b << QByteArray("AB");
    // The walk ends before it has found a frame, so the whole buffer comes back as it is, the good
    // frame behind the zeros included.
    QTest::newRow("length 0 first: raw") << QByteArray(2, '\0') + a << QByteArray(2, '\0') + a;
    // The answer of a stop frame has no payload: no answer, not its 19 raw bytes.
    QTest::newRow("empty payload") << empty << QByteArray();
    QTest::newRow("empty payload, then one") << empty + a << QByteArray("AB");
    // The length 3 is too short for a frame but still tells how far to step: the walk goes on at
    // byte 3 and finds a there.
    QTest::newRow("short block skipped") << block(3, 3) + a << QByteArray("AB");
}

void TestBleFrameIo::payloads()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, payload);
    QCOMPARE(parseBleSessionResponsePayload(buffer), payload);
}

void TestBleFrameIo::writing_data()
{
    // A fault of -1 means none. The written column holds the withoutResponse flag of each write
    // the device recorded, so an empty list means that none reached it, and kept counts the
    // operations handed back through the last list argument.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withoutResponse");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<bool>>("written");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("kept");

    const QByteArray stop = BleProtocol::buildStopTransmission();
    const QString uuid = guidText(SimulatedVekBleDevice::characteristicUuid(1));
    const QString uuid3 = guidText(SimulatedVekBleDevice::characteristicUuid(3));
    const QString invalid = hresultText(long(BleText::CodeInvalidArgument));
    const QString success = QStringLiteral("RX CMD write uuid=%1 status=Success").arg(uuid);
    QTest::newRow("with response") << 1 << stop << false << -1 << true << QString() << QList<bool>{false} << success << 0;
    QTest::newRow("without response") << 1 << stop << true << -1 << true << QString() << QList<bool>{true} << success
                                       << 0;
    QTest::newRow("zero bytes") << 1 << QByteArray() << false << -1 << true << QString() << QList<bool>{false}
                                << success << 0;
    // The refused first try is not in the device's record, so the only entry is the second one,
    // made with response.
    QTest::newRow("refused without response: once more with")
        << 1 << stop << true << int(Fault::FailingWriteWithoutResponse) << true << QString() << QList<bool>{false}
        << success << 0;
    // Kind 3 takes only writes without response: a write with response is refused and not repeated.
    QTest::newRow("refused with response") << 3 << stop << false << -1 << false << invalid << QList<bool>{}
                                           << QStringLiteral("RX CMD write uuid=%1 error=%2").arg(uuid3, invalid) << 0;
    // A write whose end cannot be followed counts as sent. Its operation is handed back to the
    // caller, which is why kept is 1 in this row alone.
    QTest::newRow("untracked") << 1 << stop << false << int(Fault::UntrackedWrites) << true << QString()
                               << QList<bool>{false}
                               << QStringLiteral("RX CMD write uuid=%1 status=Queued asyncInfo=unsupported").arg(uuid)
                               << 1;
    QTest::newRow("status") << 1 << stop << false << int(Fault::DropUnreachable) << false
                            << QStringLiteral("Unreachable") << QList<bool>{}
                            << QStringLiteral("RX CMD write uuid=%1 status=Unreachable").arg(uuid) << 0;
    // Here the write ends in an error code instead of a status, so both the error and the log
    // carry the text of that code.
    const QString unreachable = hresultText(long(BleText::CodeDeviceUnreachable));
    QTest::newRow("wait failure") << 1 << stop << false << int(Fault::DropCode) << false << unreachable
                                  << QList<bool>{}
                                  << QStringLiteral("RX CMD write uuid=%1 error=%2").arg(uuid, unreachable) << 0;
}

void TestBleFrameIo::writing()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withoutResponse);
    QFETCH(int, fault);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QList<bool>, written);
    QFETCH(QString, lastLine);
    QFETCH(int, kept);

    SimulatedBackend backend;
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    // Silent keeps answers away, since only the writes matter here. The fault of the row is set in
    // addition to it.
    sim->setFault(Fault::Silent);
    if (fault >= 0)
        sim->setFault(Fault(fault));
    const auto device = backend.openById(sim->deviceId(), 100).device;
    QVERIFY(device);

    const QString uuid = guidText(SimulatedVekBleDevice::characteristicUuid(quint32(kind)));
    QStringList log;
    // The preset text shows that a successful write leaves the caller's error string alone, even
    // when the first try was refused.
    QString err = QStringLiteral("untouched");
    QList<BleWriteResult> keptWrites;
    QCOMPARE(writeBleCommandPacket(*device, kind, uuid, bytes, withoutResponse, log, &err, &keptWrites, 100), ok);
    QCOMPARE(err, ok ? QStringLiteral("untouched") : error);
    QCOMPARE(keptWrites.size(), kept);

    QList<bool> modes;
    for (const auto &record : sim->writeLog()) {
        QCOMPARE(record.bytes, bytes);
        modes.append(record.withoutResponse);
    }
    QCOMPARE(modes, written);

    const QStringList lines = lineTexts(log);
    // The first line is logged before the outcome is known. It names the mode asked for, so after
    // a retry it still says WriteWithoutResponse.
    QCOMPARE(lines.first(), QStringLiteral("TX CMD write uuid=%1 mode=%2 len=%3 data=%4")
                                .arg(uuid, withoutResponse ? QStringLiteral("WriteWithoutResponse")
                                                           : QStringLiteral("WriteWithResponse"))
                                .arg(bytes.size())
                                .arg(bytesToHexText(bytes)));
    QCOMPARE(lines.last(), lastLine);
    const bool retried = fault == int(Fault::FailingWriteWithoutResponse);
    // One line for the attempt and one for the result; a retry adds a line between them that names
    // the new mode.
    QCOMPARE(lines.size(), retried ? 3 : 2);
    if (retried)
        QVERIFY(lines[1].endsWith(QLatin1String("; retry=WriteWithResponse")));
}

MEROVAN_TEST_GUILESS_MAIN(TestBleFrameIo)
#include "tst_bleframeio.moc"
