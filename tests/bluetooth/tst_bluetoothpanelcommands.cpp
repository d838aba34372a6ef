/*
 * Drives the panel controller's remote screen commands (button, edit, refresh and poll) against a
 * simulated device, and compares the frames written with the expected sequence. A test connects a
 * panel, sets the device's faults, starts a command, checks the status that is set at once, and
 * waits until the task has ended before it reads frames and results. Tasks run on the global
 * thread pool and their results come back through the event loop, so nothing may be read before
 * that wait. Taking the commands or writes consumes them, which is why connecting ends by taking
 * those of the connection itself.
 */
#include "teststart.h"
#include "capturedlog.h"
#include "paneltesting.h"
#include "simrcscreenbuilder.h"

#include <QSignalSpy>

#include <atomic>

using namespace PanelTesting;
using Fault = SimulatedVekBleDevice::Fault;

namespace {

// Builds an expected frame sequence in the form that takeCommands() returns.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out.append(QString::fromLatin1(name));
    return out;
}

// A screen whose text counts the requests answered: every answer differs from the one before.
void countingScreens(SimulatedVekBleDevice &sim)
{
    // The lambda shares ownership of the counter, which therefore lives as long as the screen
    // graph. It is atomic because screens can be built on another thread than the test's. The
    // first screen built reads "view 1", and an unanswered request does not count.
    auto count = std::make_shared<std::atomic<int>>(0);
    sim.setScreenGraph({SimulatedVekBleDevice::ScreenNode{[count](const QHash<quint16, QString> &) {
                                                              SimRcScreenBuilder b;
                                                              b.text({0, 0, 120, 16}, 0xFFFFFF, 0, false,
                                                                     QStringLiteral("view %1").arg(++*count));
                                                              return b.payload();
                                                          },
                                                          {}}},
                       0);
}

QString firstText(const BluetoothQmlController &c)
{
    // Gives an empty string when there is no object, so a missing screen fails the comparison
    // instead of an index check.
    return c.rcObjects().value(0).toMap().value(QStringLiteral("text")).toString();
}

// Strips the framing, so that tests compare only the bytes a command carries.
QByteArray payloadOf(const QByteArray &frame)
{
    quint16 command = 0;
    QByteArray payload;
    BleProtocol::parsePacket(frame, &command, &payload);
    return payload;
}

} // namespace

class TestBluetoothPanelCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and row. A worker still busy with one panel would otherwise
    // run on into the next test.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }
    void buttonAnswers_data();
    void buttonAnswers();
    void idleWakeup_data();
    void idleWakeup();
    void edits_data();
    void edits();
    void editRefreshAttempts_data();
    void editRefreshAttempts();
    void busyWhileRefreshRuns();
    void pressDuringPoll();
    void unansweredButtonKeepsTheSession();
    void pollErrors_data();
    void pollErrors();
    void refreshRetries_data();
    void refreshRetries();

private:
    // Connects and stops the timers, so that the test steps polls and keepalives itself.
    static void connectPanel(Panel &p, bool keepTimers = false)
    {
        BluetoothQmlController &c = *p.controller;
        p.connect();
        QTRY_VERIFY_WITH_TIMEOUT(c.connected(), 20000);
        if (!keepTimers) {
            // A poll or keepalive from a timer would put frames of its own between those a test
            // expects.
            c.m_keepAliveTimer.stop();
            c.m_rcPollTimer.stop();
        }
        // Drops the frames of the connection, so that the next comparison starts empty.
        p.takeCommands();
    }
    // Spins the event loop while it waits, which the controller needs to receive the task's
    // result.
    static void waitIdle(BluetoothQmlController &c) { QTRY_VERIFY_WITH_TIMEOUT(!c.rcTaskRunning(), 20000); }
    // Calls the timer's slot directly, so it works while the timer is stopped.
    static void poll(BluetoothQmlController &c) { c.onPollTimer(); }
};

