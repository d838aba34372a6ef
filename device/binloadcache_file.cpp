// The cache file of a measurement: a QDataStream at version 19, big-endian, except for the two
// point lists, which are stored in the machine's byte order (the header names it) so that they
// are read straight into the lists. A long list of times that keeps a steady step is stored as
// runs of equal steps instead (the header says so), which the load writes out again. The last
// item is a checksum of every byte before it: a file that does not add up is not used, be it
// damaged on disk or rewritten by another program while it is read.

#include "binloadcache.h"

#include "applogger.h"
#include "atomicfile.h"
#include "cachechecksum.h"
#include "pointlist.h"

#include <QDataStream>
#include <QFile>
#include <QSysInfo>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr int kStreamVersion = 19; // the stream format of Qt 5.13 to 5.15

// The byte order of the point lists as the header stores it: QDataStream::ByteOrder's value,
// plus kTimeRunsLayout when the times are stored as runs.
constexpr qint8 kListByteOrder =
    qint8(QSysInfo::ByteOrder == QSysInfo::BigEndian ? QDataStream::BigEndian : QDataStream::LittleEndian);
constexpr qint8 kTimeRunsLayout = 2;

// Times that go on in equal steps: the first, the step and how many, in the machine's order.
struct TimeRun
{
    double first;
    double step;
    quint64 length;
};
static_assert(sizeof(TimeRun) == 24, "a run is stored as three 8-byte fields");

// Shorter lists are copied in next to no time; runs must average this many times to be worth it.
constexpr qsizetype kMinRunPoints = 4096;
constexpr qsizetype kMinMeanRunLength = 8;

// A time in eighths of a second below 2^49 seconds, and not -0: sums and multiples of such
// times stay exact, so a run of them is written out again bit for bit however it is added up.
bool exactEighths(double t, qint64 *eighths)
{
    const double scaled = t * 8.0;
    if (!(std::fabs(t) < 0x1p49) || scaled != std::trunc(scaled) || std::bit_cast<quint64>(t) == (quint64(1) << 63))
        return false;
    *eighths = qint64(scaled);
    return true;
}

// The runs of equal steps in times, empty when they would not pay: a short list, times that
// are no exact eighths, or runs too short on average.
std::vector<TimeRun> timeRunsOf(const PointList &times)
{
    const qsizetype n = times.size();
    if (n < kMinRunPoints)
        return {};
    const double *t = times.constData();
    std::vector<TimeRun> runs;
    qsizetype i = 0;
    while (i < n) {
        if (runs.size() >= size_t(n / kMinMeanRunLength))
            return {};
        qint64 first = 0;
        qint64 next = 0;
        if (!exactEighths(t[i], &first))
            return {};
        TimeRun run{t[i], 0.0, 1};
        if (i + 1 < n && exactEighths(t[i + 1], &next)) {
            const qint64 step = next - first;
            run.step = t[i + 1] - t[i];
            qint64 expected = next;
            qsizetype length = 2;
            // In whole eighths, which cannot overflow: each one compared is below 2^52.
            while (i + length < n && exactEighths(t[i + length], &next) && next == expected + step) {
                expected = next;
                ++length;
            }
            run.length = quint64(length);
        }
        runs.push_back(run);
        i += qsizetype(run.length);
    }
    return runs;
}

void fillRun(double *out, qsizetype length, double first, double step)
{
    // Two pairs of lanes whose adds do not wait on each other.
    using Pair = double __attribute__((vector_size(16)));
    Pair low = {first, first + step};
    Pair high = {first + 2 * step, first + 3 * step};
    const Pair stride = {4 * step, 4 * step};
    qsizetype k = 0;
    for (; k + 4 <= length; k += 4) {
        std::memcpy(out + k, &low, sizeof low);
        std::memcpy(out + k + 2, &high, sizeof high);
        low += stride;
        high += stride;
    }
    const double rest[3] = {low[0], low[1], high[0]};
    for (int j = 0; k < length; ++k, ++j)
        out[k] = rest[j];
}

