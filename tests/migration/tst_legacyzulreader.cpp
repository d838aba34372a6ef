/*
 * Builds ZUL files byte by byte with ZulFileBuilder, hands them to LegacyZulImporter and checks
 * the exact result or error text. Most of these files are read both in full and headers-only, and
 * compareResults demands that the two agree in everything except the samples. Input that could
 * exhaust memory or block goes to a helper process through readInLimitedChild, which returns the
 * child's output lines for comparison. The BCD date helpers, the file name filter and readRaw are
 * called directly, without a file around them.
 */
#include "teststart.h"
#include "legacyzulimporter.h"
#include "zulfilebuilder.h"
#include "zulfilesearch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstring>

using Importer = LegacyZulImporter;
using Block = ZulFileBuilder::Block;

namespace {

// Three samples a second apart from the given value on.
Block threeSamples(double first)
{
    // The times are 0, 8 and 16 and the values rise by 1.0, so threeSamples(20) holds 20, 21 and
    // 22. Eight time units make one second.
    return Block().ramp(3, 8, first, 1.0);
}

// Nine samples in total. The blocks differ in both date and first value, so a block that is lost
// or out of place shows up in a comparison.
ZulFileBuilder threeBlocks()
{
    return ZulFileBuilder()
        .block(threeSamples(1).reference(2012, 2, 1, 10, 0, 0))
        .block(threeSamples(2).reference(2012, 2, 2, 10, 0, 0))
        .block(threeSamples(3).reference(2012, 2, 3, 10, 0, 0));
}

// Compares the stored sample count and not the length of the sample list, because a headers-only
// result has counts but no samples.
bool sameBlockHeaders(const Importer::ParseResult &a, const Importer::ParseResult &b)
{
    // Must come first: the loop indexes both lists with a's length.
    if (a.blocks.size() != b.blocks.size())
        return false;
    for (int i = 0; i < a.blocks.size(); ++i) {
        if (a.blocks[i].header != b.blocks[i].header || a.blocks[i].sampleCount != b.blocks[i].sampleCount)
            return false;
    }
    return true;
}

// The sanitizers reserve more address space than the child's memory limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_SANITIZERS() QSKIP("The sanitizers reserve more address space than the limit allows")
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test has its own nested #if because a compiler without __has_feature could not parse
// the call if it stood on the same line as the defined() check.
#define SKIP_UNDER_SANITIZERS() QSKIP("The sanitizers reserve more address space than the limit allows")
#endif
#endif
#ifndef SKIP_UNDER_SANITIZERS
// Expands to an empty statement so that the call with its semicolon still compiles. In the other
// variants QSKIP returns from the test function, so the macro has to be used directly in a test
// and before the child is started.
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// Reads the files in the helper process whose memory is limited; its output lines.
bool readInLimitedChild(const QStringList &files, QStringList *lines)
{
    // If this function gives up while the child still runs, the destructor of QProcess kills it,
    // so a hanging child does not outlive the test.
    QProcess child;
    child.setProgram(QStringLiteral(ZULREADER_CHILD));
    child.setArguments(files);
    // The child's error output goes straight to the test's own, which keeps it out of the lines
    // that are compared and leaves a diagnosis visible when the child fails.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    // A failed start, more than 60 seconds, a crash and a nonzero exit code all give false, and
    // the caller's list is then left untouched. A child killed by its memory limit therefore fails
    // the test.
    if (!child.waitForStarted() || !child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return false;
    *lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return true;
}

// Everything but the samples, which only the full read keeps.
void compareResults(const Importer::ParseResult &full, const Importer::ParseResult &other)
{
    QCOMPARE(other.ok, full.ok);
    QCOMPARE(other.error, full.error);
    QCOMPARE(other.path, full.path);
    QCOMPARE(other.totalSamples, full.totalSamples);
    QVERIFY(sameBlockHeaders(full, other));
    QCOMPARE(other.header.toByteArray(), full.header.toByteArray());
    QCOMPARE(other.placeNumber, full.placeNumber);
    QCOMPARE(other.placeName, full.placeName);
    QCOMPARE(other.channelCode, full.channelCode);
    QCOMPARE(other.channelName, full.channelName);
    QCOMPARE(other.unitText, full.unitText);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestLegacyZulReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failures_data();
    void failures();
    void acceptedFile();
    void headerImage();
    void emptyBlocksAndTrailingBytes();
    void headersOnlyFromFile();
    void cannotOpen();
    void forgedCountsUnderDataLimit();
    void devicesAreNotRead();
    void skippableNames_data();
    void skippableNames();
    void bcdDateTime_data();
    void bcdDateTime();
    void bcdRoundTrip();
    void readRawBounds();
};

// The rows follow the file from front to back, mostly with one cut just short of what the next
// step needs. Each expected message names that step, so the table also fixes the order in which
// the reader checks things. blocksKept is the number of complete blocks that remain in the result
// in spite of the error.
void TestLegacyZulReader::failures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("blocksKept");

    const ZulFileBuilder valid = ZulFileBuilder().block(threeSamples(20));
    // Cuts around the format flag are given relative to this offset, so they stay in place if the
    // builder's layout in front of it changes.
    const qint64 flagAt = valid.offsetOf(ZulFileBuilder::FormatFlag);
    const QString headers = QStringLiteral("Truncated ZUL file (device/channel headers).");

    // Eight bytes are the smallest input that passes the first size check. With 8 or 15 bytes the
    // reader gets one step further and misses the size fields instead.
    QTest::newRow("7 bytes") << valid.truncated(7) << QStringLiteral("File too small to contain a ZUL header.") << 0;
    QTest::newRow("8 bytes") << valid.truncated(8) << QStringLiteral("Truncated ZUL file (header/data size).") << 0;
    QTest::newRow("15 bytes") << valid.truncated(15) << QStringLiteral("Truncated ZUL file (header/data size).") << 0;
    QTest::newRow("no magic") << ZulFileBuilder().field(ZulFileBuilder::Magic, "ZUX").bytes()
                              << QStringLiteral("Not a ZUL file (missing 'ZUL' marker).") << 0;
    // The version is judged before the size fields are read: the next row is cut to 8 bytes and
    // still expects the version message, where a valid version cut at 8 reports the missing sizes.
    QTest::newRow("version 1") << ZulFileBuilder().version(1).bytes() << QStringLiteral("Unsupported ZUL version: 1") << 0;
    QTest::newRow("version 255") << ZulFileBuilder().version(255).truncated(8)
                                 << QStringLiteral("Unsupported ZUL version: 255") << 0;
    // A marker may take 256 bytes including its NUL. 255 characters are read completely and quoted
    // in the message, while 256 characters without a NUL count as truncated, even though the file
    // goes on behind them.
    QTest::newRow("marker of 255 characters and NUL")
        << ZulFileBuilder().marker(QByteArray(255, 'M')).bytes()
        << QStringLiteral("Unrecognized ZUL content marker: %1").arg(QString(255, QLatin1Char('M'))) << 0;
    QTest::newRow("marker of 256 characters without NUL")
        << ZulFileBuilder().marker(QByteArray(256, 'M'), false).bytes()
        << QStringLiteral("Truncated ZUL file (magic marker).") << 0;
    QTest::newRow("marker cut by the end") << valid.truncated(20) << QStringLiteral("Truncated ZUL file (magic marker).") << 0;
    // The marker has to match exactly. One character too many and one too few are both refused, so
    // a comparison by prefix would fail here.
    QTest::newRow("marker plus one character")
        << ZulFileBuilder().marker("_PYX2k4Data_X").bytes()
        << QStringLiteral("Unrecognized ZUL content marker: _PYX2k4Data_X") << 0;
    QTest::newRow("marker one character short")
        << ZulFileBuilder().marker("_PYX2k4Data").bytes() << QStringLiteral("Unrecognized ZUL content marker: _PYX2k4Data")
        << 0;
    QTest::newRow("marker read as Latin-1")
        << ZulFileBuilder().marker("Daten\xE4").bytes() << QStringLiteral("Unrecognized ZUL content marker: Daten\u00E4") << 0;
    QTest::newRow("end inside the place record") << valid.truncated(100) << headers << 0;
    QTest::newRow("end inside a configuration register")
        << valid.truncated(valid.offsetOf(ZulFileBuilder::KonfigRegister2) + 34) << headers << 0;
    // The unused bytes lie directly in front of the format flag. Skipping them must check that
    // they exist, or the error would only surface at the flag.
    QTest::newRow("end inside the 103 unused bytes") << valid.truncated(flagAt - 50) << headers << 0;
    QTest::newRow("end before the format flag") << valid.truncated(flagAt) << QStringLiteral("Truncated ZUL file (format flag).") << 0;
    // The setters change the builder they are called on, so the row works on a copy and leaves
    // valid as it is for the rows below.
    QTest::newRow("format flag 0") << ZulFileBuilder(valid).formatFlag(0).bytes()
                                   << QStringLiteral("Pre-2010 raw legacy data format is not supported by the migration importer.")
                                   << 0;
    // Three bytes are enough to read the flag but leave the block count incomplete.
    QTest::newRow("block count cut") << valid.truncated(flagAt + 3) << QStringLiteral("Truncated ZUL file (block count).") << 0;
    // The limit is inclusive. The file holds no block at all, so the claimed million passes and
    // the error comes from the first block that is missing. One more is refused before a block is
    // read, although that file does contain one.
    QTest::newRow("1,000,000 blocks pass the plausibility check")
        << ZulFileBuilder().declaredBlockCount(1000000).bytes() << QStringLiteral("Truncated ZUL file (protocol block 0).") << 0;
    QTest::newRow("1,000,001 blocks are refused")
        << ZulFileBuilder(valid).declaredBlockCount(1000001).bytes()
        << QStringLiteral("Implausible measurement block count (1000001); file likely corrupt.") << 0;
    // These three cuts step through the start of a block: 55 bytes are not yet a whole protocol
    // block, 57 end within the padding and 61 within the sample count.
    QTest::newRow("block header cut") << valid.truncated(valid.blockOffset(0) + 55)
                                      << QStringLiteral("Truncated ZUL file (protocol block 0).") << 0;
    QTest::newRow("block padding cut") << valid.truncated(valid.blockOffset(0) + 57)
                                       << QStringLiteral("Truncated ZUL file (block padding 0).") << 0;
    QTest::newRow("sample count cut") << valid.truncated(valid.blockOffset(0) + 61)
                                      << QStringLiteral("Truncated ZUL file (sample count, block 0).") << 0;
    // Indexes in the messages count from 0. Samples 0 to 2 are there, so sample 3 is the first one
    // missing. The block is dropped with them, hence 0 blocks kept.
    QTest::newRow("50,000,000 samples pass the plausibility check")
        << ZulFileBuilder().block(threeSamples(20).declaredCount(50000000)).bytes()
        << QStringLiteral("Truncated ZUL file (sample 3 in block 0).") << 0;
    QTest::newRow("50,000,001 samples are refused")
        << ZulFileBuilder().block(threeSamples(20).declaredCount(50000001)).bytes()
        << QStringLiteral("Implausible sample count (50000001) in block 0; file likely corrupt.") << 0;
    // A sample takes 16 bytes, so this cut is one byte short of the end of the second sample.
    QTest::newRow("sample cut") << valid.truncated(valid.sampleOffset(0, 1) + 15)
                                << QStringLiteral("Truncated ZUL file (sample 1 in block 0).") << 0;
    // With three blocks the cut can fall behind complete ones. Blocks 0 and 1 stay in the result
    // and only the unfinished block 2 is discarded.
    const ZulFileBuilder three = threeBlocks();
    QTest::newRow("third block cut in a sample") << three.truncated(three.sampleOffset(2, 2) + 8)
                                                 << QStringLiteral("Truncated ZUL file (sample 2 in block 2).") << 2;
    QTest::newRow("third block cut in its header") << three.truncated(three.blockOffset(2) + 10)
                                                   << QStringLiteral("Truncated ZUL file (protocol block 2).") << 2;
}

// Sends every row through the importer four ways, from memory and from disk and each in both read
// modes, and expects the same error and the same kept blocks each time.
void TestLegacyZulReader::failures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(int, blocksKept);

