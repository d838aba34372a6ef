/*
 * Runs connects of the panel controller against a simulated device and checks the state it shows,
 * the frames written to the device and the closing of the session. Connect tests start the connect
 * through a Panel, then spin the event loop with QTRY macros until the pool task's result has
 * reached the controller on this thread. The simulator's write log tells what was sent; takeWrites
 * and takeCommands both move the same read position, so their order matters. Failures are also
 * tested without a device, by handing a finished result to the connect watcher. The exit test
 * starts this executable again as a child process.
 */
#include "teststart.h"
#include "bluetoothpaneltasks.h"
#include "capturedlog.h"
#include "paneltesting.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

using namespace PanelTesting;
using BleSessionTesting::addressText;

namespace {

// The exact command order of a successful startup, nine frames in all. A stop frame follows each
// request, and SERIAL is followed by two. It is compared as a whole after a plain connect and as
// the tail of the longer sequence after a wake-up.
const QStringList kStartup{QStringLiteral("NAME"), QStringLiteral("STOP"), QStringLiteral("AUTH"),
                           QStringLiteral("STOP"), QStringLiteral("SERIAL"), QStringLiteral("STOP"),
                           QStringLiteral("STOP"), QStringLiteral("RC"), QStringLiteral("STOP")};

// Counts the writes of kind 3 whose whole payload is the single byte 0x40. A longer payload that
// merely starts with that byte is not counted.
int credits(const QList<SimulatedVekBleDevice::WriteRecord> &writes)
{
    int n = 0;
    for (const auto &w : writes)
        n += (w.kind == 3 && w.bytes == QByteArray(1, char(0x40))) ? 1 : 0;
    return n;
}

// Substring search for log lines that end in a varying value, such as a time.
// QStringList::contains would only match a whole line. An empty list gives false.
bool anyLine(const QStringList &lines, const QString &part)
{
    for (const QString &line : lines) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

// Each test builds its own controller, so flags such as m_forceRepairNext start fresh. The tests
// read and set private members directly, because much of what they check, such as the held session
// or a timer's interval, does not show in the properties.
class TestBluetoothPanelConnect : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. Draining the global pool keeps a connect or
    // closing task of one test from running on into the next.
    void cleanup()
    {
        // The exit child leaves its connect running on purpose.
        if (qEnvironmentVariableIsEmpty("MEROVAN_PANEL_EXIT_CHILD"))
            QThreadPool::globalInstance()->waitForDone();
    }
    void connectRunsTheStartupAndKeepsAlive();
    void emptyNameShowsTheAddress();
    void refusedRequests_data();
    void refusedRequests();
    void nameAnsweredAfterWakeup();
    void nameAndWakeupUnanswered();
    void errorClassification_data();
    void errorClassification();
    void forceRepairIsPassedOnce();
    void cancelDuringPairing();
    void secondConnectWhileCommandRuns();
    void destroyedDuringConnect();
    void exitDuringLongPairing();
    void exitChild();

private:
    // Sends a ready-made result down the path a finished connect task takes. The active flag and
    // the connecting state are set first, since the watcher's handler expects a running connect
    // and clears the flag. The future is already finished, but the watcher reports it through the
    // event loop, hence the wait.
    static void finishConnectWith(BluetoothQmlController &c, const BleSessionResult &result)
    {
        c.m_connectTaskActive = true;
        c.setConnecting(true);
        c.m_connectWatcher.setFuture(QtFuture::makeReadyFuture(result));
        QTRY_VERIFY(!c.m_connectTaskActive);
    }
};

void TestBluetoothPanelConnect::connectRunsTheStartupAndKeepsAlive()
{
    Panel p;
    BluetoothQmlController &c = *p.controller;
    // Attached before the connect, so that the count of 1 below proves the remote was shown once
    // and did not flicker.
    QSignalSpy visible(&c, &BluetoothQmlController::remoteVisibleChanged);
    p.connect();
    // The states up to the device name are set within the call itself, before the task can report
    // anything, so they are checked without a wait.
    QVERIFY(c.connecting());
    QVERIFY(c.rcLoading());
    QCOMPARE(c.statusText(), QStringLiteral("Connecting..."));
    QCOMPARE(c.rcStatus(), QStringLiteral("Connecting..."));
    QCOMPARE(c.connectingDeviceName(), QStringLiteral("Vek One"));
    QTRY_VERIFY_WITH_TIMEOUT(c.connected(), 20000);
    // The timers run from here; the test steps them by hand.
    c.m_rcPollTimer.stop();
    QVERIFY(c.m_keepAliveTimer.isActive());
    QCOMPARE(c.m_keepAliveTimer.interval(), 650);
    c.m_keepAliveTimer.stop();

    // Takes all writes of the connect and moves the read position past them. The credit count
    // further down therefore sees only what was written afterwards.
    const auto writes = p.takeWrites();
    // MTU and credit set-up go first, to their own characteristics.
    QCOMPARE(writes.value(0).kind, 9u);
    QCOMPARE(writes.value(1).kind, 3u);
    QStringList names;
    // Only writes of kind 1 carry command frames that frameName can name; the set-up and credit
    // writes would disturb the comparison with kStartup.
    for (const auto &w : writes) {
        if (w.kind == 1)
            names.append(frameName(w.bytes));
    }
    QCOMPARE(names, kStartup);
    // Command frames must be written with response; a write without one would fail here even if
    // the order above was right.
    for (const auto &w : writes) {
        if (w.kind == 1)
            QVERIFY(!w.withoutResponse);
    }
    QVERIFY(c.remoteVisible());
    QVERIFY(!c.connecting());
    QVERIFY(!c.rcLoading());
    QCOMPARE(c.statusText(), QStringLiteral("Connected"));
    QCOMPARE(c.connectedName(), QStringLiteral("Vek One"));
    QVERIFY(c.m_session);
    QVERIFY(!c.rcObjects().isEmpty());
    // The connect itself stores the first screen. The poll below compares against it, which is why
    // an unchanged screen emits nothing.
    QCOMPARE(c.m_lastRcScreen, SimulatedVekBleDevice::defaultScreenPayload());
    QCOMPARE(c.m_lastRcScreenMs, qint64(1'000'000));
    QCOMPARE(visible.count(), 1);

    // The two extra keepalives after the connect each grant credits; nothing else writes.
    QTRY_COMPARE(credits(p.sim->writeLog().mid(p.seen)), 2);
    QCOMPARE(p.takeCommands(), QStringList());

    // A poll: the screen request and its stop frame; the same screen changes nothing.
    QSignalSpy objects(&c, &BluetoothQmlController::rcObjectsChanged);
    // Called directly in place of the stopped timer, so exactly one poll runs and its two frames
    // can be compared exactly.
    c.onPollTimer();
    QTRY_VERIFY(!c.rcTaskRunning());
    QCOMPARE(p.takeCommands(), (QStringList{QStringLiteral("RC"), QStringLiteral("STOP")}));
    QCOMPARE(objects.count(), 0);
    QVERIFY(!c.rcLoading());

    // The repeating timers drive both by themselves.
    c.m_keepAliveTimer.start();
    c.m_rcPollTimer.start();
    // Collected across the checks: a check may run more than once.
    QList<SimulatedVekBleDevice::WriteRecord> later;
    // Adds the new writes to the collected ones and returns the command names of all of them.
    // Since takeWrites hands out each write once, credits that were taken while waiting for RC
    // would otherwise be missing from the second check.
    auto collect = [&] {
        later += p.takeWrites();
        QStringList names;
        for (const auto &w : std::as_const(later)) {
            if (w.kind == 1)
                names.append(frameName(w.bytes));
        }
        return names;
    };
    QTRY_VERIFY_WITH_TIMEOUT(collect().contains(QStringLiteral("RC")), 5000);
    // The comma expression calls collect() only to top up the collected writes; the value tested
    // is the credit count over all of them.
    QTRY_VERIFY((collect(), credits(later) > 0));
}

// Without a name the panel shows the address in its place, while the log writes "Default" for the
// name. Both are checked, so a change to one must not leak into the other.
void TestBluetoothPanelConnect::emptyNameShowsTheAddress()
{
    // Created before the panel, so that it also catches the first line of the connect.
    CapturedLog log("default");
    Panel p;
    BluetoothQmlController &c = *p.controller;
    p.connect(QString());
    QCOMPARE(c.connectingDeviceName(), addressText());
    QTRY_VERIFY_WITH_TIMEOUT(c.connected(), 20000);
    QCOMPARE(c.connectedName(), addressText());
    const QStringList lines = log.messages();
    QVERIFY(lines.contains(QStringLiteral("BLE: connecting name=Default addr=%1").arg(addressText())));
    QVERIFY(lines.contains(QStringLiteral("BLE: connected ok name=Default addr=%1").arg(addressText())));
    QVERIFY(anyLine(lines, QStringLiteral("BLE: pairing check begin, t=")));
    QVERIFY(lines.contains(QStringLiteral("BLE HEX BEGIN [connect]")));
    QVERIFY(lines.contains(QStringLiteral("BLE HEX END [connect]")));
    QVERIFY(anyLine(lines, QStringLiteral("BLE: initial RC ok, data=")));
}

// Row -2 is no row number but a marker: the test then calls the overload that takes an address.
// The other rows go to the overload that takes a list row.
void TestBluetoothPanelConnect::refusedRequests_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("Device row is invalid");
    const QString empty = QStringLiteral("Device address is empty");
    QTest::newRow("row -1") << -1 << QString() << QString() << invalid;
    // The test puts one device into the list, so row 0 is the last valid one and row 1 the first
    // beyond the end.
    QTest::newRow("row equal to the count") << 1 << QString() << QString() << invalid;
    QTest::newRow("no address, no id") << -2 << QString() << QString() << empty;
    // An id alone would let the id refresh take any device heard.
    QTest::newRow("no address, an id") << -2 << QString() << QStringLiteral("sim:A1B2C3D4E5") << empty;
}

