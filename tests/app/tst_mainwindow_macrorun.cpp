// Macro runs from the main window against the simulated device: the checks before the first
// step, the device steps with their read-backs, the failures and the refusals during a run.
#include "teststart.h"
#include "capturedlog.h"
#include "macroeditordialog.h"
#include "macrorunner.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectpaths.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "veksession.h"
#include "vekstepcheck.h"
#include "vektesttiming.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// Builds a step in the form runMacroSteps() takes. The defaults give a step without parameters for
// all channels; a step for one channel passes false and the name of the channel.
QVariantMap step(const QString &id, const QVariantMap &params = {}, bool allChannels = true,
                 const QString &channel = QString())
{
    return {{QStringLiteral("commandId"), id},
            {QStringLiteral("allChannels"), allChannels},
            {QStringLiteral("channel"), channel},
            {QStringLiteral("params"), params}};
}

QVariantList steps(const QStringList &ids)
{
    QVariantList list;
    for (const QString &id : ids)
        list << step(id);
    return list;
}

// The object name of the label is part of its state: the tests expect ReadyStatus after a
// completed run and IssueStatus after a failure. So the label is looked up under each name in
// turn. The result is null if none fits, and the callers use it unchecked.
QLabel *statusLabel(MacroEditorDialog &editor)
{
    for (const char *name : {"statusLabel", "ReadyStatus", "IssueStatus"}) {
        if (auto *label = editor.findChild<QLabel *>(QString::fromLatin1(name)))
            return label;
    }
    return nullptr;
}

// Requests with their channel bytes, in the order the device received them (without the
// program's acknowledgements of the answers).
QList<QPair<int, int>> commandsOf(const SimulatedVekDevice &device)
{
    QList<QPair<int, int>> list;
    // Repeated requests stay in the list, so a test that compares it whole also notices an
    // additional try.
    for (const QByteArray &frame : device.receivedFrames()) {
        const quint16 command = vekFrameCommand(frame);
        if (command != VekCommand::CmdAck && command != VekCommand::CmdAckContinue)
            list << qMakePair(int(command), int(vekFrameChannel(frame)));
    }
    return list;
}

// The read-back of the boiler room: the global records, then each channel's four records.
QList<QPair<int, int>> readBack()
{
    QList<QPair<int, int>> list;
    // The order matters, as the list is compared element by element. It has 4 + 2 * 4 = 12
    // entries, and the first four double as the pre-read in the clock and stop test. The global
    // records are asked with channel byte 0, the same byte the first channel has.
    for (int command : {0x0102, 0x010B, 0x0103, 0x0104})
        list << qMakePair(command, 0);
    for (int channel : {0, 1}) {
        for (int command : {0x0106, 0x010C, 0x010A, 0x0108})
            list << qMakePair(command, channel);
    }
    return list;
}

} // namespace

class TstMainWindowMacroRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checksBeforeTheFirstStep_data();
    void checksBeforeTheFirstStep();
    void noCheckedProject();
    void clockStopAndReceiveParameters();
    void deviceStepOutcomes_data();
    void deviceStepOutcomes();
    void delayedStartRequests_data();
    void delayedStartRequests();
    void failureDetails();
    void thirdOfFiveFails();
    void receptionWithIssuesEndsWithIssues();
    void twoChannelsOfOneCodeEndWithIssues();
    void oneChannelReceptionOfAnotherChannel();
    void refusalsDuringARun();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow() { return MainWindowFixture::openWindow(); }
    bool startDevice();
    // The runner's sessions get the test timing.
    void useTestTiming(MainWindow &window, int frameMs = 150)
    {
        // The lambda keeps a copy of the pointer, so it stays with the device that was running at
        // this call. startDevice() therefore has to come first, and the device has to live as long
        // as the window makes sessions.
        SimulatedVekDevice *device = m_device;
        window.macroRunner()->services().makeSession = [device, frameMs] {
            return std::make_unique<VekSession>(vekTestTiming(*device, frameMs));
        };
    }
    // Folder keys of the two channels a complete read-back leaves checked. They are compared with
    // checkedChannelFolders() as a list, so their order counts too.
    QStringList deviceChannels() const
    {
        const QString device = m_project + QStringLiteral("/12 (Boiler room)");
        return {ProjectPaths::folderKey(device + QStringLiteral("/Channel 1 (Flow)")),
                ProjectPaths::folderKey(device + QStringLiteral("/Channel 2 (Return)"))};
    }

    MainWindowFixture m_fixture;
    // Obtained from the fixture and null in the tests that start no device. cleanup() clears it
    // before tearDown(), so it does not outlast the fixture's set-up.
    SimulatedVekDevice *m_device = nullptr;
    QString m_project;
};

