// The receive-parameters worker against the simulated device, run on the global thread
// pool as the action runs it and directly as the other workflows call it.
#include "teststart.h"
#include "filesizelimit.h"
#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"
#include "receiveparameters.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

using Fault = SimulatedVekLink::Fault;

namespace {

// An unreadable or missing file gives an empty array, the same as an empty file. The callers
// compare with non-empty content, a size or a slice, so a file that was never written fails there
// without a check of its own.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder that does not exist gives an empty list, so a caller that must tell "absent" from
// "empty" checks existence separately. Case is ignored in the order so that "channel 3 (Inlet)"
// sorts between "Channel 1 (Flow)" and "Channel 30 (Other)"; by character code the lower-case name
// would come last.
QStringList subfolders(const QString &path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, so every row gets an empty project and
// no device. A test that needs the device calls startWith() first, then the worker, and afterwards
// compares the files on disk with the records the simulated device holds. A slot ending in _data
// fills the table for the slot of the same name without the suffix.
class TstReceiveParameters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneChannelOnThePool();
    void twoChannelsIntoTheProject();
    void sixteenChannels();
    void renamedChannel_data();
    void renamedChannel();
    void unsafeNames_data();
    void unsafeNames();
    void failures_data();
    void failures();
    void importedDeviceFolderIsReused();
    void linkOutOfTheProject_data();
    void linkOutOfTheProject();
    void sameCodeTwiceSavesTheOthers();
    void portThatDoesNotOpen();
    void writeWholeFileReplacesWhole();

private:
    bool startWith(const VekDeviceScenario &scenario);
    ReceiveParamsResult run(QList<int> *values = nullptr, QStringList *texts = nullptr);

    // Null until startWith() succeeds; run() dereferences it without a check.
    std::unique_ptr<SimulatedVekDevice> m_device;
    // Built on the object in m_device, so it has to be released before it.
    std::unique_ptr<SimulatedVekLink> m_link;
    std::unique_ptr<QTemporaryDir> m_dir;
    // One level below the temporary folder, so that anything written beside the project shows up
    // in a listing of m_dir.
    QString m_project;
};

// The project folder is made here because the tests hand the worker an existing one. It is nested
// inside the temporary folder rather than being that folder, which lets a test detect a path that
// climbs out by one level.
void TstReceiveParameters::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_project = m_dir->filePath(QStringLiteral("Site North"));
    QVERIFY(QDir().mkpath(m_project));
}

void TstReceiveParameters::cleanup()
{
    // The link goes before the device it was constructed with. Tests that never called startWith()
    // hold null pointers here, for which reset() does nothing.
    m_link.reset();
    m_device.reset();
    m_dir.reset();
}

// Returns a bool instead of using QVERIFY inside, because that macro leaves only the function it
// stands in and the test would run on with no device. Callers wrap the call in QVERIFY. After
// false m_link is still null.
bool TstReceiveParameters::startWith(const VekDeviceScenario &scenario)
{
    m_device = std::make_unique<SimulatedVekDevice>();
    if (!m_device->start())
        return false;
    // The scenario is in place before the link is created, so the link starts on a device that
    // already has its records.
    scenario.applyTo(*m_device);
    m_link = std::make_unique<SimulatedVekLink>(*m_device);
    return true;
}

// Runs the worker on the calling thread and returns when it is done. The progress sink is local,
// so a test that wants the reports passes lists to copy them into; null means not wanted. Needs a
// successful startWith() before it.
ReceiveParamsResult TstReceiveParameters::run(QList<int> *values, QStringList *texts)
{
    RecordingProgressSink progress;
    const ReceiveParamsResult result =
        receiveParametersWorker(m_device->portPath(), m_project, progress, vekTestTiming(*m_device, 150));
    if (values)
        *values = progress.values();
    if (texts)
        *texts = progress.labels();
    return result;
}