void writeDoubles(QDataStream &out, const PointList &list)
{
    out << quint32(list.size());
    out.writeRawData(reinterpret_cast<const char *>(list.constData()), int(list.size() * qsizetype(sizeof(double))));
}

void writeTimeRuns(QDataStream &out, qsizetype count, const std::vector<TimeRun> &runs)
{
    out << quint32(count) << quint32(runs.size());
    out.writeRawData(reinterpret_cast<const char *>(runs.data()), int(runs.size() * sizeof(TimeRun)));
}

QByteArray calibrationBytes(const CalibData &c)
{
    QByteArray raw(32, Qt::Uninitialized);
    const double fields[4] = {c.physicalMin, c.physicalMax, c.rawMin, c.rawMax};
    qToLittleEndian<quint64>(fields, 4, raw.data());
    return raw;
}

// Big reads go to the file in slices of this size, each summed while it is still in the
// processor's cache.
constexpr qint64 kChecksumSliceBytes = 128 * 1024;

// Reads the file through, every byte into the checksum on its way. Forwards only: the bytes
// summed must be the bytes used.
class ChecksummedReader : public QIODevice
{
public:
    explicit ChecksummedReader(QFile *file)
        : m_file(file)
        , m_size(file->size())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Taken once: a file's size() asks the system each time.
    qint64 size() const override { return m_size; }
    bool seek(qint64) override { return false; }
    quint64 checksum() const { return m_checksum.value(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize) {
            const qint64 n = m_file->read(data + done, qMin(maxSize - done, kChecksumSliceBytes));
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            m_checksum.add(data + done, size_t(n));
            done += n;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile *m_file;
    qint64 m_size;
    CacheChecksum m_checksum;
};

// Writes through to the target, every byte into the checksum.
class ChecksummedWriter : public QIODevice
{
public:
    explicit ChecksummedWriter(QIODevice *target)
        : m_target(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    quint64 checksum() const { return m_checksum.value(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 written = m_target->write(data, size);
        if (written > 0)
            m_checksum.add(data, size_t(written));
        return written;
    }

private:
    QIODevice *m_target;
    CacheChecksum m_checksum;
};

// Reads the stream without ever trusting a count: each one is checked against the bytes that
// are left and against the largest number of points a measurement file of this size can hold.
class CacheReader
{
public:
    CacheReader(ChecksummedReader *device, qint64 maxPoints)
        : m_device(device)
        , m_in(device)
        , m_size(device->size())
        , m_maxPoints(maxPoints)
    {
        m_in.setVersion(kStreamVersion);
        m_in.setByteOrder(QDataStream::BigEndian);
    }

    QDataStream &stream() { return m_in; }
    bool good() const { return m_in.status() == QDataStream::Ok; }
    // The checksum of the bytes read so far.
    quint64 checksum() const { return m_device->checksum(); }
    qint64 left() const { return m_size - m_device->pos(); }

    bool readDoubles(PointList &list)
    {
        quint32 count = 0;
        m_in >> count;
        if (!good() || qint64(count) > m_maxPoints || qint64(count) * 8 > left()
            || qint64(count) * 8 > std::numeric_limits<int>::max())
            return false;
        const qint64 bytes = qint64(count) * 8;
        list = PointList::uninitialized(count);
        if (list.size() != qsizetype(count))
            return false;
        // Stored in this machine's order: straight from the file into the list.
        return m_in.readRawData(reinterpret_cast<char *>(list.data()), int(bytes)) == bytes;
    }

    // Times stored as runs: the count, the number of runs, the runs, whose lengths must add up
    // to the count exactly. Read once in slices and each run checked right where it is written
    // out: a table of them would be fresh pages of its own.
    bool readTimeRuns(PointList &list)
    {
        quint32 count = 0;
        quint32 runCount = 0;
        m_in >> count >> runCount;
        const qint64 tableBytes = qint64(runCount) * qint64(sizeof(TimeRun));
        // The values follow as plain doubles, one per time: a file too short for them is
        // refused before the times are made.
        if (!good() || count == 0 || qint64(count) > m_maxPoints || runCount == 0 || runCount > count
            || tableBytes > left() || tableBytes > std::numeric_limits<int>::max()
            || tableBytes + 4 + qint64(count) * 8 > left())
            return false;
        list = PointList::uninitialized(count);
        if (list.size() != qsizetype(count))
            return false;
        double *out = list.data();
        quint64 written = 0;
        const bool lengthsFit = forEachRun(runCount, [&](const TimeRun &run) {
            if (run.length == 0 || run.length > count - written)
                return false;
            fillRun(out + written, qsizetype(run.length), run.first, run.step);
            written += run.length;
            return true;
        });
        return lengthsFit && written == count;
    }

    // A byte array that must have exactly `expected` bytes.
    bool readFixedBytes(char *target, quint32 expected)
    {
        quint32 length = 0;
        m_in >> length;
        if (!good() || length != expected || qint64(length) > left())
            return false;
        return m_in.readRawData(target, int(length)) == int(length);
    }

    bool readString(QString &text)
    {
        quint32 bytes = 0;
        m_in >> bytes;
        if (!good())
            return false;
        if (bytes == 0xFFFFFFFFu) {
            text = QString();
            return true;
        }
        if ((bytes & 1u) || qint64(bytes) > left())
            return false;
        QByteArray raw(bytes, Qt::Uninitialized);
        if (m_in.readRawData(raw.data(), int(bytes)) != int(bytes))
            return false;
        text.resize(bytes / 2);
        qFromBigEndian<quint16>(raw.constData(), bytes / 2, text.data());
        return true;
    }

private:
    // Reads runCount runs in slices and hands each to visit; false when the file ends first or
    // visit says so.
    template<typename Visit>
    bool forEachRun(quint32 runCount, Visit visit)
    {
        TimeRun slice[256];
        for (quint32 done = 0; done < runCount;) {
            const quint32 n = qMin<quint32>(runCount - done, quint32(std::size(slice)));
            const int bytes = int(n * sizeof(TimeRun));
            if (m_in.readRawData(reinterpret_cast<char *>(slice), bytes) != bytes)
                return false;
            for (quint32 i = 0; i < n; ++i) {
                if (!visit(slice[i]))
                    return false;
            }
            done += n;
        }
        return true;
    }

    ChecksummedReader *m_device;
    QDataStream m_in;
    qint64 m_size;
    qint64 m_maxPoints;
};

} // namespace

void BinLoadCache::savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                          const BinDataLoader::Result &r) const
{
    if (!r.ok)
        return;
    const QString cachePath = persistentBinCachePath(path);
    enum class Stage { Open, Stream, Commit } stage = Stage::Open;
    const AtomicFile::Result saved = AtomicFile::write(cachePath, [&](QIODevice &file, QString *) {
        stage = Stage::Stream;
        ChecksummedWriter summed(&file);
        QDataStream out(&summed);
        out.setVersion(kStreamVersion);
        out.setByteOrder(QDataStream::BigEndian);
        const std::vector<TimeRun> runs = timeRunsOf(r.times);
        out << kMagic << kFormatVersion << fileSize << modifiedMsecs
            << qint8(runs.empty() ? kListByteOrder : kListByteOrder + kTimeRunsLayout);
        out << r.startSecs << r.endSecs << qint64(r.pointCount);
        out << r.start << r.end << r.minimumTime << r.maximumTime;
        if (runs.empty())
            writeDoubles(out, r.times);
        else
            writeTimeRuns(out, r.times.size(), runs);
        writeDoubles(out, r.values);
        out << qint32(r.segments.size());
        for (const auto &segment : r.segments)
            out << qint32(segment.first) << qint32(segment.second);
        out << QByteArray(reinterpret_cast<const char *>(r.firstBlock.bytes), PROTOKOLLBLOCK::Size);
        out << qint8(r.hasFirstBlock ? 1 : 0);
        out << calibrationBytes(r.calibration);
        out << r.sampleInterval << r.rangeLow << r.rangeHigh;
        out << r.unitText;
        out << qint8(r.targetLimitsValid ? 1 : 0) << r.upperTargetLimit << r.lowerTargetLimit;
        out << qint8(r.minMaxValid ? 1 : 0) << r.minimum << r.maximum;
        out << summed.checksum();

        if (out.status() != QDataStream::Ok)
            return false;
        stage = Stage::Commit;
        return true;
    });
    if (!saved.ok) {
        if (stage == Stage::Open)
            qCWarning(logGraph()) << "Cannot write BIN cache" << cachePath << saved.error;
        else if (stage == Stage::Stream)
            qCWarning(logGraph()) << "BIN cache stream write failed" << cachePath;
        else
            qCWarning(logGraph()) << "BIN cache commit failed" << cachePath << saved.error;
        return;
    }
    qCInfo(logGraph()) << "BIN cache saved" << cachePath << "source" << path << "points" << r.pointCount
                       << "displayPoints" << r.times.size();
}

bool BinLoadCache::loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                          BinDataLoader::Result *out) const
{
    QFile file(persistentBinCachePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ChecksummedReader summed(&file);
    // Every stored point stems from at least two bytes of the measurement file.
    CacheReader reader(&summed, qMax<qint64>(0, fileSize / 2));
    QDataStream &in = reader.stream();

    qint32 magic = 0;
    qint16 version = 0;
    qint64 storedSize = -1;
    qint64 storedModified = -1;
    qint8 listLayout = -1;
    in >> magic >> version >> storedSize >> storedModified >> listLayout;
    // Lists of another byte order are never swapped on the fly: the file is rebuilt.
    const bool timeRuns = listLayout == kListByteOrder + kTimeRunsLayout;
    if (!reader.good() || magic != kMagic || version != kFormatVersion || storedSize != fileSize
        || storedModified != modifiedMsecs || (listLayout != kListByteOrder && !timeRuns))
        return false;

    BinDataLoader::Result r;
    qint64 pointCount = 0;
    in >> r.startSecs >> r.endSecs >> pointCount;
    in >> r.start >> r.end >> r.minimumTime >> r.maximumTime;
    if (!reader.good() || !(timeRuns ? reader.readTimeRuns(r.times) : reader.readDoubles(r.times))
        || !reader.readDoubles(r.values))
        return false;
    qint32 segmentCount = 0;
    in >> segmentCount;
    if (!reader.good() || segmentCount < 0 || segmentCount > r.times.size() || r.times.size() != r.values.size()
        || qint64(segmentCount) * 8 > reader.left())
        return false;
    r.segments.reserve(segmentCount);
    for (qint32 i = 0; i < segmentCount; ++i) {
        qint32 first = 0;
        qint32 last = 0;
        in >> first >> last;
        if (!reader.good() || first < 0 || last < first || last >= r.times.size())
            return false;
        r.segments.append(qMakePair(int(first), int(last)));
    }

    char calibration[32];
    qint8 hasFirstBlock = 0;
    qint8 targetLimitsValid = 0;
    qint8 minMaxValid = 0;
    if (!reader.readFixedBytes(reinterpret_cast<char *>(r.firstBlock.bytes), PROTOKOLLBLOCK::Size))
        return false;
    in >> hasFirstBlock;
    if (!reader.good() || !reader.readFixedBytes(calibration, 32))
        return false;
    in >> r.sampleInterval >> r.rangeLow >> r.rangeHigh;
    if (!reader.good() || !reader.readString(r.unitText))
        return false;
    in >> targetLimitsValid >> r.upperTargetLimit >> r.lowerTargetLimit;
    in >> minMaxValid >> r.minimum >> r.maximum;
    const quint64 checksum = reader.checksum();
    quint64 storedChecksum = 0;
    in >> storedChecksum;
    if (!reader.good() || r.times.size() != r.values.size() || storedChecksum != checksum)
        return false;

    double fields[4];
    qFromLittleEndian<quint64>(calibration, 4, fields);
    r.calibration = CalibData{fields[0], fields[1], fields[2], fields[3]};
    r.pointCount = quint64(pointCount);
    r.hasFirstBlock = hasFirstBlock != 0;
    r.targetLimitsValid = targetLimitsValid != 0;
    r.minMaxValid = minMaxValid != 0;
    r.ok = true;
    if (out)
        *out = std::move(r);
    return true;
}
