// The ways into a macro run: "merovan x.mcx" of the real executable against the simulated device,
// openAndRunMacroFile in process, and the menu's macro editor.
#include "teststart.h"
#include "macroeditordialog.h"
#include "macrofile.h"
#include "macrorunner.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectfixture.h"
#include "projectpaths.h"
#include "serialportsettings.h"
#include "simulatedvekdevice.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "veksession.h"
#include "vektesttiming.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

// Sets the command id alone; the other fields keep their defaults.
MacroCatalogue::MacroStep macroStep(const QString &id)
{
    MacroCatalogue::MacroStep step;
    step.commandId = id;
    return step;
}

QList<MacroCatalogue::MacroStep> macroSteps(const QStringList &ids)
{
    QList<MacroCatalogue::MacroStep> list;
    for (const QString &id : ids)
        list << macroStep(id);
    return list;
}

// A file that cannot be opened gives an empty array, so a test can poll the log before the program
// has created it.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the first of the three label names that exists in the editor, in this order. The result is
// empty if there is none, which matches no expected status.
QString statusText(QWidget *editor)
{
    for (const char *name : {"statusLabel", "ReadyStatus", "IssueStatus"}) {
        if (auto *label = editor->findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
    }
    return QString();
}

// Acknowledgements are dropped and the rest stays in order of arrival. A command sent twice
// appears twice, so retries are visible in a comparison.
QList<quint16> requests(const SimulatedVekDevice &device)
{
    QList<quint16> list;
    for (const QByteArray &frame : device.receivedFrames()) {
        const quint16 command = vekFrameCommand(frame);
        if (command != VekCommand::CmdAck && command != VekCommand::CmdAckContinue)
            list << command;
    }
    return list;
}

// A home for the real executable: its settings name the port and the checked project.
struct ProgramHome
{
    // Deleted together with this struct, so the struct must outlive the process started in it.
    QTemporaryDir dir;
    QString project;
    // Working directory of the program; a relative argument such as "x.mcx" is resolved against
    // it.
    QString startFolder;

    // Must succeed before start, which uses the folder set here. It stops at the first step that
    // fails and returns false.
    bool prepare(const QString &port)
    {
        if (!dir.isValid())
            return false;
        project = dir.filePath(QStringLiteral("Site North"));
        startFolder = dir.filePath(QStringLiteral("start"));
        // This path and the settings and log paths below must agree with the XDG variables set in
        // start, or the program would not find what is prepared here.
        const QString data = dir.filePath(QStringLiteral(".local/share/TalvencoInstruments/Merovan/data"));
        if (!QDir().mkpath(project) || !QDir().mkpath(startFolder) || !QDir().mkpath(data))
            return false;
        QJsonArray list;
        list.append(QJsonObject{{"name", "Default"}, {"path", dir.filePath(QStringLiteral("Default"))}, {"comment", ""}});
        list.append(QJsonObject{{"name", "Site North"}, {"path", project}, {"comment", ""}});
        QFile projects(data + QStringLiteral("/projects.json"));
        if (!projects.open(QIODevice::WriteOnly) || projects.write(QJsonDocument(list).toJson()) <= 0)
            return false;
        // Opened by file name and format because the default constructor would reach the settings
        // of the test process, not those of the program.
        QSettings settings(dir.filePath(QStringLiteral(".config/TalvencoInstruments/Merovan.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("vek/com"), port);
        settings.setValue(QStringLiteral("vek/comSelected"), true);
        // Stored as the key made by folderKey, not as the plain path.
        settings.setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(project));
        // Forces the write before the program starts, and makes the status below reflect it.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }

    QString log() const
    {
        return dir.filePath(QStringLiteral(".local/share/TalvencoInstruments/Merovan/logs/merovan.log"));
    }

    // Keeps the rest of the environment but moves the home, settings and data folders into the
    // temporary directory, so the user's own files are not touched. The offscreen platform lets
    // the program run without a display.
    void start(QProcess &app, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(startFolder);
        // The program's error output appears directly in the test's own, while its standard output
        // stays with the QProcess.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(MEROVAN_EXE), arguments);
    }
};

} // namespace

class TestMacroEntryPoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void commandLineRunEndsTheProgram();
    void commandLineFailureStaysUntilStopped();
    void unknownStepWarnsBeforeTheRun();
    void menuEditorRunsTheMacro();
};

void TestMacroEntryPoints::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMacroEntryPoints::init()
{
    MainWindowFixture::clearState();
}

void TestMacroEntryPoints::commandLineRunEndsTheProgram()
{
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario::boilerRoom().applyTo(device);
    ProgramHome home;
    QVERIFY(home.prepare(device.portPath()));
    // Written into the start folder, so the bare name "x.mcx" on the command line is enough.
    QVERIFY(MacroFile::writeFile(home.startFolder + QStringLiteral("/x.mcx"),
                                 macroSteps({"vek_clock_set", "stop_saving", "receive_parameters"}))
                .ok);

    QProcess app;
    home.start(app, {QStringLiteral("x.mcx")});
    QVERIFY(app.waitForStarted(10000));
    // The program has to end by itself; if it is still running after a minute, its log becomes the
    // failure message.
    QVERIFY2(app.waitForFinished(60000), readAll(home.log()).constData());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    // The runner's sequence: the clock, its read-back, the stop after a pre-read, its
    // read-back, the reception.
    QList<quint16> readBack {0x0102, 0x010B, 0x0103, 0x0104};
    // Four commands for each of two channels follow the four common ones, so a full read-back is
    // 12 requests.
    for (int channel = 0; channel < 2; ++channel)
        readBack << 0x0106 << 0x010C << 0x010A << 0x0108;
    QList<quint16> expected;
    // In all 1 + 12 + 4 + 1 + 12 + 12 = 42 requests. The pre-read before the stop consists of just
    // the first four commands of a read-back.
    expected << 0x0201 << readBack << readBack.mid(0, 4) << 0x020E << readBack << readBack;
    // Exact equality also rules out retries and extra requests, not just a wrong order.
    QCOMPARE(requests(device), expected);
    for (const QString &channel : {QStringLiteral("Channel 1 (Flow)"), QStringLiteral("Channel 2 (Return)")})
        QVERIFY(QFileInfo::exists(home.project + QStringLiteral("/12 (Boiler room)/") + channel
                                  + QStringLiteral("/DeviceParams.vek")));
    const QByteArray log = readAll(home.log());
    QVERIFY2(log.contains("Macro: Step 1/3: VEK Clock set"), log.constData());
    QVERIFY(log.contains("Macro: Step 2/3: sending Stop saving"));
    QVERIFY(log.contains("Macro: Step 3/3: Receive parameters"));
    QVERIFY(log.contains("Macro: Completed"));
    QVERIFY(log.contains("Application shutdown 0"));
}

void TestMacroEntryPoints::commandLineFailureStaysUntilStopped()
{
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario::boilerRoom().applyTo(device);
    // The device receives but does not answer, so the run already fails at its first step.
    device.setAnswerFault(SimulatedVekDevice::AnswerFault::Silent);
    ProgramHome home;
    QVERIFY(home.prepare(device.portPath()));
    QVERIFY(MacroFile::writeFile(home.startFolder + QStringLiteral("/x.mcx"),
                                 macroSteps({"vek_clock_set", "stop_saving"}))
                .ok);

    QProcess app;
    home.start(app, {QStringLiteral("x.mcx")});
    QVERIFY(app.waitForStarted(10000));
    // The log is the view into the other process here, so it is polled until the failure is
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(home.log()).contains("Macro: Failed"), 60000);
    QCOMPARE(app.state(), QProcess::Running);
    // The second step was never sent: a failed step ends the run.
    QCOMPARE(device.tries(0x020E), 0);

    ::kill(pid_t(app.processId()), SIGTERM);
    // If the program ignores the signal it is killed, so that it does not outlive the test, and
    // the last 3000 bytes of its log are reported.
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished(5000);
        QFAIL(readAll(home.log()).right(3000).constData());
    }
    // QProcess reports a process ended by a signal as crashed, so a normal exit means that the
    // program handled SIGTERM and closed down by itself.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    const QByteArray log = readAll(home.log());
    // Without trimmed, the newline at the end would make the last piece empty.
    QVERIFY(log.trimmed().split('\n').last().startsWith("===== Merovan log finished"));
}

