// The device-wide workflows against the simulated device: the short commands with their
// pre-read and re-read, the clock set, the delayed start and the checks before the port.
#include "teststart.h"
#include "capturedlog.h"
#include "gsmreaddata.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicecommands.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using Fault = SimulatedVekDevice::AnswerFault;

namespace {

// A file that cannot be opened yields an empty array, so a missing parameter file shows up in the
// callers as a failed size or content comparison rather than as an error here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Passes every report on to a recorder that outlives the run, and notes when it is closed.
class ForwardingSink final : public ProgressSink
{
public:
    // Both references belong to the fixture, which must outlive the sink. Construction marks the
    // progress as open and destruction marks it as closed, so the flag follows the lifetime of the
    // sink that the workflow owns.
    ForwardingSink(RecordingProgressSink &target, bool &closed)
        : m_target(target)
        , m_closed(closed)
    {
        m_closed = false;
    }
    ~ForwardingSink() override { m_closed = true; }
    void setLabelText(const QString &text) override { m_target.setLabelText(text); }
    void setRange(int minimum, int maximum) override { m_target.setRange(minimum, maximum); }
    void setValue(int value) override { m_target.setValue(value); }
    // No test cancels through the progress, so a run ends here only by success, by a refusal or by
    // a fault set on the device or link.
    bool wasCanceled() const override { return false; }

private:
    RecordingProgressSink &m_target;
    bool &m_closed;
};

// One frame reduced to its command and address. The payload is left out of the comparison, so
// tests that care about payload bytes ask the device for them separately.
struct Sent
{
    quint16 command;
    quint8 channel;
    bool operator==(const Sent &o) const { return command == o.command && channel == o.channel; }
};

// Expects one acknowledgement from the program, at address 0, after each read, whatever channel
// was read. For example, readsOf({0x0106}, 1) gives (0x0106, 1) followed by (CmdAck, 0).
QList<Sent> readsOf(const QList<quint16> &commands, quint8 channel)
{
    QList<Sent> out;
    for (quint16 c : commands)
        out << Sent {c, channel} << Sent {VekCommand::CmdAck, 0};
    return out;
}

// The order counts, because the tests compare the whole sequence of sent frames. These four are
// expected at address 0, and the four channel reads below once for each channel index.
const QList<quint16> kGlobal {0x0102, 0x010B, 0x0103, 0x0104};
const QList<quint16> kChannel {0x0106, 0x010C, 0x010A, 0x0108};

// Used as the failure message when a frame sequence differs, because a plain QVERIFY on two lists
// would not show their contents. A frame comes out as "CH 0xff CMD 0x0212", one per line.
QString describe(const QList<Sent> &sent)
{
    QStringList lines;
    for (const Sent &s : sent)
        lines << QStringLiteral("CH 0x%1 CMD 0x%2").arg(s.channel, 2, 16, QLatin1Char('0')).arg(s.command, 4, 16,
                                                                                                  QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs all slots and data rows on one object, so the members carry over between tests
// unless init() and cleanup() reset them. A slot ending in _data supplies the rows for the slot of
// the same name without that ending.
class TstVekDeviceCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shortCommand_data();
    void shortCommand();
    void echoOnlyAccepted_data();
    void echoOnlyAccepted();
    void commandNotDelivered();
    void readBackFailureKeepsTheBox();
    void clockSet();
    void clockNotConfirmed();
    void delayedStart_data();
    void delayedStart();
    void delayedStartNeedsTheAcknowledgement();
    void delayedStartRefused_data();
    void delayedStartRefused();
    void noCheckedProject_data();
    void noCheckedProject();
    void newMeasurementWarning_data();
    void newMeasurementWarning();
    void twoChannelsOfOneCode_data();
    void twoChannelsOfOneCode();

private:
    // Returns false if the device does not start; the link is then not created, so callers must
    // check the result before using either.
    bool startDevice();
    VekWorkflowEnv env();
    // The frames the program sent, in order.
    QList<Sent> sent() const;
    // Number and name must match the place reported by the boiler room scenario. The tests that
    // expect no folder at all depend on this path too: a wrong name would let them pass for
    // nothing.
    QString deviceFolder() const { return m_project + QStringLiteral("/12 (Boiler room)"); }

    // The link is built on a reference to the device. It is declared after the device, so it is
    // also destroyed before it if cleanup() did not get to run.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<SimulatedVekLink> m_link;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    ScriptedPrompts m_prompts;
    RecordingProgressSink m_progress;
    // True while no sink exists: it starts as true, turns false when a workflow opens its progress
    // and true again when that sink is destroyed.
    bool m_progressClosed = true;
    // Counts the calls of choosePort, which lets tests check whether a refusal came before or
    // after the port was asked for.
    int m_portAsks = 0;
};

// Runs before every test and every data row. It gives each a project folder of its own and empty
// recorders; the device is not started here, since the test of the warning box needs none.
void TstVekDeviceCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_project = m_dir->filePath(QStringLiteral("Site North"));
    QVERIFY(QDir().mkpath(m_project));
    m_prompts = ScriptedPrompts();
    m_progress = RecordingProgressSink();
    m_progressClosed = true;
    m_portAsks = 0;
}

// The link goes first because it refers to the device, and the temporary folder goes last.
void TstVekDeviceCommands::cleanup()
{
    m_link.reset();
    m_device.reset();
    m_dir.reset();
}

bool TstVekDeviceCommands::startDevice()
{
    m_device = std::make_unique<SimulatedVekDevice>();
    if (!m_device->start())
        return false;
    // The scenario is in place before the link is attached, so no request can meet a device
    // without its records.
    VekDeviceScenario::boilerRoom().applyTo(*m_device);
    m_link = std::make_unique<SimulatedVekLink>(*m_device);
    return true;
}

// Builds a fresh environment on every call, wired to the members of the fixture, so it must not be
// used after the fixture is gone. Without a started device the port is a path in the temporary
// folder at which nothing was created.
VekWorkflowEnv TstVekDeviceCommands::env()
{
    VekWorkflowEnv e;
    const QString port = m_device ? m_device->portPath() : m_dir->filePath(QStringLiteral("ttyNone"));
    // The port path is captured by value because it is a local of env(), while the callback is
    // called later from inside the workflow.
    e.choosePort = [this, port](QString &chosen) {
        ++m_portAsks;
        chosen = port;
        return true;
    };
    e.projectPath = m_project;
    e.prompts = &m_prompts;
    e.openProgress = [this](const QString &title) -> std::unique_ptr<ProgressSink> {
        // The title is recorded before the sink exists, which is why it is the first label that
        // shortCommand() finds.
        m_progress.setLabelText(title);
        // Ownership passes to the workflow. The recorder stays with the fixture, so labels and
        // values can still be read after the sink has been destroyed.
        return std::make_unique<ForwardingSink>(m_progress, m_progressClosed);
    };
    if (m_device)
        e.timing = vekTestTiming(*m_device, 150);
    return e;
}

// Needs a started device, as it reads the frames the simulated device received, not what the
// program believes it sent. Repeated tries therefore appear as separate entries.
QList<Sent> TstVekDeviceCommands::sent() const
{
    QList<Sent> out;
    for (const QByteArray &frame : m_device->receivedFrames())
        out << Sent {vekFrameCommand(frame), vekFrameChannel(frame)};
    return out;
}

// The last two columns are the state expected of the device after the command. The titles speak of
// the VEK and the success texts of power save, so they run opposite ways: "VEK on" goes with
// "Powersave off".
void TstVekDeviceCommands::shortCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<bool>("powerSave");

