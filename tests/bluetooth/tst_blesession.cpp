/*
 * Tests a BLE session from opening to closing on a simulated device whose backend counts
 * unsubscribes and can refuse writes. Opening finds the characteristics, subscribes to the
 * notifying ones, and then writes the MTU and credit set-up. After that, commands go out with
 * bleSendOnSession or its draining variant, and their answers gather in the response state that
 * the session shares with its notification handler. Keepalive grants credit and, after an idle
 * time, sends a stop frame. Closing by hand or by dropping the last reference must undo each
 * subscription exactly once.
 */
#include "teststart.h"
#include "blesessiontesting.h"
#include "bleprotocol.h"
#include "unavailablebackend.h"

#include <QTest>

using namespace BleOperationsTesting;
using namespace BleSessionTesting;
using Fault = SimulatedVekBleDevice::Fault;
using WriteRecord = SimulatedVekBleDevice::WriteRecord;

namespace {

// A backend with one device and the session's short waits.
struct Rig
{
    // A test that moves the time itself passes its own clock and declares it before the rig, so
    // that the clock is destroyed after the rig.
    explicit Rig(const BleClock &clock = BleClock::steady())
        : backend(clock)
    {
        backend.setTiming(sessionTiming());
        sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    }

    BleSessionResult open() { return bleOpenSession(backend, addressText(), BleAddressType::Public, sim->deviceId()); }

    // The log holds writes to all characteristics in one sequence. Picking one kind separates
    // commands (1) from credit grants (3) and the MTU write (9).
    QList<WriteRecord> writesTo(quint32 kind) const
    {
        QList<WriteRecord> out;
        for (const WriteRecord &record : sim->writeLog()) {
            if (record.kind == kind)
                out.append(record);
        }
        return out;
    }

    CountingBackend backend;
    std::shared_ptr<SimulatedVekBleDevice> sim;
};

// The order matters and is kept, because the session refers to its candidates by their index in
// this list.
QList<qint32> candidateKinds(const BleSession &session)
{
    QList<qint32> kinds;
    for (const BleWriteCandidate &c : session.writeCandidates)
        kinds.append(c.kind);
    return kinds;
}

QByteArray bufferOf(const BleSession &session)
{
    // Copied under the mutex, since a notification may arrive on another thread meanwhile. The
    // caller must not hold that mutex already.
    std::lock_guard lock(session.response->mutex);
    return session.response->buffer;
}

} // namespace

class TestBleSession : public QObject
{
    Q_OBJECT

private slots:
    void openSetsUpTheSerialService();
    void requiredCharacteristics_data();
    void requiredCharacteristics();
    void openFailures_data();
    void openFailures();
    void setupWriteFailures_data();
    void setupWriteFailures();
    void withoutBackendOrDevice();
    void untrackedWritesStillOpen();
    void emptyCachedListFetchedUncached();
    void screenAnswerInNotifications();
    void answers_data();
    void answers();
    void sendWithoutWaiting();
    void refusedFrameIsNeverWritten();
    void drain();
    void keepaliveIdleTime_data();
    void keepaliveIdleTime();
    void keepaliveSkipsABusySession();
    void keepaliveWithoutCreditSendsNothing();
    void closedSession();
    void deleterClosesOnce();
};