void TstReceiveParameters::oneChannelOnThePool()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(1)));
    // Reports cross to this thread queued, as they reach the progress dialog.
    QList<int> values;
    // The port, project and timing are copied out of the members below, so the pool thread works
    // on its own copies and does not touch the test object.
    QStringList texts;
    const QString port = m_device->portPath();
    const QString project = m_project;
    const Vek2Transport::Timing timing = vekTestTiming(*m_device, 150);
    QObject receiver;
    // Each report crosses as one queued call of value and text.
    class Queued final : public ProgressSink
    {
    public:
        Queued(QObject &receiver, QList<int> &values, QStringList &texts)
            : m_receiver(receiver)
            , m_values(values)
            , m_texts(texts)
        {
        }
        // Called on the pool thread and only stores the text; it travels with the next setValue().
        // A text without a following value would therefore never be recorded.
        void setLabelText(const QString &text) override { m_text = text; }
        void setRange(int, int) override {}
        void setValue(int v) override
        {
            // The text is captured by value because the worker may set the next one before this
            // call is delivered. The lists are touched only in the lambda, which runs on the
            // receiver's thread, so they need no lock. Queued calls to one receiver keep their
            // order, so the value and text at the same index belong together.
            QMetaObject::invokeMethod(&m_receiver, [this, v, t = m_text] {
                m_values << v;
                m_texts << t;
            }, Qt::QueuedConnection);
        }
        bool wasCanceled() const override { return false; }

    private:
        QObject &m_receiver;
        QList<int> &m_values;
        QStringList &m_texts;
        QString m_text;
    } progress(receiver, values, texts);
    // The sink is captured by reference and lives on this stack frame, so the worker has to finish
    // before the function returns.
    QFuture<ReceiveParamsResult> future = QtConcurrent::run(QThreadPool::globalInstance(), [&progress, port, project, timing] {
        return receiveParametersWorker(port, project, progress, timing);
    });
    // The waiting macro runs the event loop, which also delivers the queued reports while the
    // worker is busy.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    const ReceiveParamsResult result = future.result();
    QVERIFY2(result.ok, qPrintable(result.error));
    // A finished future does not mean that the last queued reports have arrived, hence another
    // waiting comparison. Once the values are complete the texts are too, since one call appends
    // both, and a plain comparison is enough for them. The figures from 40 on fit ten equal steps:
    // creating the folder is 4 of 10, the five channel steps are 5 to 9, and "Done." is 10.
    QTRY_COMPARE(values, (QList<int>{0, 2, 6, 10, 14, 40, 50, 60, 70, 80, 90, 100}));
    QCOMPARE(texts, (QStringList{"Opening serial port...", "Reading global status (0x0102)...",
                                 "Reading GSM-Parameter (0x010B)...", "Reading global parameters (0x0103)...",
                                 "Reading global configuration (0x0104)...", "Creating device folder...",
                                 "Reading channel 0 status (0x0106)...", "Reading channel 0 status detail (0x010C)...",
                                 "Reading channel 0 parameters (0x010A)...", "Reading channel 0 calibration (0x0108)...",
                                 "Saving channel 0 parameters...", "Done."}));

    // The converter byte, then every read at its address answered and acknowledged.
    QCOMPARE(m_device->looseBytes(), QByteArray("\x50"));
    // Reduces a recorded frame to direction, command and channel, so that the comparison does not
    // depend on payloads. QList needs the operator to compare element by element.
    struct Step {
        bool fromDevice;
        quint16 command;
        quint8 channel;
        bool operator==(const Step &o) const
        {
            return fromDevice == o.fromDevice && command == o.command && channel == o.channel;
        }
    };
    QList<Step> steps;
    for (const SimulatedVekLink::Frame &f : m_link->frames())
        steps << Step {f.fromDevice, f.command, f.channel};
    QList<Step> expected;
    // Eight commands in the order they must be sent, each giving three frames: request, answer
    // from the device, acknowledgement from the host. That makes 24 steps, and a retry or an extra
    // read would lengthen the list and fail the comparison.
    for (quint16 c : {0x0102, 0x010B, 0x0103, 0x0104, 0x0106, 0x010C, 0x010A, 0x0108}) {
        expected << Step {false, c, 0} << Step {true, c, 0} << Step {false, VekCommand::CmdAck, 0};
    }
    QVERIFY2(steps == expected, qPrintable(m_link->describe()));
}

void TstReceiveParameters::twoChannelsIntoTheProject()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    const ReceiveParamsResult result = run();
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.placeNumber, QStringLiteral("12"));
    QCOMPARE(result.placeName, QStringLiteral("Boiler room"));
    QCOMPARE(result.channelCount, 2);
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QCOMPARE(subfolders(device), (QStringList{"Channel 1 (Flow)", "Channel 2 (Return)"}));
    const QByteArray file = readAll(device + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek"));
    QCOMPARE(file.size(), GSM_READ_DATA::Size);
    // The device counts channels from 0, so record index 1 is the channel filed under "Channel 2".
    // Its 0x010A answer must stand unchanged at bytes 745 to 852 of the file, and the 0x0103
    // answer, which is shared by all channels, at bytes 138 to 504.
    QCOMPARE(file.mid(745, 108), m_device->record(0x010A, 1));
    QCOMPARE(file.mid(138, 367), m_device->record(0x0103, 0));
    // Nothing may have been created next to the project folder.
    QCOMPARE(subfolders(m_dir->path()), QStringList{"Site North"});
}

