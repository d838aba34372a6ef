#pragma once

#include "protokollblock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// Builds measurement streams record by record for test fixtures and benchmarks.
class MeasurementStreamBuilder
{
public:
    // A start or end record; the date parts are written as given, so invalid dates are possible.
    static PROTOKOLLBLOCK protokollBlock(quint8 type, int year, int month, int day, int hour, int minute,
                                         int second, quint16 interval = 1, quint8 rateUnit = 1);

    // A stream of random records from a fixed seed: measurements with sample runs of up to
    // runLength samples and gaps, end records whose time may lie before the last sample,
    // foreign blocks and samples outside measurements.
    static QByteArray randomStream(const QDateTime &base, quint32 seed, int records, int runLength);

    MeasurementStreamBuilder &start(const QDateTime &local, quint16 interval = 1, quint8 rateUnit = 1);
    MeasurementStreamBuilder &end(const QDateTime &local);
    MeasurementStreamBuilder &block(const PROTOKOLLBLOCK &block);
    MeasurementStreamBuilder &sample(quint16 raw);
    MeasurementStreamBuilder &samples(const QList<quint16> &raws);
    // count samples, raw values first, first + delta, first + 2 delta ... (modulo 32768).
    MeasurementStreamBuilder &ramp(qint64 count, quint16 first, int delta = 1);
    MeasurementStreamBuilder &shortGap(quint16 n);
    // n up to 0x1FFFFFFF (first byte 0xC0..0xDF).
    MeasurementStreamBuilder &longGap(quint32 n);
    // A block of another kind (not 1) with the given word count; its body is zero.
    MeasurementStreamBuilder &otherBlock(int kind, quint16 words);
    MeasurementStreamBuilder &bytes(const QByteArray &raw);

    qint64 size() const { return m_data.size(); }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
};