void TestBleSession::openSetsUpTheSerialService()
{
    Rig rig;
    const BleSessionResult opened = rig.open();
    QCOMPARE(opened.error, QString());
    QVERIFY(opened.session);
    QVERIFY(!opened.log.isEmpty());
    const BleSession &s = *opened.session;

    // Command first, credit second; the MTU characteristic among the rest.
    QCOMPARE(candidateKinds(s), (QList<qint32>{1, 3, 9}));
    // Kind 10 is the indicating one; it is subscribed to just like 2 and 4. Each subscription
    // leaves a token that the close needs to end it.
    QCOMPARE(s.notifyCharacteristics, (QList<int>{2, 4, 10}));
    QCOMPARE(s.valueChangedTokens.size(), 3);
    QVERIFY(!s.valueChangedTokens.contains(0));
    // commandCandidate, creditCandidate and mtuCandidate are positions in writeCandidates, not
    // kinds: here 0, 1 and 2 for the kinds 1, 3 and 9.
    QCOMPARE(s.writeCandidates[s.commandCandidate].kind, 1);
    QCOMPARE(s.writeCandidates[s.creditCandidate].kind, 3);
    QCOMPARE(s.writeCandidates[s.mtuCandidate].kind, 9);
    // The set-up writes do not count as commands. Keepalive relies on this 0 to tell that nothing
    // has been sent yet.
    QCOMPARE(s.lastSendMs, 0);

    const QList<WriteRecord> writes = rig.sim->writeLog();
    // The MTU is written before the credit, although the credit characteristic comes first in the
    // list. The MTU goes with response, the credit without.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].kind, 9u);
    QCOMPARE(writes[0].bytes, QByteArray::fromHex("9B00"));
    QCOMPARE(writes[0].withoutResponse, false);
    QCOMPARE(writes[1].kind, 3u);
    QCOMPARE(writes[1].bytes, QByteArray::fromHex("40"));
    QCOMPARE(writes[1].withoutResponse, true);
    QCOMPARE(linesStartingWith(opened.log, QStringLiteral("TX CMD write")).size(), 2);
}

void TestBleSession::requiredCharacteristics_data()
{
    QTest::addColumn<QList<quint32>>("removed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<int>>("subscribed");

    const QString missing = QStringLiteral("Required BLE characteristics not found");
    // One command characteristic and at least one that notifies or indicates are needed. Which one
    // it is does not matter, as the two rows below show.
    QTest::newRow("no command characteristic") << QList<quint32>{1} << missing << QList<int>{};
    QTest::newRow("no notify characteristic") << QList<quint32>{2, 4, 10} << missing << QList<int>{};
    QTest::newRow("kind 2 gone, 4 and 10 left") << QList<quint32>{2} << QString() << QList<int>{4, 10};
    QTest::newRow("only an indicating one") << QList<quint32>{2, 4} << QString() << QList<int>{10};
}

void TestBleSession::requiredCharacteristics()
{
    QFETCH(QList<quint32>, removed);
    QFETCH(QString, error);
    QFETCH(QList<int>, subscribed);

    Rig rig;
    for (quint32 kind : removed)
        rig.sim->removeCharacteristic(kind);
    BleSessionResult opened = rig.open();
    QCOMPARE(opened.error, error);
    if (!error.isEmpty()) {
        QVERIFY(!opened.session);
        // The check comes before the set-up, so a device that lacks something required has not
        // been written to.
        QVERIFY(rig.sim->writeLog().isEmpty());
        return;
    }
    QCOMPARE(opened.session->notifyCharacteristics, subscribed);
    // The answers come on what is left, and reach the sender.
    const BleSessionResult answer = bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), 5000, true);
    QCOMPARE(answer.error, QString());
    // The size 9 takes in the zero byte that closes the 8 characters; the device sends it as part
    // of the payload.
    QCOMPARE(answer.payload, QByteArray("SIM00001", 9));
    bleCloseSession(opened.session);
}

void TestBleSession::openFailures_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("noService");
    QTest::addColumn<QString>("error");

    QTest::newRow("not an address") << QStringLiteral("A1:B2") << -1 << false
                                    << QStringLiteral("Invalid BLE address: A1:B2");
    // A device without the service gives the same error as one whose service lacks the
    // characteristics.
    QTest::newRow("no service") << addressText() << -1 << true << QStringLiteral("Required BLE characteristics not found");
    QTest::newRow("services unreachable") << addressText() << int(Fault::DropUnreachable) << false
                                          << QStringLiteral("GATT services status: Unreachable");
    QTest::newRow("services fail") << addressText() << int(Fault::DropCode) << false
                                   << QStringLiteral("GetGattServices error: %1")
                                          .arg(hresultText(long(BleText::CodeDeviceUnreachable)));
}