// A refused request sets the error and nothing else: no status change, no task, no remembered
// address. The checks follow without a wait because the refusal happens within the call.
void TestBluetoothPanelConnect::refusedRequests()
{
    QFETCH(int, row);
    QFETCH(QString, address);
    QFETCH(QString, deviceId);
    QFETCH(QString, error);
    Panel p;
    BluetoothQmlController &c = *p.controller;
    BluetoothDeviceEntry entry{addressText(), QStringLiteral("Vek One (%1)").arg(addressText()), 0, QString()};
    c.devices()->upsert(entry, -50);
    QSignalSpy status(&c, &BluetoothQmlController::statusTextChanged);
    if (row == -2)
        c.connectDevice(address, 0, deviceId, QStringLiteral("Vek"));
    else
        c.connectDevice(row);
    QCOMPARE(c.connectionError(), error);
    QVERIFY(!c.connecting());
    QVERIFY(!c.rcLoading());
    QCOMPARE(status.count(), 0);
    QVERIFY(!c.connectTaskRunning());
    QVERIFY(c.m_lastAddress.isEmpty());
}

// A device that ignores the first name request is woken with AUTH and its stop frame, and then the
// startup begins again from NAME. The unanswered NAME has no stop frame of its own.
void TestBluetoothPanelConnect::nameAnsweredAfterWakeup()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: startup 0x0500 failed")));
    Panel p;
    BluetoothQmlController &c = *p.controller;
    p.sim->setUnanswered(BleProtocol::CmdDeviceName, 1);
    p.connect();
    QTRY_VERIFY_WITH_TIMEOUT(!c.connectTaskRunning(), 20000);
    QVERIFY(c.connected());
    QStringList expected{QStringLiteral("NAME"), QStringLiteral("AUTH"), QStringLiteral("STOP")};
    expected += kStartup;
    // Three wake-up frames and nine startup frames make 12 names. Only these are compared, since
    // keepalives and polls already run by now and a poll would add RC and STOP at the end.
    QCOMPARE(p.takeCommands().mid(0, expected.size()), expected);
}

