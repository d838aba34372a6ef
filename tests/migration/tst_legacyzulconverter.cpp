/*
 * Builds legacy measurements in memory, parses them, converts them into a folder and compares the
 * written bytes, refusals and leftovers with fixed expectations. Device data come from hall() or
 * distinctDevice(), samples from a Block; parsed() turns both into a ParseResult, and
 * Importer::convertToNativeFormat() writes DeviceParams.vek, a snapshot of it and the .bin stream.
 * Sample offsets count eighths of a second; multi-byte numbers the conversion reverses are
 * little-endian on the legacy side and big-endian in the output. The tests share only a temporary
 * directory and a folder counter, so none depends on files of another.
 */
#include "teststart.h"
#include "bindataloader.h"
#include "filesizelimit.h"
#include "importvek.h"
#include "legacychannelfolder.h"
#include "legacyzulimporter.h"
#include "zulfilebuilder.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>

using Importer = LegacyZulImporter;
using Block = ZulFileBuilder::Block;
using Field = ZulFileBuilder::Field;

namespace {

// Place 4711 "hall 2", channel 3 "Temperature", unit code 3 calibrated 0 .. 30000 (0 .. 30.000):
// 21.5, 22.5 and 23.5 become the raw values 59 64, 5D 4C and 61 34.
ZulFileBuilder hall()
{
    // The string is split after \xB0 because a hex escape swallows all hex digits that follow, and
    // the C would be one of them. A raw value is (value - low) / (high - low) * 30000 + 1384, so
    // 21.5 gives 21500 + 1384 = 22884, which is 59 64.
    return ZulFileBuilder().place(4711, "hall 2").channel(3, "Temperature").unit(3, "\xB0" "C").calibration(0, 30000);
}

// The bytes go straight to the parser; the path is only passed along and no file is created for
// it. A failed parse is returned like a good one, so a test that relies on the content checks ok
// itself.
Importer::ParseResult parsed(const ZulFileBuilder &builder)
{
    return Importer::parseZulData(builder.bytes(), QStringLiteral("/legacy/k3.zul"));
}

// A file that cannot be opened gives the same empty array as an empty file. Comparing with
// non-empty content therefore also proves that the file exists.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start record of a single-block file lies at offset 0 and the end record at the file size
// minus the record size. With several blocks, that second offset finds the end record of the last
// block only.
QByteArray recordAt(const QByteArray &bin, qsizetype offset)
{
    return bin.mid(offset, PROTOKOLLBLOCK::Size);
}

// Sorted by name and including directories, so that a whole listing can be compared in one step
// and an unexpected extra entry makes the comparison fail.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Each number becomes two bytes holding the tens and the units as plain values, not as ASCII
// characters: 24 gives 02 04. The numbers must lie in 0 .. 99, which is why callers pass the year
// less 2000.
QByteArray digits(int a, int b, int c)
{
    QByteArray out;
    for (int v : {a, b, c})
        out.append(char(v / 10)).append(char(v % 10));
    return out;
}

// Every field of the device records with bytes of its own, so that a reversal shows.
ZulFileBuilder distinctDevice()
{
    ZulFileBuilder b;
    b.distinctBytes(Field::GlobalStatusBlock, 0x10)
        .distinctBytes(Field::GsmStatusBlock, 0x30)
        .distinctBytes(Field::PlaceRecord, 0x50)
        .distinctBytes(Field::ConfigurationBlock, 0x70)
        .distinctBytes(Field::ChannelStatus, 0x90)
        .distinctBytes(Field::ChannelDetail, 0xB0)
        .distinctBytes(Field::ChannelParameters, 0xD0)
        .distinctBytes(Field::CalibrationBlock, 0x05);
    // A usable calibration, still four different bytes each: 66.051 .. 67438.087.
    b.unit(3, "mA").calibration(0x00010203, 0x04050607);
    return b;
}

// A block header with bytes of its own, the interval 0x0102 s (bytes 02 01) and a valid date.
Block distinctBlock()
{
    Block blk;
    // The fill 0x40 .. 0x77 covers all 56 bytes before the reference and the interval are set. In
    // the other order it would overwrite the date, and a block with samples and an invalid date is
    // refused.
    for (int i = 0; i < 56; ++i)
        blk.byteAt(i, quint8(0x40 + i));
    blk.reference(2024, 3, 5, 14, 7, 9).interval(0x0102, 1);
    return blk;
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase first, and takes the rows of a test from
// the slot of the same name ending in _data. The two must be renamed together, or the test loses
// its rows.
class TestLegacyZulConverter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void workedConversion();
    void streamRecords_data();
    void streamRecords();
    void unsignedCalibrationPoints();
    void endRecord_data();
    void endRecord();
    void headerByteOrder_data();
    void headerByteOrder();
    void blockRecordByteOrder_data();
    void blockRecordByteOrder();
    void readBackByLoader();
    void manySamplesCapTheCount();
    void blocksInReverseOrder();
    void existingMeasurementGetsNumberedName();
    void allNamesTaken();
    void refusals_data();
    void refusals();
    void writeFailures();
    void leftSnapshot_data();
    void leftSnapshot();
    void interruptedWrites_data();
    void interruptedWrites();
    void writeFileAtomicReplacesOnlyOnSuccess();
    void channelFolder_data();
    void channelFolder();

private:
    // Parent of all folders used here; it is removed with its content when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    int m_folder = 0;
    // Returns a path that no earlier call returned, but does not create it. The conversion creates
    // missing folders itself, and refusals() relies on the path not existing yet; tests that put
    // files there beforehand call mkpath first.
    QString freshFolder() { return m_dir.filePath(QStringLiteral("P/c%1").arg(++m_folder)); }
};

// Without a usable temporary directory the later tests would fail for reasons unrelated to the
// conversion. A failure in initTestCase keeps Qt Test from running them.
void TestLegacyZulConverter::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// One small measurement checked from end to end: the result paths, each byte of the stream,
// selected header fields, and the header as the loader reads it.
void TestLegacyZulConverter::workedConversion()
{
    // Offsets 0, 8 and 40 are 0, 1 and 5 seconds. At an interval of 1 s the first two samples
    // follow each other directly, and the third needs a gap record in front of it.
    const Importer::ParseResult p =
        parsed(hall().block(Block().reference(2024, 3, 5, 14, 7, 9).interval(1, 1).sample(0, 21.5).sample(8, 22.5).sample(40, 23.5)));
    QVERIFY2(p.ok, qPrintable(p.error));
    const QString folder = freshFolder();
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, folder);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.warnings.isEmpty());
    QCOMPARE(r.deviceParamsPath, folder + QStringLiteral("/DeviceParams.vek"));
    QCOMPARE(r.binPath, folder + QStringLiteral("/Data - 05-03-2024_14-07-09.bin"));
    QCOMPARE(r.vekPath, folder + QStringLiteral("/Data - 05-03-2024_14-07-09.vek"));

    // The expected start record is built by hand from zeros, so bytes not set below must be zero
    // in the file. Bytes 10 and 11 hold the interval, 20 to 31 the date and time digits, 32 the
    // interval unit, 34 the record kind and 43 and 44 the sample count.
    QByteArray start(56, '\0');
    start.replace(0, 4, QByteArray::fromHex("f001001c"));
    start[11] = 1;
    start.replace(20, 12, digits(5, 3, 24) + digits(14, 7, 9));
    start[32] = 1;
    start[34] = 1;
    start[44] = 3;
    // The end record repeats the start record except for the kind, 2 instead of 1, and the time,
    // which is that of the last sample: 14:07:09 plus 40 eighths is 14:07:14.
    QByteArray end = start;
    end.replace(26, 6, digits(14, 7, 14));
    end[34] = 2;
    // Between the two records lie 59 64 and 5D 4C, then 80 04 for four intervals from offset 8 to
    // offset 40, then 61 34.
    QCOMPARE(fileBytes(r.binPath), start + QByteArray::fromHex("59645d4c80046134") + end);

    const QByteArray params = fileBytes(r.deviceParamsPath);
    QCOMPARE(params.size(), GSM_READ_DATA::Size);
    // The snapshot beside the measurement is a byte-for-byte copy of DeviceParams.vek, so the
    // measurement keeps its own header when a later conversion replaces the shared one.
    QCOMPARE(fileBytes(r.vekPath), params);
    QCOMPARE(params.mid(0, 2), QByteArray::fromHex("ff02"));
    // Numbers are stored with the high byte first: place 4711 is 0x1267, the upper calibration
    // point 30000 is 0x7530, and offset 686 holds the total of 3 samples.
    QCOMPARE(params.mid(168, 4), QByteArray::fromHex("00001267"));
    QCOMPARE(params.mid(790, 4), QByteArray::fromHex("00000003"));
    QCOMPARE(params.mid(872, 8), QByteArray::fromHex("0000000000007530"));
    QCOMPARE(params.mid(686, 4), QByteArray::fromHex("00000003"));
    // Second, minute, hour, day, (weekday as read), month, year.
    QCOMPARE(params.mid(88, 4), QByteArray::fromHex("09070e05"));
    QCOMPARE(params.mid(93, 3), QByteArray::fromHex("0307e8"));

    // The header reads like one received from a device.
    GSM_READ_DATA h;
    // The structure is cleared first, so that the values compared below can only come from the
    // loaded file.
    h.clear();
    ImportVek loader;
    QVERIFY(loader.LoadHeader(r.deviceParamsPath, h));
    QCOMPARE(h.globalParameters.placeName(), QStringLiteral("hall 2"));
    QCOMPARE(h.globalParameters.placeNumber(), 4711u);
    QCOMPARE(h.channelParameters.channelName(), QStringLiteral("Temperature"));
    QCOMPARE(h.channelParameters.channelCode(), 3u);
    QCOMPARE(h.calibration()->unitText(), QStringLiteral("\u00B0C"));
}

