/*
 * Feeds hand-built measurement streams and headers to the CSV exporter and checks the rows, file
 * names, messages and leftovers it produces. MeasurementStreamBuilder and GsmReadDataBuilder make
 * the bytes, writeMeasurement() stores them as .bin and .vek below a temporary folder,
 * exportReadouts() writes into m_out, and exportedLines() reads a single result file back.
 * Functions ending in _data supply the cases for the test of the same name. The clock-change cases
 * need the process to run in the zone Europe/Berlin. The helpers for titles, file names, text
 * fields and time text are also tested directly.
 */
#include "teststart.h"
#include "csvexporter.h"
#include "csvtimezone.h"
#include "filesizelimit.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

namespace {

// The exporter takes device and channel names from the parentheses of the last two folders, so
// rows from this folder end in ;Hall 2;Temperature.
const QString kChannelFolder = QStringLiteral("P/4711 (hall 2)/Channel 3 (Temperature)");
// Day-month-year, the same moment as at(2024, 3, 5, 14, 7, 9), which most single-part streams here
// use as their start.
const QString kStamp = QStringLiteral("05-03-2024_14-07-09");

// The result is in local time, so the moment it stands for depends on the zone of the process. The
// clock-change tests rely on that.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The example measurement's header: 1 s, unit code 3, calibration 0 .. 30000.
GsmReadDataBuilder exampleHeader()
{
    // Returned by value, so a test can change the rate, signature or calibration of its copy
    // without touching the other tests.
    GsmReadDataBuilder h;
    h.rate(1, 1).unitCode(3).calibration(0, 30000);
    return h;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Raw value of a scaled value of the example calibration (value in thousandths).
quint16 rawOf(int milli)
{
    // Raw 1384 is the zero point: 21500 thousandths become raw 22884, which the export writes as
    // 21.50000000. The smallest usable argument is -1384, which gives raw 0; below that the cast
    // to quint16 would wrap around.
    return quint16(milli + 1384);
}

} // namespace

class TestCsvExporter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writesTheExampleMeasurement();
    void decimalCommaAndSeparateFiles();
    void gridAndRange_data();
    void gridAndRange();
    void failingMeasurements_data();
    void failingMeasurements();
    void clockChanges_data();
    void clockChanges();
    void withoutCorrectionTheClockNeverJumps();
    void mergedFileKeepsEachPartAtItsTime();
    void mergedPartsOutOfTimeOrder();
    void calibrationPointsAreUnsigned();
    void partAfterTheYear9999();
    void lastHoursOfTheYear9999_data();
    void lastHoursOfTheYear9999();
    void everyPointAfterTheYear9999();
    void headerOfTheMeasurement_data();
    void headerOfTheMeasurement();
    void fieldsWithSeparatorsAreQuoted();
    void textCellsNeverStartAFormula_data();
    void textCellsNeverStartAFormula();
    void namesFromTheDeviceAreNoFormulas();
    void titleize_data();
    void titleize();
    void safeName_data();
    void safeName();
    void exportErrors();
    void exportsInOneSecondKeepEachOther_data();
    void exportsInOneSecondKeepEachOther();
    void fullDiskNamesTheReason_data();
    void fullDiskNamesTheReason();
    void cancelKeepsOnlyFinishedFiles_data();
    void cancelKeepsOnlyFinishedFiles();
    void writeRowsIntoAString();
    void timeFormatMatchesQt_data();
    void timeFormatMatchesQt();

private:
    // Writes <root>/<folder>/<name>.bin with the stream, and the header as <name>.vek unless
    // vekName says otherwise (empty: no header at all).
    QString writeMeasurement(const QString &folder, const QByteArray &stream,
                             const GsmReadDataBuilder &header = exampleHeader(), const QString &name = QString(),
                             const QString &vekName = QStringLiteral("own"));
    QString exampleBin();
    CsvExportOptions options() const;
    QStringList csvFiles() const;
    // Lines of the single CSV file of the export folder; checks the BOM.
    QStringList exportedLines();

    std::unique_ptr<QTemporaryDir> m_dir;
    // The export folder. init() sets the path but does not create the folder, so most tests also
    // check that the exporter makes it.
    QString m_out;
};

void TestCsvExporter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_out = m_dir->filePath(QStringLiteral("out"));
}

// Removes inputs and exports after each test, also after one that failed, so no CSV file reaches
// the count of the next test.
void TestCsvExporter::cleanup()
{
    m_dir.reset();
}

// Without a name the file is called Data - 05-03-2024_14-07-09. A test that puts two measurements
// into one folder must name the second, or it overwrites the first. The returned path is the .bin,
// ready to pass to the exporter.
QString TestCsvExporter::writeMeasurement(const QString &folder, const QByteArray &stream,
                                          const GsmReadDataBuilder &header, const QString &name, const QString &vekName)
{
    const QString dir = m_dir->filePath(folder);
    QDir().mkpath(dir);
    const QString base = dir + QStringLiteral("/") + (name.isEmpty() ? QStringLiteral("Data - ") + kStamp : name);
    if (vekName == QLatin1String("own"))
        header.writeVek(base + QStringLiteral(".vek"));
    else if (!vekName.isEmpty())
        header.writeVek(dir + QStringLiteral("/") + vekName);
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream);
    return base + QStringLiteral(".bin");
}

// Start and end record lie 4 s apart, so this measurement gives five rows on the default grid.
// Several tests count on that number.
QString TestCsvExporter::exampleBin()
{
    MeasurementStreamBuilder s;
    s.start(at(2024, 3, 5, 14, 7, 9)).bytes(hex("59645D4C80026134")).end(at(2024, 3, 5, 14, 7, 13));
    return writeMeasurement(kChannelFolder, s.data());
}

// Sets nothing but the folder. The tests show what the defaults mean: one shared file, a row per
// second, a decimal point and no clock correction.
CsvExportOptions TestCsvExporter::options() const
{
    CsvExportOptions o;
    o.exportPath = m_out;
    return o;
}

