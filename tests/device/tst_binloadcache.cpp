/*
 * Checks the two-level cache for loaded measurements: a memory list of recent results and a
 * checksummed .mrvc file beside each .bin. A load asks memory first, then the file, and decodes
 * the .bin only when both miss, which the tests follow through captured log lines. A fresh
 * BinLoadCache has an empty memory, so the tests create one wherever the file alone must answer.
 * Many tests patch the cache file at computed offsets and expect it to be refused without large
 * allocations. Others check the run form of steady times, huge pages, and which entries are
 * dropped.
 */
#include "binloadcache.h"
#include "cachechecksum.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "teststart.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro of its own, while Clang answers through __has_feature. That query sits in a
// nested #if because a compiler without it could not parse the expression. The constant later
// switches off checks that the sanitizer's own allocator would upset.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {

const QDateTime kBase(QDate(2025, 1, 15), QTime(8, 30, 0));

// Messages of the graph category, as "LEVEL text".
QStringList g_log;
// The handler that was active before capture, kept so that other messages can be passed on and the
// handler put back at the end.
QtMessageHandler g_previous = nullptr;

// Takes messages of the graph category out of the normal output and stores them in g_log, so tests
// can compare them. Everything else goes on to the previous handler. A message may come without a
// category, hence the null check before the comparison. Every level other than a warning is stored
// as INFO.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "merovan.graph")
        g_log.append(QString::fromLatin1(type == QtWarningMsg ? "WARN " : "INFO ") + message);
    else if (g_previous)
        g_previous(type, context, message);
}

// Reduces each stored line to the part before its first quote, so that tests can compare the kind
// of message without paths and sizes. For example, INFO BIN parse start "/tmp/m.bin" bytes 90
// becomes INFO BIN parse start. A line without a quote stays whole, because left takes a negative
// length as the entire string.
QStringList logHeads()
{
    QStringList heads;
    for (const QString &line : std::as_const(g_log)) {
        const qsizetype quote = line.indexOf(QLatin1Char('"'));
        heads.append(line.left(quote).trimmed());
    }
    return heads;
}

// The loaded result has one point more than there are samples: the default three give four points,
// and the eight used by the damage tests give nine. Offsets and counts further down rest on that.
QByteArray stream(int samples = 3)
{
    MeasurementStreamBuilder b;
    b.start(kBase, 10, 1).ramp(samples, 2000, 100).end(kBase.addSecs(3600));
    return b.data();
}

// Writes a header as well as the .bin, because a .bin without a header beside it does not load.
QString makeMeasurement(const QString &folder, const QString &name, const QByteArray &data = stream())
{
    GsmReadDataBuilder().writeDeviceParams(folder);
    const QString path = folder + QLatin1Char('/') + name;
    GsmReadDataBuilder::writeFile(path, data);
    return path;
}

// A failing QVERIFY leaves only this helper, not the test that called it, so the caller carries on
// with the old time.
void setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Asks the cache's own function for the time, so the value passed in by a test is the one that the
// cache would compare.
qint64 mtimeOf(const QString &path)
{
    return fileLastModifiedMsecs(QFileInfo(path));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A result with a distinct value in nearly every field, so that two fields swapped in the file
// would show. The point count 5000000001 does not fit in 32 bits and differs from the three stored
// points on purpose. The unit has a character outside ASCII, and byte 50 of the block is set so
// that the later part of its 56 bytes is compared with something other than the builder's own
// content.
BinDataLoader::Result sampleResult()
{
    BinDataLoader::Result r;
    r.ok = true;
    r.startSecs = 1736926200;
    r.endSecs = 1736929800;
    r.pointCount = 5000000001ull;
    r.start = kBase;
    r.end = kBase.addSecs(3600);
    r.minimumTime = kBase.addSecs(10);
    r.maximumTime = kBase.addSecs(20);
    r.times = {1736926200.0, 1736926210.125, 1736929800.0};
    r.values = {-1.5, 1000.25, 3.0};
    r.segments = {{0, 1}, {2, 2}};
    r.firstBlock = MeasurementStreamBuilder::protokollBlock(1, 2025, 1, 15, 8, 30, 0, 10, 1);
    r.firstBlock.bytes[50] = 0x5A;
    r.hasFirstBlock = true;
    r.calibration = CalibData{-1.0, 9.0, 1384.0, 30000.0};
    r.sampleInterval = 10.0;
    r.rangeLow = -1.0;
    r.rangeHigh = 9.0;
    r.unitText = QStringLiteral("\u00B0C");
    r.targetLimitsValid = true;
    r.upperTargetLimit = 8.5;
    r.lowerTargetLimit = -0.5;
    r.minMaxValid = true;
    r.minimum = -1.5;
    r.maximum = 1000.25;
    return r;
}

// Bytes from the start of a cache file to the count of `times`: the fixed items and four local
// date-times of 13 bytes each (Julian day, milliseconds, Qt::TimeSpec).
constexpr int kTimesCountOffset = 4 + 2 + 8 + 8 + 1 + 8 + 8 + 8 + 4 * 13;
// Where the header names the byte order of the point lists.
constexpr int kListByteOrderOffset = 4 + 2 + 8 + 8;
// That byte order of this machine: QDataStream::ByteOrder's value.
constexpr char kNativeListOrder = QSysInfo::ByteOrder == QSysInfo::BigEndian ? 0 : 1;

// count doubles as the point lists store them: in this machine's order.
PointList nativeDoubles(QDataStream &in)
{
    // The count is read through the stream and is big-endian, unlike the doubles that follow it.
    quint32 count = 0;
    in >> count;
    PointList list(count);
    // Copies the bytes as they are. The stream operator for doubles would swap them on a
    // little-endian machine.
    in.readRawData(reinterpret_cast<char *>(list.data()), int(count * sizeof(double)));
    return list;
}

// The bytes of a 64-bit field of the time runs, which are stored in this machine's order.
QByteArray nativeField(quint64 value)
{
    QByteArray raw(8, Qt::Uninitialized);
    std::memcpy(raw.data(), &value, 8);
    return raw;
}

// The number after key on its line of a /proc file; -1 when unknown.
qint64 procNumber(const QString &path, const QByteArray &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as VmPeak: 12345 kB loses its key and the blanks, and the part before the next
    // space is the number: 12345.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The process's largest address space so far (VmPeak), in KiB.
qint64 virtualPeakKiB()
{
    return procNumber(QStringLiteral("/proc/self/status"), "VmPeak:");
}

// For counts and other items that go through QDataStream, which is big-endian by default. Fields
// of the run table need nativeField instead.
QByteArray bigEndian32(quint32 value)
{
    QByteArray raw(4, Qt::Uninitialized);
    qToBigEndian(value, raw.data());
    return raw;
}

// Times from 2025-01-15 08:30 in steps of ten seconds, a second and an eighth further on after
// every 500th: a run of 500 each.
PointList steadyTimes(qsizetype count)
{
    // Within a run the step is exactly 10 seconds. From index 499 to 500 it is 11.125, which ends
    // the run. All of these are multiples of an eighth, which a double holds exactly at this size,
    // so no rounding disturbs the steps.
    PointList times(count);
    for (qsizetype i = 0; i < count; ++i)
        times[i] = 1736929800.0 + double(i) * 10.0 + double(i / 500) * 1.125;
    return times;
}

// A cache file of times and as many values beside a .bin with room for twice that many points.
QString saveCacheOf(const QString &folder, const PointList &times)
{
    const QString bin = folder + QStringLiteral("/m.bin");
    QFile f(bin);
    // Four bytes for each time is room for two points, as a point takes at least two bytes. 5000
    // times give a file of 20000 bytes and a ceiling of 10000 points. An empty path tells the
    // caller that the file could not be made.
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(times.size()) * 4))
        return {};
    f.close();
    BinDataLoader::Result r = sampleResult();
    r.times = times;
    r.values.resize(times.size());
    // The product wraps at 2^32, which scatters the values between -30000 and 35536. Index 1 gives
    // about 10503.5. Nothing regular remains in them that could be stored more briefly.
    for (qsizetype i = 0; i < times.size(); ++i)
        r.values[i] = double(quint32(i) * 2654435761u) / 65536.0 - 30000.0;
    // The end of a segment is the index of its last point, so it is one less than the count.
    r.segments = {{0, int(times.size()) - 1}};
    BinLoadCache().savePersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), r);
    return bin;
}

