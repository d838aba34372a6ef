// Receiving stored measurements against the simulated device: one channel and the whole
// device, the files they write and the frames they exchange.
#include "teststart.h"
#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"
#include "receivemeasurement.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Fault = SimulatedVekLink::Fault;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons with
// non-empty content fail for both.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the file or replaces its content, and treats a short write as a failure. The folder has
// to exist. The default content "old" lets a test see later whether the file was left alone.
bool touch(const QString &path, const QByteArray &content = QByteArray("old"))
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Sorted by name, so a test can compare the result with a fixed list. Folders are left out.
QStringList files(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The product alone would repeat every 256 bytes; i / 251 shifts it by one after each 251 bytes,
// so misplaced or repeated blocks do not match by chance. Byte 0 is 0, while byte 256 is (1792 +
// 1) & 0xFF = 1.
QByteArray patternStream(int size)
{
    QByteArray s(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

} // namespace

// The device tests share one course: startWith brings up a simulated device with a scenario, a
// receive function runs against its port, and then the files on disk, the returned result, the
// frames in m_link and the progress in m_report are compared. The tests of uniquePath and of the
// file set need no device and work on m_channel alone. startWith has to succeed before timing,
// sentCommands or m_device is used, since these dereference pointers that are null until then.
class TstReceiveMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void uniquePath_data();
    void uniquePath();
    void uniquePathAllTaken();

    void fileSetAfterAnInterruptedReception_data();
    void fileSetAfterAnInterruptedReception();
    void channelFileSetAndTexts();
    void channelSameSecondGetsNumberedNames();
    void channelLargeStreamWithBlockFaults();
    void channelFailures_data();
    void channelFailures();

    void allChannelsByCode();
    void allChannelsOneFails();
    void allChannelsIntoImportedFolders();
    void allChannelsSameCodeTwice();
    void allChannelsNothingStored();
    void linkOutOfTheProject_data();
    void linkOutOfTheProject();
    void allChannelsProgressRanges_data();
    void allChannelsProgressRanges();

private:
    bool startWith(const VekDeviceScenario &scenario);
    // Takes the timing from the running device, so it can be called only after startWith.
    Vek2Transport::Timing timing() { return vekTestTiming(*m_device, 150); }
    QList<quint16> sentCommands() const;

    // The link is built on the device, so it is declared after it: members are destroyed in
    // reverse order, and the link goes first.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<SimulatedVekLink> m_link;
    std::unique_ptr<QTemporaryDir> m_dir;
    // The project folder inside m_dir. m_channel is the folder of channel code 1 of device 12
    // below it.
    QString m_project;
    QString m_channel;
    RecordingProgressSink m_report;
};

// Qt Test calls this before each test function and each data row, so files and reports of one row
// cannot reach the next.
void TstReceiveMeasurement::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_project = m_dir->filePath(QStringLiteral("Site"));
    m_channel = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)");
    // mkpath creates the project and device folders on the way, so a reception finds the folder of
    // channel 1 already there.
    QVERIFY(QDir().mkpath(m_channel));
    // Tests address reports by index from the start, so the labels and values of an earlier row
    // must be gone.
    m_report = RecordingProgressSink();
}

// Runs after a failed test as well. The link is released before the device it was built on, and
// the folder last.
void TstReceiveMeasurement::cleanup()
{
    m_link.reset();
    m_device.reset();
    m_dir.reset();
}

// On a failed start it returns before a link exists, so callers put it in QVERIFY to stop the test
// there. The scenario is applied before the link is created.
bool TstReceiveMeasurement::startWith(const VekDeviceScenario &scenario)
{
    m_device = std::make_unique<SimulatedVekDevice>();
    if (!m_device->start())
        return false;
    scenario.applyTo(*m_device);
    m_link = std::make_unique<SimulatedVekLink>(*m_device);
    return true;
}

