#pragma once

// The one walk over a measurement stream, shared by the decoder (which stores points) and the
// statistics parser (which only counts them), so that both always agree on the count.

#include "bindataloader.h"
#include "protokollblock.h"
#include "recordbytes.h"

#include <QDateTime>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MeasurementStream {

constexpr qint64 kProgressStep = 524288;

// Decimation step: 1 below 500000 two-byte units, else enough to keep about 250000..500000.
inline quint64 decimationStep(qint64 size)
{
    const quint64 n = quint64(size) / 2;
    return n < 500000 ? 1 : n / 250000;
}

inline quint64 ticksPerInterval(quint16 count, quint8 rateUnit)
{
    switch (rateUnit) {
    case 0: return count / 125;
    case 1: return quint64(count) * 8;
    case 2: return quint64(count) * 480;
    case 3: return quint64(count) * 28800;
    default: return quint64(count) * 8;
    }
}

// What a walk yields besides the stored points.
struct WalkState
{
    quint64 pointCount = 0;
    bool startSeen = false;
    bool endSeen = false;
    QDateTime start;
    QDateTime end;
    bool hasFirstBlock = false;
    PROTOKOLLBLOCK firstBlock{};
    double sampleInterval = 1.0;
    bool stopped = false;
    // Smallest and largest sample (only when the sink asks for them) and their times.
    bool minMaxValid = false;
    quint16 minimumRaw = 0;
    quint16 maximumRaw = 0;
    double minimumAt = 0.0;
    double maximumAt = 0.0;
};

// Sink of the counting walk: tracks only how many points would be stored.
struct CountingSink
{
    static constexpr bool kExtremes = false;
    qint64 stored = 0;
    qint64 storedCount() const { return stored; }
    void storedSample(quint16, double) { ++stored; }
    void closingPoint(double) { ++stored; }
    void segment(qint64, qint64) {}
};

// Orders raw values the way their scaled values are ordered. Scaling is a straight line
// computed with exact products and monotone roundings, so it is strictly increasing (or
// decreasing, or constant when both calibration points are equal) in the raw value.
struct RawOrder
{
    int direction = 1; // 1 rising, -1 falling, 0 constant
    int key(quint16 raw) const { return direction > 0 ? raw : (direction < 0 ? 32767 - raw : 0); }
};

inline quint16 rawAt(const quint8 *p)
{
    return quint16((quint16(p[0]) << 8) | p[1]);
}

// Scans the run of samples that begins at pos (a sample): samples lie at pos, pos + 2, ...
// as long as their position is below limit and their first byte below 0x80. Returns the end
// of the run and the smallest and largest raw value in it.
inline qint64 scanSampleRun(const quint8 *p, qint64 pos, qint64 limit, int &runMin, int &runMax)
{
    qint64 end = pos;
    int low = 0x7FFF;
    int high = 0;
#if defined(__SSE2__)
    // Eight samples at a time; raw values have the top bit clear, so signed 16-bit compares hold.
    __m128i vLow = _mm_set1_epi16(0x7FFF);
    __m128i vHigh = _mm_setzero_si128();
    while (end + 15 <= limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + end));
        if (_mm_movemask_epi8(v) & 0x5555)
            break;
        const __m128i raw = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        vLow = _mm_min_epi16(vLow, raw);
        vHigh = _mm_max_epi16(vHigh, raw);
        end += 16;
    }
    alignas(16) qint16 lows[8];
    alignas(16) qint16 highs[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lows), vLow);
    _mm_store_si128(reinterpret_cast<__m128i *>(highs), vHigh);
    for (int i = 0; i < 8; ++i) {
        low = lows[i] < low ? lows[i] : low;
        high = highs[i] > high ? highs[i] : high;
    }
#endif
    while (end < limit && p[end] < 0x80) {
        const int raw = rawAt(p + end);
        low = raw < low ? raw : low;
        high = raw > high ? raw : high;
        end += 2;
    }
    runMin = low;
    runMax = high;
    return end;
}

