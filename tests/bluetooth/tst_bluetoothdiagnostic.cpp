/*
 * Runs the whole connection diagnostic against a simulated device and judges it by what it leaves
 * behind: the log lines, the result's error and flags, and the backend's counters. A test builds a
 * Rig, changes the simulated device through services or faults, and then calls run(), so the
 * changes must be made before that call. The log is matched as exact text, which makes the wording
 * of the diagnostic's lines part of what is tested. Counters are read after the run has returned,
 * to see that subscriptions were released.
 */
#include "teststart.h"
#include "blesessiontesting.h"
#include "capturedlog.h"
#include "bluetoothdiagnostic.h"
#include "blebackendfactory.h"

#include <QTest>

using namespace BleOperationsTesting;
using namespace BleSessionTesting;
using Fault = SimulatedVekBleDevice::Fault;
using GattService = SimulatedVekBleDevice::GattService;
using GattCharacteristic = SimulatedVekBleDevice::GattCharacteristic;

namespace {

QUuid uuidOf(quint32 first)
{
    // The fixed tail leaves the first field as the sole difference, so distinct inputs give
    // distinct UUIDs. That field also leads the printed form: 0xC000 appears as {0000C000-...,
    // which the characteristics test uses as a prefix.
    return QUuid(first, 0x1111, 0x2222, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA);
}

// A backend with one simulated device, timed for quick runs. Tests use a new Rig so that counters,
// faults and extra services do not carry over from one test to another.
struct Rig
{
    Rig()
    {
        BleTiming timing = fastTiming();
        // Long enough to hear an advertisement on a slow (sanitized, loaded) run.
        timing.diagnosticScanMs = 400;
        timing.listenPollMs = 10;
        // 30 polls of 10 ms make a listening phase of about 300 ms, less than a whole second,
        // which is why the expected log line says seconds=0.
        timing.listenPolls = 30;
        backend.setTiming(timing);
        sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
        sim->setLatencyMs(0);
        // With an advertisement about every 5 ms, the 400 ms scan window has room for many of
        // them. The first test expects refresh=seen and so depends on at least one being heard.
        sim->setAdvertisingIntervalMs(5);
    }

    // Passes address type 0, which the log reports as Public, and the simulated device's own id. A
    // call returns a fresh result, so logs of successive runs do not mix.
    BluetoothConnectResult run() { return connectWindowsBluetoothLeDevice(backend, addressText(), 0, sim->deviceId()); }

    CountingBackend backend;
    std::shared_ptr<SimulatedVekBleDevice> sim;
};

} // namespace

// Qt Test runs the private slots as separate tests, in the order they are declared.
class TestBluetoothDiagnostic : public QObject
{
    Q_OBJECT

private slots:
    void inspectsTheSerialService();
    void atMostFortyServices();
    void atMostEightyCharacteristics();
    void notifyOverIndicate();
    void handlersRefused();
    void disconnectWhileListening();
    void failures();
};

void TestBluetoothDiagnostic::inspectsTheSerialService()
{
    Rig rig;
    // Must exist before the run, since the start message is emitted while the diagnostic is under
    // way.
    CapturedLog app("merovan.app");
    const BluetoothConnectResult result = rig.run();
    QCOMPARE(result.error, QString());
    QVERIFY(result.servicesFound);
    QVERIFY(!result.connectionDropped);
    const QStringList lines = lineTexts(result.log);
    // The complete list is compared, so a second info message in this category would fail the test
    // as much as a missing one.
    QCOMPARE(app.messages(QtInfoMsg), QStringList{QStringLiteral("BLE connect start addr=%1 type=0").arg(addressText())});
    QVERIFY(lines.contains(QStringLiteral("RX CONNECT refresh=seen id=ok type=Public")));
    QVERIFY(lines.contains(QStringLiteral("RX GATT SVC count=2")));
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX PROTO disabled")).size(), 1);
    // The serial service's characteristics 2 and 4 notify, 10 indicates; 4 is read as well.
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("TX SUB ")).size(), 3);
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX HEX ")).size(), 2);
    QVERIFY(lines.contains(QStringLiteral("TX LISTEN seconds=0 subs=3")));
    // The last two lines fix the order of the ending: the disconnect is logged first, and the
    // normal completion closes the log.
    QCOMPARE(lines.last(), QStringLiteral("TX LISTEN completed normally"));
    QCOMPARE(lines[lines.size() - 2], QStringLiteral("TX DISCONNECT addr=%1").arg(addressText()));
    // Nothing outlives the run, and only the client configurations were written.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 3);
    QCOMPARE(rig.backend.counters->configurationsOff.load(), 3);
    QVERIFY(rig.sim->writeLog().isEmpty());
}

void TestBluetoothDiagnostic::atMostFortyServices()
{
    Rig rig;
    QList<GattService> services;
    // 42 services are added to the 2 the device already has, giving the 44 of the count line. Of
    // these 40 are listed, and the shown=40 total=44 line tells the reader of a log that it was
    // cut short.
    for (int i = 0; i < 42; ++i)
        services.append({uuidOf(0xA000 + quint32(i)), {}});
    rig.sim->setExtraServices(services);
    const BluetoothConnectResult result = rig.run();
    QCOMPARE(result.error, QString());
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX GATT SVC uuid=")).size(), 40);
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX GATT SVC count=44")));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX GATT SVC shown=40 total=44")));
}