void TestBleSession::openFailures()
{
    QFETCH(QString, address);
    QFETCH(int, fault);
    QFETCH(bool, noService);
    QFETCH(QString, error);

    Rig rig;
    if (fault >= 0)
        rig.sim->setFault(Fault(fault));
    if (noService)
        rig.sim->removeService();
    const BleSessionResult opened = bleOpenSession(rig.backend, address, BleAddressType::Public, rig.sim->deviceId());
    QVERIFY(!opened.session);
    QCOMPARE(opened.error, error);
    // All these failures come before the first subscription, so there is nothing to undo.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 0);
}

void TestBleSession::setupWriteFailures_data()
{
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("error");

    // The number is the kind of the characteristic whose writes the backend refuses. The text
    // before the colon tells which of the two set-up steps failed.
    QTest::newRow("MTU") << 9 << QStringLiteral("serial MTU setup failed: AccessDenied");
    QTest::newRow("credit") << 3 << QStringLiteral("serial credit setup failed: AccessDenied");
}

void TestBleSession::setupWriteFailures()
{
    QFETCH(int, refused);
    QFETCH(QString, error);

    Rig rig;
    {
        // The refusal has to be in place before the open, because the set-up writes happen inside
        // it.
        std::lock_guard lock(rig.backend.counters->mutex);
        rig.backend.counters->refusedWrites.insert(refused);
    }
    const BleSessionResult opened = rig.open();
    QVERIFY(!opened.session);
    QCOMPARE(opened.error, error);
    // The subscriptions made before are ended by the close.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 3);
    QCOMPARE(rig.backend.counters->configurationsOff.load(), 3);
}

void TestBleSession::withoutBackendOrDevice()
{
    UnavailableBackend none(QStringLiteral("off"));
    QCOMPARE(bleOpenSession(none, addressText(), 0, QString()).error, QStringLiteral("BLE runtime unavailable."));
    SimulatedBackend empty;
    empty.setTiming(sessionTiming());
    const BleSessionResult absent = bleOpenSession(empty, addressText(), 0, QString());
    // Only the start of the message is compared; the wording after it is left open.
    QVERIFY(absent.error.startsWith(QLatin1String("Auto:")));
}

void TestBleSession::untrackedWritesStillOpen()
{
    Rig rig;
    rig.sim->setFault(Fault::UntrackedWrites);
    BleSessionResult opened = rig.open();
    QCOMPARE(opened.error, QString());
    // When the end of an operation cannot be followed, opening goes on, and the session keeps the
    // operations: one for each of the three subscriptions and one each for the MTU and credit
    // writes.
    QCOMPARE(opened.session->pendingSubscribeOps.size(), 3);
    QCOMPARE(opened.session->pendingWriteOps.size(), 2);
    // Cut at spaces, the line has RX, CMD, write and the uuid as fields 0 to 3, so section 4 is
    // everything from the status to the end.
    QCOMPARE(linesStartingWith(opened.log, QStringLiteral("RX CMD write")).first().section(QLatin1Char(' '), 4),
             QStringLiteral("status=Queued asyncInfo=unsupported"));
    bleCloseSession(opened.session);
}

void TestBleSession::emptyCachedListFetchedUncached()
{
    Rig rig;
    // The first, cached query comes back empty. Taken at its word, it would look like a device
    // without the required characteristics; the full list here proves a second query past the
    // cache.
    rig.sim->setFault(Fault::EmptyCachedCharacteristics);
    BleSessionResult opened = rig.open();
    QCOMPARE(opened.error, QString());
    QCOMPARE(candidateKinds(*opened.session), (QList<qint32>{1, 3, 9}));
}