void TstReceiveParameters::sixteenChannels()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(16)));
    QList<int> values;
    const ReceiveParamsResult result = run(&values);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.channelCount, 16);
    QCOMPARE(subfolders(m_project + QStringLiteral("/12 (Boiler room)")).size(), 16);
    // The same report as the 40 in the one-channel run. The figures fit 5 + 5 × channels steps in
    // whole percent: with 16 channels that is 85, and 4 of 85 is 4.7, cut to 4.
    QCOMPARE(values.at(5), 4);
    // Steps 80 to 85 of 85: the five steps of the last channel, 94.1 to 98.8 cut to whole numbers,
    // and then 100.
    QCOMPARE(values.mid(values.size() - 6), (QList<int>{94, 95, 96, 97, 98, 100}));
}

// In every row the existing folder must be found by its number, whatever its case, spacing or
// bracketed name. The rows differ in whether the previous file is kept under its old channel name:
// only when that file is long enough to be read and its name differs by more than case.
void TstReceiveParameters::renamedChannel_data()
{
    QTest::addColumn<QString>("folder");      // the existing folder of code 3
    QTest::addColumn<QString>("oldName");     // in its DeviceParams.vek; empty: no file
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("backup");      // expected backup file; empty: none
    QTest::addColumn<bool>("backupExists");   // a backup of that name is there before

    QTest::newRow("rename") << "Channel 3(Inlet)" << "Inlet" << 2386 << "Outlet" << "DeviceParams_Inlet.vek" << false;
    QTest::newRow("lower-case folder") << "channel 3 (Inlet)" << "Inlet" << 2386 << "Outlet"
                                       << "DeviceParams_Inlet.vek" << false;
    QTest::newRow("same name") << "Channel 3 (Inlet)" << "Inlet" << 2386 << "Inlet" << "" << false;
    QTest::newRow("only case") << "Channel 3 (Inlet)" << "INLET" << 2386 << "Inlet" << "" << false;
    // The old name is made fit for a file name: the slash becomes an underscore and the double
    // space a single one, so "In/let  2" gives "In_let 2".
    QTest::newRow("unsafe old name") << "Channel 3 (x)" << "In/let  2" << 2386 << "Outlet"
                                     << "DeviceParams_In_let 2.vek" << false;
    QTest::newRow("backup kept") << "Channel 3 (Inlet)" << "Inlet" << 2386 << "Outlet" << "DeviceParams_Inlet.vek"
                                 << true;
    // Cut to 1000 bytes, the previous file yields no backup, and the run still succeeds and
    // replaces it.
    QTest::newRow("short previous file") << "Channel 3 (Inlet)" << "Inlet" << 1000 << "Outlet" << "" << false;
    QTest::newRow("no previous file") << "Channel 3 (Inlet)" << "" << 0 << "Outlet" << "" << false;
}

