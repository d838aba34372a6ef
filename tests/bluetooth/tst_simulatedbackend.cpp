/*
 * Drives the simulated Bluetooth LE backend through its public calls and checks that its answers,
 * faults, advertisements, opening, pairing and cancelling behave as scripted, with the backend
 * factory and the unavailable backend checked at the end. Many tests open one simulated device,
 * write a request frame to characteristic 1 and join the chunks notified on characteristic 2 into
 * frames to compare. Notifications may run on another thread, so results pass through mutexes or
 * atomics and are awaited with the QTRY macros. A subscription has to end before the objects its
 * callback writes to are destroyed.
 */
#include "teststart.h"
#include "blebackendfactory.h"
#include "bleprotocol.h"
#include "bletext.h"
#include "simulatedbackend.h"
#include "simulatedbledevice.h"
#include "unavailablebackend.h"

#include <QSet>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

using Fault = SimulatedVekBleDevice::Fault;
// Lets a Fault be stored in a QVariant, which the typed column in faults_data() and QFETCH need.
// It stands at global scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(SimulatedVekBleDevice::Fault)

namespace {

// Shown in a device id as twelve upper-case hex digits, so this one gives sim:00A1B2C3D4E5. Tests
// with several devices count upwards from it.
constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

// Joins notifications into frames the way a session does: bytes that cannot start a frame are
// set aside, a frame is complete once its length field is reached.
struct Collector
{
    // Guards all the fields below, as chunks may be added on a delivery thread while the test
    // thread reads. It is not recursive: a test that locks it directly must not call the accessors
    // while it holds the lock.
    mutable std::mutex mutex;
    QByteArray buffer;
    QList<QByteArray> frames;
    QList<QByteArray> ignored;
    QList<int> sizes;
    int bytes = 0;

    // Takes one notification. With 20-byte chunks a 96-byte frame arrives as 20, 20, 20, 20 and
    // 16; the buffer keeps growing until the fifth chunk brings it to 96, then the frame moves to
    // the list and the buffer is empty again.
    void add(const QByteArray &chunk)
    {
        std::lock_guard lock(mutex);
        // Counted before any sorting, so sizes and bytes cover ignored chunks as well as those
        // that end up in frames.
        sizes.append(int(chunk.size()));
        bytes += int(chunk.size());
        auto lengthOf = [](const QByteArray &b) { return (quint8(b[0]) << 8) | quint8(b[1]); };
        // A frame without payload already has 19 bytes: 15 before the command, 2 for the command
        // and 2 for the CRC. A length of 18 or less therefore cannot open a frame. The test
        // applies only while nothing is buffered, because a chunk in the middle of a frame may
        // begin with any bytes.
        if (buffer.isEmpty() && (chunk.size() < 2 || lengthOf(chunk) <= 18)) {
            ignored.append(chunk);
            return;
        }
        buffer.append(chunk);
        // A loop rather than a single check, since one chunk can finish a frame and also bring the
        // start, or the whole, of the next one. Bytes beyond the stated length stay buffered.
        while (buffer.size() >= 2 && lengthOf(buffer) > 18 && buffer.size() >= lengthOf(buffer)) {
            const int length = lengthOf(buffer);
            frames.append(buffer.left(length));
            buffer.remove(0, length);
        }
    }
    int frameCount() const
    {
        std::lock_guard lock(mutex);
        return int(frames.size());
    }
    int byteCount() const
    {
        std::lock_guard lock(mutex);
        return bytes;
    }
    QByteArray frame(int i) const
    {
        std::lock_guard lock(mutex);
        // An index past the end gives an empty array instead of an assertion, so a comparison on a
        // missing frame fails normally.
        return frames.value(i);
    }
};

// Passes null for the payload because the caller wants the command alone; other tests do the
// reverse and pass null for the command.
quint16 commandOf(const QByteArray &frame)
{
    quint16 command = 0;
    BleProtocol::parsePacket(frame, &command, nullptr);
    return command;
}

// A backend with one device, opened and subscribed to its answers.
struct Connected
{
    SimulatedBackend backend;
    std::shared_ptr<SimulatedVekBleDevice> sim;
    std::shared_ptr<BleDevice> device;
    Collector collector;
    quint64 token = 0;

    // Sets chunk size and latency before opening, so they hold from the first answer. QVERIFY
    // returns from the constructor when it fails, which leaves the device null or the token at 0.
    explicit Connected(int chunkSize = 20)
    {
        sim = backend.addDevice(kAddress, QStringLiteral("Vek 7"));
        sim->setChunkSize(chunkSize);
        sim->setLatencyMs(1);
        device = backend.openById(sim->deviceId(), 1000).device;
        QVERIFY(device);
        // The callback captures this, so the object must stay where it is and the subscription
        // must not outlive the collector.
        const BleSubscribeResult sub = device->subscribe(2, [this](const QByteArray &b) { collector.add(b); });
        QVERIFY(sub.ok);
        token = sub.token;
    }
    // The collector is declared after the device and is therefore destroyed before it.
    // Unsubscribing here, while all members still exist, keeps a delivery from reaching a
    // collector that is already gone. The check covers a constructor that stopped early.
    ~Connected()
    {
        if (device)
            device->unsubscribe(token);
    }
    // The first argument is the handle of the characteristic, which for the serial service equals
    // its kind: writes made here appear in the write log with kind 1.
    BleWriteResult send(const QByteArray &frame, bool withoutResponse = false)
    {
        return device->write(1, frame, withoutResponse, 5000);
    }
};

// The expected default screen payload, 77 bytes long. Together with 17 bytes of header and 2 of
// CRC it makes the 96-byte frame that the chunk and fault tests count on.
const char kScreenHex[] = "001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00"
                          "001F11000102000A0028005000100020202000FFFFFF00010000000031322E3500"
                          "0003123701"
                          "00051300000100";

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for every row its
// _data partner adds. Each test builds its own backend, so no simulator state passes from one to
// the next.
class TestSimulatedBackend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenArrivesAsChunks_data();
    void screenArrivesAsChunks();
    void buttonAndUniversalValueMoveTheScreen();
    void otherCommandsAnswered_data();
    void otherCommandsAnswered();
    void faults_data();
    void faults();
    void serviceLayout();
    void removedCharacteristicsAreGone();
    void noAdvertisementAfterWatchReturned();
    void advertisementsScriptNameAndRssi();
    void noNotificationAfterUnsubscribe();
    void unsubscribeInsideCallback_data();
    void unsubscribeInsideCallback();
    void lastDeviceReleasedByItsCallback();
    void openWays_data();
    void openWays();
    void unsupportedQueries();
    void pairing_data();
    void pairing();
    void cancelEndsWaits();
    void factorySelects_data();
    void factorySelects();
    void unavailableFailsEveryCall();
};