// The requests the program sent, acknowledgements left out.
QList<quint16> TstReceiveMeasurement::sentCommands() const
{
    // Keeps the order of the recorded frames and does not merge repeats, so a comparison with an
    // exact list also fails on a request sent once too often.
    QList<quint16> commands;
    for (const SimulatedVekLink::Frame &f : m_link->frames()) {
        if (!f.fromDevice && f.command != VekCommand::CmdAck && f.command != VekCommand::CmdAckContinue)
            commands << f.command;
    }
    return commands;
}

// A name counts as free when neither its .bin nor the .vek of the same base exists, because a
// measurement and its snapshot share the base name.
void TstReceiveMeasurement::uniquePath_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList{} << "Data - x.bin" << "Data - x.bin";
    QTest::newRow("bin taken") << QStringList{"Data - x.bin"} << "Data - x.bin" << "Data - x_1.bin";
    QTest::newRow("only the snapshot left") << QStringList{"Data - x.vek"} << "Data - x.bin" << "Data - x_1.bin";
    // The plain name and _2 are blocked by a measurement, _1 by a snapshot alone, so _3 is the
    // first number with both names free.
    QTest::newRow("numbered snapshot taken")
        << QStringList{"Data - x.bin", "Data - x_1.vek", "Data - x_2.bin"} << "Data - x.bin" << "Data - x_3.bin";
    // The number goes before the last suffix, and the earlier dot stays part of the base name.
    QTest::newRow("suffix after the last dot") << QStringList{"a.b.bin"} << "a.b.bin" << "a.b_1.bin";
}

void TstReceiveMeasurement::uniquePath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    for (const QString &name : existing)
        QVERIFY(touch(m_channel + QLatin1Char('/') + name));
    QCOMPARE(uniqueMeasurementFilePath(m_channel + QLatin1Char('/') + asked), m_channel + QLatin1Char('/') + expected);
}

// Numbers end at 9999. Once they are used up the answer is an empty path, which a caller has to
// tell from a usable name.
void TstReceiveMeasurement::uniquePathAllTaken()
{
    QVERIFY(touch(m_channel + QStringLiteral("/d.bin")));
    // Odd numbers are taken by a .bin and even ones by a .vek: d_1.bin, d_2.vek and so on. Either
    // suffix has to block its number for the search to run out.
    for (int n = 1; n <= 9999; ++n)
        QVERIFY(touch(m_channel + QStringLiteral("/d_%1.%2").arg(n).arg(n % 2 ? "bin" : "vek")));
    QVERIFY(uniqueMeasurementFilePath(m_channel + QStringLiteral("/d.bin")).isEmpty());
}

// An older name A is completed when one half of its pair is missing and the half that is there
// equals this reception's. A full pair or differing content leads to the new name B and leaves A
// as it was.
void TstReceiveMeasurement::fileSetAfterAnInterruptedReception_data()
{
    // "<name>=<content>": stream / snapshot are this reception's, other is something else.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("measurement");

    QTest::newRow("nothing left") << QStringList{} << QStringList{"Data - B.bin=stream", "Data - B.vek=snapshot"}
                                  << "Data - B.bin";
    QTest::newRow("snapshot alone") << QStringList{"Data - A.vek=snapshot"}
                                    << QStringList{"Data - A.bin=stream", "Data - A.vek=snapshot"} << "Data - A.bin";
    QTest::newRow("measurement alone") << QStringList{"Data - A.bin=stream"}
                                       << QStringList{"Data - A.bin=stream", "Data - A.vek=snapshot"} << "Data - A.bin";
    // A finished reception: receiving again stores again.
    QTest::newRow("both stored")
        << QStringList{"Data - A.bin=stream", "Data - A.vek=snapshot"}
        << QStringList{"Data - A.bin=stream", "Data - A.vek=snapshot", "Data - B.bin=stream", "Data - B.vek=snapshot"}
        << "Data - B.bin";
    QTest::newRow("another snapshot alone")
        << QStringList{"Data - A.vek=other"} << QStringList{"Data - A.vek=other", "Data - B.bin=stream", "Data - B.vek=snapshot"}
        << "Data - B.bin";
    // The snapshot matches but the measurement beside it does not, so A belongs to something else
    // and must not be overwritten.
    QTest::newRow("another measurement")
        << QStringList{"Data - A.bin=other", "Data - A.vek=snapshot"}
        << QStringList{"Data - A.bin=other", "Data - A.vek=snapshot", "Data - B.bin=stream", "Data - B.vek=snapshot"}
        << "Data - B.bin";
    QTest::newRow("same data, other header")
        << QStringList{"Data - A.bin=stream", "Data - A.vek=other"}
        << QStringList{"Data - A.bin=stream", "Data - A.vek=other", "Data - B.bin=stream", "Data - B.vek=snapshot"}
        << "Data - B.bin";
}

