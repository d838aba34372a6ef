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
// Latest instant whose local clock still has a four-digit year in every zone.
constexpr qint64 kLatestTime = 253402300799999LL - 14LL * 3600000LL;

// The clock reading of a start or end record; invalid when it names no real date and time.
QDateTime recordClock(const quint8 *record)
{
    const auto *block = reinterpret_cast<const PROTOKOLLBLOCK *>(record);
    const DATUM &d = block->datum();
    const ZEIT &t = block->zeit();
    if (!QDate::isValid(d.year(), d.month(), d.day()) || !QTime::isValid(t.hour(), t.minute(), t.second()))
        return QDateTime();
    return QDateTime(QDate(d.year(), d.month(), d.day()), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

qint64 headerIntervalMs(const GSM_READ_DATA &header)
{
    const qint64 count = header.channelParameters.measuringRate();
    switch (header.channelParameters.rateUnit()) {
    case 1: return count * 1000;
    case 2: return count * 60000;
    case 3: return count * 3600000;
    default: return count;
    }
}

// Elapsed time after n more intervals; false when it would leave the calendar.
bool advance(qint64 base, qint64 &elapsed, quint64 n, qint64 interval)
{
    const qint64 room = kLatestTime - base - elapsed;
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
    return (endMs - startMs) / qMax<qint64>(1, stepMs) + 1;
}

qint64 CsvExporter::stepMilliseconds(const Options &options)
{
    const qint64 step = qint64(options.timeGrid) * csvTimeUnitMilliseconds(options.timeUnit);
    return step < 1 ? 1 : step;
}

QString CsvExporter::headerFileFor(const QString &binPath)
{
    const QFileInfo info(binPath);
    const QString folder = info.absolutePath();
    const QString own = findVekForMeasurementStamp(folder, measurementStampFromBinPath(binPath));
    if (!own.isEmpty())
        return own;
    const QDir dir(folder);
    const QString exact = dir.filePath(QStringLiteral("DeviceParams.vek"));
    if (QFileInfo(exact).isFile())
        return exact;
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
    if (startAt < 0) {
        range.end = QDateTime();
        return range;
    }
    range.found = true;
    const qint64 from = startAt + kRecordSize;
    const qint64 to = endAt >= 0 ? endAt : size;
    if (to > from) {
        // Cut in place: the buffer is ours alone, so nothing is copied.
        bytes.truncate(to);
        bytes.remove(0, from);
        range.data = std::move(bytes);
    }
    return range;
}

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
    const qint64 interval = headerIntervalMs(header);
    if (interval < 1)
        return m;

    QByteArray bytes;
    {
        QFile file(binPath);
        if (!file.open(QIODevice::ReadOnly))
            return m;
        bytes = file.readAll();
    }
    if (bytes.size() <= 55)
        return m;
    const CsvMeasurementRange range = scanRange(std::move(bytes));
    if (!range.found || range.data.isEmpty())
        return m;

    const CsvTimeZone zone = options.dstCorrection ? CsvTimeZone::system() : CsvTimeZone::utc();
    const qint64 startMs = zone.wallToUtc(range.start.toMSecsSinceEpoch());
    const KALIBRIERUNG *cal = header.calibration();

    const auto *p = reinterpret_cast<const quint8 *>(range.data.constData());
    const qint64 size = range.data.size();
    if (keepPoints)
        m.points.reserve(size_t(size / 2));
    qint64 base = startMs;
    qint64 elapsed = 0;
    bool afterSample = false;
    qint64 count = 0;
    qint64 latest = std::numeric_limits<qint64>::min();
    qint64 pos = 0;
    bool sorted = true;
    qint64 previous = std::numeric_limits<qint64>::min();
    // Records as the stream decoder reads them: samples, 2- and 4-byte gaps, blocks; the
    // start record of a further part of a merged file sets the time to its own clock.
    while (pos + 1 < size) {
        const quint8 b0 = p[pos];
        if (b0 < 0x80) {
            if (afterSample && !advance(base, elapsed, 1, interval))
                break;
            const qint64 t = base + elapsed;
            if (keepPoints) {
                const int raw = int(RecordBytes::be16(p + pos));
                m.points.push_back(CurvePoint{t, MESS_GetScaledFloatValue(cal, raw, 0).value, true});
            }
            sorted = sorted && t >= previous;
            previous = t;
            latest = qMax(latest, t);
            ++count;
            afterSample = true;
            pos += 2;
        } else if (b0 < 0xC0) {
            if (!advance(base, elapsed, RecordBytes::be16(p + pos) & 0x3FFF, interval))
                break;
            afterSample = false;
            pos += 2;
        } else if (b0 < 0xE0) {
            if (pos + 3 >= size || !advance(base, elapsed, RecordBytes::be32(p + pos) & 0x3FFFFFFF, interval))
                break;
            afterSample = false;
            pos += 4;
        } else if (b0 < 0xF0) {
            break; // no record of the format begins so; what follows cannot be read
        } else {
            if (size - pos < 4)
                break;
            const int kind = ((b0 & 0x0F) << 8) | p[pos + 1];
            const quint16 words = RecordBytes::be16(p + pos + 2);
            const bool protokoll = kind == 1;
            const qint64 length = (protokoll && words <= 27) ? kRecordSize : qint64(words) * 2;
            if (length == 0 || length > size - pos)
                break;
            if (protokoll && p[pos + 34] == PROTOKOLLBLOCK::Start) {
                const QDateTime when = recordClock(p + pos);
                if (when.isValid()) {
                    base = zone.wallToUtc(when.toMSecsSinceEpoch());
                    elapsed = 0;
                    afterSample = false;
                }
            }
            pos += length;
        }
    }
    if (count == 0)
        return m;
    if (keepPoints && !sorted)
        std::stable_sort(m.points.begin(), m.points.end(),
                         [](const CurvePoint &a, const CurvePoint &b) { return a.time < b.time; });
    const qint64 endMs = range.end.isValid() ? zone.wallToUtc(range.end.toMSecsSinceEpoch()) : latest;
    if (startMs > endMs) {
        m.points.clear();
        return m;
    }
    m.ok = true;
    m.startMs = startMs;
    m.endMs = endMs;
    m.pointCount = count;
    return m;
}
