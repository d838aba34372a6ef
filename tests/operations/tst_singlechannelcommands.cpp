// Zero point, reference comparison and alarm delete for the one checked channel, against
// the simulated device: what goes over the line, the boxes, the progress and the re-read.
#include "teststart.h"
#include "channeladdress.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "receiveparameters.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "singlechannelcommands.h"
#include "vekchannelfixture.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Kind = ScriptedPrompts::Kind;

namespace {

// Gives the form the sent frames are compared in, lower-case hex of fixed width: channel 0x0A and
// command 0x020F become "0a:020f". The data rows spell the same form by hand, and the filter in
// zeroPointFailures relies on the width, so a change here has to reach those places too.
QString frameText(quint8 channel, quint16 command)
{
    return QStringLiteral("%1:%2").arg(channel, 2, 16, QLatin1Char('0')).arg(command, 4, 16, QLatin1Char('0'));
}

} // namespace

// Each test starts a simulated device through the fixture, runs one command with the context built
// here, and then compares what the device, the boxes, the progress sink and the refresh callback
// recorded. startWith() has to come before context(), which reads the project folder and
// dereferences the device.
class TstSingleChannelCommands : public QObject, private VekChannelFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void zeroPointCompleteRun();
    void zeroPointFailures_data();
    void zeroPointFailures();
    void preconditions_data();
    void preconditions();
    void referenceComparison_data();
    void referenceComparison();
    void referenceRefusedCalibration_data();
    void referenceRefusedCalibration();
    void referenceValueCheck_data();
    void referenceValueCheck();
    void deleteAlarmCompleteRun();
    void deleteAlarmSecondStepFails();
    void twoChannelsOfOneCode_data();
    void twoChannelsOfOneCode();

private:
    // The folder decides which channel is addressed; an empty one stands for no single channel
    // being selected.
    SingleChannelContext context(const QString &folder);
    QList<int> values() const;
    QList<Kind> kinds() const;

    ScriptedPrompts m_prompts;
    RecordingProgressSink m_progress;
    // One entry for each call of the refresh callback, in order, so its size tells how many
    // re-reads were reported.
    QList<ReceiveParamsResult> m_refreshes;
    // Counts the times the port was asked for, including a refused choice, which shows whether a
    // run got past its earlier checks.
    int m_portAsks = 0;
};

void TstSingleChannelCommands::init()
{
    QVERIFY(makeProject());
    // Qt Test uses one object for all functions and rows, so queued answers and recorded boxes
    // would carry over into the next row without a new object.
    m_prompts = ScriptedPrompts();
    m_progress = RecordingProgressSink();
    m_refreshes.clear();
    m_portAsks = 0;
}

void TstSingleChannelCommands::cleanup()
{
    // Qt Test calls cleanup() after a failed test as well, so a device is not left over for the
    // next row.
    dropDevice();
}

// Builds a context whose callbacks write into the members of this object. They hold the plain this
// pointer, so the context must not be used after the test object is gone. A test may still replace
// single callbacks before it starts the run.
SingleChannelContext TstSingleChannelCommands::context(const QString &folder)
{
    SingleChannelContext c;
    c.prompts = &m_prompts;
    c.projectFolder = m_project;
    c.channelFolder = folder;
    c.choosePort = [this](QString &port) {
        ++m_portAsks;
        port = m_device->portPath();
        return true;
    };
    // Uses the program's own lookup of the address from the folder, so its result is tested along
    // with the command. The folder is captured by value because the callback is called after
    // context() has returned.
    c.channelAddress = [folder](quint8 &address, QString &error) {
        return channelAddressOfFolder(folder, address, error);
    };
    // The run owns the sink it opens and may destroy it when it ends. A forwarding sink is handed
    // out so that the recorded steps stay in m_progress, where they are read after the run.
    c.openProgress = [this] { return std::make_unique<ForwardingProgressSink>(m_progress); };
    c.refresh = [this](const ReceiveParamsResult &r) { m_refreshes << r; };
    c.timing = vekTestTiming(*m_device, 150);
    return c;
}