void TestBleSession::screenAnswerInNotifications()
{
    Rig rig;
    BleSessionResult opened = rig.open();
    QVERIFY(opened.session);
    const BleSessionResult answer = bleSendOnSession(opened.session, BleProtocol::buildRcRequest(), 5000, true);
    QCOMPARE(answer.error, QString());
    const QByteArray screen = SimulatedVekBleDevice::defaultScreenPayload();
    // The payload has 77 bytes, and with the 19 of the frame that makes 4 × 20 + 16 = 96.
    QCOMPARE(screen.size() + BleProtocol::FrameOverhead, 96);
    QCOMPARE(answer.payload, screen);
    // 96 bytes in 20-byte notifications.
    QCOMPARE(linesStartingWith(answer.log, QStringLiteral("RX CMD raw len=20")).size(), 4);
    QCOMPARE(linesStartingWith(answer.log, QStringLiteral("RX CMD raw len=16")).size(), 1);
    // The first command stamps its time, and from here on keepalive can measure how long the
    // session has been idle.
    QVERIFY(opened.session->lastSendMs != 0);
}

void TestBleSession::answers_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("insideWrite");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("logged");

    const QByteArray serial("SIM00001", 9);
    // In this row the answer may come while the sender is already waiting. In the next it arrives
    // before the write has even returned, so clearing the buffer after the write would lose it.
    QTest::newRow("after the write") << -1 << false << QString() << serial << QString();
    QTest::newRow("inside the write") << -1 << true << QString() << serial << QString();
    QTest::newRow("noise first") << int(Fault::Noise) << false << QString() << serial
                                 << QStringLiteral("RX CMD ignore non-packet len=3");
    QTest::newRow("broken CRC") << int(Fault::WrongCrc) << false << QString() << serial
                                << QStringLiteral("RX CMD crc mismatch");
    QTest::newRow("silent") << int(Fault::Silent) << false << QStringLiteral("BLE command timed out") << QByteArray()
                            << QString();
    // All but the whole frame arrives, so the answer never becomes ready, and the bytes that did
    // come are not returned as a payload.
    QTest::newRow("incomplete") << int(Fault::IncompleteFrame) << false << QStringLiteral("BLE command timed out")
                                << QByteArray() << QString();
    QTest::newRow("write fails") << int(Fault::DropUnreachable) << false << QStringLiteral("Unreachable")
                                 << QByteArray() << QStringLiteral("RX CMD write");
}

void TestBleSession::answers()
{
    QFETCH(int, fault);
    QFETCH(bool, insideWrite);
    QFETCH(QString, error);
    QFETCH(QByteArray, payload);
    QFETCH(QString, logged);

    Rig rig;
    BleSessionResult opened = rig.open();
    QVERIFY(opened.session);
    // The faults are switched on only now; set before the open, some of them would already have
    // made it fail.
    rig.sim->setAnswersInsideWrite(insideWrite);
    if (fault >= 0)
        rig.sim->setFault(Fault(fault));
    // Drops the MTU and credit writes of the open, so that the count below covers this command
    // alone.
    rig.sim->clearWriteLog();
    // Where an answer is expected, the long limit is never used up. Where a timeout is expected,
    // the full time passes, so it is kept short.
    const int timeoutMs = error.isEmpty() ? 5000 : 100;
    const BleSessionResult answer = bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), timeoutMs, true);
    QCOMPARE(answer.error, error);
    QCOMPARE(answer.payload, payload);
    // The result of a send carries no session; the caller goes on with the one from the open.
    QVERIFY(!answer.session);
    if (!logged.isEmpty())
        QVERIFY(!linesStartingWith(answer.log, logged).isEmpty());
    if (fault == int(Fault::Noise)) {
        // Noise is not lost: it stays in the list of set-aside packets and does not get into the
        // payload.
        std::lock_guard lock(opened.session->response->mutex);
        QCOMPARE(opened.session->response->packets, QList<QByteArray>{QByteArray::fromHex("0005AA")});
    }
    // A command goes with response, though the characteristic offers both.
    if (fault != int(Fault::DropUnreachable)) {
        const QList<WriteRecord> writes = rig.writesTo(1);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].withoutResponse, false);
    }
    // A failed send leaves the session open.
    rig.sim->setFault(Fault(qMax(fault, 0)), false);
    // With the fault gone the same session answers exactly. After the incomplete row this also
    // shows that the buffer is emptied before a send: the leftover bytes would otherwise run into
    // the new frame and spoil it.
    QCOMPARE(bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), 5000, true).payload,
             QByteArray("SIM00001", 9));
}