void TstMainWindowMacroRun::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowMacroRun::init()
{
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
}

void TstMainWindowMacroRun::cleanup()
{
    m_device = nullptr;
    m_fixture.tearDown();
}

bool TstMainWindowMacroRun::startDevice()
{
    m_device = m_fixture.startDevice(VekDeviceScenario::boilerRoom(), false);
    return m_device != nullptr;
}

// Each row is a macro that must be refused. The answers are the buttons pressed in the boxes, in
// order; boxes holds the title and text of each expected box, joined by a line break. A status of
// "Before" means that the run must leave the label as the test set it.
void TstMainWindowMacroRun::checksBeforeTheFirstStep_data()
{
    QTest::addColumn<QVariantList>("macro");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("status");

    const QString firmwareBox = QStringLiteral("Run macro\nFirmware Update cannot be run from the macro editor yet. "
                                               "The current Qt backend has no firmware loading implementation.");
    const QString transmitBox = QStringLiteral("Run macro\nTransmit parameters from macro values is not available "
                                               "yet. Use the regular Transmit parameters command until parameter "
                                               "mapping is implemented.");
    const QString question =
        QStringLiteral("Merovan\nWarning!\nStarting a new measurement will delete data from the device.");
    QTest::newRow("empty") << QVariantList() << "COM3" << QStringList{"OK"}
                           << QStringList{"Run macro\nMacro sequence is empty."} << "Macro sequence is empty.";
    // The transmit step comes first in the macro, yet the firmware box is the one expected: the
    // firmware check goes over the whole macro before the transmit check has its turn.
    QTest::newRow("firmware and transmit")
        << steps({"transmit_parameters", "firmware_update"}) << "COM3" << QStringList{"OK"}
        << QStringList{firmwareBox} << "Firmware Update is not available.";
    // The transmit step is refused before the question about deleting data is asked, although the
    // start stands first. Otherwise the user would confirm a deletion for a macro that cannot run.
    QTest::newRow("transmit after a start")
        << steps({"start_immediate", "transmit_parameters"}) << "COM3" << QStringList{"OK"}
        << QStringList{transmitBox} << "Transmit parameters is not available.";
    // Two starts lead to one question. Cancelling it is no error, so the status text stays as it
    // was.
    QTest::newRow("two starts, cancelled")
        << steps({"start_immediate", "stop_saving", "start_immediate"}) << "COM3" << QStringList{"Cancel"}
        << QStringList{question} << "Before";
    // The text is not empty, but no port name is left once blanks and brackets are taken away.
    // This refusal shows in the status label alone, without a box.
    QTest::newRow("port of nothing") << steps({"stop_saving"}) << "  ( ) " << QStringList() << QStringList()
                                     << "Select COM port.";
}

void TstMainWindowMacroRun::checksBeforeTheFirstStep()
{
    QFETCH(QVariantList, macro);
    QFETCH(QString, port);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MacroEditorDialog editor(window.get());
    // A known text to start from, so that a refusal that leaves the status alone can be told from
    // one that writes it.
    editor.setRunStatus(QStringLiteral("Before"), false);
    ModalAnswerer answerer;
    answerer.answerAll(answers);
    QVERIFY(!window->runMacroSteps(macro, port, &editor));
    // Compares the whole list, so a missing box fails the row as much as one too many.
    QCOMPARE(answerer.seen(), boxes);
    QCOMPARE(statusLabel(editor)->text(), status);
    QCOMPARE(statusLabel(editor)->objectName(), status == QLatin1String("Before") ? "ReadyStatus" : "IssueStatus");
    QCOMPARE(editor.runningStepRow(), -1);
    // A refused run has to leave the gate free, or the next operation would find it busy.
    QVERIFY(!window->operationGate()->isBusy());
}