    // The data is passed in directly, so nothing has to exist at this path. It is only handed
    // through to the result.
    const QString path = QStringLiteral("/legacy/Messort 1/k1.zul");
    const Importer::ParseResult full = Importer::parseZulData(file, path);
    QCOMPARE(full.error, error);
    QVERIFY(!full.ok);
    QCOMPARE(full.path, path);
    QCOMPARE(full.blocks.size(), blocksKept);
    // Samples of the unfinished block must not be counted. With the third block cut at its last
    // sample the total is 6, not 8.
    QCOMPARE(full.totalSamples, qint64(3 * blocksKept));
    for (const Importer::Block &b : full.blocks)
        QCOMPARE(b.samples.size(), 3);
    // The header image and the texts stay empty on failure even when the error lies far behind
    // them, as in the rows where two blocks are kept.
    QCOMPARE(full.header.toByteArray(), QByteArray(GSM_READ_DATA::Size, '\0'));
    QVERIFY(full.placeName.isEmpty() && full.placeNumber.isEmpty() && full.channelName.isEmpty()
            && full.channelCode.isEmpty() && full.unitText.isEmpty());

    // Reading only headers still has to notice a cut inside the samples, so it cannot step over
    // them without checking that they are there.
    const Importer::ParseResult headers = Importer::parseZulData(file, path, Importer::ReadMode::HeadersOnly);
    compareResults(full, headers);
    QVERIFY(!headers.samplesRead);

