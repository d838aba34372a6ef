// Transmit parameters: the cell rules, the run against the simulated device (what goes over
// the line, the boxes, the rewritten DeviceParams.vek) and the folder renames afterwards.
#include "teststart.h"
#include "channeladdress.h"
#include "filesizelimit.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "messscaling.h"
#include "receiveparameters.h"
#include "scriptedprompts.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "transmitfolders.h"
#include "transmitparameters.h"
#include "vekdevicerecords.h"
#include "vekchannelfixture.h"
#include "vekdevicescenario.h"
#include "vekframe.h"
#include "vektesttiming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Kind = ScriptedPrompts::Kind;

namespace {

// Row ids of the table.
constexpr int AverageFactor = 0;
constexpr int ChannelCode = 2;
constexpr int ChannelName = 3;
constexpr int PlaceNumber = 7;
constexpr int PlaceName = 8;
constexpr int LowerAlarm = 11;
constexpr int StoreWithinLimits = 16;
constexpr int MeasuringRate = 17;
constexpr int UpperTarget = 24;
constexpr int LowerTarget = 25;
constexpr int UpperAlarm = 29;

// One cell whose original text is a marker that no test types, so it counts as edited whatever the
// new text is. Whether a cell was edited is decided by comparing these two texts.
TransmitCells edit(int id, const QString &text)
{
    TransmitCells cells;
    cells.insert(id, TransmitCell{text, QStringLiteral("<as filled>")});
    return cells;
}

// A record with a 0..10 bar calibration.
GSM_READ_DATA barRecord()
{
    // The fields are set after clear(), so the rest of the record has a known content. The upper
    // point is in thousandths of a mbar: 10000000 is 10000 mbar, which is 10 bar.
    GSM_READ_DATA r;
    r.clear();
    r.setSignature();
    r.calibration()->setUnitCode(0x02);
    r.calibration()->setLowerPoint(0);
    r.calibration()->setUpperPoint(10000000);
    return r;
}

// A missing file gives an empty array, just as an empty file does. Comparing the result with a
// stored record therefore fails for either of them.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders above the file too, which is how the folder tests build their project tree.
// An existing file is replaced, and a short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A stored channel record: place, channel code and name, channel count.
QByteArray channelRecord(quint32 place, const QString &placeName, quint32 code, const QString &name, int channels = 4)
{
    GSM_READ_DATA r = barRecord();
    r.data()[3] = quint8(channels);
    // The place name has 30 bytes from offset 138 but gets at most 29 characters, so a zero byte
    // stays at its end. The place number follows directly at 168, high byte first.
    RecordBytes::setLatin1(r.data() + 138, 30, placeName, 29);
    RecordBytes::setBe32(r.data() + 168, place);
    r.channelParameters.setChannelCode(code);
    r.channelParameters.setChannelName(name);
    return r.toByteArray();
}

GSM_READ_DATA recordOf(const QByteArray &bytes)
{
    GSM_READ_DATA r;
    r.clear();
    r.assign(bytes);
    return r;
}

} // namespace

// The tests come in three groups: the cell rules work on a record in memory, the run needs the
// simulated device, and the folder tests call the rename functions on files laid out by hand. The
// last group starts no device, since the record it passes in stands for what was read back.
class TstTransmitParameters : public QObject, private VekChannelFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Cell rules
    void scaledNumbers_data();
    void scaledNumbers();
    void cellRules_data();
    void cellRules();
    void limitsOnUnsignedPoints();
    void invalidFieldsInTableOrder();
    void uneditedCellsLeaveFields();
    void longNameKeepsItsNul();

    // The run
    void completeRun();
    void untouchedLimitKeepsDeviceRaw();
    void refusedBeforeTraffic_data();
    void refusedBeforeTraffic();
    void channelSendFails();
    void failedWriteKeepsStoredFile();
    void parametersLinkOutOfTheProject();

    // Folders
    void folderRenames_data();
    void folderRenames();
    void moveIntoExistingDeviceFolder();
    void mergeIntoExistingChannelFolder();
    void mergeRefusedForAnotherChannel();
    void backupNamesFollowEachRename();
    void renamesRefuseLinksOut_data();
    void renamesRefuseLinksOut();
    void backupWrittenBeforeTheParameters();

private:
    TransmitContext context(const QString &folder, const TransmitCells &cells);

    ScriptedPrompts m_prompts;
    RecordingProgressSink m_progress;
    // One "number|name" entry of the measurement place for each refresh the run asked for.
    QStringList m_refreshes;
    int m_portAsks = 0;
};

void TstTransmitParameters::init()
{
    QVERIFY(makeProject());
    m_prompts = ScriptedPrompts();
    m_progress = RecordingProgressSink();
    m_refreshes.clear();
    m_portAsks = 0;
}

void TstTransmitParameters::cleanup()
{
    dropDevice();
}

// ---- Cell rules

void TstTransmitParameters::scaledNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Compared only for valid texts; the 0.0 in the refused rows has no meaning.
    QTest::addColumn<double>("value");
    QTest::newRow("point") << "12.5" << true << 12.5;
    QTest::newRow("comma") << "12,5" << true << 12.5;
    QTest::newRow("blanks") << "  -3 " << true << -3.0;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    // Qt's own conversion accepts nan and inf as numbers, so the parser has to refuse them itself.
    // Otherwise they would get into the limit calculation.
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("-inf") << "-inf" << false << 0.0;
}

void TstTransmitParameters::scaledNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // No row expects -1, so a parser that reports success without setting the value is noticed.
    double out = -1.0;
    QCOMPARE(parseScaledNumber(text, out), valid);
    if (valid)
        QCOMPARE(out, value);
}