    QTest::newRow("start new") << 0x020C << "Start new measurement immediately"
                               << "Start new measurement completed successfully." << true << false;
    QTest::newRow("interrupt") << 0x020E << "Interrupt storage" << "Interrupt storage completed successfully."
                               << false << false;
    QTest::newRow("continue") << 0x020D << "Continue storage" << "Continue storage completed successfully."
                              << true << false;
    QTest::newRow("VEK on is power save off") << 0x0213 << "VEK on" << "Powersave off completed successfully."
                                              << false << false;
    QTest::newRow("VEK off is power save on") << 0x0212 << "VEK off" << "Powersave on completed successfully."
                                              << false << true;
}

// Follows one successful short command from the pre-read to the closing box, checking the frames
// on the wire, the state of the device, the stored files and the progress in turn.
void TstVekDeviceCommands::shortCommand()
{
    QFETCH(int, command);
    QFETCH(QString, title);
    QFETCH(QString, successText);
    QFETCH(bool, measuring);
    QFETCH(bool, powerSave);
    QVERIFY(startDevice());
    // A stale parameter file of the first channel is replaced by the state read after the command.
    const QString channelFile = deviceFolder() + QStringLiteral("/Channel 1 (Flow)/DeviceParams.vek");
    // The folder has to exist first, because QFile does not create missing directories when it
    // opens a file for writing.
    QVERIFY(QDir().mkpath(QFileInfo(channelFile).path()));
    {
        QFile stale(channelFile);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // The stale file already has the full record size, so the later size check cannot tell
        // whether it was replaced; the comparisons with the records of the device do that.
        stale.write(QByteArray(GSM_READ_DATA::Size, '\0'));
    }

    const VekCmd cmd = VekCmd(command);
    const VekCommandTexts texts = vekCommandTexts(cmd);
    QCOMPARE(texts.title, title);
    QCOMPARE(texts.successText, successText);
    VekDeviceRun run = runVekCommandWithPreRead(env(), cmd, 0xFF, texts);
    QVERIFY2(run.ok, qPrintable(m_prompts.seen().join(QLatin1Char('\n'))));
    // The device acknowledged the command itself here; echoOnlyAccepted() covers the case in which
    // only the echo came back.
    QVERIFY(!run.acceptedOnEcho);
    QCOMPARE(run.device.placeNumber, QStringLiteral("12"));
    QCOMPARE(run.device.placeName, QStringLiteral("Boiler room"));
    QCOMPARE(run.device.channelCount, 2);

    // Pre-read, the command to the whole device, the re-read of the globals and of every channel.
    QList<Sent> expected = readsOf(kGlobal, 0);
    // Unlike a read, a short command is not followed by an acknowledgement from the program. The
    // whole sequence is 8 frames of pre-read, 1 command and 3 times 8 frames of re-read, 33 in
    // all.
    expected << Sent {quint16(command), 0xFF};
    expected << readsOf(kGlobal, 0) << readsOf(kChannel, 0) << readsOf(kChannel, 1);
    QVERIFY2(sent() == expected, qPrintable(describe(sent())));
    // Exactly one entry shows that the command took effect once and was not applied again by a
    // repeated try.
    QCOMPARE(m_device->appliedShortCommands(), QList<quint16>{quint16(command)});
    QCOMPARE(m_device->measuring(), measuring);
    QCOMPARE(m_device->powerSave(), powerSave);

    const QByteArray file = readAll(channelFile);
    QCOMPARE(file.size(), GSM_READ_DATA::Size);
    // Bytes 745 to 852 of the file must equal the 0x010A record of channel index 0, and bytes 138
    // to 504 the global 0x0103 record. An offset shifted in the stored layout breaks these
    // comparisons.
    QCOMPARE(file.mid(745, 108), m_device->record(0x010A, 0));
    QCOMPARE(file.mid(138, 367), m_device->record(0x0103, 0));
    QCOMPARE(readAll(deviceFolder() + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek")).mid(745, 108),
             m_device->record(0x010A, 1));

    // The run leaves its progress open at the interface update; the closing box comes after it.
    QVERIFY(m_prompts.seen().isEmpty());
    // The run object still owns the sink at this point. finishVekDeviceRun() has to release it,
    // which flips the flag, before the test looks at the box.
    QVERIFY(!m_progressClosed);
    finishVekDeviceRun(run, m_prompts);
    QVERIFY(m_progressClosed);
    QCOMPARE(m_prompts.seen(), QStringList{title + QLatin1Char('\n') + successText});

    QList<int> values;
    for (const RecordingProgressSink::Step &s : m_progress.steps())
        values << s.value;
    // Compared step by step, since the values do not only rise: they fall from 5 to 0 and from 70
    // to 65. A change in the number or weight of the reads means updating this list.
    QCOMPARE(values, (QList<int>{0, 5, 0, 8, 16, 24, 30, 40, 40, 44, 48, 52, 55, 60, 65, 70, 65, 70, 75, 80, 95, 100}));
    const QStringList labels = m_progress.labels();
    QCOMPARE(labels.first(), title);
    QCOMPARE(labels.at(1), QStringLiteral("Preparing..."));
    QCOMPARE(labels.at(2), QStringLiteral("Reading current device state..."));
    QCOMPARE(labels.at(7), texts.sendingText);
    QCOMPARE(labels.at(8), QStringLiteral("Reading updated device state..."));
    // Taken from the end of the list, so that the check does not depend on how many labels the
    // re-read adds in between.
    QCOMPARE(labels.mid(labels.size() - 2), (QStringList{"Updating interface...", "Done."}));
}

// Each row names the warning expected in the log, where the title of the workflow comes before the
// command number.
void TstVekDeviceCommands::echoOnlyAccepted_data()
{
    QTest::addColumn<bool>("clock");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("VEK off") << false << "VEK off: the device did not confirm command 0x0212";
    QTest::newRow("clock") << true << "VEK-clock set: the device did not confirm command 0x0201";
}

// A command that is echoed but never acknowledged counts as carried out: the run succeeds without
// a box, sets acceptedOnEcho and leaves only a log line.
void TstVekDeviceCommands::echoOnlyAccepted()
{
    QFETCH(bool, clock);
    QFETCH(QString, logLine);
    QVERIFY(startDevice());
    // The device echoes every frame and never acknowledges the command.
    m_device->setEchoFrames(true);
    const quint16 command = clock ? VekCommand::CmdSetClock : quint16(VekCmd::CmdPowersaveOn);
    // The fault must be set for the address the workflow uses, which is 0x00 for the clock and
    // 0xFF for the short command; otherwise it would not match the frame.
    const int address = clock ? 0x00 : 0xFF;
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_device->failOn(command, address, attempt, Fault::Silent);

    // Created before the run so that it is already listening when the warning is written.
    CapturedLog log("merovan.vek");
    const QDateTime time(QDate(2026, 3, 1), QTime(13, 14, 15));
    VekDeviceRun run = clock ? runVekClockSet(env(), [time] { return std::optional<QDateTime>(time); })
                             : runVekCommandWithPreRead(env(), VekCmd::CmdPowersaveOn, 0xFF,
                                                        vekCommandTexts(VekCmd::CmdPowersaveOn));
    QVERIFY2(run.ok, qPrintable(m_prompts.seen().join(QLatin1Char('\n'))));
    QVERIFY(run.acceptedOnEcho);
    QVERIFY(m_prompts.seen().isEmpty());
    // One line for the whole command, although three tries were left unanswered.
    QCOMPARE(log.matching(logLine).size(), 1);
    // The run went on to read the device back.
    QCOMPARE(QFileInfo(deviceFolder() + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek")).size(),
             GSM_READ_DATA::Size);
}

// The counterpart of echoOnlyAccepted(): the same silence on all three tries, but with no echo
// there is nothing to show that the command arrived, so the run fails with a critical box.
void TstVekDeviceCommands::commandNotDelivered()
{
    QVERIFY(startDevice());
    // Silent without an echo: the command failed.
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_device->failOn(quint16(VekCmd::CmdPowersaveOn), 0xFF, attempt, Fault::Silent);
    CapturedLog log("merovan.vek");
    VekDeviceRun run = runVekCommandWithPreRead(env(), VekCmd::CmdPowersaveOn, 0xFF,
                                                vekCommandTexts(VekCmd::CmdPowersaveOn));
    QVERIFY(!run.ok);
    QVERIFY(m_progressClosed);
    QCOMPARE(m_prompts.asks().size(), 1);
    const ScriptedPrompts::Ask ask = m_prompts.asks().first();
    QCOMPARE(ask.kind, ScriptedPrompts::Kind::Critical);
    QCOMPARE(ask.title, QStringLiteral("VEK off"));
    QVERIFY2(ask.text.startsWith(QStringLiteral("Powersave on failed:\nRead frame failed")), qPrintable(ask.text));
    // The details list the single tries, starting with try 1, each with its command and address.
    QVERIFY(ask.text.contains(QStringLiteral("\n\nDetails:\nTry 1, CMD=0x0212, CH=0xff")));
    QVERIFY(log.matching(QStringLiteral("VEK off: the device did not confirm")).isEmpty());
    // Nothing read back, nothing stored.
    QVERIFY(!QFileInfo::exists(deviceFolder()));
    // The command is still the last frame, so no re-read was started after the failure.
    QCOMPARE(sent().last(), (Sent {0x0212, 0xFF}));
}

// The command itself succeeds and the re-read fails at the second channel. The box keeps the title
// of the command, but its text names the failed read.
void TstVekDeviceCommands::readBackFailureKeepsTheBox()
{
    QVERIFY(startDevice());
    // This is the Fault of the link, not the alias declared at the top for the answer faults of
    // the device. Channel index 1 is the one stored as "Channel 2", and the message text uses the
    // index too.
    m_link->failChannel(1, SimulatedVekLink::Fault::Silent);
    VekDeviceRun run = runVekCommandWithPreRead(env(), VekCmd::CmdInterruptStorage, 0xFF,
                                                vekCommandTexts(VekCmd::CmdInterruptStorage));
    QVERIFY(!run.ok);
    QVERIFY(m_progressClosed);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, ScriptedPrompts::Kind::Critical);
    QCOMPARE(m_prompts.asks().first().title, QStringLiteral("Interrupt storage"));
    QVERIFY2(m_prompts.asks().first().text.startsWith(QStringLiteral("CH1 CMD 0x0106 failed:\n")),
             qPrintable(m_prompts.asks().first().text));
}

// Checks the order of port, confirmation and sending, then the payload, and finally the clock as
// it comes back through the re-read into the stored file.
void TstVekDeviceCommands::clockSet()
{
    QVERIFY(startDevice());
    // 1 March 2026 is a Sunday: the device counts it as weekday 1.
    const QDateTime time(QDate(2026, 3, 1), QTime(13, 14, 15));
    int asked = 0;
    VekDeviceRun run = runVekClockSet(env(), [&] {
        // QVERIFY cannot be used in this callback, because it returns without a value. An empty
        // result stands in for a failed check: the workflow then ends as not confirmed and the
        // check of run.ok below fails.
        ++asked;
        // The port is chosen before the confirmation, and nothing is sent while it is open.
        return m_portAsks == 1 && m_device->receivedFrames().isEmpty() ? std::optional<QDateTime>(time)
                                                                       : std::nullopt;
    });
    QVERIFY2(run.ok, qPrintable(m_prompts.seen().join(QLatin1Char('\n'))));
    QCOMPARE(asked, 1);
    // Second, minute, hour, day, month, weekday, then the year with its high byte first: 15, 14,
    // 13, 1, 3, weekday 1 and 0x07ea = 2026.
    QCOMPARE(m_device->clockPayload(), QByteArray::fromHex("0f0e0d0103" "01" "07ea"));

    // Globals, the clock at address 0, then the re-read over a connection of its own.
    QList<Sent> expected = readsOf(kGlobal, 0);
    expected << Sent {VekCommand::CmdSetClock, 0x00};
    expected << readsOf(kGlobal, 0) << readsOf(kChannel, 0) << readsOf(kChannel, 1);
    QVERIFY2(sent() == expected, qPrintable(describe(sent())));

    // The clock read back from the device is the one sent.
    const QByteArray file = readAll(deviceFolder() + QStringLiteral("/Channel 1 (Flow)/DeviceParams.vek"));
    // Must come before the copy below, which takes as many bytes as the file has; QCOMPARE leaves
    // the test on a mismatch, so the record cannot be overrun.
    QCOMPARE(file.size(), GSM_READ_DATA::Size);
    GSM_READ_DATA record;
    std::memcpy(record.data(), file.constData(), size_t(file.size()));
    const DEVICE_DATETIME &clock = record.gsmStatus.deviceDateTime();
    QCOMPARE(QDateTime(QDate(clock.year(), clock.month(), clock.day()), QTime(clock.hour(), clock.minute(), clock.second())),
             time);

    QVERIFY(m_progress.labels().contains(QStringLiteral("Sending current PC time:\n01.03.2026 13:14:15")));
    QVERIFY(m_progress.labels().contains(QStringLiteral("Reading device parameters...")));
    finishVekDeviceRun(run, m_prompts);
    QCOMPARE(m_prompts.seen(), QStringList{"VEK-clock set\nVEK clock set completed successfully."});
}

// An empty result from the confirmation ends the run quietly: it is not ok, but there is neither a
// box nor a progress.
void TstVekDeviceCommands::clockNotConfirmed()
{
    QVERIFY(startDevice());
    VekDeviceRun run = runVekClockSet(env(), [] { return std::optional<QDateTime>(); });
    QVERIFY(!run.ok);
    QVERIFY(m_prompts.seen().isEmpty());
    QVERIFY(m_progress.labels().isEmpty());
    // The port was never opened: not even the converter byte arrived.
    QVERIFY(m_device->receivedBytes().isEmpty());
}

// The expected end bytes for 20 November 2099, 18:45:05, are 0x2d = 45 minutes, 5 seconds, 0x12 =
// 18 hours, day 0x14 = 20, a zero, month 0x0b = 11 and the year 0x0833 = 2099.
void TstVekDeviceCommands::delayedStart_data()
{
    QTest::addColumn<bool>("useEnd");
    QTest::addColumn<int>("repetition");
    QTest::addColumn<QByteArray>("endBytes");

    QTest::newRow("no end, no repetition") << false << 0 << QByteArray(8, '\0');
    QTest::newRow("end, daily") << true << 1 << QByteArray::fromHex("2d05121400" "0b" "0833");
    QTest::newRow("end, weekly") << true << 2 << QByteArray::fromHex("2d05121400" "0b" "0833");
}

void TstVekDeviceCommands::delayedStart()
{
    QFETCH(bool, useEnd);
    QFETCH(int, repetition);
    QFETCH(QByteArray, endBytes);
    QVERIFY(startDevice());
    Vek2Transport::DelayedMeasurementParams params;
    // A fixed date allows a comparison with fixed bytes, and it must lie in the future, because a
    // begin in the past is refused before anything is sent.
    params.start = QDateTime(QDate(2099, 11, 14), QTime(6, 30, 15));
    params.useEnd = useEnd;
    if (useEnd)
        params.end = QDateTime(QDate(2099, 11, 20), QTime(18, 45, 5));
    params.repetition = quint8(repetition);

    VekDeviceRun run = runStartMeasurementLaterWithRefresh(env(), params);
    QVERIFY2(run.ok, qPrintable(m_prompts.seen().join(QLatin1Char('\n'))));
    // This workflow opens no progress at all, so finishVekDeviceRun() has to cope with a run that
    // owns none.
    QVERIFY(!run.progress);
    QVERIFY(m_progress.labels().isEmpty());

    // Minute before second, a zero byte before the month, the end or eight zeros, the repetition.
    const QByteArray payload = m_device->delayedStartPayload();
    // Eight bytes of begin, eight of end and one for the repetition.
    QCOMPARE(payload.size(), 17);
    QCOMPARE(payload.left(8), QByteArray::fromHex("1e0f060e00" "0b" "0833"));
    QCOMPARE(payload.mid(8, 8), endBytes);
    QCOMPARE(int(quint8(payload.at(16))), repetition);
    // The device acknowledged, and the program acknowledged that in turn.
    QCOMPARE(m_device->acksAfterDelayedStart(), 1);
    QList<Sent> expected = readsOf(kGlobal, 0);
    // Here the program does send an acknowledgement after the command, unlike after a short
    // command or the clock.
    expected << Sent {VekCommand::CmdStartMeasurementLater, 0xFF} << Sent {VekCommand::CmdAck, 0};
    expected << readsOf(kGlobal, 0) << readsOf(kChannel, 0) << readsOf(kChannel, 1);
    QVERIFY2(sent() == expected, qPrintable(describe(sent())));
    QCOMPARE(QFileInfo(deviceFolder() + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek")).size(),
             GSM_READ_DATA::Size);

    finishVekDeviceRun(run, m_prompts);
    QCOMPARE(m_prompts.seen(), QStringList{"Start measurement later\nStart measurement later completed successfully."});
}

// The same fault as in echoOnlyAccepted(), with the opposite outcome: the delayed start fails with
// a critical box and stores nothing.
void TstVekDeviceCommands::delayedStartNeedsTheAcknowledgement()
{
    QVERIFY(startDevice());
    // An echo without an acknowledgement is not enough for the delayed start.
    m_device->setEchoFrames(true);
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_device->failOn(VekCommand::CmdStartMeasurementLater, 0xFF, attempt, Fault::Silent);
    Vek2Transport::DelayedMeasurementParams params;
    // One day ahead passes the check of the begin, so the failure can only come from the device.
    params.start = QDateTime::currentDateTime().addDays(1);
    VekDeviceRun run = runStartMeasurementLaterWithRefresh(env(), params);
    QVERIFY(!run.ok);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, ScriptedPrompts::Kind::Critical);
    QCOMPARE(m_prompts.asks().first().title, QStringLiteral("Start measurement later"));
    QVERIFY2(m_prompts.asks().first().text.startsWith(QStringLiteral("Start measurement later failed:\n")),
             qPrintable(m_prompts.asks().first().text));
    QVERIFY(m_prompts.asks().first().text.contains(QStringLiteral("\n\nDetails:\n")));
    QVERIFY(!QFileInfo::exists(deviceFolder()));
}

// The end counts from the begin, not from now. In the second row it lies 7200 - 3600 = 3600
// seconds ahead, yet the begin is still reported; in the last row both are equal, which is refused
// as well.
void TstVekDeviceCommands::delayedStartRefused_data()
{
    QTest::addColumn<int>("beginSecs"); // from now
    QTest::addColumn<bool>("useEnd");
    QTest::addColumn<int>("endSecs");   // from the begin
    QTest::addColumn<QString>("problem");

    const QString past = QStringLiteral("The begin of the measurement must lie in the future.");
    const QString order = QStringLiteral("The end of the measurement must lie after its begin.");
    QTest::newRow("begin in the past") << -60 << false << 0 << past;
    QTest::newRow("begin in the past, end later") << -3600 << true << 7200 << past;
    QTest::newRow("end before begin") << 3600 << true << -60 << order;
    QTest::newRow("end at the begin") << 3600 << true << 0 << order;
}

void TstVekDeviceCommands::delayedStartRefused()
{
    QFETCH(int, beginSecs);
    QFETCH(bool, useEnd);
    QFETCH(int, endSecs);
    QFETCH(QString, problem);
    QVERIFY(startDevice());
    Vek2Transport::DelayedMeasurementParams params;
    params.start = QDateTime::currentDateTime().addSecs(beginSecs);
    params.useEnd = useEnd;
    if (useEnd)
        params.end = params.start.addSecs(endSecs);
    // Checks the rule directly first, then through the workflow. The two take the current time
    // separately, but the offsets of a minute or more leave ample room for the time that passes in
    // between.
    QCOMPARE(delayedStartProblem(params, QDateTime::currentDateTime()), problem);

    VekDeviceRun run = runStartMeasurementLaterWithRefresh(env(), params);
    QVERIFY(!run.ok);
    QCOMPARE(m_prompts.seen(), QStringList{"Start measurement later\n" + problem});
    // The times are checked before the port is asked for, whereas a missing project is noticed
    // only after it.
    QCOMPARE(m_portAsks, 0);
    QVERIFY(m_device->receivedBytes().isEmpty());
}

void TstVekDeviceCommands::noCheckedProject_data()
{
    QTest::addColumn<int>("workflow");
    QTest::addColumn<QString>("title");
    QTest::newRow("short command") << 0 << "Continue storage";
    QTest::newRow("clock") << 1 << "VEK-clock set";
    QTest::newRow("delayed start") << 2 << "Start measurement later";
}

// All three workflows stop at the same warning when the project path is empty, before any byte is
// sent.
void TstVekDeviceCommands::noCheckedProject()
{
    QFETCH(int, workflow);
    QFETCH(QString, title);
    QVERIFY(startDevice());
    VekWorkflowEnv e = env();
    e.projectPath.clear();
    bool confirmed = false;
    Vek2Transport::DelayedMeasurementParams params;
    // The begin has to be valid, or the delayed start would stop at its own check and not reach
    // the one for the project.
    params.start = QDateTime::currentDateTime().addDays(1);
    VekDeviceRun run = workflow == 0 ? runVekCommandWithPreRead(e, VekCmd::CmdContinueStorage, 0xFF,
                                                                vekCommandTexts(VekCmd::CmdContinueStorage))
        : workflow == 1 ? runVekClockSet(e, [&] {
              // Records that the question was reached at all. It must stay false, because the
              // project is checked before the user is asked to confirm the time.
              confirmed = true;
              return std::optional<QDateTime>(QDateTime::currentDateTime());
          })
                        : runStartMeasurementLaterWithRefresh(e, params);
    QVERIFY(!run.ok);
    // The port is asked for first; the warning follows it.
    QCOMPARE(m_portAsks, 1);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, ScriptedPrompts::Kind::Warning);
    QCOMPARE(m_prompts.seen(), QStringList{title + QStringLiteral("\nNo checked project found.")});
    QVERIFY(!confirmed);
    QVERIFY(m_device->receivedBytes().isEmpty());
}