// A fresh answer to the button is shown as it is. A stale one costs a second request, so RC and
// STOP follow. `sent` is the one payload byte, and the log line names that byte and not the tag
// passed in: 0x1234 gives 0x34, which is 52.
void TestBluetoothPanelCommands::buttonAnswers_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("line");
    QTest::newRow("fresh answer") << 16 << false << names({"BUTTON", "STOP"}) << 16
                                  << QStringLiteral("BLE: RC BUTTON TAG=0X10 (16)");
    QTest::newRow("stale answer") << 16 << true << names({"BUTTON", "STOP", "RC", "STOP"}) << 16
                                  << QStringLiteral("BLE: RC BUTTON TAG=0X10 (16)");
    // Only the low byte is sent; the device stays on its screen, so the answer is stale.
    QTest::newRow("tag 0x1234") << 0x1234 << false << names({"BUTTON", "STOP", "RC", "STOP"}) << 0x34
                                << QStringLiteral("BLE: RC BUTTON TAG=0X34 (52)");
}

void TestBluetoothPanelCommands::buttonAnswers()
{
    QFETCH(int, tag);
    QFETCH(bool, stale);
    QFETCH(QStringList, commands);
    QFETCH(int, sent);
    QFETCH(QString, line);
    // Created before the panel, so it also catches what is logged while connecting.
    CapturedLog log("default");
    Panel p;
    BluetoothQmlController &c = *p.controller;
    connectPanel(p);
    // Set after connecting, so the first screen arrives normally and only the button's answer is
    // affected.
    p.sim->setFault(Fault::StaleScreen, stale);

    c.pressRcButton(tag);
    // Loading and "Sending..." are set inside the call itself, before the event loop runs again.
    QVERIFY(c.rcLoading());
    QCOMPARE(c.rcStatus(), QStringLiteral("Sending..."));
    waitIdle(c);
    const auto writes = p.takeWrites();
    QStringList written;
    QByteArray button;
    for (const auto &w : writes) {
        // Entries of another kind are no part of the sequence compared below.
        if (w.kind != 1)
            continue;
        written.append(frameName(w.bytes));
        if (frameName(w.bytes) == QLatin1String("BUTTON"))
            button = payloadOf(w.bytes);
    }
    QCOMPARE(written, commands);
    // Exactly one byte, even for a tag that needs two.
    QCOMPARE(button, QByteArray(1, char(sent)));
    QVERIFY(!c.rcLoading());
    QVERIFY(c.connectionError().isEmpty());
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: %1 object(s)").arg(c.rcObjects().size()));
    QVERIFY(log.messages().contains(line));
    QVERIFY(log.messages().contains(QStringLiteral("BLE HEX BEGIN [rc-command]")));
    // Only this row has a known new screen. With tag 0x1234 the device stays where it was.
    if (tag == 16 && !stale)
        QCOMPARE(firstText(c), QStringLiteral("Value 12.5"));
}

// Two separate idle times are at work: 4000 ms since the last command bring a stop frame, 6000 ms
// since the last applied screen bring a new AUTH before the button. 5999 and 6000 mark the exact
// limit of the second.
void TestBluetoothPanelCommands::idleWakeup_data()
{
    QTest::addColumn<int>("firstMs");
    QTest::addColumn<bool>("pollBetween");
    QTest::addColumn<int>("secondMs");
    QTest::addColumn<QStringList>("commands");
    const QStringList plain = names({"BUTTON", "STOP"});
    const QStringList woken = names({"AUTH", "STOP", "BUTTON", "STOP"});
    // After 4000 ms without a command the task's keepalive sends a stop frame first.
    QTest::newRow("5999 ms") << 5999 << false << 0 << (names({"STOP"}) + plain);
    QTest::newRow("6000 ms") << 6000 << false << 0 << (names({"STOP"}) + woken);
    // A poll that brings the same screen applies nothing.
    QTest::newRow("unchanged poll between") << 3000 << true << 3000 << (names({"RC", "STOP"}) + woken);
}