// Each row gives the samples and the expected bytes between the two block records. A sample is two
// bytes with the top bit clear. A set top bit marks a gap record, which counts intervals from the
// previous sample's time in the stream, starting at 0. It is left out when the sample lies exactly
// one interval on, and for a first sample at offset 0.
void TestLegacyZulConverter::streamRecords_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QList<uint>>("offsets");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<int>("clamped");

    const QList<double> v2{21.5, 22.5};
    const QList<double> v3{21.5, 22.5, 23.5};
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0/8/16 without gap") << 1 << 1 << QList<uint>{0, 8, 16} << v3 << QByteArray("59645d4c6134") << 0;
    QTest::newRow("80 04") << 1 << 1 << QList<uint>{0, 8, 40} << v3 << QByteArray("59645d4c80046134") << 0;
    // Offset 12 is 1.5 intervals of 8, rounded up to 2, so the stream's time becomes 16 and not
    // 12. The next sample at 24 is then exactly one interval later and needs no record.
    QTest::newRow("80 02 with running time 16") << 1 << 1 << QList<uint>{12, 24} << v2 << QByteArray("800259645d4c") << 0;
    // A count of 0 keeps the stream's time where it is. Without the record a reader would place
    // the second sample one interval later.
    QTest::newRow("80 00 for the same offset") << 1 << 1 << QList<uint>{0, 0} << v2 << QByteArray("596480005d4c") << 0;
    // The first sample was rounded up to 16, so the second, at 13, lies before the stream's time.
    // Time cannot run backwards in the stream, and the distance becomes 0.
    QTest::newRow("80 00 below the running time")
        << 1 << 1 << QList<uint>{12, 13} << v2 << QByteArray("8002596480005d4c") << 0;
    // Samples are written in order of their offsets and each value moves with its offset, so 21.5
    // at offset 0 comes first although the block lists it second.
    QTest::newRow("file order sorted") << 1 << 1 << QList<uint>{16, 0, 8} << QList<double>{23.5, 21.5, 22.5}
                                       << QByteArray("59645d4c6134") << 0;
    QTest::newRow("file order sorted, then a gap") << 1 << 1 << QList<uint>{40, 0, 8} << QList<double>{23.5, 21.5, 22.5}
                                                   << QByteArray("59645d4c80046134") << 0;
    QTest::newRow("less than half an interval") << 1 << 1 << QList<uint>{0, 3} << v2 << QByteArray("596480005d4c") << 0;
    // Half an interval rounds up to 1. The record is still written, although it moves on by just
    // one interval, because the offset 4 is not the expected 8.
    QTest::newRow("half an interval") << 1 << 1 << QList<uint>{0, 4} << v2 << QByteArray("596480015d4c") << 0;
    QTest::newRow("nearest interval point") << 1 << 1 << QList<uint>{0, 11} << v2 << QByteArray("596480015d4c") << 0;
    QTest::newRow("halfway rounds up") << 1 << 1 << QList<uint>{0, 12} << v2 << QByteArray("596480025d4c") << 0;
    // The two-byte record has 14 bits for the count, with 80 00 as its base. The largest count is
    // 16383, or 3F FF, giving BF FF; the next row needs the four-byte form with C0 as its first
    // byte.
    QTest::newRow("BF FF") << 1 << 1 << QList<uint>{0, 16383 * 8} << v2 << QByteArray("5964bfff5d4c") << 0;
    QTest::newRow("C0 00 40 00") << 1 << 1 << QList<uint>{0, 16384 * 8} << v2 << QByteArray("5964c00040005d4c") << 0;
    // 100 ms is 0.8 of an eighth of a second and comes to 0 whole ticks. The second sample at the
    // same offset is therefore the expected one, and the distance of 5 is counted in single ticks.
    QTest::newRow("100 ms interval counts ticks")
        << 100 << 0 << QList<uint>{0, 0, 5} << v3 << QByteArray("59645d4c80056134") << 0;
    QTest::newRow("250 ms interval") << 250 << 0 << QList<uint>{0, 2, 4} << v3 << QByteArray("59645d4c6134") << 0;
    // One minute is 480 ticks. From 480 to 1440 are 960 ticks, two intervals, hence 80 02.
    QTest::newRow("minutes") << 1 << 2 << QList<uint>{0, 480, 1440} << v3 << QByteArray("59645d4c80026134") << 0;
    QTest::newRow("hours") << 2 << 3 << QList<uint>{0, 57600} << v2 << QByteArray("59645d4c") << 0;
    QTest::newRow("unknown unit counts as seconds")
        << 1 << 9 << QList<uint>{0, 8, 16} << v3 << QByteArray("59645d4c6134") << 0;
    // An interval of 125 ms is exactly one tick, so that counts and offsets are the same number.
    // The four-byte record holds at most 1F FF FF FF, which with its marker bits reads DF FF FF
    // FF.
    QTest::newRow("largest four-byte gap")
        << 125 << 0 << QList<uint>{0, 0x1FFFFFFF} << v2 << QByteArray("5964dfffffff5d4c") << 0;
    // A distance beyond that limit is split: 0x20000000 is 0x1FFFFFFF plus 1, so a full record is
    // followed by 80 01, and only then comes the sample.
    QTest::newRow("larger gap in two records")
        << 125 << 0 << QList<uint>{0, 0x20000000} << v2 << QByteArray("5964dfffffff80015d4c") << 0;
    // The largest 32-bit offset is 8 * 0x1FFFFFFF + 7, so eight full records and a last one of 7
    // lead up to the sample.
    QTest::newRow("largest offset") << 125 << 0 << QList<uint>{0, 0xFFFFFFFFu} << v2
                                    << QByteArray("5964" + QByteArray("dfffffff").repeated(8) + "80075d4c") << 0;
    // 40.0 would be raw 40000 + 1384 = 41384. The largest raw value is 7F FF, since a set top bit
    // would turn the sample into a gap record, so the value is clamped and counted.
    QTest::newRow("two clamped") << 1 << 1 << QList<uint>{0, 8, 16} << QList<double>{40.0, 21.5, 100.0}
                                 << QByteArray("7fff59647fff") << 2;
    QTest::newRow("three clamped") << 1 << 1 << QList<uint>{0, 8, 16} << QList<double>{40.0, 41.0, 1e9}
                                   << QByteArray("7fff7fff7fff") << 3;
    // NaN has no order and is written as the largest raw value, the infinities as the end they
    // point to. All three count as clamped, including minus infinity, which ends at 0.
    QTest::newRow("non-finite values") << 1 << 1 << QList<uint>{0, 8, 16}
                                       << QList<double>{std::nan(""), inf, -inf} << QByteArray("7fff7fff0000") << 3;
    // -5.0 gives -5000 + 1384 = -3616 and is written as 0. Unlike a value above the range, a
    // finite value below it is not counted, and no warning appears.
    QTest::newRow("below the range is 0 without warning")
        << 1 << 1 << QList<uint>{0} << QList<double>{-5.0} << QByteArray("0000") << 0;
}

