/*
 * Runs the Bluetooth scan functions against scripted and simulated backends and checks the
 * devices, labels, errors and log lines they produce. Advertisements go from a backend through the
 * callback of the scan into a BluetoothScanResult, and, where a BluetoothScanProgress is passed,
 * into a copy that another thread can read under its mutex. ScriptedBackend replays a fixed list
 * and returns at once, which suits exact log checks; HeldBackend keeps listening until a test
 * releases it or enough was heard. After listening, the scan looks up ids, and names for devices
 * that advertised none.
 */
#include "teststart.h"
#include "bleoperationstesting.h"
#include "bletext.h"
#include "bluetoothscan.h"
#include "simulatedbackend.h"
#include "unavailablebackend.h"

#include <QMutexLocker>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace BleOperationsTesting;

// Test data columns are stored through the meta type system, which has to know this list type
// before addColumn() and QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<BleAdvertisement>)

namespace {

constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;
// Must stay in step with kAddress: six bytes, highest first, in upper-case hex with the leading
// zero byte kept.
const QString kAddressText = QStringLiteral("00:A1:B2:C3:D4:E5");

// Two defaults stand for a missing field: rssi 1 means no signal strength and connectable -1 means
// no flag, while 0 and 1 mean no and yes. So ad("S", 0, -60) has a strength but no flag, and its
// log line ends after the name, without a conn part.
BleAdvertisement ad(const QString &name, int type = BleAddressType::Public, int rssi = 1, int connectable = -1,
                    quint64 address = kAddress)
{
    BleAdvertisement a;
    a.address = address;
    a.addressType = type;
    a.localName = name;
    a.hasRssi = rssi != 1;
    a.rssi = qint16(rssi);
    a.hasConnectable = connectable >= 0;
    a.connectable = connectable == 1;
    return a;
}

// Delivers a fixed list of advertisements from another thread, as the system does, and
// remembers how long it was asked to listen. `failWith` makes the listening fail afterwards.
class ScriptedBackend : public SimulatedBackend
{
public:
    QList<BleAdvertisement> script;
    QString failWith;
    // Stays -1 until the backend is asked to listen, so a scan that never listens cannot pass for
    // one with a valid time.
    std::atomic<int> listenedMs{-1};
    // A callback kept beyond the watch, as a faulty backend might.
    AdvertisementCallback kept;

    BleCallResult watchAdvertisements(int durationMs, AdvertisementCallback callback) override
    {
        // The time is noted but not waited for, so the test ends quickly whatever the scan asks
        // for.
        listenedMs = durationMs;
        std::thread sender([&] {
            for (const BleAdvertisement &a : std::as_const(script))
                callback(a);
        });
        // All advertisements are delivered, in script order, before this returns. The thread uses
        // the script and the callback by reference, so both have to outlive it.
        sender.join();
        kept = callback;
        // The failure is reported after the delivery, which gives a scan that has an error and
        // devices at the same time.
        if (!failWith.isEmpty())
            return {false, failWith};
        return {true, QString()};
    }
};

// Listens until released, or until every one of `devices` was heard `heardEach` times, so that
// a test can look at a running scan or wait for the advertisements it needs.
class HeldBackend : public SimulatedBackend
{
public:
    std::atomic<bool> released{false};
    // With devices left at 0 the hearing counts are ignored and just `released`, or a failing
    // watch, ends the listening.
    int devices = 0;
    int heardEach = 0;