// Compares bytes and not numbers: with == a NaN would differ from itself, and minus zero would
// equal plus zero. The tests of stored times need both cases told apart correctly.
bool sameBits(const PointList &a, const PointList &b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(double)) == 0;
}

// The size of a transparent huge page as the kernel names it, 0 without one.
qint64 kernelHugePageSize()
{
    // A file that cannot be read or holds no number gives 0, and the tests that need huge pages
    // skip on that.
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// A field ("VmFlags", "AnonHugePages") of the mapping of this process that holds address,
// empty when none does.
QByteArray mappingField(const void *address, const QByteArray &name)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The listing is a header line for each mapping, followed by its fields. The loop remembers
    // whether the latest header covers the address and returns the first matching field after such
    // a header.
    const quintptr at = quintptr(address);
    bool inside = false;
    // Read whole: a file of /proc names no size, so it seems at its end from the start.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool okFirst = false;
        bool okLast = false;
        // Only a header begins with a range such as 7f0000000000-7f0000200000 followed by a space.
        // Both halves must also parse as hexadecimal, so a field line with a dash in it is not
        // mistaken for a header.
        if (dash > 0 && space > dash) {
            const quintptr first = line.left(dash).toULongLong(&okFirst, 16);
            const quintptr last = line.mid(dash + 1, space - dash - 1).toULongLong(&okLast, 16);
            if (okFirst && okLast) {
                // The end address is exclusive: it already belongs to whatever comes next.
                inside = first <= at && at < last;
                continue;
            }
        }
        if (inside && line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return {};
}

QByteArray mappingFlags(const void *address)
{
    return mappingField(address, "VmFlags");
}

// The flag hg is set on a mapping for which a program has advised huge pages. It tells of the
// request, not of whether the kernel has granted any.
bool marksHugePages(const void *address)
{
    return mappingFlags(address).split(' ').contains("hg");
}

// Whether the kernel hands out huge pages where a program asks for them.
bool hugePagesOnRequest()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    // The file lists all the modes and puts brackets around the active one, as in always [madvise]
    // never. Only [never] rules huge pages out here.
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

// The kernel's count of huge pages it failed to hand over on a fault, all processes together.
qint64 hugePageFallbacks()
{
    // The blank at the end of the key keeps longer counter names with the same beginning from
    // matching. On a kernel without the counter both readings are -1, so a comparison sees no
    // change.
    return procNumber(QStringLiteral("/proc/vmstat"), "thp_fault_fallback ");
}

} // namespace

class TestBinLoadCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The handler stays in place for the whole class, and init empties the log before each test
    // and each data row, so no test sees the lines of another.
    void initTestCase() { g_previous = qInstallMessageHandler(capture); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_log.clear(); }

    void keysAndPaths();
    void cacheFileLayoutRoundTrips();
    void logLinesOfHitsAndMisses();
    void changedFileMissesBothCaches_data();
    void changedFileMissesBothCaches();
    void damagedCacheFilesAreIgnored_data();
    void damagedCacheFilesAreIgnored();
    void hostileCountsAllocateNothing();
    void otherByteOrderIsRebuilt_data();
    void otherByteOrderIsRebuilt();
    void steadyTimesAreStoredAsRuns_data();
    void steadyTimesAreStoredAsRuns();
    void decodedTimesComeBackFromRuns();
    void damagedRunTablesAllocateNothing();
    void largeListsLieOnHugePages_data();
    void largeListsLieOnHugePages();
    void heldMemoryIsUsedAsItIs();
    void ninthFileDropsLeastRecentlyUsed();
    void sparedEntriesSurvive();
    void failedDecodeIsNotCached();
    void invalidate();
    void unwritableCacheFileOnlyWarns();
    // Last: the many large lists these load leave memory with the process, which the lists of
    // the huge-page rows would be given instead of fresh pages.
    void everyDamagedByteIsNoticed_data();
    void everyDamagedByteIsNoticed();
    void fileRewrittenWhileReadGivesOneOrTheOther();
};

void TestBinLoadCache::keysAndPaths()
{
    // The key is the cleaned path in lower case. Both spellings end as c:/data/x.bin, so they
    // share one memory entry. The path of the cache file, by contrast, keeps its case and only
    // gains .mrvc.
    QCOMPARE(binLoadCacheKey(QStringLiteral("C:/Data/x.bin")), binLoadCacheKey(QStringLiteral("c:/data/../data/X.bin")));
    QCOMPARE(binLoadCacheKey(QStringLiteral("/m//a/./b/../X.BIN")), QStringLiteral("/m/a/x.bin"));
    QCOMPARE(persistentBinCachePath(QStringLiteral("/m/Data - 15-01-2025_08-30-00.bin")),
             QStringLiteral("/m/Data - 15-01-2025_08-30-00.bin.mrvc"));
    QTemporaryDir dir;
    QCOMPARE(fileLastModifiedMsecs(QFileInfo(dir.filePath(QStringLiteral("none")))), qint64(-1));
    QCOMPARE(fileLastModifiedMsecs(QFileInfo(QString())), qint64(-1));
    const QString path = makeMeasurement(dir.path(), QStringLiteral("a.bin"));
    // The 123 milliseconds show that the time is not cut to whole seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    setModified(path, when);
    QCOMPARE(fileLastModifiedMsecs(QFileInfo(path)), qint64(1700000000123));

    // The same file named another way hits the same memory entry.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(path, {}).ok);
    BinDataLoader::Result hit;
    QVERIFY(cache.cachedBinResult(dir.path() + QStringLiteral("/sub/../a.bin"), &hit));
    QCOMPARE(hit.pointCount, quint64(4));
}