void TestBleSession::sendWithoutWaiting()
{
    Rig rig;
    BleSessionResult opened = rig.open();
    // Answered inside the write, the answer is there when the pause ends.
    rig.sim->setAnswersInsideWrite(true);
    // With the last argument false, the number is a pause and not a time limit; whatever is in the
    // buffer after it becomes the payload.
    BleSessionResult answer = bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), 1, false);
    QCOMPARE(answer.error, QString());
    QCOMPARE(answer.payload, QByteArray("SIM00001", 9));

    // Nothing came: no timeout, and the payload is the empty buffer.
    rig.sim->setFault(Fault::Silent);
    answer = bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), 1, false);
    QCOMPARE(answer.error, QString());
    // That the payload is empty also means the answer of the first call was not handed out a
    // second time.
    QCOMPARE(answer.payload, QByteArray());
}

void TestBleSession::refusedFrameIsNeverWritten()
{
    Rig rig;
    BleSessionResult opened = rig.open();
    rig.sim->clearWriteLog();
    // What the builder gives for a payload beyond the length field.
    const QByteArray refused = BleProtocol::buildPacket(0x0501, QByteArray(BleProtocol::MaxPayloadSize + 1, 'x'), 1, 1);
    QVERIFY(refused.isEmpty());
    QCOMPARE(bleSendOnSession(opened.session, refused, 100, true).error, QStringLiteral("BLE packet too large"));
    QCOMPARE(bleSendOnSessionAndDrain(opened.session, refused, 100).error, QStringLiteral("BLE packet too large"));
    QVERIFY(rig.sim->writeLog().isEmpty());
}

void TestBleSession::drain()
{
    Rig rig;
    BleSessionResult opened = rig.open();
    const auto &session = opened.session;

    BleSessionResult drained = bleSendOnSessionAndDrain(session, BleProtocol::buildDeviceSerialRequest(), 5000);
    QCOMPARE(drained.error, QString());
    QCOMPARE(drained.payload, QByteArray("SIM00001", 9));
    // Draining takes the bytes out of the buffer together with the payload, so the next answer
    // begins afresh.
    QVERIFY(bufferOf(*session).isEmpty());

    // No wait: no payload, no error, and the answer stays in the buffer.
    rig.sim->setAnswersInsideWrite(true);
    drained = bleSendOnSessionAndDrain(session, BleProtocol::buildDeviceSerialRequest(), 0);
    QCOMPARE(drained.error, QString());
    QCOMPARE(drained.payload, QByteArray());
    QCOMPARE(parseBleSessionResponsePayload(bufferOf(*session)), QByteArray("SIM00001", 9));

    // An incomplete answer: the raw bytes, and no error for the time that ran out.
    rig.sim->setFault(Fault::IncompleteFrame);
    drained = bleSendOnSessionAndDrain(session, BleProtocol::buildDeviceSerialRequest(), 30);
    QCOMPARE(drained.error, QString());
    // The frame would have 9 + 19 = 28 bytes and one is missing, so 27 raw bytes come back. The
    // whole answer left in the buffer by the step before is not among them, so it was dropped
    // before this write.
    QCOMPARE(drained.payload.size(), 9 + BleProtocol::FrameOverhead - 1);
    QVERIFY(bufferOf(*session).isEmpty());

    // Unlike a time that runs out, a failed write is reported as an error by the draining send
    // too.
    rig.sim->setFault(Fault::DropCode);
    drained = bleSendOnSessionAndDrain(session, BleProtocol::buildDeviceSerialRequest(), 30);
    QCOMPARE(drained.error, hresultText(long(BleText::CodeDeviceUnreachable)));
    QVERIFY(!linesStartingWith(drained.log, QStringLiteral("RX CMD write")).isEmpty());
}

