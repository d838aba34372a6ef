/*
 * Checks how a device is opened by trying one way after another until one works: the scan id, the
 * address with an automatic type, the address with a definite type, and last the ids found by a
 * query, with a watcher as its fallback. Each test sets on the simulated device which ways may
 * succeed, calls the opening routine and compares the TX and RX lines collected in the result.
 * When all ways fail, the result's error joins their texts in the order tried, so both log and
 * error reveal the path taken. Timing must be set on the backend before the call, except where the
 * default waits are the subject.
 */
#include "teststart.h"
#include "blebackend.h"
#include "bleoperationstesting.h"
#include "bletext.h"
#include "bluetoothopen.h"
#include "simulatedbackend.h"
#include "unavailablebackend.h"

#include <QTest>

#include <mutex>

using namespace BleOperationsTesting;
using OpenWay = SimulatedVekBleDevice::OpenWay;

namespace {

constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

// Expected text for a way that ended without a device: it is built from the success code, because
// the call itself did not fail, it just found nothing to open.
QString noDevice()
{
    return hresultText(long(BleText::CodeOk));
}

// Records the timeouts it is asked for and lets a test replace the id list; the device
// watcher is asked for its time but runs briefly.
class RecordingBackend : public SimulatedBackend
{
public:
    // Guards the three lists of recorded times. The tests read them without it, after the opening
    // routine has returned.
    std::mutex mutex;
    QList<int> openTimeouts;
    QList<int> findTimeouts;
    QList<int> watchDurations;
    // When true, findDeviceIds answers with ids instead of asking the simulation. Both fields are
    // read without the lock, so set them before the call under test. The watcher ignores them and
    // still reports the simulated devices.
    bool replaceIds = false;
    BleIdsResult ids;

    BleOpenResult openById(const QString &deviceId, int timeoutMs) override
    {
        // Recorded before the call is passed on, so attempts that fail are counted as well.
        note(openTimeouts, timeoutMs);
        return SimulatedBackend::openById(deviceId, timeoutMs);
    }
    BleOpenResult openByAddress(quint64 address, int addressType, int timeoutMs) override
    {
        note(openTimeouts, timeoutMs);
        return SimulatedBackend::openByAddress(address, addressType, timeoutMs);
    }
    BleIdsResult findDeviceIds(quint64 address, int addressType, int timeoutMs) override
    {
        note(findTimeouts, timeoutMs);
        // The replaced answer comes back at once, whatever the timeout, which lets a test play out
        // a timed-out query without waiting for it.
        return replaceIds ? ids : SimulatedBackend::findDeviceIds(address, addressType, timeoutMs);
    }
    BleIdsResult watchDeviceIds(quint64 address, int addressType, int durationMs, DeviceIdCallback callback) override
    {
        note(watchDurations, durationMs);
        // The requested duration has been recorded above; the simulation is given 1 ms in its
        // place, so a default of several seconds costs no test time.
        return SimulatedBackend::watchDeviceIds(address, addressType, 1, std::move(callback));
    }

private:
    // Takes the list by reference so that one lock and one append serve all three lists, including
    // for calls from different threads.
    void note(QList<int> &list, int value)
    {
        std::lock_guard lock(mutex);
        list.append(value);
    }
};

} // namespace

// Qt Test calls a slot named with _data first and then runs the slot of the same name once for
// each row it added.
class TestBluetoothOpen : public QObject
{
    Q_OBJECT

private slots:
    void everyWayFails_data();
    void everyWayFails();
    void firstWayThatWorks_data();
    void firstWayThatWorks();
    void atMostSixListedIds();
    void listTimeoutFallsBackToWatcher();
    void withoutIdQueries();
    void watcherIdsUnique();
    void waitsOfTheWays();
    void deviceInformationAndAccess();
    void unavailableBackend();
};