void TstReceiveParameters::renamedChannel()
{
    QFETCH(QString, folder);
    QFETCH(QString, oldName);
    QFETCH(int, oldSize);
    QFETCH(QString, newName);
    QFETCH(QString, backup);
    QFETCH(bool, backupExists);

    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Only the code changes, not the position: the channel is still index 1 on the device, which
    // is why the record is fetched with 1 although the folder says 3.
    scenario.channels[1].code = 3;
    scenario.channels[1].name = newName;
    QVERIFY(startWith(scenario));
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    const QString channel = device + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(channel));
    // Not of this channel: a longer number.
    QVERIFY(QDir().mkpath(device + QStringLiteral("/Channel 30 (Other)")));
    // Rows with oldSize below the full length get a truncated file. With an empty oldName the
    // bytes are built but never written, and such a row expects no backup.
    const QByteArray previous = GsmReadDataBuilder().channel(3, oldName).bytes().left(oldSize);
    if (!oldName.isEmpty())
        QVERIFY(GsmReadDataBuilder::writeFile(channel + QStringLiteral("/DeviceParams.vek"), previous));
    if (backupExists)
        QVERIFY(GsmReadDataBuilder::writeFile(channel + QLatin1Char('/') + backup, "older"));

    const ReceiveParamsResult result = run();
    QVERIFY2(result.ok, qPrintable(result.error));
    // The old folder keeps its name even though the channel is now called something else, and no
    // second folder for code 3 appears.
    QCOMPARE(subfolders(device), (QStringList{"Channel 1 (Flow)", folder, "Channel 30 (Other)"}));
    const QByteArray now = readAll(channel + QStringLiteral("/DeviceParams.vek"));
    QCOMPARE(now.size(), GSM_READ_DATA::Size);
    QCOMPARE(now.mid(745, 108), m_device->record(0x010A, 1));

    QStringList expectedFiles {QStringLiteral("DeviceParams.vek")};
    if (!backup.isEmpty())
        expectedFiles << backup;
    expectedFiles.sort();
    // The exact list of files also rules out leftovers such as a temporary file.
    QCOMPARE(QDir(channel).entryList(QDir::Files, QDir::Name), expectedFiles);
    // An existing backup wins: it still reads "older", and the file being replaced is not stored
    // under another name.
    if (!backup.isEmpty())
        QCOMPARE(readAll(channel + QLatin1Char('/') + backup), backupExists ? QByteArray("older") : previous);
    QVERIFY(subfolders(device + QStringLiteral("/Channel 30 (Other)")).isEmpty());
}

// Names as the device reports them against the folders they must become. Each forbidden character
// turns into one underscore, so "d*e?f\ng" becomes "d_e_f_g" and "../../x" becomes ".._.._x",
// which is a single path component. Empty names keep the empty brackets.
void TstReceiveParameters::unsafeNames_data()
{
    QTest::addColumn<QString>("placeName");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QString>("deviceFolder");
    QTest::addColumn<QString>("channelFolder");
    QTest::newRow("empty") << "" << "" << "12 ()" << "Channel 2 ()";
    QTest::newRow("climbing") << "../.." << "../../x" << "12 (.._..)" << "Channel 2 (.._.._x)";
    QTest::newRow("separators") << "a\\b:c" << "d*e?f\ng" << "12 (a_b_c)" << "Channel 2 (d_e_f_g)";
}

void TstReceiveParameters::unsafeNames()
{
    QFETCH(QString, placeName);
    QFETCH(QString, channelName);
    QFETCH(QString, deviceFolder);
    QFETCH(QString, channelFolder);
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.placeName = placeName;
    scenario.channels[1].name = channelName;
    QVERIFY(startWith(scenario));
    const ReceiveParamsResult result = run();
    QVERIFY2(result.ok, qPrintable(result.error));
    // Taken together, the two listings show that the name neither climbed out of the project nor
    // split into nested folders.
    QCOMPARE(subfolders(m_dir->path()), QStringList{"Site North"});
    QCOMPARE(subfolders(m_project), QStringList{deviceFolder});
    // The returned number and name must rebuild the folder name exactly, so the name comes back in
    // its cleaned form. The two-argument arg() replaces both markers in one pass, so a percent
    // sign in a name could not be expanded again.
    QCOMPARE(QStringLiteral("%1 (%2)").arg(result.placeNumber, result.placeName), deviceFolder);
    QVERIFY(QFile::exists(m_project + QLatin1Char('/') + deviceFolder + QLatin1Char('/') + channelFolder
                          + QStringLiteral("/DeviceParams.vek")));
}

void TstReceiveParameters::failures_data()
{
    QTest::addColumn<quint16>("command");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("folders"); // channel folders left behind
    // Fails before the device folder is created, since that step comes after the four global
    // reads. No folder is expected.
    QTest::newRow("global parameters") << quint16(0x0103) << 0 << "CMD 0x0103" << QStringList();
    // Channel 1 here is the device's index, so the error says CH1 while the folder already saved,
    // "Channel 1 (Flow)", belongs to index 0. A late failure does not undo the channels filed
    // before it.
    QTest::newRow("second channel's status") << quint16(0x0106) << 1 << "CH1 CMD 0x0106"
                                             << QStringList{"Channel 1 (Flow)"};
}

