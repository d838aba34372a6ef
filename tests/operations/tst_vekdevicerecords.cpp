// Reading a device's records into the project against the simulated device.
#include "teststart.h"
#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicerecords.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vekrecordblock.h"
#include "vektesttiming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using Fault = SimulatedVekLink::Fault;
// Makes the enum storable in a QVariant, which addColumn and QFETCH need for the fault column of
// failedChannelRead. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(SimulatedVekLink::Fault)

namespace {

// A file that is missing or can't be opened gives an empty array, not an error. Callers therefore
// notice it when they compare the size or the content with what they expect.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Runs the real record reading and saving code over a transport connected to a simulated device. A
// test picks a scenario, calls startWith, reads the globals into a record, then reads the channels
// on top of them and checks the files in a temporary project folder. The global read must come
// first, because the saved files take their first 573 bytes from that record. Expected block
// contents come from the simulated device itself, and the recorded link frames show what was
// really asked for.
class TstVekDeviceRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void globalsFillTheirBlocksOnly();
    void channelsAreSavedInTheRealProjectFolder();
    void answerLengths_data();
    void answerLengths();
    void channelCountByte_data();
    void channelCountByte();
    void placeNames_data();
    void placeNames();
    void failedChannelRead_data();
    void failedChannelRead();
    void singleChannelRefreshTouchesOnlyItsBlocks();
    void sameCodeTwiceSavesTheOthers();
    void existingFoldersAreReused();
    void failedWriteKeepsThePreviousFile();

private:
    // Must be called before anything that uses m_device, m_link or m_transport, since init creates
    // only the folders. Returns false when the device doesn't start or no transport is opened, so
    // tests wrap it in QVERIFY.
    bool startWith(const VekDeviceScenario &scenario);
    bool readGlobals(GSM_READ_DATA &record, QString &error);

    // Device, link and transport are created in this order by startWith and released in reverse by
    // cleanup. The link is built on a reference to the device, so the device must outlive it.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<SimulatedVekLink> m_link;
    std::unique_ptr<Vek2Transport> m_transport;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the project folder inside m_dir. It vanishes with the temporary directory, so
    // nothing is carried from one test to the next.
    QString m_project;
};

// Qt Test calls this before every test function and again before every data row, so each row
// starts with an empty project folder.
void TstVekDeviceRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Capitals: the files must land in this folder, not in a lower-case twin.
    m_project = m_dir->filePath(QStringLiteral("Plant Survey"));
    QVERIFY(QDir().mkpath(m_project));
}

// Runs after each test or row, also after a failed one. A test that stopped before startWith
// leaves null pointers here, and reset accepts those.
void TstVekDeviceRecords::cleanup()
{
    m_transport.reset();
    m_link.reset();
    m_device.reset();
    m_dir.reset();
}

bool TstVekDeviceRecords::startWith(const VekDeviceScenario &scenario)
{
    m_device = std::make_unique<SimulatedVekDevice>();
    if (!m_device->start())
        return false;
    // The records have to be in the device before the transport is opened and the first request is
    // made.
    scenario.applyTo(*m_device);
    m_link = std::make_unique<SimulatedVekLink>(*m_device);
    m_transport = openTestTransport(*m_device, 150);
    // Drops whatever was recorded while the transport was opened, so that frames() holds only the
    // traffic caused by the test itself.
    m_link->clear();
    return m_transport != nullptr;
}

bool TstVekDeviceRecords::readGlobals(GSM_READ_DATA &record, QString &error)
{
    return readVekGlobals(*m_transport, record, error);
}