// 20 splits the 96-byte answer into five chunks, while 155 and 244 both hold it whole. The last
// row has the answer delivered before the write call returns.
void TestSimulatedBackend::screenArrivesAsChunks_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<bool>("insideWrite");
    QTest::newRow("20 bytes") << 20 << false;
    QTest::newRow("155 bytes") << 155 << false;
    QTest::newRow("244 bytes") << 244 << false;
    QTest::newRow("20 bytes inside the write") << 20 << true;
}

void TestSimulatedBackend::screenArrivesAsChunks()
{
    QFETCH(int, chunk);
    QFETCH(bool, insideWrite);
    Connected c(chunk);
    c.sim->setAnswersInsideWrite(insideWrite);
    QCOMPARE(SimulatedVekBleDevice::defaultScreenPayload(), QByteArray::fromHex(kScreenHex));

    const BleWriteResult written = c.send(BleProtocol::buildRcRequest());
    QVERIFY(written.ok);
    QCOMPARE(written.status, int(BleGattStatus::Success));
    // No waiting here: an answer given inside the write must be complete when send() returns. The
    // waiting check that follows serves the rows answered later.
    if (insideWrite)
        QCOMPARE(c.collector.frameCount(), 1);
    QTRY_COMPARE(c.collector.frameCount(), 1);

    const QByteArray frame = c.collector.frame(0);
    QCOMPARE(frame.size(), 96);
    // Hex 0060 is 96, so the length field counts the whole frame, including itself and the CRC.
    QCOMPARE(frame.left(2).toHex().toUpper(), QByteArray("0060"));
    // The command sits after 15 header bytes and the payload starts at 17: 15 + 2 + 77 + 2 = 96.
    QCOMPARE(frame.mid(15, 2).toHex(), QByteArray("0501"));
    QCOMPARE(frame.right(2).toHex(), QByteArray("0487"));
    QVERIFY(BleProtocol::crcMatches(frame));
    QByteArray payload;
    QVERIFY(BleProtocol::parsePacket(frame, nullptr, &payload));
    QCOMPARE(payload, QByteArray::fromHex(kScreenHex));

    // Rebuilds the chunk sizes by subtraction. With 20 bytes, left runs 96, 76, 56, 36, 16 and
    // gives 20 four times and then 16; with 155 the first step already takes all 96.
    QList<int> expected;
    for (int left = 96; left > 0; left -= chunk)
        expected.append(qMin(left, chunk));
    // Taken last, since frameCount() and frame() lock the same mutex. The guard is destroyed
    // before the connection, so the unsubscribe in its destructor runs without the lock held.
    std::lock_guard lock(c.collector.mutex);
    QCOMPARE(c.collector.sizes, expected);
}

// Follows one value through the simulator: a write changes the field, the answering screen shows
// it, and the next screen shows it too. Waiting for each answer before the next request keeps the
// frame numbers in step with the requests and makes sure the device has handled the request before
// its state is read.
void TestSimulatedBackend::buttonAndUniversalValueMoveTheScreen()
{
    Connected c;
    QVERIFY(c.send(BleProtocol::buildUniversalValuePacket(0x0102, QStringLiteral("7.25"))).ok);
    QTRY_COMPARE(c.collector.frameCount(), 1);
    QCOMPARE(c.sim->fieldValue(0x0102), QStringLiteral("7.25"));
    QByteArray payload;
    BleProtocol::parsePacket(c.collector.frame(0), nullptr, &payload);
    // The error text is compared first because the object list is then read by index, which needs
    // a screen that parsed.
    BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects[1].universalElementId, quint16(0x0102));
    QCOMPARE(screen.objects[1].universalText, QStringLiteral("7.25"));

    QVERIFY(c.send(BleProtocol::buildButtonPressPacket(16)).ok);
    QTRY_COMPARE(c.collector.frameCount(), 2);
    QCOMPARE(c.sim->currentScreen(), 1);
    BleProtocol::parsePacket(c.collector.frame(1), nullptr, &payload);
    screen = BleProtocol::parseRcScreen(payload);
    // The second screen builds its text from the same field, so 7.25 written on screen 0 has to
    // turn up here. Its button carries tag 17, which leads back to screen 0 further down.
    QCOMPARE(screen.objects[0].textString, QStringLiteral("Value 7.25"));
    QCOMPARE(screen.objects[1].buttonTag, quint8(17));

    // A tag the screen does not know keeps the screen.
    QVERIFY(c.send(BleProtocol::buildButtonPressPacket(99)).ok);
    QTRY_COMPARE(c.collector.frameCount(), 3);
    QCOMPARE(c.sim->currentScreen(), 1);
    QVERIFY(c.send(BleProtocol::buildButtonPressPacket(17)).ok);
    QTRY_COMPARE(c.collector.frameCount(), 4);
    QCOMPARE(c.sim->currentScreen(), 0);
}