// A reception repeated after a crash completes what the first one left instead of storing
// the measurement a second time; a whole pair is left alone.
void TstReceiveMeasurement::fileSetAfterAnInterruptedReception()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, expected);
    QFETCH(QString, measurement);
    // The two records differ in their rate, so a mix-up of DeviceParams.vek and the snapshot file
    // shows in the bytes.
    const GSM_READ_DATA params = GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).rate(10, 1).build();
    const GSM_READ_DATA snapshot = GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).rate(5, 1).build();
    const QByteArray stream = patternStream(900);
    const QHash<QString, QByteArray> contents{{QStringLiteral("stream"), stream},
                                              {QStringLiteral("snapshot"), snapshot.toByteArray()},
                                              {QStringLiteral("other"), QByteArray("other")}};
    // Splits at the equals sign: "Data - A.vek=snapshot" writes the bytes of snapshot into Data -
    // A.vek.
    for (const QString &file : left)
        QVERIFY(touch(m_channel + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0),
                      contents.value(file.section(QLatin1Char('='), 1))));

    QString bin;
    MeasurementFileSetError error;
    // "B" is the stamp for a new name, giving Data - B.bin. The path in bin can still be that of A
    // when an older half was completed.
    QVERIFY(writeMeasurementFileSet(m_channel, m_channel, QStringLiteral("B"), params, snapshot, stream, 0, bin, error));
    QCOMPARE(bin, m_channel + QLatin1Char('/') + measurement);
    // The parameters are written in every row, whichever name the measurement got.
    QCOMPARE(readAll(m_channel + QStringLiteral("/DeviceParams.vek")), params.toByteArray());
    QStringList found;
    for (const QString &name : files(m_channel)) {
        if (name == QLatin1String("DeviceParams.vek"))
            continue;
        const QByteArray bytes = readAll(m_channel + QLatin1Char('/') + name);
        // Looks the bytes up in reverse to get back the notation of the rows. Content that matches
        // none of the three, such as a partly written file, becomes "?". The lookup needs the
        // three contents to differ.
        found << name + QLatin1Char('=') + contents.key(bytes, QStringLiteral("?"));
    }
    QCOMPARE(found, expected);
}