// Lists hidden files too, so a temporary file left by the exporter is counted. A folder that does
// not exist gives an empty list.
QStringList TestCsvExporter::csvFiles() const
{
    return QDir(m_out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// QCOMPARE and QVERIFY return without a value and so cannot be used here. Problems come back as an
// empty list or a marker line instead, which then fails the comparison in the test.
QStringList TestCsvExporter::exportedLines()
{
    const QStringList files = csvFiles();
    if (files.size() != 1) {
        qWarning("expected one file, found %lld", qlonglong(files.size()));
        return {};
    }
    QFile f(QDir(m_out).filePath(files.first()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    // The three bytes are the UTF-8 byte order mark. A carriage return anywhere fails as well,
    // since rows must end in a bare line feed.
    if (!all.startsWith("\xEF\xBB\xBF") || all.contains('\r'))
        return {QStringLiteral("<no BOM or CR line ends>")};
    // The byte order mark is cut off first, or it would stick to the first date. The line feed
    // after the last row makes split() add an empty entry, which is removed below.
    QStringList lines = QString::fromUtf8(all.mid(3)).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestCsvExporter::writesTheExampleMeasurement()
{
    const QString bin = exampleBin();
    QCOMPARE(CsvExporter::exportReadouts({bin}, options()), QString());
    const QStringList files = csvFiles();
    QCOMPARE(files.size(), 1);
    // The stamp in the name is the moment of the export, so its shape can be checked but not its
    // value.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d_all_readings\\.csv$"))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    // One row per second from the start to the end record, both included. A second without a
    // sample of its own repeats the value before it, as 14:07:11 and 14:07:13 do.
    const QStringList expected = {
        QStringLiteral("2024.03.05 14:07:09.000;21.50000000;Hall 2;Temperature"),
        QStringLiteral("2024.03.05 14:07:10.000;22.50000000;Hall 2;Temperature"),
        QStringLiteral("2024.03.05 14:07:11.000;22.50000000;Hall 2;Temperature"),
        QStringLiteral("2024.03.05 14:07:12.000;23.50000000;Hall 2;Temperature"),
        QStringLiteral("2024.03.05 14:07:13.000;23.50000000;Hall 2;Temperature"),
    };
    QCOMPARE(exportedLines(), expected);
    // A file listed twice counts twice: 5 + 5 rows.
    QCOMPARE(CsvExporter::estimateRows({bin, bin}, options()), qint64(10));
}

void TestCsvExporter::decimalCommaAndSeparateFiles()
{
    const QString bin = exampleBin();
    CsvExportOptions o = options();
    // This changes the mark inside numbers. The field separator stays a semicolon, so 21,50000000
    // needs no quotes.
    o.decimalComma = 1;
    o.sharedFile = 0;
    o.allReadouts = 1;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    const QStringList files = csvFiles();
    QCOMPARE(files.size(), 1);
    // A separate file adds the device, the channel and the measurement's own file name to the
    // prefix, which tells the files of one export apart.
    const QRegularExpression name(QStringLiteral(
        "^\\d{4}\\.\\d\\d\\.\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d_all_readings_Hall 2_Temperature_Data - 05-03-2024_14-07-09\\.csv$"));
    QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));
    const QStringList lines = exportedLines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("2024.03.05 14:07:09.000;21,50000000;Hall 2;Temperature"));

    // Clears the first export so that csvFiles() finds just the second one. The exporter has to
    // create the folder again.
    QDir(m_out).removeRecursively();
    o.allReadouts = 0;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    QVERIFY2(csvFiles().value(0).contains(QLatin1String("_selected_readings_Hall 2_")), qPrintable(csvFiles().value(0)));
}

void TestCsvExporter::gridAndRange_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("grid");
    QTest::addColumn<int>("unit");
    // The expected first rows, without date and names. A case may list fewer than it produces;
    // rowCount holds the full number.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("rowCount");

    const QDateTime t0 = at(2024, 3, 5, 14, 7, 9);
    // Returns a new builder each time, so the records of one case cannot run into the next.
    const auto start = [&] {
        MeasurementStreamBuilder s;
        s.start(t0);
        return s;
    };
    // A gap of n puts the next sample n intervals after the sample before it, or after the start
    // if there is none. Here the first sample lies at start + 2 s, and the two rows before it have
    // no value and show a minus.
    QTest::newRow("leading gap") << start().shortGap(2).sample(rawOf(21500)).sample(rawOf(22500)).end(t0.addSecs(4)).data()
                                 << 1 << 1
                                 << QStringList{QStringLiteral("14:07:09.000;-"), QStringLiteral("14:07:10.000;-"),
                                                QStringLiteral("14:07:11.000;21.50000000"),
                                                QStringLiteral("14:07:12.000;22.50000000"),
                                                QStringLiteral("14:07:13.000;22.50000000")}
                                 << 5;
    // Without an end record the last sample closes the range: three samples, three rows. Raw 0 is
    // a valid reading and gives -1.38400000.
    QTest::newRow("no end record") << start().samples({rawOf(21500), rawOf(22500), rawOf(-1384)}).data() << 1 << 1
                                   << QStringList{QStringLiteral("14:07:09.000;21.50000000"),
                                                  QStringLiteral("14:07:10.000;22.50000000"),
                                                  QStringLiteral("14:07:11.000;-1.38400000")}
                                   << 3;
    // One sample at the start and an end 3 s later: the value is carried on to the end, which
    // makes four rows.
    QTest::newRow("end after the last sample")
        << start().sample(rawOf(21500)).end(t0.addSecs(3)).data() << 1 << 1
        << QStringList{QStringLiteral("14:07:09.000;21.50000000"), QStringLiteral("14:07:10.000;21.50000000"),
                       QStringLiteral("14:07:11.000;21.50000000"), QStringLiteral("14:07:12.000;21.50000000")}
        << 4;
    // The second sample comes 1000 s after the start, at 14:23:49. The rows at 0, 900 and 1800 s
    // therefore read 1, 1 and 2; the next one, at 14:52:09, lies after the end. The grid counts
    // from the start and is not rounded to full quarters of an hour.
    QTest::newRow("15 min grid from the exact start")
        << start().sample(rawOf(1000)).shortGap(1000).sample(rawOf(2000)).end(at(2024, 3, 5, 14, 40, 0)).data() << 15
        << 2
        << QStringList{QStringLiteral("14:07:09.000;1.00000000"), QStringLiteral("14:22:09.000;1.00000000"),
                       QStringLiteral("14:37:09.000;2.00000000")}
        << 3;
    // The end belongs to the range, so one row remains. The second sample, one second later, lies
    // behind it.
    QTest::newRow("start equals end") << start().samples({rawOf(1000), rawOf(2000)}).end(t0).data() << 1 << 1
                                      << QStringList{QStringLiteral("14:07:09.000;1.00000000")} << 1;
    // One second in steps of 1 ms gives 1000 steps and, with both ends, 1001 rows.
    QTest::newRow("grid 0 means 1 ms") << start().sample(rawOf(1000)).end(t0.addSecs(1)).data() << 0 << 1
                                       << QStringList{QStringLiteral("14:07:09.000;1.00000000"),
                                                      QStringLiteral("14:07:09.001;1.00000000")}
                                       << 1001;
    // 0x1FFFFFFF seconds are about 17 years, so the second sample lies far behind the end. Days 0,
    // 1, 2 and 3 give four rows with the first value, of which two are listed.
    QTest::newRow("grid in days, long gap") << start().sample(rawOf(1000)).longGap(0x1FFFFFFF).sample(rawOf(2000)).end(t0.addDays(3)).data()
                                            << 1 << 4
                                            << QStringList{QStringLiteral("14:07:09.000;1.00000000"),
                                                           QStringLiteral("14:07:09.000;1.00000000")}
                                            << 4;
}

void TestCsvExporter::gridAndRange()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, grid);
    QFETCH(int, unit);
    QFETCH(QStringList, rows);
    QFETCH(int, rowCount);
    const QString bin = writeMeasurement(kChannelFolder, stream);
    CsvExportOptions o = options();
    o.timeGrid = grid;
    o.timeUnit = unit;
    // The estimate must match the exported number exactly, rows without a value included, since
    // both are compared with the same rowCount.
    QCOMPARE(CsvExporter::estimateRows({bin}, o), qint64(rowCount));
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    const QStringList lines = exportedLines();
    QCOMPARE(lines.size(), rowCount);
    for (int i = 0; i < rows.size(); ++i) {
        const QString line = lines.at(i);
        // The first 11 characters are the date and a space. The cut ends before the device field,
        // which leaves time and value.
        QCOMPARE(line.mid(11, line.indexOf(QLatin1String(";Hall")) - 11), rows.at(i));
        QVERIFY(line.endsWith(QLatin1String(";Hall 2;Temperature")));
    }
}