void TestMacroEntryPoints::unknownStepWarnsBeforeTheRun()
{
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario::boilerRoom().applyTo(device);
    // The stop is never acknowledged: the run fails and the program does not quit.
    for (int tryNo = 1; tryNo <= 3; ++tryNo)
        device.failOn(0x020E, 0xFF, tryNo, SimulatedVekDevice::AnswerFault::Silent);
    SerialPortSettings::storeChoice(device.portPath());
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Site North"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(ProjectFixture::writeProjectList(dir.filePath(QStringLiteral("Default")), {{"Site North", project}}));
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(project));
    const QString file = dir.filePath(QStringLiteral("mixed.mcx"));
    // The middle step has an unknown command. Of three steps one is skipped with a warning,
    // leaving vek_on and stop_saving to run.
    QVERIFY(MacroFile::writeFile(file, macroSteps({"vek_on", "firmware_flash", "stop_saving"})).ok);
    auto window = MainWindowFixture::openWindow();
    QVERIFY(window);
    SimulatedVekDevice *sim = &device;
    // Replaced before the run starts, so that the runner's sessions use the timing made for the
    // simulated device.
    window->macroRunner()->services().makeSession = [sim] {
        return std::make_unique<VekSession>(vekTestTiming(*sim, 100));
    };

    ModalAnswerer answerer;
    bool quietAtWarning = false;
    // The answers are used in the order they are queued: the warning about the skipped step, the
    // failure notice, then the editor itself.
    answerer.act([&](QWidget *modal) {
        // Sampled while the warning is still open. An empty buffer shows that nothing was sent
        // before the user confirmed it.
        quietAtWarning = sim->receivedBytes().isEmpty();
        return ModalAnswerer::pressButton(modal, QStringLiteral("OK"));
    });
    answerer.answer(QStringLiteral("OK")); // the failure
    QString finalStatus;
    Qt::WindowModality modality = Qt::NonModal;
    answerer.act([&](QWidget *modal) {
        auto *editor = qobject_cast<MacroEditorDialog *>(modal);
        if (!editor)
            return false;
        // Status and modality are copied before the editor is rejected, because it may be gone by
        // the time they are compared.
        finalStatus = statusText(editor);
        modality = editor->windowModality();
        editor->reject();
        return true;
    });
    window->openAndRunMacroFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.pending(), 0, 20000);
    // Closing the editor is not enough; the test waits until the window no longer has it as a
    // child.
    QTRY_VERIFY(!window->findChild<MacroEditorDialog *>());
    QCOMPARE(answerer.seen().first(), QStringLiteral("Open macro\n1 step(s) with unknown commands were skipped."));
    QVERIFY(answerer.seen().at(1).startsWith(QStringLiteral("Run macro\nStop saving failed:\n")));
    QVERIFY(quietAtWarning);
    // The command of vek_on was carried out, so the steps that are known run in spite of the
    // skipped one.
    QCOMPARE(device.appliedShortCommands().first(), quint16(0x0213));
    QCOMPARE(finalStatus, QStringLiteral("Failed"));
    // Opened for a file, the editor blocks just its own window; opened from the menu, as in the
    // next test, it blocks the whole application.
    QCOMPARE(modality, Qt::WindowModal);
    QVERIFY(window->isVisible());
}