void TestLegacyZulConverter::streamRecords()
{
    QFETCH(int, interval);
    QFETCH(int, unit);
    QFETCH(QList<uint>, offsets);
    QFETCH(QList<double>, values);
    QFETCH(QByteArray, samples);
    QFETCH(int, clamped);

    Block blk;
    blk.interval(quint16(interval), quint8(unit));
    for (int i = 0; i < offsets.size(); ++i)
        blk.sample(offsets.at(i), values.at(i));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(parsed(hall().block(blk)), freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    // All clamped values of a measurement share a single warning that carries their number; with
    // none clamped the list has to be empty.
    if (clamped == 0)
        QVERIFY(r.warnings.isEmpty());
    else
        QCOMPARE(r.warnings,
                 QStringList(QStringLiteral("%1 sample value(s) were outside the representable range and were clamped.")
                                 .arg(clamped)));

    const QByteArray bin = fileBytes(r.binPath);
    const QByteArray body = QByteArray::fromHex(samples);
    // The exact size comes first: a surplus or missing record would otherwise only show as shifted
    // bytes.
    QCOMPARE(bin.size(), 2 * PROTOKOLLBLOCK::Size + body.size());
    QCOMPARE(bin.mid(PROTOKOLLBLOCK::Size, body.size()).toHex(), body.toHex());
    const QByteArray start = recordAt(bin, 0);
    const QByteArray end = recordAt(bin, bin.size() - PROTOKOLLBLOCK::Size);
    QCOMPARE(start.left(4), QByteArray::fromHex("f001001c"));
    QCOMPARE(start.at(34), '\1');
    QCOMPARE(end.at(34), '\2');
    // The number is turned into hex text, padded to four digits and read back as two bytes, high
    // byte first: 250 becomes "fa", "00fa" and 00 FA.
    QCOMPARE(start.mid(10, 2), QByteArray::fromHex(QByteArray::number(interval, 16).rightJustified(4, '0')));
    QCOMPARE(start.at(32), char(unit));
    QCOMPARE(start.mid(43, 2), QByteArray::fromHex(QByteArray::number(offsets.size(), 16).rightJustified(4, '0')));
    // The end record carries the same sample count as the start record. Gap records are not
    // samples and do not add to it.
    QCOMPARE(end.mid(43, 2), start.mid(43, 2));
}

void TestLegacyZulConverter::unsignedCalibrationPoints()
{
    // 0 .. 0xFFFFFFFF thousandths: 2147483.6475 is raw 16384, 4294967.295 raw 31384, and
    // 5000000 lies above the stream's raw range.
    Block blk;
    // The first value is half of the upper calibration point: 15000 + 1384 = 16384. The upper
    // point itself gives 30000 + 1384 = 31384. Read as a signed number, 0xFFFFFFFF would be -1 and
    // both results would differ.
    blk.interval(1, 1).sample(0, 2147483.6475).sample(8, 4294967.295).sample(16, 5000000.0);
    const Importer::ConvertResult r
        = Importer::convertToNativeFormat(parsed(hall().calibration(0, 0xFFFFFFFFu).block(blk)), freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.warnings,
             QStringList{QStringLiteral("1 sample value(s) were outside the representable range and were clamped.")});
    const QByteArray bin = fileBytes(r.binPath);
    QCOMPARE(bin.mid(PROTOKOLLBLOCK::Size, 6).toHex(), QByteArray("40007a987fff"));
}

// The end time is the block's reference plus the largest offset, computed on the clock digits
// alone. Each row gives that offset and the digits expected from it.
void TestLegacyZulConverter::endRecord_data()
{
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<uint>("lastOffset");
    QTest::addColumn<QString>("binName");
    QTest::addColumn<QByteArray>("endDigits");

    // February 2012 has 29 days, so 30 days after 1 February is 2 March, not 3 March.
    QTest::newRow("30 days") << QDateTime(QDate(2012, 2, 1), QTime(10, 0)) << uint(30 * 86400 * 8)
                             << QStringLiteral("Data - 01-02-2012_10-00-00.bin") << digits(2, 3, 12) + digits(10, 0, 0);
    // The zone's missing hour does not exist for wall-clock digits.
    QTest::newRow("in the spring-forward hour") << QDateTime(QDate(2024, 3, 31), QTime(2, 30)) << uint(8)
                                                << QStringLiteral("Data - 31-03-2024_02-30-00.bin")
                                                << digits(31, 3, 24) + digits(2, 30, 1);
    QTest::newRow("across the spring-forward hour") << QDateTime(QDate(2024, 3, 31), QTime(1, 59)) << uint(120 * 8)
                                                    << QStringLiteral("Data - 31-03-2024_01-59-00.bin")
                                                    << digits(31, 3, 24) + digits(2, 1, 0);
    QTest::newRow("across the autumn hour") << QDateTime(QDate(2024, 10, 27), QTime(2, 30)) << uint(3600 * 8)
                                            << QStringLiteral("Data - 27-10-2024_02-30-00.bin")
                                            << digits(27, 10, 24) + digits(3, 30, 0);
    // Offset 15 is 1.875 s, of which only the whole second counts: 23:59:59 becomes 00:00:00. That
    // one second also carries through the day, the month and the year.
    QTest::newRow("eighths of a second dropped") << QDateTime(QDate(2012, 12, 31), QTime(23, 59, 59)) << uint(15)
                                                 << QStringLiteral("Data - 31-12-2012_23-59-59.bin")
                                                 << digits(1, 1, 13) + digits(0, 0, 0);
}

void TestLegacyZulConverter::endRecord()
{
    QFETCH(QDateTime, reference);
    QFETCH(uint, lastOffset);
    QFETCH(QString, binName);
    QFETCH(QByteArray, endDigits);

    const QDate d = reference.date();
    const QTime t = reference.time();
    // The later sample is added first, so the end time has to come from the largest offset and not
    // from the sample that stands last in the block.
    const Block blk = Block()
                          .reference(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
                          .interval(1, 1)
                          .sample(lastOffset, 22.5)
                          .sample(0, 21.5);
    const Importer::ConvertResult r = Importer::convertToNativeFormat(parsed(hall().block(blk)), freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(QFileInfo(r.binPath).fileName(), binName);
    const QByteArray bin = fileBytes(r.binPath);
    QCOMPARE(recordAt(bin, 0).mid(20, 12), digits(d.day(), d.month(), d.year() - 2000) + digits(t.hour(), t.minute(), t.second()));
    QCOMPARE(recordAt(bin, bin.size() - PROTOKOLLBLOCK::Size).mid(20, 12), endDigits);
}

void TestLegacyZulConverter::headerByteOrder_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    // Offset and width of the multi-byte numbers in the header that the conversion reverses. The
    // same pairs stand in headerByteOrder(), so a change to one table needs the same change in the
    // other.
    const std::pair<int, int> rows[] = {{16, 2},  {168, 4}, {579, 2}, {589, 2}, {591, 2}, {614, 4}, {618, 4},
                                        {622, 4}, {626, 4}, {690, 4}, {745, 2}, {747, 2}, {751, 2}, {753, 2},
                                        {790, 4}, {795, 2}, {797, 2}, {872, 4}, {876, 4}, {886, 2}};
    for (const auto &[offset, width] : rows)
        QTest::addRow("%d", offset) << offset << width;
}

// Checks one field per row, then the whole header, so that a reversal in the wrong place fails as
// well as a missing one.
void TestLegacyZulConverter::headerByteOrder()
{
    QFETCH(int, offset);
    QFETCH(int, width);
    const Importer::ParseResult p = parsed(distinctDevice().block(distinctBlock().sample(0, 100.0)));
    QVERIFY2(p.ok, qPrintable(p.error));
    const QByteArray legacy = p.header.toByteArray();
    QByteArray field = legacy.mid(offset, width);
    // Distinct bytes, so that a missing or wrong reversal cannot pass.
    QCOMPARE(QSet<char>(field.cbegin(), field.cend()).size(), width);

    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray native = fileBytes(r.deviceParamsPath);
    std::reverse(field.begin(), field.end());
    QCOMPARE(native.mid(offset, width).toHex(), field.toHex());

    // Every byte outside the fields the conversion sets is the reader's.
    QByteArray expected = legacy;
    const int reversed[][2] = {{16, 2},  {168, 4}, {579, 2}, {589, 2}, {591, 2}, {614, 4}, {618, 4},
                               {622, 4}, {626, 4}, {690, 4}, {745, 2}, {747, 2}, {751, 2}, {753, 2},
                               {790, 4}, {795, 2}, {797, 2}, {872, 4}, {876, 4}, {886, 2}};
    for (const auto &f : reversed)
        std::reverse(expected.begin() + f[0], expected.begin() + f[0] + f[1]);
    // Three places are set from the measurement instead of being reversed: the time at 88 to 91,
    // the month and year at 93 to 95, and the total sample count at 686. Byte 92 between them
    // keeps the value that was read.
    expected.replace(88, 4, QByteArray::fromHex("09070e05"));
    expected.replace(93, 3, QByteArray::fromHex("0307e8"));
    expected.replace(686, 4, QByteArray::fromHex("00000001"));
    QCOMPARE(native.toHex(), expected.toHex());
}

// The two-byte numbers of the block header are reversed. The other rows are byte ranges that must
// come through in their old order, where a reversal over too wide a range would show.
void TestLegacyZulConverter::blockRecordByteOrder_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("reversed");
    for (int offset : {4, 6, 8, 10, 12, 37, 39})
        QTest::addRow("%d reversed", offset) << offset << 2 << true;
    QTest::newRow("14..19 unchanged") << 14 << 6 << false;
    QTest::newRow("32..33 unchanged") << 32 << 2 << false;
    QTest::newRow("35..36 unchanged") << 35 << 2 << false;
    QTest::newRow("41..42 unchanged") << 41 << 2 << false;
}

void TestLegacyZulConverter::blockRecordByteOrder()
{
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(bool, reversed);
    // The second sample lies at 2064 = 0x0102 * 8 ticks, exactly one interval on, so the stream
    // has a start record, two samples and an end record with no gap record between them.
    const Importer::ParseResult p = parsed(distinctDevice().block(distinctBlock().sample(0, 100.0).sample(2064, 200.0)));
    QVERIFY2(p.ok, qPrintable(p.error));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray bin = fileBytes(r.binPath);
    const QByteArray legacy(reinterpret_cast<const char *>(p.blocks.at(0).header.data()), 56);
    QByteArray field = legacy.mid(offset, width);
    if (reversed)
        std::reverse(field.begin(), field.end());
    // Start and end record both derive from the legacy block header, so each conversion rule has
    // to hold in both.
    for (const QByteArray &record : {recordAt(bin, 0), recordAt(bin, bin.size() - PROTOKOLLBLOCK::Size)}) {
        QCOMPARE(record.mid(offset, width).toHex(), field.toHex());
        // The last 11 bytes are zero in the output although distinctBlock() filled them with other
        // values: they are cleared, not copied.
        QCOMPARE(record.mid(45), QByteArray(11, '\0'));
    }
}

// The stream and the header as the measurement loader reads them: times within one interval,
// values within one raw step of the legacy values.
void TestLegacyZulConverter::readBackByLoader()
{
    // An interval of 0x0102 = 258 s is 2064 ticks. Two samples lie off this grid: 5 * tick + 700
    // is put at 5 intervals, and 9 * tick + 1100, counted from there, at 10. The distance is taken
    // from the stream's own time, so rounding errors do not add up and the last sample is back at
    // 12.
    const quint32 tick = 0x0102 * 8;
    const QList<QPair<quint32, double>> samples{{0, 100.0},          {tick, 66.051},          {2 * tick, 67438.087},
                                                {5 * tick, 1234.5},   {5 * tick + 700, 999.9}, {9 * tick + 1100, 42.0},
                                                {12 * tick, 33333.3}};
    Block blk = distinctBlock();
    for (const auto &s : samples)
        blk.sample(s.first, s.second);
    const Importer::ParseResult p = parsed(distinctDevice().block(blk));
    QVERIFY2(p.ok, qPrintable(p.error));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));

    const BinDataLoader::Result loaded = BinDataLoader::loadBin(r.binPath, {});
    QVERIFY(loaded.ok);
    // Only the leading entries are compared with the samples, so the loader may return more points
    // than were written, but not fewer.
    QVERIFY(loaded.times.size() >= samples.size());
    const double reference = double(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).toSecsSinceEpoch());
    // The calibration span is divided into 30000 raw steps, and its points are in thousandths:
    // 67372036 / 30000 / 1000 is about 2.25 per step. A legacy value cannot be read back more
    // finely than that.
    const double rawStep = (0x04050607 - 0x00010203) / 30000.0 / 1000.0;
    const double interval = tick / 8.0;
    for (int i = 0; i < samples.size(); ++i) {
        const double time = reference + samples.at(i).first / 8.0;
        QVERIFY2(std::abs(loaded.times.at(i) - time) <= interval,
                 qPrintable(QStringLiteral("sample %1: %2 vs %3").arg(i).arg(loaded.times.at(i), 0, 'f', 3).arg(time, 0, 'f', 3)));
        QVERIFY2(std::abs(loaded.values.at(i) - samples.at(i).second) <= rawStep,
                 qPrintable(QStringLiteral("sample %1: %2 vs %3").arg(i).arg(loaded.values.at(i)).arg(samples.at(i).second)));
    }
    QCOMPARE(loaded.start, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    QCOMPARE(loaded.end, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)).addSecs(12 * 0x0102));
    QCOMPARE(loaded.unitText, QStringLiteral("mA"));
}