void TstMainWindowMacroRun::noCheckedProject()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // Nothing checked in the tree: the runner finds no project.
    window->macroRunner()->services().checkedProjectFolder = [] { return QString(); };
    MacroEditorDialog editor(window.get());
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // No device is started here. The list of boxes compared next has room for the project message
    // alone, so a failed attempt to open COM3 with a box of its own would show up.
    QVERIFY(!window->runMacroSteps(steps({"stop_saving"}), QStringLiteral("COM3"), &editor));
    QCOMPARE(answerer.seen(), QStringList{"Run macro\nNo checked project found."});
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("No checked project found."));
}

void TstMainWindowMacroRun::clockStopAndReceiveParameters()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window);
    const QDateTime taken(QDate(2031, 5, 6), QTime(7, 8, 9));
    bool quietWhenTaken = false;
    SimulatedVekDevice *device = m_device;
    // The fixed time makes the payload predictable. The clock also notes whether the device had
    // received anything by then: the time has to be taken before the first byte goes out. The
    // lambda refers to local variables, so it must not be called after this test returns.
    window->macroRunner()->services().clock = [&] {
        quietWhenTaken = device->receivedBytes().isEmpty();
        return taken;
    };
    MacroEditorDialog editor(window.get());
    CapturedLog log("merovan.app");
    QVERIFY(window->runMacroSteps(steps({"vek_clock_set", "stop_saving", "receive_parameters"}), m_device->portPath(),
                                  &editor));

    // Clock to channel 0 without a pre-read, the read-back; the stop to the whole device after
    // a pre-read, the read-back; then the reception of the parameters.
    QList<QPair<int, int>> expected;
    // With the twelve requests of readBack() this adds up to 1 + 12 for the clock, 4 + 1 + 12 for
    // the stop and 12 for the reception, 42 in all. The comparison is exact, so a repeated request
    // or a changed order fails.
    expected << qMakePair(0x0201, 0) << readBack();
    expected << readBack().mid(0, 4) << qMakePair(0x020E, 0xFF) << readBack();
    expected << readBack();
    QCOMPARE(commandsOf(*m_device), expected);
    QVERIFY(quietWhenTaken);
    const QByteArray clock = m_device->clockPayload();
    QCOMPARE(clock.size(), 8);
    // The time goes out as seconds, minutes, hours: 07:08:09 becomes 09 08 07.
    QCOMPARE(QByteArray(clock.constData(), 3), QByteArray("\x09\x08\x07", 3));
    // The year fills the last two bytes, high byte first: 0x07 and 0xEF give 7 * 256 + 239 = 2031.
    QCOMPARE(int(quint8(clock[6]) << 8 | quint8(clock[7])), 2031);
    // Each step opened and closed a port of its own: one converter set-up each.
    QCOMPARE(m_device->looseBytes(), QByteArray("\x50\x50\x50"));

    const QString device12 = m_project + QStringLiteral("/12 (Boiler room)");
    // QFileInfo::size() is 0 for a missing file, so the comparison also proves that both files
    // were written.
    for (const QString &channel : {QStringLiteral("Channel 1 (Flow)"), QStringLiteral("Channel 2 (Return)")})
        QCOMPARE(QFileInfo(device12 + QLatin1Char('/') + channel + QStringLiteral("/DeviceParams.vek")).size(), 2386);

    // The label holds just the latest text, so the course of the run is read from the log, whose
    // capture began before the run.
    const QStringList statuses = log.matching(QStringLiteral("Macro: "));
    QCOMPARE(statuses.first(), QStringLiteral("Macro: Running..."));
    QVERIFY(statuses.contains(QStringLiteral("Macro: Step 1/3: VEK Clock set")));
    QVERIFY(statuses.contains(QStringLiteral("Macro: Step 2/3: sending Stop saving")));
    QVERIFY(statuses.contains(QStringLiteral("Macro: Step 3/3: Receive parameters")));
    QCOMPARE(statuses.last(), QStringLiteral("Macro: Completed"));
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Completed"));
    QCOMPARE(statusLabel(editor)->objectName(), QStringLiteral("ReadyStatus"));
    QCOMPARE(window->checkedChannelFolders(), deviceChannels());
    QVERIFY(!window->operationGate()->isBusy());
}