void TstTransmitParameters::cellRules_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("invalidName"); // empty: valid
    QTest::addColumn<int>("offset");          // in the record
    QTest::addColumn<QByteArray>("bytes");    // expected there when valid

    // Offsets of the channel parameters and the global parameters within the whole record; the
    // rows add the offset of the field in its block.
    const int ch = 745;
    const int gl = 138;
    QTest::newRow("factor 1") << AverageFactor << "1" << "" << ch + 6 << QByteArray("\x00\x01", 2);
    // The largest value of the two-byte field. 65536 is refused below and not cut to 0, and 0
    // itself is not a valid factor.
    QTest::newRow("factor 65535") << AverageFactor << "65535" << "" << ch + 6 << QByteArray("\xFF\xFF", 2);
    QTest::newRow("factor 0") << AverageFactor << "0" << "Average factor" << 0 << QByteArray();
    QTest::newRow("factor 65536") << AverageFactor << "65536" << "Average factor" << 0 << QByteArray();
    QTest::newRow("factor -1") << AverageFactor << "-1" << "Average factor" << 0 << QByteArray();
    QTest::newRow("factor 1.5") << AverageFactor << "1.5" << "Average factor" << 0 << QByteArray();
    QTest::newRow("factor empty") << AverageFactor << "" << "Average factor" << 0 << QByteArray();
    QTest::newRow("code") << ChannelCode << "4294967295" << "" << ch + 45 << QByteArray("\xFF\xFF\xFF\xFF", 4);
    QTest::newRow("code too big") << ChannelCode << "4294967296" << "Channel code" << 0 << QByteArray();
    // 4711 is 0x1267, stored in four bytes with the high byte first.
    QTest::newRow("place") << PlaceNumber << "4711" << "" << gl + 30 << QByteArray("\x00\x00\x12\x67", 4);
    QTest::newRow("place word") << PlaceNumber << "x1" << "Measurement place number" << 0 << QByteArray();
    // A rate takes three bytes: the number in two and the unit in one. No unit means milliseconds
    // and gives 0, s gives 1, m gives 2 and h gives 3; capitals and blanks around the text do not
    // matter.
    QTest::newRow("rate 10 ms") << MeasuringRate << "10" << "" << ch + 8 << QByteArray("\x00\x0A\x00", 3);
    QTest::newRow("rate 10 s") << MeasuringRate << "10 s" << "" << ch + 8 << QByteArray("\x00\x0A\x01", 3);
    QTest::newRow("rate 10S") << MeasuringRate << "10S" << "" << ch + 8 << QByteArray("\x00\x0A\x01", 3);
    QTest::newRow("rate 3 h") << MeasuringRate << " 3 h " << "" << ch + 8 << QByteArray("\x00\x03\x03", 3);
    QTest::newRow("rate 2m") << MeasuringRate << "2m" << "" << ch + 8 << QByteArray("\x00\x02\x02", 3);
    // Only the single letters count as units, so "min" and "d" make the whole cell invalid and are
    // not taken for minutes or ignored.
    QTest::newRow("rate 5 min") << MeasuringRate << "5 min" << "Measuring rate" << 0 << QByteArray();
    QTest::newRow("rate 1 d") << MeasuringRate << "1 d" << "Measuring rate" << 0 << QByteArray();
    QTest::newRow("rate 65536 s") << MeasuringRate << "65536 s" << "Measuring rate" << 0 << QByteArray();
    QTest::newRow("rate 0") << MeasuringRate << "0 s" << "Measuring rate" << 0 << QByteArray();
    QTest::newRow("yes Ja") << StoreWithinLimits << "Ja" << "" << ch + 49 << QByteArray("\x01", 1);
    QTest::newRow("yes EIN") << StoreWithinLimits << "EIN" << "" << ch + 49 << QByteArray("\x01", 1);
    QTest::newRow("yes On") << StoreWithinLimits << "On" << "" << ch + 49 << QByteArray("\x01", 1);
    QTest::newRow("yes 1") << StoreWithinLimits << "1" << "" << ch + 49 << QByteArray("\x01", 1);
    // A yes/no cell is not refused for unknown words: text that is not one of the accepted forms
    // of yes is stored as no.
    QTest::newRow("no Yes please") << StoreWithinLimits << "Yes please" << "" << ch + 49 << QByteArray("\x00", 1);
    QTest::newRow("no No") << StoreWithinLimits << "No" << "" << ch + 49 << QByteArray("\x00", 1);
    // 0..10 bar: 5 bar is raw 1384 + 15000.
    QTest::newRow("limit 5") << UpperAlarm << "5" << "" << ch + 50 << QByteArray("\x40\x00", 2);
    // A limit may lie outside the calibrated range as long as its raw value fits into 16 bits.
    // 12.5 of 0 to 10 bar gives 1384 + 37500 = 38884 = 0x97E4.
    QTest::newRow("limit 12,5") << UpperAlarm << "12,5" << "" << ch + 50 << QByteArray("\x97\xE4", 2);
    // 30 bar would be 1384 + 90000 = 91384 and -1 bar would be 1384 - 3000 = -1616. Neither fits
    // into 16 unsigned bits, so both are refused and not wrapped round.
    QTest::newRow("limit too high") << UpperTarget << "30" << "Upper target limit" << 0 << QByteArray();
    QTest::newRow("limit too low") << LowerTarget << "-1" << "Lower target limit" << 0 << QByteArray();
    QTest::newRow("limit nan") << LowerAlarm << "nan" << "Lower alarm limit" << 0 << QByteArray();
    QTest::newRow("limit word") << UpperAlarm << "high" << "Upper alarm limit" << 0 << QByteArray();
}