void TestBluetoothOpen::everyWayFails_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withId");
    QTest::addColumn<QStringList>("tries");
    QTest::addColumn<QString>("error");

    // arg() replaces every %1 in a text, so one argument fills all the entries of an error below.
    const QString t = noDevice();
    // Ends at id= because the test cuts the id off the logged line before comparing.
    const QString listed = QStringLiteral("TX CONNECT via=DeviceId index=0 id=");
    // Type 2 tries both public and random. The seven tries yield five error entries, since a try
    // with a listed id is not named separately but counts towards the AQS entry of its type.
    QTest::newRow("unknown type")
        << 2 << false
        << QStringList{QStringLiteral("TX CONNECT type=Auto"), QStringLiteral("TX CONNECT type=Public"),
                       QStringLiteral("TX CONNECT type=Random"), QStringLiteral("TX CONNECT via=AQS type=Public"), listed,
                       QStringLiteral("TX CONNECT via=AQS type=Random"), listed}
        << QStringLiteral("Auto:%1; Public:%1; Random:%1; AQS Public:%1; AQS Random:%1").arg(t);
    // Type 0 leaves out both random ways, and a scan id puts one more try in front of the others.
    QTest::newRow("public, with a scan id")
        << 0 << true
        << QStringList{QStringLiteral("TX CONNECT via=ScanId"), QStringLiteral("TX CONNECT type=Auto"),
                       QStringLiteral("TX CONNECT type=Public"), QStringLiteral("TX CONNECT via=AQS type=Public"), listed}
        << QStringLiteral("ScanId:%1; Auto:%1; Public:%1; AQS Public:%1").arg(t);
    // Type 1 still starts with the automatic try and then keeps to random, in the address try as
    // in the query.
    QTest::newRow("random")
        << 1 << false
        << QStringList{QStringLiteral("TX CONNECT type=Auto"), QStringLiteral("TX CONNECT type=Random"),
                       QStringLiteral("TX CONNECT via=AQS type=Random"), listed}
        << QStringLiteral("Auto:%1; Random:%1; AQS Random:%1").arg(t);
}

void TestBluetoothOpen::everyWayFails()
{
    QFETCH(int, type);
    QFETCH(bool, withId);
    QFETCH(QStringList, tries);
    QFETCH(QString, error);

    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    // With no open way allowed the device is still found by the id query, which is why the
    // listed-id tries appear in the log.
    sim->setOpenWays(0);

    BluetoothConnectResult result;
    const auto device = openWindowsBluetoothLeDevice(backend, kAddress, type, withId ? sim->deviceId() : QString(), result);
    QVERIFY(!device);
    QStringList sent = linesStartingWith(result.log, QStringLiteral("TX CONNECT"));
    // Shortens listed-id lines to end just after id=, three characters past the start of the
    // match. The search is case-sensitive, so the Id in DeviceId is not taken for it.
    for (QString &line : sent) {
        if (line.startsWith(QLatin1String("TX CONNECT via=DeviceId")))
            line = line.left(line.indexOf(QLatin1String("id=")) + 3);
    }
    // Compares the full list, so an extra, missing or reordered try fails.
    QCOMPARE(sent, tries);
    QCOMPARE(result.error, error);
}

void TestBluetoothOpen::firstWayThatWorks_data()
{
    QTest::addColumn<unsigned>("ways");
    QTest::addColumn<bool>("withId");
    QTest::addColumn<QString>("last");

    QTest::newRow("scan id") << unsigned(OpenWay::AllOpenWays) << true << QStringLiteral("TX CONNECT via=ScanId");
    QTest::newRow("auto") << unsigned(OpenWay::AllOpenWays) << false << QStringLiteral("TX CONNECT type=Auto");
    // Only the random address way works here, so the scan id, automatic and public tries must fail
    // first even though an id was given.
    QTest::newRow("random") << unsigned(OpenWay::OpenByAddressRandom) << true << QStringLiteral("TX CONNECT type=Random");
    // Opening by id works but no scan id is given, so the device is reached only after the address
    // ways have failed and the query has supplied its id.
    QTest::newRow("listed id") << unsigned(OpenWay::OpenById) << false
                               << QStringLiteral("TX CONNECT via=DeviceId index=0 id=");
}

void TestBluetoothOpen::firstWayThatWorks()
{
    QFETCH(unsigned, ways);
    QFETCH(bool, withId);
    QFETCH(QString, last);

    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setOpenWays(ways);
    BluetoothConnectResult result;
    // Type 2 keeps both the public and random ways in play, so a row's outcome depends on its
    // allowed ways and on the scan id.
    const auto device = openWindowsBluetoothLeDevice(backend, kAddress, 2, withId ? sim->deviceId() : QString(), result);
    QVERIFY(device);
    QCOMPARE(device->address(), kAddress);
    // The successful try must be the last line: no further way is started after it. A prefix is
    // compared because the listed-id line goes on with the id.
    QVERIFY(lineTexts(result.log).last().startsWith(last));
}