    // The file readers: whole in memory, and piece by piece for the headers.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString onDisk = dir.filePath(QStringLiteral("k1.zul"));
    QVERIFY(ZulFileBuilder::writeFile(onDisk, file));
    // The result carries the path it was read from, which is the one difference allowed between
    // the memory and the disk reading.
    Importer::ParseResult expected = full;
    expected.path = onDisk;
    compareResults(expected, Importer::parseZulFile(onDisk));
    compareResults(expected, Importer::parseZulFile(onDisk, Importer::ReadMode::HeadersOnly));
}

void TestLegacyZulReader::acceptedFile()
{
    // The place name has blanks to trim and a Latin-1 letter, the channel code is the largest
    // 32-bit value and must not turn negative, and the channel name carries text behind a NUL that
    // has to be ignored. The unit literal is split because C is a hex digit and would otherwise be
    // taken into the escape.
    const QByteArray file = ZulFileBuilder()
                                .place(4711, "  K\xFChlhaus 2 ")
                                .channel(0xFFFFFFFFu, QByteArray("Temperatur\0Rest", 15))
                                .unit(3, "\xB0" "C")
                                .block(Block().sample(16, 21.5).sample(0, -3.25).sample(8, 1e300))
                                .block(Block())
                                .block(Block().ramp(5, 8, 1.0, 0.5))
                                .bytes();
    const Importer::ParseResult r = Importer::parseZulData(file, QStringLiteral("a.zul"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.placeNumber, QStringLiteral("4711"));
    QCOMPARE(r.placeName, QStringLiteral("K\u00FChlhaus 2"));
    QCOMPARE(r.channelCode, QStringLiteral("4294967295"));
    QCOMPARE(r.channelName, QStringLiteral("Temperatur"));
    QCOMPARE(r.unitText, QStringLiteral("\u00B0C"));
    // 3 + 0 + 5 samples.
    QCOMPARE(r.totalSamples, qint64(8));
    QCOMPARE(r.blocks.size(), 3);
    // File order, unsorted, values bit for bit.
    const Importer::Block &b0 = r.blocks.at(0);
    QCOMPARE(b0.samples.size(), 3);
    QCOMPARE(b0.samples.at(0).time, 16u);
    QCOMPARE(b0.samples.at(0).value, 21.5);
    QCOMPARE(b0.samples.at(1).time, 0u);
    QCOMPARE(b0.samples.at(1).value, -3.25);
    QCOMPARE(b0.samples.at(2).value, 1e300);
    // A block without samples keeps its place in the list, so the indexes of later blocks still
    // match the file.
    QCOMPARE(r.blocks.at(1).sampleCount, 0u);
    QVERIFY(r.blocks.at(1).samples.isEmpty());
    // The fifth sample of the ramp: time 4 * 8 = 32, value 1.0 + 4 * 0.5 = 3.0.
    QCOMPARE(r.blocks.at(2).samples.at(4).time, 32u);
    QCOMPARE(r.blocks.at(2).samples.at(4).value, 3.0);

    const Importer::ParseResult headers = Importer::parseZulData(file, QStringLiteral("a.zul"), Importer::ReadMode::HeadersOnly);
    compareResults(r, headers);
    for (const Importer::Block &b : headers.blocks)
        QVERIFY(b.samples.isEmpty());
    // The count comes from the file and is filled in even though the samples themselves are left
    // out.
    QCOMPARE(headers.blocks.at(2).sampleCount, 5u);
}

// Checks where each part of the file lands in the header image. Every part gets its own byte
// pattern, so a part copied from the wrong place or to the wrong offset does not compare equal.
void TestLegacyZulReader::headerImage()
{
    struct Part
    {
        ZulFileBuilder::Field field;
        int headerOffset;
    };
    const Part parts[] = {
        {ZulFileBuilder::GlobalStatusBlock, 2},   {ZulFileBuilder::GsmStatusBlock, 88},
        {ZulFileBuilder::PlaceRecord, 138},       {ZulFileBuilder::ConfigurationBlock, 505},
        {ZulFileBuilder::ChannelStatus, 573},     {ZulFileBuilder::ChannelDetail, 681},
        {ZulFileBuilder::ChannelParameters, 745}, {ZulFileBuilder::CalibrationBlock, 853},
    };
    ZulFileBuilder builder;
    // Raised by 31 before each use, giving 32, 63 and so on up to 249 for the eighth part. A ninth
    // part would wrap around in the 8-bit type.
    quint8 first = 1;
    for (const Part &p : parts)
        builder.distinctBytes(p.field, first += 31);
    // Stretches that do not reach the image.
    const ZulFileBuilder::Field unused[] = {ZulFileBuilder::Unexamined, ZulFileBuilder::HeaderSize,
                                            ZulFileBuilder::DataSize, ZulFileBuilder::UnusedAfterCalibration,
                                            ZulFileBuilder::KonfigRegister1, ZulFileBuilder::KonfigRegister2,
                                            ZulFileBuilder::UnusedAfterChannelStatus,
                                            ZulFileBuilder::UnusedAfterChannelDetail};
    // The two size fields are overwritten here as well and the file must still be accepted, so the
    // reader may not depend on their values.
    for (ZulFileBuilder::Field f : unused)
        builder.distinctBytes(f, 0xA0);

    const QByteArray file = builder.bytes();
    const Importer::ParseResult r = Importer::parseZulData(file);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QByteArray image = r.header.toByteArray();
    QCOMPARE(image.size(), GSM_READ_DATA::Size);
    QCOMPARE(image.left(2), QByteArray("\xFF\x02", 2));
    for (const Part &p : parts) {
        const int size = ZulFileBuilder::fieldSize(p.field);
        QCOMPARE(image.mid(p.headerOffset, size), file.mid(builder.offsetOf(p.field), size));
    }
    // The image is 2386 bytes long, and the 1070 bytes from offset 1316 on must be zero.
    QCOMPARE(image.mid(1316), QByteArray(2386 - 1316, '\0'));
}

void TestLegacyZulReader::emptyBlocksAndTrailingBytes()
{
    // A file that declares no blocks is valid and gives an empty list, not an error.
    const QByteArray none = ZulFileBuilder().place(1, "x").bytes();
    Importer::ParseResult r = Importer::parseZulData(none);
    QVERIFY(r.ok);
    QVERIFY(r.blocks.isEmpty());
    QCOMPARE(r.totalSamples, qint64(0));

    // Whatever follows the last block is not read.
    r = Importer::parseZulData(ZulFileBuilder().block(Block()).bytes() + QByteArray(1000, '\xEE'));
    QVERIFY(r.ok);
    QCOMPARE(r.blocks.size(), 1);
    QCOMPARE(r.blocks.at(0).sampleCount, 0u);
}

void TestLegacyZulReader::headersOnlyFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.zul"));
    QVERIFY(threeBlocks().place(12, "Halle").write(path));

    const Importer::ParseResult full = Importer::parseZulFile(path);
    QVERIFY(full.ok);
    // Tells a full result from a headers-only one, which empty sample lists alone could not do for
    // a file whose blocks are empty.
    QVERIFY(full.samplesRead);
    QCOMPARE(full.totalSamples, qint64(9));
    const Importer::ParseResult headers = Importer::parseZulFile(path, Importer::ReadMode::HeadersOnly);
    compareResults(full, headers);
    QVERIFY(!headers.samplesRead);
    QCOMPARE(headers.placeName, QStringLiteral("Halle"));
    // The third block is dated 3 February 2012, so its day is stored as the digits 0 and 3.
    QCOMPARE(headers.blocks.at(2).datum().digits[1], quint8(3));
}