void TstTransmitParameters::limitsOnUnsignedPoints()
{
    // 0 .. 0xFFFFFFFF thousandths of a mbar: the middle of the raw scale is 2147483.6475 mbar.
    GSM_READ_DATA r = barRecord();
    r.calibration()->setUnitCode(0x00);
    // Read as a signed number this point would be -1 and the range would be reversed, so no limit
    // could be encoded.
    r.calibration()->setUpperPoint(0xFFFFFFFFu);
    QVERIFY(applyTransmitEdits(edit(UpperAlarm, QStringLiteral("2147483.6475")), r).isEmpty());
    QCOMPARE(r.toByteArray().mid(745 + 50, 2).toHex(), QByteArray("4000"));
    // 10000000 mbar is about 2.33 times the range, which gives a raw value near 71233, above
    // 65535.
    QCOMPARE(applyTransmitEdits(edit(UpperAlarm, QStringLiteral("10000000")), r), QStringList{"Upper alarm limit"});
}

void TstTransmitParameters::cellRules()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, invalidName);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    GSM_READ_DATA r = barRecord();
    const QByteArray before = r.toByteArray();
    const QStringList invalid = applyTransmitEdits(edit(id, text), r);
    if (!invalidName.isEmpty()) {
        QCOMPARE(invalid, QStringList {invalidName});
        // A refused edit may not leave a half-written field behind, so the whole record is
        // compared and not only the field.
        QCOMPARE(r.toByteArray(), before);
        return;
    }
    QVERIFY2(invalid.isEmpty(), qPrintable(invalid.join(',')));
    // Compares just the bytes of the field. As hex text, a difference can be read directly in the
    // test output.
    QCOMPARE(r.toByteArray().mid(offset, bytes.size()).toHex(' '), bytes.toHex(' '));
}

void TstTransmitParameters::invalidFieldsInTableOrder()
{
    TransmitCells cells;
    // The cells go in from the last row to the first in part, while the names must come back by
    // rising row id: 0, 2, 7, 11, 17, 24, 25, 29.
    for (int id : {UpperAlarm, LowerTarget, UpperTarget, MeasuringRate, LowerAlarm, PlaceNumber, ChannelCode,
                   AverageFactor})
        cells.insert(id, TransmitCell {QStringLiteral("bad"), QStringLiteral("1")});
    // A valid edit among the bad ones, which must not turn up in the list of invalid fields.
    cells.insert(ChannelName, TransmitCell {QStringLiteral("New"), QStringLiteral("Old")});
    GSM_READ_DATA r = barRecord();
    QCOMPARE(applyTransmitEdits(cells, r),
             (QStringList {"Average factor", "Channel code", "Measurement place number", "Lower alarm limit",
                           "Measuring rate", "Upper target limit", "Lower target limit", "Upper alarm limit"}));

    // Without a usable calibration no limit can be encoded.
    GSM_READ_DATA degenerate = barRecord();
    // Both points are now 0. The range to divide by is empty, so even a well-formed number has to
    // be reported as invalid.
    degenerate.calibration()->setUpperPoint(0);
    QCOMPARE(applyTransmitEdits(edit(UpperAlarm, QStringLiteral("1")), degenerate),
             QStringList {"Upper alarm limit"});
}

void TstTransmitParameters::uneditedCellsLeaveFields()
{
    // The cells show rounded values; unedited ones must not be re-encoded.
    GSM_READ_DATA r = barRecord();
    // Raw 16001 is (16001 - 1384) / 30000 * 10 = 4.8723 bar, shown as 4.872. Encoding the shown
    // text again would give 16000, so writing an unedited cell back would shift the limit by one
    // step.
    r.channelParameters.setUpperAlarmLimit(16001);
    TransmitCells cells;
    cells.insert(UpperAlarm, TransmitCell {QStringLiteral("4.872"), QStringLiteral("4.872")});
    cells.insert(AverageFactor, TransmitCell {QStringLiteral("7"), QStringLiteral("3")});
    QVERIFY(applyTransmitEdits(cells, r).isEmpty());
    QCOMPARE(r.channelParameters.upperAlarmLimit(), quint16(16001));
    QCOMPARE(r.channelParameters.averageFactor(), quint16(7));
}

void TstTransmitParameters::longNameKeepsItsNul()
{
    GSM_READ_DATA r = barRecord();
    // Filled with a visible letter first, so that bytes left over from a longer old name would
    // show up behind the new one.
    std::memset(r.channelParameters.bytes + 15, 'x', 30);
    const QString name(40, QLatin1Char('N'));
    QVERIFY(applyTransmitEdits(edit(ChannelName, name), r).isEmpty());
    // Of the 40 characters 29 are kept, and the last of the 30 bytes stays zero to end the name.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.channelParameters.bytes + 15), 30),
             QByteArray(29, 'N') + QByteArray(1, '\0'));
    QVERIFY(applyTransmitEdits(edit(PlaceName, QStringLiteral("Hall \u00e4")), r).isEmpty());
    // Names are stored as Latin-1, so the umlaut takes the single byte E4 and not two as in UTF-8.
    // The seventh byte is the zero that ends the text.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.globalParameters.bytes), 7), QByteArray("Hall \xE4\0", 7));
}

// ---- The run