void TstReceiveParameters::failures()
{
    QFETCH(quint16, command);
    QFETCH(int, channel);
    QFETCH(QString, step);
    QFETCH(QStringList, folders);
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    // The fault hits every try, because a single bad checksum could be cured by a retry and the
    // run would succeed.
    m_link->setFault(command, channel, SimulatedVekLink::EveryTry, Fault::WrongCrc);
    const ReceiveParamsResult result = run();
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(step + QStringLiteral(" failed:\n")), qPrintable(result.error));
    QVERIFY(result.error.contains(QStringLiteral("\n\nDetails:\n")));
    // After a failure the result carries only the error, even though the first channel may already
    // be on disk; a caller cannot learn from it what was saved.
    QVERIFY(result.placeNumber.isEmpty());
    QVERIFY(result.placeName.isEmpty());
    QCOMPARE(result.channelCount, 0);
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QCOMPARE(subfolders(device), folders);
    // The listing is empty both for a missing device folder and for an empty one, so its absence
    // is checked separately.
    if (folders.isEmpty())
        QVERIFY(!QFileInfo::exists(device));
}

void TstReceiveParameters::importedDeviceFolderIsReused()
{
    // An import names the device folder with the place name as it stands.
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // The colon would be replaced in a new folder, giving "12 (Pump_ North)". The existing folder
    // must be preferred, or the device would be filed twice.
    scenario.placeName = QStringLiteral("Pump: North");
    QVERIFY(startWith(scenario));
    const QString device = m_project + QStringLiteral("/12 (Pump: North)");
    // The same for a channel: its bracketed name differs from the device's "Return", and the
    // folder is still matched by code 2.
    QVERIFY(QDir().mkpath(device + QStringLiteral("/Channel 2 (Return: a)")));
    const ReceiveParamsResult result = run();
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(subfolders(m_project), QStringList{"12 (Pump: North)"});
    QCOMPARE(subfolders(device), (QStringList{"Channel 1 (Flow)", "Channel 2 (Return: a)"}));
    QCOMPARE(readAll(device + QStringLiteral("/Channel 2 (Return: a)/DeviceParams.vek")).mid(745, 108),
             m_device->record(0x010A, 1));
    // The tree item is looked up by number and name: the name is the folder's.
    QCOMPARE(result.placeName, QStringLiteral("Pump: North"));
}

// Covers both files the worker writes in a channel folder, the parameters and the backup. A
// dangling link needs its own rows because an existence check follows the link and reports nothing
// there, while opening it for writing would create the target outside.
void TstReceiveParameters::linkOutOfTheProject_data()
{
    QTest::addColumn<QString>("link");     // in the channel folder of code 2
    QTest::addColumn<bool>("targetThere"); // the outside file exists
    QTest::addColumn<QString>("oldName");  // the channel's previous name; not empty: a backup is due
    QTest::newRow("parameters to an outside file") << "DeviceParams.vek" << true << "";
    QTest::newRow("dangling parameters") << "DeviceParams.vek" << false << "";
    QTest::newRow("dangling backup") << "DeviceParams_Inlet.vek" << false << "Inlet";
}

void TstReceiveParameters::linkOutOfTheProject()
{
    QFETCH(QString, link);
    QFETCH(bool, targetThere);
    QFETCH(QString, oldName);
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    const QString channel = m_project + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)");
    QVERIFY(QDir().mkpath(channel));
    // Only the backup row writes a parameters file first. The channel is now "Return", so the old
    // name "Inlet" makes a backup due at the very path where the link is placed. In the other rows
    // the link itself takes the name DeviceParams.vek, which has to be free for QFile::link() to
    // succeed.
    if (!oldName.isEmpty())
        QVERIFY(GsmReadDataBuilder::writeFile(channel + QStringLiteral("/DeviceParams.vek"),
                                              GsmReadDataBuilder().channel(2, oldName).bytes()));
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere.vek"));
    if (targetThere)
        QVERIFY(GsmReadDataBuilder::writeFile(outside, "not the project's"));
    const QString linkPath = channel + QLatin1Char('/') + link;
    QVERIFY(QFile::link(outside, linkPath));

    const ReceiveParamsResult result = run();
    QVERIFY(!result.ok);
    // The message names the path inside the project and not the link's target.
    QCOMPARE(result.error, QStringLiteral("Cannot write %1: the path leads out of the project.").arg(linkPath));
    if (targetThere)
        QCOMPARE(readAll(outside), QByteArray("not the project's"));
    else
        QVERIFY(!QFileInfo::exists(outside));
    // The link must still be a link: replacing it with a regular file would also leave the outside
    // file alone, but is not what is expected.
    QVERIFY(QFileInfo(linkPath).isSymLink());
    // The channel before it was filed as usual.
    QCOMPARE(readAll(m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)/DeviceParams.vek")).size(),
             GSM_READ_DATA::Size);
}