void TestLegacyZulConverter::manySamplesCapTheCount()
{
    // 70000 samples are more than the two-byte count of a block record can hold. The spacing of 8
    // ticks matches the interval, so the size check below has no room for gap records.
    const Importer::ParseResult p = parsed(hall().block(Block().ramp(70000, 8, 0.0, 0.0001)));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray bin = fileBytes(r.binPath);
    QCOMPARE(bin.size(), 2 * PROTOKOLLBLOCK::Size + 2 * 70000);
    // The count in both block records stops at FF FF, while the header's four-byte total keeps the
    // real number: 70000 is 0x11170. The samples themselves are all written.
    QCOMPARE(recordAt(bin, 0).mid(43, 2), QByteArray::fromHex("ffff"));
    QCOMPARE(recordAt(bin, bin.size() - PROTOKOLLBLOCK::Size).mid(43, 2), QByteArray::fromHex("ffff"));
    QCOMPARE(fileBytes(r.deviceParamsPath).mid(686, 4), QByteArray::fromHex("00011170"));
    // The last sample: 6.9999 -> raw 6999.9 + 1384, rounded to 8384.
    QCOMPARE(bin.mid(bin.size() - PROTOKOLLBLOCK::Size - 2, 2), QByteArray::fromHex("20c0"));
}