void TstReceiveMeasurement::channelFileSetAndTexts()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.channels[0].stream = patternStream(3000);
    QVERIFY(startWith(scenario));
    // An older parameter file is in place, so the checks below also show that a successful
    // reception replaces it.
    QVERIFY(touch(m_channel + QStringLiteral("/DeviceParams.vek")));

    const MeasurementReceiveResult r = receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channel, 0, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.message + r.details));
    QCOMPARE(r.writtenBins.size(), 1);
    const QString bin = r.writtenBins.first();
    QVERIFY(QFileInfo(bin).fileName().startsWith(QStringLiteral("Data - ")));
    QCOMPARE(readAll(bin), scenario.channels[0].stream);

    const QByteArray params = readAll(m_channel + QStringLiteral("/DeviceParams.vek"));
    // The snapshot is found through the base name of the measurement, which ties the two files
    // together.
    const QByteArray snapshot = readAll(m_channel + QLatin1Char('/') + QFileInfo(bin).completeBaseName() + ".vek");
    QCOMPARE(params.size(), GSM_READ_DATA::Size);
    QCOMPARE(snapshot.size(), GSM_READ_DATA::Size);
    QCOMPARE(params.left(2), QByteArray("\xFF\x02"));
    // Together with the next line this allows the two records to differ in bytes 573 to 1315 and
    // nowhere else.
    QCOMPARE(params.left(573), snapshot.left(573));
    QCOMPARE(params.mid(1316), snapshot.mid(1316));
    // Bytes 745 to 852 of the snapshot are the device's 0x010A record of channel index 0, stored
    // unchanged.
    QCOMPARE(snapshot.mid(745, 108), m_device->record(0x010A, 0));
    // The parameters, the measurement and its snapshot.
    QCOMPARE(files(m_channel).size(), 3);

    // The texts a status callback receives, the download's throttled to the last block.
    QCOMPARE(m_report.labels().first(), QStringLiteral("Reading device state..."));
    // Labels and values are recorded side by side, so one index means the same report in both.
    // Reports 0 to 4 read the device, 5 the channel, and 6 starts the download.
    QCOMPARE(m_report.values().mid(0, 5), (QList<int>{0, 10, 12, 14, 16}));
    QCOMPARE(m_report.labels().at(5), QStringLiteral("Reading selected channel state..."));
    QCOMPARE(m_report.labels().at(6), QStringLiteral("Receiving measurement data..."));
    QCOMPARE(m_report.labels().last(), QStringLiteral("Saving files..."));
    QCOMPARE(m_report.values().last(), 80);
    // The last report is the saving of the files, so the one before it is the end of the download.
    const int lastDownload = int(m_report.labels().size()) - 2;
    QVERIFY(m_report.labels().at(lastDownload).startsWith(QStringLiteral("Receiving measurement data...\nReceived ")));
    // Kilobytes are whole and rounded down: 3000 / 1024 gives 2. The number of frames is left
    // open, as it depends on the block size.
    QVERIFY2(m_report.labels().at(lastDownload).endsWith(QStringLiteral(" frames, 2 KB")), qPrintable(m_report.labels().at(lastDownload)));
    // The download ends one below the 80 at which saving starts, so the progress does not run
    // backwards there.
    QCOMPARE(m_report.values().at(lastDownload), 79);

    // Globals, the channel, the download, then the channel once more.
    QCOMPARE(sentCommands(), (QList<quint16>{0x0102, 0x010B, 0x0103, 0x0104, 0x0106, 0x010C, 0x010A, 0x0108,
                                             0x010F, 0x0106, 0x010C, 0x010A, 0x0108}));
}

void TstReceiveMeasurement::channelSameSecondGetsNumberedNames()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    // Whatever second the run lands in, its name is taken already.
    const QDateTime now = QDateTime::currentDateTime();
    // Two minutes of stamps are occupied from now on. A reception that takes its stamp later than
    // that would find a free name and fail the check for _1.
    for (int s = 0; s < 120; ++s) {
        const QString stamp = now.addSecs(s).toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
        QVERIFY(touch(m_channel + QStringLiteral("/Data - %1.bin").arg(stamp)));
        // With both halves present there is no incomplete pair to finish, which leaves a numbered
        // name as the way out.
        QVERIFY(touch(m_channel + QStringLiteral("/Data - %1.vek").arg(stamp)));
    }
    const MeasurementReceiveResult r = receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channel, 0, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.message));
    const QString base = QFileInfo(r.writtenBins.first()).completeBaseName();
    QVERIFY2(base.endsWith(QStringLiteral("_1")), qPrintable(base));
    // Chopping the two characters of "_1" gives the name that was already taken. Both of its files
    // must still have their old content.
    QCOMPARE(readAll(m_channel + QLatin1Char('/') + base.chopped(2) + QStringLiteral(".bin")), QByteArray("old"));
    QCOMPARE(readAll(m_channel + QLatin1Char('/') + base.chopped(2) + QStringLiteral(".vek")), QByteArray("old"));
    QCOMPARE(readAll(m_channel + QLatin1Char('/') + base + QStringLiteral(".vek")).size(), GSM_READ_DATA::Size);
}

