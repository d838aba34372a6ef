/*
 * Turns a measurement stream into the point lists, segments, extremes and times of a result. Both
 * entry points wrap their bytes in a source and pass it to one shared template, which walks it
 * once with a sink for the points and a state object for everything else. Raw values are scaled
 * through a per-thread table on their way into the lists. Only after the walk are the lists cut to
 * length and the remaining fields filled in.
 */
#include "bindataloader.h"

#include "gsmreaddata.h"
#include "measurementfilenames.h"
#include "measurementstreamwalker.h"
#include "messscaling.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>

#include <cmath>
#include <utility>

#include <algorithm>
#include <vector>

namespace {

// Every raw sample value scaled exactly as MESS_GetScaledFloatValue does it. One table per
// thread for the life of the process; an entry is computed the first time a walk meets its raw
// value under the current calibration, so a load costs no set-up beyond its own samples.
class ScaleTable
{
public:
    static ScaleTable &forCalibration(const KALIBRIERUNG *cal)
    {
        thread_local ScaleTable table;
        table.select(cal);
        return table;
    }

    double value(quint16 raw)
    {
        // Bit 15 takes no part: 0x8005 and 0x0005 share entry 5, and the index stays below kSize.
        const size_t i = raw & 0x7FFF;
        if (m_stamps[i] != m_generation) {
            m_values[i] = MESS_GetScaledFloatValue(&m_calibration, qint32(i), 0).value;
            m_stamps[i] = m_generation;
        }
        return m_values[i];
    }

private:
    ScaleTable()
        : m_values(kSize)
        , m_stamps(kSize, 0)
    {
    }

    void select(const KALIBRIERUNG *cal)
    {
        // Generation 0 means that nothing was selected yet. Without this test a first calibration
        // equal to the default one would return here, and value() would take the zero stamps as
        // current and hand out unfilled zeros.
        if (m_generation != 0 && cal->lowerPoint() == m_calibration.lowerPoint()
            && cal->upperPoint() == m_calibration.upperPoint() && cal->unitCode() == m_calibration.unitCode())
            return;
        m_calibration = *cal;
        // A new generation outdates all entries at once without touching their stamps. When the
        // counter wraps to 0, old stamps could match again, so they are cleared and counting
        // restarts at 1.
        if (++m_generation == 0) {
            std::fill(m_stamps.begin(), m_stamps.end(), 0);
            m_generation = 1;
        }
    }

    static constexpr size_t kSize = 32768;
    KALIBRIERUNG m_calibration{};
    quint32 m_generation = 0;
    std::vector<double> m_values;
    std::vector<quint32> m_stamps;
};

// Keeps every point of a walk that is to be stored. The lists are sized ahead and written
// through their data pointers; finish() cuts them to the points stored.
struct StoringSink
{
    static constexpr bool kExtremes = true;

    PointList &times;
    PointList &values;
    QList<QPair<int, int>> &segments;
    ScaleTable &scale;
    qint64 stored = 0;
    double *timeData = nullptr;
    double *valueData = nullptr;

    void prepare(qint64 expected)
    {
        // reserve() allocates exactly; resize() alone would round the block up.
        times.reserve(expected);
        values.reserve(expected);
        times.resize(expected);
        values.resize(expected);
        timeData = times.data();
        valueData = values.data();
    }

    qint64 storedCount() const { return stored; }

    void push(double t, double v)
    {
        // Full lists double, say from 1000 to 2000 entries. prepare() also fetches the data
        // pointers anew, since growing can move the blocks.
        if (stored == times.size())
            prepare(qMax<qint64>(16, times.size() * 2));
        timeData[stored] = t;
        valueData[stored] = v;
        ++stored;
    }

    void storedSample(quint16 raw, double t) { push(t, scale.value(raw)); }
    // Repeats the last stored value at time t, so a point must have been stored before.
    void closingPoint(double t) { push(t, valueData[stored - 1]); }
    void segment(qint64 first, qint64 last) { segments.append(qMakePair(int(first), int(last))); }

    void finish()
    {
        times.resize(stored);
        values.resize(stored);
    }
};

QDateTime wholeSeconds(double secs)
{
    // floor also rounds down before 1970: -0.5 becomes -1, where a bare cast would give 0.
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(secs)));
}

// A file read in windows, so that a load never holds the whole file while its lists grow.
// A read that fails or comes up short ends the stream there.
class FileWindowSource
{
public:
    static constexpr qint64 kWindow = kMeasurementReadWindow;

    // first: the bytes from offset 0 read already.
    FileWindowSource(QIODevice &file, qint64 size, QByteArray first)
        : m_file(file)
        , m_size(size)
        , m_buffer(std::move(first))
        , m_length(qMin<qint64>(m_buffer.size(), size))
    {
    }

    qint64 size() const { return m_size; }

    // The pointer holds only until a call that refills the window. Null means that the range
    // leaves the stream or could not be read in full.
    const quint8 *at(qint64 pos, qint64 need)
    {
        if (pos < 0 || need > m_size - pos)
            return nullptr;
        if (pos < m_start || pos + need > m_start + m_length) {
            if (!fill(pos, need))
                return nullptr;
        }
        return reinterpret_cast<const quint8 *>(m_buffer.constData()) + (pos - m_start);
    }