TransmitContext TstTransmitParameters::context(const QString &folder, const TransmitCells &cells)
{
    // Sets up a run as the window would start it, with the callbacks recording into this object.
    // It needs a started device, because the timing is taken from it, so startWith() has to come
    // first.
    TransmitContext c;
    c.prompts = &m_prompts;
    c.projectFolder = m_project;
    c.channelFolder = folder;
    c.tableHasChannel = true;
    c.cells = cells;
    c.choosePort = [this](QString &port) {
        ++m_portAsks;
        port = m_device->portPath();
        return true;
    };
    // The folder is captured by value, as the callback runs after this function has returned.
    c.channelAddress = [folder](quint8 &address, QString &error) {
        return channelAddressOfFolder(folder, address, error);
    };
    // The run owns and may destroy the sink it gets; the forwarding one keeps the steps in
    // m_progress for the checks afterwards.
    c.openProgress = [this] { return std::make_unique<ForwardingProgressSink>(m_progress); };
    c.refresh = [this](const QString &number, const QString &name, const QString &) {
        m_refreshes << number + '|' + name;
    };
    c.timing = vekTestTiming(*m_device, 150);
    return c;
}

void TstTransmitParameters::completeRun()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    scenario.placeNumber = 12;
    scenario.placeName = QStringLiteral("Boiler room");
    QVERIFY(startWith(scenario));
    const QString folder = channelFolder(2);
    QVERIFY(!folder.isEmpty());
    // Read before the run, which rewrites this file and renames its folder; the backup is compared
    // with it at the end.
    const QByteArray storedBefore = readFile(folder + "/DeviceParams.vek");
    // The payloads are built from what the device reports during the run, so its own records are
    // the basis for the comparison below.
    const QByteArray deviceGlobal = m_device->record(VekCommand::CmdReadGlobalParameters, 0);
    const QByteArray deviceChannel = m_device->record(VekCommand::CmdReadChannelParameters, 1);

    TransmitCells cells;
    // Two real edits and one cell with its original text. The third must leave the place name
    // alone, which shows in the global record going out unchanged.
    cells.insert(ChannelName, TransmitCell {QStringLiteral("Inlet"), QStringLiteral("Sensor 2")});
    cells.insert(AverageFactor, TransmitCell {QStringLiteral("4"), QStringLiteral("1")});
    cells.insert(PlaceName, TransmitCell {QStringLiteral("Boiler room"), QStringLiteral("Boiler room")});
    const TransmitResult r = runTransmitParameters(context(folder, cells));
    QVERIFY2(r.ok, qPrintable(r.error));

    // Eight reads, two writes and the same eight reads again. The first reads supply the records
    // the edits are applied to, and the second ones fetch what the device now holds for the stored
    // file.
    QStringList expected;
    for (quint16 c : {0x0102, 0x010B, 0x0103, 0x0104})
        expected << QStringLiteral("ff:%1").arg(c, 4, 16, QLatin1Char('0'));
    for (quint16 c : {0x0106, 0x010C, 0x010A, 0x0108})
        expected << QStringLiteral("01:%1").arg(c, 4, 16, QLatin1Char('0'));
    // The global record is sent first, to address 0x00, and the channel record after it, to the
    // channel's own address.
    expected << "00:0205" << "01:020a";
    for (quint16 c : {0x0102, 0x010B, 0x0103, 0x0104})
        expected << QStringLiteral("ff:%1").arg(c, 4, 16, QLatin1Char('0'));
    for (quint16 c : {0x0106, 0x010C, 0x010A, 0x0108})
        expected << QStringLiteral("01:%1").arg(c, 4, 16, QLatin1Char('0'));
    QCOMPARE(sentFrames(), expected);

    // The two writes: whole frames, and payloads that differ from the device's records only in
    // the edited fields.
    const QList<SimulatedVekLink::Frame> frames = programFrames();
    // A payload starts at byte 17 and is followed by two more bytes: 17 + 367 + 2 = 386 for the
    // global record and 17 + 108 + 2 = 127 for the channel record. Indexes 8 and 9 are the two
    // frames after the eight reads.
    QCOMPARE(frames.at(8).bytes.size(), 386);
    QCOMPARE(frames.at(9).bytes.size(), 127);
    QCOMPARE(frames.at(8).bytes.mid(17, 367), deviceGlobal);
    QByteArray expectedChannel = deviceChannel;
    // The average factor is at bytes 6 and 7, high byte first, and the name fills 30 bytes from 15
    // on, padded with zeros. All other bytes have to be those of the device.
    expectedChannel[6] = 0;
    expectedChannel[7] = 4;
    expectedChannel.replace(15, 30, QByteArray("Inlet") + QByteArray(25, '\0'));
    QCOMPARE(frames.at(9).bytes.mid(17, 108).toHex(' '), expectedChannel.toHex(' '));

    // The stored file: its own bytes, with the eight blocks as read back.
    QCOMPARE(r.channelFolder, m_deviceFolder + "/Channel 2 (Inlet)");
    // The folder was renamed and not copied, so the path known before the run is no longer valid;
    // callers have to go on with the one in the result.
    QVERIFY(!QFileInfo::exists(folder));
    const GSM_READ_DATA written = recordOf(readFile(r.channelFolder + "/DeviceParams.vek"));
    QCOMPARE(VekRecordFields::channelName(written), QStringLiteral("Inlet"));
    QCOMPARE(written.channelParameters.averageFactor(), quint16(4));
    // The backup carries the previous channel name and holds the stored file byte for byte as it
    // was before the run.
    QCOMPARE(readFile(r.channelFolder + "/DeviceParams_Sensor 2.vek"), storedBefore);

    QCOMPARE(m_refreshes, QStringList {"12|Boiler room"});
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, Kind::Information);
    QCOMPARE(m_prompts.asks().first().text, QStringLiteral("Transmit parameters completed successfully."));
    const QStringList labels = m_progress.labels();
    for (const char *label : {"Opening serial port...", "Reading 0x0102...", "Reading 0x0104...",
                              "Sending global parameters (0x0205)...",
                              "Sending channel parameters (0x020A) to channel 0x01...", "Refreshing 0x010B...",
                              "Refreshing 0x0106 / 0x010C / 0x010A / 0x0108...", "Renaming folders...",
                              "Updating interface..."})
        QVERIFY2(labels.contains(QString::fromLatin1(label)), label);
    QList<int> values;
    for (const RecordingProgressSink::Step &s : m_progress.steps())
        values << s.value;
    QCOMPARE(values, (QList<int> {0, 5, 10, 15, 20, 25, 30, 35, 45, 50, 55, 60, 65, 80, 90}));
}