void TestCsvExporter::failingMeasurements_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("header");
    // The warning expected in the log, without the file path. Empty means that the test expects
    // none.
    QTest::addColumn<QString>("warning");

    const QDateTime t0 = at(2024, 3, 5, 14, 7, 9);
    const QByteArray good = exampleHeader().bytes();
    QTest::newRow("end before start") << MeasurementStreamBuilder().end(t0.addSecs(-1)).start(t0).sample(rawOf(1)).data() << good << QString();
    // The end record reads one second before the start, so there is no range to fill with rows.
    QTest::newRow("end record earlier in time")
        << MeasurementStreamBuilder().start(t0).sample(rawOf(1)).end(t0.addSecs(-1)).data() << good << QString();
    QTest::newRow("no start record") << MeasurementStreamBuilder().sample(1).ramp(40, 1).end(t0).data() << good << QString();
    // The 30th of February goes in as plain numbers, because a QDateTime cannot hold it.
    QTest::newRow("invalid start date")
        << MeasurementStreamBuilder().block(MeasurementStreamBuilder::protokollBlock(1, 2024, 2, 30, 10, 0, 0)).ramp(5, 1).data()
        << good << QString();
    // Start and end alone give no value, and neither do the gaps in the next case. Such a
    // measurement fails; it is not exported as rows of minus signs.
    QTest::newRow("no sample bytes") << MeasurementStreamBuilder().start(t0).end(t0).data() << good << QString();
    QTest::newRow("only gaps") << MeasurementStreamBuilder().start(t0).shortGap(3).longGap(5).end(t0.addSecs(9)).data() << good << QString();
    QTest::newRow("too short") << hex("F001001C") << good << QString();
    // With an interval of 0 the samples would have no distance in time, so the header is refused
    // although it can be read.
    QTest::newRow("interval 0") << MeasurementStreamBuilder().start(t0).sample(1).data()
                                << exampleHeader().rate(0, 1).bytes() << QString();
    QTest::newRow("unreadable header") << MeasurementStreamBuilder().start(t0).sample(1).data()
                                       << exampleHeader().signature(0x12, 0x34).bytes()
                                       << QStringLiteral("File format not recognized (first bytes: 12 34)");
    // For an empty array the test writes no .vek, and the folder has no DeviceParams.vek to fall
    // back on.
    QTest::newRow("no header at all") << MeasurementStreamBuilder().start(t0).sample(1).data() << QByteArray() << QString();
}

void TestCsvExporter::failingMeasurements()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, header);
    QFETCH(QString, warning);
    // Lies in another channel folder than the failing measurement, so the header of one cannot
    // serve the other.
    const QString good = exampleBin();
    const QString dir = m_dir->filePath(QStringLiteral("P/1 (x)/Channel 1 (y)"));
    QDir().mkpath(dir);
    const QString bin = dir + QStringLiteral("/Data - 01-01-2024_00-00-00.bin");
    GsmReadDataBuilder::writeFile(bin, stream);
    if (!header.isEmpty())
        GsmReadDataBuilder::writeFile(dir + QStringLiteral("/Data - 01-01-2024_00-00-00.vek"), header);
    // ignoreMessage does more than silence the warning: the test fails if the message does not
    // come exactly like this.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(warning + QStringLiteral(" file ") + dir + QStringLiteral("/Data - 01-01-2024_00-00-00.vek")));
    // The good measurement stands before and after the failing one. Ten rows would mean that the
    // export went on after the failure; it stops at the first one and names that file.
    QCOMPARE(CsvExporter::exportReadouts({good, bin, good}, options()), QStringLiteral("Failed to export: ") + bin);
    // The rows of the measurement before stay; nothing of the failing one or those after.
    QCOMPARE(exportedLines().size(), 5);
}

void TestCsvExporter::clockChanges_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("rows");

    // The clock jumps from 02:00 to 03:00. The end reads 03:00:01, but just 3 s have passed since
    // 01:59:58, so the four samples give four rows.
    MeasurementStreamBuilder spring;
    spring.start(at(2024, 3, 31, 1, 59, 58)).ramp(4, 1384, 1000).end(at(2024, 3, 31, 3, 0, 1));
    QTest::newRow("summer time starts") << spring.data()
                                        << QStringList{QStringLiteral("2024.03.31 01:59:58.000;0.00000000"),
                                                       QStringLiteral("2024.03.31 01:59:59.000;1.00000000"),
                                                       QStringLiteral("2024.03.31 03:00:00.000;2.00000000"),
                                                       QStringLiteral("2024.03.31 03:00:01.000;3.00000000")};
    // The clock goes back from 03:00 to 02:00, so the third row reads earlier than the second
    // although it is later. Rows follow elapsed time, not the reading of the clock.
    MeasurementStreamBuilder autumn;
    autumn.start(at(2024, 10, 27, 2, 59, 58)).ramp(4, 1384, 1000);
    QTest::newRow("summer time ends") << autumn.data()
                                      << QStringList{QStringLiteral("2024.10.27 02:59:58.000;0.00000000"),
                                                     QStringLiteral("2024.10.27 02:59:59.000;1.00000000"),
                                                     QStringLiteral("2024.10.27 02:00:00.000;2.00000000"),
                                                     QStringLiteral("2024.10.27 02:00:01.000;3.00000000")};
    // 02:30 does not exist on this day. The record is built from plain numbers, since a local
    // QDateTime could not keep that reading, and the exporter moves it one hour ahead.
    MeasurementStreamBuilder gap;
    gap.block(MeasurementStreamBuilder::protokollBlock(1, 2024, 3, 31, 2, 30, 0)).sample(1384);
    QTest::newRow("start inside the gap") << gap.data() << QStringList{QStringLiteral("2024.03.31 03:30:00.000;0.00000000")};
    // Both readings occur twice that night. If the end were taken after the change, it would lie
    // 3602 s behind the start and give 3603 rows; the sample of 1.0 at 3599 s would then show up
    // among them.
    MeasurementStreamBuilder repeated;
    repeated.block(MeasurementStreamBuilder::protokollBlock(1, 2024, 10, 27, 2, 30, 0))
        .sample(1384)
        .shortGap(3599)
        .sample(2384)
        .block(MeasurementStreamBuilder::protokollBlock(2, 2024, 10, 27, 2, 30, 2));
    // The end reading 02:30:02 is taken before the change as well: two rows after the start.
    QTest::newRow("start and end in the repeated hour")
        << repeated.data()
        << QStringList{QStringLiteral("2024.10.27 02:30:00.000;0.00000000"),
                       QStringLiteral("2024.10.27 02:30:01.000;0.00000000"),
                       QStringLiteral("2024.10.27 02:30:02.000;0.00000000")};
}