// Only Ok counts as consent; a box closed without a button is treated like Cancel.
void TstVekDeviceCommands::newMeasurementWarning_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("ok") << int(Prompts::Ok) << true;
    QTest::newRow("cancel") << int(Prompts::Cancel) << false;
    QTest::newRow("closed") << int(Prompts::NoButton) << false;
}

void TstVekDeviceCommands::newMeasurementWarning()
{
    QFETCH(int, answer);
    QFETCH(bool, confirmed);
    // The answer is queued before the call, since the box is answered from the script while
    // confirmNewMeasurement() is running.
    m_prompts.answer(Prompts::Button(answer));
    QCOMPARE(confirmNewMeasurement(m_prompts), confirmed);
    QCOMPARE(m_prompts.asks().size(), 1);
    const ScriptedPrompts::Ask ask = m_prompts.asks().first();
    QCOMPARE(ask.kind, ScriptedPrompts::Kind::Warning);
    QCOMPARE(ask.title, QStringLiteral("Merovan"));
    QCOMPARE(ask.text, QStringLiteral("Warning!\nStarting a new measurement will delete data from the device."));
    QCOMPARE(ask.buttons, Prompts::Buttons(Prompts::Ok) | Prompts::Cancel);
}

// The int column carries all three kinds of workflow, and the test picks the one to run from its
// value.
void TstVekDeviceCommands::twoChannelsOfOneCode_data()
{
    QTest::addColumn<int>("command"); // a short command, or the clock or the delayed start
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("successText");
    QTest::newRow("start new") << 0x020C << "Start new measurement immediately"
                               << "Start new measurement completed successfully.";
    QTest::newRow("interrupt") << 0x020E << "Interrupt storage" << "Interrupt storage completed successfully.";
    QTest::newRow("VEK off") << 0x0212 << "VEK off" << "Powersave on completed successfully.";
    QTest::newRow("clock") << int(VekCommand::CmdSetClock) << "VEK-clock set" << "VEK clock set completed successfully.";
    QTest::newRow("start later") << int(VekCommand::CmdStartMeasurementLater) << "Start measurement later"
                                 << "Start measurement later completed successfully.";
}