void TstTransmitParameters::untouchedLimitKeepsDeviceRaw()
{
    VekDeviceScenario scenario = VekDeviceScenario::numbered(1);
    scenario.channels[0].unitCode = 0x02;
    scenario.channels[0].unitText = QStringLiteral("bar");
    scenario.channels[0].rangeLow = 0;
    scenario.channels[0].rangeHigh = 10000000;
    // Shown as 4.872 bar, which would be encoded as 16000. The odd last step reveals whether the
    // unedited cell was written back.
    scenario.channels[0].upperAlarm = 16001;
    QVERIFY(startWith(scenario));
    const QString folder = channelFolder(1);

    // The device changed since the file was stored: its lower target counts, not the file's.
    QByteArray deviceChannel = m_device->record(VekCommand::CmdReadChannelParameters, 0);
    // Bytes 2 and 3 hold the lower target. The change is made on the device only, after the file
    // was stored, so the two sources can be told apart in the frame that is sent.
    deviceChannel[2] = char(0x12);
    deviceChannel[3] = char(0x34);
    m_device->setRecord(VekCommand::CmdReadChannelParameters, 0, deviceChannel);

    TransmitCells cells;
    cells.insert(UpperAlarm, TransmitCell {QStringLiteral("4.872"), QStringLiteral("4.872")});
    cells.insert(LowerTarget, TransmitCell {QStringLiteral("1.5"), QStringLiteral("1.5")});
    // A real edit is needed here: with unedited cells alone the run would end with nothing to
    // transmit.
    cells.insert(MeasuringRate, TransmitCell {QStringLiteral("20 s"), QStringLiteral("10 s")});
    const TransmitResult r = runTransmitParameters(context(folder, cells));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray sent = programFrames().at(9).bytes.mid(17, 108);
    QCOMPARE(RecordBytes::be16(reinterpret_cast<const quint8 *>(sent.constData()) + 50), quint16(16001));
    // The table still shows the old 1.5 for this limit; since nobody edited it, the device's newer
    // value has to survive.
    QCOMPARE(RecordBytes::be16(reinterpret_cast<const quint8 *>(sent.constData()) + 2), quint16(0x1234));
    QCOMPARE(RecordBytes::be16(reinterpret_cast<const quint8 *>(sent.constData()) + 8), quint16(20));
}

void TstTransmitParameters::refusedBeforeTraffic_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("original");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing edited") << AverageFactor << "1" << "1" << int(Kind::Information)
                                    << "No editable changes to transmit.";
    // The texts differ, so the cell counts as edited, but both encode to raw 31384 and the record
    // stays the same. What decides is the bytes, not the digits.
    QTest::newRow("same bytes") << UpperAlarm << "10.00" << "10.000" << int(Kind::Information)
                                << "No editable changes to transmit.";
    QTest::newRow("factor 0") << AverageFactor << "0" << "1" << int(Kind::Critical)
                              << "Invalid values in fields:\n- Average factor";
    QTest::newRow("limit inf") << UpperAlarm << "inf" << "1" << int(Kind::Critical)
                               << "Invalid values in fields:\n- Upper alarm limit";
    // On a range of 0 to 10 mbar this gives a raw value far below zero, which does not fit into
    // the field.
    QTest::newRow("limit out of range") << LowerAlarm << "-5000" << "1" << int(Kind::Critical)
                                        << "Invalid values in fields:\n- Lower alarm limit";
}

void TstTransmitParameters::refusedBeforeTraffic()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, original);
    QFETCH(int, kind);
    QFETCH(QString, message);
    VekDeviceScenario scenario = VekDeviceScenario::numbered(1);
    // 0..10 mbar; the upper alarm at raw 31384 is 10 mbar, whatever digits the cell shows.
    scenario.channels[0].rangeHigh = 10000;
    scenario.channels[0].upperAlarm = 31384;
    QVERIFY(startWith(scenario));
    const QString folder = channelFolder(1);
    const QByteArray before = readFile(folder + "/DeviceParams.vek");
    TransmitCells cells;
    cells.insert(id, TransmitCell {text, original});
    const TransmitResult r = runTransmitParameters(context(folder, cells));
    QVERIFY(!r.ok);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(int(m_prompts.asks().first().kind), kind);
    QCOMPARE(m_prompts.asks().first().text, message);
    // These refusals are decided from the stored file and the cells alone, so not a single byte
    // may have reached the device and no progress may have been shown.
    QCOMPARE(m_device->receivedBytes(), QByteArray());
    QVERIFY(m_progress.steps().isEmpty());
    QCOMPARE(readFile(folder + "/DeviceParams.vek"), before);
}

