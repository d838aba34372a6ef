/*
 * Drives the Qt Bluetooth backend either directly, with blocking calls on the thread pool, or
 * through the panel controller, and checks both ends: what the caller is told, and what the
 * modelled BlueZ and the simulated device saw. One model serves the whole run, while device,
 * backend and controller are built anew for each test. Tests that need a working panel begin with
 * connectPanel() and read the frames sent through takeCommands(), which moves a shared position in
 * the device's write log. Pool tasks hold the backend by reference, so the order of teardown
 * matters.
 */
#include "teststart.h"
#include "blepaneltiming.h"
#include "bleprotocol.h"
#include "paneltesting.h"
#include "bletransactions.h"
#include "bluetoothdiagnostic.h"
#include "bluetoothqmlcontroller.h"
#include "bluezgattmodel.h"
#include "qtblebackend.h"
#include "qtbleio.h"

#include <QFuture>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

// The Qt Bluetooth backend's GATT road, from the connect to the notifications, against BlueZ
// as bluezgattmodel.py plays it on a bus of our own; the device behind it is the simulated Vek
// device the other tests use. Skipped where dbus-daemon or the Python modules are missing.

namespace {

// The same address twice, because openByAddress() takes the number and the controller, the
// download and the diagnostic take the text; change both together.
constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;
const QString kAddressText = QStringLiteral("00:A1:B2:C3:D4:E5");

const QStringList kStartup{QStringLiteral("NAME"), QStringLiteral("STOP"), QStringLiteral("AUTH"),
                           QStringLiteral("STOP"), QStringLiteral("SERIAL"), QStringLiteral("STOP"),
                           QStringLiteral("STOP"), QStringLiteral("RC"), QStringLiteral("STOP")};

// Long enough for an answer across two processes under a sanitiser, short enough for a
// time-out to pass quickly.
BlePanelTiming panelTiming()
{
    BlePanelTiming t;
    t.nameMs = t.startupWakeupMs = t.authMs = t.serialMs = t.initialRcMs = 1000;
    t.idleWakeupMs = t.buttonDrainMs = t.buttonRefreshMs = t.editDrainMs = 1000;
    t.editFirstRefreshMs = t.editRefreshMs = t.pollMs = t.refreshMs = 1000;
    return t;
}

// The screen the device shows now, as it sends it.
QByteArray screenOf(SimulatedVekBleDevice &sim)
{
    quint16 command = 0;
    QByteArray payload;
    // Asks the simulation directly, without Bluetooth, so the result is a reference that does not
    // depend on the backend under test.
    BleProtocol::parsePacket(sim.respond(BleProtocol::buildRcRequest()).value(0), &command, &payload);
    return payload;
}

} // namespace

class TestQtBleGatt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelStartupAndFirstScreen();
    void buttonBringsTheFreshScreen();
    void editedValueReachesTheDevice();
    void fileDownloadByteForByte();
    void closeDisconnectsOnce();
    void linkStateFollowsTheDevice();
    void diagnosticNoticesTheDrop();
    void deviceGoesDuringACommand();
    void servicesNeverResolved();
    void panelTellsTheUnresolvedDevice();
    void cancelDuringConnect();
    void panelCancelDuringConnect();

private:
    void connectPanel();
    QStringList takeCommands();

    // Qt Bluetooth's own notes: no Bluetooth sockets in this kernel (as in a container), the
    // road it takes, a request whose answer comes after the link went, and a controller that
    // goes with the backend while its disconnect is on the bus.
    MerovanTest::AllowWarnings m_qtNotes{QRegularExpression(
        QStringLiteral("Bluetooth Management socket|Using BlueZ LE DBus API|^Aborting on[A-Za-z]+ due to disconnect$|"
                       "Low Energy Controller deleted while connected"))};
    std::unique_ptr<BlueZGattModel> m_model;
    std::shared_ptr<SimulatedVekBleDevice> m_sim;
    std::shared_ptr<QtBleBackend> m_backend;
    std::unique_ptr<BluetoothQmlController> m_controller;
    // Index in the write log of the first entry takeCommands() has not gone through yet.
    qsizetype m_seen = 0;
};

