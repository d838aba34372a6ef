#include "bindataloader.h"

#include "gsmreaddata.h"
#include "measurementfilenames.h"
#include "measurementstreamwalker.h"
#include "messscaling.h"

#include <QElapsedTimer>
#include <QObject>

#include <cmath>

#include <vector>

namespace {

// Keeps every point of a walk that is to be stored. The lists are sized ahead and written
// through their data pointers; finish() cuts them to the points stored.
struct StoringSink
{
    static constexpr bool kExtremes = true;

    QList<double> &times;
    QList<double> &values;
    QList<QPair<int, int>> &segments;
    const double *scale;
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
        if (stored == times.size())
            prepare(qMax<qint64>(16, times.size() * 2));
        timeData[stored] = t;
        valueData[stored] = v;
        ++stored;
    }

    void storedSample(quint16 raw, double t) { push(t, scale[raw]); }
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
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(secs)));
}

} // namespace

bool parseRawMeasurementStream(const QByteArray &data, const GSM_READ_DATA &header, BinDataLoader::Result &result,
                               const BinDataLoader::ProgressCallback &progress)
{
    if (data.isEmpty())
        return false;
    result.times.clear();
    result.values.clear();
    result.segments.clear();
    const qint64 size = data.size();
    if (size >= kMaxMeasurementStreamBytes)
        return false;

    // Every raw sample value scaled exactly as MESS_GetScaledFloatValue does it.
    std::vector<double> scale(32768);
    for (int raw = 0; raw < 32768; ++raw)
        scale[size_t(raw)] = MESS_GetScaledFloatValue(header.calibration(), raw, 0).value;

    const quint64 step = MeasurementStream::decimationStep(size);
    const qint64 expected = qMax<qint64>(1, qint64(quint64(size / 2) / step));
    result.segments.reserve(expected < 8192 ? 1 : expected / 4096);

    QElapsedTimer timer;
    timer.start();
    auto report = [&](qint64 position, quint64 points) {
        if (!progress)
            return true;
        const int percent = qBound(10, int(position * 80 / size + 10), 90);
        const double seconds = qMax(0.001, double(timer.elapsed()) / 1000.0);
        const QString text = QObject::tr("Parsing measurement data... %1, %2")
                                 .arg(formatRate(double(position) / 1048576.0 / seconds, QObject::tr("MB/s")),
                                      formatRate(double(points) / seconds, QObject::tr("points/s")));
        return progress(percent, text);
    };

    MeasurementStream::WalkState st;
    StoringSink sink{result.times, result.values, result.segments, scale.data()};
    sink.prepare(expected);
    const KALIBRIERUNG *cal = header.calibration();
    MeasurementStream::RawOrder order;
    order.direction = cal->upperPoint() > cal->lowerPoint() ? 1 : (cal->upperPoint() < cal->lowerPoint() ? -1 : 0);
    MeasurementStream::walk(data, order, st, sink, report);
    sink.finish();
    result.pointCount = st.pointCount;
    result.minMaxValid = st.minMaxValid;
    if (st.minMaxValid) {
        result.minimum = scale[st.minimumRaw];
        result.maximum = scale[st.maximumRaw];
    }
    if (st.hasFirstBlock) {
        result.firstBlock = st.firstBlock;
        result.hasFirstBlock = true;
    }
    if (st.startSeen)
        result.sampleInterval = st.sampleInterval;
    if (st.stopped)
        return false;
    if (result.times.isEmpty() || !st.startSeen)
        return false;

    result.start = st.start;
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