void TstTransmitParameters::channelSendFails()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(2)));
    const QString folder = channelFolder(2);
    const QByteArray before = readFile(folder + "/DeviceParams.vek");
    // Faults apply to single attempts, so the first three are all silenced; otherwise a retry
    // could get the record through.
    for (int attempt = 1; attempt <= 3; ++attempt)
        m_device->failOn(VekCommand::CmdWriteChannelParameters, 1, attempt, SimulatedVekDevice::AnswerFault::Silent);
    // Edits the name on purpose: a successful run would rename the folder, so finding it in place
    // shows that the renames were not reached.
    const TransmitResult r =
        runTransmitParameters(context(folder, edit(ChannelName, QStringLiteral("Outlet"))));
    QVERIFY(!r.ok);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, Kind::Critical);
    QVERIFY2(m_prompts.asks().first().text.startsWith("Channel parameter transmit failed:\n"),
             qPrintable(m_prompts.asks().first().text));
    QVERIFY(m_prompts.asks().first().text.contains("\n\nDetails:\n"));
    // The global record went through; the stored file and the folders stay.
    QVERIFY(sentFrames().contains("00:0205"));
    QCOMPARE(readFile(folder + "/DeviceParams.vek"), before);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(m_refreshes.isEmpty());
}

void TstTransmitParameters::failedWriteKeepsStoredFile()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(1)));
    const QString folder = channelFolder(1);
    const QByteArray before = readFile(folder + "/DeviceParams.vek");
    // Declared outside the block, so that the result can be checked after the limit object is
    // gone.
    TransmitResult r;
    {
        // Smaller than one record: the new file cannot be written whole.
        FileSizeLimit limit(1000);
        r = runTransmitParameters(context(folder, edit(AverageFactor, QStringLiteral("9"))));
    }
    QVERIFY(!r.ok);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().text, "Cannot write " + folder + "/DeviceParams.vek");
    QCOMPARE(readFile(folder + "/DeviceParams.vek"), before);
    // Neither an unfinished new file nor a backup may stay behind; the name was not edited, so
    // there is no earlier name to keep.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {"DeviceParams.vek"});
}

// The channel's DeviceParams.vek is a link to a file outside the project.
void TstTransmitParameters::parametersLinkOutOfTheProject()
{
    QVERIFY(startWith(VekDeviceScenario::numbered(1)));
    const QString folder = channelFolder(1);
    const QString params = folder + "/DeviceParams.vek";
    const QString outside = m_dir->filePath("elsewhere.vek");
    const QByteArray before = readFile(params);
    // The file is moved out and a link takes its place. Reading through the link still works, so
    // it is the check of the write path that has to stop the run.
    QVERIFY(QFile::rename(params, outside));
    QVERIFY(QFile::link(outside, params));
    const TransmitResult r = runTransmitParameters(context(folder, edit(AverageFactor, QStringLiteral("9"))));
    QVERIFY(!r.ok);
    QCOMPARE(m_prompts.asks().size(), 1);
    QCOMPARE(m_prompts.asks().first().kind, Kind::Critical);
    QCOMPARE(m_prompts.asks().first().text, "Cannot write " + params + ": the path leads out of the project.");
    // Refused before the device was told anything.
    QCOMPARE(m_device->receivedBytes(), QByteArray());
    QCOMPARE(readFile(outside), before);
    // The link itself has to stay, neither removed nor replaced by a regular file.
    QVERIFY(QFileInfo(params).isSymLink());
}

// ---- Folders

void TstTransmitParameters::folderRenames_data()
{
    QTest::addColumn<QString>("placeName");
    QTest::addColumn<quint32>("place");
    QTest::addColumn<QString>("channelName");
    QTest::addColumn<QString>("expectedFolder"); // relative to the project
    // A backup is expected only in the rows where the channel name changes; a new place number
    // alone renames the device folder and adds no file.
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::newRow("unchanged") << "Hall" << 12u << "Inlet" << "12 (Hall)/Channel 3 (Inlet)"
                               << QStringList {"DeviceParams.vek", "Data - a.bin"};
    // Names that differ only in case count as the same, so the folders keep their spelling and no
    // backup is made.
    QTest::newRow("case only") << "HALL" << 12u << "INLET" << "12 (Hall)/Channel 3 (Inlet)"
                               << QStringList {"DeviceParams.vek", "Data - a.bin"};
    QTest::newRow("new place number") << "Hall" << 13u << "Inlet" << "13 (Hall)/Channel 3 (Inlet)"
                                      << QStringList {"DeviceParams.vek", "Data - a.bin"};
    QTest::newRow("new channel name") << "Hall" << 12u << "Outlet" << "12 (Hall)/Channel 3 (Outlet)"
                                      << QStringList {"DeviceParams.vek", "DeviceParams_Inlet.vek", "Data - a.bin"};
    // A slash would split the name into two folders, so it becomes an underscore in the folder
    // name.
    QTest::newRow("slash in names") << "A/B" << 12u << "x/y" << "12 (A_B)/Channel 3 (x_y)"
                                    << QStringList {"DeviceParams.vek", "DeviceParams_Inlet.vek", "Data - a.bin"};
}