QList<int> TstSingleChannelCommands::values() const
{
    QList<int> out;
    for (const RecordingProgressSink::Step &s : m_progress.steps())
        out << s.value;
    return out;
}

QList<Kind> TstSingleChannelCommands::kinds() const
{
    QList<Kind> out;
    for (const ScriptedPrompts::Ask &a : m_prompts.asks())
        out << a.kind;
    return out;
}

// The eight frames a command sends before its own: the four reads to address 0xFF, then the same
// four to 0x00. The order counts, as the callers compare position by position; 0x010B comes
// second, before 0x0103.
static QStringList prereadsAndGlobals()
{
    QStringList out;
    for (quint16 c : {0x0102, 0x010B, 0x0103, 0x0104})
        out << frameText(0xFF, c);
    for (quint16 c : {0x0102, 0x010B, 0x0103, 0x0104})
        out << frameText(0x00, c);
    return out;
}

void TstSingleChannelCommands::zeroPointCompleteRun()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(11)));
    // Channel code 11 belongs to address 0x0A, one less than the code. A code above ten also makes
    // the hex digits in the frame and in the progress label differ from decimal ones.
    const SingleChannelResult r = runVekZeroPointSetting(context(channelFolder(11)));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.address, quint8(0x0A));
    QVERIFY(r.storageResumed);

    QStringList expected = prereadsAndGlobals();
    // The zero point goes to the channel itself, while the command that resumes saving goes to
    // address 0xFF.
    expected << frameText(0x0A, 0x020F) << frameText(0xFF, 0x020D);
    const QStringList sent = sentFrames();
    // Only the beginning is compared, since the frames of the re-read follow. If fewer frames were
    // sent, mid() returns a shorter list and the comparison fails without reading past the end.
    QCOMPARE(sent.mid(0, expected.size()), expected);
    // The re-read follows on a connection of its own: the converter set-up comes again.
    QCOMPARE(sent.value(expected.size()), frameText(0x00, 0x0102));
    // One 0x50 byte for each connection that was opened: the command's own and that of the
    // re-read.
    QCOMPARE(m_device->looseBytes(), QByteArray("\x50\x50"));
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16>{0x020F, 0x020D}));
    QCOMPARE(m_refreshes.size(), 1);
    QCOMPARE(m_refreshes.first().channelCount, 11);

    // The first box asks to depressurize and can be cancelled, the second comes after the zero
    // point, and the last reports the result.
    QCOMPARE(kinds(), (QList<Kind>{Kind::Warning, Kind::Warning, Kind::Information}));
    const QList<ScriptedPrompts::Ask> asks = m_prompts.asks();
    QVERIFY(asks.at(0).text.startsWith("Saving of the measurement data will be stopped. You must now\n depressurize"));
    QCOMPARE(asks.at(0).buttons, Prompts::Buttons(Prompts::Ok) | Prompts::Cancel);
    QCOMPARE(asks.at(2).text, QStringLiteral("Zero point setting completed successfully."));
    for (const ScriptedPrompts::Ask &a : asks)
        QCOMPARE(a.title, QStringLiteral("Zero point setting"));

    QVERIFY(m_progress.labels().contains("Sending zero point command (0x020F) to channel 0x0A..."));
    const QList<int> v = values();
    // Seven fixed steps lead up to the re-read and two close the run. These two comparisons also
    // guarantee at least nine values, because 65 cannot be one of the last two, so the length size
    // - 9 below is not negative.
    QCOMPARE(v.mid(0, 7), (QList<int>{0, 10, 20, 30, 40, 50, 65}));
    QCOMPARE(v.mid(v.size() - 2), (QList<int>{97, 100}));
    // How many steps the re-read reports is left open; only their range is checked, from 75 to 95.
    for (int x : v.mid(7, v.size() - 9))
        QVERIFY2(x >= 75 && x <= 95, qPrintable(QString::number(x)));
}