void TestQtBleGatt::initTestCase()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer does not let a threaded process fork the helpers.");
#endif
    m_model = std::make_unique<BlueZGattModel>();
    // start() returns an empty text on success and otherwise the reason, which becomes the skip
    // message. A skip in initTestCase() keeps the tests of the class from running.
    const QString missing = m_model->start();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void TestQtBleGatt::init()
{
    m_sim = std::make_shared<SimulatedVekBleDevice>(kAddress, QStringLiteral("Vek One"));
    QVERIFY(m_model->addDevice(m_sim));
    m_backend = std::make_shared<QtBleBackend>();
    m_backend->setTiming(BleSessionTesting::sessionTiming());
    m_controller = std::make_unique<BluetoothQmlController>(nullptr);
    m_controller->setBackend(m_backend);
    m_controller->setPanelTiming(panelTiming());
    // The new device starts a new log, so an old index would hide its first writes.
    m_seen = 0;
}

// The controller goes first. The pool is drained next, because a test that failed early may have
// left a task running that holds the backend by reference; only then may the backend go, and the
// device last. Resetting a pointer that a test has already emptied does nothing.
void TestQtBleGatt::cleanup()
{
    m_controller.reset();
    QThreadPool::globalInstance()->waitForDone();
    m_backend.reset();
    if (m_model)
        m_model->removeDevice();
    m_sim.reset();
}

// Returns with the startup finished and both timers stopped, since a poll or keepalive of their
// own would add frames to the lists the tests compare exactly.
void TestQtBleGatt::connectPanel()
{
    BluetoothQmlController &c = *m_controller;
    c.connectDevice(kAddressText, BleAddressType::Unspecified, QString(), QStringLiteral("Vek One"));
    // This has to hold as soon as connectDevice() returns, otherwise the wait below would end
    // before anything happened.
    QVERIFY(c.connecting());
    QTRY_VERIFY_WITH_TIMEOUT(!c.connecting(), 30000);
    QVERIFY2(c.connected(), qPrintable(c.connectionError()));
    // The tests step polls and keepalives themselves.
    c.m_keepAliveTimer.stop();
    c.m_rcPollTimer.stop();
}

// Returns the names of the command frames written since the last call and marks the whole log as
// seen, so a call whose result is dropped serves to skip what came before. Writes of another kind,
// such as the set-up writes of kinds 9 and 3, are passed over but still counted in m_seen.
QStringList TestQtBleGatt::takeCommands()
{
    QStringList names;
    const auto writes = m_sim->writeLog();
    for (qsizetype i = m_seen; i < writes.size(); ++i) {
        if (writes[i].kind == 1)
            names.append(PanelTesting::frameName(writes[i].bytes));
    }
    m_seen = writes.size();
    return names;
}

void TestQtBleGatt::panelStartupAndFirstScreen()
{
    connectPanel();
    BluetoothQmlController &c = *m_controller;
    // The log is read whole here, as takeCommands() leaves out the two set-up writes. value()
    // gives a default entry for a missing index, so a short log fails a comparison instead of
    // reading past the end.
    const auto writes = m_sim->writeLog();
    // MTU and credit set-up go first, each to its own characteristic.
    QCOMPARE(writes.value(0).kind, 9u);
    QCOMPARE(writes.value(0).bytes, QByteArray::fromHex("9B00"));
    QCOMPARE(writes.value(1).kind, 3u);
    QVERIFY(writes.value(1).withoutResponse);
    QCOMPARE(takeCommands(), kStartup);
    QCOMPARE(c.statusText(), QStringLiteral("Connected"));
    QCOMPARE(c.connectedName(), QStringLiteral("Vek One"));
    QVERIFY(c.remoteVisible());
    QCOMPARE(c.m_lastRcScreen, SimulatedVekBleDevice::defaultScreenPayload());
    QVERIFY(c.rcStatus().startsWith(QLatin1String("RC screen: ")));
}