// Saves a result under a made-up size and time, reads the file item by item and then loads it back
// through the cache. The .bin is never created: these two functions work with the size and time
// that the caller passes, so the test controls them exactly.
void TestBinLoadCache::cacheFileLayoutRoundTrips()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    const BinDataLoader::Result r = sampleResult();
    BinLoadCache cache;
    cache.savePersistentBinCache(bin, 123456, 1700000000123, r);

    // The layout item by item, read independently of the cache's reader.
    const QByteArray raw = readAll(persistentBinCachePath(bin));
    // The explicit length 6 is needed because the text contains a zero byte. Those bytes are the
    // four letters and the version 9 as a big-endian 16-bit number.
    QVERIFY(raw.startsWith(QByteArray("MRVC\x00\x09", 6)));
    QDataStream in(raw);
    // Fixes the encoding of date-times and strings, which would otherwise follow the Qt that the
    // test runs with.
    in.setVersion(19);
    qint32 magic;
    qint16 version;
    qint64 size, time, pointCount;
    qint8 listOrder;
    double startSecs, endSecs;
    QDateTime start, end, minT, maxT;
    in >> magic >> version >> size >> time >> listOrder >> startSecs >> endSecs >> pointCount >> start >> end >> minT
        >> maxT;
    QCOMPARE(magic, 0x4D525643);
    QCOMPARE(version, qint16(9));
    QCOMPARE(listOrder, qint8(kNativeListOrder));
    QCOMPARE(size, qint64(123456));
    QCOMPARE(time, qint64(1700000000123));
    QCOMPARE(startSecs, r.startSecs);
    QCOMPARE(pointCount, qint64(r.pointCount));
    QCOMPARE(start, r.start);
    QCOMPARE(maxT, r.maximumTime);
    const PointList times = nativeDoubles(in);
    const PointList values = nativeDoubles(in);
    QCOMPARE(times, r.times);
    QCOMPARE(values, r.values);
    qint32 segments, a, b, c, d;
    in >> segments >> a >> b >> c >> d;
    QCOMPARE(segments, 2);
    QCOMPARE((QList<int>{a, b, c, d}), (QList<int>{0, 1, 2, 2}));
    QByteArray block, calibration;
    qint8 hasBlock;
    in >> block >> hasBlock >> calibration;
    // The block and the calibration are byte arrays, each preceded by its length: 56 bytes for the
    // block and 32 for the calibration.
    QCOMPARE(block, QByteArray(reinterpret_cast<const char *>(r.firstBlock.bytes), 56));
    QCOMPARE(hasBlock, qint8(1));
    QCOMPARE(calibration.size(), 32);
    // The calibration is four doubles, little-endian on every machine, unlike the point lists. The
    // first is physicalMin at byte 0 and the last is rawMax at byte 24.
    QCOMPARE(qFromLittleEndian<double>(calibration.constData()), -1.0);
    QCOMPARE(qFromLittleEndian<double>(calibration.constData() + 24), 30000.0);
    double interval, low, high, upper, lower, minimum, maximum;
    QString unit;
    qint8 limitsValid, minMaxValid;
    in >> interval >> low >> high >> unit >> limitsValid >> upper >> lower >> minMaxValid >> minimum >> maximum;
    quint64 checksum = 0;
    in >> checksum;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    // The checksum covers everything before its own eight bytes. The check for the end of the
    // stream above makes sure that nothing follows it.
    QCOMPARE(checksum, CacheChecksum::of(raw.constData(), size_t(raw.size()) - 8));
    QCOMPARE(unit, r.unitText);
    QCOMPARE(upper, 8.5);
    QCOMPARE(maximum, 1000.25);

    // And back through the cache; the stored counts of this file do not exceed its size.
    BinDataLoader::Result back;
    QVERIFY(cache.loadPersistentBinCache(bin, 123456, 1700000000123, &back));
    QVERIFY(back.ok);
    QCOMPARE(back.startSecs, r.startSecs);
    QCOMPARE(back.endSecs, r.endSecs);
    QCOMPARE(back.pointCount, r.pointCount);
    QCOMPARE(back.start, r.start);
    QCOMPARE(back.end, r.end);
    QCOMPARE(back.minimumTime, r.minimumTime);
    QCOMPARE(back.maximumTime, r.maximumTime);
    QCOMPARE(back.times, r.times);
    QCOMPARE(back.values, r.values);
    QCOMPARE(back.segments, r.segments);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(back.firstBlock.bytes), 56), block);
    QCOMPARE(back.hasFirstBlock, true);
    QCOMPARE(back.calibration.physicalMin, -1.0);
    QCOMPARE(back.calibration.physicalMax, 9.0);
    QCOMPARE(back.calibration.rawMin, 1384.0);
    QCOMPARE(back.calibration.rawMax, 30000.0);
    QCOMPARE(back.sampleInterval, 10.0);
    QCOMPARE(back.rangeLow, -1.0);
    QCOMPARE(back.rangeHigh, 9.0);
    QCOMPARE(back.unitText, r.unitText);
    QCOMPARE(back.targetLimitsValid, true);
    QCOMPARE(back.upperTargetLimit, 8.5);
    QCOMPARE(back.lowerTargetLimit, -0.5);
    QCOMPARE(back.minMaxValid, true);
    QCOMPARE(back.minimum, -1.5);
    QCOMPARE(back.maximum, 1000.25);

    // Another size or time does not belong to this file.
    QVERIFY(!cache.loadPersistentBinCache(bin, 123457, 1700000000123, &back));
    QVERIFY(!cache.loadPersistentBinCache(bin, 123456, 1700000000124, &back));
    // A result that failed is never written.
    BinDataLoader::Result failed = r;
    failed.ok = false;
    cache.savePersistentBinCache(dir.filePath(QStringLiteral("f.bin")), 1, 1, failed);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("f.bin.mrvc"))));
}

void TestBinLoadCache::logLinesOfHitsAndMisses()
{
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("Data - 15-01-2025_08-30-00.bin"));
    QStringList texts;
    // Keeps only the text of the final report. Each of the three ways to a result, decoding,
    // memory and file, has to end with the same one.
    auto progress = [&](int p, const QString &t) {
        if (p == 100)
            texts.append(t);
        return true;
    };
    {
        BinLoadCache cache;
        const BinDataLoader::Result first = cache.loadBinCached(path, progress);
        QVERIFY(first.ok);
        const BinDataLoader::Result second = cache.loadBinCached(path, progress);
        QCOMPARE(second.times, first.times);
    }
    // The first cache is gone with its block, and with it the memory entry. This one can answer
    // only from the file, as after a restart of the program.
    BinLoadCache restarted;
    const BinDataLoader::Result third = restarted.loadBinCached(path, progress);
    QVERIFY(third.ok);
    QCOMPARE(third.pointCount, quint64(4));
    // The cache file is saved before the parse is reported as finished. The second load needs one
    // line only, as does the third.
    QCOMPARE(logHeads(), (QStringList{QStringLiteral("INFO BIN parse start"), QStringLiteral("INFO BIN cache saved"),
                                      QStringLiteral("INFO BIN parse finished"), QStringLiteral("INFO BIN memory cache hit"),
                                      QStringLiteral("INFO BIN persistent cache hit")}));
    const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
    QCOMPARE(g_log.at(0), QStringLiteral("INFO BIN parse start %1 bytes %2").arg(quoted).arg(sizeOf(path)));
    QCOMPARE(g_log.at(2), QStringLiteral("INFO BIN parse finished %1 points 4 displayPoints 4 segments 1").arg(quoted));
    QCOMPARE(g_log.at(3), QStringLiteral("INFO BIN memory cache hit %1 points 4 bytes %2").arg(quoted).arg(sizeOf(path)));
    QCOMPARE(g_log.at(4), QStringLiteral("INFO BIN persistent cache hit %1 points 4 bytes %2 cache \"%3.mrvc\"")
                              .arg(quoted).arg(sizeOf(path)).arg(path));
    QCOMPARE(texts, (QStringList(3, QStringLiteral("Measurement loaded."))));
}

void TestBinLoadCache::changedFileMissesBothCaches_data()
{
    QTest::addColumn<bool>("append");
    QTest::newRow("touched") << false;
    QTest::newRow("byte appended") << true;
}

void TestBinLoadCache::changedFileMissesBothCaches()
{
    QFETCH(bool, append);
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"));
    // A known starting time, so that the branches below can change either the time or the size and
    // leave the other as it was.
    setModified(path, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(path, {}).ok);
    if (append) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("\xE0", 1);
        f.close();
        // Writing moved the time, so it is set back: now only the size tells the two states apart.
        setModified(path, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    } else {
        // The size stays the same here and only the time moves, by five seconds.
        setModified(path, QDateTime::fromMSecsSinceEpoch(1700000005000, Qt::UTC));
    }
    // Asked before the next load, which would renew both caches and hide a wrong hit.
    QVERIFY(!cache.cachedBinResult(path, nullptr));
    QVERIFY(!cache.loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), nullptr));
    g_log.clear();
    QVERIFY(cache.loadBinCached(path, {}).ok);
    QCOMPARE(logHeads().first(), QStringLiteral("INFO BIN parse start"));
    // Both caches now belong to the changed file.
    QVERIFY(cache.cachedBinResult(path, nullptr));
    QVERIFY(cache.loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), nullptr));
    // The new result replaces the old entry under the same key instead of joining it.
    QCOMPARE(cache.entries().size(), 1);
}

void TestBinLoadCache::damagedCacheFilesAreIgnored_data()
{
    // offset: from the end when negative; flip: bits turned over there, else patch put there.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("flip");
    QTest::addColumn<int>("cutTo");
    QTest::newRow("format version 6") << 4 << QByteArray::fromHex("0006") << 0 << -1;
    QTest::newRow("foreign magic") << 0 << QByteArray("MRVD") << 0 << -1;
    // The nine times end at byte 175 and the count of the values at 179. Four values more lead to
    // 211, and three bytes on top cut the fifth value in two at 214.
    QTest::newRow("cut in the values") << 0 << QByteArray() << 0 << kTimesCountOffset + 4 + 9 * 8 + 4 + 4 * 8 + 3;
    // The last 16 bytes are the maximum and the checksum, 8 bytes each.
    QTest::newRow("cut before the maximum") << 0 << QByteArray() << 0 << -16;
    QTest::newRow("cut before the checksum") << 0 << QByteArray() << 0 << -8;
    QTest::newRow("empty") << 0 << QByteArray() << 0 << 0;
    // Damage that leaves every count and length sound: only the checksum shows it.
    QTest::newRow("point count") << kTimesCountOffset - 4 * 13 - 8 << QByteArray() << 0xFF << -1;
    QTest::newRow("a time") << kTimesCountOffset + 4 + 3 * 8 + 5 << QByteArray() << 0x01 << -1;
    // The last byte of the ninth value, at 250. On a little-endian machine the flipped bit is the
    // sign, so the value would be read without complaint but negated.
    QTest::newRow("a value") << kTimesCountOffset + 4 + 9 * 8 + 4 + 8 * 8 + 7 << QByteArray() << 0x80 << -1;
    // The low byte of the end index. The one segment over nine points ends at 8, and flipping 0x08
    // makes that 0, still a legal index.
    QTest::newRow("a segment's end") << kTimesCountOffset + 4 + 9 * 8 + 4 + 9 * 8 + 4 + 7 << QByteArray() << 0x08
                                     << -1;
    // Nine from the end is the last byte of the maximum, just before the checksum.
    QTest::newRow("the maximum") << -9 << QByteArray() << 0x10 << -1;
    QTest::newRow("the checksum") << -1 << QByteArray() << 0x01 << -1;
}