void TstSingleChannelCommands::zeroPointFailures_data()
{
    QTest::addColumn<QString>("fault");
    // Start of the expected error. An empty text marks the row in which the user cancels and no
    // error is expected.
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QStringList>("textParts");
    // Only commands from 0x0200 upwards, without repetitions; the reads before them are filtered
    // out.
    QTest::addColumn<QStringList>("commands");

    // The device is silent but the line returns the request itself. The echo must not pass for an
    // answer, and after the failed zero point the run still sends 0x020D, so that saving goes on.
    QTest::newRow("zero point only echoed")
        << "echo-zero" << "Zero point command failed:\n"
        << QStringList{"\n\nDetails:\n", "Echo request frame detected",
                       "Saving of the measurement data was resumed."}
        << QStringList{"01:020f", "ff:020d"};
    // Both commands fail here. The error still begins with the zero point, the first failure, and
    // adds that saving could not be resumed.
    QTest::newRow("zero point and resume unanswered")
        << "silent-both" << "Zero point command failed:\n"
        << QStringList{"Saving of the measurement data could not be resumed."} << QStringList{"01:020f", "ff:020d"};
    // A failed read ends the run before the zero point, so neither 0x020F nor 0x020D may appear.
    QTest::newRow("second pre-read") << "preread" << "Pre-read command 0x010B failed:\n"
                                     << QStringList{"\n\nDetails:\n"} << QStringList{};
    // The zero point itself went through, so the error names the resume command instead.
    QTest::newRow("resume unanswered") << "silent-resume" << "Resume measurement command failed:\n"
                                       << QStringList{} << QStringList{"01:020f", "ff:020d"};
    QTest::newRow("depressurising declined") << "decline" << "" << QStringList{} << QStringList{};
}

void TstSingleChannelCommands::zeroPointFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, textStart);
    QFETCH(QStringList, textParts);
    QFETCH(QStringList, commands);

    QVERIFY(startWith(VekDeviceScenario::numbered(2)));
    // Faults are set for single attempts. Setting them for the first three makes the retries run
    // into silence too; with only the first one set, a second try could succeed.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (fault == "echo-zero" || fault == "silent-both")
            m_device->failOn(0x020F, 0x01, attempt, SimulatedVekDevice::AnswerFault::Silent);
        if (fault == "silent-both" || fault == "silent-resume")
            m_device->failOn(0x020D, 0xFF, attempt, SimulatedVekDevice::AnswerFault::Silent);
    }
    if (fault == "echo-zero")
        m_device->setEchoFrames(true);
    if (fault == "preread")
        m_link->setFault(0x010B, 0xFF, SimulatedVekLink::EveryTry, SimulatedVekLink::Fault::Silent);
    // Queued before the run and taken by the first box, the request to depressurize.
    if (fault == "decline")
        m_prompts.answer(Prompts::Cancel);

    const SingleChannelResult r = runVekZeroPointSetting(context(channelFolder(2)));
    QVERIFY(!r.ok);
    // Commands as sent, once each however often they were tried.
    QStringList sentCommands;
    // mid(3) cuts off the channel and the colon. Comparing the rest as text works because it has
    // four lower-case hex digits: "01:020f" gives "020f" and is kept, "ff:010b" gives "010b" and
    // is dropped.
    for (const QString &f : sentFrames())
        if (f.mid(3) >= QStringLiteral("0200") && !sentCommands.contains(f))
            sentCommands << f;
    QCOMPARE(sentCommands, commands);
    QVERIFY(m_refreshes.isEmpty());
    // A cancelled run has no error text and no critical box, so its checks end here. The one
    // warning is the question the user declined.
    if (textStart.isEmpty()) {
        QVERIFY(r.canceled);
        QCOMPARE(kinds(), QList<Kind>{Kind::Warning});
        QVERIFY(!sentFrames().contains(frameText(0x01, 0x020F)));
        return;
    }
    QVERIFY2(r.error.startsWith(textStart), qPrintable(r.error));
    for (const QString &part : textParts)
        QVERIFY2(r.error.contains(part), qPrintable(r.error));
    QCOMPARE(kinds().last(), Kind::Critical);
    QCOMPARE(m_prompts.asks().last().text, r.error);
    // The box that lets the user put the device back under pressure comes only after a zero point.
    const bool afterZero = fault == "silent-resume";
    QCOMPARE(m_prompts.seen().join('|').contains("You can now put the VEK back under pressure."), afterZero);
}