void TestBluetoothPanelCommands::idleWakeup()
{
    QFETCH(int, firstMs);
    QFETCH(bool, pollBetween);
    QFETCH(int, secondMs);
    QFETCH(QStringList, commands);
    Panel p;
    BluetoothQmlController &c = *p.controller;
    connectPanel(p);
    // Moves the panel's own clock; no real time passes.
    p.clock.advanceMs(firstMs);
    if (pollBetween) {
        poll(c);
        waitIdle(c);
    }
    p.clock.advanceMs(secondMs);
    c.pressRcButton(16);
    waitIdle(c);
    QCOMPARE(p.takeCommands(), commands);
    QCOMPARE(firstText(c), QStringLiteral("Value 12.5"));
    // The button's screen was applied and restarts the 6000 ms.
    QCOMPARE(c.m_lastRcScreenMs, p.clock.nowMs());
}

// Ids have to fit two bytes, so 0 and 65535 are the limits and their neighbours are refused. An
// empty `idBytes` marks a refused row. Only 0x0102 reveals the byte order, since 0000 and FFFF
// read the same both ways.
void TestBluetoothPanelCommands::edits_data()
{
    QTest::addColumn<int>("elementId");
    QTest::addColumn<QByteArray>("idBytes");
    QTest::newRow("0") << 0 << QByteArray::fromHex("0000");
    QTest::newRow("65535") << 65535 << QByteArray::fromHex("FFFF");
    QTest::newRow("0x0102, little-endian") << 0x0102 << QByteArray::fromHex("0201");
    QTest::newRow("-1") << -1 << QByteArray();
    QTest::newRow("65536") << 65536 << QByteArray();
}

void TestBluetoothPanelCommands::edits()
{
    QFETCH(int, elementId);
    QFETCH(QByteArray, idBytes);
    CapturedLog log("default");
    Panel p;
    BluetoothQmlController &c = *p.controller;
    connectPanel(p);
    // Four ASCII digits, 34 33 32 31 in a hex dump. The length in the log and the four masked
    // bytes below depend on it.
    const QString value = QStringLiteral("4321");

    c.submitRemoteEdit(elementId, value);
    // A refused id starts no task and writes no frame; only the status tells the user.
    if (idBytes.isEmpty()) {
        QCOMPARE(c.rcStatus(), QStringLiteral("Invalid edit field"));
        QVERIFY(!c.rcTaskRunning());
        QVERIFY(!c.rcLoading());
        QCOMPARE(p.takeCommands(), QStringList());
        return;
    }
    QCOMPARE(c.rcStatus(), QStringLiteral("Sending..."));
    waitIdle(c);
    const auto writes = p.takeWrites();
    QStringList written;
    QByteArray universal;
    for (const auto &w : writes) {
        if (w.kind != 1)
            continue;
        written.append(frameName(w.bytes));
        if (frameName(w.bytes) == QLatin1String("UNIVERSAL"))
            universal = payloadOf(w.bytes);
    }
    // An edit is always followed by a request for the screen, even when it was answered.
    QCOMPARE(written, names({"UNIVERSAL", "STOP", "RC", "STOP"}));
    // A zero byte, the id, the text in UTF-8 and a closing zero byte. Id 0x0102 gives 00 02 01 34
    // 33 32 31 00.
    QCOMPARE(universal, QByteArray(1, '\0') + idBytes + value.toUtf8() + QByteArray(1, '\0'));
    QCOMPARE(p.sim->fieldValue(quint16(elementId)), value);
    QVERIFY(c.connectionError().isEmpty());

    // The value never reaches the log, not even in the frame dump.
    const QStringList lines = log.messages();
    QVERIFY(lines.contains(QStringLiteral("BLE: RC EDIT ELEMENT=%1 length=4").arg(elementId)));
    const QStringList hex = log.matching(QStringLiteral("BLE HEX: "));
    // Without this, the checks in the loop would also pass if no dump had been written.
    QVERIFY(!hex.isEmpty());
    bool masked = false;
    for (const QString &line : lines) {
        QVERIFY2(!line.contains(value), qPrintable(line));
        if (elementId != 0x0102)
            QVERIFY2(!line.contains(QLatin1String("34 33 32 31")), qPrintable(line));
        // One mask for each byte of the value. It has to appear at least once, which shows that
        // the edit frame was dumped with its value hidden and not just left out.
        masked = masked || line.contains(QLatin1String("** ** ** **"));
    }
    QVERIFY(masked);
}