void TstReceiveMeasurement::channelLargeStreamWithBlockFaults()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // 204817 bytes is an odd size, so with any even block size the last block is a partial one.
    scenario.channels[0].stream = patternStream(200 * 1024 + 17);
    QVERIFY(startWith(scenario));
    using B = SimulatedVekDevice::BlockFault;
    m_device->setRandomBlockFaults(29, 0.05, 2, {B::Drop, B::CorruptCrc, B::BitFlip, B::RepeatOlder});
    // The faults below the reception make it log warnings, which are expected here and do not
    // count against the test.
    const MerovanTest::AllowWarnings retries(QRegularExpression(QStringLiteral("^Measurement data")));
    const MeasurementReceiveResult r = receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channel, 0, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.message + r.details));
    // A lost block would shorten the file, a repeated one lengthen it and a damaged one change
    // bytes, so the exact comparison covers these faults together.
    QCOMPARE(readAll(r.writtenBins.first()), scenario.channels[0].stream);
}

void TstReceiveMeasurement::channelFailures_data()
{
    QTest::addColumn<quint16>("command");
    QTest::addColumn<bool>("emptyStream");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<bool>("withDetails");

    // An empty start matches any text, so for the two reads the test asks just for a message that
    // is not empty.
    QTest::newRow("global read") << quint16(0x0103) << false << "" << false;
    QTest::newRow("channel read") << quint16(0x010A) << false << "" << false;
    QTest::newRow("download") << quint16(0x010F) << false << "Receive measurement data failed:\n" << true;
}

void TstReceiveMeasurement::channelFailures()
{
    QFETCH(quint16, command);
    QFETCH(bool, emptyStream);
    QFETCH(QString, messageStart);
    QFETCH(bool, withDetails);
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    if (emptyStream)
        scenario.channels[0].stream.clear();
    QVERIFY(startWith(scenario));
    // The download is silenced on the device for attempts 1 to 10, the other requests on the link
    // for every try. The receiver has to give up within those ten attempts, or a later one could
    // be answered and the reception succeed.
    if (command == 0x010F) {
        for (int attempt = 1; attempt <= 10; ++attempt)
            m_device->failOn(command, 0, attempt, SimulatedVekDevice::AnswerFault::Silent);
    }
    else if (command)
        m_link->setFault(command, SimulatedVekLink::AnyChannel, SimulatedVekLink::EveryTry, Fault::Silent);
    QVERIFY(touch(m_channel + QStringLiteral("/DeviceParams.vek")));

    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^(Measurement data|Read|Request)")));
    const MeasurementReceiveResult r = receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channel, 0, m_report, timing());
    QVERIFY(!r.ok);
    // The port did open; the result keeps that apart from the failed exchange.
    QVERIFY(r.opened);
    QVERIFY2(!r.message.isEmpty() && r.message.startsWith(messageStart), qPrintable(r.message));
    if (withDetails)
        QVERIFY(!r.details.trimmed().isEmpty());
    // Nothing written: the old parameters stay, no measurement file.
    QCOMPARE(files(m_channel), QStringList{"DeviceParams.vek"});
    // The list of names would look the same after an overwrite, so the content is compared too.
    QCOMPARE(readAll(m_channel + QStringLiteral("/DeviceParams.vek")), QByteArray("old"));
}

// The dangling rows matter because opening such a link for writing would create its target outside
// the project.
void TstReceiveMeasurement::linkOutOfTheProject_data()
{
    QTest::addColumn<bool>("allChannels");
    QTest::addColumn<bool>("targetThere"); // the outside file exists; else the link dangles
    QTest::newRow("current channel, outside file") << false << true;
    QTest::newRow("current channel, dangling") << false << false;
    QTest::newRow("all channels, outside file") << true << true;
    QTest::newRow("all channels, dangling") << true << false;
}