void TstSingleChannelCommands::preconditions_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<bool>("channel");
    QTest::addColumn<bool>("port");
    QTest::addColumn<QString>("text");
    // Zero for the first two rows fixes the order of the checks: project and selection are looked
    // at before the user is asked for a port.
    QTest::addColumn<int>("portAsks");

    QTest::newRow("no project") << false << true << true << "No checked project found." << 0;
    QTest::newRow("several channels") << true << false << true << "Select exactly one channel." << 0;
    QTest::newRow("port choice cancelled") << true << true << false << "" << 1;
}

// Runs the same missing precondition through all three commands, which have to refuse it with the
// same text.
void TstSingleChannelCommands::preconditions()
{
    QFETCH(bool, project);
    QFETCH(bool, channel);
    QFETCH(bool, port);
    QFETCH(QString, text);
    QFETCH(int, portAsks);

    QVERIFY(startWith(VekDeviceScenario::numbered(1)));
    using Run = SingleChannelResult (*)(const SingleChannelContext &);
    for (Run run : {Run(runVekZeroPointSetting), Run(runVekReferenceComparison), Run(runVekDeleteAlarmLowHigh)}) {
        // init() runs once per row, not once per command, so boxes and count are reset here;
        // otherwise the second command would be judged by the boxes of the first.
        m_prompts = ScriptedPrompts();
        m_portAsks = 0;
        SingleChannelContext c = context(channel ? channelFolder(1) : QString());
        if (!project)
            c.projectFolder.clear();
        if (!port)
            c.choosePort = [this](QString &) { ++m_portAsks; return false; };
        const SingleChannelResult r = run(c);
        QVERIFY(!r.ok);
        QCOMPARE(m_portAsks, portAsks);
        // An empty expected text stands for a cancelled choice: no error, the canceled flag set
        // and no box shown.
        QCOMPARE(r.error, text);
        QCOMPARE(r.canceled, text.isEmpty());
        QCOMPARE(m_prompts.asks().size(), text.isEmpty() ? 0 : 1);
    }
    QVERIFY(m_link->frames().isEmpty());
}

void TstSingleChannelCommands::referenceComparison_data()
{
    QTest::addColumn<quint8>("unitCode");
    QTest::addColumn<QString>("unitText");
    QTest::addColumn<quint32>("low");
    // Calibration points are in thousandths, so 100000 is 100.000 mbar. Temperatures are filed in
    // thousandths of a kelvin: 253150 is 253.15 K, shown as -20.00 °C.
    QTest::addColumn<quint32>("high");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("warnings");
    // The range is spread over 30000 steps from 1384 on. 50 of 0 to 100 gives 1384 + 15000 = 16384
    // = 0x4000, the lower bound gives 1384 and the upper one 31384. -1 marks the cancelled row.
    QTest::addColumn<int>("raw");

    QTest::newRow("mid-range on 0 .. 100 mbar")
        << quint8(0) << "mbar" << 0u << 100000u << QStringList{"50.0"}
        << "Please enter new reference value: \n 0.00 ...  100.00  mbar" << QStringList{} << 0x4000;
    // Four refused entries, each with its own warning, before the bound itself is accepted. 80.5
    // and -20.01 lie just outside the range.
    QTest::newRow("-20 .. 80 degrees, refused entries first")
        << quint8(1) << "°C" << 253150u << 353150u << QStringList{"   ", "abc", "80.5", "-20.01", "-20"}
        << "Please enter new reference value: \n -20.00 ...  80.00  °C"
        << QStringList{"Enter a value.", "Invalid number.", "Value must be in range -20.00 ... 80.00 °C.",
                       "Value must be in range -20.00 ... 80.00 °C."}
        << 1384;
    QTest::newRow("upper bound itself") << quint8(0) << "mbar" << 0u << 100000u << QStringList{"100"}
                                        << "Please enter new reference value: \n 0.00 ...  100.00  mbar"
                                        << QStringList{} << 31384;
    // Unsigned points: an upper point with the top bit set is the largest, not a negative one.
    QTest::newRow("upper point 0xFFFFFFFF")
        << quint8(0) << "mbar" << 0u << 0xFFFFFFFFu << QStringList{"2147483.6475"}
        << "Please enter new reference value: \n 0.00 ...  4294967.29  mbar" << QStringList{} << 0x4000;
    // No answer is queued, and the unanswered number box counts as cancelled.
    QTest::newRow("cancelled") << quint8(0) << "mbar" << 0u << 100000u << QStringList{}
                               << "Please enter new reference value: \n 0.00 ...  100.00  mbar" << QStringList{}
                               << -1;
}

