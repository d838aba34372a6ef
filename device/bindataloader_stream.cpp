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

// Keeps every point of a walk that is to be stored, and minimum and maximum of all samples.
struct StoringSink
{
    static constexpr bool kStores = true;

    BinDataLoader::Result &result;
    const double *scale;
    double minimumAt = 0.0;
    double maximumAt = 0.0;

    qint64 storedCount() const { return result.times.size(); }

    void sample(quint16 raw, double t, bool store)
    {
        const double v = scale[raw];
        if (!result.minMaxValid) {
            result.minimum = result.maximum = v;
            minimumAt = maximumAt = t;
            result.minMaxValid = true;
        } else if (v < result.minimum) {
            result.minimum = v;
            minimumAt = t;
        } else if (v > result.maximum) {
            result.maximum = v;
            maximumAt = t;
        }
        if (store) {
            result.times.append(t);
            result.values.append(v);
        }
    }

    void closingPoint(double t)
    {
        const double last = result.values.constLast();
        result.times.append(t);
        result.values.append(last);
    }

    void segment(qint64 first, qint64 last) { result.segments.append(qMakePair(int(first), int(last))); }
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
    result.times.reserve(expected);
    result.values.reserve(expected);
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
    StoringSink sink{result, scale.data()};
    result.pointCount = 0;
    result.minMaxValid = false;
    MeasurementStream::walk(data, st, sink, report);
    result.pointCount = st.pointCount;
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
        result.minimumTime = wholeSeconds(sink.minimumAt);
        result.maximumTime = wholeSeconds(sink.maximumAt);
    }
    if (progress && !progress(95, QString()))
        return false;
    result.ok = true;
    return true;
}