// Bytes of a stream held whole in memory.
class MemorySource
{
public:
    explicit MemorySource(const QByteArray &data)
        : m_p(reinterpret_cast<const quint8 *>(data.constData()))
        , m_size(data.size())
    {
    }
    qint64 size() const { return m_size; }
    // need bytes from pos, contiguous, or null when the stream ends before them.
    const quint8 *at(qint64 pos, qint64 need) { return pos >= 0 && need <= m_size - pos ? m_p + pos : nullptr; }
    // The end of the bytes that at(pos, ...) made available together.
    qint64 availableEnd(qint64) const { return m_size; }

private:
    const quint8 *m_p;
    qint64 m_size;
};

// Walks data once. The sink receives the stored samples (raw value and time), the closing points
// and the segments; minimum and maximum go to st when the sink asks for them. progress is
// called as progress(position, pointCount) every 512 KiB and returns false to stop.
// The source hands out the bytes in windows (MemorySource, or a file read piece by piece);
// a stream that ends early, or a source that cannot read on, ends the walk as the end of data.
template <class Sink, class Progress, class Source>
void walkSource(Source &src, const RawOrder &order, WalkState &st, Sink &sink, Progress &&progress)
{
    const qint64 size = src.size();
    const quint64 step = decimationStep(size);

    qint64 pos = 0;
    bool inMeasurement = false;
    qint64 blockSecs = 0;
    quint64 tpi = 0;
    quint64 acc = 0;
    bool advance = false;
    qint64 segStart = -1;
    bool segHasSamples = false;
    quint64 nextStored = 1;
    double lastStoredTime = 0.0;
    qint64 nextProgress = kProgressStep;
    quint64 count = st.pointCount;

    while (pos < size) {
        if (pos >= nextProgress) {
            nextProgress = pos + kProgressStep;
            if (!progress(pos, count)) {
                st.pointCount = count;
                st.stopped = true;
                return;
            }
        }
        const quint8 *q = src.at(pos, 1);
        if (!q)
            break;
        const quint8 b0 = q[0];
        if (b0 < 0x80) {
            if (!inMeasurement) {
                pos += 2;
                continue;
            }
            if (pos + 1 >= size)
                break;
            const quint8 *run = src.at(pos, 2);
            if (!run)
                break;
            // A run of samples, up to the next other record, the end of the data, the end of
            // the source's window or the next progress point; this is where nearly all the
            // time goes.
            const qint64 limit = qMin(qMin(size, src.availableEnd(pos)) - 1, nextProgress);
            int runMin = 0;
            int runMax = 0;
            const qint64 runEnd = pos + scanSampleRun(run, 0, limit - pos, runMin, runMax);
            const quint64 k = quint64(runEnd - pos) / 2;
            const quint64 firstCount = count + 1;
            const quint64 lastCount = count + k;
            const quint64 baseTicks = acc + (advance ? tpi : 0);
            auto timeOf = [&](quint64 j) { return double(blockSecs) + double(baseTicks + j * tpi) / 8.0; };

            if constexpr (Sink::kExtremes) {
                if (!st.minMaxValid) {
                    st.minMaxValid = true;
                    st.minimumRaw = st.maximumRaw = rawAt(run);
                    st.minimumAt = st.maximumAt = timeOf(0);
                }
                if (order.direction != 0) {
                    const auto lowRaw = quint16(order.direction > 0 ? runMin : runMax);
                    const auto highRaw = quint16(order.direction > 0 ? runMax : runMin);
                    // Ties keep the earlier time: only a strictly better value moves an
                    // extreme, to its first place in the run.
                    if (order.key(lowRaw) < order.key(st.minimumRaw)) {
                        quint64 j = 0;
                        while (rawAt(run + 2 * j) != lowRaw)
                            ++j;
                        st.minimumRaw = lowRaw;
                        st.minimumAt = timeOf(j);
                    }
                    if (order.key(highRaw) > order.key(st.maximumRaw)) {
                        quint64 j = 0;
                        while (rawAt(run + 2 * j) != highRaw)
                            ++j;
                        st.maximumRaw = highRaw;
                        st.maximumAt = timeOf(j);
                    }
                }
            }

            quint64 c;
            if (!segHasSamples) {
                segStart = sink.storedCount();
                segHasSamples = true;
                c = firstCount;
            } else {
                c = qMax(nextStored, firstCount);
            }
            for (; c <= lastCount; c += step) {
                const quint64 j = c - firstCount;
                const double t = timeOf(j);
                sink.storedSample(rawAt(run + 2 * j), t);
                lastStoredTime = t;
                nextStored = c + step;
            }
            count = lastCount;
            acc = baseTicks + (k - 1) * tpi;
            advance = true;
            pos = runEnd;
        } else if (b0 < 0xC0) {
            const quint8 *r = pos + 1 >= size ? nullptr : src.at(pos, 2);
            if (!r)
                break;
            const quint64 n = RecordBytes::be16(r) & 0x3FFF;
            acc += n * tpi;
            advance = false;
            pos += 2;
        } else if (b0 < 0xE0) {
            const quint8 *r = pos + 3 >= size ? nullptr : src.at(pos, 4);
            if (!r)
                break;
            const quint64 n = RecordBytes::be32(r) & 0x3FFFFFFF;
            acc += n * tpi;
            advance = false;
            pos += 4;
        } else if (b0 < 0xF0) {
            break;
        } else {
            const quint8 *r = size - pos < 4 ? nullptr : src.at(pos, 4);
            if (!r)
                break;
            const int kind = ((b0 & 0x0F) << 8) | r[1];
            const quint16 words = RecordBytes::be16(r + 2);
            const bool isProtokoll = kind == 1;
            const qint64 length = (isProtokoll && words <= 27) ? PROTOKOLLBLOCK::Size : qint64(words) * 2;
            if (length == 0 || length > size - pos)
                break;
            if (isProtokoll) {
                const quint8 *bytes = src.at(pos, length);
                if (!bytes)
                    break;
                const auto *block = reinterpret_cast<const PROTOKOLLBLOCK *>(bytes);
                if (!st.hasFirstBlock) {
                    std::memcpy(st.firstBlock.bytes, block->bytes, PROTOKOLLBLOCK::Size);
                    st.hasFirstBlock = true;
                }
                const QDateTime when = block->dateTime();
                if (when.isValid()) {
                    const quint8 type = block->recordType();
                    if (type == PROTOKOLLBLOCK::Start) {
                        if (segStart >= 0 && segHasSamples)
                            sink.segment(segStart, sink.storedCount() - 1);
                        blockSecs = when.toSecsSinceEpoch();
                        tpi = ticksPerInterval(block->interval(), block->rateUnit());
                        st.sampleInterval = tpi == 0 ? 0.0 : double(tpi) / 8.0;
                        if (!st.startSeen)
                            st.start = when;
                        st.startSeen = true;
                        inMeasurement = true;
                        acc = 0;
                        advance = false;
                        nextStored = count + 1;
                        segStart = -1;
                        segHasSamples = false;
                    } else if (type == PROTOKOLLBLOCK::End) {
                        st.end = when;
                        st.endSeen = true;
                        if (segStart >= 0 && segHasSamples && sink.storedCount() > 0) {
                            const double endTime = double(when.toSecsSinceEpoch());
                            if (endTime > lastStoredTime) {
                                sink.closingPoint(endTime);
                                ++count;
                                lastStoredTime = endTime;
                            }
                            sink.segment(segStart, sink.storedCount() - 1);
                        }
                        segStart = -1;
                        segHasSamples = false;
                        inMeasurement = false;
                    }
                }
            }
            pos += length;
        }
    }
    if (segStart >= 0 && segHasSamples)
        sink.segment(segStart, sink.storedCount() - 1);
    st.pointCount = count;
}

template <class Sink, class Progress>
void walk(const QByteArray &data, const RawOrder &order, WalkState &st, Sink &sink, Progress &&progress)
{
    MemorySource source(data);
    walkSource(source, order, st, sink, progress);
}

} // namespace MeasurementStream