void TestBinLoadCache::damagedCacheFilesAreIgnored()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, patch);
    QFETCH(int, flip);
    QFETCH(int, cutTo);
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"), stream(8));
    const QString cachePath = persistentBinCachePath(path);
    QVERIFY(BinLoadCache().loadBinCached(path, {}).ok);
    QByteArray raw = readAll(cachePath);
    // Proves that the file is accepted before the damage, so the refusal below can only come from
    // the change.
    QVERIFY(BinLoadCache().loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), nullptr));
    // A negative offset counts from the end: -1 is the last byte of the checksum. In the rows that
    // only cut, the empty patch changes nothing.
    const int at = offset < 0 ? int(raw.size()) + offset : offset;
    if (flip != 0)
        raw[at] = char(raw.at(at) ^ flip);
    else
        raw.replace(at, patch.size(), patch);
    // Here -1 means no cut, so the table cannot ask for a cut of a single byte. Other negative
    // numbers say how many bytes go from the end.
    if (cutTo != -1)
        raw.truncate(cutTo < 0 ? raw.size() + cutTo : cutTo);
    QVERIFY(GsmReadDataBuilder::writeFile(cachePath, raw));

    // A new object, so no memory entry can stand in for the damaged file.
    BinLoadCache cache;
    QVERIFY(!cache.loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), nullptr));
    g_log.clear();
    QVERIFY(cache.loadBinCached(path, {}).ok);
    QCOMPARE(logHeads().first(), QStringLiteral("INFO BIN parse start"));
    // Decoding wrote a sound cache file over the damaged one.
    QVERIFY(readAll(cachePath).startsWith(QByteArray("MRVC\x00\x09", 6)));
    QVERIFY(BinLoadCache().loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), nullptr));
}

void TestBinLoadCache::everyDamagedByteIsNoticed_data()
{
    QTest::addColumn<bool>("runs");
    QTest::newRow("lists") << false;
    QTest::newRow("times as runs") << true;
}

// Turns bits over in one byte at a time and expects every such copy to be refused, once for a file
// with plain lists and once for one with runs. The accepted positions are collected and reported
// together, so one run shows the whole pattern and not just the first place.
void TestBinLoadCache::everyDamagedByteIsNoticed()
{
    QFETCH(bool, runs);
    QTemporaryDir dir;
    const qsizetype count = 5000; // as runs: ten of 500
    QString bin;
    if (runs) {
        bin = saveCacheOf(dir.path(), steadyTimes(count));
    } else {
        bin = makeMeasurement(dir.path(), QStringLiteral("m.bin"), stream(8));
        QVERIFY(BinLoadCache().loadBinCached(bin, {}).ok);
    }
    QVERIFY(!bin.isEmpty());
    const qint64 size = sizeOf(bin);
    const qint64 modified = mtimeOf(bin);
    const QString cachePath = persistentBinCachePath(bin);
    const QByteArray good = readAll(cachePath);
    QVERIFY(BinLoadCache().loadPersistentBinCache(bin, size, modified, nullptr));
    // The byte at offset 22 holds the byte order, 0 or 1, and gains 2 when the times are stored as
    // runs.
    QCOMPARE(int(good.at(kListByteOrderOffset)), kNativeListOrder + (runs ? 2 : 0));

    // Every byte of the small items and the run table; of the long list of values every 37th.
    const qsizetype valuesFrom = runs ? kTimesCountOffset + 8 + 10 * 24 + 4 : good.size();
    // With runs the values start at byte 351: 99 up to the count of times, 8 for the two counts,
    // 240 for ten runs and 4 for the count of values. For plain lists the start is the end of the
    // file, so nothing is skipped there.
    const qsizetype valuesTo = valuesFrom + count * 8;
    QStringList accepted;
    // Damaged in place, one byte at a time and put right again: a file rewritten from the start
    // each time costs the file system a flush of its own.
    QFile file(cachePath);
    // Unbuffered, so that each byte is in the file before the cache opens it with a handle of its
    // own.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const auto put = [&](qsizetype at, char byte) { return file.seek(at) && file.write(&byte, 1) == 1; };
    for (qsizetype at = 0; at < good.size(); ++at) {
        // 37 and 8 have no common factor, so the samples fall on every byte position within a
        // double in turn.
        if (at >= valuesFrom && at < valuesTo && (at - valuesFrom) % 37 != 0)
            continue;
        // The lowest and the highest bit of the byte.
        for (const char flip : {'\x01', '\x80'}) {
            QVERIFY(put(at, char(good.at(at) ^ flip)));
            if (BinLoadCache().loadPersistentBinCache(bin, size, modified, nullptr))
                accepted.append(QStringLiteral("%1^%2").arg(at).arg(int(uchar(flip))));
        }
        // Put right before the next position, so that each copy has exactly one damaged byte. The
        // comparison after the loop confirms that nothing was left behind.
        QVERIFY(put(at, good.at(at)));
    }
    file.close();
    QCOMPARE(readAll(cachePath), good);
    QVERIFY2(accepted.isEmpty(), qPrintable(QStringLiteral("%1 damaged copies used, at %2")
                                                .arg(accepted.size())
                                                .arg(accepted.mid(0, 12).join(QLatin1Char(' ')))));
}