void TstVekDeviceRecords::globalsFillTheirBlocksOnly()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    GSM_READ_DATA record;
    // A non-zero fill makes untouched bytes visible: any byte that the read neither fills nor
    // clears would still be 0xAA in the checks below.
    std::memset(record.data(), 0xAA, GSM_READ_DATA::Size);
    QString error;
    RecordingProgressSink progress;
    QVERIFY2(readVekGlobals(*m_transport, record, error, progress), qPrintable(error));
    // Four blocks give four progress steps, 8 apart. The label at index 1 belongs to the second
    // block read, 0x010B, which matches the request order checked at the end.
    QCOMPARE(progress.values(), (QList<int>{0, 8, 16, 24}));
    QCOMPARE(progress.labels().at(1), QStringLiteral("Reading GSM status (0x010B)..."));

    const QByteArray bytes = record.toByteArray();
    // The record starts with the two fixed bytes 0xFF 0x02. The first block follows them, at
    // offset 2.
    QCOMPARE(quint8(bytes[0]), quint8(0xFF));
    QCOMPARE(quint8(bytes[1]), quint8(0x02));
    for (const VekRecordBlock &b : VekRecordBlock::globalBlocks())
        QCOMPARE(bytes.mid(b.offset, b.size), m_device->record(b.command, 0));
    // The global part ends at 573. Everything behind it, channel blocks included, must be zeroed,
    // so old channel data can't survive a new global read.
    QCOMPARE(bytes.mid(573), QByteArray(GSM_READ_DATA::Size - 573, '\0'));

    // All four at address 0x00, each answer acknowledged.
    QList<QPair<quint16, quint8>> requests;
    for (const SimulatedVekLink::Frame &f : m_link->frames()) {
        if (!f.fromDevice && f.command != VekCommand::CmdAck)
            requests << qMakePair(f.command, f.channel);
    }
    QCOMPARE(requests, (QList<QPair<quint16, quint8>>{{0x0102, 0}, {0x010B, 0}, {0x0103, 0}, {0x0104, 0}}));
}

void TstVekDeviceRecords::channelsAreSavedInTheRealProjectFolder()
{
    const VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    QVERIFY(startWith(scenario));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    const QByteArray globals = record.toByteArray();

    ReceiveParamsResult result;
    // Set beforehand to prove that the call leaves this field alone. Its own failure text goes to
    // the separate error argument.
    result.error = QStringLiteral("kept");
    RecordingProgressSink progress;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error, progress),
             qPrintable(error + QLatin1Char('\n') + m_link->describe()));
    QVERIFY(result.ok);
    QCOMPARE(result.placeNumber, QStringLiteral("12"));
    QCOMPARE(result.placeName, QStringLiteral("Boiler room"));
    QCOMPARE(result.channelCount, 2);
    QCOMPARE(result.error, QStringLiteral("kept"));
    // The caller's record must still hold just the globals. If channel blocks were merged into it,
    // data of one channel could leak into the next one's file.
    QCOMPARE(record.toByteArray(), globals);
    // Two channels with four blocks each give eight steps. The first channel runs from 55 to 70,
    // the second starts again at 65 and ends at 80. Index 6 is thus the second channel's third
    // block; its label counts channels from 0, while the folder names count from 1.
    QCOMPARE(progress.values(), (QList<int>{55, 60, 65, 70, 65, 70, 75, 80}));
    QCOMPARE(progress.labels().at(6), QStringLiteral("Reading channel 1 parameters (0x010A)..."));

    const QStringList names {QStringLiteral("Channel 1 (Flow)"), QStringLiteral("Channel 2 (Return)")};
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QCOMPARE(QDir(device).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), names);
    for (int i = 0; i < 2; ++i) {
        const QByteArray file = readAll(device + QLatin1Char('/') + names.at(i) + QStringLiteral("/DeviceParams.vek"));
        QCOMPARE(file.size(), GSM_READ_DATA::Size);
        // Each file is a complete record: the shared globals up to 573, this channel's own blocks
        // up to 1316, then zeros to the end.
        QCOMPARE(file.left(573), globals.left(573));
        for (const VekRecordBlock &b : VekRecordBlock::channelBlocks())
            QCOMPARE(file.mid(b.offset, b.size), m_device->record(b.command, quint8(i)));
        QCOMPARE(file.mid(1316), QByteArray(GSM_READ_DATA::Size - 1316, '\0'));
    }
    // The temporary directory may contain only the folder made by init, which shows that no second
    // spelling of it was created beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Plant Survey"});
}

// Rows with answers shorter or longer than their block. The offset and block size are written out
// as numbers, so the layout is checked independently of VekRecordBlock.
void TstVekDeviceRecords::answerLengths_data()
{
    QTest::addColumn<quint16>("command");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("answerSize");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("blockSize");
    QTest::newRow("short global status") << quint16(0x0102) << 0 << 40 << 2 << 86;
    QTest::newRow("long calibration") << quint16(0x0108) << 1 << 500 << 853 << 463;
    QTest::newRow("short channel status") << quint16(0x0106) << 0 << 10 << 573 << 108;
}