void TestSimulatedBackend::otherCommandsAnswered_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<quint16>("command");
    QTest::addColumn<QByteArray>("payload");
    // The explicit sizes keep the closing zero byte in the expected payload: five characters plus
    // one make 6 here, and eight plus one make 9 for the serial. Without them the array would end
    // before the zero.
    QTest::newRow("device name") << BleProtocol::buildDeviceNamePacket(QString()) << BleProtocol::CmdDeviceName
                                 << QByteArray("Vek 7\0", 6);
    QTest::newRow("authentication") << BleProtocol::buildDeviceAuthRequest() << BleProtocol::CmdDeviceAuth
                                    << QByteArray::fromHex("0102030405060708");
    QTest::newRow("serial") << BleProtocol::buildDeviceSerialRequest() << BleProtocol::CmdDeviceSerial
                            << QByteArray("SIM00001\0", 9);
    QTest::newRow("stop") << BleProtocol::buildStopTransmission() << BleProtocol::CmdStopTransmission << QByteArray();
}

void TestSimulatedBackend::otherCommandsAnswered()
{
    QFETCH(QByteArray, request);
    QFETCH(quint16, command);
    QFETCH(QByteArray, payload);
    Connected c;
    // Written in two pieces: the device joins them into one frame.
    QVERIFY(c.send(request.left(7), true).ok);
    QVERIFY(c.send(request.mid(7), true).ok);
    QTRY_COMPARE(c.collector.frameCount(), 1);
    QByteArray got;
    QVERIFY(BleProtocol::crcMatches(c.collector.frame(0)));
    QVERIFY(BleProtocol::parsePacket(c.collector.frame(0), nullptr, &got));
    QCOMPARE(commandOf(c.collector.frame(0)), command);
    QCOMPARE(got, payload);

    // The log keeps writes as they came, not joined frames: two entries whose bytes add up to the
    // request, in time order.
    const QList<SimulatedVekBleDevice::WriteRecord> log = c.sim->writeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].kind, 1u);
    QCOMPARE(log[0].bytes + log[1].bytes, request);
    QVERIFY(log[1].withoutResponse);
    QVERIFY(log[1].timeMs >= log[0].timeMs);
}

void TestSimulatedBackend::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("silent") << Fault::Silent;
    QTest::newRow("late") << Fault::Late;
    QTest::newRow("echo") << Fault::Echo;
    QTest::newRow("noise") << Fault::Noise;
    QTest::newRow("stale screen") << Fault::StaleScreen;
    QTest::newRow("wrong crc") << Fault::WrongCrc;
    QTest::newRow("incomplete frame") << Fault::IncompleteFrame;
    QTest::newRow("drop unreachable") << Fault::DropUnreachable;
    QTest::newRow("drop code") << Fault::DropCode;
    QTest::newRow("denied command writes") << Fault::DeniedCommandWrites;
    QTest::newRow("untracked writes") << Fault::UntrackedWrites;
    QTest::newRow("failing write without response") << Fault::FailingWriteWithoutResponse;
    QTest::newRow("empty cached characteristics") << Fault::EmptyCachedCharacteristics;
}