void TestBinLoadCache::fileRewrittenWhileReadGivesOneOrTheOther()
{
    // Two sound cache files of one measurement: as many times, stored as runs of different
    // lengths, and other values. Another program (a sync client) writes them over each other in
    // place while the cache reads; each load gives the one or the other whole, or nothing.
    // MEROVAN_CACHE_RACE_SECONDS runs the loads for that long instead of a fixed number.
    QTemporaryDir dir;
    const qsizetype count = qsizetype(1) << 20;
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    {
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(count) * 4));
    }
    const qint64 size = sizeOf(bin);
    const qint64 modified = mtimeOf(bin);
    BinDataLoader::Result a = sampleResult();
    BinDataLoader::Result b = sampleResult();
    for (BinDataLoader::Result *r : {&a, &b}) {
        r->times.resize(count);
        r->values.resize(count);
        r->segments = {{0, int(count) - 1}};
    }
    // File a has 65536 runs of 16 times. File b has one run of 524288 followed by 32768 runs of
    // 16. At 24 bytes a run, b is shorter by 786408 bytes, while both hold the same number of
    // times and values.
    const qsizetype half = count / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const double d = double(i);
        a.times[i] = 1736929800.0 + d + double(i / 16) * 0.5; // runs of 16
        b.times[i] = 1736929800.0 + d + (i < half ? 0.0 : double((i - half) / 16 + 1) * 0.5); // one long run first
        a.values[i] = d * 0.25;
        b.values[i] = -d * 0.25;
    }
    const QString cachePath = persistentBinCachePath(bin);
    BinLoadCache cache;
    cache.savePersistentBinCache(bin, size, modified, a);
    const QByteArray fileA = readAll(cachePath);
    cache.savePersistentBinCache(bin, size, modified, b);
    const QByteArray fileB = readAll(cachePath);
    QCOMPARE(int(fileA.at(kListByteOrderOffset)), kNativeListOrder + 2);
    QCOMPARE(int(fileB.at(kListByteOrderOffset)), kNativeListOrder + 2);
    // The race needs files of different length: after b is written over a, the end of a is still
    // there behind it.
    QVERIFY(fileB.size() < fileA.size());
    // Times and values must come from the same file. A mix of one file's times with the other's
    // values matches neither and counts as wrong.
    const auto whole = [](const BinDataLoader::Result &r, const BinDataLoader::Result &expected) {
        return sameBits(r.times, expected.times) && sameBits(r.values, expected.values)
            && r.pointCount == expected.pointCount && r.segments == expected.segments;
    };

    // Both are shared with the writer thread, so they are atomic. The byte arrays are only read
    // once the thread runs.
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    const QByteArray target = QFile::encodeName(cachePath);
    std::thread writer([&] {
        // Opened without O_TRUNC, so the file changes in place and keeps its length or grows. If
        // it cannot be opened the thread ends, and the summary line shows no rewrites.
        const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (int i = 0; !stop.load(); ++i) {
            const QByteArray &bytes = (i & 1) ? fileA : fileB;
            // From the start, in pieces, never truncated: the longer file's tail stays behind.
            for (qint64 done = 0; done < bytes.size() && !stop.load();) {
                // Pieces of at most 64 KiB leave many moments at which the file is part one and
                // part the other. The position is given with each write, so every round starts at
                // the beginning.
                const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(qMin<qint64>(bytes.size() - done, 64 * 1024)),
                                           off_t(done));
                if (n <= 0)
                    break;
                done += n;
            }
            rewrites.fetch_add(1);
        }
        ::close(fd);
    });

    const int seconds = qEnvironmentVariableIntValue("MEROVAN_CACHE_RACE_SECONDS");
    QElapsedTimer running;
    running.start();
    int loads = 0;
    int asA = 0;
    int asB = 0;
    QString wrong;
    for (; seconds > 0 ? running.elapsed() < qint64(seconds) * 1000 : loads < 300; ++loads) {
        BinDataLoader::Result r;
        // A refusal is allowed at any time while the writer runs. It is counted only in the
        // summary, as the loads that matched neither file.
        if (!cache.loadPersistentBinCache(bin, size, modified, &r))
            continue;
        if (whole(r, a)) {
            ++asA;
        } else if (whole(r, b)) {
            ++asB;
        } else {
            wrong = QStringLiteral("load %1 gave %2 times and %3 values of neither file")
                        .arg(loads).arg(r.times.size()).arg(r.values.size());
            // Leaves the loop instead of failing on the spot. A QVERIFY here would return with the
            // thread still running, and destroying a joinable std::thread ends the program.
            break;
        }
    }
    // The writer looks at the flag before every piece, so the join waits for one write at most.
    stop = true;
    writer.join();
    qInfo("%d loads: %d as the one file, %d as the other, %d refused; %d rewrites", loads, asA, asB,
          loads - asA - asB, rewrites.load());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // Once the file holds still, it is used again.
    QVERIFY(GsmReadDataBuilder::writeFile(cachePath, fileA));
    BinDataLoader::Result still;
    QVERIFY(cache.loadPersistentBinCache(bin, size, modified, &still));
    QVERIFY(whole(still, a));
}

void TestBinLoadCache::hostileCountsAllocateNothing()
{
    // Counts that promise more than the file holds. An allocation of what they claim would
    // exceed the address-space limit set here and abort the test.
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"), stream(8));
    const QString cachePath = persistentBinCachePath(path);
    QVERIFY(BinLoadCache().loadBinCached(path, {}).ok);
    const QByteArray good = readAll(cachePath);
    // With nine points and one segment the items lie at these offsets: count of values 175, count
    // of segments 251, length of the block 263, length of the calibration 324, length of the unit
    // text 384. They hold only for a file made from eight samples whose times are stored as a
    // plain list.
    const int valuesCount = kTimesCountOffset + 4 + 9 * 8;
    const int segmentCount = valuesCount + 4 + 9 * 8;
    const int blockLength = segmentCount + 4 + 8;
    const int calibrationLength = blockLength + 4 + 56 + 1;
    const int unitLength = calibrationLength + 4 + 32 + 3 * 8;

    struct Patch { const char *name; int offset; QByteArray bytes; };
    // The first patch claims 4000000000 times, which would take 32 GB. The small ones are just as
    // wrong: 256 times are too many for this short .bin, 8 values do not fit 9 times, and a
    // segment that ends at 9 goes past the last index, 8.
    const QList<Patch> patches = {
        {"four billion times", kTimesCountOffset, QByteArray::fromHex("ee6b2800")},
        {"largest times count", kTimesCountOffset, QByteArray::fromHex("ffffffff")},
        {"more times than the .bin can hold", kTimesCountOffset, QByteArray::fromHex("00000100")},
        {"four billion values", valuesCount, QByteArray::fromHex("ee6b2800")},
        {"values differ from times", valuesCount, QByteArray::fromHex("00000008")},
        {"largest segment count", segmentCount, QByteArray::fromHex("7fffffff")},
        {"negative segment count", segmentCount, QByteArray::fromHex("ffffffff")},
        {"segment beyond the points", segmentCount + 4, QByteArray::fromHex("0000000000000009")},
        {"negative segment start", segmentCount + 4, QByteArray::fromHex("ffffffff00000001")},
        {"reversed segment", segmentCount + 4, QByteArray::fromHex("0000000500000001")},
        {"huge block", blockLength, QByteArray::fromHex("fffffff0")},
        {"huge calibration", calibrationLength, QByteArray::fromHex("7ffffff0")},
        {"huge unit text", unitLength, QByteArray::fromHex("7ffffff0")},
    };
    // Confirms that each offset hits the item it is meant for. A patch that landed elsewhere would
    // be refused too, but for another reason, and the test would prove nothing about counts.
    QCOMPARE(good.mid(kTimesCountOffset, 4), QByteArray::fromHex("00000009"));
    QCOMPARE(good.mid(valuesCount, 4), QByteArray::fromHex("00000009"));
    QCOMPARE(good.mid(segmentCount, 4), QByteArray::fromHex("00000001"));
    QVERIFY(good.mid(blockLength, 4) == QByteArray::fromHex("00000038"));
    QVERIFY(good.mid(calibrationLength, 4) == QByteArray::fromHex("00000020"));
    QVERIFY(good.mid(unitLength, 4) == QByteArray::fromHex("00000000"));

    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_AS, &old) == 0);
    // AddressSanitizer reserves terabytes of address space for its shadow and refuses large
    // allocations itself (its max_allocation_size_mb, set by the CI pass); the limit stays off.
    const bool limitAddressSpace = !kAddressSanitizer;
    rlimit tight = old;
    tight.rlim_cur = rlim_t(8) << 30; // 8 GiB of address space: far below what the counts claim
    // The soft limit cannot be set above the hard one, so a lower hard limit is used as it is.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < tight.rlim_cur)
        tight.rlim_cur = old.rlim_max;
    if (limitAddressSpace)
        QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
    for (const Patch &p : patches) {
        QByteArray raw = good;
        raw.replace(p.offset, p.bytes.size(), p.bytes);
        QVERIFY(GsmReadDataBuilder::writeFile(cachePath, raw));
        BinDataLoader::Result out;
        QVERIFY2(!BinLoadCache().loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), &out), p.name);
        // A refusal alone would not tell whether the count was caught early, as each patch also
        // upsets the checksum. The small capacity shows that the result holds no large block.
        QVERIFY2(out.times.capacity() < 1024, p.name);
    }
    if (limitAddressSpace)
        setrlimit(RLIMIT_AS, &old);
    // Ignored and rebuilt.
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(path, {}).ok);
    // The rebuilt file is the same byte for byte, so writing it depends on nothing but the
    // measurement.
    QCOMPARE(readAll(cachePath), good);
}

void TestBinLoadCache::otherByteOrderIsRebuilt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("lists of the other byte order") << QStringLiteral("other order");
    QTest::newRow("earlier format with big-endian lists") << QStringLiteral("version 7");
    QTest::newRow("unknown byte order") << QStringLiteral("unknown order");
}