void TstVekDeviceRecords::answerLengths()
{
    QFETCH(quint16, command);
    QFETCH(int, address);
    QFETCH(int, answerSize);
    QFETCH(int, offset);
    QFETCH(int, blockSize);
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    QVERIFY(startWith(scenario));
    QByteArray answer = scenario.block(command, address);
    // A short answer is cut from the scenario's block. A long one is padded with 'x', a value that
    // would stand out if it spilled over the block's end.
    answer = answerSize < answer.size() ? answer.left(answerSize) : answer + QByteArray(answerSize - answer.size(), 'x');
    if (command == 0x0102)
        answer[1] = 2;
    // The changed answer can be set only after startWith, because that call creates the device and
    // loads the scenario's records into it.
    m_device->setRecord(command, quint8(address), answer);

    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error), qPrintable(error));
    const QString channel = address == 0 ? QStringLiteral("Channel 1 (Flow)") : QStringLiteral("Channel 2 (Return)");
    const QByteArray file = readAll(m_project + QStringLiteral("/12 (Boiler room)/") + channel
                                    + QStringLiteral("/DeviceParams.vek"));
    QCOMPARE(file.size(), GSM_READ_DATA::Size);
    // Only the part that fits is copied and the rest of the block must be zero. For the status
    // row, 40 of 86 bytes are filled and 46 are zero. For the calibration row, 463 of the 500
    // bytes are used and 37 are dropped, leaving no remainder.
    const int filled = qMin(answerSize, blockSize);
    QCOMPARE(file.mid(offset, filled), answer.left(filled));
    QCOMPARE(file.mid(offset + filled, blockSize - filled), QByteArray(blockSize - filled, '\0'));
    // Only the calibration row checks the byte behind the block: 853 + 463 = 1316, where the first
    // surplus 'x' would land. The other rows compare the byte with itself.
    QCOMPARE(file.at(offset + blockSize), command == 0x0108 ? '\0' : file.at(offset + blockSize));
}

// The device's count byte is limited to the range 1 to 16: 0 is read as 1 and 20 as 16, while 2 is
// taken as it is.
void TstVekDeviceRecords::channelCountByte_data()
{
    QTest::addColumn<int>("countByte");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero reads one") << 0 << 1;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("twenty reads sixteen") << 20 << 16;
}

void TstVekDeviceRecords::channelCountByte()
{
    QFETCH(int, countByte);
    QFETCH(int, expected);
    // The scenario gets as many channels as should be read, then the count byte is overridden
    // separately, so the two can disagree as in the 0 and 20 rows.
    VekDeviceScenario scenario = VekDeviceScenario::numbered(qMax(expected, 1));
    scenario.channelCountByte = countByte;
    QVERIFY(startWith(scenario));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error), qPrintable(error));
    QCOMPARE(result.channelCount, expected);
    QCOMPARE(QDir(m_project + QStringLiteral("/12 (Boiler room)")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
             expected);
    // Addresses start at 0, so reading 16 channels must end at address 15. Starting from -1 makes
    // the check fail if no calibration request was sent at all.
    int highest = -1;
    for (const SimulatedVekLink::Frame &f : m_link->frames()) {
        if (!f.fromDevice && f.command == VekCommand::CmdReadChannelCalibration)
            highest = qMax(highest, int(f.channel));
    }
    QCOMPARE(highest, expected - 1);
}

// The place name becomes part of a folder name, so trailing blanks are removed and slashes
// replaced by underscores. "../.." turns into ".._..", which is one plain folder name and can't
// lead out of the project folder.
void TstVekDeviceRecords::placeNames_data()
{
    QTest::addColumn<QString>("placeName");
    QTest::addColumn<QString>("folderName");
    QTest::newRow("trailing blanks") << QStringLiteral("Hall   ") << QStringLiteral("Hall");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("slash") << QStringLiteral("A/B") << QStringLiteral("A_B");
    QTest::newRow("climbing") << QStringLiteral("../..") << QStringLiteral(".._..");
}