// When the wake-up is not answered either, the connect gives up after three frames and does not
// ask for the name again. The failed connect must leave no session and ask for a re-pair next
// time.
void TestBluetoothPanelConnect::nameAndWakeupUnanswered()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    CapturedLog log("default");
    Panel p;
    BluetoothQmlController &c = *p.controller;
    p.sim->setUnanswered(BleProtocol::CmdDeviceName, -1);
    p.sim->setUnanswered(BleProtocol::CmdDeviceAuth, -1);
    p.connect();
    QTRY_VERIFY_WITH_TIMEOUT(!c.connectTaskRunning(), 20000);
    QCOMPARE(p.takeCommands(), (QStringList{QStringLiteral("NAME"), QStringLiteral("AUTH"), QStringLiteral("STOP")}));
    // The name exchange's own error is the connect's.
    QCOMPARE(c.connectionError(), QStringLiteral("BLE command timed out"));
    QCOMPARE(c.rcStatus(), QStringLiteral("BLE command timed out"));
    QCOMPARE(c.statusText(), QStringLiteral("Connect failed"));
    QVERIFY(!c.connected());
    QVERIFY(!c.remoteVisible());
    QVERIFY(!c.m_session);
    QVERIFY(c.m_forceRepairNext);
    // Every subscription was switched off: the session is closed.
    QCOMPARE(p.backend->counters->configurationsOff.load(), 3);
    QVERIFY(log.messages().contains(QStringLiteral("BLE: startup timeout, will force re-pair on next connect")));
}