// The command and channel name the request that the device leaves without an acknowledgement;
// command 0 stands for no fault at all. With echo set, the device still sends the request back.
// For the stop and the clock that echo is enough to succeed, for the delayed start it is not.
void TstMainWindowMacroRun::deviceStepOutcomes_data()
{
    QTest::addColumn<QVariantList>("macro");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message");

    // Counted from today, so the start lies in the future whenever the test runs. The measurement
    // would last one hour, from 07:15:30 to 08:15:30.
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(7, 15, 30));
    const QVariantMap later {{QStringLiteral("start"), tomorrow.toString(Qt::ISODate)},
                             {QStringLiteral("stop"), tomorrow.addSecs(3600).toString(Qt::ISODate)},
                             {QStringLiteral("repeat"), 1}};
    QTest::newRow("stop, echo only") << steps({"stop_saving"}) << 0x020E << 0xFF << true << true << QString();
    QTest::newRow("clock, echo only") << steps({"vek_clock_set"}) << 0x0201 << 0 << true << true << QString();
    QTest::newRow("stop, time-out without echo")
        << steps({"stop_saving"}) << 0x020E << 0xFF << false << false << "Stop saving failed:\n";
    QTest::newRow("clock, time-out without echo")
        << steps({"vek_clock_set"}) << 0x0201 << 0 << false << false << "VEK Clock set failed:\n";
    QTest::newRow("delayed start, echo only")
        << QVariantList {step(QStringLiteral("start_later"), later)} << 0x0202 << 0xFF << true << false
        << "Start measurement later failed:\n";
    QTest::newRow("delete, first fails")
        << steps({"low_high_delete"}) << 0x0221 << 0xFF << false << false << "Low-High delete failed:\n";
    QTest::newRow("delete, both") << steps({"low_high_delete"}) << 0 << 0 << false << true << QString();
}

void TstMainWindowMacroRun::deviceStepOutcomes()
{
    QFETCH(QVariantList, macro);
    QFETCH(int, command);
    QFETCH(int, channel);
    QFETCH(bool, echo);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QVERIFY(startDevice());
    // No acknowledgement in any try; with the echo the device sends the request back.
    m_device->setEchoFrames(echo);
    // A fault is set for one try at a time and the program makes three, so all three have to be
    // silenced. With a gap, the later try would be acknowledged and the step would succeed.
    for (int tryNo = 1; command != 0 && tryNo <= 3; ++tryNo)
        m_device->failOn(quint16(command), channel, tryNo, SimulatedVekDevice::AnswerFault::Silent);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window, 100);
    MacroEditorDialog editor(window.get());
    ModalAnswerer answerer;
    // Two answers cover the longest case, the delayed start, which shows a box before the one that
    // reports the failure.
    answerer.answerAll({QStringLiteral("OK"), QStringLiteral("OK")});
    QCOMPARE(window->runMacroSteps(macro, m_device->portPath(), &editor), succeeds);

    const QList<QPair<int, int>> commands = commandsOf(*m_device);
    const QList<QPair<int, int>> back = readBack();
    // Compares the end of the list with the read-back. For the stop, 4 + 1 + 12 = 17 requests
    // leave the last twelve from index 5 on. The size is checked first, because a shorter list
    // would give mid() a negative position.
    const bool refreshed = commands.size() >= back.size() && commands.mid(commands.size() - back.size()) == back;
    // The delete step sends 0x0221 and then 0x0211. The second must not go out when the first has
    // failed.
    const bool deleteRefreshSent = m_device->tries(0x0211) > 0;
    if (succeeds) {
        QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Completed"));
        // The refresh follows the command, also one the device only echoed.
        QVERIFY(refreshed);
        QCOMPARE(window->checkedChannelFolders(), deviceChannels());
        // Picks the row in which both delete requests get through. Two set-up bytes mean that the
        // step opened the port twice, once for each request.
        if (command == 0 && macro.first().toMap().value(QStringLiteral("commandId")) == "low_high_delete") {
            QVERIFY(deleteRefreshSent);
            QCOMPARE(m_device->looseBytes(), QByteArray("\x50\x50"));
        }
        return;
    }
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Failed"));
    // The delayed start has one box more than the other steps; the failure is in the last one in
    // either case.
    QCOMPARE(answerer.seen().size(), macro.first().toMap().value(QStringLiteral("commandId")) == "start_later" ? 2 : 1);
    const QString box = answerer.seen().last();
    QVERIFY2(box.startsWith(QStringLiteral("Run macro\n") + message), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("\n\nDetails:\n")), qPrintable(box));
    // After a failure nothing may follow: no read-back, no second delete request and no folder of
    // the device on disk.
    QVERIFY(!refreshed);
    QVERIFY(!deleteRefreshSent);
    QVERIFY(!QFileInfo::exists(m_project + QStringLiteral("/12 (Boiler room)")));
}