// Turns a good cache file into one that another machine, an earlier format or an unknown writer
// would leave, and expects it to be refused and rebuilt. The first refusal is asked for directly,
// which also shows that the result passed in stays empty.
void TestBinLoadCache::otherByteOrderIsRebuilt()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"), stream(8));
    const QString cachePath = persistentBinCachePath(path);
    const BinDataLoader::Result decoded = BinLoadCache().loadBinCached(path, {});
    QVERIFY(decoded.ok);
    const QByteArray good = readAll(cachePath);
    const qsizetype points = decoded.times.size();
    QCOMPARE(good.mid(kTimesCountOffset, 4), QByteArray::fromHex("00000009"));

    // The same file as a machine of the other byte order writes it, or as the earlier format
    // (no byte-order item, big-endian lists) did.
    QByteArray other = good;
    // Reverses the eight bytes of every double behind the count at countAt. The count itself
    // stays, since it is big-endian on every machine.
    const auto swapList = [&](qsizetype countAt) {
        for (qsizetype i = 0; i < points; ++i) {
            char *value = other.data() + countAt + 4 + i * 8;
            std::reverse(value, value + 8);
        }
    };
    const qsizetype valuesCountAt = kTimesCountOffset + 4 + points * 8;
    if (kind == QLatin1String("unknown order")) {
        // Neither of the two orders, nor either of them with the 2 that marks runs.
        other[kListByteOrderOffset] = 5;
    } else {
        // Turns 0 into 1 and 1 into 0.
        other[kListByteOrderOffset] = char(1 - kNativeListOrder);
        swapList(kTimesCountOffset);
        swapList(valuesCountAt);
        if (kind == QLatin1String("version 7")) {
            if (kNativeListOrder == 0)
                QSKIP("On a big-endian machine the earlier lists are in its own order");
            // Removed after the lists were swapped, because it moves everything behind it one byte
            // forward and the list offsets would no longer fit. The version lies before it: byte 5
            // is the low byte of the number at 4.
            other.remove(kListByteOrderOffset, 1);
            other[5] = 7;
        }
    }
    QVERIFY(GsmReadDataBuilder::writeFile(cachePath, other));

    BinDataLoader::Result fromFile;
    QVERIFY(!BinLoadCache().loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), &fromFile));
    QVERIFY(fromFile.times.isEmpty());
    g_log.clear();
    const BinDataLoader::Result again = BinLoadCache().loadBinCached(path, {});
    QVERIFY(again.ok);
    QCOMPARE(logHeads().first(), QStringLiteral("INFO BIN parse start"));
    QCOMPARE(again.times, decoded.times);
    QCOMPARE(again.values, decoded.values);
    // Rebuilt in this machine's order.
    QCOMPARE(readAll(cachePath), good);
    BinDataLoader::Result back;
    QVERIFY(BinLoadCache().loadPersistentBinCache(path, sizeOf(path), mtimeOf(path), &back));
    QCOMPARE(back.times, decoded.times);
    QCOMPARE(back.values, decoded.values);
}

void TestBinLoadCache::steadyTimesAreStoredAsRuns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<bool>("runs");
    QTest::newRow("steady with gaps") << QStringLiteral("steady") << qsizetype(6000) << true;
    QTest::newRow("standing, then falling") << QStringLiteral("standing") << qsizetype(5000) << true;
    // Long lists begin at 4096 times. This one would make good runs but is too short by one.
    QTest::newRow("a time short of a long list") << QStringLiteral("steady") << qsizetype(4095) << false;
    // A tenth has no exact binary form, so after rounding the steps between neighbours differ
    // slightly and no long run forms.
    QTest::newRow("tenths of a second") << QStringLiteral("tenths") << qsizetype(5000) << false;
    QTest::newRow("a step of its own for every time") << QStringLiteral("growing") << qsizetype(5000) << false;
    // A run takes 24 bytes against 56 for its seven times, but the saving is not enough to be
    // used. Runs of 16 are used, as the test with the two rewritten files shows.
    QTest::newRow("runs of seven on average") << QStringLiteral("sevens") << qsizetype(7000) << false;
    QTest::newRow("a time that is no number") << QStringLiteral("nan") << qsizetype(5000) << false;
    // Minus zero plus zero is plus zero, so a time worked out from start and step would lose the
    // sign.
    QTest::newRow("starting at minus zero") << QStringLiteral("minus zero") << qsizetype(5000) << false;
    // From 2^49 on neighbouring doubles are an eighth of a second apart, so these times are kept
    // as they are.
    QTest::newRow("beyond 2^49 seconds") << QStringLiteral("far") << qsizetype(5000) << false;
}

void TestBinLoadCache::steadyTimesAreStoredAsRuns()
{
    QFETCH(QString, kind);
    QFETCH(qsizetype, count);
    QFETCH(bool, runs);
    PointList times = steadyTimes(count);
    for (qsizetype i = 0; i < count; ++i) {
        const double d = double(i);
        // Two unusual steps in one list: zero for the first half, then minus half a second. Both
        // are constant and so make proper runs.
        if (kind == QLatin1String("standing"))
            times[i] = i < count / 2 ? 1736929800.0 : 1736929800.0 - (d - double(count / 2)) * 0.5;
        else if (kind == QLatin1String("tenths"))
            times[i] = 1736929800.0 + d * 0.1;
        else if (kind == QLatin1String("growing"))
            times[i] = 1736929800.0 + d * (d + 1) / 16;
        else if (kind == QLatin1String("sevens"))
            times[i] = 1736929800.0 + d + double(i / 7) * 0.5;
        else if (kind == QLatin1String("minus zero"))
            times[i] = d * 0.125;
        else if (kind == QLatin1String("far"))
            times[i] = std::ldexp(1.0, 49) + d;
    }
    // Set after the loop, in the middle of times that would otherwise be steady: a single such
    // time must keep the whole list from being stored as runs.
    if (kind == QLatin1String("nan"))
        times[3000] = std::nan("");
    if (kind == QLatin1String("minus zero"))
        times[0] = -0.0;

    QTemporaryDir dir;
    const QString bin = saveCacheOf(dir.path(), times);
    QVERIFY(!bin.isEmpty());
    const QByteArray raw = readAll(persistentBinCachePath(bin));
    // The values take 8 bytes a point in both forms. As a list the times add another 8, while as
    // runs they nearly vanish: 6000 steady times are 12 runs or 288 bytes instead of 48000. That
    // is why 12 and 16 bytes a point separate the two forms.
    QCOMPARE(int(raw.at(kListByteOrderOffset)), kNativeListOrder + (runs ? 2 : 0));
    // Runs take a fraction of the bytes of the times they stand for.
    if (runs)
        QVERIFY2(raw.size() < count * 12, QByteArray::number(raw.size()).constData());
    else
        QVERIFY(raw.size() > count * 16);

    BinDataLoader::Result back;
    QVERIFY(BinLoadCache().loadPersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), &back));
    // Bit by bit, since the rows with NaN and minus zero would be judged wrongly by a comparison
    // of numbers.
    QVERIFY(sameBits(back.times, times));
    QCOMPARE(back.values.size(), count);
    QCOMPARE(back.segments, (QList<QPair<int, int>>{{0, int(count) - 1}}));
}

void TestBinLoadCache::decodedTimesComeBackFromRuns()
{
    // A measurement long enough for its times to go into the cache file as runs.
    QTemporaryDir dir;
    MeasurementStreamBuilder b;
    // Each ramp of 3000 samples alone would stay below the 4096 times from which runs are used, so
    // both are needed. The gap between them gives the decoder something other than one steady
    // stretch.
    b.start(kBase, 10, 1).ramp(3000, 2000, 3).shortGap(4).ramp(3000, 9000, -1).end(kBase.addDays(1));
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"), b.data());
    const BinDataLoader::Result decoded = BinLoadCache().loadBinCached(path, {});
    QVERIFY(decoded.ok);
    QVERIFY(decoded.times.size() > 4096);
    QCOMPARE(int(readAll(persistentBinCachePath(path)).at(kListByteOrderOffset)), kNativeListOrder + 2);

    g_log.clear();
    const BinDataLoader::Result fromFile = BinLoadCache().loadBinCached(path, {});
    QCOMPARE(logHeads().first(), QStringLiteral("INFO BIN persistent cache hit"));
    QVERIFY(sameBits(fromFile.times, decoded.times));
    QVERIFY(sameBits(fromFile.values, decoded.values));
    QCOMPARE(fromFile.segments, decoded.segments);
    QCOMPARE(fromFile.pointCount, decoded.pointCount);
}