// The first two flags are the expected answers of needsRetry and needsPairingRetry, the third is
// whether the next connect must re-pair. The texts mix upper and lower case because the matching
// ignores it.
void TestBluetoothPanelConnect::errorClassification_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("pairing");
    QTest::addColumn<bool>("forceRepair");
    QTest::newRow("lower-case x") << QStringLiteral("Auto:0x80650005 unreachable device") << false << true << true;
    QTest::newRow("access denied") << QStringLiteral("0X80070005 Access is denied.") << false << true << true;
    QTest::newRow("0X80000013") << QStringLiteral("0X80000013 closed") << false << true << true;
    QTest::newRow("0X80070057") << QStringLiteral("0X80070057 bad") << false << true << true;
    QTest::newRow("gatt unreachable") << QStringLiteral("Unreachable") << false << true << true;
    QTest::newRow("TIMED OUT") << QStringLiteral("GATT TIMED OUT") << true << false << false;
    // Differs from the GATT timeout above only in the third flag: a command that timed out forces
    // a re-pair on the next connect, a GATT call that timed out does not.
    QTest::newRow("COMMAND TIMED OUT") << QStringLiteral("BLE COMMAND TIMED OUT") << true << false << true;
    QTest::newRow("timeout") << QStringLiteral("GetGattServices timeout: x") << true << false << false;
    QTest::newRow("no response") << QStringLiteral("No Response") << true << false << false;
    QTest::newRow("preflight") << QStringLiteral("preflight failed") << true << false << false;
    QTest::newRow("characteristics") << QStringLiteral("Required BLE characteristics not found") << true << false
                                     << false;
    // A failed startup step is not retried within the connect, yet it forces a re-pair on the next
    // one.
    QTest::newRow("startup") << QStringLiteral("BLE startup serial failed") << false << false << true;
    QTest::newRow("initial rc") << QStringLiteral("BLE INITIAL rc failed") << false << false << true;
    QTest::newRow("other") << QStringLiteral("Invalid BLE address: x") << false << false << false;
}