void TestCsvExporter::clockChanges()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, rows);
    // Both at() and the correction depend on the zone of the process. In another zone the rows
    // would differ, so this check fails first and names the reason.
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    const QString bin = writeMeasurement(kChannelFolder, stream);
    CsvExportOptions o = options();
    o.dstCorrection = true;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    QStringList lines = exportedLines();
    // Cuts the two name fields but keeps the date and the full hour, where a clock change would
    // show.
    for (QString &line : lines)
        line.chop(QStringLiteral(";Hall 2;Temperature").size());
    QCOMPARE(lines, rows);
}

void TestCsvExporter::withoutCorrectionTheClockNeverJumps()
{
    MeasurementStreamBuilder s;
    s.start(at(2024, 3, 31, 1, 59, 58)).ramp(4, 1384, 1000).end(at(2024, 3, 31, 3, 0, 1));
    MeasurementStreamBuilder a;
    a.start(at(2024, 10, 27, 2, 59, 58)).ramp(4, 1384, 1000).end(at(2024, 10, 27, 3, 0, 2));
    const QString spring = writeMeasurement(kChannelFolder, s.data());
    // Needs a name of its own, because it goes into the same folder as the spring measurement.
    const QString autumn = writeMeasurement(kChannelFolder, a.data(), exampleHeader(), QStringLiteral("Data - 27-10-2024_02-59-58"));
    QCOMPARE(CsvExporter::exportReadouts({spring, autumn}, options()), QString());
    const QStringList lines = exportedLines();
    // Read without correction, 01:59:58 to 03:00:01 is 3603 s and gives 3604 rows; the autumn part
    // is 4 s long and gives 5. So the second measurement starts at index 3604.
    QCOMPARE(lines.size(), 3604 + 5);
    QCOMPARE(lines.at(2).left(23), QStringLiteral("2024.03.31 02:00:00.000"));
    QCOMPARE(lines.at(3604).left(23), QStringLiteral("2024.10.27 02:59:58.000"));
    QCOMPARE(lines.last().left(23), QStringLiteral("2024.10.27 03:00:02.000"));
    qint64 previous = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // Parsed as UTC, because 02:00:00 on this day is no valid local time in this zone, while
        // UTC has neither gaps nor repeated hours.
        const QDateTime utc(QDate::fromString(lines.at(i).left(10), QStringLiteral("yyyy.MM.dd")),
                            QTime::fromString(lines.at(i).mid(11, 12), QStringLiteral("HH:mm:ss.zzz")), Qt::UTC);
        QVERIFY(utc.isValid());
        // Row 0 has no row before it, and row 3604 begins the second measurement. Between other
        // neighbours exactly one second must pass.
        if (i != 0 && i != 3604)
            QCOMPARE(utc.toMSecsSinceEpoch() - previous, qint64(1000));
        previous = utc.toMSecsSinceEpoch();
    }
}

void TestCsvExporter::mergedFileKeepsEachPartAtItsTime()
{
    // Two parts in one stream, at 10:00:00 to 10:00:01 and 10:00:05 to 10:00:09. The seconds 02 to
    // 04 between them carry on the 2.0 of the first part. In the second part the gap of 3 puts 4.0
    // at 08, and the other block takes no time, so 5.0 follows at 09.
    MeasurementStreamBuilder s;
    s.start(at(2024, 5, 1, 10, 0, 0))
        .samples({rawOf(1000), rawOf(2000)})
        .end(at(2024, 5, 1, 10, 0, 1))
        .start(at(2024, 5, 1, 10, 0, 5))
        .sample(rawOf(3000))
        .longGap(3)
        .sample(rawOf(4000))
        .otherBlock(7, 6)
        .sample(rawOf(5000))
        .end(at(2024, 5, 1, 10, 0, 9));
    const QString bin = writeMeasurement(kChannelFolder, s.data(), exampleHeader(),
                                         QStringLiteral("Data - 01-05-2024_10-00-00_Merged"), QStringLiteral("DeviceParams.vek"));
    QCOMPARE(CsvExporter::exportReadouts({bin}, options()), QString());
    QStringList lines = exportedLines();
    // Drops the 17 characters of 2024.05.01 10:00: so that seconds and value remain.
    for (QString &line : lines)
        line = line.mid(17, line.indexOf(QLatin1String(";Hall")) - 17);
    const QStringList expected = {QStringLiteral("00.000;1.00000000"), QStringLiteral("01.000;2.00000000"),
                                  QStringLiteral("02.000;2.00000000"), QStringLiteral("03.000;2.00000000"),
                                  QStringLiteral("04.000;2.00000000"), QStringLiteral("05.000;3.00000000"),
                                  QStringLiteral("06.000;3.00000000"), QStringLiteral("07.000;3.00000000"),
                                  QStringLiteral("08.000;4.00000000"), QStringLiteral("09.000;5.00000000")};
    QCOMPARE(lines, expected);
}