void TestBleSession::keepaliveIdleTime_data()
{
    QTest::addColumn<bool>("commandFirst");
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<int>("stopFrames");

    // The stop frame depends on a command having been sent, not on the time alone: 10000 ms would
    // otherwise be more than enough.
    QTest::newRow("before any command") << false << qint64(10000) << 0;
    // The limit is 4000 ms and belongs to the idle side. The clock is moved by hand, so both sides
    // of it can be hit exactly.
    QTest::newRow("3999 ms idle") << true << qint64(3999) << 0;
    QTest::newRow("4000 ms idle") << true << qint64(4000) << 1;
    QTest::newRow("long idle") << true << qint64(60000) << 1;
}

void TestBleSession::keepaliveIdleTime()
{
    QFETCH(bool, commandFirst);
    QFETCH(qint64, idleMs);
    QFETCH(int, stopFrames);

    ManualBleClock clock;
    // The start must not be 0, since a command sent at time 0 would leave lastSendMs looking as if
    // none had been sent.
    clock.setNowMs(1000000);
    Rig rig(clock);
    BleSessionResult opened = rig.open();
    const auto &session = opened.session;
    if (commandFirst)
        QCOMPARE(bleSendOnSession(session, BleProtocol::buildDeviceSerialRequest(), 5000, true).error, QString());
    rig.sim->clearWriteLog();

    clock.advanceMs(idleMs);
    bleSessionKeepalive(session);
    // Credit is granted on every call, whether or not a stop frame follows.
    const QList<WriteRecord> credits = rig.writesTo(3);
    QCOMPARE(credits.size(), 1);
    QCOMPARE(credits[0].bytes, QByteArray::fromHex("40"));
    QCOMPARE(credits[0].withoutResponse, true);
    const QList<WriteRecord> stops = rig.writesTo(1);
    QCOMPARE(stops.size(), stopFrames);
    if (stopFrames) {
        QCOMPARE(stops[0].bytes, BleProtocol::buildStopTransmission());
        // The stop frame goes without response where the characteristic allows it.
        QCOMPARE(stops[0].withoutResponse, true);
        // ... and the idle time starts again.
        QCOMPARE(session->lastSendMs, clock.nowMs());
        // The stop frame sent above counts as a send. After 3999 ms more there is still one, and
        // one millisecond later the second goes out.
        clock.advanceMs(3999);
        bleSessionKeepalive(session);
        QCOMPARE(rig.writesTo(1).size(), 1);
        clock.advanceMs(1);
        bleSessionKeepalive(session);
        QCOMPARE(rig.writesTo(1).size(), 2);
    }
    // The grant's own lines are dropped.
    QStringList log;
    takeBleSessionLog(*session, log);
    // The open and the command have handed out their own lines with their results. What is left
    // are the two stop frames of the branch above; its three credit grants leave no line.
    QCOMPARE(linesStartingWith(log, QStringLiteral("TX CMD write")).size(), stopFrames ? 2 : 0);
}

void TestBleSession::keepaliveSkipsABusySession()
{
    Rig rig;
    BleSessionResult opened = rig.open();
    rig.sim->clearWriteLog();
    {
        std::lock_guard busy(opened.session->sendMutex);
        bleSessionKeepalive(opened.session);
    }
    QVERIFY(rig.sim->writeLog().isEmpty());
    // Once the mutex is free the next call works again. It writes only the credit, because no
    // command has been sent on this session and so no stop frame is due.
    bleSessionKeepalive(opened.session);
    QCOMPARE(rig.sim->writeLog().size(), 1);
}

void TestBleSession::keepaliveWithoutCreditSendsNothing()
{
    ManualBleClock clock;
    clock.setNowMs(1000000);
    Rig rig(clock);
    // Command and notify characteristics are still there, so the session opens and answers; MTU
    // and credit are optional.
    rig.sim->removeCharacteristic(3);
    rig.sim->removeCharacteristic(9);
    BleSessionResult opened = rig.open();
    QCOMPARE(opened.error, QString());
    // Without MTU and credit characteristics there is no set-up write.
    QVERIFY(rig.sim->writeLog().isEmpty());
    QCOMPARE(bleSendOnSession(opened.session, BleProtocol::buildDeviceSerialRequest(), 5000, true).error, QString());
    rig.sim->clearWriteLog();
    // Far beyond the 4000 ms and after a command, so a stop frame would be due. Without a credit
    // characteristic keepalive leaves that out as well.
    clock.advanceMs(100000);
    bleSessionKeepalive(opened.session);
    QVERIFY(rig.sim->writeLog().isEmpty());
}