void TestBinLoadCache::damagedRunTablesAllocateNothing()
{
    QTemporaryDir dir;
    const qsizetype count = 5000; // ten runs of 500
    const QString bin = saveCacheOf(dir.path(), steadyTimes(count));
    QVERIFY(!bin.isEmpty());
    const QString cachePath = persistentBinCachePath(bin);
    const QByteArray good = readAll(cachePath);
    const int runCountAt = kTimesCountOffset + 4;
    // A run is 24 bytes with its length in the last eight. The length of run 0 is at byte 123 and
    // that of run 9 at 339.
    const auto lengthAt = [](int run) { return kTimesCountOffset + 8 + run * 24 + 16; };
    QCOMPARE(good.mid(kTimesCountOffset, 4), bigEndian32(quint32(count)));
    QCOMPARE(good.mid(runCountAt, 4), bigEndian32(10));
    QCOMPARE(good.mid(lengthAt(9), 8), nativeField(500));

    struct Patch { const char *name; int offset; QByteArray bytes; };
    // The lengths must add up to the count of times: 499 in the last run gives 4999 and is
    // refused. The wrapping row sets two lengths to 2^63 + 500 each. Their sum is 2^64 + 1000,
    // which a 64-bit sum sees as 1000, just what the two runs had before. A check of the total
    // alone would accept it, so each length has to be checked as well.
    const QList<Patch> patches = {
        {"no times", kTimesCountOffset, bigEndian32(0)},
        {"more times than the .bin can hold", kTimesCountOffset, bigEndian32(quint32(count) * 2 + 1)},
        {"more times than the runs hold", kTimesCountOffset, bigEndian32(quint32(count) + 1)},
        {"no runs", runCountAt, bigEndian32(0)},
        {"more runs than times", runCountAt, bigEndian32(quint32(count) + 1)},
        {"runs beyond the file", runCountAt, bigEndian32(4000)},
        {"a run of no times", lengthAt(3), nativeField(0)},
        {"a run longer than the times", lengthAt(0), nativeField(quint64(count))},
        {"runs short of the times", lengthAt(9), nativeField(499)},
        {"a run of 2^64 - 1 times", lengthAt(9), nativeField(~quint64(0))},
        // The last two lengths add up to the times' own only when they wrap around.
        {"runs that wrap around to the times", lengthAt(8),
         nativeField((quint64(1) << 63) + 500) + good.mid(lengthAt(8) + 8, 16) + nativeField((quint64(1) << 63) + 500)},
    };
    for (const Patch &p : patches) {
        QByteArray raw = good;
        raw.replace(p.offset, p.bytes.size(), p.bytes);
        QVERIFY(GsmReadDataBuilder::writeFile(cachePath, raw));
        BinDataLoader::Result out;
        QVERIFY2(!BinLoadCache().loadPersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), &out), p.name);
        QVERIFY2(out.times.capacity() < 1024, p.name);
    }

    // A file that claims a measurement of 2 GB and runs of 100 million times, with no room
    // for the values that must follow them: refused before the times are made.
    const qint64 claimedSize = 2'000'000'000;
    const quint32 claimedTimes = 100'000'000;
    QByteArray raw = good;
    // The size of the .bin follows the magic and the version at byte 6. It is written as two
    // 32-bit halves, the high one first, and has to equal the size passed to the load below.
    raw.replace(6, 8, bigEndian32(quint32(claimedSize >> 32)) + bigEndian32(quint32(claimedSize)));
    raw.replace(kTimesCountOffset, 4, bigEndian32(claimedTimes));
    // The last run becomes 99995500 times long. With 4500 in the nine others that makes 100000000,
    // so the run table agrees with the count and only the missing values give the file away.
    raw.replace(lengthAt(9), 8, nativeField(500 + quint64(claimedTimes) - quint64(count)));
    QVERIFY(GsmReadDataBuilder::writeFile(cachePath, raw));
    // The peak never falls, so even a block that was freed again before the load returned would
    // show. The times alone would take 800 MB, far above the 256 MiB allowed below. The check
    // after this line catches a peak that could not be read.
    const qint64 peakBefore = virtualPeakKiB();
    QVERIFY(peakBefore > 0);
    BinDataLoader::Result out;
    QVERIFY(!BinLoadCache().loadPersistentBinCache(bin, claimedSize, mtimeOf(bin), &out));
    const qint64 grownMiB = (virtualPeakKiB() - peakBefore) / 1024;
    QVERIFY2(grownMiB < 256, qPrintable(QStringLiteral("address space grew by %1 MiB").arg(grownMiB)));
}

void TestBinLoadCache::largeListsLieOnHugePages_data()
{
    // The bytes of each list, in eighths of a huge page and bytes on top.
    QTest::addColumn<int>("eighths");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<int>("hugePages");
    // A list gets a huge page once it fills at least seven eighths of one. Below that the ordinary
    // pages stay, and a rest of one eighth behind a full huge page gets none of its own.
    QTest::newRow("six eighths") << 6 << 0 << 0;
    QTest::newRow("a point short of seven eighths") << 7 << -8 << 0;
    QTest::newRow("seven eighths: one huge page") << 7 << 0 << 1;
    QTest::newRow("a whole huge page") << 8 << 0 << 1;
    QTest::newRow("a huge page and an eighth") << 9 << 0 << 1;
}

// Saves two lists of the size given by the row, loads them and looks in the kernel's listing of
// mappings at how their memory lies. Afterwards it uses the lists like any others, because a block
// placed in a special way must still be shared, grown and freed correctly.
void TestBinLoadCache::largeListsLieOnHugePages()
{
    QFETCH(int, eighths);
    QFETCH(int, extraBytes);
    QFETCH(int, hugePages);
    const qint64 hugePage = kernelHugePageSize();
    if (hugePage <= 0)
        QSKIP("no transparent huge pages on this kernel");
    // With huge pages of 2 MiB an eighth is 262144 bytes. Seven of them are 229376 points, and the
    // row with eight bytes less has 229375.
    const qsizetype count = qsizetype((hugePage / 8 * eighths + extraBytes) / 8);

    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    {
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(count) * 4)); // room for that many points
    }
    BinDataLoader::Result r = sampleResult();
    r.times.resize(count);
    r.values.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        // Steady steps against scattered values, so the two lists are of different kinds in the
        // cache file and both ways of filling a list are tried.
        r.times[i] = 1736926200.0 + double(i) * 0.125;
        r.values[i] = double(quint32(i) * 2654435761u) / 65536.0 - 30000.0;
    }
    BinLoadCache cache;
    cache.savePersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), r);
    BinDataLoader::Result back;
    // Large blocks from fresh pages, as in a fresh process: by now the allocator would
    // otherwise hand out memory that earlier rows left resident, which the lists take as it is.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const qint64 fallbacksBefore = hugePageFallbacks();
    QVERIFY(cache.loadPersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), &back));
    // The counter is for the whole system, so another process can raise it too. Then the check of
    // the pages really given is left out, which loses a check but never fails without reason.
    const bool kernelFellBack = hugePageFallbacks() != fallbacksBefore;
    QCOMPARE(back.times, r.times);
    QCOMPARE(back.values, r.values);

    for (PointList *list : {&back.times, &back.values}) {
        const char *first = reinterpret_cast<const char *>(list->constData());
        const char *last = first + (list->size() - 1) * qsizetype(sizeof(double));
        if (hugePages == 0) {
            QVERIFY(!marksHugePages(first));
            continue;
        }
        // From a huge-page boundary, its huge pages marked, and no more than they cover.
        QCOMPARE(quintptr(first) % quintptr(hugePage), quintptr(0));
        QVERIFY2(marksHugePages(first), mappingFlags(first).constData());
        const char *coveredEnd = first + hugePages * hugePage;
        // A list of seven eighths ends before its huge page does, so the last point is looked at
        // there and the last covered byte otherwise.
        QVERIFY(marksHugePages(qMin(last, coveredEnd - 1)));
        if (last >= coveredEnd)
            QVERIFY2(!marksHugePages(coveredEnd), mappingFlags(coveredEnd).constData());
        // And on them, unless the kernel gives or had none; the sanitizer's allocator may have
        // written into the block before it was marked.
        if (hugePagesOnRequest() && !kernelFellBack && !kAddressSanitizer) {
            // The field is in KiB, as in 2048 kB, hence the division of the expected size by 1024.
            const qint64 hugeKiB = mappingField(first, "AnonHugePages").split(' ').value(0).toLongLong();
            QCOMPARE(hugeKiB, hugePages * hugePage / 1024);
        }

        // A list like any other: shared by copies, detached on change, grown, freed.
        const PointList before = *list;
        // The copy shares the block until its first element is written. The original must not see
        // that change.
        PointList copy = *list;
        copy[0] = -1.0;
        QCOMPARE(list->first(), before.first());
        QCOMPARE(copy.first(), -1.0);
        // The block is still shared with before, so appending has to move the points to a new
        // block and leave the old one untouched.
        list->append(42.0);
        list->append(-42.0);
        QCOMPARE(list->size(), count + 2);
        QVERIFY(std::equal(before.begin(), before.end(), list->constData()));
        QCOMPARE(list->at(count), 42.0);
        QCOMPARE(list->last(), -42.0);
        list->resize(count);
        QCOMPARE(*list, before);
    }
}