void TestBluetoothPanelCommands::editRefreshAttempts_data()
{
    // Counts the edit as well as the refreshes after it. With 2 the edit and the first RC go
    // unanswered and the second RC succeeds; with 4 the edit and all three RC do. Three refreshes
    // are the limit, so the last two rows write the same frames and differ only in the error.
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("error");
    // The edit itself is the first unanswered screen command.
    QTest::newRow("second refresh answers") << 2 << names({"UNIVERSAL", "STOP", "RC", "STOP", "RC", "STOP"})
                                            << QString();
    QTest::newRow("third refresh answers") << 3
                                           << names({"UNIVERSAL", "STOP", "RC", "STOP", "RC", "STOP", "RC", "STOP"})
                                           << QString();
    QTest::newRow("no refresh answers") << 4
                                        << names({"UNIVERSAL", "STOP", "RC", "STOP", "RC", "STOP", "RC", "STOP"})
                                        << QStringLiteral("BLE command timed out");
}

void TestBluetoothPanelCommands::editRefreshAttempts()
{
    QFETCH(int, unanswered);
    QFETCH(QStringList, commands);
    QFETCH(QString, error);
    // Unanswered commands are expected to log warnings with this prefix.
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    Panel p;
    BluetoothQmlController &c = *p.controller;
    connectPanel(p);
    // Set after connecting, or the connection's own screen request would use up part of the count.
    p.sim->setUnanswered(BleProtocol::CmdRemoteControl, unanswered);
    c.submitRemoteEdit(0x0102, QStringLiteral("7"));
    waitIdle(c);
    QCOMPARE(p.takeCommands(), commands);
    QCOMPARE(c.connectionError(), error);
    // Holds in the failing row too: a time-out after an edit does not end the connection.
    QVERIFY(c.connected());
    QVERIFY(c.m_session);
    if (error.isEmpty()) {
        QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: %1 object(s)").arg(c.rcObjects().size()));
    } else {
        // An edit that timed out keeps the session for the polls.
        QCOMPARE(c.rcStatus(), QStringLiteral("Waiting for device..."));
        QCOMPARE(c.statusText(), QStringLiteral("Connected"));
    }
}

// While a refresh runs, a button or an edit is refused with "Busy...", and a second refresh or a
// poll is dropped without a word.
void TestBluetoothPanelCommands::busyWhileRefreshRuns()
{
    Panel p;
    BluetoothQmlController &c = *p.controller;
    connectPanel(p);
    // Keeps the refresh running long enough for the calls below to meet it.
    p.sim->setLateDelayMs(300);
    p.sim->setFault(Fault::Late);
    c.refreshRc();
    QCOMPARE(c.rcStatus(), QStringLiteral("Loading..."));
    QVERIFY(c.rcLoading());
    c.pressRcButton(16);
    QCOMPARE(c.rcStatus(), QStringLiteral("Busy..."));
    // Cleared so that the next "Busy..." can come only from the edit.
    c.setRcStatus(QString());
    c.submitRemoteEdit(0x0102, QStringLiteral("1"));
    QCOMPARE(c.rcStatus(), QStringLiteral("Busy..."));
    c.refreshRc();
    poll(c);
    // None of the refused calls may replace the running request, and only one RC is written in the
    // end.
    QCOMPARE(c.m_lastRcKind, BluetoothQmlController::RcRequestKind::Refresh);
    waitIdle(c);
    QCOMPARE(p.takeCommands(), names({"RC", "STOP"}));
    QVERIFY(!c.rcLoading());
}