void TestLegacyZulConverter::blocksInReverseOrder()
{
    // The blocks are listed from latest to earliest, and the empty one has the earliest date.
    // Taking the file name from the first listed block or from the earliest date alone would give
    // a wrong name.
    const Importer::ParseResult p = parsed(hall()
                                               .block(Block().reference(2012, 2, 3, 10, 0, 0).sample(0, 23.5))
                                               .block(Block().reference(2012, 2, 2, 10, 0, 0).sample(0, 22.5))
                                               .block(Block().reference(2012, 1, 1, 9, 0, 0))
                                               .block(Block().reference(2012, 2, 1, 10, 0, 0).sample(0, 21.5)));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, freshFolder());
    QVERIFY2(r.ok, qPrintable(r.error));
    // The empty block is left out, the earliest block with samples names the file.
    QCOMPARE(QFileInfo(r.binPath).fileName(), QStringLiteral("Data - 01-02-2012_10-00-00.bin"));
    const QByteArray bin = fileBytes(r.binPath);
    QCOMPARE(bin.size(), 3 * (2 * PROTOKOLLBLOCK::Size + 2));
    // One sample per block makes the written blocks equally long, so block i starts at i *
    // blockSize.
    const int blockSize = 2 * PROTOKOLLBLOCK::Size + 2;
    const QByteArray raws[] = {QByteArray::fromHex("5964"), QByteArray::fromHex("5d4c"), QByteArray::fromHex("6134")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(recordAt(bin, i * blockSize).mid(20, 6), digits(i + 1, 2, 12));
        QCOMPARE(bin.mid(i * blockSize + PROTOKOLLBLOCK::Size, 2), raws[i]);
    }
    QCOMPARE(fileBytes(r.deviceParamsPath).mid(686, 4), QByteArray::fromHex("00000003"));
    // Built in memory, the stream is the file's.
    QByteArray stream;
    QVERIFY(Importer::convertedStream(p, stream));
    QCOMPARE(stream, bin);
    // With only an empty block there is nothing to write, and convertedStream() reports that by
    // returning false.
    QVERIFY(!Importer::convertedStream(parsed(hall().block(Block().reference(2012, 1, 1, 9, 0, 0))), stream));
}