void TstSingleChannelCommands::referenceComparison()
{
    QFETCH(quint8, unitCode);
    QFETCH(QString, unitText);
    QFETCH(quint32, low);
    QFETCH(quint32, high);
    QFETCH(QStringList, typed);
    QFETCH(QString, label);
    QFETCH(QStringList, warnings);
    QFETCH(int, raw);

    VekDeviceScenario scenario = VekDeviceScenario::numbered(2);
    // Index 1 is the channel with code 2 and address 0x01. The values must be set before
    // startWith(), so that the device and the filed channel both have them.
    scenario.channels[1].unitCode = unitCode;
    scenario.channels[1].unitText = unitText;
    scenario.channels[1].rangeLow = low;
    scenario.channels[1].rangeHigh = high;
    QVERIFY(startWith(scenario));
    // Answers are used in the order they are queued; after each refused entry the run asks again
    // and takes the next one.
    for (const QString &t : typed)
        m_prompts.answerText(t);

    const SingleChannelResult r = runVekReferenceComparison(context(channelFolder(2)));
    QCOMPARE(r.ok, raw >= 0);
    QCOMPARE(m_prompts.asks().first().kind, Kind::Number);
    QCOMPARE(m_prompts.asks().first().text, label);
    QCOMPARE(m_prompts.lastNumberRequest().unit, unitText);
    QStringList shown;
    // Number boxes stand between the warnings and an information box follows at the end, so only
    // the warnings are picked out.
    for (const ScriptedPrompts::Ask &a : m_prompts.asks())
        if (a.kind == Kind::Warning)
            shown << a.text;
    QCOMPARE(shown, warnings);

    QStringList expected = prereadsAndGlobals();
    // The value is asked for after the reads, so these are on the line even when the user cancels.
    // An exact comparison shows that nothing follows them, neither the command nor a re-read.
    if (raw < 0) {
        QVERIFY(r.canceled);
        QCOMPARE(sentFrames(), expected);
        QCOMPARE(m_device->referenceRaw(), -1);
        QCOMPARE(m_prompts.asks().size(), 1);
        return;
    }
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.raw, raw);
    QCOMPARE(m_device->referenceRaw(), raw);
    expected << frameText(0x01, 0x0200);
    QCOMPARE(sentFrames().mid(0, expected.size()), expected);
    QByteArray payload;
    // Frames from the device are skipped, as they may carry the same command number. If the
    // command had been sent more than once, the last payload would be kept.
    for (const SimulatedVekLink::Frame &f : m_link->frames())
        if (!f.fromDevice && f.command == 0x0200)
            payload = vekFramePayload(f.bytes);
    QByteArray bigEndian;
    // The raw value travels high byte first: 31384 is 0x7A98 and goes out as 7A 98.
    bigEndian.append(char(raw >> 8)).append(char(raw & 0xFF));
    QCOMPARE(payload, bigEndian);
    QCOMPARE(m_refreshes.size(), 1);
    QCOMPARE(m_prompts.asks().last().text, QStringLiteral("Reference comparison completed successfully."));
    QVERIFY(m_progress.labels().contains("Sending reference comparison command (0x0200) to channel 0x01..."));
    const QList<int> v = values();
    QCOMPARE(v.mid(0, 5), (QList<int>{0, 10, 20, 30, 40}));
    QCOMPARE(v.value(5), 55);
    QCOMPARE(v.mid(v.size() - 2), (QList<int>{97, 100}));
}