void TestQtBleGatt::buttonBringsTheFreshScreen()
{
    connectPanel();
    BluetoothQmlController &c = *m_controller;
    takeCommands();
    c.pressRcButton(16);
    QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000);
    QVERIFY2(c.connectionError().isEmpty(), qPrintable(c.connectionError()));
    // No RC request is expected: the fresh screen has to come with the button's own transaction,
    // whereas an edit is followed by a separate RC request.
    QCOMPARE(takeCommands(), (QStringList{QStringLiteral("BUTTON"), QStringLiteral("STOP")}));
    QCOMPARE(m_sim->currentScreen(), 1);
    QVERIFY(c.rcStatus().startsWith(QLatin1String("RC screen: ")));
    QCOMPARE(c.m_lastRcScreen, screenOf(*m_sim));
    // Rules out that both sides still hold the first screen, in which case the comparison above
    // would pass as well.
    QVERIFY(c.m_lastRcScreen != SimulatedVekBleDevice::defaultScreenPayload());
}

void TestQtBleGatt::editedValueReachesTheDevice()
{
    connectPanel();
    BluetoothQmlController &c = *m_controller;
    takeCommands();
    c.submitRemoteEdit(0x0102, QStringLiteral("4321"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000);
    QVERIFY2(c.connectionError().isEmpty(), qPrintable(c.connectionError()));
    QCOMPARE(takeCommands(), (QStringList{QStringLiteral("UNIVERSAL"), QStringLiteral("STOP"), QStringLiteral("RC"),
                                          QStringLiteral("STOP")}));
    QCOMPARE(m_sim->fieldValue(0x0102), QStringLiteral("4321"));
    // The screen the device sends afterwards shows the value.
    QCOMPARE(c.m_lastRcScreen, screenOf(*m_sim));
    QVERIFY(c.m_lastRcScreen.contains("4321"));
}

void TestQtBleGatt::fileDownloadByteForByte()
{
    QByteArray content(700, Qt::Uninitialized);
    QRandomGenerator generator(80);
    for (char &byte : content)
        byte = char(generator.bounded(256));
    m_sim->setFiles({{QStringLiteral("LOG001.TXT"), content, QDateTime::currentDateTimeUtc()}});
    // Counted in file bytes, 700 is no multiple of 128: five full packets carry 640 and 60 remain,
    // so the file ends in a short packet.
    m_sim->setDownloadPacketSize(128);
    QtBleBackend &backend = *m_backend;
    // The download blocks its thread, so it runs in the pool while the test thread keeps its event
    // loop going in the wait below. The captured reference stays valid because cleanup() drains
    // the pool before it drops the backend.
    QFuture<BleCmdResult> download = QtConcurrent::run([&backend] {
        return bleDownloadFile(backend, kAddressText, 0, QString(), QStringLiteral("LOG001.TXT"), 5000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(download.isFinished(), 30000);
    const BleCmdResult result = download.result();
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.payload.size(), content.size());
    QCOMPARE(result.payload, content);
}

// Does the teardown of cleanup() inside the test, in the same order, because the count means
// something only after the backend's destruction has had its chance to send a second Disconnect.
void TestQtBleGatt::closeDisconnectsOnce()
{
    connectPanel();
    BluetoothQmlController &c = *m_controller;
    QVERIFY(m_model->deviceConnected());
    c.disconnectDevice();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->deviceConnected(), 10000);
    m_controller.reset();
    QThreadPool::globalInstance()->waitForDone();
    // Everything of Qt Bluetooth goes with the backend: no further Disconnect after the first.
    m_backend.reset();
    QCOMPARE(m_model->disconnectCalls(), 1);
}

void TestQtBleGatt::linkStateFollowsTheDevice()
{
    QtBleBackend &backend = *m_backend;
    QFuture<BleOpenResult> open =
        QtConcurrent::run([&backend] { return backend.openByAddress(kAddress, BleAddressType::Unspecified, 5000); });
    QTRY_VERIFY_WITH_TIMEOUT(open.isFinished(), 20000);
    const std::shared_ptr<BleDevice> device = open.result().device;
    QVERIFY2(device, qPrintable(open.result().error));
    QVERIFY(device->connected());
    QVERIFY(m_model->dropLink());
    QTRY_VERIFY_WITH_TIMEOUT(!device->connected(), 10000);
}

void TestQtBleGatt::diagnosticNoticesTheDrop()
{
    // This is a copy, so the changes count only once setTiming() hands it back. 400 polls of 50 ms
    // give about 20 seconds of listening, which leaves room for the drop to come in the middle.
    BleTiming timing = m_backend->timing();
    timing.listenPollMs = 50;
    timing.listenPolls = 400;
    m_backend->setTiming(timing);
    QtBleBackend &backend = *m_backend;
    QFuture<BluetoothConnectResult> run = QtConcurrent::run(
        [&backend] { return connectWindowsBluetoothLeDevice(backend, kAddressText, BleAddressType::Unspecified, QString()); });
    // The indicating characteristic is the last one subscribed: the listening has begun.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->notifying(10) || run.isFinished(), 20000);
    // The wait above also ends when the run finishes early, so a diagnostic that gave up does not
    // cost the full 20 seconds.
    QVERIFY(m_model->dropLink());
    QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 20000);
    const BluetoothConnectResult result = run.result();
    QVERIFY(result.servicesFound);
    QVERIFY(result.connectionDropped);
    const QStringList lines = BleOperationsTesting::lineTexts(result.log);
    QVERIFY(lines.contains(QStringLiteral("RX CONNECT addr=%1 name=Vek One status=1").arg(kAddressText)));
    // bluetoothd keeps the generic access service to itself: the serial service alone is listed.
    QVERIFY(lines.contains(QStringLiteral("RX GATT SVC count=1")));
    QCOMPARE(BleOperationsTesting::linesStartingWith(result.log, QStringLiteral("TX SUB ")).size(), 3);
    QCOMPARE(BleOperationsTesting::linesStartingWith(result.log, QStringLiteral("RX HEX ")),
             QStringList{QStringLiteral("RX HEX uuid={00000004-5EC1-4A11-9E0B-5A1D000C0FFE} len=1 data=00")});
    QVERIFY(lines.contains(QStringLiteral("RX DISCONNECT device dropped connection")));
    QVERIFY(!lines.contains(QStringLiteral("TX LISTEN completed normally")));
}

// Has two stages: the device vanishes while a press waits for its answer, which leaves the session
// open; then a poll meets the dead link and ends the session.
void TestQtBleGatt::deviceGoesDuringACommand()
{
    connectPanel();
    BluetoothQmlController &c = *m_controller;
    // Expected warnings are registered before the step that causes them; Qt Test also fails the
    // test when one of them never appears.
    for (const char *line : {"^BLE: RC button no response, closing transaction only",
                             "^BLE: RC fetch error=BLE command timed out$", "^BLE: button timed out"})
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(line)));
    m_model->dropAtCommand(BleProtocol::CmdRemoteControl);
    c.pressRcButton(16);
    QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000);
    QVERIFY(!m_model->deviceConnected());
    // The wait for the answer runs out; the session stays for the polls to recover.
    QCOMPARE(c.rcStatus(), QStringLiteral("Waiting for device..."));
    // connected() speaks for the panel's session here, not for the link, which the model has
    // already reported gone.
    QVERIFY(c.connected());

    // The next poll finds the link gone.
    for (const char *line : {"^BLE: poll authorization error", "^BLE: RC fetch error=0X80000013",
                             "^BLE: authorization error, will force re-pair", "^BLE: session broken"})
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(line)));
    c.onPollTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000);
    QCOMPARE(c.statusText(), QStringLiteral("Connection lost"));
    QVERIFY(!c.connected());
    QVERIFY2(c.connectionError().startsWith(QLatin1String("0X80000013")), qPrintable(c.connectionError()));
    QVERIFY(c.m_forceRepairNext);
}