void TstVekDeviceRecords::placeNames()
{
    QFETCH(QString, placeName);
    QFETCH(QString, folderName);
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.placeName = placeName;
    QVERIFY(startWith(scenario));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error), qPrintable(error));
    // The result carries the name in its folder form, not the raw text from the device.
    QCOMPARE(result.placeName, folderName);
    // The number and brackets stay even without a name: an empty one gives "12 ()".
    const QString device = QStringLiteral("12 (%1)").arg(folderName);
    QCOMPARE(QDir(m_project).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{device});
    QVERIFY(QFile::exists(m_project + QLatin1Char('/') + device + QStringLiteral("/Channel 2 (Return)/DeviceParams.vek")));
}

void TstVekDeviceRecords::failedChannelRead_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("silent") << Fault::Silent;
    QTest::newRow("echo only") << Fault::EchoOnly;
    QTest::newRow("wrong CRC") << Fault::WrongCrc;
    QTest::newRow("wrong command") << Fault::WrongCommand;
    QTest::newRow("late") << Fault::Late;
}

void TstVekDeviceRecords::failedChannelRead()
{
    QFETCH(Fault, fault);
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    // The fault hits one command at address 1 only, so the globals and the whole of channel 0
    // still read normally. EveryTry keeps it active through repeated attempts and for the
    // comparison request below.
    m_link->setFault(VekCommand::CmdReadChannelParameters, 1, SimulatedVekLink::EveryTry, fault);
    m_link->setLateMs(2000);
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));

    // The transport's own texts, as one exchange that fails the same way gives them.
    ReceiveParamsResult result;
    QVERIFY(!readVekChannelsAndSave(*m_transport, m_project, record, result, error));
    QVERIFY(!result.ok);
    // The result is left unfilled on failure, even though one channel has already been written to
    // disk by then.
    QVERIFY(result.placeNumber.isEmpty());
    // Provokes the same failure directly on the transport to obtain its error text. The expected
    // message is then built from that text, so the test needs no wording of its own for each
    // fault.
    const Vek2Transport::Result again = m_transport->requestShort(1, VekCommand::CmdReadChannelParameters);
    QVERIFY(!again.ok);
    const QString prefix = QStringLiteral("CH1 CMD 0x010A failed:\n") + again.error + QStringLiteral("\n\nDetails:\n");
    QVERIFY2(error.startsWith(prefix), qPrintable(error));
    QVERIFY(!error.mid(prefix.size()).trimmed().isEmpty());

    // Channel 0 is saved, channel 1 not started.
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QVERIFY(QFile::exists(device + QStringLiteral("/Channel 1 (Flow)/DeviceParams.vek")));
    // Channels are read and saved one after another, and a channel's folder is made only once its
    // blocks have arrived. A failure therefore leaves earlier channels complete and no empty
    // folder for the failed one.
    QCOMPARE(QDir(device).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Channel 1 (Flow)"});
}

void TstVekDeviceRecords::singleChannelRefreshTouchesOnlyItsBlocks()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    GSM_READ_DATA record;
    // Unlike the global read, a refresh must not clear the record. The fill value has to survive
    // below 573 and from 1316 on.
    std::memset(record.data(), 0x5C, GSM_READ_DATA::Size);
    const QByteArray before = record.toByteArray();
    QString error;
    QVERIFY2(readSingleChannelForRefresh(*m_transport, 1, record, error), qPrintable(error));
    const QByteArray after = record.toByteArray();
    QCOMPARE(after.left(573), before.left(573));
    QCOMPARE(after.mid(1316), before.mid(1316));
    for (const VekRecordBlock &b : VekRecordBlock::channelBlocks())
        QCOMPARE(after.mid(b.offset, b.size), m_device->record(b.command, 1));

    // A failure in the third block leaves the fourth as it was.
    m_link->setFault(VekCommand::CmdReadChannelParameters, 0, SimulatedVekLink::EveryTry, Fault::Silent);
    QVERIFY(!readSingleChannelForRefresh(*m_transport, 0, record, error));
    QVERIFY(error.startsWith(QStringLiteral("CH0 CMD 0x010A failed:\n")));
    // The record still holds channel 1's blocks from the first call. Blocks are copied as they
    // arrive, so after this failure the first block is channel 0's and the fourth is still channel
    // 1's. A caller can't treat the record as one channel's data when the call returns false.
    QCOMPARE(record.toByteArray().mid(853, 463), after.mid(853, 463));
    QCOMPARE(record.toByteArray().mid(573, 108), m_device->record(0x0106, 0));
}