// A DeviceParams.vek in the channel folder that is a link out of the project.
void TstReceiveMeasurement::linkOutOfTheProject()
{
    QFETCH(bool, allChannels);
    QFETCH(bool, targetThere);
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    for (VekChannelScenario &c : scenario.channels)
        c.stream = patternStream(800);
    QVERIFY(startWith(scenario));
    // Lies beside the project folder Site, not in it, so a link to it leads out of the project.
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere.vek"));
    if (targetThere)
        QVERIFY(touch(outside));
    const QString link = m_channel + QStringLiteral("/DeviceParams.vek");
    // The first argument is the target, the second the link. The target need not exist.
    QVERIFY(QFile::link(outside, link));
    const QString refused = QStringLiteral("Cannot write %1: the path leads out of the project.").arg(link);

    if (allChannels) {
        const MeasurementReceiveResult r =
            receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
        // With the whole device the refusal becomes an issue with the channel in front and the run
        // goes on. With a single channel the same text is the message of a failed result.
        QCOMPARE(r.issues, QStringList{QStringLiteral("Channel 1: ") + refused});
        // The other channel is filed as usual.
        QVERIFY(r.ok);
        QCOMPARE(r.savedChannels, 1);
        QCOMPARE(r.writtenBins.size(), 1);
        QCOMPARE(QFileInfo(r.writtenBins.first()).absolutePath(),
                 m_project + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)"));
    } else {
        const MeasurementReceiveResult r =
            receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channel, 0, m_report, timing());
        QVERIFY(!r.ok);
        QCOMPARE(r.message, refused);
    }
    // A write through the link would have changed the outside file or, for a dangling link,
    // created it.
    if (targetThere)
        QCOMPARE(readAll(outside), QByteArray("old"));
    else
        QVERIFY(!QFileInfo::exists(outside));
    // Nothing beside the link, a dangling one included.
    QCOMPARE(QDir(m_channel).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"DeviceParams.vek"});
    // Also true for a dangling link. Had the link been replaced by a regular file of the same
    // name, this would fail.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TstReceiveMeasurement::allChannelsByCode()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Codes run against the order of the device: index 0 reports code 2 and index 1 code 1.
    // Folders have to follow the code, while downloads and writtenBins follow the device order.
    scenario.channels[0].code = 2;
    scenario.channels[1].code = 1;
    scenario.channels[0].stream = patternStream(1500);
    scenario.channels[1].stream = QByteArray(700, '\x42');
    QVERIFY(startWith(scenario));
    // An existing folder of code 2 is reused whatever its name.
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QVERIFY(QDir().mkpath(device + QStringLiteral("/Channel 2(Old)")));

    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.message + r.issues.join('\n')));
    QCOMPARE(r.savedChannels, 2);
    QVERIFY(r.issues.isEmpty());
    QCOMPARE(r.writtenBins.size(), 2);
    QCOMPARE(QFileInfo(r.writtenBins.at(0)).absolutePath(), device + QStringLiteral("/Channel 2(Old)"));
    // The folder of code 1 is reused as well, whatever the channel is called now.
    QCOMPARE(QFileInfo(r.writtenBins.at(1)).absolutePath(), m_channel);
    // The streams differ in length and content, so data filed under the wrong code would be
    // noticed.
    QCOMPARE(readAll(r.writtenBins.at(0)), scenario.channels[0].stream);
    QCOMPARE(readAll(r.writtenBins.at(1)), scenario.channels[1].stream);
    // One stamp for the run.
    QCOMPARE(QFileInfo(r.writtenBins.at(0)).fileName(), QFileInfo(r.writtenBins.at(1)).fileName());
    // Both folders were there before the run; a further one would mean that the channel name had
    // decided instead of the code.
    QCOMPARE(QDir(device).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Channel 1 (Flow)", "Channel 2(Old)"}));

    // The device is read once, then each channel goes through four reads, the download and the
    // same four reads again.
    QCOMPARE(sentCommands(), (QList<quint16>{0x0102, 0x010B, 0x0103, 0x0104,
                                             0x0106, 0x010C, 0x010A, 0x0108, 0x010F, 0x0106, 0x010C, 0x010A, 0x0108,
                                             0x0106, 0x010C, 0x010A, 0x0108, 0x010F, 0x0106, 0x010C, 0x010A, 0x0108}));
}