// Sets one fault at a time on a fresh connection and checks both what the caller of write() sees
// and what reaches the subscriber. Faults that act on the answer are judged from the collected
// frames, faults that act on the call from the result and the write log.
void TestSimulatedBackend::faults()
{
    QFETCH(Fault, fault);
    Connected c;
    // Far longer than the 1 ms latency, so the probe's answer overtakes the late one, yet short
    // enough for the QTRY macros, which wait five seconds by default.
    c.sim->setLateDelayMs(1500);
    const QByteArray request = BleProtocol::buildRcRequest();
    const QByteArray probe = BleProtocol::buildDeviceSerialRequest();
    // Answers keep the order of the requests, so the probe's answer shows that nothing of the
    // request's answer is still on its way, except where the fault delays it.
    auto sendProbe = [&] {
        c.sim->setFault(fault, false);
        QVERIFY(c.send(probe).ok);
    };

    // A stale answer repeats an earlier screen, so one has to be sent before the fault is set. It
    // becomes frame 0, which the case below compares with.
    if (fault == Fault::StaleScreen) {
        QVERIFY(c.send(request).ok);
        QTRY_COMPARE(c.collector.frameCount(), 1);
    }
    c.sim->setFault(fault);
    QVERIFY(c.sim->fault(fault));

    // There is no default branch, so compilers that check enum switches can point out a newly
    // added fault that has no case here.
    switch (fault) {
    case Fault::Silent:
        QVERIFY(c.send(request).ok);
        sendProbe();
        QTRY_COMPARE(c.collector.frameCount(), 1);
        QCOMPARE(commandOf(c.collector.frame(0)), BleProtocol::CmdDeviceSerial);
        break;
    // The order is the point: the serial answer comes first although its request was written
    // second.
    case Fault::Late:
        QVERIFY(c.send(request).ok);
        sendProbe();
        QTRY_COMPARE(c.collector.frameCount(), 2);
        QCOMPARE(commandOf(c.collector.frame(0)), BleProtocol::CmdDeviceSerial);
        QCOMPARE(commandOf(c.collector.frame(1)), BleProtocol::CmdRemoteControl);
        break;
    case Fault::Echo:
        QVERIFY(c.send(request).ok);
        sendProbe();
        QTRY_COMPARE(c.collector.frameCount(), 2);
        QCOMPARE(c.collector.frame(0), request);
        QCOMPARE(commandOf(c.collector.frame(1)), BleProtocol::CmdDeviceSerial);
        break;
    case Fault::Noise: {
        QVERIFY(c.send(request).ok);
        QTRY_COMPARE(c.collector.frameCount(), 1);
        QVERIFY(BleProtocol::crcMatches(c.collector.frame(0)));
        // Locked after the calls to frameCount() and frame(), which need the same mutex. The noise
        // must be a chunk that cannot start a frame; otherwise it would be joined with the answer
        // and spoil its CRC.
        std::lock_guard lock(c.collector.mutex);
        QCOMPARE(c.collector.ignored.size(), 1);
        break;
    }
    case Fault::StaleScreen:
        QVERIFY(c.send(BleProtocol::buildButtonPressPacket(16)).ok);
        QTRY_COMPARE(c.collector.frameCount(), 2);
        // The button did take effect in the device; what is old is the picture sent back, byte for
        // byte the frame from before the press.
        QCOMPARE(c.sim->currentScreen(), 1);
        QCOMPARE(c.collector.frame(1), c.collector.frame(0));
        break;
    case Fault::WrongCrc:
        QVERIFY(c.send(request).ok);
        QTRY_COMPARE(c.collector.frameCount(), 1);
        QCOMPARE(c.collector.frame(0).size(), 96);
        QVERIFY(!BleProtocol::crcMatches(c.collector.frame(0)));
        break;
    case Fault::IncompleteFrame:
        QVERIFY(c.send(request).ok);
        sendProbe();
        // The cut answer has 95 of its 96 bytes and the serial answer has 28, so 123 arrive. The
        // first byte of the serial answer fills the gap, giving one frame with a wrong CRC. The 27
        // bytes left begin with 1C, the low byte of length 28, and now read as a length above
        // 7000, so no second frame forms.
        QTRY_COMPARE(c.collector.byteCount(), 95 + 28);
        // The probe's answer only adds to the frame that never completes.
        QCOMPARE(c.collector.frameCount(), 1);
        QVERIFY(!BleProtocol::crcMatches(c.collector.frame(0)));
        break;
    // ok says that the call itself completed, while status carries the GATT outcome. A caller has
    // to check both, since here ok is true although nothing was written or logged.
    case Fault::DropUnreachable: {
        const BleWriteResult r = c.send(request);
        QVERIFY(r.ok);
        QCOMPARE(r.status, int(BleGattStatus::Unreachable));
        QCOMPARE(r.error, QStringLiteral("Unreachable"));
        QCOMPARE(c.device->services(kBleSerialServiceUuid, true, 1000).status, int(BleGattStatus::Unreachable));
        QVERIFY(c.sim->writeLog().isEmpty());
        break;
    }
    // The other form of a lost link: the call fails with an error code instead of completing with
    // a status, and a query for characteristics fails as well.
    case Fault::DropCode: {
        const BleWriteResult r = c.send(request);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("0X80650005"));
        QVERIFY(!c.device->characteristics(SimulatedBleDevice::SerialServiceHandle, true, 1000).ok);
        break;
    }
    case Fault::DeniedCommandWrites: {
        const BleWriteResult r = c.send(request);
        QVERIFY(!r.ok);
        QVERIFY(r.error.startsWith(QLatin1String("0X80070005")));
        // The link itself is up: the credit characteristic still takes writes.
        QVERIFY(c.device->write(3, QByteArray(1, char(0x40)), true, 1000).ok);
        break;
    }
    // Untracked means that the outcome could not be learned, not that the write failed. The answer
    // still arrives, so a caller that simply repeated the write would send the command twice.
    case Fault::UntrackedWrites: {
        const BleWriteResult r = c.send(request);
        QVERIFY(!r.ok);
        QVERIFY(r.untracked);
        QVERIFY(r.error.contains(QLatin1String("0X80004002")));
        QVERIFY(c.device->writeClientConfiguration(2, BleClientConfiguration::Notify, 1000).untracked);
        // The write went out all the same.
        QTRY_COMPARE(c.collector.frameCount(), 1);
        break;
    }
    // The refused write leaves no log entry, and the same frame written with response then
    // succeeds. One frame in the end shows that the first attempt brought no answer of its own.
    case Fault::FailingWriteWithoutResponse: {
        const BleWriteResult r = c.send(request, true);
        QVERIFY(r.callFailed);
        QVERIFY(!r.ok);
        QVERIFY(c.sim->writeLog().isEmpty());
        const BleWriteResult retry = c.send(request, false);
        QVERIFY(retry.ok);
        QTRY_COMPARE(c.collector.frameCount(), 1);
        break;
    }
    // The second argument asks for the cached list. It succeeds but is empty, so a caller has to
    // ask again with false before concluding that the service has no characteristics.
    case Fault::EmptyCachedCharacteristics: {
        const BleCharacteristicsResult cached = c.device->characteristics(SimulatedBleDevice::SerialServiceHandle, true, 1000);
        QVERIFY(cached.ok);
        QVERIFY(cached.characteristics.isEmpty());
        QCOMPARE(c.device->characteristics(SimulatedBleDevice::SerialServiceHandle, false, 1000).characteristics.size(), 6);
        break;
    }
    case Fault::DownloadRepeatedPacket:
    case Fault::DownloadSkippedPacket:
    case Fault::DownloadDamagedPacket:
    case Fault::RefusedRegistrations:
        // Shown through whole operations by the transfer and diagnostic connect tests.
        break;
    }
}