void TestQtBleGatt::servicesNeverResolved()
{
    // Has to be set before the open: the link then comes up but the services stay unresolved,
    // until the 1000 ms given to openByAddress() run out.
    QVERIFY(m_model->setResolveServices(false));
    QtBleBackend &backend = *m_backend;
    QFuture<BleOpenResult> open =
        QtConcurrent::run([&backend] { return backend.openByAddress(kAddress, BleAddressType::Unspecified, 1000); });
    QTRY_VERIFY_WITH_TIMEOUT(open.isFinished(), 20000);
    const BleOpenResult result = open.result();
    QVERIFY(!result.device);
    QCOMPARE(result.error, QtBleIo::timedOutText());
    // The half-made connection is taken down again, once.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->deviceConnected(), 10000);
    m_backend.reset();
    QCOMPARE(m_model->disconnectCalls(), 1);
}

void TestQtBleGatt::panelTellsTheUnresolvedDevice()
{
    QVERIFY(m_model->setResolveServices(false));
    BleTiming timing = m_backend->timing();
    // The panel tries four ways of opening and each waits this long, so the whole connect fails
    // after about 2 seconds of waiting.
    timing.deviceOpenMs = 500;
    m_backend->setTiming(timing);
    for (const char *line : {"^BLE: connect\\+initial RC failed", "^BLE: connect failed addr="})
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(line)));
    BluetoothQmlController &c = *m_controller;
    c.connectDevice(kAddressText, BleAddressType::Unspecified, QString(), QStringLiteral("Vek One"));
    QTRY_VERIFY_WITH_TIMEOUT(!c.connecting(), 30000);
    QCOMPARE(c.statusText(), QStringLiteral("Connect failed"));
    QVERIFY(!c.connected());
    // Every way of opening waited for the services in vain.
    const QString error = c.connectionError();
    for (const char *way : {"ScanId", "Auto", "Public", "Random"})
        QVERIFY2(error.contains(QStringLiteral("%1:%2").arg(QLatin1String(way), QtBleIo::timedOutText())), qPrintable(error));
    // Each took its half-made connection down again, once.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->deviceConnected(), 10000);
    QCOMPARE(m_model->disconnectCalls(), 4);
}