// Frees a large block that the process keeps, then loads lists that fit into it. They must lie
// inside that block, without the special placement that the test above expects for fresh memory.
void TestBinLoadCache::heldMemoryIsUsedAsItIs()
{
    if (kAddressSanitizer)
        QSKIP("the sanitizer's allocator hands freed memory out again only much later");
    const qint64 hugePage = kernelHugePageSize();
    if (hugePage <= 0)
        QSKIP("no transparent huge pages on this kernel");
    const qsizetype count = qsizetype(hugePage / 8);
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    {
        QFile f(bin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(count) * 4));
    }
    BinDataLoader::Result r = sampleResult();
    r.times = PointList(count, 1.5);
    r.values = PointList(count, -2.5);
    BinLoadCache cache;
    cache.savePersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), r);

    // Blocks this large from the heap, where memory just freed is still in use by the process.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Keeps the freed block in the process: at 2 MiB a list it is 6 MiB, far below this threshold,
    // so the heap does not give its end back to the system.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // Three times the size of a list, so that both lists fit with room to spare.
    const qsizetype heldBytes = count * 8 * 3;
    // Only the block's address is kept: volatile, so no use of the freed pointer is seen in it.
    volatile quintptr heldAt = 0;
    {
        char *held = static_cast<char *>(std::malloc(size_t(heldBytes)));
        QVERIFY(held);
        // Every page written (volatile: stores into a block about to be freed are otherwise dropped).
        for (qsizetype i = 0; i < heldBytes; i += 512)
            static_cast<volatile char *>(held)[i] = 'U';
        heldAt = quintptr(held);
        std::free(held);
    }
    BinDataLoader::Result back;
    const bool loaded = cache.loadPersistentBinCache(bin, sizeOf(bin), mtimeOf(bin), &back);
    // Set back before any check is made, since a failing QVERIFY returns at once and would leave
    // the allocator changed for the tests that follow.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    QVERIFY(loaded);
    QCOMPARE(back.times, r.times);
    QCOMPARE(back.values, r.values);
    // Taken as it is: neither moved to a mapping of its own nor marked for huge pages.
    for (const PointList *list : {&back.times, &back.values}) {
        QVERIFY(quintptr(list->constData()) >= heldAt);
        QVERIFY(quintptr(list->constData()) < heldAt + quintptr(heldBytes));
        QVERIFY2(!marksHugePages(list->constData()), mappingFlags(list->constData()).constData());
    }
}

void TestBinLoadCache::ninthFileDropsLeastRecentlyUsed()
{
    QTemporaryDir dir;
    BinLoadCache cache;
    QStringList paths;
    for (int i = 1; i <= 9; ++i) {
        paths.append(makeMeasurement(dir.path(), QStringLiteral("m%1.bin").arg(i)));
        QVERIFY(cache.loadBinCached(paths.last(), {}).ok);
        // Names the file just loaded as spared. With the ninth file this leaves eight entries, and
        // m1, used longest ago, is the one that goes.
        cache.pruneBinLoadCache({paths.last()});
    }
    QCOMPARE(cache.entries().size(), 8);
    QVERIFY(!cache.entries().contains(binLoadCacheKey(paths.first())));
    QVERIFY(cache.entries().contains(binLoadCacheKey(paths.at(1))));

    // A hit counts as a use: m2 is kept, m3 goes.
    QVERIFY(cache.cachedBinResult(paths.at(1), nullptr));
    paths.append(makeMeasurement(dir.path(), QStringLiteral("m10.bin")));
    // No call to prune follows this time, so the load itself has to bring the number back to
    // eight.
    QVERIFY(cache.loadBinCached(paths.last(), {}).ok);
    QVERIFY(cache.entries().contains(binLoadCacheKey(paths.at(1))));
    QVERIFY(!cache.entries().contains(binLoadCacheKey(paths.at(2))));
    QCOMPARE(cache.entries().size(), 8);
}

void TestBinLoadCache::sparedEntriesSurvive()
{
    BinLoadCache cache;
    QStringList paths;
    BinDataLoader::Result r = sampleResult();
    for (int i = 0; i < 12; ++i) {
        paths.append(QStringLiteral("/m/Data %1.bin").arg(i));
        // Remembering alone drops nothing, so twelve entries are present before the first prune.
        cache.remember(binLoadCacheKey(paths.last()), 1, 1, r);
    }
    // The oldest are spared; the unspared ones go oldest first.
    cache.pruneBinLoadCache({paths.at(0), paths.at(1), QStringLiteral("/M/DATA 2.BIN")});
    // Twelve entries are four too many. 0, 1 and 2 are spared, the last one in spite of its other
    // case, so 3, 4, 5 and 6 go.
    QCOMPARE(cache.entries().size(), 8);
    for (int i : {0, 1, 2, 7, 8, 9, 10, 11})
        QVERIFY2(cache.entries().contains(binLoadCacheKey(paths.at(i))), qPrintable(paths.at(i)));
    // More than eight spared: nothing is dropped.
    for (int i = 12; i < 15; ++i) {
        paths.append(QStringLiteral("/m/Data %1.bin").arg(i));
        cache.remember(binLoadCacheKey(paths.last()), 1, 1, r);
    }
    cache.pruneBinLoadCache(paths);
    // The eight that were left and the three new ones. The list of spared paths also names the
    // four dropped before, which are not brought back.
    QCOMPARE(cache.entries().size(), 11);
}

void TestBinLoadCache::failedDecodeIsNotCached()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lonely.bin"));
    // Written without a header beside it, which makes the decoding fail.
    QVERIFY(GsmReadDataBuilder::writeFile(path, stream()));
    BinLoadCache cache;
    QVERIFY(!cache.loadBinCached(path, {}).ok);
    // There is no line about a saved cache: a failed result reaches neither the memory nor the
    // disk.
    QCOMPARE(logHeads(), (QStringList{QStringLiteral("INFO BIN parse start"), QStringLiteral("WARN BIN parse failed")}));
    QVERIFY(cache.entries().isEmpty());
    QVERIFY(!QFile::exists(persistentBinCachePath(path)));
}

void TestBinLoadCache::invalidate()
{
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"));
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(path, {}).ok);
    QVERIFY(QFile::exists(persistentBinCachePath(path)));
    // Another spelling of the same path. It must find the memory entry by its cleaned key and the
    // cache file on disk as well.
    cache.invalidateBinLoadCache(dir.path() + QStringLiteral("/./m.bin"));
    QVERIFY(cache.entries().isEmpty());
    QVERIFY(!QFile::exists(persistentBinCachePath(path)));
    g_log.clear();
    // From here on any warning that reaches Qt Test fails the test. Those of the graph category
    // are caught by capture before that, which is why the log is checked too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    cache.invalidateBinLoadCache(dir.filePath(QStringLiteral("never.bin")));
    QVERIFY(g_log.isEmpty());
}

void TestBinLoadCache::unwritableCacheFileOnlyWarns()
{
    QTemporaryDir dir;
    const QString path = makeMeasurement(dir.path(), QStringLiteral("m.bin"));
    // A folder takes the place of the cache file, so no file can be put there. The load must still
    // succeed, and its result must still be kept in memory.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("m.bin.mrvc")));
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(path, {}).ok);
    QVERIFY(cache.cachedBinResult(path, nullptr));
    // Either warning will do, as it depends on the step at which writing stops.
    QVERIFY2(logHeads().contains(QStringLiteral("WARN BIN cache commit failed"))
                 || logHeads().contains(QStringLiteral("WARN Cannot write BIN cache")),
             qPrintable(g_log.join(QLatin1Char('\n'))));
}

MEROVAN_TEST_GUILESS_MAIN(TestBinLoadCache)
#include "tst_binloadcache.moc"