void TestSimulatedBackend::serviceLayout()
{
    Connected c;
    const BleServicesResult services = c.device->services(kBleSerialServiceUuid, true, 1000);
    QVERIFY(services.ok);
    QCOMPARE(services.services.size(), 1);
    QVERIFY(isPyxProtocolService(guidText(services.services[0].uuid)));
    // A null UUID puts no filter on the query and returns both services of the device.
    QCOMPARE(c.device->services(QUuid(), true, 1000).services.size(), 2);

    const BleCharacteristicsResult chars = c.device->characteristics(services.services[0].handle, true, 1000);
    QVERIFY(chars.ok);
    QList<quint32> kinds;
    for (const BleCharacteristic &ch : chars.characteristics) {
        kinds.append(ch.kind);
        // The kind is the first 32-bit group of the characteristic's UUID.
        QCOMPARE(ch.kind, ch.uuid.data1);
    }
    // Compared as an ordered list, so the order of discovery is fixed too: 9 comes before 4.
    QCOMPARE(kinds, (QList<quint32>{1, 2, 3, 9, 4, 10}));
    QCOMPARE(c.device->writeClientConfiguration(2, BleClientConfiguration::Notify, 1000).status, int(BleGattStatus::Success));
    // Characteristic 10 indicates and does not notify. The wrong mode is answered with a protocol
    // error status, and the right one is accepted just after.
    QCOMPARE(c.device->writeClientConfiguration(10, BleClientConfiguration::Notify, 1000).status,
             int(BleGattStatus::ProtocolError));
    QCOMPARE(c.device->writeClientConfiguration(10, BleClientConfiguration::Indicate, 1000).status,
             int(BleGattStatus::Success));
    QCOMPARE(c.device->read(SimulatedBleDevice::NameCharacteristicHandle, 1000).value, QByteArray("Vek 7"));
    QCOMPARE(c.device->read(1, 1000).status, int(BleGattStatus::ProtocolError));
    QCOMPARE(c.device->requestAccess(1000).status, int(BleAccessStatus::Allowed));

    // Set-up writes to kinds 3 and 9 are logged and bring no answer.
    QVERIFY(c.device->write(9, QByteArray::fromHex("9B00"), false, 1000).ok);
    QVERIFY(c.device->write(3, QByteArray::fromHex("40"), true, 1000).ok);
    // Characteristic 3 takes writes without response and nothing else. This refused call is not
    // logged, which is why three writes leave two entries.
    QVERIFY(c.device->write(3, QByteArray::fromHex("40"), false, 1000).callFailed);
    const auto log = c.sim->writeLog();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].kind, 9u);
    QCOMPARE(log[1].kind, 3u);
}

// Removal takes effect on a device that is already open. Of six characteristics four remain, and
// subscribing or writing to a removed one fails at once.
void TestSimulatedBackend::removedCharacteristicsAreGone()
{
    Connected c;
    c.sim->removeCharacteristic(2);
    c.sim->removeCharacteristic(9);
    const BleCharacteristicsResult chars = c.device->characteristics(SimulatedBleDevice::SerialServiceHandle, false, 1000);
    QCOMPARE(chars.characteristics.size(), 4);
    QVERIFY(!c.device->subscribe(2, [](const QByteArray &) {}).ok);
    QVERIFY(c.device->write(9, QByteArray::fromHex("9B00"), false, 1000).callFailed);
    // Answers move to the next notify kind.
    Collector other;
    const BleSubscribeResult sub = c.device->subscribe(4, [&other](const QByteArray &b) { other.add(b); });
    QVERIFY(sub.ok);
    QVERIFY(c.send(BleProtocol::buildRcRequest()).ok);
    QTRY_COMPARE(other.frameCount(), 1);
    // The second collector is declared after the connection and is destroyed before it, so its
    // subscription has to be ended by hand here.
    c.device->unsubscribe(sub.token);

    c.sim->removeService();
    QVERIFY(c.device->services(kBleSerialServiceUuid, true, 1000).services.isEmpty());
}

// Checks that no callback runs once watchAdvertisements() has returned, which callers need because
// their callback captures locals by reference. Eight devices advertising every millisecond make a
// delivery likely at the moment the 200 ms watch ends.
void TestSimulatedBackend::noAdvertisementAfterWatchReturned()
{
    SimulatedBackend backend;
    for (int i = 0; i < 8; ++i)
        backend.addDevice(kAddress + quint64(i), QStringLiteral("Vek %1").arg(i))->setAdvertisingIntervalMs(1);

    std::atomic<bool> returned{false};
    std::atomic<int> seen{0};
    std::atomic<int> late{0};
    QSet<quint64> addresses;
    std::mutex mutex;
    const BleCallResult r = backend.watchAdvertisements(200, [&](const BleAdvertisement &ad) {
        if (returned.load())
            ++late;
        ++seen;
        std::lock_guard lock(mutex);
        addresses.insert(ad.address);
    });
    returned.store(true);
    QVERIFY(r.ok);
    QVERIFY(seen.load() > 0);

    // The devices go on advertising: a second watch hears them while the first stays silent.
    std::atomic<int> second{0};
    std::thread watcher([&] { backend.watchAdvertisements(300, [&](const BleAdvertisement &) { ++second; }); });
    // With eight devices, more than eight advertisements mean that at least one was heard twice.
    // The first watch's late counter is read after this, when a stray call has had time to happen.
    QTRY_VERIFY(second.load() > 8);
    watcher.join();
    QCOMPARE(late.load(), 0);
    std::lock_guard lock(mutex);
    QCOMPARE(addresses.size(), 8);
}