// A measurement already in the folder is never overwritten when the caller gives no name: the new
// one gets the suffix _1 on both its files. DeviceParams.vek belongs to the folder as a whole and
// is replaced.
void TestLegacyZulConverter::existingMeasurementGetsNumberedName()
{
    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString taken = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.bin");
    QVERIFY(ZulFileBuilder::writeFile(taken, "old measurement"));
    QVERIFY(ZulFileBuilder::writeFile(folder + QStringLiteral("/DeviceParams.vek"), "old header"));

    const Importer::ConvertResult r =
        Importer::convertToNativeFormat(parsed(hall().block(Block().sample(0, 21.5))), folder);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.binPath, folder + QStringLiteral("/Data - 01-02-2012_10-00-00_1.bin"));
    QCOMPARE(r.vekPath, folder + QStringLiteral("/Data - 01-02-2012_10-00-00_1.vek"));
    QCOMPARE(fileBytes(taken), QByteArray("old measurement"));
    QCOMPARE(fileBytes(r.deviceParamsPath).size(), GSM_READ_DATA::Size);
    QCOMPARE(fileBytes(r.vekPath), fileBytes(r.deviceParamsPath));
}

void TestLegacyZulConverter::allNamesTaken()
{
    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString base = folder + QStringLiteral("/Data - 01-02-2012_10-00-00");
    QVERIFY(ZulFileBuilder::writeFile(base + QStringLiteral(".bin"), "0"));
    // The plain name and the suffixes _1 to _9999 are all the names the conversion tries. Empty
    // files are enough to occupy them, and each QFile is closed at the end of its round, so the
    // handles do not pile up.
    for (int n = 1; n <= 9999; ++n) {
        QFile f(base + QStringLiteral("_%1.bin").arg(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(ZulFileBuilder::writeFile(folder + QStringLiteral("/DeviceParams.vek"), "old header"));
    const QStringList before = entries(folder);

    const Importer::ConvertResult r =
        Importer::convertToNativeFormat(parsed(hall().block(Block().sample(0, 21.5))), folder);
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("Cannot find a free file name for: %1").arg(base + QStringLiteral(".bin")));
    // The search for a name comes before the first write. A conversion that finds none therefore
    // leaves the listing and the old DeviceParams.vek as they were.
    QCOMPARE(entries(folder), before);
    QCOMPARE(fileBytes(folder + QStringLiteral("/DeviceParams.vek")), QByteArray("old header"));
    QCOMPARE(fileBytes(base + QStringLiteral(".bin")), QByteArray("0"));
}

// The column folderCreated shows how far a refused conversion gets: an unusable parse result is
// turned away before the folder is created, missing samples and invalid dates only afterwards.
void TestLegacyZulConverter::refusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("folderCreated");

    const QString unparsed = QStringLiteral("Cannot convert an unparsed/invalid measurement.");
    QTest::newRow("unparsed") << hall().formatFlag(0).bytes() << 0 << unparsed << false;
    // A parse in HeadersOnly mode has no sample values to convert. It is refused with the same
    // message as a failed parse, not treated as a measurement without samples.
    QTest::newRow("read without samples")
        << hall().block(Block().sample(0, 1.0)).bytes() << int(Importer::ReadMode::HeadersOnly) << unparsed << false;
    QTest::newRow("no blocks") << hall().bytes() << 0 << QStringLiteral("Measurement contains no samples.") << true;
    QTest::newRow("only empty blocks") << hall().block(Block()).block(Block()).bytes() << 0
                                       << QStringLiteral("Measurement contains no samples.") << true;
    // The digits 3 1 0 2 1 2 are 31-02-12, a date that does not exist. One such block with samples
    // refuses the whole conversion, even between two valid ones.
    QTest::newRow("31 February among valid blocks")
        << hall()
               .block(Block().reference(2012, 2, 1, 10, 0, 0).sample(0, 1.0))
               .block(Block().referenceDigits(QByteArray("\3\1\0\2\1\2", 6), QByteArray(6, '\0')).sample(0, 1.0))
               .block(Block().reference(2012, 2, 3, 10, 0, 0).sample(0, 1.0))
               .bytes()
        << 0 << QStringLiteral("First measurement block has an invalid reference date/time.") << true;
    QTest::newRow("hour 24 after valid blocks")
        << hall()
               .block(Block().reference(2012, 2, 1, 10, 0, 0).sample(0, 1.0))
               .block(Block().reference(2012, 2, 3, 24, 0, 0).sample(0, 1.0))
               .bytes()
        << 0 << QStringLiteral("First measurement block has an invalid reference date/time.") << true;
    // Empty blocks are dropped before the dates are checked, so 30 February does no harm here and
    // the other block is converted. The empty error text stands for success.
    QTest::newRow("invalid date in an empty block is left out")
        << hall()
               .block(Block().reference(2012, 2, 30, 10, 0, 0))
               .block(Block().reference(2012, 2, 3, 10, 0, 0).sample(0, 1.0))
               .bytes()
        << 0 << QString() << true;
}

void TestLegacyZulConverter::refusals()
{
    QFETCH(QByteArray, file);
    QFETCH(int, mode);
    QFETCH(QString, error);
    QFETCH(bool, folderCreated);

    const Importer::ParseResult p = Importer::parseZulData(file, QString(), Importer::ReadMode(mode));
    // Two missing levels below a fresh path show that the conversion creates the whole chain of
    // folders, or none of the last one when it refuses early.
    const QString folder = freshFolder() + QStringLiteral("/deep/er");
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, folder);
    QCOMPARE(r.error, error);
    QCOMPARE(r.ok, error.isEmpty());
    QCOMPARE(QFileInfo(folder).isDir(), folderCreated);
    if (!r.ok) {
        // After a refusal no path is filled in, so a caller cannot take one for a written file.
        QVERIFY(r.deviceParamsPath.isEmpty() && r.binPath.isEmpty() && r.vekPath.isEmpty());
        if (folderCreated)
            QVERIFY(entries(folder).isEmpty());
    }
}