void TestBleSession::closedSession()
{
    const QString notOpen = QStringLiteral("BLE session is not open");
    // Null is accepted everywhere: the sends report a session that is not open, while keepalive
    // and close do nothing.
    QCOMPARE(bleSendOnSession(nullptr, BleProtocol::buildRcRequest(), 10, true).error, notOpen);
    QCOMPARE(bleSendOnSessionAndDrain(nullptr, BleProtocol::buildRcRequest(), 10).error, notOpen);
    bleSessionKeepalive(nullptr);
    std::shared_ptr<BleSession> none;
    bleCloseSession(none);

    ManualBleClock clock;
    clock.setNowMs(1000000);
    Rig rig(clock);
    BleSessionResult opened = rig.open();
    // The close empties the pointer it is given. A second reference is needed to look at the
    // closed session, as another holder of it would see it.
    std::shared_ptr<BleSession> copy = opened.session;
    // Stamps lastSendMs, so that the keepalive further down would send a stop frame if it did not
    // notice the closed state.
    QCOMPARE(bleSendOnSession(copy, BleProtocol::buildRcRequest(), 5000, true).error, QString());
    bleCloseSession(opened.session);
    QVERIFY(!opened.session);
    QVERIFY(copy->closed);
    // The device is released at the close and not only when the last reference goes, so each later
    // call must look at closed before it uses the device.
    QVERIFY(!copy->device);
    rig.sim->clearWriteLog();

    QCOMPARE(bleSendOnSession(copy, BleProtocol::buildRcRequest(), 10, true).error, notOpen);
    QCOMPARE(bleSendOnSession(copy, BleProtocol::buildRcRequest(), 10, false).error, notOpen);
    QCOMPARE(bleSendOnSessionAndDrain(copy, BleProtocol::buildRcRequest(), 10).error, notOpen);
    clock.advanceMs(100000);
    bleSessionKeepalive(copy);
    QVERIFY(rig.sim->writeLog().isEmpty());
    // Closing again through the copy changes nothing: the counts stay at 3, one for each
    // subscription, and do not reach 6.
    bleCloseSession(copy);
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 3);
    QCOMPARE(rig.backend.counters->configurationsOff.load(), 3);
}

void TestBleSession::deleterClosesOnce()
{
    Rig rig;
    {
        BleSessionResult opened = rig.open();
        std::shared_ptr<BleSession> a = opened.session;
        std::shared_ptr<BleSession> b = opened.session;
        opened.session.reset();
        a.reset();
        // One reference is left in b, so nothing may have been closed yet.
        QCOMPARE(rig.backend.counters->unsubscribes.load(), 0);
        // The last reference goes on another thread.
        std::thread last([b = std::move(b)]() mutable { b.reset(); });
        // The lambda owns the only reference, moved into it, so the deleter and with it the whole
        // close run on that thread. After the join the counts are final.
        last.join();
    }
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 3);
    QCOMPARE(rig.backend.counters->configurationsOff.load(), 3);

    // A session closed by hand is not closed again by its deleter.
    {
        BleSessionResult opened = rig.open();
        std::shared_ptr<BleSession> copy = opened.session;
        // This only empties opened.session. The copy goes at the end of the block and runs the
        // deleter on a session that is already closed.
        bleCloseSession(opened.session);
    }
    // The counters run on over both parts of the test: 3 from the first session and 3 from the
    // second. A close repeated by the deleter would give 9.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 6);
    QCOMPARE(rig.backend.counters->configurationsOff.load(), 6);
}

MEROVAN_TEST_GUILESS_MAIN(TestBleSession)
#include "tst_blesession.moc"