void TstVekDeviceRecords::sameCodeTwiceSavesTheOthers()
{
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Gives the second channel the code of the first. Since the code decides the folder, both
    // would otherwise be written to the same place.
    scenario.channels[1].code = 1;
    QVERIFY(startWith(scenario));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error), qPrintable(error));
    // Channels are counted from 1 in texts, as in their folders.
    QCOMPARE(result.issues, QStringList{QStringLiteral("Channels 1 and 2 of the device report the same channel code 1; "
                                                       "channel 2 was not saved.")});
    // The call still succeeds, and the clash is reported through issues. The count covers the
    // saved channels, not the two that the device reported.
    QCOMPARE(result.channelCount, 1);
    const QString device = m_project + QStringLiteral("/12 (Boiler room)");
    QCOMPARE(QDir(device).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Channel 1 (Flow)"});
    const QByteArray file = readAll(device + QStringLiteral("/Channel 1 (Flow)/DeviceParams.vek"));
    // The first channel with a code wins: the bytes at 745 must be those of address 0, not
    // overwritten by address 1.
    QCOMPARE(file.mid(745, 108), m_device->record(0x010A, 0));
}

void TstVekDeviceRecords::existingFoldersAreReused()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    // Both folders have the right number but an outdated name. They must be found by number, 12
    // for the place and 2 for the channel, and not be renamed or duplicated.
    const QString device = m_project + QStringLiteral("/12 (Old name)");
    const QString channel = device + QStringLiteral("/Channel 2 (Old)");
    QVERIFY(QDir().mkpath(channel));
    const QByteArray previous = GsmReadDataBuilder().channel(2, QStringLiteral("Old")).bytes();
    QVERIFY(GsmReadDataBuilder::writeFile(channel + QStringLiteral("/DeviceParams.vek"), previous));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    QVERIFY2(readVekChannelsAndSave(*m_transport, m_project, record, result, error), qPrintable(error));
    QCOMPARE(QDir(m_project).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"12 (Old name)"});
    QCOMPARE(QDir(device).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Channel 1 (Flow)", "Channel 2 (Old)"}));
    // The new record goes into the old folder. Channel 2 is address 1 on the device.
    QCOMPARE(readAll(channel + QStringLiteral("/DeviceParams.vek")).mid(745, 108), m_device->record(0x010A, 1));
    // The renamed channel's previous record is kept, as receiving parameters keeps it.
    QCOMPARE(readAll(channel + QStringLiteral("/DeviceParams_Old.vek")), previous);
    // With a reused folder, the reported place name comes from that folder and not from the
    // device, which says "Boiler room".
    QCOMPARE(result.placeName, QStringLiteral("Old name"));
}

void TstVekDeviceRecords::failedWriteKeepsThePreviousFile()
{
    QVERIFY(startWith(VekDeviceScenario::boilerRoom()));
    const QString channel = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)");
    QVERIFY(QDir().mkpath(channel));
    const QString file = channel + QStringLiteral("/DeviceParams.vek");
    // Of the same channel name, so that no backup of it is written first.
    const QByteArray previous = GsmReadDataBuilder().channel(1, QStringLiteral("Flow")).byteAt(2000, 0x33).bytes();
    QVERIFY(GsmReadDataBuilder::writeFile(file, previous));
    GSM_READ_DATA record;
    QString error;
    QVERIFY2(readGlobals(record, error), qPrintable(error));
    ReceiveParamsResult result;
    // A file size limit below the record's size fails the write as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is stored and checked only after the limit is restored. A failing QVERIFY
    // returns at once, which would leave the 1000 byte limit in force for the rest of the run.
    const bool ok = readVekChannelsAndSave(*m_transport, m_project, record, result, error);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("Cannot write %1").arg(file));
    // The failed save must leave the old file whole, neither cut to 1000 bytes nor removed.
    QCOMPARE(readAll(file), previous);
}

// The Q_OBJECT class is declared in this source file and not in a header, so its moc output has to
// be included here, after the class.
MEROVAN_TEST_GUILESS_MAIN(TstVekDeviceRecords)
#include "tst_vekdevicerecords.moc"