void TestCsvExporter::calibrationPointsAreUnsigned()
{
    MeasurementStreamBuilder s;
    s.start(at(2024, 5, 1, 10, 0, 0)).samples({16384, 31384}).end(at(2024, 5, 1, 10, 0, 1));
    GsmReadDataBuilder header = exampleHeader();
    // The highest 32-bit number, in thousandths: raw 31384 reads 4294967.295, and raw 16384, half
    // of the 30000 steps above 1384, reads half of that. Taken as a signed number, the upper point
    // would be -1.
    header.unitCode(0).calibration(0, 0xFFFFFFFFu);
    const QString bin = writeMeasurement(kChannelFolder, s.data(), header);
    QCOMPARE(CsvExporter::exportReadouts({bin}, options()), QString());
    QStringList lines = exportedLines();
    for (QString &line : lines)
        line = line.mid(17, line.indexOf(QLatin1String(";Hall")) - 17);
    QCOMPARE(lines, (QStringList{QStringLiteral("00.000;2147483.64750000"), QStringLiteral("01.000;4294967.29500000")}));
}

void TestCsvExporter::partAfterTheYear9999()
{
    // 1100 intervals of 65,535 h pass the year 9999; the next part's start record brings the
    // time back, so that part is exported; the point in between is left out and counted.
    MeasurementStreamBuilder s;
    s.start(at(2024, 5, 1, 10, 0, 0))
        .sample(rawOf(1000))
        .longGap(1100)
        .sample(rawOf(2000))
        .start(at(2024, 5, 1, 10, 0, 5))
        .sample(rawOf(3000))
        .end(at(2024, 5, 1, 10, 0, 9));
    GsmReadDataBuilder header = exampleHeader();
    // One interval is now 65,535 h, about 7.5 years. 1100 of them are more than 8,000 years, which
    // takes the second sample past the year 9999.
    header.rate(65535, 3);
    const QString bin = writeMeasurement(kChannelFolder, s.data(), header,
                                         QStringLiteral("Data - 01-05-2024_10-00-00_Merged"), QStringLiteral("DeviceParams.vek"));
    // Starts at -1, which is no possible count, so the comparison shows that the exporter has set
    // it.
    qint64 leftOut = -1;
    QCOMPARE(CsvExporter::exportReadouts({bin}, options(), {}, &leftOut), QString());
    QCOMPARE(leftOut, qint64(1));
    QStringList lines = exportedLines();
    for (QString &line : lines)
        line = line.mid(17, line.indexOf(QLatin1String(";Hall")) - 17);
    QCOMPARE(lines.size(), 10);
    // The left-out point had the value 2.0, which appears nowhere. The first part's 1.0 is carried
    // on until the second part starts at 05.
    QCOMPARE(lines.at(4), QStringLiteral("04.000;1.00000000"));
    QCOMPARE(lines.at(5), QStringLiteral("05.000;3.00000000"));
    QCOMPARE(lines.at(9), QStringLiteral("09.000;3.00000000"));
}

void TestCsvExporter::lastHoursOfTheYear9999_data()
{
    QTest::addColumn<bool>("correction");
    QTest::addColumn<QDateTime>("firstSample");
    QTest::addColumn<qint64>("leftOut");
    QTest::addColumn<QString>("firstLine");

    // Local clocks run up to 14 h ahead of UTC: with the zone correction the export stops where
    // the year 9999 ends in every zone; in UTC it ends at midnight.
    const auto utc = [](int h, int mi, int sec) { return QDateTime(QDate(9999, 12, 31), QTime(h, mi, sec), Qt::UTC); };
    QTest::newRow("UTC, the last hours") << false << utc(22, 0, 0) << qint64(0) << "9999.12.31 22:00:00";
    // The three samples lie at 23:59:58, 23:59:59 and midnight. The last one belongs to the year
    // 10000 and is left out.
    QTest::newRow("UTC, at midnight") << false << utc(23, 59, 58) << qint64(1) << "9999.12.31 23:59:58";
    // The limit lies at 10:00:00 UTC, so the samples at 09:59:58 and 09:59:59 stay and the third
    // is left out. The row shows 10:59:58, because the zone is one hour ahead in winter.
    QTest::newRow("local time, 14 h before midnight UTC") << true << utc(9, 59, 58) << qint64(1) << "9999.12.31 10:59:58";
}

void TestCsvExporter::lastHoursOfTheYear9999()
{
    QFETCH(bool, correction);
    QFETCH(QDateTime, firstSample);
    QFETCH(qint64, leftOut);
    QFETCH(QString, firstLine);
    QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    // Records carry years up to 2099 only: long gaps of one-second steps lead to the first
    // sample, and a grid of whole days from the start puts the second row on it.
    const QDateTime startUtc(QDate(2024, 5, 1), firstSample.time(), Qt::UTC);
    // With the correction the record is read as local time, without it as it stands. The
    // conversion makes both ways end at the same moment in UTC.
    const QDateTime start = correction ? startUtc.toLocalTime() : startUtc;
    qint64 seconds = startUtc.secsTo(firstSample);
    MeasurementStreamBuilder s;
    s.start(start);
    constexpr qint64 kLongest = 0x1FFFFFFF; // the longest gap a 4-byte gap record holds
    // Gap records that follow each other add up, so a distance of almost 8,000 years is split into
    // pieces of the longest length and a rest.
    for (; seconds > kLongest; seconds -= kLongest)
        s.longGap(quint32(kLongest));
    s.longGap(quint32(seconds)).samples({rawOf(1000), rawOf(2000), rawOf(3000)});
    const QString bin = writeMeasurement(kChannelFolder, s.data());
    CsvExportOptions o = options();
    o.dstCorrection = correction;
    // The number of days is a whole one, since the start has the same time of day as the first
    // sample. It is about 2.9 million, which fits into qint32.
    o.timeGrid = qint32(startUtc.daysTo(firstSample));
    o.timeUnit = 4;
    qint64 counted = -1;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o, {}, &counted), QString());
    QCOMPARE(counted, leftOut);
    const QStringList lines = exportedLines();
    // The start and the first sample. A third row would lie a whole grid step later, far behind
    // the last sample.
    QCOMPARE(lines.size(), 2);
    // 28 characters reach from the date to the second decimal of the value, enough to tell the
    // samples apart.
    QCOMPARE(lines.last().left(28), firstLine + QStringLiteral(".000;1.00"));
}

void TestCsvExporter::everyPointAfterTheYear9999()
{
    // The gap before the first sample already passes the year 9999: nothing is left to export,
    // and the count of the points left out says why.
    MeasurementStreamBuilder s;
    s.start(at(2024, 5, 1, 10, 0, 0)).longGap(1100).samples({rawOf(1000), rawOf(2000)});
    GsmReadDataBuilder header = exampleHeader();
    header.rate(65535, 3);
    const QString bin = writeMeasurement(kChannelFolder, s.data(), header);
    qint64 leftOut = -1;
    // The count is set although the export fails, so a caller can explain the failure.
    QCOMPARE(CsvExporter::exportReadouts({bin}, options(), {}, &leftOut), QStringLiteral("Failed to export: ") + bin);
    QCOMPARE(leftOut, qint64(2));
}