void TestQtBleGatt::cancelDuringConnect()
{
    QVERIFY(m_model->setResolveServices(false));
    QtBleBackend &backend = *m_backend;
    // The limit of 60 seconds is far above the 5 seconds allowed after cancelAll(), so a pass
    // shows that the cancel ended the open and not the time-out.
    QFuture<BleOpenResult> open =
        QtConcurrent::run([&backend] { return backend.openByAddress(kAddress, BleAddressType::Unspecified, 60000); });
    // Waiting for the link places the cancel inside the wait for the services rather than before
    // the connect.
    QTRY_VERIFY_WITH_TIMEOUT(m_model->deviceConnected(), 20000);
    backend.cancelAll();
    QTRY_VERIFY_WITH_TIMEOUT(open.isFinished(), 5000);
    const BleOpenResult result = open.result();
    QVERIFY(!result.device);
    // A cancelled open reports the same text as one that ran out of time, so the text does not
    // tell them apart.
    QCOMPARE(result.error, QtBleIo::timedOutText());
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->deviceConnected(), 10000);
}

void TestQtBleGatt::panelCancelDuringConnect()
{
    QVERIFY(m_model->setResolveServices(false));
    BleTiming timing = m_backend->timing();
    timing.deviceOpenMs = 500;
    m_backend->setTiming(timing);
    // Of the two warnings panelTellsTheUnresolvedDevice() expects from a failed connect, this one
    // alone is expected here, because the connect was cancelled before its result came in.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BLE: connect\\+initial RC failed")));
    BluetoothQmlController &c = *m_controller;
    c.connectDevice(kAddressText, BleAddressType::Unspecified, QString(), QStringLiteral("Vek One"));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->deviceConnected(), 20000);
    c.cancelConnect();
    // Checked without a wait, so the panel has to be back in this state when cancelConnect()
    // returns.
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(!c.connecting());
    // The task runs to its end; what it brings changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!c.connectTaskRunning(), 30000);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(c.connectionError().isEmpty());
    QVERIFY(!c.connected());
    QVERIFY(!c.m_session);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->deviceConnected(), 10000);
}

MEROVAN_TEST_GUILESS_MAIN(TestQtBleGatt)
#include "tst_qtblegatt.moc"