void TestLegacyZulReader::cannotOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("missing.zul"));
    // The system's wording for a missing file differs between platforms and languages. A failed
    // open on the same path supplies the text that the importer's message must contain.
    QFile probe(path);
    QVERIFY(!probe.open(QIODevice::ReadOnly));
    for (Importer::ReadMode mode : {Importer::ReadMode::Full, Importer::ReadMode::HeadersOnly}) {
        const Importer::ParseResult r = Importer::parseZulFile(path, mode);
        QVERIFY(!r.ok);
        QCOMPARE(r.path, path);
        QCOMPARE(r.error, QStringLiteral("Cannot open file: %1").arg(probe.errorString()));
    }
}

// A 2 KB file that claims 50,000,000 samples, and one that claims 1,000,000 blocks, are read in
// a process that may use 128 MB: the claims must not be turned into memory before the bytes are
// there.
void TestLegacyZulReader::forgedCountsUnderDataLimit()
{
    // Stands first so that nothing is built or started when the test is skipped.
    SKIP_UNDER_SANITIZERS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ZulFileBuilder samples;
    samples.block(Block().ramp(30, 8, 1.0, 1.0).declaredCount(50000000));
    // Number of complete 16-byte samples that fit into the 2048 bytes; the division drops a
    // partial one. As indexes count from 0, this is also the index in the error: with ten complete
    // samples, sample 10 is the first to fail.
    const qint64 whole = (2048 - samples.sampleOffset(0, 0)) / 16;
    const QString samplesPath = dir.filePath(QStringLiteral("samples.zul"));
    QVERIFY(ZulFileBuilder::writeFile(samplesPath, samples.truncated(2048)));
    // Two blocks are present out of the claimed million, so block 2 is the first that cannot be
    // read.
    ZulFileBuilder blocks;
    blocks.declaredBlockCount(1000000).block(Block()).block(Block());
    const QString blocksPath = dir.filePath(QStringLiteral("blocks.zul"));
    QVERIFY(ZulFileBuilder::writeFile(blocksPath, blocks.truncated(blocks.blockOffset(2) + 30)));

    QStringList lines;
    QVERIFY(readInLimitedChild({samplesPath, blocksPath}, &lines));
    QVERIFY(!lines.isEmpty());
    // Taken off before the comparison because its number varies, while the remaining lines are
    // known exactly.
    const QString largest = lines.takeLast();
    const QString sampleError = QStringLiteral("Truncated ZUL file (sample %1 in block 0).").arg(whole);
    const QString blockError = QStringLiteral("Truncated ZUL file (protocol block 2).");
    // The child reports two results per file, so each error is expected twice.
    QCOMPARE(lines, QStringList({QStringLiteral("limit holds"), sampleError, sampleError, blockError, blockError}));
    // The files are 2 KB; nothing near the claimed 800 MB or 88 MB may have been asked for.
    QVERIFY(largest.startsWith(QStringLiteral("largest allocation ")));
    // 19 is the length of the prefix checked above. Text that is not a plain number converts to 0,
    // which the lower bound then rejects. The upper bound of 1 MiB leaves ample room above the 2
    // KB files and stays far below the claimed sizes.
    const qint64 bytes = largest.mid(19).toLongLong();
    QVERIFY2(bytes > 0 && bytes < (qint64(1) << 20), qPrintable(largest));
}