void TstReceiveMeasurement::allChannelsOneFails()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    for (VekChannelScenario &c : scenario.channels)
        c.stream = patternStream(900 + int(c.code));
    QVERIFY(startWith(scenario));
    // The index counts from zero, so 1 is the channel that the issue text calls "Channel 2".
    m_link->failChannel(1, Fault::Silent);

    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    // One failed channel does not make the run fail as long as others were saved; the failure is
    // found in issues.
    QVERIFY(r.ok);
    QCOMPARE(r.savedChannels, 2);
    QCOMPARE(r.issues.size(), 1);
    QVERIFY2(r.issues.first().startsWith(QStringLiteral("Channel 2: ")), qPrintable(r.issues.first()));
    QCOMPARE(r.writtenBins.size(), 2);
    // Shows that the run went on to the next channel after the failure.
    QVERIFY(m_report.labels().contains(QStringLiteral("Reading channel 3...")));
}

void TstReceiveMeasurement::allChannelsIntoImportedFolders()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.placeName = QStringLiteral("Pump: North");
    for (VekChannelScenario &c : scenario.channels)
        c.stream = patternStream(700);
    QVERIFY(startWith(scenario));
    // init made this folder for the same device number 12. It has to go, so that the imported one
    // is the sole folder for the device.
    QVERIFY(QDir(m_project + QStringLiteral("/12 (Boiler room)")).removeRecursively());
    const QString device = m_project + QStringLiteral("/12 (Pump: North)");
    // The colon is kept as it is in both folder names, where a newly made folder would get an
    // underscore.
    QVERIFY(QDir().mkpath(device + QStringLiteral("/Channel 2 (Return: a)")));

    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.message + r.issues.join('\n')));
    QCOMPARE(r.writtenBins.size(), 2);
    // Entry 1 is the second channel, which has to land in the existing folder although its name
    // differs from the channel's present one.
    QCOMPARE(QFileInfo(r.writtenBins.at(1)).absolutePath(), device + QStringLiteral("/Channel 2 (Return: a)"));
    // No second folder "12 (Pump_ North)" for the same device.
    QCOMPARE(QDir(m_project).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             QStringList{"12 (Pump: North)"});
}

void TstReceiveMeasurement::allChannelsSameCodeTwice()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    scenario.channels[0].name = QStringLiteral("Flow");
    // The second and third channels both report code 2 and would share one folder. The first of
    // them in device order keeps it, and the other is not saved.
    scenario.channels[1].code = 2;
    scenario.channels[1].name = QStringLiteral("Return");
    scenario.channels[2].code = 2;
    scenario.channels[2].name = QStringLiteral("Return spare");
    // The length follows the name: 604 bytes for Flow, 606 for Return and 612 for Return spare, so
    // a stream tells which channel it came from.
    for (VekChannelScenario &c : scenario.channels)
        c.stream = patternStream(600 + c.name.size());
    QVERIFY(startWith(scenario));

    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    QVERIFY(r.ok);
    QCOMPARE(r.savedChannels, 2);
    // The channel numbers in the text are positions on the device counted from 1, whereas the code
    // is the value the channels report.
    QCOMPARE(r.issues, QStringList{QStringLiteral("Channels 2 and 3 of the device report the same channel code 2; "
                                                  "channel 3 was not saved.")});
    QCOMPARE(r.writtenBins.size(), 2);
    const QString channel2 = m_project + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)");
    QCOMPARE(QFileInfo(r.writtenBins.at(1)).absolutePath(), channel2);
    QCOMPARE(readAll(r.writtenBins.at(1)), scenario.channels[1].stream);
    QCOMPARE(files(channel2).size(), 3); // DeviceParams.vek, one measurement and its snapshot
    // The folder's record stays the second channel's.
    const QByteArray params = readAll(channel2 + QStringLiteral("/DeviceParams.vek"));
    QCOMPARE(params.mid(745, 108), m_device->record(0x010A, 1));
    // The channel in question was not downloaded at all.
    QCOMPARE(sentCommands().count(0x010F), 2);
}