// A poll, unlike a refresh, gives way: the button is accepted while it runs, and the poll's answer
// is thrown away when it arrives.
void TestBluetoothPanelCommands::pressDuringPoll()
{
    Panel p;
    BluetoothQmlController &c = *p.controller;
    countingScreens(*p.sim);
    connectPanel(p);
    QCOMPARE(firstText(c), QStringLiteral("view 1"));
    QStringList shown;
    // Connected after the first screen, so `shown` lists only what is applied from here on.
    QObject::connect(&c, &BluetoothQmlController::rcObjectsChanged, &c, [&] { shown.append(firstText(c)); });

    // Only the poll's answer is late, and the answer to its stop frame comes at once: the poll
    // pauses after the stop frame outside the session's lock, so a later answer would be taken
    // for the button's.
    p.sim->setLatencyMs(1);
    p.sim->setLateDelayMs(300);
    p.sim->setFault(Fault::Late);
    poll(c);
    // Looks only at writes made since the last take and leaves them in place for takeCommands()
    // below.
    auto requestWritten = [&p] {
        const auto writes = p.sim->writeLog().mid(p.seen);
        return std::any_of(writes.begin(), writes.end(), [](const auto &w) { return w.kind == 1; });
    };
    // The fault may be lifted only once the poll's request is out, or its answer would not be late
    // and the button would not overlap it.
    QTRY_VERIFY(requestWritten());
    p.sim->setFault(Fault::Late, false);
    QVERIFY(c.rcTaskRunning());
    c.pressRcButton(16);
    QCOMPARE(c.rcStatus(), QStringLiteral("Sending..."));
    QCOMPARE(c.m_lastRcKind, BluetoothQmlController::RcRequestKind::Button);
    waitIdle(c);
    // The wait above can end with the button's task while the overtaken poll is still at work.
    // Letting it finish and delivering its result gives a wrongly applied "view 2" the chance to
    // show up in `shown`.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The session lets the button in between the poll's request and its stop frame, or after.
    QStringList written = p.takeCommands();
    QCOMPARE(written.value(0), QStringLiteral("RC"));
    // The two tasks may interleave in either way, so beyond the first RC only the set of frames is
    // fixed.
    written.sort();
    QCOMPARE(written, names({"BUTTON", "RC", "STOP", "STOP"}));
    // The poll's screen ("view 2") was never applied.
    QCOMPARE(shown, QStringList{QStringLiteral("view 3")});
}

// An unanswered button is not repeated, as the press may have reached the device. The error is
// shown, but the session stays and the next poll recovers the screen.
void TestBluetoothPanelCommands::unansweredButtonKeepsTheSession()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    Panel p;
    BluetoothQmlController &c = *p.controller;
    countingScreens(*p.sim);
    connectPanel(p);
    p.sim->setUnanswered(BleProtocol::CmdRemoteControl, 1);
    c.pressRcButton(16);
    waitIdle(c);
    QCOMPARE(p.takeCommands(), names({"BUTTON", "STOP"}));
    QCOMPARE(c.rcStatus(), QStringLiteral("Waiting for device..."));
    QCOMPARE(c.connectionError(), QStringLiteral("BLE command timed out"));
    QVERIFY(c.connected());
    QVERIFY(c.m_session);
    QCOMPARE(c.statusText(), QStringLiteral("Connected"));

    // The next poll brings a new screen, which is shown.
    poll(c);
    waitIdle(c);
    // The unanswered button built no screen, so the count goes on with 2.
    QCOMPARE(firstText(c), QStringLiteral("view 2"));
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: 1 object(s)"));
}

// A poll that times out changes nothing visible. Access denied on a write ends the session.
void TestBluetoothPanelCommands::pollErrors_data()
{
    QTest::addColumn<bool>("denied");
    QTest::newRow("timed out: ignored") << false;
    QTest::newRow("access denied: connection lost") << true;
}