void TestCsvExporter::mergedPartsOutOfTimeOrder()
{
    // The later part begins earlier: points are put in time order, equal times in stream order.
    MeasurementStreamBuilder s;
    // The range starts at the first start record, 10:00:02. The first part has a sample there with
    // 1.0, and so has the second part with 5.0; the one later in the stream wins. The first part's
    // 2.0 at 10:00:03 then holds until the end at 10:00:04.
    s.start(at(2024, 5, 1, 10, 0, 2))
        .samples({rawOf(1000), rawOf(2000)})
        .end(at(2024, 5, 1, 10, 0, 3))
        .start(at(2024, 5, 1, 10, 0, 0))
        .samples({rawOf(3000), rawOf(4000), rawOf(5000)})
        .end(at(2024, 5, 1, 10, 0, 4));
    const QString bin = writeMeasurement(kChannelFolder, s.data());
    QCOMPARE(CsvExporter::exportReadouts({bin}, options()), QString());
    QStringList lines = exportedLines();
    for (QString &line : lines)
        line = line.mid(17, line.indexOf(QLatin1String(";Hall")) - 17);
    QCOMPARE(lines, (QStringList{QStringLiteral("02.000;5.00000000"), QStringLiteral("03.000;2.00000000"),
                                 QStringLiteral("04.000;2.00000000")}));
    // Reading keeps the points at 10:00:00 and 10:00:01 too. They lie before the range and give no
    // rows, but they count as points.
    const CsvMeasurement m = CsvExporter::readMeasurement(bin, options(), false);
    QVERIFY(m.ok);
    QCOMPARE(m.pointCount, qint64(5));
    QCOMPARE(m.points.size(), size_t(5));
}

void TestCsvExporter::headerOfTheMeasurement_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("other");
    QTest::addColumn<bool>("deviceParams");
    QTest::addColumn<QString>("value");

    QTest::newRow("own snapshot first") << true << true << true << QStringLiteral("1.00000000");
    // Without its own .vek the measurement takes the folder's DeviceParams.vek. The value 2.0
    // would mean that the header of the other measurement was used, and no case expects it.
    QTest::newRow("another measurement's is never used") << false << true << true << QStringLiteral("3.00000000");
    // The foreign snapshot is no substitute, so the export fails rather than write wrong values.
    QTest::newRow("only another measurement's") << false << true << false << QString();
}

void TestCsvExporter::headerOfTheMeasurement()
{
    QFETCH(bool, own);
    QFETCH(bool, other);
    QFETCH(bool, deviceParams);
    QFETCH(QString, value);
    const QString dir = m_dir->filePath(kChannelFolder);
    QDir().mkpath(dir);
    // The same raw value reads 1, 2 or 3 with the three headers.
    if (own)
        exampleHeader().calibration(0, 30000).writeVek(dir + QStringLiteral("/Data - ") + kStamp + QStringLiteral(".vek"));
    if (other)
        exampleHeader().calibration(0, 60000).writeVek(dir + QStringLiteral("/Data - 01-01-2020_00-00-00.vek"));
    if (deviceParams)
        exampleHeader().calibration(0, 90000).writeDeviceParams(dir);
    MeasurementStreamBuilder s;
    s.start(at(2024, 3, 5, 14, 7, 9)).sample(rawOf(1000));
    // The last empty argument keeps writeMeasurement() from adding a header, so the folder holds
    // just those chosen by the case.
    const QString bin = writeMeasurement(kChannelFolder, s.data(), exampleHeader(), QString(), QString());
    const QString result = CsvExporter::exportReadouts({bin}, options());
    if (value.isEmpty()) {
        QCOMPARE(result, QStringLiteral("Failed to export: ") + bin);
        return;
    }
    QCOMPARE(result, QString());
    QCOMPARE(exportedLines(), QStringList{QStringLiteral("2024.03.05 14:07:09.000;") + value + QStringLiteral(";Hall 2;Temperature")});
}

void TestCsvExporter::fieldsWithSeparatorsAreQuoted()
{
    MeasurementStreamBuilder s;
    s.start(at(2024, 3, 5, 14, 7, 9)).sample(rawOf(1000));
    // The device name holds a semicolon and double quotes, the channel name a vertical bar. In the
    // row the first is quoted with its quotes doubled; the bar needs nothing.
    const QString bin = writeMeasurement(QStringLiteral("P/4711 (hall; \"2\")/Channel 3 (Temp|x)"), s.data());
    CsvExportOptions o = options();
    o.sharedFile = 0;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    QCOMPARE(exportedLines(),
             QStringList{QStringLiteral("2024.03.05 14:07:09.000;1.00000000;\"Hall; \"\"2\"\"\";Temp|x")});
    // File names follow other rules: quotes and bar turn into underscores, while the semicolon may
    // stay. The two underscores before Temp are the replaced quote and the separator.
    QVERIFY2(csvFiles().value(0).endsWith(QLatin1String("_all_readings_Hall; _2__Temp_x_Data - 05-03-2024_14-07-09.csv")),
             qPrintable(csvFiles().value(0)));
    QCOMPARE(CsvExporter::csvField(QStringLiteral("a\nb")), QStringLiteral("\"a\nb\""));
    QCOMPARE(CsvExporter::csvField(QStringLiteral("a\rb")), QStringLiteral("\"a\rb\""));
    // A comma is no separator here, so it does not lead to quotes.
    QCOMPARE(CsvExporter::csvField(QStringLiteral("plain, text")), QStringLiteral("plain, text"));
}

void TestCsvExporter::textCellsNeverStartAFormula_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("equals") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
    QTest::newRow("plus command") << QStringLiteral("+cmd|' -C calc'!A0") << QStringLiteral("'+cmd|' -C calc'!A0");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
    // The apostrophe goes in first and the quotes around it after, so a spreadsheet that takes off
    // the quotes still finds the apostrophe at the start of the cell.
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    QTest::newRow("formula with separator") << QStringLiteral("=A1;\"x\"") << QStringLiteral("\"'=A1;\"\"x\"\"\"");
    // The minus for a missing value in the value column stays bare, as the leading gap case shows.
    // The apostrophe is for text cells.
    QTest::newRow("lone minus") << QStringLiteral("-") << QStringLiteral("'-");
    QTest::newRow("minus infinity") << QStringLiteral("-inf") << QStringLiteral("'-inf");
    // Numbers stay numbers.
    QTest::newRow("negative number") << QStringLiteral("-12.5") << QStringLiteral("-12.5");
    // A comma as decimal mark counts as a number too, so the sign in front does not bring an
    // apostrophe.
    QTest::newRow("signed comma number") << QStringLiteral("+3,25") << QStringLiteral("+3,25");
    QTest::newRow("exponent") << QStringLiteral("-1e-3") << QStringLiteral("-1e-3");
    QTest::newRow("inner equals") << QStringLiteral("a=b") << QStringLiteral("a=b");
    QTest::newRow("empty") << QString() << QString();
}