void TestBluetoothPanelConnect::errorClassification()
{
    QFETCH(QString, error);
    QFETCH(bool, retry);
    QFETCH(bool, pairing);
    QFETCH(bool, forceRepair);
    QCOMPARE(needsRetry(error), retry);
    QCOMPARE(needsPairingRetry(error), pairing);

    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    // Needs no backend, since a failed result is handled without one. A new controller for each
    // row starts with the flag off, so a row expecting true proves that this error set it.
    BluetoothQmlController c(nullptr);
    BleSessionResult failed;
    failed.error = error;
    finishConnectWith(c, failed);
    QCOMPARE(c.m_forceRepairNext, forceRepair);
    QCOMPARE(c.connectionError(), error);
    QCOMPARE(c.statusText(), QStringLiteral("Connect failed"));
}

// The re-pair request holds for one connect: a failure sets it, the next connect takes it along,
// and the one after that runs without it.
void TestBluetoothPanelConnect::forceRepairIsPassedOnce()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    CapturedLog log("default");
    Panel p;
    BluetoothQmlController &c = *p.controller;
    BleSessionResult failed;
    failed.error = QStringLiteral("BLE startup auth failed");
    finishConnectWith(c, failed);
    QVERIFY(c.m_forceRepairNext);

    // Clears the log so that pairingBegin sees this connect only. The flag is checked before
    // waiting for the task, which shows that it is taken when the connect starts and not when it
    // ends.
    auto connectOnce = [&] {
        log.clear();
        p.connect();
        QVERIFY(!c.m_forceRepairNext);
        QTRY_VERIFY_WITH_TIMEOUT(!c.connectTaskRunning(), 20000);
        QVERIFY(c.connected());
    };
    auto pairingBegin = [&] { return log.matching(QStringLiteral("BLE: pairing check begin")).join(QLatin1Char('|')); };
    connectOnce();
    QVERIFY2(pairingBegin().endsWith(QLatin1String("forceRepair=1")), qPrintable(pairingBegin()));
    // The forced re-pair removed the pairing and paired anew.
    QCOMPARE(p.sim->pairingCalls(), 1);
    connectOnce();
    QVERIFY2(pairingBegin().endsWith(QLatin1String("forceRepair=0")), qPrintable(pairingBegin()));
    QCOMPARE(p.sim->pairingCalls(), 1);
}

// Cancelling resets the panel at once, but the task cannot be stopped inside a pairing. It runs to
// its end, and its result is then dropped and its session closed.
void TestBluetoothPanelConnect::cancelDuringPairing()
{
    Panel p;
    BluetoothQmlController &c = *p.controller;
    p.sim->setPaired(false);
    p.sim->setPairingDelayMs(400);
    p.connect();
    // Waits until the task is inside the pairing, whose 400 ms delay leaves time to cancel before
    // the result arrives.
    QTRY_COMPARE(p.sim->pairingCalls(), 1);
    c.cancelConnect();
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(!c.connecting());
    QVERIFY(c.connectingDeviceName().isEmpty());
    // Loading stays on until the cancelled task has ended, unlike the connecting state, which is
    // already off.
    QVERIFY(c.rcLoading());
    // The cancelled task still runs: no new connect meanwhile.
    c.connectDevice(QStringLiteral("00:11:22:33:44:55"), 0, QString(), QStringLiteral("Other"));
    QCOMPARE(c.m_lastAddress, addressText());

    QTRY_VERIFY_WITH_TIMEOUT(!c.connectTaskRunning(), 20000);
    QVERIFY(!c.connected());
    QVERIFY(!c.remoteVisible());
    QVERIFY(!c.rcLoading());
    QVERIFY(!c.m_session);
    // The cancel request is used up with the task it was meant for; if it stayed set, it would
    // still be there for the next connect.
    QVERIFY(!c.m_cancelRequested);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(c.connectionError().isEmpty());
    // The task's session was opened and is closed on the pool.
    QVERIFY(p.takeCommands().contains(QStringLiteral("RC")));
    QTRY_COMPARE(p.backend->counters->configurationsOff.load(), 3);
}