// Names and signal strengths follow scripts: two advertisements without a name and then the real
// one, and RSSI values used in turn and started over, so the third is -70 again.
void TestSimulatedBackend::advertisementsScriptNameAndRssi()
{
    SimulatedBackend backend;
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek 7"));
    sim->setEmptyNameAdvertisements(2);
    sim->setRssiScript({-70, -50});
    sim->setAddressType(BleAddressType::Random);
    sim->setAdvertisingIntervalMs(1);
    std::mutex mutex;
    QList<BleAdvertisement> heard;
    std::atomic<int> count{0};
    std::thread watcher([&] {
        backend.watchAdvertisements(60000, [&](const BleAdvertisement &ad) {
            {
                std::lock_guard lock(mutex);
                heard.append(ad);
            }
            if (++count == 4)
                backend.cancelAll();
        });
    });
    QTRY_VERIFY(count.load() >= 4);
    watcher.join();
    std::lock_guard lock(mutex);
    QVERIFY(heard[0].localName.isEmpty());
    QVERIFY(heard[1].localName.isEmpty());
    QCOMPARE(heard[2].localName, QStringLiteral("Vek 7"));
    QCOMPARE(heard[0].rssi, qint16(-70));
    QCOMPARE(heard[1].rssi, qint16(-50));
    QCOMPARE(heard[2].rssi, qint16(-70));
    QCOMPARE(heard[0].addressType, int(BleAddressType::Random));

    // A new backend has no devices, so looking up the same address fails there.
    const BleLookupResult lookup = SimulatedBackend().lookupDevice(kAddress, 1000);
    QVERIFY(!lookup.ok);
    QCOMPARE(lookup.error, QStringLiteral("0X00000000"));
}

void TestSimulatedBackend::noNotificationAfterUnsubscribe()
{
    // Answers of many requests are still on their way when the subscriber goes.
    Connected c;
    // On the heap so that it can be destroyed in the middle of the test: a delivery after the
    // unsubscribe would write to freed memory as well as raise the late counter.
    auto owner = std::make_unique<Collector>();
    std::atomic<bool> gone{false};
    std::atomic<int> late{0};
    const BleSubscribeResult sub = c.device->subscribe(2, [&, raw = owner.get()](const QByteArray &b) {
        if (gone.load())
            ++late;
        raw->add(b);
    });
    QVERIFY(sub.ok);
    for (int i = 0; i < 20; ++i)
        QVERIFY(c.send(BleProtocol::buildRcRequest()).ok);
    QTRY_VERIFY(owner->byteCount() > 0);
    c.device->unsubscribe(sub.token);
    // Set after unsubscribe() has returned. A callback that finishes while unsubscribe() is still
    // running is allowed and must not count as late.
    gone.store(true);
    owner.reset();
    // The other subscriber receives everything, so all deliveries have run.
    QTRY_COMPARE(c.collector.frameCount(), 20);
    QCOMPARE(late.load(), 0);
}

void TestSimulatedBackend::unsubscribeInsideCallback_data()
{
    QTest::addColumn<bool>("insideWrite");
    QTest::newRow("delivery thread") << false;
    QTest::newRow("writing thread") << true;
}

// Ending a subscription from its own callback must not deadlock, whichever thread delivers. The
// answer comes in five chunks, yet the callback runs once, while the other subscriber still
// receives the whole frame.
void TestSimulatedBackend::unsubscribeInsideCallback()
{
    QFETCH(bool, insideWrite);
    Connected c;
    c.sim->setAnswersInsideWrite(insideWrite);
    std::atomic<int> calls{0};
    std::atomic<quint64> token{0};
    const BleSubscribeResult sub = c.device->subscribe(2, [&](const QByteArray &) {
        ++calls;
        c.device->unsubscribe(token.load());
    });
    // The callback needs the token, which exists only after subscribe() returns. It is stored
    // before the request is written, so the first delivery finds it set.
    token.store(sub.token);
    QVERIFY(c.send(BleProtocol::buildRcRequest()).ok);
    QTRY_COMPARE(c.collector.frameCount(), 1);
    QCOMPARE(calls.load(), 1);
}

// Lets the last reference to a device go inside that device's own notification callback, so the
// device is destroyed on the delivering side while the call is still running.
void TestSimulatedBackend::lastDeviceReleasedByItsCallback()
{
    auto backend = std::make_unique<SimulatedBackend>();
    auto sim = backend->addDevice(kAddress, QStringLiteral("Vek 7"));
    // Gives the test thread time to move the device into the holder and drop the backend before
    // the first chunk arrives.
    sim->setLatencyMs(20);
    struct Holder
    {
        std::mutex mutex;
        std::shared_ptr<BleDevice> device;
    };
    // The callback shares ownership of the holder, and the holder will own the device that keeps
    // the callback. The callback breaks this circle by taking the device out.
    auto holder = std::make_shared<Holder>();
    std::atomic<bool> released{false};
    std::shared_ptr<BleDevice> device = backend->openById(sim->deviceId(), 1000).device;
    QVERIFY(device);
    QVERIFY(device->subscribe(2, [holder, &released](const QByteArray &) {
        // The device is moved out under the lock and released after it, so its destructor does not
        // run with the mutex held. The captured flag is used afterwards, so the callback itself
        // has to survive until it returns.
        std::shared_ptr<BleDevice> last;
        {
            std::lock_guard lock(holder->mutex);
            last = std::move(holder->device);
        }
        last.reset();
        released.store(true);
    }).ok);
    QVERIFY(device->write(1, BleProtocol::buildRcRequest(), false, 1000).ok);
    {
        std::lock_guard lock(holder->mutex);
        holder->device = std::move(device);
    }
    // The backend goes first; the open device alone keeps the simulator running.
    backend.reset();
    QTRY_VERIFY(released.load());
}