void TestCsvExporter::textCellsNeverStartAFormula()
{
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(CsvExporter::csvField(text), field);
}

void TestCsvExporter::namesFromTheDeviceAreNoFormulas()
{
    MeasurementStreamBuilder s;
    s.start(at(2024, 3, 5, 14, 7, 9)).sample(rawOf(1000)).sample(rawOf(2000));
    // Both names come from folder names, so this follows the text through titleize() and
    // csvField() into the finished rows.
    const QString bin = writeMeasurement(QStringLiteral("P/4711 (=1+2)/Channel 3 (+cmd|' -C calc'!A0)"), s.data());
    QCOMPARE(CsvExporter::exportReadouts({bin}, options()), QString());
    const QStringList lines = exportedLines();
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QVERIFY2(line.endsWith(QLatin1String(";'=1+2;'+cmd|' -C calc'!A0")), qPrintable(line));
}

void TestCsvExporter::titleize_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    QTest::newRow("channel") << QStringLiteral("Channel 3 (Temperature)") << QStringLiteral("Temperature");
    QTest::newRow("device") << QStringLiteral("4711 (hall 2)") << QStringLiteral("Hall 2");
    QTest::newRow("test ending") << QStringLiteral("12 (line test)") << QStringLiteral("Line Test");
    QTest::newRow("only test") << QStringLiteral("(test)") << QStringLiteral("Test");
    // Empty parentheses give an empty title, not the whole folder name as for a name without
    // parentheses.
    QTest::newRow("empty parentheses") << QStringLiteral("Channel 5 ()") << QString();
    QTest::newRow("no parentheses") << QStringLiteral("logs") << QStringLiteral("Logs");
    // The text of the last pair is used and its outer spaces are cut off.
    QTest::newRow("last pair counts") << QStringLiteral("a (b) c ( d ) ") << QStringLiteral("D");
    // The last opening parenthesis has no closing one after it, so there is no pair. The whole
    // name is trimmed and begins with a capital.
    QTest::newRow("closing before opening") << QStringLiteral(" x) (y ") << QStringLiteral("X) (y");
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
}

void TestCsvExporter::titleize()
{
    QFETCH(QString, folder);
    QFETCH(QString, title);
    // The leading colons are needed: inside the class the plain name means this test method, which
    // hides the free function.
    QCOMPARE(::titleize(folder), title);
}

void TestCsvExporter::safeName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("all replaced") << QStringLiteral("a\"b*c/d:e<f>g?h\\i|j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
    QTest::newRow("spaces stay inside") << QStringLiteral("  Hall 2  ") << QStringLiteral("Hall 2");
    // Line breaks and tabs inside a name become underscores like the special characters above;
    // spaces are kept inside and cut at the ends.
    QTest::newRow("no line breaks in names") << QStringLiteral("a\nb\tc") << QStringLiteral("a_b_c");
    QTest::newRow("dots stay") << QStringLiteral("..") << QStringLiteral("..");
}

void TestCsvExporter::safeName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(::safeName(text), name);
}

void TestCsvExporter::exportErrors()
{
    QCOMPARE(CsvExporter::exportReadouts({}, options()), QStringLiteral("No BIN files to export."));
    const QString bin = exampleBin();
    // A file where the folder should be: no folder can be made there.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QVERIFY(GsmReadDataBuilder::writeFile(blocker, "x"));
    CsvExportOptions o = options();
    o.exportPath = blocker + QStringLiteral("/sub");
    // Both modes must report the failure in the same form, although they open their files at
    // different points.
    for (int shared : {1, 0}) {
        o.sharedFile = shared;
        const QString result = CsvExporter::exportReadouts({bin}, o);
        QVERIFY2(result.startsWith(QStringLiteral("Cannot write: ") + blocker + QStringLiteral("/sub/")), qPrintable(result));
        // The system's reason follows the file's path.
        QVERIFY2(result.contains(QLatin1String(".csv: ")), qPrintable(result));
    }
    // A relative folder is reported absolute; an empty one is the working directory.
    const QString previous = QDir::currentPath();
    // The relative and the empty folder below depend on the working directory, which is set to the
    // temporary folder so that the CSV file lands there.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    o.exportPath = QStringLiteral("blocker/rel");
    const QString result = CsvExporter::exportReadouts({bin}, o);
    QVERIFY2(result.startsWith(QStringLiteral("Cannot write: ") + QDir::current().absoluteFilePath(QStringLiteral("blocker/rel/"))),
             qPrintable(result));
    o.exportPath.clear();
    o.sharedFile = 1;
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    QCOMPARE(QDir().entryList({QStringLiteral("*.csv")}).size(), 1);
    // Set back while the folder still exists. cleanup() deletes it after the test, and the process
    // should not be left in a deleted directory.
    QVERIFY(QDir::setCurrent(previous));
}

void TestCsvExporter::exportsInOneSecondKeepEachOther_data()
{
    QTest::addColumn<int>("shared");
    QTest::newRow("shared file") << 1;
    QTest::newRow("separate files") << 0;
}

// An export never replaces one made before in the same second (or any file of its name): it
// takes the first free numbered name.
void TestCsvExporter::exportsInOneSecondKeepEachOther()
{
    QFETCH(int, shared);
    const QString bin = exampleBin();
    CsvExportOptions o = options();
    o.sharedFile = shared;
    const QString tail = shared ? QStringLiteral("_all_readings") : QStringLiteral("_all_readings_Hall 2_Temperature_Data - 05-03-2024_14-07-09");
    // Whatever second the export lands in, its name is taken already.
    QDir().mkpath(m_out);
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Takes the names of the next 120 seconds, beginning with the current one. Both exports below
    // then meet a taken name unless they start later than that.
    for (int s = 0; s < 120; ++s) {
        const QString name = now.addSecs(s).toString(QStringLiteral("yyyy.MM.dd_hh.mm.ss")) + tail + QStringLiteral(".csv");
        QVERIFY(GsmReadDataBuilder::writeFile(QDir(m_out).filePath(name), "earlier export"));
        taken << name;
    }
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    QCOMPARE(CsvExporter::exportReadouts({bin}, o), QString());
    const QStringList files = csvFiles();
    // Each export adds one file. A smaller number would mean that one of them replaced a file.
    QCOMPARE(files.size(), taken.size() + 2);
    for (const QString &name : std::as_const(taken))
        QCOMPARE(readFile(QDir(m_out).filePath(name)), QByteArray("earlier export"));
    QStringList fresh = files;
    for (const QString &name : std::as_const(taken))
        fresh.removeOne(name);
    QCOMPARE(fresh.size(), 2);
    // Numbered from 1; two in one second take 1 and 2.
    for (const QString &name : std::as_const(fresh))
        QVERIFY2(name.endsWith(tail + QStringLiteral("_1.csv")) || name.endsWith(tail + QStringLiteral("_2.csv")), qPrintable(name));
    // Same input and options, so the two exports must be equal byte for byte.
    QCOMPARE(readFile(QDir(m_out).filePath(fresh.at(0))), readFile(QDir(m_out).filePath(fresh.at(1))));
}