    BleCallResult watchAdvertisements(int, AdvertisementCallback callback) override
    {
        // Wraps the callback of the scan to count by address. The inner block ends the lock before
        // the advertisement is passed on, so the scan's own code never runs while the count mutex
        // is held.
        auto counting = [this, callback](const BleAdvertisement &a) {
            {
                std::lock_guard lock(m_heardMutex);
                ++m_heard[a.address];
            }
            callback(a);
        };
        // Listens in slices of 10 ms and looks at the end conditions between them; the duration
        // the scan asked for is ignored. At least one slice is run, even when `released` was set
        // beforehand, and a failed slice ends the loop with its error.
        BleCallResult last;
        do
            last = SimulatedBackend::watchAdvertisements(10, counting);
        while (last.ok && !released && !heardEnough());
        return last;
    }

private:
    bool heardEnough()
    {
        std::lock_guard lock(m_heardMutex);
        // The hash has one entry per address, so its size is the number of different devices heard
        // so far. Without this check, a device not heard yet would go unnoticed, as it has no
        // count to compare.
        if (devices == 0 || m_heard.size() < devices)
            return false;
        for (int count : std::as_const(m_heard)) {
            if (count < heardEach)
                return false;
        }
        return true;
    }

    std::mutex m_heardMutex;
    QHash<quint64, int> m_heard;
};

} // namespace

class TestBluetoothScan : public QObject
{
    Q_OBJECT

private slots:
    void advertisementLines_data();
    void advertisementLines();
    void listeningTime_data();
    void listeningTime();
    void mergeRules();
    void namesAndIdsAfterListening();
    void progressWhileRunning();
    void unavailableBackend();
    void panelScanClearsErrorWhenDevicesFound();
    void logCountsDroppedLines();
    void lateCallbackTouchesNoFinishedScan();
    void classicEnumerationFindsNothing();
};

void TestBluetoothScan::advertisementLines_data()
{
    // Inputs are the advertisements in order of arrival; expected are the RX DEV lines they cause,
    // then the final label and address type of the one device.
    QTest::addColumn<QList<BleAdvertisement>>("ads");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("type");

    const QString a = kAddressText;
    // A newly learned name is reason enough for a second line, although strength, type and flag
    // are the same.
    QTest::newRow("nameless, then Sensor")
        << QList<BleAdvertisement>{ad(QString(), 0, -60, 1), ad(QStringLiteral("Sensor"), 0, -60, 1)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=<empty> conn=yes").arg(a),
                       QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=Sensor conn=yes").arg(a)}
        << QStringLiteral("Sensor (%1)").arg(a) << 0;
    // -63 is 3 dB from the logged -60 and writes nothing. -66 is just 3 dB from the value before
    // it but 6 dB from the logged one, so it gets a line; a slow drift is thus still seen.
    QTest::newRow("rssi compared with the last logged value")
        << QList<BleAdvertisement>{ad(QStringLiteral("S"), 0, -60), ad(QStringLiteral("S"), 0, -63),
                                   ad(QStringLiteral("S"), 0, -66)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=S").arg(a),
                       QStringLiteral("RX DEV addr=%1 type=Public rssi=-66dBm name=S").arg(a)}
        << QStringLiteral("S (%1)").arg(a) << 0;
    QTest::newRow("a step of exactly 5 dB writes nothing")
        << QList<BleAdvertisement>{ad(QStringLiteral("S"), 0, -60), ad(QStringLiteral("S"), 0, -55)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=S").arg(a)}
        << QStringLiteral("S (%1)").arg(a) << 0;
    // Missing values leave their part out of the line, with no rssi and no conn, while a missing
    // name and type are written as <empty> and Unknown.
    QTest::newRow("no type, no flag, no rssi")
        << QList<BleAdvertisement>{ad(QString(), BleAddressType::Unspecified)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Unknown name=<empty>").arg(a)}
        << QStringLiteral("Unnamed LE device (%1)").arg(a) << 2;
    // The types go 2, 1, 2. The step to 1 writes a line with Random; the step back to unknown
    // writes none, and the device keeps type 1.
    QTest::newRow("a later type writes a line and sticks")
        << QList<BleAdvertisement>{ad(QStringLiteral("S"), 2, 1, 0), ad(QStringLiteral("S"), 1, 1, 0),
                                   ad(QStringLiteral("S"), 2, 1, 0)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Unknown name=S conn=no").arg(a),
                       QStringLiteral("RX DEV addr=%1 type=Random name=S conn=no").arg(a)}
        << QStringLiteral("S (%1)").arg(a) << 1;
    // Neither the nameless advertisement nor "  Vek " counts as a change: the known name is kept,
    // and spaces around a name are removed before it is compared.
    QTest::newRow("an advertised name survives nameless advertisements")
        << QList<BleAdvertisement>{ad(QStringLiteral("Vek"), 0), ad(QString(), 0), ad(QStringLiteral("  Vek "), 0)}
        << QStringList{QStringLiteral("RX DEV addr=%1 type=Public name=Vek").arg(a)}
        << QStringLiteral("Vek (%1)").arg(a) << 0;
}

void TestBluetoothScan::advertisementLines()
{
    QFETCH(QList<BleAdvertisement>, ads);
    QFETCH(QStringList, lines);
    QFETCH(QString, label);
    QFETCH(int, type);

    ScriptedBackend backend;
    backend.setTiming(fastTiming());
    backend.script = ads;
    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, 50);

    // The log also has lines for the scan itself and for the lookups, so it is narrowed to the
    // advertisement lines before the exact comparison.
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX DEV")), lines);
    QCOMPARE(result.devices.size(), 1);
    QCOMPARE(result.devices[0].address, kAddressText);
    QCOMPARE(result.devices[0].label, label);
    QCOMPARE(result.devices[0].addressType, type);
    QVERIFY(result.error.isEmpty());
}

void TestBluetoothScan::listeningTime_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("listened");
    // Requests under 500 ms, negative ones included, are raised to 500; 500 itself and longer
    // times pass unchanged.
    QTest::newRow("300 listens 500") << 300 << 500;
    QTest::newRow("500") << 500 << 500;
    QTest::newRow("2500") << 2500 << 2500;
    QTest::newRow("negative") << -1 << 500;
}

void TestBluetoothScan::listeningTime()
{
    QFETCH(int, requested);
    QFETCH(int, listened);
    ScriptedBackend backend; // the backend's own waits: listening is not really waited for here
    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, requested);
    QCOMPARE(backend.listenedMs.load(), listened);

    ScriptedBackend panel;
    // The panel scan chooses its own time, 2500 ms, and takes a null progress pointer when nobody
    // reads along.
    scanWindowsBluetoothDevices(panel, QSharedPointer<BluetoothScanProgress>());
    QCOMPARE(panel.listenedMs.load(), 2500);
}