void TstReceiveMeasurement::allChannelsNothingStored()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(2);
    for (VekChannelScenario &c : scenario.channels)
        c.stream.clear(); // the device sends no block at all
    QVERIFY(startWith(scenario));
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data")));
    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    // With no channel saved the run as a whole fails, unlike a run in which some channels got
    // through.
    QVERIFY(!r.ok);
    QCOMPARE(r.savedChannels, 0);
    QCOMPARE(r.issues.size(), 2);
    QVERIFY2(r.issues.first().startsWith(QStringLiteral("Channel 1: ")), qPrintable(r.issues.first()));
    QVERIFY2(r.issues.last().startsWith(QStringLiteral("Channel 2: ")), qPrintable(r.issues.last()));
    QVERIFY(r.issues.first().contains(QLatin1Char('\n'))); // the transport's trace follows
    QVERIFY(r.writtenBins.isEmpty());
    // Searches the whole project tree, because a stray measurement could also lie in a folder made
    // during the run.
    QDirIterator it(m_project, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
}

// readAt is the progress value at which a channel's reading starts, downloadFrom the one at which
// its download starts.
void TstReceiveMeasurement::allChannelsProgressRanges_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("readAt");
    QTest::addColumn<QList<int>>("downloadFrom");

    QTest::newRow("one") << 1 << QList<int>{20} << QList<int>{43};
    // The channels share 70 points from 20 on, so the second starts at 20 + 70 / 2 = 55. In these
    // rows a third of the share, rounded down, goes to reading: 35 / 3 = 11 puts the downloads at
    // 31 and 66.
    QTest::newRow("two") << 2 << QList<int>{20, 55} << QList<int>{31, 66};
}

void TstReceiveMeasurement::allChannelsProgressRanges()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, readAt);
    QFETCH(QList<int>, downloadFrom);
    VekDeviceScenario scenario = VekDeviceScenario::numbered(channels);
    for (VekChannelScenario &c : scenario.channels)
        c.stream = patternStream(5000);
    QVERIFY(startWith(scenario));
    const MeasurementReceiveResult r = receiveMeasurementOfAllChannels(m_device->portPath(), m_project, m_report, timing());
    QVERIFY2(r.ok, qPrintable(r.issues.join('\n')));
    for (int i = 0; i < channels; ++i) {
        // indexOf compares the whole label and gives -1 if it is missing, which the check below
        // turns into a failure instead of a bad index.
        const int read = int(m_report.labels().indexOf(QStringLiteral("Reading channel %1...").arg(i + 1)));
        const int down = int(m_report.labels().indexOf(QStringLiteral("Receiving measurement data for channel %1...").arg(i + 1)));
        QVERIFY(read >= 0 && down > read);
        QCOMPARE(m_report.values().at(read), readAt.at(i));
        QCOMPARE(m_report.values().at(down), downloadFrom.at(i));
        // The last report of the download is the end of its range.
        const int hi = (i + 1) * 70 / channels;
        // The trailing newline separates the reports on received blocks from the plain label that
        // announces the download.
        const QString blockText = QStringLiteral("Receiving measurement data for channel %1...\n").arg(i + 1);
        int last = -1;
        for (int k = down; k < m_report.labels().size(); ++k) {
            if (m_report.labels().at(k).startsWith(blockText))
                last = k;
        }
        // At least one block report has to follow the announcement; with none, last stays -1.
        QVERIFY(last > down);
        // Of two channels the first ends at 35 + 19 = 54, one below the 55 where the second
        // starts, and the second at 70 + 19 = 89.
        QCOMPARE(m_report.values().at(last), hi + 19);
    }
}

MEROVAN_TEST_GUILESS_MAIN(TstReceiveMeasurement)
#include "tst_receivemeasurement.moc"