    qint64 availableEnd(qint64) const { return m_start + m_length; }

private:
    bool fill(qint64 pos, qint64 need)
    {
        // At 10 MiB into an 11 MiB file this is the remaining 1 MiB. at() has checked that need
        // fits into the file, so want is never smaller than need.
        const qint64 want = qMin(qMax(kWindow, need), m_size - pos);
        if (m_buffer.size() < want)
            m_buffer.resize(want);
        // Emptied before the seek, so that a failure leaves no old bytes that at() could hand out
        // as those at pos.
        m_length = 0;
        m_start = pos;
        if (!m_file.seek(pos))
            return false;
        while (m_length < want) {
            const qint64 got = m_file.read(m_buffer.data() + m_length, want - m_length);
            if (got <= 0)
                break;
            m_length += got;
        }
        return m_length >= need;
    }

    QIODevice &m_file;
    qint64 m_size;
    QByteArray m_buffer;
    qint64 m_length = 0;
    qint64 m_start = 0;
};

template <class Source>
bool parseMeasurementSource(Source &source, const GSM_READ_DATA &header, BinDataLoader::Result &result,
                            const BinDataLoader::ProgressCallback &progress)
{
    result.times.clear();
    result.values.clear();
    result.segments.clear();
    const qint64 size = source.size();
    if (size <= 0 || size >= kMaxMeasurementStreamBytes)
        return false;

    ScaleTable &scale = ScaleTable::forCalibration(header.calibration());
    const quint64 step = MeasurementStream::decimationStep(size);
    // One point per two bytes, thinned by the step: 1,000,000 bytes at step 4 give 125,000 points
    // and room for 30 segments.
    const qint64 expected = qMax<qint64>(1, qint64(quint64(size / 2) / step));
    result.segments.reserve(expected < 8192 ? 1 : expected / 4096);

    QElapsedTimer timer;
    timer.start();
    auto report = [&](qint64 position, quint64 points) {
        if (!progress)
            return true;
        // The walk covers 10 to 90 percent, with 50 at the halfway point; 95 follows once the
        // fields are set.
        const int percent = qBound(10, int(position * 80 / size + 10), 90);
        const double seconds = qMax(0.001, double(timer.elapsed()) / 1000.0);
        const QString text = QObject::tr("Parsing measurement data... %1, %2")
                                 .arg(formatRate(double(position) / 1048576.0 / seconds, QObject::tr("MB/s")),
                                      formatRate(double(points) / seconds, QObject::tr("points/s")));
        return progress(percent, text);
    };

    MeasurementStream::WalkState st;
    StoringSink sink{result.times, result.values, result.segments, scale};
    sink.prepare(expected);
    const KALIBRIERUNG *cal = header.calibration();
    MeasurementStream::RawOrder order;
    // 1 when the calibration rises from its lower to its upper point, -1 when it falls, as from
    // 100 to -20, and 0 when both are equal.
    order.direction = cal->upperPoint() > cal->lowerPoint() ? 1 : (cal->upperPoint() < cal->lowerPoint() ? -1 : 0);
    MeasurementStream::walkSource(source, order, st, sink, report);
    // Has to come before constLast() below: until the cut, the lists can end in entries that were
    // never written.
    sink.finish();
    result.pointCount = st.pointCount;
    result.minMaxValid = st.minMaxValid;
    if (st.minMaxValid) {
        result.minimum = scale.value(st.minimumRaw);
        result.maximum = scale.value(st.maximumRaw);
    }
    if (st.hasFirstBlock) {
        result.firstBlock = st.firstBlock;
        result.hasFirstBlock = true;
    }
    if (st.startSeen)
        result.sampleInterval = st.sampleInterval;
    // A stopped walk leaves its partial points and fields in the result, so callers must go by the
    // return value.
    if (st.stopped)
        return false;
    if (result.times.isEmpty() || !st.startSeen)
        return false;

    result.start = st.start;
    // Without a recorded end the last stored time stands in, cut to whole seconds: 1000.875 gives
    // 1000.
    result.end = st.endSeen ? st.end : wholeSeconds(result.times.constLast());
    result.startSecs = double(result.start.toSecsSinceEpoch());
    result.endSecs = double(result.end.toSecsSinceEpoch());
    if (result.minMaxValid) {
        result.minimumTime = wholeSeconds(st.minimumAt);
        result.maximumTime = wholeSeconds(st.maximumAt);
    }
    if (progress && !progress(95, QString()))
        return false;
    result.ok = true;
    return true;
}

} // namespace

bool parseRawMeasurementStream(const QByteArray &data, const GSM_READ_DATA &header, BinDataLoader::Result &result,
                               const BinDataLoader::ProgressCallback &progress)
{
    MeasurementStream::MemorySource source(data);
    return parseMeasurementSource(source, header, result, progress);
}

bool parseMeasurementFile(QIODevice &file, qint64 size, const QByteArray &first, const GSM_READ_DATA &header,
                          BinDataLoader::Result &result, const BinDataLoader::ProgressCallback &progress)
{
    FileWindowSource source(file, size, first);
    return parseMeasurementSource(source, header, result, progress);
}