void TestMacroEntryPoints::menuEditorRunsTheMacro()
{
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario::boilerRoom().applyTo(device);
    SerialPortSettings::storeChoice(device.portPath());
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Site North"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(ProjectFixture::writeProjectList(dir.filePath(QStringLiteral("Default")), {{"Site North", project}}));
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(project));
    auto window = MainWindowFixture::openWindow();
    QVERIFY(window);

    ModalAnswerer answerer;
    QString port;
    bool appModal = false;
    answerer.act([&](QWidget *modal) {
        auto *editor = qobject_cast<MacroEditorDialog *>(modal);
        if (!editor)
            return false;
        port = editor->selectedPortName();
        appModal = editor->windowModality() == Qt::ApplicationModal;
        editor->addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
        // Queued, so this callback returns before the run begins rather than staying on the stack
        // during it.
        QMetaObject::invokeMethod(editor, &MacroEditorDialog::runMacro, Qt::QueuedConnection);
        return true;
    });
    QString finalStatus;
    answerer.act([&](QWidget *modal) {
        auto *editor = qobject_cast<MacroEditorDialog *>(modal);
        // The editor is the open modal for the whole run. This step therefore declines it until
        // the status reads "Completed", and only then closes it.
        if (!editor || statusText(editor) != QLatin1String("Completed"))
            return false;
        finalStatus = statusText(editor);
        editor->reject();
        return true;
    });
    window->findChild<QAction *>(QStringLiteral("actionMacro_editor"))->trigger();
    // Checked straight after the trigger with no waiting, since the menu's editor runs modally
    // inside it and returns once it has been closed.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(port, device.portPath());
    QVERIFY(appModal);
    QCOMPARE(finalStatus, QStringLiteral("Completed"));
    // The whole list is compared, so the one added step produced exactly one short command.
    QCOMPARE(device.appliedShortCommands(), QList<quint16>{0x0213});
    // The editor's port is its own: the stored choice is as it was.
    QCOMPARE(window->selectedSerialPortName(), device.portPath());
}

MEROVAN_TEST_MAIN(TestMacroEntryPoints)
#include "tst_macroentrypoints.moc"