void TestBluetoothScan::mergeRules()
{
    BluetoothScanResult result;
    // The fields are address, label, address type and device id. The first four calls name one
    // device, since upper and lower case are the same address. Its type goes 2, 1, 1, 0: an
    // unknown type never replaces a known one, but a later known type does. "Sensor (x)" replaces
    // the unnamed label and then stays, and the empty ids do not erase "id1".
    addBluetoothScanResult(result, {QStringLiteral("aa:bb:cc:dd:ee:ff"), QStringLiteral("Unnamed LE device (x)"), 2, {}});
    addBluetoothScanResult(result, {QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Sensor (x)"), 1, QStringLiteral("id1")});
    addBluetoothScanResult(result, {QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("Other (x)"), 2, QString()});
    addBluetoothScanResult(result, {QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("unnamed again"), 0, QString()});
    // An entry without a label is dropped, even with a valid address.
    addBluetoothScanResult(result, {QStringLiteral("11:22:33:44:55:66"), QString(), 0, QString()});
    // Without an address there is nothing to match by, so two equal entries both stay. With the
    // merged device that makes the three expected below.
    addBluetoothScanResult(result, {QString(), QStringLiteral("No address"), 0, QString()});
    addBluetoothScanResult(result, {QString(), QStringLiteral("No address"), 0, QString()});

    QCOMPARE(result.devices.size(), 3);
    const BluetoothDeviceEntry &merged = result.devices[0];
    // The spelling of the first entry is kept; a later match does not rewrite it.
    QCOMPARE(merged.address, QStringLiteral("aa:bb:cc:dd:ee:ff"));
    QCOMPARE(merged.label, QStringLiteral("Sensor (x)"));
    QCOMPARE(merged.addressType, 0);
    QCOMPARE(merged.deviceId, QStringLiteral("id1"));
    QCOMPARE(result.devices[1].label, QStringLiteral("No address"));
    QCOMPARE(result.devices[2].label, QStringLiteral("No address"));
}

void TestBluetoothScan::namesAndIdsAfterListening()
{
    HeldBackend backend;
    backend.setTiming(fastTiming());
    backend.devices = 3;
    // Two is the least that works: the first advertisement of the sensor is nameless and the
    // second brings the name.
    backend.heardEach = 2;
    // Advertises its name after one nameless advertisement.
    auto sensor = backend.addDevice(kAddress, QStringLiteral("Sensor"));
    sensor->setEmptyNameAdvertisements(1);
    sensor->setAdvertisingIntervalMs(5);
    // A single fixed strength makes the exact RX DEV lines below predictable.
    sensor->setRssiScript({-60});
    // Never advertises its name; the system knows it.
    auto probe = backend.addDevice(0x0000000000B2ull, QStringLiteral("Probe"));
    // A count this high is never used up during the test, so the name can come from the lookup
    // alone.
    probe->setEmptyNameAdvertisements(1 << 30);
    probe->setAdvertisingIntervalMs(5);
    // No name anywhere.
    auto blank = backend.addDevice(0x0000000000C3ull, QString());
    blank->setAdvertisingIntervalMs(5);
    blank->setAddressType(BleAddressType::Random);

    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, 200);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.devices.size(), 3);

    const QString probeText = bluetoothAddressText(0xB2);
    const QString blankText = bluetoothAddressText(0xC3);
    // The order of the devices depends on which one is heard first, so they are looked up by
    // address and not by index.
    QHash<QString, BluetoothDeviceEntry> byAddress;
    for (const BluetoothDeviceEntry &entry : std::as_const(result.devices))
        byAddress.insert(entry.address, entry);
    QCOMPARE(byAddress.value(kAddressText).label, QStringLiteral("Sensor (%1)").arg(kAddressText));
    QCOMPARE(byAddress.value(kAddressText).deviceId, sensor->deviceId());
    QCOMPARE(byAddress.value(probeText).label, QStringLiteral("Probe (%1)").arg(probeText));
    QCOMPARE(byAddress.value(blankText).label, QStringLiteral("Unnamed LE device (%1)").arg(blankText));
    QCOMPARE(byAddress.value(blankText).addressType, 1);

    const QStringList texts = lineTexts(result.log);
    QCOMPARE(texts.first(), QStringLiteral("TX SCAN start"));
    QVERIFY(texts.contains(QStringLiteral("RX SCAN started")));
    QVERIFY(texts.contains(QStringLiteral("TX SCAN stop")));
    QVERIFY(texts.contains(QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=<empty> conn=yes").arg(kAddressText)));
    QVERIFY(texts.contains(QStringLiteral("RX DEV addr=%1 type=Public rssi=-60dBm name=Sensor conn=yes").arg(kAddressText)));
    // The id is looked up for each device, with or without an advertised name, and the request and
    // its answer are both logged.
    for (const QString &address : {kAddressText, probeText, blankText}) {
        QVERIFY(texts.contains(QStringLiteral("TX ID addr=%1").arg(address)));
        QVERIFY(texts.contains(QStringLiteral("RX ID addr=%1 ok").arg(address)));
    }
    QVERIFY(texts.contains(QStringLiteral("RX NAME addr=%1 name=Probe").arg(probeText)));
    QVERIFY(texts.contains(QStringLiteral("RX NAME addr=%1 name=<empty>").arg(blankText)));
    // A label that carried an advertised name is not looked up by name.
    QVERIFY(!texts.join(QLatin1Char('\n')).contains(QStringLiteral("RX NAME addr=%1").arg(kAddressText)));
}

void TestBluetoothScan::progressWhileRunning()
{
    // No device count is set, so the scan keeps running until `released` is set, and the checks in
    // between see it unfinished.
    HeldBackend backend;
    backend.setTiming(fastTiming());
    auto sensor = backend.addDevice(kAddress, QStringLiteral("Sensor"));
    sensor->setEmptyNameAdvertisements(1 << 30);
    sensor->setAdvertisingIntervalMs(5);

    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    BluetoothScanResult result;
    // The thread writes `result`, which may be read just after the join; until then the test looks
    // at the progress object.
    std::thread scan([&] { result = scanWindowsBluetoothDevices(backend, progress); });

    // Devices and log are taken under one lock, so the pair belongs to the same moment of the
    // scan.
    auto copy = [&progress] {
        QMutexLocker lock(&progress->mutex);
        return std::make_pair(progress->devices, progress->log);
    };
    QTRY_VERIFY(!copy().first.isEmpty());
    const auto running = copy();
    // The simulated device has a name, but the lookup starts after the listening, so the running
    // scan still has the unnamed label. The finished scan has "Sensor".
    QCOMPARE(running.first[0].label, QStringLiteral("Unnamed LE device (%1)").arg(kAddressText));
    QVERIFY(lineTexts(running.second).contains(QStringLiteral("RX SCAN started")));
    QVERIFY(!lineTexts(running.second).contains(QStringLiteral("TX SCAN stop")));

    // Has to come before the join, which would otherwise wait for a scan that never ends.
    backend.released = true;
    scan.join();
    QCOMPARE(result.devices.size(), 1);
    QCOMPARE(result.devices[0].label, QStringLiteral("Sensor (%1)").arg(kAddressText));
    const auto finished = copy();
    // The last state of the progress must equal the returned result, so a reader that just polls
    // ends up with the same label and log.
    QCOMPARE(finished.first[0].label, result.devices[0].label);
    QCOMPARE(finished.second, result.log);
}

void TestBluetoothScan::unavailableBackend()
{
    UnavailableBackend backend(QStringLiteral("no adapter"));
    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, 300);
    // The error is a fixed text without the backend's own reason, and it is set before anything is
    // logged: not even the start line is written.
    QCOMPARE(result.error, QStringLiteral("INIT error=BLE runtime unavailable"));
    QVERIFY(result.log.isEmpty());
    QVERIFY(result.devices.isEmpty());

    // The first error of a scan stays.
    BluetoothScanResult earlier;
    earlier.error = QStringLiteral("first");
    scanWindowsBluetoothLeAdvertisements(backend, earlier, 300);
    QCOMPARE(earlier.error, QStringLiteral("first"));

    // The panel scan returns the error and also puts it into the progress, where a reader can find
    // it.
    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    const BluetoothScanResult panel = scanWindowsBluetoothDevices(backend, progress);
    QCOMPARE(panel.error, QStringLiteral("INIT error=BLE runtime unavailable"));
    QMutexLocker lock(&progress->mutex);
    QCOMPARE(progress->error, panel.error);
}

void TestBluetoothScan::panelScanClearsErrorWhenDevicesFound()
{
    ScriptedBackend backend;
    backend.setTiming(fastTiming());
    backend.failWith = QString::fromLatin1(BleText::WaitTimedOut);
    backend.script = {ad(QStringLiteral("S"), 0)};

    BluetoothScanResult plain;
    scanWindowsBluetoothLeAdvertisements(backend, plain, 50);
    // A failed watch puts the backend's text behind "SCAN error=" and skips the stop line, but the
    // device heard before the failure is kept.
    QCOMPARE(plain.error, QStringLiteral("SCAN error=%1").arg(backend.failWith));
    QVERIFY(!lineTexts(plain.log).contains(QStringLiteral("TX SCAN stop")));
    QCOMPARE(plain.devices.size(), 1);

    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    const BluetoothScanResult panel = scanWindowsBluetoothDevices(backend, progress);
    // With a device found, the panel scan returns no error, while the progress still holds the one
    // from listening.
    QVERIFY(panel.error.isEmpty());
    QCOMPARE(panel.devices.size(), 1);
    QMutexLocker lock(&progress->mutex);
    QCOMPARE(progress->error, plain.error);
}

void TestBluetoothScan::logCountsDroppedLines()
{
    ScriptedBackend backend;
    backend.setTiming(fastTiming());
    // Each step of 40 dB writes a line.
    for (int i = 0; i < 400; ++i)
        backend.script.append(ad(QStringLiteral("S"), 0, i % 2 ? -80 : -40));
    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    const BluetoothScanResult result = scanWindowsBluetoothDevices(backend, progress);

    // Start and started, 400 devices lines, stop, and the id lookup's two lines.
    QCOMPARE(result.logAppended, qint64(405));
    // The log keeps its newest 300 lines, while logAppended counts on. Of the 405 lines the oldest
    // 105 are gone: the two start lines and the advertisements 0 to 102. The first one left is
    // number 103, an odd one, hence the -80 in the line checked below.
    QCOMPARE(result.log.size(), 300);
    const QStringList texts = lineTexts(result.log);
    QCOMPARE(texts.first(), QStringLiteral("RX DEV addr=%1 type=Public rssi=-80dBm name=S").arg(kAddressText));
    // The scripted backend has no device to look up, so the id answer is empty. No name lookup
    // follows, because "S" was advertised.
    QCOMPARE(texts.last(), QStringLiteral("RX ID addr=%1 empty").arg(kAddressText));
    QMutexLocker lock(&progress->mutex);
    QCOMPARE(progress->logAppended, result.logAppended);
    QCOMPARE(progress->log, result.log);
}

void TestBluetoothScan::lateCallbackTouchesNoFinishedScan()
{
    ScriptedBackend backend;
    backend.setTiming(fastTiming());
    backend.script = {ad(QStringLiteral("S"), 0)};
    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    BluetoothScanResult result;
    scanWindowsBluetoothLeAdvertisements(backend, result, 50, progress);
    const QStringList log = result.log;

    // The scan has returned; an advertisement arriving now changes neither its result nor the
    // copy the reader sees.
    QVERIFY(backend.kept);
    // Another address is used on purpose: if the late advertisement still got through, it would
    // add a second device and a log line, and the counts below would show it.
    backend.kept(ad(QStringLiteral("Late"), 0, -40, 1, 0x42));
    QCOMPARE(result.devices.size(), 1);
    QCOMPARE(result.log, log);
    QMutexLocker lock(&progress->mutex);
    QCOMPARE(progress->log, log);
    QCOMPARE(progress->devices.size(), 1);
}

void TestBluetoothScan::classicEnumerationFindsNothing()
{
    BluetoothScanResult result;
    // A null progress is accepted here too, and finding nothing is not an error.
    scanWindowsBluetoothRadio(result, nullptr);
    QVERIFY(result.devices.isEmpty());
    QVERIFY(result.error.isEmpty());

    // An entry made from an address and a name gets the trimmed name and the unknown type 2.
    // Without a name its label says "Unnamed device", not the "Unnamed LE device" of the
    // advertisement scan.
    const BluetoothDeviceEntry named = bluetoothDeviceEntry(kAddress, QStringLiteral(" Vek "));
    QCOMPARE(named.label, QStringLiteral("Vek (%1)").arg(kAddressText));
    QCOMPARE(named.addressType, 2);
    QCOMPARE(bluetoothDeviceEntry(kAddress, QString()).label, QStringLiteral("Unnamed device (%1)").arg(kAddressText));
}

MEROVAN_TEST_GUILESS_MAIN(TestBluetoothScan)
#include "tst_bluetoothscan.moc"