// Four channels, of which index 1 and 2 both report code 2. The first one to claim a code keeps
// the folder, the later one is skipped with an issue, and index 3 is still read and saved.
void TstReceiveParameters::sameCodeTwiceSavesTheOthers()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    scenario.channels[1].code = 2;
    scenario.channels[1].name = QStringLiteral("Return");
    scenario.channels[2].code = 2;
    scenario.channels[2].name = QStringLiteral("Return spare");
    // A copy of the first channel supplies the fourth entry, whose code and name are then
    // overwritten.
    scenario.channels.append(scenario.channels.first());
    scenario.channels[3].code = 4;
    scenario.channels[3].name = QStringLiteral("Level");
    QVERIFY(startWith(scenario));
    const ReceiveParamsResult result = run();
    // The third channel would share the second's folder: it is left out, and the reading goes on.
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    // The message counts the device's channels from 1, so indexes 1 and 2 appear as 2 and 3, while
    // the code is quoted as reported. A skipped channel is an issue and not an error, so ok stays
    // true.
    QCOMPARE(result.issues, QStringList{QStringLiteral("Channels 2 and 3 of the device report the same channel code 2; "
                                                       "channel 3 was not saved.")});
    // Counts the channels saved, not the four on the device.
    QCOMPARE(result.channelCount, 3);
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QCOMPARE(subfolders(device).size(), 3);
    // Record index 1 and not 2: the skipped channel must not have overwritten the folder of the
    // one before it.
    QCOMPARE(readAll(device + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek")).mid(745, 108),
             m_device->record(0x010A, 1));
    QCOMPARE(readAll(device + QStringLiteral("/Channel 4 (Level)/DeviceParams.vek")).mid(745, 108),
             m_device->record(0x010A, 3));
}

void TstReceiveParameters::portThatDoesNotOpen()
{
    // Has to be registered before the call that logs the warning. Qt Test also fails the test if
    // the expected message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Open serial port failed")));
    QTemporaryDir dir;
    const QString port = dir.filePath(QStringLiteral("ttyMissing"));
    RecordingProgressSink progress;
    // Calls the worker directly because run() needs a device, and none is started here.
    const ReceiveParamsResult result = receiveParametersWorker(port, m_project, progress);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Cannot open port %1").arg(port));
    // Only the opening step was reported, so the worker stopped before any read and before making
    // a folder.
    QCOMPARE(progress.values(), QList<int>{0});
    QVERIFY(subfolders(m_project).isEmpty());
}

// Tests the writing function alone, with no device: a replacement leaves no trace of the old
// content, and a failed write leaves the old file untouched.
void TstReceiveParameters::writeWholeFileReplacesWhole()
{
    const QString path = m_project + QStringLiteral("/DeviceParams.vek");
    QString error;
    QVERIFY(writeWholeFile(path, QByteArray(2386, 'a'), error));
    // Shorter than the file before it, so old bytes left behind the first 10 would show in the
    // comparison.
    QVERIFY(writeWholeFile(path, QByteArray(10, 'b'), error));
    QCOMPARE(readAll(path), QByteArray(10, 'b'));
    QCOMPARE(QDir(m_project).entryList(QDir::Files), QStringList{"DeviceParams.vek"});
    const QString inMissing = m_project + QStringLiteral("/missing/DeviceParams.vek");
    // A missing parent folder is an error carrying the system's reason; the function does not
    // create it.
    QVERIFY(!writeWholeFile(inMissing, "x", error));
    QCOMPARE(error, QStringLiteral("Cannot write %1: %2").arg(inMissing, QStringLiteral("No such file or directory")));

    // A full disk: the text says so, and the file before stays whole.
    {
        // The limit of 1000 bytes lies below the 2386 to be written, so the write cannot complete.
        // The braces end the limit's lifetime before the checks that follow.
        FileSizeLimit limit(1000);
        QVERIFY(limit.isValid());
        QVERIFY(!writeWholeFile(path, QByteArray(2386, 'c'), error));
    }
    QCOMPARE(error, QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(FileSizeLimit::reason())));
    // Still the ten bytes of the last successful write, neither emptied nor partly overwritten by
    // 'c'.
    QCOMPARE(readAll(path), QByteArray(10, 'b'));
}

// The class is declared in this source file, so the moc output has to be included at the end,
// after the full declaration.
MEROVAN_TEST_GUILESS_MAIN(TstReceiveParameters)
#include "tst_receiveparameters.moc"