void TestBluetoothPanelCommands::pollErrors()
{
    QFETCH(bool, denied);
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    Panel p;
    BluetoothQmlController &c = *p.controller;
    // The timers keep running because the test checks which of them are still active afterwards.
    connectPanel(p, true);
    // Taken before the poll, to show that a time-out leaves the status alone.
    const QString status = c.rcStatus();
    if (denied)
        p.sim->setFault(Fault::DeniedCommandWrites);
    else
        p.sim->setUnanswered(BleProtocol::CmdRemoteControl, 1);
    poll(c);
    waitIdle(c);
    if (!denied) {
        QCOMPARE(c.rcStatus(), status);
        QVERIFY(c.connectionError().isEmpty());
        QVERIFY(c.connected());
        QVERIFY(c.m_session);
        QVERIFY(!c.m_forceRepairNext);
        QVERIFY(c.m_rcPollTimer.isActive());
        return;
    }
    QVERIFY(c.connectionError().startsWith(QLatin1String("0X80070005")));
    QCOMPARE(c.rcStatus(), QStringLiteral("Error: %1").arg(c.connectionError()));
    QCOMPARE(c.statusText(), QStringLiteral("Connection lost"));
    QVERIFY(!c.connected());
    // The panel stays open with its last objects although the session is gone.
    QVERIFY(c.remoteVisible());
    QVERIFY(!c.m_session);
    // Only the denied write asks for a forced repair at the next connection; the time-outs in
    // refreshRetries() lose the session without it.
    QVERIFY(c.m_forceRepairNext);
    QVERIFY(!c.m_rcPollTimer.isActive());
    QVERIFY(!c.m_keepAliveTimer.isActive());
    QVERIFY(!c.rcObjects().isEmpty());
    // Waited for, as closing the session can still be under way when the task has ended.
    QTRY_COMPARE(p.backend->counters->configurationsOff.load(), 3);
}

// A refresh makes two attempts at most. One unanswered request costs an extra RC and STOP, two use
// up both attempts.
void TestBluetoothPanelCommands::refreshRetries_data()
{
    QTest::addColumn<int>("unanswered");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("lost");
    QTest::newRow("second attempt answers") << 1 << names({"RC", "STOP", "RC", "STOP"}) << false;
    // A time-out on a refresh, unlike on a button, gives the session up.
    // The last stop frame is the close's.
    QTest::newRow("both time out") << 2 << names({"RC", "STOP", "RC", "STOP", "STOP"}) << true;
}

void TestBluetoothPanelCommands::refreshRetries()
{
    QFETCH(int, unanswered);
    QFETCH(QStringList, commands);
    QFETCH(bool, lost);
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^BLE: ")));
    Panel p;
    BluetoothQmlController &c = *p.controller;
    countingScreens(*p.sim);
    connectPanel(p);
    p.sim->setUnanswered(BleProtocol::CmdRemoteControl, unanswered);
    c.refreshRc();
    waitIdle(c);
    // The session is closed on the pool as well; its stop frame has to be written before the
    // commands are taken.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(p.takeCommands(), commands);
    QCOMPARE(c.connected(), !lost);
    QVERIFY(c.remoteVisible());
    if (lost) {
        QCOMPARE(c.statusText(), QStringLiteral("Connection lost"));
        QCOMPARE(c.rcStatus(), QStringLiteral("Error: BLE command timed out"));
        QVERIFY(!c.m_session);
        QVERIFY(!c.m_forceRepairNext);
    } else {
        // The first attempt built no screen, so the second one brings "view 2".
        QCOMPARE(firstText(c), QStringLiteral("view 2"));
        QVERIFY(c.connectionError().isEmpty());
    }
}

MEROVAN_TEST_GUILESS_MAIN(TestBluetoothPanelCommands)
#include "tst_bluetoothpanelcommands.moc"