// Both channels report code 1: the device has the command, the first channel is saved, and
// the run ends as carried out with the second channel as its issue.
void TstVekDeviceCommands::twoChannelsOfOneCode()
{
    QFETCH(int, command);
    QFETCH(QString, title);
    QFETCH(QString, successText);
    QVERIFY(startDevice());
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.channels[1].code = 1;
    // Applied over the scenario that startDevice() had set, before the first frame, so the
    // pre-read and the re-read see the same device.
    scenario.applyTo(*m_device);

    VekDeviceRun run;
    if (command == VekCommand::CmdSetClock) {
        const QDateTime time(QDate(2026, 3, 1), QTime(13, 14, 15));
        run = runVekClockSet(env(), [time] { return std::optional<QDateTime>(time); });
    } else if (command == VekCommand::CmdStartMeasurementLater) {
        Vek2Transport::DelayedMeasurementParams params;
        params.start = QDateTime(QDate(2099, 11, 14), QTime(6, 30, 15));
        run = runStartMeasurementLaterWithRefresh(env(), params);
    } else {
        run = runVekCommandWithPreRead(env(), VekCmd(command), 0xFF, vekCommandTexts(VekCmd(command)));
    }
    QVERIFY2(run.ok, qPrintable(m_prompts.seen().join(QLatin1Char('\n'))));
    QVERIFY(m_prompts.seen().isEmpty());
    const QString issue = QStringLiteral("Channels 1 and 2 of the device report the same channel code 1; "
                                         "channel 2 was not saved.");
    QCOMPARE(run.device.issues, QStringList{issue});
    // Counts the channels saved, not those the device reported: one here, against two in
    // shortCommand() with distinct codes.
    QCOMPARE(run.device.channelCount, 1);
    QCOMPARE(QDir(deviceFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Channel 1 (Flow)"});
    // The file holds the record of the first channel, so the second one with the same code did not
    // overwrite it.
    QCOMPARE(readAll(deviceFolder() + QStringLiteral("/Channel 1 (Flow)/DeviceParams.vek")).mid(745, 108),
             m_device->record(0x010A, 0));

    finishVekDeviceRun(run, m_prompts);
    QCOMPARE(m_prompts.asks().size(), 1);
    // The command was carried out, but the issue turns the closing box into a warning, with the
    // success text first and the issue after a blank line.
    QCOMPARE(m_prompts.asks().first().kind, ScriptedPrompts::Kind::Warning);
    QCOMPARE(m_prompts.seen(), QStringList{title + QLatin1Char('\n') + successText + QStringLiteral("\n\n") + issue});
}

// The moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header; without it the meta-object code would be missing at link time.
MEROVAN_TEST_GUILESS_MAIN(TstVekDeviceCommands)
#include "tst_vekdevicecommands.moc"
