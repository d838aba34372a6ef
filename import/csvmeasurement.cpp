/*
 * Turns a binary measurement file and its header file into timed points for the CSV writer. The
 * reader takes the interval and calibration from the header, cuts the stream to what lies between
 * the first start record and the last end record, and walks it once to count the points and check
 * their order. CsvPointSource then hands the points out one by one, either from a sorted list or
 * by walking the raw bytes again. Both passes use the same Walk class, so the count and the points
 * agree.
 */
#include "csvexporter.h"

#include "csvtimezone.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementfilenames.h"
#include "messscaling.h"
#include "protokollblock.h"
#include "recordbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kRecordSize = PROTOKOLLBLOCK::Size;
// The last instant of the year 9999 in UTC, and the latest whose local clock still has a
// four-digit year in every zone (clocks run up to 14 h ahead of UTC).
constexpr qint64 kLatestUtcTime = 253402300799999LL;
constexpr qint64 kLatestLocalTime = kLatestUtcTime - 14LL * 3600000LL;

// The clock reading of a start or end record; invalid when it names no real date and time.
QDateTime recordClock(const quint8 *record)
{
    const auto *block = reinterpret_cast<const PROTOKOLLBLOCK *>(record);
    const DATUM &d = block->datum();
    const ZEIT &t = block->zeit();
    if (!QDate::isValid(d.year(), d.month(), d.day()) || !QTime::isValid(t.hour(), t.minute(), t.second()))
        return QDateTime();
    // Labelled UTC so that toMSecsSinceEpoch counts the digits as they stand; wallToUtc later
    // turns that count into a real instant.
    return QDateTime(QDate(d.year(), d.month(), d.day()), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

qint64 headerIntervalMs(const GSM_READ_DATA &header)
{
    // A rate of 5 gives 300000 ms with unit 2 and 5 ms with a unit outside 1 to 3. A result below
    // 1 makes readMeasurement give up, because advance divides by the interval.
    const qint64 count = header.channelParameters.measuringRate();
    switch (header.channelParameters.rateUnit()) {
    case 1: return count * 1000;
    case 2: return count * 60000;
    case 3: return count * 3600000;
    default: return count;
    }
}

// Elapsed time after n more intervals; false when it would pass latest.
bool advance(qint64 base, qint64 &elapsed, quint64 n, qint64 interval, qint64 latest)
{
    // Dividing the room left, rather than multiplying n, keeps a huge gap from overflowing. With
    // base 0, elapsed 1000, latest 5000 and interval 1000 the room is 4000, so n = 4 fits and n =
    // 5 is refused with elapsed unchanged.
    const qint64 room = latest - base - elapsed;
    if (room < 0 || n > quint64(room / interval))
        return false;
    elapsed += qint64(n) * interval;
    return true;
}

} // namespace

qint64 CsvMeasurement::rowCount(qint64 stepMs) const
{
    if (!ok || endMs < startMs)
        return 0;
    // Start and end both count: a span of 10000 ms at a step of 3000 gives 4 rows, at 0, 3000,
    // 6000 and 9000.
    return (endMs - startMs) / qMax<qint64>(1, stepMs) + 1;
}

qint64 CsvExporter::stepMilliseconds(const Options &options)
{
    // Widened before the product, since a large grid in days would not fit 32 bits. A grid of 0 or
    // less ends up as a step of 1 ms.
    const qint64 step = qint64(options.timeGrid) * csvTimeUnitMilliseconds(options.timeUnit);
    return step < 1 ? 1 : step;
}

QString CsvExporter::headerFileFor(const QString &binPath)
{
    const QFileInfo info(binPath);
    const QString folder = info.absolutePath();
    // A header that belongs to this file's stamp wins over the folder's shared DeviceParams.vek.
    const QString own = findVekForMeasurementStamp(folder, measurementStampFromBinPath(binPath));
    if (!own.isEmpty())
        return own;
    const QDir dir(folder);
    const QString exact = dir.filePath(QStringLiteral("DeviceParams.vek"));
    if (QFileInfo(exact).isFile())
        return exact;
    // Reached when the exact spelling is absent: the listing ignores case, so a name such as
    // deviceparams.VEK is still found where the file system tells case apart.
    const QStringList names = dir.entryList({QStringLiteral("*.vek")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.compare(QLatin1String("DeviceParams.vek"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return QString();
}

CsvMeasurementRange CsvExporter::scanRange(QByteArray bytes)
{
    CsvMeasurementRange range;
    const qint64 size = bytes.size();
    if (size < kRecordSize)
        return range;
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    qint64 startAt = -1;
    qint64 endAt = -1;
    // Every offset is tried: a record may begin anywhere.
    qint64 i = 0;
    // Last offset at which a whole record still fits; it keeps the reads of bytes 1 and 34 and of
    // the clock inside the buffer.
    const qint64 last = size - kRecordSize;
    while (i <= last) {
        const void *hit = std::memchr(p + i, 0xF0, size_t(last - i + 1));
        if (!hit)
            break;
        i = static_cast<const quint8 *>(hit) - p;
        if (p[i + 1] == 0x01) {
            const quint8 type = p[i + 34];
            if (type == PROTOKOLLBLOCK::Start || type == PROTOKOLLBLOCK::End) {
                const QDateTime when = recordClock(p + i);
                if (when.isValid()) {
                    // The first start and the last end are kept, so a merged file is covered from
                    // its first part to its last. Later start records stay in the data, where Walk
                    // uses them to set the time.
                    if (type == PROTOKOLLBLOCK::Start && startAt < 0) {
                        startAt = i;
                        range.start = when;
                    } else if (type == PROTOKOLLBLOCK::End) {
                        endAt = i;
                        range.end = when;
                    }
                }
            }
        }
        ++i;
    }
    // An end record without a start is of no use, so its clock is dropped and found stays false.
    if (startAt < 0) {
        range.end = QDateTime();
        return range;
    }
    range.found = true;
    const qint64 from = startAt + kRecordSize;
    // Without an end record the data runs to the end of the file. An end record lying before the
    // start makes to smaller than from, which leaves the data empty.
    const qint64 to = endAt >= 0 ? endAt : size;
    if (to > from) {
        // Cut in place: the buffer is ours alone, so nothing is copied.
        bytes.truncate(to);
        // The tail has to go first: to is counted from the old beginning, which this call shifts.
        bytes.remove(0, from);
        range.data = std::move(bytes);
    }
    return range;
}

// The stream walked as the stream decoder reads it: samples, 2- and 4-byte gaps, blocks; the
// start record of a further part of a merged file sets the time to its own clock. Once the time
// passes the year 9999 the samples are left out (and counted) until such a start record.
class CsvPointSource::Walk
{
public:
    // Keeps bare pointers into m's data and calibration, so both buffers must stay alive and
    // unchanged until the last call of next.
    Walk(const CsvMeasurement &m, qint64 startMs)
        : m_p(reinterpret_cast<const quint8 *>(m.data.constData()))
        , m_size(m.data.size())
        , m_interval(m.intervalMs)
        , m_cal(reinterpret_cast<const KALIBRIERUNG *>(m.calibration.constData()))
        , m_zone(m.dstCorrection ? CsvTimeZone::system() : CsvTimeZone::utc())
        , m_latest(m.dstCorrection ? kLatestLocalTime : kLatestUtcTime)
        , m_base(startMs)
    {
    }

    bool next(CurvePoint &point)
    {
        // The shortest item takes two bytes; a single byte left at the end is ignored.
        while (m_pos + 1 < m_size) {
            const quint8 b0 = m_p[m_pos];
            if (b0 < 0x80) {
                // Only a sample that directly follows another one moves the time by itself. At
                // 1000 ms, two samples, a gap of 3 and a sample lie at 0, 1000 and 4000: the gap
                // already leads to its following sample.
                if (!m_beyond && m_afterSample && !advance(m_base, m_elapsed, 1, m_interval, m_latest))
                    m_beyond = true;
                if (m_beyond) {
                    ++m_leftOut;
                    m_pos += 2;
                    continue;
                }
                point.time = m_base + m_elapsed;
                point.value = MESS_GetScaledFloatValue(m_cal, int(RecordBytes::be16(m_p + m_pos)), 0).value;
                point.valid = true;
                m_afterSample = true;
                m_pos += 2;
                return true;
            }
            if (b0 < 0xC0) {
                // The mask strips the two marker bits, so the bytes 0x80 0x05 stand for 5
                // intervals. Gaps in a row add up.
                if (!m_beyond && !advance(m_base, m_elapsed, RecordBytes::be16(m_p + m_pos) & 0x3FFF, m_interval, m_latest))
                    m_beyond = true;
                m_afterSample = false;
                m_pos += 2;
            } else if (b0 < 0xE0) {
                // A gap cut off by the end of the data ends the walk before its missing bytes are
                // read.
                if (m_pos + 3 >= m_size)
                    return stop();
                if (!m_beyond && !advance(m_base, m_elapsed, RecordBytes::be32(m_p + m_pos) & 0x3FFFFFFF, m_interval, m_latest))
                    m_beyond = true;
                m_afterSample = false;
                m_pos += 4;
            } else if (b0 < 0xF0) {
                return stop(); // no record of the format begins so; what follows cannot be read
            } else {
                if (m_size - m_pos < 4)
                    return stop();
                // The low half of the first byte and the whole second byte form the kind, so 0xF0
                // 0x01 gives 1, the pair that scanRange looks for.
                const int kind = ((b0 & 0x0F) << 8) | m_p[m_pos + 1];
                const quint16 words = RecordBytes::be16(m_p + m_pos + 2);
                const bool protokoll = kind == 1;
                // The length word counts 16-bit words: 30 gives 60 bytes. A protocol block stating
                // 27 or fewer is taken as a full record, which also keeps byte 34 within the
                // checked length.
                const qint64 length = (protokoll && words <= 27) ? kRecordSize : qint64(words) * 2;
                // A length of 0 would leave the position where it is and loop forever.
                if (length == 0 || length > m_size - m_pos)
                    return stop();
                if (protokoll && m_p[m_pos + 34] == PROTOKOLLBLOCK::Start) {
                    const QDateTime when = recordClock(m_p + m_pos);
                    if (when.isValid()) {
                        // The next sample lies exactly on this clock. It may be earlier than the
                        // samples before it, which is why readMeasurement checks the order.
                        m_base = m_zone.wallToUtc(when.toMSecsSinceEpoch());
                        m_elapsed = 0;
                        m_afterSample = false;
                        m_beyond = false;
                    }
                }
                m_pos += length;
            }
        }
        return false;
    }

    // Samples passed over for lying after the year 9999.
    qint64 leftOut() const { return m_leftOut; }

private:
    bool stop()
    {
        // Moving to the end makes later calls of next return false too, rather than reading the
        // same bytes again.
        m_pos = m_size;
        return false;
    }

    const quint8 *m_p;
    qint64 m_size;
    qint64 m_interval;
    const KALIBRIERUNG *m_cal;
    CsvTimeZone m_zone;
    qint64 m_latest;
    qint64 m_base;
    qint64 m_elapsed = 0;
    qint64 m_pos = 0;
    bool m_afterSample = false;
    bool m_beyond = false;
    qint64 m_leftOut = 0;
};

CsvPointSource::CsvPointSource(const CsvMeasurement &measurement)
    : m_measurement(measurement)
{
    // Kept points come with emptied raw data, so a walk exists only when there are none.
    if (!measurement.pointsKept)
        m_walk = new Walk(measurement, measurement.startMs);
}

CsvPointSource::~CsvPointSource()
{
    delete m_walk;
}

bool CsvPointSource::next(CurvePoint &point)
{
    if (m_walk)
        return m_walk->next(point);
    if (m_index >= m_measurement.points.size())
        return false;
    point = m_measurement.points[m_index++];
    return true;
}

// ok is set only at the very end, so a caller must test it before using the times or points; a
// return on the way leaves it unset.
CsvMeasurement CsvExporter::readMeasurement(const QString &binPath, const Options &options, bool keepPoints)
{
    CsvMeasurement m;
    const QString headerPath = headerFileFor(binPath);
    if (headerPath.isEmpty())
        return m;
    GSM_READ_DATA header;
    header.clear();
    if (!ImportVek(nullptr).LoadHeader(headerPath, header))
        return m;
    m.intervalMs = headerIntervalMs(header);
    if (m.intervalMs < 1)
        return m;

    QByteArray bytes;
    {
        QFile file(binPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return m;
        bytes = file.readAll();
    }
    if (bytes.size() <= 55)
        return m;
    CsvMeasurementRange range = scanRange(std::move(bytes));
    if (!range.found || range.data.isEmpty())
        return m;

    m.dstCorrection = options.dstCorrection;
    const CsvTimeZone zone = m.dstCorrection ? CsvTimeZone::system() : CsvTimeZone::utc();
    const qint64 startMs = zone.wallToUtc(range.start.toMSecsSinceEpoch());
    m.data = std::move(range.data);
    // Copied because header is gone when this method returns, while a later walk still reads the
    // calibration.
    m.calibration = QByteArray(reinterpret_cast<const char *>(header.calibration()), sizeof(KALIBRIERUNG));

    // A first walk counts the points and finds whether they come in time order.
    qint64 count = 0;
    qint64 latest = std::numeric_limits<qint64>::min();
    bool sorted = true;
    {
        CsvPointSource::Walk walk(m, startMs);
        CurvePoint point;
        qint64 previous = std::numeric_limits<qint64>::min();
        while (walk.next(point)) {
            // Equal times count as sorted; only a step back in time forces the points into memory.
            sorted = sorted && point.time >= previous;
            previous = point.time;
            latest = qMax(latest, point.time);
            ++count;
        }
        m.pointsLeftOut = walk.leftOut();
    }
    if (count == 0)
        return m;
    // Without a valid end clock the latest sample closes the range. It is the maximum, not the
    // last one read, since parts may be out of order.
    const qint64 endMs = range.end.isValid() ? zone.wallToUtc(range.end.toMSecsSinceEpoch()) : latest;
    if (startMs > endMs)
        return m;
    // Raw bytes can only be walked in file order, so unsorted points are kept even if the caller
    // did not ask for it. The stable sort leaves points of equal time in stream order.
    if (keepPoints || !sorted) {
        m.points.reserve(size_t(count));
        CsvPointSource::Walk walk(m, startMs);
        CurvePoint point;
        while (walk.next(point))
            m.points.push_back(point);
        if (!sorted)
            std::stable_sort(m.points.begin(), m.points.end(),
                             [](const CurvePoint &a, const CurvePoint &b) { return a.time < b.time; });
        m.pointsKept = true;
        m.data = QByteArray();
    }
    m.ok = true;
    m.startMs = startMs;
    m.endMs = endMs;
    m.pointCount = count;
    return m;
}