void TestCsvExporter::fullDiskNamesTheReason_data()
{
    QTest::addColumn<int>("shared");
    QTest::newRow("one shared file") << 1;
    QTest::newRow("a file per measurement") << 0;
}

void TestCsvExporter::fullDiskNamesTheReason()
{
    QFETCH(int, shared);
    MeasurementStreamBuilder s;
    // A row here is 54 bytes long, so 200 rows make about 10,800 bytes, far above the limit of
    // 1024 set below.
    s.start(at(2024, 5, 1, 10, 0, 0)).ramp(200, 1384, 10);
    const QString bin = writeMeasurement(kChannelFolder, s.data());
    QVERIFY(QDir().mkpath(m_out));
    CsvExportOptions o = options();
    o.sharedFile = shared;
    QString result;
    {
        // Lives just for the export. The inner block ends it before the checks, so their own
        // output is not limited; result is declared outside for that reason.
        FileSizeLimit limit(1024);
        QVERIFY(limit.isValid());
        result = CsvExporter::exportReadouts({bin}, o);
    }
    QVERIFY2(result.startsWith(QStringLiteral("Cannot write: ") + m_out + QLatin1Char('/')), qPrintable(result));
    QVERIFY2(result.endsWith(QStringLiteral(".csv: ") + QString::fromLocal8Bit(FileSizeLimit::reason())), qPrintable(result));
    // The part written before the limit must be gone, under its final name as well as under a
    // temporary one.
    QVERIFY(csvFiles().isEmpty());
}

void TestCsvExporter::cancelKeepsOnlyFinishedFiles_data()
{
    QTest::addColumn<int>("shared");
    QTest::addColumn<int>("kept");
    // A shared file is unfinished when the second measurement is canceled, so nothing is kept. Of
    // separate files the first is complete by then and stays.
    QTest::newRow("shared file") << 1 << 0;
    QTest::newRow("separate files") << 0 << 1;
}

void TestCsvExporter::cancelKeepsOnlyFinishedFiles()
{
    QFETCH(int, shared);
    QFETCH(int, kept);
    const QString first = exampleBin();
    MeasurementStreamBuilder s;
    // Three hours at one row per second give 10,801 rows, enough for the exporter to ask the
    // callback while it is still writing them.
    s.start(at(2024, 3, 6, 0, 0, 0)).sample(rawOf(1000)).end(at(2024, 3, 6, 3, 0, 0));
    const QString second = writeMeasurement(QStringLiteral("P/4711 (hall 2)/Channel 4 (Flow)"), s.data());
    CsvExportOptions o = options();
    o.sharedFile = shared;
    qint64 seen = 0;
    // The count runs on across the measurements, and returning false cancels the export.
    const QString result = CsvExporter::exportReadouts({first, second}, o, [&](qint64 rows) {
        seen = rows;
        return rows <= 5; // the first measurement's five rows, then cancel
    });
    QCOMPARE(result, CsvExporter::canceledText());
    // Both measurements together have 5 + 10,801 = 10,806 rows. The cancel must come after the
    // first five and before the last one.
    QVERIFY(seen > 5 && seen < 5 + 3 * 3600 + 1);
    // Neither the file being written nor any temporary file is left.
    const QStringList files = csvFiles();
    QCOMPARE(files.size(), kept);
    if (kept)
        QVERIFY(files.first().contains(QLatin1String("_Temperature_")));
}

void TestCsvExporter::writeRowsIntoAString()
{
    const QString bin = exampleBin();
    QString text;
    QTextStream out(&text);
    // The names are written as passed, without titleize(), and the text has no byte order mark, as
    // the check of its first characters shows.
    QVERIFY(writeRows(out, bin, options(), QStringLiteral("Dev"), QStringLiteral("Chän")));
    out.flush();
    QCOMPARE(text.count(QLatin1Char('\n')), 5);
    QVERIFY(text.startsWith(QStringLiteral("2024.03.05 14:07:09.000;21.50000000;Dev;Chän\n")));
    QString untouched = QStringLiteral("kept");
    QTextStream failing(&untouched);
    // A measurement that cannot be read must leave the stream untouched, so the caller has no
    // half-written rows to take back.
    QVERIFY(!writeRows(failing, bin + QStringLiteral(".missing"), options(), QStringLiteral("Dev"), QStringLiteral("C")));
    failing.flush();
    QCOMPARE(untouched, QStringLiteral("kept"));
}

void TestCsvExporter::timeFormatMatchesQt_data()
{
    QTest::addColumn<QDateTime>("utc");
    const auto add = [](const char *name, QDate d, QTime t) { QTest::newRow(name) << QDateTime(d, t, Qt::UTC); };
    add("epoch", QDate(1970, 1, 1), QTime(0, 0));
    add("leap day", QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    add("century start", QDate(2000, 1, 1), QTime(0, 0, 0, 1));
    add("before the century", QDate(1999, 12, 31), QTime(12, 30, 5, 50));
    // 2100 can be divided by 4 but is no leap year, so 1 March follows 28 February. A calendar
    // with a leap day every four years would be one day off.
    add("not a leap year", QDate(2100, 3, 1), QTime(1, 2, 3, 4));
    add("last of the year digits", QDate(2099, 12, 31), QTime(23, 59, 59, 999));
    add("far", QDate(9999, 12, 31), QTime(23, 59, 59, 999));
}

void TestCsvExporter::timeFormatMatchesQt()
{
    QFETCH(QDateTime, utc);
    // 23 characters and the closing zero. The array starts zeroed, so the text is terminated even
    // if the function writes just the characters.
    char text[24] = {};
    csvFormatWallClock(utc.toMSecsSinceEpoch(), text);
    QCOMPARE(QString::fromLatin1(text), utc.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss.zzz")));
    const QDate d = utc.date();
    const QTime t = utc.time();
    // The way back: csvWallClock() works in whole seconds, so the milliseconds are added before
    // the comparison with the time that was formatted.
    QCOMPARE(csvWallClock(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()) + t.msec(),
             utc.toMSecsSinceEpoch());
}

MEROVAN_TEST_GUILESS_MAIN(TestCsvExporter)
#include "tst_csvexporter.moc"