// Legacy "files" that are links to endless devices, or a pipe: neither listed nor read, in a
// process whose memory is limited (reading one whole would end it).
void TestLegacyZulReader::devicesAreNotRead()
{
    SKIP_UNDER_SANITIZERS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file beside the special ones, so that the search has something to find and an
    // empty list cannot pass.
    ZulFileBuilder good;
    good.block(Block().ramp(4, 8, 1.0, 1.0));
    QVERIFY(ZulFileBuilder::writeFile(dir.filePath(QStringLiteral("good.zul")), good.bytes()));
    const QString zero = dir.filePath(QStringLiteral("zero.zul"));
    const QString random = dir.filePath(QStringLiteral("random.zul"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.zul"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QVERIFY(QFile::link(QStringLiteral("/dev/urandom"), random));
    // encodeName converts the path to the 8-bit form the system call expects. The temporary it
    // returns lives until the call is over, so the pointer stays valid.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QCOMPARE(findZulFilesRecursive(dir.path(), true), QStringList{dir.filePath(QStringLiteral("good.zul"))});

    QStringList lines;
    // Opening a pipe without a writer normally blocks. An importer that did so would run into the
    // 60 second timeout and make this call return false.
    QVERIFY(readInLimitedChild({zero, random, pipe}, &lines));
    QVERIFY(!lines.isEmpty());
    lines.removeLast(); // the largest allocation
    const QString refused = QStringLiteral("Cannot open file: not a regular file");
    QCOMPARE(lines, QStringList({QStringLiteral("limit holds"), refused, refused, refused, refused, refused, refused}));
}

// The accepted rows begin with PT, or with P or T followed by a digit, in upper or lower case.
// Ordinary words such as page and a lone p have to stay importable.
void TestLegacyZulReader::skippableNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("skippable");
    QTest::newRow("pt0001") << QStringLiteral("/data/pt0001.zul") << true;
    QTest::newRow("PT_list") << QStringLiteral("/data/PT_list.zul") << true;
    QTest::newRow("p1") << QStringLiteral("/data/p1.zul") << true;
    QTest::newRow("T9") << QStringLiteral("T9.zul") << true;
    QTest::newRow("page") << QStringLiteral("/data/page.zul") << false;
    QTest::newRow("p") << QStringLiteral("/data/p.zul") << false;
    QTest::newRow("x1") << QStringLiteral("/data/x1.zul") << false;
    QTest::newRow("folder name does not count") << QStringLiteral("/data/pt01/k1.zul") << false;
    // U+0663 is a digit in Unicode, and QChar::isDigit accepts it. Only 0 to 9 may count here.
    QTest::newRow("other digits do not count") << QStringLiteral("/data/p\u0663.zul") << false;
}

void TestLegacyZulReader::skippableNames()
{
    QFETCH(QString, path);
    QFETCH(bool, skippable);
    QCOMPARE(Importer::isSkippableLegacyFileName(path), skippable);
}

// Each byte holds one decimal digit as a plain number, in the order day, month, year and hour,
// minute, second. The lengths are given explicitly because many digits are 0 and would end a C
// string early.
void TestLegacyZulReader::bcdDateTime_data()
{
    QTest::addColumn<QByteArray>("datum");
    QTest::addColumn<QByteArray>("zeit");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime invalid;
    QTest::newRow("31 February") << QByteArray("\3\1\0\2\1\2", 6) << QByteArray(6, '\0') << invalid;
    QTest::newRow("hour 24") << QByteArray("\0\1\0\1\1\2", 6) << QByteArray("\2\4\0\0\0\0", 6) << invalid;
    QTest::newRow("month 13") << QByteArray("\0\1\1\3\1\2", 6) << QByteArray(6, '\0') << invalid;
    QTest::newRow("second 60") << QByteArray("\0\1\0\1\1\2", 6) << QByteArray("\0\0\0\0\6\0", 6) << invalid;
    // Digits are not limited to 9: tens 0 and units 15 give 0 * 10 + 15 = 15. Only the resulting
    // date or time decides whether the value is valid.
    QTest::newRow("the byte 15 counts as 15")
        << QByteArray("\0\x0F\0\1\1\2", 6) << QByteArray(6, '\0') << QDateTime(QDate(2012, 1, 15), QTime(0, 0), Qt::UTC);
    QTest::newRow("29 February 2024 23:59:59")
        << QByteArray("\2\x09\0\2\2\4", 6) << QByteArray("\2\3\5\x09\5\x09", 6)
        << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    // Central European clocks skip 02:30 on this day, so a conversion through local time could
    // shift or reject it. As UTC it stays as stored.
    QTest::newRow("spring-forward hour")
        << QByteArray("\3\1\0\3\2\4", 6) << QByteArray("\0\2\3\0\0\0", 6)
        << QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC);
}