void TstSingleChannelCommands::referenceRefusedCalibration_data()
{
    QTest::addColumn<quint32>("low");
    QTest::addColumn<quint32>("high");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("textStart");

    QTest::newRow("no channel file") << 0u << 100000u << true << "Cannot read channel file:\n";
    QTest::newRow("equal points") << 0u << 0u << false << "The channel's calibration has no usable range:\n";
    QTest::newRow("points reversed") << 100000u << 0u << false << "The channel's calibration has no usable range:\n";
}

// A calibration that cannot be used has to stop the command before the port is opened, with an
// error that ends in the path of the file concerned.
void TstSingleChannelCommands::referenceRefusedCalibration()
{
    QFETCH(quint32, low);
    QFETCH(quint32, high);
    QFETCH(bool, removeFile);
    QFETCH(QString, textStart);

    VekDeviceScenario scenario = VekDeviceScenario::numbered(1);
    scenario.channels[0].rangeLow = low;
    scenario.channels[0].rangeHigh = high;
    QVERIFY(startWith(scenario));
    const QString folder = channelFolder(1);
    SingleChannelContext c = context(folder);
    // A fixed address, so that the address lookup cannot be what fails here and the error comes
    // from reading the calibration.
    c.channelAddress = [](quint8 &address, QString &) {
        address = 0;
        return true;
    };
    if (removeFile) {
        QVERIFY(QFile::remove(QDir(folder).filePath("DeviceParams.vek")));
        // Qt Test fails the test if an announced message does not appear, so this line also checks
        // that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to open file: .*DeviceParams.vek"));
    }

    const SingleChannelResult r = runVekReferenceComparison(c);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.startsWith(textStart), qPrintable(r.error));
    QVERIFY(r.error.endsWith(QDir(folder).filePath("DeviceParams.vek")));
    QCOMPARE(kinds(), QList<Kind>{Kind::Critical});
    // Refused before any port was opened.
    QVERIFY(m_device->receivedBytes().isEmpty());
}

void TstSingleChannelCommands::referenceValueCheck_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    // For a refused text this is 0.0, the value the variable starts with, so the check must leave
    // its output untouched.
    QTest::addColumn<double>("value");

    QTest::newRow("lower bound") << "C" << "-20" << "" << -20.0;
    QTest::newRow("inside, padded") << "C" << " 12.345678 " << "" << 12.345678;
    QTest::newRow("empty") << "C" << "" << "Enter a value." << 0.0;
    QTest::newRow("infinity") << "C" << "inf" << "Invalid number." << 0.0;
    QTest::newRow("not a number") << "C" << "nan" << "Invalid number." << 0.0;
    QTest::newRow("huge") << "C" << "1e400" << "Invalid number." << 0.0;
    // Rounded to two places this would read -20.00 and seem to be inside; the comparison uses the
    // value as typed.
    QTest::newRow("below") << "C" << "-20.001" << "Value must be in range -20.00 ... 80.00 bar." << 0.0;
    // Typed on a German system: the range shown with its comma, a comma or a point taken.
    QTest::newRow("comma") << "de_DE" << "12,5" << "" << 12.5;
    QTest::newRow("point on a German system") << "de_DE" << "12.5" << "" << 12.5;
    QTest::newRow("comma on an English system") << "en_US" << "-19,75" << "" << -19.75;
    // Digit grouping is not accepted, not even in the form usual for the language set.
    QTest::newRow("both") << "de_DE" << "1.234,5" << "Invalid number." << 0.0;
    QTest::newRow("below, German") << "de_DE" << "-20,5" << "Value must be in range -20,00 ... 80,00 bar." << 0.0;
}