void TestBluetoothOpen::atMostSixListedIds()
{
    RecordingBackend backend;
    backend.setTiming(fastTiming());
    backend.addDevice(kAddress, QStringLiteral("Vek"))->setOpenWays(0);
    backend.replaceIds = true;
    backend.ids.ok = true;
    // Eight ids are offered, but just the first six, index 0 to 5, are tried. The log still
    // reports ids=8, the number found.
    for (int i = 0; i < 8; ++i)
        backend.ids.ids.append(QStringLiteral("id%1").arg(i));

    BluetoothConnectResult result;
    // Calls the query step directly, so the error is the bare text without the AQS Public label
    // that the full sequence puts before it. Six failed tries leave that text once.
    QVERIFY(!openWindowsBluetoothLeDeviceFromAqs(backend, kAddress, 0, result));
    QStringList expected;
    for (int i = 0; i < 6; ++i)
        expected.append(QStringLiteral("TX CONNECT via=DeviceId index=%1 id=id%1").arg(i));
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("TX CONNECT via=DeviceId")), expected);
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX CONNECT ids=8")));
    QCOMPARE(result.error, noDevice());

    // An empty list.
    backend.ids.ids.clear();
    BluetoothConnectResult none;
    QVERIFY(!openWindowsBluetoothLeDeviceFromAqs(backend, kAddress, 0, none));
    QCOMPARE(none.error, QStringLiteral("no DeviceInformation id"));
}

void TestBluetoothOpen::listTimeoutFallsBackToWatcher()
{
    const QString timedOut = QString::fromLatin1(BleText::WaitTimedOut);
    RecordingBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    // Opening by address is ruled out and no scan id is passed, so success depends on an id from
    // the query or the watcher. The query is made to time out, which leaves the watcher.
    sim->setOpenWays(OpenWay::OpenById);
    backend.replaceIds = true;
    backend.ids.error = timedOut;

    BluetoothConnectResult result;
    const auto device = openWindowsBluetoothLeDevice(backend, kAddress, 0, QString(), result);
    QVERIFY(device);
    const QStringList texts = lineTexts(result.log);
    QVERIFY(texts.contains(QStringLiteral("RX CONNECT findAll=%1").arg(timedOut)));
    QVERIFY(texts.contains(QStringLiteral("TX CONNECT watcher=start")));
    QVERIFY(texts.contains(QStringLiteral("RX CONNECT watcherIds=1")));
    QCOMPARE(texts.last(), QStringLiteral("TX CONNECT via=WatcherId index=0"));

    // No id from the watcher: the list's timeout text stands for the way.
    RecordingBackend empty;
    empty.setTiming(fastTiming());
    empty.replaceIds = true;
    empty.ids.error = timedOut;
    BluetoothConnectResult failed;
    QVERIFY(!openWindowsBluetoothLeDevice(empty, kAddress, 1, QString(), failed));
    QVERIFY(lineTexts(failed.log).contains(QStringLiteral("RX CONNECT watcherIds=0")));
    // Two different texts: the address ways ended without a device, while the query way keeps the
    // timeout that sent it to the watcher.
    QCOMPARE(failed.error, QStringLiteral("Auto:%1; Random:%1; AQS Random:%2").arg(noDevice(), timedOut));
}

void TestBluetoothOpen::withoutIdQueries()
{
    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setOpenWays(0);
    // Both sources of ids are switched off, so after the query is refused the watcher is attempted
    // and refused too.
    sim->setIdQuerySupported(false);
    sim->setDeviceWatchSupported(false);

    BluetoothConnectResult result;
    QVERIFY(!openWindowsBluetoothLeDevice(backend, kAddress, 0, QString(), result));
    const QString unsupported = hresultText(long(BleText::CodeNotImplemented));
    // Only the end is compared, because the entries of the automatic and public tries come before
    // it.
    QVERIFY(result.error.endsWith(QStringLiteral("; AQS Public:%1").arg(unsupported)));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX CONNECT watcher error=%1").arg(unsupported)));
}