void TestLegacyZulReader::bcdDateTime()
{
    QFETCH(QByteArray, datum);
    QFETCH(QByteArray, zeit);
    QFETCH(QDateTime, expected);
    DATUM d;
    ZEIT z;
    std::memcpy(d.digits, datum.constData(), 6);
    std::memcpy(z.digits, zeit.constData(), 6);
    const QDateTime got = decodeBcdDateTime(d, z);
    // Validity is compared on its own, since the checks below make sense only for a valid date.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got, expected);
        // Two QDateTime values are equal when they mean the same instant, even with different time
        // specs, so the spec needs its own check.
        QCOMPARE(got.timeSpec(), Qt::UTC);
        // Wall-clock digits, whatever the zone says.
        QCOMPARE(got.time(), expected.time());
    }
}

// Encodes and decodes the same moment and also checks the bytes in between, since two matching
// mistakes would cancel out. Minute 5 and second 9 need a leading 0, and year digits 99 must come
// back as 2099.
void TestLegacyZulReader::bcdRoundTrip()
{
    const QDateTime when(QDate(2099, 12, 31), QTime(23, 5, 9), Qt::UTC);
    DATUM d;
    ZEIT z;
    encodeBcdDateTime(when, d, z);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.digits), 6), QByteArray("\3\1\1\2\x09\x09", 6));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(z.digits), 6), QByteArray("\2\3\0\5\0\x09", 6));
    QCOMPARE(decodeBcdDateTime(d, z), when);
}