void TstSingleChannelCommands::referenceValueCheck()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QFETCH(double, value);

    const QLocale before;
    QLocale::setDefault(QLocale(language));
    double got = 0.0;
    const QString answer = checkReferenceValue(text, -20.0, 80.0, "bar", got);
    const QString shown = shownReferenceNumber(-20.0);
    // The default language is put back before the comparisons. A failing QCOMPARE leaves the
    // function at once and would otherwise leave the changed language to the tests after it.
    QLocale::setDefault(before);
    QCOMPARE(answer, warning);
    QCOMPARE(got, value);
    QCOMPARE(shown, language == QLatin1String("de_DE") ? QStringLiteral("-20,00") : QStringLiteral("-20.00"));
}

void TstSingleChannelCommands::deleteAlarmCompleteRun()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(4)));
    // Reads the file anew at each call and packs both alarm times into one number, the upper one
    // in the high 32 bits. It is 0 only if both are 0; a file that cannot be loaded gives all ones
    // and so cannot pass for a deleted alarm.
    const auto alarmTimes = [this](int code) {
        GSM_READ_DATA header;
        header.clear();
        ImportVek reader;
        if (!reader.LoadHeader(QDir(channelFolder(code)).filePath("DeviceParams.vek"), header))
            return quint64(0xFFFFFFFFFFFFFFFFull);
        return (quint64(header.channelStatus.upperAlarmTime()) << 32) | header.channelStatus.lowerAlarmTime();
    };
    // The stored times must be set beforehand, or finding them at zero after the run would prove
    // nothing.
    for (int code = 1; code <= 4; ++code)
        QVERIFY(alarmTimes(code) != 0);

    const SingleChannelResult r = runVekDeleteAlarmLowHigh(context(channelFolder(4)));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.address, quint8(0x03));
    QCOMPARE(r.rereads, 2);
    QCOMPARE(m_refreshes.size(), 2);
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16>{0x0221, 0x0211}));
    const QStringList sent = sentFrames();
    QStringList step = prereadsAndGlobals();
    QCOMPARE(sent.mid(0, step.size()), step);
    QCOMPARE(sent.value(step.size()), frameText(0xFF, 0x0221));
    // The re-reads begin with 0x0102 to address 0x00, so the last one to 0xFF marks the start of
    // the second step.
    const int second = int(sent.lastIndexOf(frameText(0xFF, 0x0102)));
    QCOMPARE(sent.mid(second, step.size()), step);
    QCOMPARE(sent.value(second + step.size()), frameText(0xFF, 0x0211));
    // Two command connections and two re-reads, each set up anew.
    QCOMPARE(m_device->looseBytes(), QByteArray(4, '\x50'));
    for (int code = 1; code <= 4; ++code)
        QCOMPARE(alarmTimes(code), quint64(0));

    const QStringList labels = m_progress.labels();
    QVERIFY(labels.contains("Step 1/2: Reading 0x010B..."));
    QVERIFY(labels.contains("Step 1/2: Sending alarm delete command (0x0221) to channel 0x03..."));
    QVERIFY(labels.contains("Step 2/2: Reading 0x0104..."));
    QVERIFY(labels.contains("Step 2/2: Sending next VEK command (0x0211) to channel 0x03..."));
    QCOMPARE(m_prompts.asks().last().text, QStringLiteral("Delete alarm completed successfully."));
    QCOMPARE(m_prompts.asks().size(), 1);

    // 0, 5, 10, 15, 20, 30, 35 .. 50, 55, 60, 65, 70, 80, 85 .. 95, 100.
    const QList<int> v = values();
    QCOMPARE(v.mid(0, 6), (QList<int>{0, 5, 10, 15, 20, 30}));
    const int at55 = int(v.indexOf(55));
    // Index 5 holds the 30, so 55 beyond index 6 means that the first re-read reported at least
    // one step in between.
    QVERIFY(at55 > 6);
    for (int x : v.mid(6, at55 - 6))
        QVERIFY2(x >= 35 && x <= 50, qPrintable(QString::number(x)));
    QCOMPARE(v.value(at55 - 1), 50);
    QCOMPARE(v.mid(at55, 5), (QList<int>{55, 60, 65, 70, 80}));
    // Leaves out the five steps from 55 on and the closing 100, which is outside the range checked
    // here.
    for (int x : v.mid(at55 + 5, v.size() - at55 - 6))
        QVERIFY2(x >= 85 && x <= 95, qPrintable(QString::number(x)));
    QCOMPARE(v.mid(v.size() - 2), (QList<int>{95, 100}));
}