void TestLegacyZulConverter::writeFailures()
{
    const Importer::ParseResult p = parsed(hall().block(Block().sample(0, 21.5)));

    // A file where a parent folder should be.
    const QString blocker = freshFolder();
    QVERIFY(ZulFileBuilder::writeFile(blocker, "file"));
    Importer::ConvertResult r = Importer::convertToNativeFormat(p, blocker + QStringLiteral("/Channel 1 (x)"));
    QCOMPARE(r.error, QStringLiteral("Cannot create channel folder: %1").arg(blocker + QStringLiteral("/Channel 1 (x)")));

    // DeviceParams.vek cannot be replaced: nothing else is written.
    QString folder = freshFolder();
    // A directory with the file's name cannot be replaced by a file, which makes the write fail
    // without changing permissions.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/DeviceParams.vek")));
    r = Importer::convertToNativeFormat(p, folder);
    QVERIFY(!r.ok);
    // When a write fails, the result names the file it failed on, while the path of the file that
    // would have followed stays empty.
    QCOMPARE(r.deviceParamsPath, folder + QStringLiteral("/DeviceParams.vek"));
    QVERIFY2(r.error.startsWith(QStringLiteral("Cannot write %1: ").arg(r.deviceParamsPath)), qPrintable(r.error));
    QVERIFY(r.binPath.isEmpty());
    QCOMPARE(entries(folder), QStringList{QStringLiteral("DeviceParams.vek")});

    // The snapshot cannot be written: the measurement, which would follow it, is not either.
    folder = freshFolder();
    const QString vek = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.vek");
    QVERIFY(QDir().mkpath(vek));
    Importer::ConvertOptions into;
    // With a given measurementPath the conversion keeps to that name and does not search for a
    // free one, so it runs into the folder that blocks the snapshot.
    into.measurementPath = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.bin");
    r = Importer::convertToNativeFormat(p, folder, into);
    QVERIFY(!r.ok);
    QCOMPARE(r.vekPath, vek);
    QVERIFY2(r.error.startsWith(QStringLiteral("Cannot write %1: ").arg(vek)), qPrintable(r.error));
    // DeviceParams.vek is written before the snapshot and stays in place when the snapshot fails.
    QCOMPARE(fileBytes(r.deviceParamsPath).size(), GSM_READ_DATA::Size);
    QVERIFY(r.binPath.isEmpty());
    QCOMPARE(entries(folder), QStringList({QStringLiteral("Data - 01-02-2012_10-00-00.vek"), QStringLiteral("DeviceParams.vek")}));

    // Without a given name a folder in the snapshot's place takes the name, as a measurement would.
    r = Importer::convertToNativeFormat(p, folder);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(QFileInfo(r.binPath).fileName(), QStringLiteral("Data - 01-02-2012_10-00-00_1.bin"));
}

void TestLegacyZulConverter::leftSnapshot_data()
{
    QTest::addColumn<int>("left"); // 0: the header written for the file, 1: a shortened one, 2: another file
    QTest::addColumn<QString>("name");
    QTest::newRow("the conversion's own") << 0 << QStringLiteral("Data - 01-02-2012_10-00-00.bin");
    QTest::newRow("cut short") << 1 << QStringLiteral("Data - 01-02-2012_10-00-00_1.bin");
    QTest::newRow("someone else's") << 2 << QStringLiteral("Data - 01-02-2012_10-00-00_1.bin");
}

// A snapshot without its measurement, as a stopped conversion leaves it, is taken over when it
// holds what the conversion writes there; any other keeps its name taken.
void TestLegacyZulConverter::leftSnapshot()
{
    QFETCH(int, left);
    QFETCH(QString, name);
    const ZulFileBuilder file = hall().block(Block().sample(0, 21.5).sample(8, 22.5));
    const Importer::ParseResult p = parsed(file);
    QByteArray header;
    QVERIFY(Importer::convertedHeader(p, header));
    QByteArray fromScan;
    // The header needs no sample values: read with HeadersOnly, the same file gives the same
    // bytes, including the sample count.
    QVERIFY(Importer::convertedHeader(Importer::parseZulData(file.bytes(), QString(), Importer::ReadMode::HeadersOnly), fromScan));
    QCOMPARE(fromScan, header);

    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    // The shortened header differs in length, the third variant in a single byte at 700 with the
    // length unchanged. A comparison by size alone would take the third for the conversion's own.
    const QByteArray content = left == 0 ? header : left == 1 ? header.left(1000) : QByteArray(header).replace(700, 1, "x");
    const QString snapshot = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.vek");
    QVERIFY(ZulFileBuilder::writeFile(snapshot, content));
    const Importer::ConvertResult r = Importer::convertToNativeFormat(p, folder);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(QFileInfo(r.binPath).fileName(), name);
    QCOMPARE(fileBytes(r.deviceParamsPath), header);
    QCOMPARE(fileBytes(r.vekPath), header);
    // In each case the file found there ends with the bytes it had: either it already equals the
    // header, or it is left alone and the new pair gets another name.
    QCOMPARE(fileBytes(snapshot), content);
}

void TestLegacyZulConverter::interruptedWrites_data()
{
    // The two limits fall on either side of the header size: at 1000 bytes the first write already
    // fails, at 3000 the header fits and only the measurement is too long.
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<int>("limit");
    // The header has 2386 bytes, the measurement file 4112.
    QTest::newRow("new, the header does not fit") << false << 1000;
    QTest::newRow("new, the measurement does not fit") << false << 3000;
    QTest::newRow("replacing, the header does not fit") << true << 1000;
    QTest::newRow("replacing, the measurement does not fit") << true << 3000;
}