// A refused read must leave the position where it was, and a successful one moves it by exactly
// the length read.
void TestLegacyZulReader::readRawBounds()
{
    const QByteArray data("0123456789", 10);
    char out[4] = {};
    qint64 pos = 7;
    // 7 + 4 = 11 goes past the 10 bytes. The read of 3 that follows ends exactly at the end and is
    // allowed.
    QVERIFY(!readRaw(data, pos, out, 4));
    QCOMPARE(pos, qint64(7));
    QVERIFY(readRaw(data, pos, out, 3));
    QCOMPARE(pos, qint64(10));
    QCOMPARE(QByteArray(out, 3), QByteArray("789"));
    // Reading nothing at the very end succeeds.
    QVERIFY(readRaw(data, pos, out, 0));
    pos = -1;
    // -1 + 1 = 0 lies within the data, so checking only the end of the range would let this
    // through.
    QVERIFY(!readRaw(data, pos, out, 1));
    pos = 2;
    // 2 - 1 = 1 also looks like a valid end, but a negative length would become a huge one in a
    // copy.
    QVERIFY(!readRaw(data, pos, out, -1));
    QCOMPARE(pos, qint64(2));
}

// The class is declared in this source file, so the moc output has to be included here, after the
// declaration; without it the class would have no meta-object and would not link.
MEROVAN_TEST_GUILESS_MAIN(TestLegacyZulReader)
#include "tst_legacyzulreader.moc"