// A connect requested while a command is in flight is ignored, and the running connection with its
// session stays as it was.
void TestBluetoothPanelConnect::secondConnectWhileCommandRuns()
{
    Panel p;
    BluetoothQmlController &c = *p.controller;
    p.connect();
    QTRY_VERIFY_WITH_TIMEOUT(c.connected(), 20000);
    c.m_rcPollTimer.stop();
    // The answer comes 300 ms late, which keeps the refresh running while the second connect is
    // tried. The poll timer is stopped so that no poll gets in between.
    p.sim->setLateDelayMs(300);
    p.sim->setFault(SimulatedVekBleDevice::Fault::Late);
    c.refreshRc();
    QVERIFY(c.rcTaskRunning());
    c.connectDevice(QStringLiteral("00:11:22:33:44:55"), 0, QString(), QStringLiteral("Other"));
    QVERIFY(!c.connecting());
    QVERIFY(c.m_session);
    QCOMPARE(c.m_lastAddress, addressText());
    QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000);
    QVERIFY(c.connected());
}

void TestBluetoothPanelConnect::destroyedDuringConnect()
{
    Panel p;
    p.sim->setPaired(false);
    p.sim->setPairingDelayMs(300);
    p.connect();
    QTRY_COMPARE(p.sim->pairingCalls(), 1);
    // Returns without waiting for the task, and closes nothing on this thread.
    p.controller.reset();
    // Still zero, as the task is inside its 300 ms pairing and has no session to close yet.
    QCOMPARE(p.backend->counters->configurationsOff.load(), 0);
    QThreadPool::globalInstance()->waitForDone();
    // The task opened its session and closed it when its result was dropped.
    QVERIFY(p.takeCommands().contains(QStringLiteral("RC")));
    QCOMPARE(p.backend->counters->configurationsOff.load(), 3);
    // Only the panel fixture still holds the backend, so both the controller and the task have let
    // go of their references.
    QCOMPARE(p.backend.use_count(), 1);
}

// How an application ends can only be observed from outside, so the test runs its own executable
// with a single test function and watches the process. The environment variable makes that
// function run and turns off the wait in cleanup().
void TestBluetoothPanelConnect::exitDuringLongPairing()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEROVAN_PANEL_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitChild")});
    QVERIFY(child.waitForStarted());
    // The pairing would take a minute; the exit must not wait for it.
    const bool ended = child.waitForFinished(30000);
    // A child that hangs is killed, so that its output can be reported and no process is left
    // behind.
    if (!ended)
        child.kill();
    QVERIFY2(ended, child.readAll().constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
}

// Run by exitDuringLongPairing in a process of its own: leaves a connect in a minute-long
// pairing when the application ends.
void TestBluetoothPanelConnect::exitChild()
{
    if (qEnvironmentVariableIsEmpty("MEROVAN_PANEL_EXIT_CHILD"))
        QSKIP("runs in the child process of exitDuringLongPairing");
    // Static because the connect goes on with this backend and its clock after the function has
    // returned.
    static ManualBleClock clock;
    auto backend = std::make_shared<SimulatedBackend>(clock);
    BleTiming timing = BleSessionTesting::sessionTiming();
    // The limit for one pairing attempt is raised to the length of the pairing itself, so that it
    // does not end the attempt early and spoil the case.
    timing.pairAttemptMs = 60000;
    backend->setTiming(timing);
    auto sim = backend->addDevice(BleSessionTesting::kAddress, QStringLiteral("Vek One"));
    sim->setPairingDelayMs(60000);
    auto *c = new BluetoothQmlController(nullptr);
    c->setBackend(backend);
    c->connectDevice(addressText(), 0, QString(), QStringLiteral("Vek One"));
    QTRY_COMPARE(sim->pairingCalls(), 1);
    // The panel stays open until the application ends.
    Q_UNUSED(c);
}

MEROVAN_TEST_GUILESS_MAIN(TestBluetoothPanelConnect)
#include "tst_bluetoothpanelconnect.moc"