// A disk that fills up on the way leaves each measurement whole with its snapshot, or not there.
void TestLegacyZulConverter::interruptedWrites()
{
    QFETCH(bool, replacing);
    QFETCH(int, limit);
    Block block;
    // One sample per interval of 8 ticks leaves no gap records, so the stream is 2 * 56 + 2000 * 2
    // = 4112 bytes.
    for (int i = 0; i < 2000; ++i)
        block.sample(quint32(8 * i), 20.0 + (i % 7));
    const Importer::ParseResult p = parsed(hall().block(block));
    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString bin = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.bin");
    const QString vek = folder + QStringLiteral("/Data - 01-02-2012_10-00-00.vek");
    QVERIFY(ZulFileBuilder::writeFile(folder + QStringLiteral("/DeviceParams.vek"), "old header"));
    if (replacing) {
        QVERIFY(ZulFileBuilder::writeFile(bin, "old measurement"));
        QVERIFY(ZulFileBuilder::writeFile(vek, "old snapshot"));
    }
    Importer::ConvertOptions options;
    // An empty path leaves the choice of the name to the conversion; a given one allows the
    // existing measurement to be replaced.
    options.measurementPath = replacing ? bin : QString();
    Importer::ConvertResult r;
    {
        // The limit applies only while this object lives. The inner scope ends it before the files
        // are checked and the conversion is repeated.
        const FileSizeLimit full{rlim_t(limit)};
        r = Importer::convertToNativeFormat(p, folder, options);
    }
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(r.error));
    const QStringList names = entries(folder);
    // Replacing keeps the old pair complete, even where the new header would have fitted. A new
    // measurement leaves neither of its two files, since a snapshot alone would belong to no
    // measurement.
    if (replacing) {
        QCOMPARE(fileBytes(bin), QByteArray("old measurement"));
        QCOMPARE(fileBytes(vek), QByteArray("old snapshot"));
    } else {
        QVERIFY2(!names.contains(QFileInfo(bin).fileName()) && !names.contains(QFileInfo(vek).fileName()),
                 qPrintable(names.join(QLatin1Char(','))));
    }
    QCOMPARE(names.size(), replacing ? 3 : 1);
    // At a limit of 1000 the old DeviceParams.vek remains, the 10 bytes of "old header". At 3000
    // it has already been replaced by the full header, although the measurement failed afterwards.
    QCOMPARE(fileBytes(folder + QStringLiteral("/DeviceParams.vek")).size(), limit < GSM_READ_DATA::Size ? 10 : GSM_READ_DATA::Size);

    // Room again: the same call completes the measurement, under its name.
    r = Importer::convertToNativeFormat(p, folder, options);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The failed attempt must not have used up the name: the retry gets the plain one without a
    // suffix, for a new measurement as well as a replaced one.
    QCOMPARE(r.binPath, bin);
    QCOMPARE(fileBytes(bin).size(), 4112);
    QCOMPARE(fileBytes(vek), fileBytes(folder + QStringLiteral("/DeviceParams.vek")));
    QCOMPARE(entries(folder).size(), 3);
}

// Checks the single-file write by itself: a second call replaces the content, and a failed one
// leaves no file behind.
void TestLegacyZulConverter::writeFileAtomicReplacesOnlyOnSuccess()
{
    const QString folder = freshFolder();
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/f.bin");
    QString error;
    QVERIFY(writeFileAtomic(path, "first", &error));
    QVERIFY(writeFileAtomic(path, "second", &error));
    QCOMPARE(fileBytes(path), QByteArray("second"));
    QVERIFY(error.isEmpty());

    // The parent folder is not created by writeFileAtomic(), so a missing one is an error. The
    // error pointer may be null, in which case only the return value tells of the failure.
    const QString missing = folder + QStringLiteral("/none/f.bin");
    QVERIFY(!writeFileAtomic(missing, "x", &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write %1: ").arg(missing)), qPrintable(error));
    QVERIFY(!writeFileAtomic(missing, "x", nullptr));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("f.bin")});
}

void TestLegacyZulConverter::channelFolder_data()
{
    QTest::addColumn<QByteArray>("placeName");
    QTest::addColumn<QByteArray>("channelName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QByteArray("hall 2") << QByteArray("Temperature")
                           << QStringLiteral("4711 (hall 2)/Channel 3 (Temperature)");
    // Each separator or reserved character becomes one underscore, so the length of the name is
    // kept: the five characters ?"<>| after the y give five underscores. A slash in a name thus
    // cannot open another folder level.
    QTest::newRow("separators and reserved characters") << QByteArray("a:b/c\\d") << QByteArray("x*y?\"<>|")
                                                         << QStringLiteral("4711 (a_b_c_d)/Channel 3 (x_y_____)");
    // A name of blanks only ends up empty, and the parentheses stay, so the folder name keeps its
    // form.
    QTest::newRow("empty names") << QByteArray() << QByteArray("   ") << QStringLiteral("4711 ()/Channel 3 ()");
    // Dots are kept because inside the parentheses they are part of a longer name and do not mean
    // the parent folder. The slash in "../.." is replaced as usual.
    QTest::newRow("dots") << QByteArray("..") << QByteArray("../..") << QStringLiteral("4711 (..)/Channel 3 (.._..)");
    // The literal is split after \x01 because b is a hex digit and would otherwise become part of
    // the escape.
    QTest::newRow("control characters") << QByteArray("a\x01" "b") << QByteArray("\x1F")
                                        << QStringLiteral("4711 (a_b)/Channel 3 (_)");
}

void TestLegacyZulConverter::channelFolder()
{
    QFETCH(QByteArray, placeName);
    QFETCH(QByteArray, channelName);
    QFETCH(QString, expected);
    const QString project = m_dir.filePath(QStringLiteral("Project"));
    const Importer::ParseResult p = parsed(hall().place(4711, placeName).channel(3, channelName));
    QVERIFY(p.ok);
    const QString folder = legacyChannelFolder(project, p);
    QCOMPARE(folder, project + QLatin1Char('/') + expected);
    // A default-constructed result has no place or channel to build a path from. It gives an empty
    // string, not the project folder, so a caller can tell that there is no folder.
    QVERIFY(legacyChannelFolder(project, Importer::ParseResult()).isEmpty());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included here as well.
MEROVAN_TEST_GUILESS_MAIN(TestLegacyZulConverter)
#include "tst_legacyzulconverter.moc"