void TestBluetoothDiagnostic::atMostEightyCharacteristics()
{
    Rig rig;
    GattService service{uuidOf(0xB000), {}};
    // Values are single bytes from 0 to 84 and the UUIDs run from 0xC000 to 0xC054. The
    // characteristics can be read but neither notify nor indicate, so they add no subscriptions.
    for (int i = 0; i < 85; ++i)
        service.characteristics.append({uuidOf(0xC000 + quint32(i)), BleProperty::Read, QByteArray(1, char(i))});
    // An empty value reads as such.
    service.characteristics[0].value.clear();
    // The service is copied into the list here, so the value has to be cleared before this call to
    // reach the device.
    rig.sim->setExtraServices({service});
    const BluetoothConnectResult result = rig.run();
    const QString serviceUuid = guidText(service.uuid);
    const QStringList lines = lineTexts(result.log);
    QVERIFY(lines.contains(QStringLiteral("RX CHAR service=%1 count=85").arg(serviceUuid)));
    QVERIFY(lines.contains(QStringLiteral("RX CHAR shown=80 total=85")));
    // The prefix matches the UUIDs 0xC000 and up and keeps reads from other services out of the
    // count. 85 exist and 80 are read; number 0, the one with the empty value, is among those 80.
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX HEX uuid={0000C")).size(), 80);
    QVERIFY(lines.contains(
        QStringLiteral("RX HEX uuid=%1 len=0 data=<empty>").arg(guidText(service.characteristics[0].uuid))));
}

void TestBluetoothDiagnostic::notifyOverIndicate()
{
    Rig rig;
    const QUuid both = uuidOf(0xD001);
    const QUuid indicates = uuidOf(0xD002);
    // The first characteristic offers both modes and must be subscribed with Notify; the second
    // can only indicate, which shows that Indicate is still used when there is no choice.
    rig.sim->setExtraServices({{uuidOf(0xD000),
                                {{both, BleProperty::Notify | BleProperty::Indicate, QByteArray::fromHex("0102")},
                                 {indicates, BleProperty::Indicate, QByteArray::fromHex("03")}}}});
    const BluetoothConnectResult result = rig.run();
    const QStringList lines = lineTexts(result.log);
    QVERIFY(lines.contains(QStringLiteral("TX SUB uuid=%1 mode=Notify").arg(guidText(both))));
    QVERIFY(lines.contains(QStringLiteral("TX SUB uuid=%1 mode=Indicate").arg(guidText(indicates))));
    // Each sends its value once when switched on; it is heard while listening.
    QVERIFY(lines.contains(QStringLiteral("RX NOTIFY uuid=%1 len=2 data=01 02").arg(guidText(both))));
    QVERIFY(lines.contains(QStringLiteral("RX IND uuid=%1 len=1 data=03").arg(guidText(indicates))));
    QVERIFY(lines.contains(QStringLiteral("TX UNSUB uuid=%1").arg(guidText(both))));
}

void TestBluetoothDiagnostic::handlersRefused()
{
    Rig rig;
    // With registrations refused, the three subscriptions are still reported, as CCCDOnly, but no
    // handler is attached. Nothing could then be heard, so the listening phase is skipped and the
    // run still ends without an error.
    rig.sim->setFault(Fault::RefusedRegistrations);
    const BluetoothConnectResult result = rig.run();
    QCOMPARE(result.error, QString());
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX SUB uuid=")).filter(QStringLiteral("mode=CCCDOnly")).size(), 3);
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX SUB handlers=0")));
    QVERIFY(linesStartingWith(result.log, QStringLiteral("TX LISTEN seconds")).isEmpty());
    // Switched off again all the same.
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("TX UNSUB")).size(), 3);
    // The counter stays at 0 although three TX UNSUB lines are logged, because there was no
    // registered handler to remove.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 0);
}

void TestBluetoothDiagnostic::disconnectWhileListening()
{
    Rig rig;
    // The status read after the open and two polls find the link up.
    rig.sim->setConnectedReads(3);
    const BluetoothConnectResult result = rig.run();
    QVERIFY(result.connectionDropped);
    const QStringList lines = lineTexts(result.log);
    QVERIFY(lines.contains(QStringLiteral("RX DISCONNECT device dropped connection")));
    QVERIFY(lines.contains(QStringLiteral("TX LISTEN stop")));
    QVERIFY(!lines.contains(QStringLiteral("TX LISTEN completed normally")));
    // The handlers are removed after a drop too, as many as in a run that ends normally.
    QCOMPARE(rig.backend.counters->unsubscribes.load(), 3);
}

void TestBluetoothDiagnostic::failures()
{
    // A backend without a runtime is refused before anything is logged, even though the address is
    // valid.
    const std::unique_ptr<BleBackend> none = BleBackendFactory::create(QStringLiteral("none"));
    BluetoothConnectResult result = connectWindowsBluetoothLeDevice(*none, addressText(), 0, QString());
    QCOMPARE(result.error, QStringLiteral("Bluetooth LE runtime is not available."));
    QVERIFY(result.log.isEmpty());

    Rig rig;
    // The rejected text is repeated in the error. This also ends before the first log entry, so
    // the device in the rig has not been disturbed and can serve the next case.
    result = connectWindowsBluetoothLeDevice(rig.backend, QStringLiteral("x"), 0, QString());
    QCOMPARE(result.error, QStringLiteral("Invalid Bluetooth address: x"));
    QVERIFY(result.log.isEmpty());

    // Here the failure comes later, when the services are queried, so there is a log. Its line
    // holds GATT SVC twice: once as the line's own prefix and once as the start of the error text.
    rig.sim->setFault(Fault::DropUnreachable);
    result = rig.run();
    QCOMPARE(result.error, QStringLiteral("GATT SVC status=Unreachable"));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX GATT SVC GATT SVC status=Unreachable")));
}

// The moc output has to be included after this, because the Q_OBJECT class is defined in a source
// file rather than a header.
MEROVAN_TEST_GUILESS_MAIN(TestBluetoothDiagnostic)
#include "tst_bluetoothdiagnostic.moc"