// The mask says which ways of opening succeed, one bit for each. The name auto_ has its underscore
// because auto is a keyword.
void TestSimulatedBackend::openWays_data()
{
    QTest::addColumn<unsigned>("ways");
    QTest::addColumn<bool>("byId");
    QTest::addColumn<bool>("auto_");
    QTest::addColumn<bool>("publicType");
    QTest::addColumn<bool>("randomType");
    using S = SimulatedVekBleDevice;
    QTest::newRow("all") << unsigned(S::AllOpenWays) << true << true << true << true;
    QTest::newRow("id only") << unsigned(S::OpenById) << true << false << false << false;
    // Allowing the random type does not make an unspecified type work: that way has a bit of its
    // own.
    QTest::newRow("random only") << unsigned(S::OpenByAddressRandom) << false << false << false << true;
    QTest::newRow("none") << 0u << false << false << false << false;
}

void TestSimulatedBackend::openWays()
{
    QFETCH(unsigned, ways);
    QFETCH(bool, byId);
    QFETCH(bool, auto_);
    QFETCH(bool, publicType);
    QFETCH(bool, randomType);
    SimulatedBackend backend;
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek 7"));
    sim->setOpenWays(ways);
    QCOMPARE(sim->deviceId(), QStringLiteral("sim:00A1B2C3D4E5"));
    const BleOpenResult id = backend.openById(sim->deviceId(), 1000);
    QCOMPARE(bool(id.device), byId);
    if (!byId)
        QCOMPARE(id.error, QStringLiteral("0X00000000"));
    QCOMPARE(bool(backend.openByAddress(kAddress, BleAddressType::Unspecified, 1000).device), auto_);
    QCOMPARE(bool(backend.openByAddress(kAddress, BleAddressType::Public, 1000).device), publicType);
    QCOMPARE(bool(backend.openByAddress(kAddress, BleAddressType::Random, 1000).device), randomType);
    QVERIFY(!backend.openById(QStringLiteral("sim:000000000000"), 1000).device);
}

// Separates a query that is answered from one the system does not offer: supported becomes false,
// with an error code, and no id is reported.
void TestSimulatedBackend::unsupportedQueries()
{
    SimulatedBackend backend;
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek 7"));
    BleIdsResult ids = backend.findDeviceIds(kAddress, BleAddressType::Public, 1000);
    QVERIFY(ids.ok);
    QCOMPARE(ids.ids, QStringList{sim->deviceId()});

    std::atomic<int> reported{0};
    ids = backend.watchDeviceIds(kAddress, BleAddressType::Public, 50, [&](const QString &id) {
        QCOMPARE(id, sim->deviceId());
        ++reported;
    });
    QVERIFY(ids.ok);
    // The watch reports a device once during its 50 ms, not repeatedly as advertisements do.
    QCOMPARE(reported.load(), 1);

    sim->setIdQuerySupported(false);
    sim->setDeviceWatchSupported(false);
    ids = backend.findDeviceIds(kAddress, BleAddressType::Public, 1000);
    QVERIFY(!ids.supported);
    QCOMPARE(ids.error, QStringLiteral("0X80004001"));
    ids = backend.watchDeviceIds(kAddress, BleAddressType::Public, 60000, [&](const QString &) { ++reported; });
    QVERIFY(!ids.supported);
    QCOMPARE(reported.load(), 1);
}

// The script lists the status for each pairing attempt in turn. A refused confirmation overrides
// it, a shown PIN needs no consent, and request kind 0 means that the handler is not called.
void TestSimulatedBackend::pairing_data()
{
    QTest::addColumn<QList<int>>("script");
    QTest::addColumn<unsigned>("requestKind");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("pairedAfter");
    using namespace BlePairingStatus;
    QTest::newRow("confirm accepted") << QList<int>{Paired} << unsigned(BlePairingKind::ConfirmOnly) << true
                                      << int(Paired) << true;
    QTest::newRow("confirm refused") << QList<int>{Paired} << unsigned(BlePairingKind::ConfirmOnly) << false
                                     << int(RejectedByHandler) << false;
    QTest::newRow("pin shown needs no accept") << QList<int>{Paired} << unsigned(BlePairingKind::DisplayPin) << false
                                               << int(Paired) << true;
    QTest::newRow("scripted failure") << QList<int>{AuthenticationTimeout, Paired}
                                      << unsigned(BlePairingKind::ConfirmPinMatch) << true
                                      << int(AuthenticationTimeout) << false;
    QTest::newRow("already paired") << QList<int>{AlreadyPaired} << 0u << false << int(AlreadyPaired) << true;
}

void TestSimulatedBackend::pairing()
{
    QFETCH(QList<int>, script);
    QFETCH(unsigned, requestKind);
    QFETCH(bool, accept);
    QFETCH(int, status);
    QFETCH(bool, pairedAfter);
    SimulatedBackend backend;
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek 7"));
    sim->setPairingStatuses(script);
    sim->setPairingRequest(requestKind, QStringLiteral("123456"));
    const QString id = sim->deviceId();
    QVERIFY(!backend.pairingInfo(id, 1000).paired);

    BlePairingRequest seen;
    // Plain variables are enough although the handler runs on another thread, because pair()
    // returns after the handler has finished.
    QThread *requestThread = nullptr;
    const unsigned offered = BlePairingKind::ConfirmOnly | BlePairingKind::DisplayPin | BlePairingKind::ConfirmPinMatch;
    const BlePairResult r = backend.pair(id, true, offered, BleProtectionLevel::EncryptionAndAuthentication,
                                         [&](const BlePairingRequest &request) {
                                             seen = request;
                                             requestThread = QThread::currentThread();
                                             return accept;
                                         },
                                         1000);
    QVERIFY(r.ok);
    QCOMPARE(r.status, status);
    // Encryption is reported in every row although a higher level was requested, so a caller must
    // read the level reached instead of assuming the one it asked for.
    QCOMPARE(r.protectionUsed, int(BleProtectionLevel::Encryption));
    QCOMPARE(seen.kind, requestKind);
    if (requestKind) {
        QCOMPARE(seen.pin, QStringLiteral("123456"));
        QVERIFY(requestThread != QThread::currentThread());
    }
    // Read before the second attempt below, whose success would change the paired state.
    QCOMPARE(backend.pairingInfo(id, 1000).paired, pairedAfter);
    // Applies to the timeout row: the second attempt takes the next script entry, Paired, even
    // without a handler.
    if (script.size() > 1)
        QCOMPARE(backend.pair(id, false, 0, BleProtectionLevel::NoLevel, {}, 1000).status, script[1]);
    QVERIFY(backend.unpair(id, 1000).ok);
    QVERIFY(!backend.pairingInfo(id, 1000).paired);
    QCOMPARE(backend.pairingInfo(QStringLiteral("sim:nothing"), 1000).error, QStringLiteral("0X80070490"));
}