// The start is the same readable time in all rows; the stop and the repetition vary. Repeat values
// 1 and 2 are passed on, while 3, a text or a missing value gives 0. A stop that is missing or
// unreadable means a measurement without an end, not an error.
void TstMainWindowMacroRun::delayedStartRequests_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("useEnd");
    QTest::addColumn<int>("repetition");

    const QString start = QStringLiteral("2031-05-06T07:08:09");
    const QString stop = QStringLiteral("2031-05-06T08:08:09");
    QTest::newRow("daily") << QVariantMap {{"start", start}, {"stop", stop}, {"repeat", 1}} << true << 1;
    QTest::newRow("weekly") << QVariantMap {{"start", start}, {"stop", stop}, {"repeat", 2}} << true << 2;
    QTest::newRow("repeat 3") << QVariantMap {{"start", start}, {"stop", stop}, {"repeat", 3}} << true << 0;
    QTest::newRow("repeat x") << QVariantMap {{"start", start}, {"stop", stop}, {"repeat", "x"}} << true << 0;
    QTest::newRow("no stop") << QVariantMap {{"start", start}, {"repeat", 1}} << false << 1;
    QTest::newRow("unreadable stop") << QVariantMap {{"start", start}, {"stop", "soon"}} << false << 0;
}

void TstMainWindowMacroRun::delayedStartRequests()
{
    QFETCH(QVariantMap, params);
    QFETCH(bool, useEnd);
    QFETCH(int, repetition);
    const Vek2Transport::DelayedMeasurementParams request = MacroRunner::delayedStartRequest(params);
    QCOMPARE(request.start, QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    QCOMPARE(request.useEnd, useEnd);
    // The end has to be valid exactly when it is used, so an unreadable stop may not leave a
    // half-set end behind.
    QCOMPARE(request.end.isValid(), useEnd);
    QCOMPARE(int(request.repetition), repetition);
}

void TstMainWindowMacroRun::failureDetails()
{
    Vek2Transport::Result result;
    result.error = QStringLiteral("Port is not open");
    // A log of nothing but white space counts as empty, so no "Details:" heading follows the
    // error.
    result.log = QStringLiteral(" \n\t ");
    QCOMPARE(MacroRunner::failureDetails(result), QStringLiteral("Port is not open"));
    // The leading blank and the final line break come back unchanged: white space decides whether
    // there is a log, but is not trimmed from it.
    result.log = QStringLiteral(" Try 1/3\nEcho request frame detected\n");
    QCOMPARE(MacroRunner::failureDetails(result),
             QStringLiteral("Port is not open\n\nDetails:\n Try 1/3\nEcho request frame detected\n"));
    // The echo counts only after a wait or an echo alone, and only when the device echoed.
    result.echoSeen = true;
    // The echo alone is not enough while the outcome is still the default one. TimedOut with an
    // echo is accepted, TimedOut without an echo is not.
    QVERIFY(!acceptedAfterEcho(result));
    result.outcome = Vek2Transport::Outcome::TimedOut;
    QVERIFY(acceptedAfterEcho(result));
    result.echoSeen = false;
    QVERIFY(!acceptedAfterEcho(result));
}

void TstMainWindowMacroRun::thirdOfFiveFails()
{
    QVERIFY(startDevice());
    for (int tryNo = 1; tryNo <= 3; ++tryNo)
        m_device->failOn(0x020E, 0xFF, tryNo, SimulatedVekDevice::AnswerFault::Silent);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window, 100);
    MacroEditorDialog editor(window.get());
    const QStringList ids {"vek_on", "vek_off", "stop_saving", "continue_saving", "vek_on"};
    // The editor gets the same commands as the run, so row 2 of its list is the step at index 2,
    // the stop.
    for (const QString &id : ids)
        editor.addCommandToSequence(id, -1, nullptr);
    auto *list = editor.findChild<QListWidget *>(QStringLiteral("sequenceList"));
    QVERIFY(list);
    // The last row is selected first, so that the selection found on row 2 afterwards can only
    // come from the run.
    list->setCurrentRow(4);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    QVERIFY(!window->runMacroSteps(steps(ids), m_device->portPath(), &editor));
    // Three tries of the stop, then nothing more.
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16>{0x0213, 0x0212, 0x020E, 0x020E, 0x020E}));
    // The request of continue_saving, the step after the failed one, must not have been tried at
    // all.
    QCOMPARE(m_device->tries(0x020D), 0);
    // The mark of the running step is cleared after the failure, while the selection stays on the
    // failed step for the user to see.
    QCOMPARE(editor.runningStepRow(), -1);
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Failed"));
    QCOMPARE(statusLabel(editor)->objectName(), QStringLiteral("IssueStatus"));
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(answerer.seen().first().startsWith(QStringLiteral("Run macro\nStop saving failed:\n")));
}