void TestBluetoothOpen::watcherIdsUnique()
{
    // The simulated watcher reports its device from its own thread and in its answer.
    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    BluetoothConnectResult result;
    // The same id arrives twice, through the callback and in the returned list, and must appear
    // once. The count is logged after the stop line, when both sources have been merged.
    const QStringList ids = collectWindowsBluetoothDeviceIdsWithWatcher(backend, kAddress, 0, result);
    QCOMPARE(ids, QStringList{sim->deviceId()});
    QCOMPARE(lineTexts(result.log),
             (QStringList{QStringLiteral("TX CONNECT watcher=start"), QStringLiteral("TX CONNECT watcher=stop"),
                          QStringLiteral("RX CONNECT watcherIds=1")}));
}

void TestBluetoothOpen::waitsOfTheWays()
{
    // The default waits, asked of the backend; nothing here waits for them.
    RecordingBackend backend;
    // All ways must fail, since a success would end the sequence and leave later waits unasked.
    // setTiming is deliberately not called, so the defaults apply.
    backend.addDevice(kAddress, QStringLiteral("Vek"))->setOpenWays(0);
    backend.replaceIds = true;
    backend.ids.error = QString::fromLatin1(BleText::WaitTimedOut);
    BluetoothConnectResult result;
    // The id matches no device, but being non-empty it is enough to have the scan id way tried.
    QVERIFY(!openWindowsBluetoothLeDevice(backend, kAddress, 2, QStringLiteral("unknown id"), result));
    // Scan id, auto, public, random, then the id the watcher reports for each type.
    QCOMPARE(backend.openTimeouts, QList<int>(6, 15000));
    // Type 2 queries once for public and once for random, and each timed-out query is followed by
    // one watch.
    QCOMPARE(backend.findTimeouts, (QList<int>{3000, 3000}));
    QCOMPARE(backend.watchDurations, (QList<int>{5000, 5000}));
}

void TestBluetoothOpen::deviceInformationAndAccess()
{
    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setPaired(true);
    sim->setAccessStatus(BleAccessStatus::DeniedByUser);

    BluetoothConnectResult result;
    // A successful lookup leaves the error empty. The failed one below sets it in the same result,
    // and neither adds a log line.
    const BlePairingInfo info = windowsDeviceInformationFromId(backend, sim->deviceId(), result);
    QVERIFY(info.ok);
    QVERIFY(info.paired);
    QVERIFY(result.error.isEmpty());
    QVERIFY(!windowsDeviceInformationFromId(backend, QStringLiteral("nothing"), result).ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(result.log.isEmpty());

    BluetoothConnectResult access;
    // Without a device there is nobody to ask, so the request is skipped and leaves no log line.
    requestBluetoothLeAccess(backend, nullptr, access);
    QVERIFY(access.log.isEmpty());
    // The scan id way works at once, so opening adds a single line, which mid(1) skips below.
    const auto device = openWindowsBluetoothLeDevice(backend, kAddress, 0, sim->deviceId(), access);
    QVERIFY(device);
    // A marker to show that a refusal is logged but does not touch the error: denied access is not
    // treated as a failed connection at this point.
    access.error = QStringLiteral("kept");
    requestBluetoothLeAccess(backend, device.get(), access);
    QCOMPARE(lineTexts(access.log).mid(1),
             (QStringList{QStringLiteral("TX ACCESS request"), QStringLiteral("RX ACCESS status=DeniedByUser")}));
    QCOMPARE(access.error, QStringLiteral("kept"));
}

void TestBluetoothOpen::unavailableBackend()
{
    // The reason given here becomes the whole error. It carries no label such as Auto, and the log
    // is empty, because the sequence ends before its first try.
    UnavailableBackend backend(QStringLiteral("no adapter"));
    BluetoothConnectResult result;
    QVERIFY(!openWindowsBluetoothLeDevice(backend, kAddress, 2, QString(), result));
    QCOMPARE(result.error, QStringLiteral("no adapter"));
    QVERIFY(result.log.isEmpty());
}

// The moc output must follow, as the Q_OBJECT class is defined in this source file.
MEROVAN_TEST_GUILESS_MAIN(TestBluetoothOpen)
#include "tst_bluetoothopen.moc"