void TstTransmitParameters::folderRenames()
{
    QFETCH(QString, placeName);
    QFETCH(quint32, place);
    QFETCH(QString, channelName);
    QFETCH(QString, expectedFolder);
    QFETCH(QStringList, expectedFiles);
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray stored = channelRecord(12, "Hall", 3, "Inlet");
    QVERIFY(writeFile(channel + "/DeviceParams.vek", stored));
    QVERIFY(writeFile(channel + "/Data - a.bin", "bin"));
    // A second channel in the same device folder. When no folder with the new place exists yet,
    // the device folder is renamed as a whole and this channel has to go along with it.
    QVERIFY(writeFile(m_project + "/12 (Hall)/Channel 4 (Other)/DeviceParams.vek", channelRecord(12, "Hall", 4, "Other")));

    QString error;
    QString now;
    QVERIFY2(renameFoldersAfterTransmit(channel, recordOf(channelRecord(place, placeName, 3, channelName)), "Inlet",
                                        stored, error, &now),
             qPrintable(error));
    QCOMPARE(now, m_project + '/' + expectedFolder);
    QStringList files = QDir(now).entryList(QDir::Files);
    // entryList() returns the names sorted, so the expected ones are sorted too and the rows can
    // list them in a readable order.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    QCOMPARE(files, expectedFiles);
    if (files.contains("DeviceParams_Inlet.vek"))
        QCOMPARE(readFile(now + "/DeviceParams_Inlet.vek"), stored);
    // The other channel goes wherever its device folder went.
    const QString deviceNow = QFileInfo(now).absolutePath();
    QVERIFY(QFileInfo(deviceNow + "/Channel 4 (Other)/DeviceParams.vek").isFile());
    // Exactly one device folder may be left: the old one must not stay beside the new one.
    QCOMPARE(QDir(m_project).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void TstTransmitParameters::moveIntoExistingDeviceFolder()
{
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    QVERIFY(writeFile(channel + "/DeviceParams.vek", channelRecord(12, "Hall", 3, "Inlet")));
    QVERIFY(writeFile(m_project + "/12 (Hall)/Channel 4 (Other)/DeviceParams.vek", channelRecord(12, "Hall", 4, "Other")));
    // The target device folder exists already, so the whole folder cannot simply be renamed. Only
    // the one channel folder is moved into it.
    QVERIFY(QDir().mkpath(m_project + "/20 (Roof)/Channel 1 (Air)"));
    QString error;
    QString now;
    QVERIFY2(renameFoldersAfterTransmit(channel, recordOf(channelRecord(20, "Roof", 3, "Inlet")), "Inlet", {}, error,
                                        &now),
             qPrintable(error));
    QCOMPARE(now, m_project + "/20 (Roof)/Channel 3 (Inlet)");
    // The old device folder still holds another channel.
    QVERIFY(QFileInfo(m_project + "/12 (Hall)/Channel 4 (Other)").isDir());

    // Its last channel moves too: then the old device folder goes.
    QVERIFY(renameFoldersAfterTransmit(m_project + "/12 (Hall)/Channel 4 (Other)",
                                       recordOf(channelRecord(20, "Roof", 4, "Other")), "Other", {}, error));
    QVERIFY(!QFileInfo::exists(m_project + "/12 (Hall)"));

    // A channel folder of that name in the target device folder stops the move.
    const QString again = m_project + "/30 (Cellar)/Channel 1 (Air)";
    QVERIFY(QDir().mkpath(again));
    // Two channels would end up under one path. The move is refused with the target named in the
    // error, and the source folder stays.
    QVERIFY(!renameFoldersAfterTransmit(again, recordOf(channelRecord(20, "Roof", 1, "Air")), "Air", {}, error));
    QCOMPARE(error, "Target channel folder already exists:\n" + m_project + "/20 (Roof)/Channel 1 (Air)");
    QVERIFY(QFileInfo(again).isDir());
}

void TstTransmitParameters::mergeIntoExistingChannelFolder()
{
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray stored = channelRecord(12, "Hall", 3, "Inlet");
    const QByteArray fresh = channelRecord(12, "Hall", 3, "Outlet");
    // The source already holds the new record, as in a run, where the file is written before the
    // folders are renamed.
    QVERIFY(writeFile(channel + "/DeviceParams.vek", fresh));
    QVERIFY(writeFile(channel + "/Data - a.bin", "bin"));
    const QString target = m_project + "/12 (Hall)/Channel 3 (Outlet)";
    // The target's record has another name but the same channel code 3. The code decides that both
    // folders belong to one channel and may be merged.
    QVERIFY(writeFile(target + "/DeviceParams.vek", channelRecord(12, "Hall", 3, "Outlet (old)")));
    QString error;
    QString now;
    QVERIFY2(renameFoldersAfterTransmit(channel, recordOf(fresh), "Inlet", stored, error, &now), qPrintable(error));
    QCOMPARE(now, target);
    // The new record replaces the one in the target, and the earlier parameters arrive beside it
    // under the previous name.
    QCOMPARE(readFile(target + "/DeviceParams.vek"), fresh);
    QCOMPARE(readFile(target + "/DeviceParams_Inlet.vek"), stored);
    // The measurement stays where it was, so the old folder is not empty.
    QCOMPARE(QDir(channel).entryList(QDir::Files), QStringList {"Data - a.bin"});
}

void TstTransmitParameters::mergeRefusedForAnotherChannel()
{
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray fresh = channelRecord(12, "Hall", 3, "Outlet");
    QVERIFY(writeFile(channel + "/DeviceParams.vek", fresh));
    const QString target = m_project + "/12 (Hall)/Channel 3 (Outlet)";
    // Left behind by channel 2 of the device.
    const QByteArray foreign = channelRecord(12, "Hall", 2, "Outlet");
    QVERIFY(writeFile(target + "/DeviceParams.vek", foreign));
    QString error;
    QVERIFY(!renameFoldersAfterTransmit(channel, recordOf(fresh), "Inlet", {}, error));
    QCOMPARE(error, "Target channel folder belongs to another channel:\n" + target);
    // A refusal has to leave both sides as they were, so both files are compared.
    QCOMPARE(readFile(target + "/DeviceParams.vek"), foreign);
    QCOMPARE(readFile(channel + "/DeviceParams.vek"), fresh);
}

// The previous parameters are kept before DeviceParams.vek is replaced: here its replacement
// cannot be put in place (a folder holds its name), and the backup is there all the same.
void TstTransmitParameters::backupWrittenBeforeTheParameters()
{
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray stored = channelRecord(12, "Hall", 3, "Inlet");
    // A folder with something in it bears the name of the parameter file, so no file can be moved
    // into its place.
    QVERIFY(QDir().mkpath(channel + "/DeviceParams.vek/blocked"));
    QString error;
    QVERIFY(!storeTransmittedRecord(channel, recordOf(stored), recordOf(channelRecord(12, "Hall", 3, "Outlet")), error));
    QCOMPARE(error, "Cannot write " + channel + "/DeviceParams.vek");
    // The backup takes its name and content from the old record passed in, not from the file on
    // disk, which cannot be read here.
    QCOMPARE(readFile(channel + "/DeviceParams_Inlet.vek"), stored);
    QVERIFY(QFileInfo(channel + "/DeviceParams.vek").isDir());
}

void TstTransmitParameters::backupNamesFollowEachRename()
{
    QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray inlet = channelRecord(12, "Hall", 3, "Inlet");
    const QByteArray outlet = channelRecord(12, "Hall", 3, "Outlet");
    QVERIFY(writeFile(channel + "/DeviceParams.vek", outlet));
    QString error;
    // The last argument hands back the new folder, and the next call starts from there. With the
    // old path it would look for a folder that has been renamed.
    QVERIFY(renameFoldersAfterTransmit(channel, recordOf(outlet), "Inlet", inlet, error, &channel));
    // Stands for the next transmission, which writes the new record before the folders are
    // renamed.
    QVERIFY(writeFile(channel + "/DeviceParams.vek", inlet));
    QVERIFY(renameFoldersAfterTransmit(channel, recordOf(inlet), "Outlet", outlet, error, &channel));
    QCOMPARE(channel, m_project + "/12 (Hall)/Channel 3 (Inlet)");
    QCOMPARE(readFile(channel + "/DeviceParams_Inlet.vek"), inlet);
    QCOMPARE(readFile(channel + "/DeviceParams_Outlet.vek"), outlet);

    // An empty previous name writes no backup; an existing backup stays as it was.
    QVERIFY(writeFile(channel + "/DeviceParams_Inlet.vek", "kept"));
    // With an empty previous name the backup would be called "DeviceParams_.vek"; the record
    // passed in is then not written at all.
    QVERIFY(renameFoldersAfterTransmit(channel, recordOf(channelRecord(12, "Hall", 3, "Third")), "", inlet, error,
                                       &channel));
    QVERIFY(!QFileInfo::exists(channel + "/DeviceParams_.vek"));
    QVERIFY(renameFoldersAfterTransmit(channel, recordOf(channelRecord(12, "Hall", 3, "Fourth")), "Inlet", inlet,
                                       error, &channel));
    // The first backup under a name wins: the record handed over is dropped and the file already
    // there is not overwritten.
    QCOMPARE(readFile(channel + "/DeviceParams_Inlet.vek"), QByteArray("kept"));
    // Paths are compared after resolving ".." and without regard to case, which is why a rename
    // that changes only the case leaves the folder alone.
    QVERIFY(isSamePath(m_project + "/a/../B", m_project + "/b"));
    QVERIFY(!isSamePath(m_project + "/a", m_project + "/b"));
}

void TstTransmitParameters::renamesRefuseLinksOut_data()
{
    QTest::addColumn<QString>("link");      // relative to the project; leads to an outside folder or file
    QTest::addColumn<bool>("folder");       // the link's target is a folder (else a missing file)
    QTest::addColumn<quint32>("place");
    QTest::addColumn<QString>("channelName");
    // In the last row this path has the new channel name: the link moves along when its folder is
    // renamed, and the backup is refused only after that.
    QTest::addColumn<QString>("refused");   // relative to the project
    QTest::newRow("existing device folder elsewhere") << "20 (Roof)" << true << 20u << "Inlet"
                                                      << "20 (Roof)/Channel 3 (Inlet)";
    QTest::newRow("existing channel folder elsewhere") << "12 (Hall)/Channel 3 (Outlet)" << true << 12u << "Outlet"
                                                       << "12 (Hall)/Channel 3 (Outlet)";
    // A link to a missing file counts as not existing for QFileInfo::exists(), yet writing through
    // it would create the file outside the project.
    QTest::newRow("dangling backup") << "12 (Hall)/Channel 3 (Inlet)/DeviceParams_Inlet.vek" << false << 12u
                                     << "Outlet" << "12 (Hall)/Channel 3 (Outlet)/DeviceParams_Inlet.vek";
}

void TstTransmitParameters::renamesRefuseLinksOut()
{
    QFETCH(QString, link);
    QFETCH(bool, folder);
    QFETCH(quint32, place);
    QFETCH(QString, channelName);
    QFETCH(QString, refused);
    const QString channel = m_project + "/12 (Hall)/Channel 3 (Inlet)";
    const QByteArray stored = channelRecord(12, "Hall", 3, "Inlet");
    QVERIFY(writeFile(channel + "/DeviceParams.vek", stored));
    const QString outside = m_dir->filePath("elsewhere");
    // Without this folder the link leads nowhere, which is what the row with the dangling backup
    // needs.
    if (folder)
        QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, m_project + '/' + link));

    QString error;
    QVERIFY(!renameFoldersAfterTransmit(channel, recordOf(channelRecord(place, place == 20 ? "Roof" : "Hall", 3, channelName)),
                                        "Inlet",
                                        stored, error));
    QCOMPARE(error, "Cannot write " + m_project + '/' + refused + ": the path leads out of the project.");
    // Being refused is not enough: nothing may have been created behind the link before the error
    // was returned.
    if (folder)
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    else
        QVERIFY(!QFileInfo::exists(outside));
}

MEROVAN_TEST_GUILESS_MAIN(TstTransmitParameters)
#include "tst_transmitparameters.moc"