void TstMainWindowMacroRun::receptionWithIssuesEndsWithIssues()
{
    // The streams below are mere filler and cannot be parsed as a measurement. The warnings about
    // that are expected here and allowed as long as this object lives.
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    // The length and content depend on the channel code, so the streams differ from one another:
    // code 2 gives 602 bytes of value 2.
    for (VekChannelScenario &c : scenario.channels)
        c.stream = QByteArray(600 + int(c.code), char(c.code));
    m_device = m_fixture.startDevice(scenario, false);
    QVERIFY(m_device);
    SimulatedVekLink link(*m_device);
    // One of three channels stays silent, hence the two saved channels in the status texts below.
    link.failChannel(1, SimulatedVekLink::Fault::Silent);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MacroEditorDialog editor(window.get());
    CapturedLog log("merovan.app");
    // A step without allChannels receives every channel; the run goes on after the issue.
    QVariantMap all = step(QStringLiteral("receive_measurement"));
    all.remove(QStringLiteral("allChannels"));
    ModalAnswerer answerer;
    QVERIFY(!window->runMacroSteps({all, step(QStringLiteral("receive_measurement"))}, m_device->portPath(), &editor));
    // Issues are reported by status and log alone. No answer is prepared, because no box may open.
    QVERIFY(answerer.seen().isEmpty());
    const QStringList statuses = log.matching(QStringLiteral("Macro: "));
    // Once for each of the two steps: the first one's issue does not keep the second from running.
    QCOMPARE(statuses.count(QStringLiteral("Macro: Finished with issues. Saved channels: 2")), 2);
    QVERIFY(statuses.contains(QStringLiteral("Macro: Step 2/2: Receive measurement")));
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Completed with issues"));
    QCOMPARE(statusLabel(editor)->objectName(), QStringLiteral("IssueStatus"));
}

// Both channels report code 1: every step is carried out, the second channel is reported.
void TstMainWindowMacroRun::twoChannelsOfOneCodeEndWithIssues()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // The index counts from 0, so this gives the second channel the code that the first one
    // already has.
    scenario.channels[1].code = 1;
    m_device = m_fixture.startDevice(scenario, false);
    QVERIFY(m_device);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window, 100);
    MacroEditorDialog editor(window.get());
    CapturedLog log("merovan.app");
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK")); // a failure box, were there one
    QVERIFY(!window->runMacroSteps(steps({"vek_off", "receive_parameters", "vek_on"}), m_device->portPath(), &editor));
    QVERIFY(answerer.seen().isEmpty());
    // The reception sends no short command, so two are left. The second shows that the run went on
    // after the issues of the steps before it.
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16>{0x0212, 0x0213}));
    const QString issue = QStringLiteral("Macro: Channels 1 and 2 of the device report the same channel code 1; "
                                         "channel 2 was not saved.");
    // Three times for three steps: vek_off and vek_on each read the device back after their
    // command, and the reception reads it as its own work. Each of these readings meets the
    // doubled code.
    QCOMPARE(log.matching(QStringLiteral("Macro: ")).count(issue), 3);
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Completed with issues"));
}