// Nothing makes the watcher start before cancelAll(), so cancelling has to work for a wait already
// running and for one that begins later. It also lasts: opening a device that exists still fails
// afterwards with the timeout text.
void TestSimulatedBackend::cancelEndsWaits()
{
    SimulatedBackend backend;
    backend.addDevice(kAddress, QStringLiteral("Vek 7"));
    std::atomic<bool> done{false};
    // Starts as ok, so the check below proves that the watch wrote a failure. It is read after
    // join(), which makes a lock unnecessary.
    BleCallResult result{true, QString()};
    std::thread watcher([&] {
        // Ten minutes is beyond the five minutes Qt Test allows a test function by default, so a
        // wait that ignored the cancel could not pass unnoticed.
        result = backend.watchAdvertisements(600000, [](const BleAdvertisement &) {});
        done.store(true);
    });
    backend.cancelAll();
    QTRY_VERIFY(done.load());
    watcher.join();
    QVERIFY(backend.cancelled());
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QString::fromLatin1(BleText::WaitTimedOut));
    QCOMPARE(backend.openById(QStringLiteral("sim:00A1B2C3D4E5"), 1000).error, QString::fromLatin1(BleText::WaitTimedOut));
    QVERIFY(!backend.watchDeviceIds(kAddress, 0, 600000, {}).ok);
}

// Upper and lower case are treated alike, and a name that is unknown or has no backend behind it
// gives the one called none. An empty string in a row stands for an unset variable.
void TestSimulatedBackend::factorySelects_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("available");
    QTest::newRow("sim") << "sim" << "sim" << true;
    QTest::newRow("none") << "none" << "none" << false;
    QTest::newRow("upper case") << "SIM" << "sim" << true;
    QTest::newRow("qt without the system backend") << "qt" << "none" << false;
    QTest::newRow("unset without the system backend") << "" << "none" << false;
    QTest::newRow("unknown") << "radio" << "none" << false;
}

void TestSimulatedBackend::factorySelects()
{
    QFETCH(QString, variable);
    QFETCH(QString, name);
    QFETCH(bool, available);
    if (variable.isEmpty())
        qunsetenv("MEROVAN_BLE_BACKEND");
    else
        qputenv("MEROVAN_BLE_BACKEND", variable.toUtf8());
    const std::unique_ptr<BleBackend> backend = BleBackendFactory::create();
    QCOMPARE(backend->name(), name);
    QCOMPARE(backend->available(), available);
    QCOMPARE(backend->unavailableReason().isEmpty(), available);
    // The variable belongs to the whole process, so it is removed again; the explicit name given
    // to create() below is then the sole choice in play.
    qunsetenv("MEROVAN_BLE_BACKEND");

    // An installed system backend wins by default only while it has an adapter.
    BleBackendFactory::setSystemBackendMaker([] {
        return std::unique_ptr<BleBackend>(std::make_unique<UnavailableBackend>(QStringLiteral("No adapter")));
    });
    // Asking for qt by name returns what the maker built even without an adapter; the reason text
    // identifies it.
    const std::unique_ptr<BleBackend> fallback = BleBackendFactory::create(QStringLiteral("qt"));
    QCOMPARE(fallback->unavailableReason(), QStringLiteral("No adapter"));
    // The maker stays installed after the test function ends, so it is cleared for the following
    // rows, which expect no system backend.
    BleBackendFactory::setSystemBackendMaker({});
}

// Each call gets a ten-minute limit and has to fail without using it. The counter shows that
// neither the advertisement callback nor the pairing handler was run.
void TestSimulatedBackend::unavailableFailsEveryCall()
{
    UnavailableBackend backend(QStringLiteral("No adapter"));
    int calls = 0;
    QCOMPARE(backend.watchAdvertisements(600000, [&](const BleAdvertisement &) { ++calls; }).error,
             QStringLiteral("No adapter"));
    QCOMPARE(backend.openById(QStringLiteral("x"), 600000).error, QStringLiteral("No adapter"));
    QVERIFY(!backend.openByAddress(kAddress, 2, 600000).device);
    QVERIFY(!backend.findDeviceIds(kAddress, 2, 600000).supported);
    QVERIFY(!backend.watchDeviceIds(kAddress, 2, 600000, {}).ok);
    QVERIFY(!backend.lookupDevice(kAddress, 600000).ok);
    QVERIFY(!backend.pairingInfo(QStringLiteral("x"), 600000).ok);
    QVERIFY(!backend.unpair(QStringLiteral("x"), 600000).ok);
    QCOMPARE(backend.pair(QStringLiteral("x"), true, 1, 0, [&](const BlePairingRequest &) { return ++calls > 0; }, 600000)
                 .error,
             QStringLiteral("No adapter"));
    QCOMPARE(calls, 0);
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output is included at the end, after
// the full declaration; without it the meta-object code would be missing at link time.
MEROVAN_TEST_GUILESS_MAIN(TestSimulatedBackend)
#include "tst_simulatedbackend.moc"