// The two steps are not undone as a whole: when 0x0211 stays unanswered, the result of 0x0221 and
// its re-read remain, and only the error box is shown.
void TstSingleChannelCommands::deleteAlarmSecondStepFails()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(2)));
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_device->failOn(0x0211, 0xFF, attempt, SimulatedVekDevice::AnswerFault::Silent);

    const SingleChannelResult r = runVekDeleteAlarmLowHigh(context(channelFolder(1)));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.startsWith("Next VEK command (0x0211) failed:\n"), qPrintable(r.error));
    QVERIFY(r.error.contains("\n\nDetails:\n"));
    // The first step's re-read had already refreshed tree and table.
    QCOMPARE(r.rereads, 1);
    QCOMPARE(m_refreshes.size(), 1);
    QCOMPARE(kinds(), QList<Kind>{Kind::Critical});
    QCOMPARE(m_prompts.asks().first().title, QStringLiteral("Delete alarm (Low-High delete)"));
}

void TstSingleChannelCommands::twoChannelsOfOneCode_data()
{
    QTest::addColumn<bool>("deleteAlarm");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<QList<quint16>>("applied");
    QTest::addColumn<int>("rereads");
    QTest::newRow("zero point") << false << "Zero point setting" << "Zero point setting completed successfully."
                                << QList<quint16>{0x020F, 0x020D} << 1;
    QTest::newRow("delete alarm") << true << "Delete alarm (Low-High delete)"
                                  << "Delete alarm completed successfully." << QList<quint16>{0x0221, 0x0211} << 2;
}

// The third channel reports the code of the second: the command is carried out to its end
// and reported so, the duplicate as an issue.
void TstSingleChannelCommands::twoChannelsOfOneCode()
{
    QFETCH(bool, deleteAlarm);
    QFETCH(QString, title);
    QFETCH(QString, successText);
    QFETCH(QList<quint16>, applied);
    QFETCH(int, rereads);
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    QVERIFY(startWith(scenario));
    // The device was set up again since its channels were filed.
    scenario.channels[2].code = 2;
    // Changes the device only, after the folders were filed. Stored data and device now disagree,
    // which the re-read has to cope with.
    scenario.applyTo(*m_device);
    const QString folder = channelFolder(1);
    const SingleChannelResult r =
        deleteAlarm ? runVekDeleteAlarmLowHigh(context(folder)) : runVekZeroPointSetting(context(folder));
    // Every step of the command reached the device.
    QCOMPARE(m_device->appliedShortCommands(), applied);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.rereads, rereads);
    QCOMPARE(m_refreshes.size(), rereads);
    const QString issue = QStringLiteral("Channels 2 and 3 of the device report the same channel code 2; "
                                         "channel 3 was not saved.");
    QCOMPARE(r.issues, QStringList{issue});
    // Two of the three channels were saved; the one with the repeated code is not counted.
    QCOMPARE(m_refreshes.last().channelCount, 2);
    const ScriptedPrompts::Ask last = m_prompts.asks().last();
    QCOMPARE(last.kind, Kind::Warning);
    QCOMPARE(last.title, title);
    // Success and issue share one box, so it is a warning and not an information, and no critical
    // box may appear.
    QCOMPARE(last.text, successText + QStringLiteral("\n\n") + issue);
    QCOMPARE(kinds().count(Kind::Critical), 0);
    // The second channel's folder keeps its own record, not the third's.
    QFile second(channelFolder(2) + QStringLiteral("/DeviceParams.vek"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    // In the file the channel record takes 108 bytes from offset 745. Index 1 is the device's
    // second channel, whose record has to be found there unchanged.
    QCOMPARE(second.readAll().mid(745, 108), m_device->record(0x010A, 1));
}

MEROVAN_TEST_GUILESS_MAIN(TstSingleChannelCommands)
#include "tst_singlechannelcommands.moc"