void TstMainWindowMacroRun::oneChannelReceptionOfAnotherChannel()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window);
    // A first run puts the device and its channels into the project, so that there is something to
    // uncheck. The editor may be null.
    QVERIFY(window->runMacroSteps(steps({"receive_parameters"}), m_device->portPath(), nullptr));
    const QString flow = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)");
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(flow));
    QCOMPARE(window->checkedChannelCount(), 1);
    // Without this, the requests of the first run would hide whether the refused one sent
    // anything.
    m_device->clearReceived();

    MacroEditorDialog editor(window.get());
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // Asks for CH2 alone while the tree has just channel 1 checked. The two choices contradict
    // each other, so the step fails instead of picking one.
    const QVariantList macro {step(QStringLiteral("receive_measurement"), {}, false, QStringLiteral("CH2"))};
    QVERIFY(!window->runMacroSteps(macro, m_device->portPath(), &editor));
    QCOMPARE(answerer.seen(),
             QStringList{"Run macro\nReceive measurement: CH2 is not the channel checked in the project tree."});
    QCOMPARE(statusLabel(editor)->text(), QStringLiteral("Failed"));
    // Refused before the port was opened.
    QVERIFY(m_device->receivedBytes().isEmpty());
}

void TstMainWindowMacroRun::refusalsDuringARun()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    useTestTiming(*window);
    // Both start as true, so the test also fails if the clock is not read and the attempts inside
    // it do not take place.
    bool secondRun = true;
    bool actionRan = true;
    MainWindow *w = window.get();
    SimulatedVekDevice *device = m_device;
    // The clock is read inside the run: the other ways to the port are tried from there.
    w->macroRunner()->services().clock = [&] {
        secondRun = w->runMacroSteps(steps({"vek_on"}), device->portPath(), nullptr);
        actionRan = w->runVekCommandWithPreRead(VekCmd::CmdPowersaveOn, 0xFF, QStringLiteral("VEK off"),
                                                QString(), QString(), QString());
        // Triggering an action returns no result. That these two were refused shows in the checks
        // after the run: no short command, one port opening and no box left open.
        w->findChild<QAction *>(QStringLiteral("actionVEK_on"))->trigger();
        w->findChild<QAction *>(QStringLiteral("actionReceive_parameters"))->trigger();
        return QDateTime::currentDateTime();
    };
    MacroEditorDialog editor(w);
    QVERIFY(w->runMacroSteps(steps({"vek_clock_set"}), m_device->portPath(), &editor));
    QVERIFY(!secondRun);
    QVERIFY(!actionRan);
    QVERIFY(m_device->appliedShortCommands().isEmpty());
    // One set-up byte stands for one opening of the port, the one made by the outer run.
    QCOMPARE(m_device->looseBytes(), QByteArray("\x50"));
    QVERIFY(!QApplication::activeModalWidget());

    // A busy port fails the step.
    auto holder = openTestTransport(*m_device);
    // The holder keeps the port open until the end of the test, so the run below cannot open it.
    QVERIFY(holder);
    // Qt Test also fails if an announced message does not come, so this line demands the warning
    // as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Open serial port failed")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // Drops the clock from above, which would otherwise try the other ways to the port again if it
    // were read.
    w->macroRunner()->services().clock = {};
    QVERIFY(!w->runMacroSteps(steps({"vek_clock_set"}), m_device->portPath(), &editor));
    QCOMPARE(answerer.seen(), QStringList{"Run macro\nCannot open port " + m_device->portPath()});
}

MEROVAN_TEST_MAIN(TstMainWindowMacroRun)
#include "tst_mainwindow_macrorun.moc"
