#pragma once

// The one walk over a measurement stream, shared by the decoder (which stores points) and the
// statistics parser (which only counts them), so that both always agree on the count.

#include "bindataloader.h"
#include "protokollblock.h"
#include "recordbytes.h"

#include <QDateTime>

#include <cstring>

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
};

// Points sink of the counting walk: tracks only whether a point would be stored.
struct CountingSink
{
    static constexpr bool kStores = false;
    qint64 stored = 0;
    qint64 storedCount() const { return stored; }
    void sample(quint16, double, bool store)
    {
        if (store)
            ++stored;
    }
    void closingPoint(double) { ++stored; }
    void segment(qint64, qint64) {}
};

// Walks data once. Sink receives samples (raw value, time, whether stored), closing points
// and segments. Progress is called as progress(position, pointCount) every 512 KiB and returns
// false to stop.
template <class Sink, class Progress>
void walk(const QByteArray &data, WalkState &st, Sink &sink, Progress &&progress)
{
    const auto *p = reinterpret_cast<const quint8 *>(data.constData());
    const qint64 size = data.size();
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

    while (pos < size) {
        if (pos >= nextProgress) {
            nextProgress = pos + kProgressStep;
            if (!progress(pos, st.pointCount)) {
                st.stopped = true;
                return;
            }
        }
        const quint8 b0 = p[pos];
        if (b0 < 0x80) {
            if (!inMeasurement) {
                pos += 2;
                continue;
            }
            if (pos + 1 >= size)
                break;
            if (advance)
                acc += tpi;
            const quint16 raw = quint16((quint16(b0) << 8) | p[pos + 1]);
            const double t = double(blockSecs) + double(acc) / 8.0;
            ++st.pointCount;
            const bool store = !segHasSamples || st.pointCount >= nextStored;
            if (store) {
                if (!segHasSamples)
                    segStart = sink.storedCount();
                nextStored = st.pointCount + step;
                lastStoredTime = t;
            }
            sink.sample(raw, t, store);
            segHasSamples = true;
            advance = true;
            pos += 2;
        } else if (b0 < 0xC0) {
            if (pos + 1 >= size)
                break;
            const quint64 n = RecordBytes::be16(p + pos) & 0x3FFF;
            acc += n * tpi;
            advance = false;
            pos += 2;
        } else if (b0 < 0xE0) {
            if (pos + 3 >= size)
                break;
            const quint64 n = RecordBytes::be32(p + pos) & 0x3FFFFFFF;
            acc += n * tpi;
            advance = false;
            pos += 4;
        } else if (b0 < 0xF0) {
            break;
        } else {
            if (size - pos < 4)
                break;
            const int kind = ((b0 & 0x0F) << 8) | p[pos + 1];
            const quint16 words = RecordBytes::be16(p + pos + 2);
            const bool isProtokoll = kind == 1;
            const qint64 length = (isProtokoll && words <= 27) ? PROTOKOLLBLOCK::Size : qint64(words) * 2;
            if (length == 0 || length > size - pos)
                break;
            if (isProtokoll) {
                const auto *block = reinterpret_cast<const PROTOKOLLBLOCK *>(p + pos);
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
                        nextStored = st.pointCount + 1;
                        segStart = -1;
                        segHasSamples = false;
                    } else if (type == PROTOKOLLBLOCK::End) {
                        st.end = when;
                        st.endSeen = true;
                        if (segStart >= 0 && segHasSamples && sink.storedCount() > 0) {
                            const double endTime = double(when.toSecsSinceEpoch());
                            if (endTime > lastStoredTime) {
                                sink.closingPoint(endTime);
                                ++st.pointCount;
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
}

} // namespace MeasurementStream
