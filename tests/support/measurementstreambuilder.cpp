/*
 * Appends records to one byte array as big-endian 16-bit words whose leading bits tell the kinds
 * apart: 0 for a sample, 10 for a short gap, 110 for a long gap, 1111 for another block. The
 * appending methods return the builder, so calls chain, and none checks whether the order of
 * records makes sense. randomStream() feeds the same methods from a seeded generator.
 */
#include "measurementstreambuilder.h"

#include <QRandomGenerator>

PROTOKOLLBLOCK MeasurementStreamBuilder::protokollBlock(quint8 type, int year, int month, int day, int hour,
                                                        int minute, int second, quint16 interval, quint8 rateUnit)
{
    PROTOKOLLBLOCK b;
    b.clear();
    b.setHead();
    b.setInterval(interval);
    b.datum().set(year, month, day);
    b.zeit().set(hour, minute, second);
    b.setRateUnit(rateUnit);
    b.setRecordType(type);
    return b;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::start(const QDateTime &local, quint16 interval, quint8 rateUnit)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // The date and time fields are copied as they stand, without zone conversion; milliseconds are
    // dropped.
    return block(protokollBlock(PROTOKOLLBLOCK::Start, d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                t.second(), interval, rateUnit));
}

MeasurementStreamBuilder &MeasurementStreamBuilder::end(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return block(protokollBlock(PROTOKOLLBLOCK::End, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()));
}

MeasurementStreamBuilder &MeasurementStreamBuilder::block(const PROTOKOLLBLOCK &block)
{
    m_data.append(reinterpret_cast<const char *>(block.bytes), PROTOKOLLBLOCK::Size);
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::sample(quint16 raw)
{
    // The top bit has to stay clear or the word would read as a gap or block: 0x8001 becomes
    // 0x0001, bytes 00 01.
    raw &= 0x7FFF;
    m_data.append(char(raw >> 8));
    m_data.append(char(raw & 0xFF));
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::samples(const QList<quint16> &raws)
{
    for (quint16 r : raws)
        sample(r);
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::ramp(qint64 count, quint16 first, int delta)
{
    const qsizetype at = m_data.size();
    m_data.resize(at + count * 2);
    // Fetched after the resize, which may move the buffer.
    char *p = m_data.data() + at;
    int raw = first;
    for (qint64 i = 0; i < count; ++i) {
        // Masks a copy while raw runs on as an int, which gives the wrap: 32767 with delta 1 is
        // followed by 0, and 0 with delta -1 by 32767.
        const int v = raw & 0x7FFF;
        p[2 * i] = char(v >> 8);
        p[2 * i + 1] = char(v & 0xFF);
        raw += delta;
    }
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::shortGap(quint16 n)
{
    // 14 bits hold the count: 5 gives 80 05, and 0x4000 wraps to 0.
    const quint16 v = quint16(0x8000 | (n & 0x3FFF));
    m_data.append(char(v >> 8));
    m_data.append(char(v & 0xFF));
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::longGap(quint32 n)
{
    // 29 bits hold the count, written highest byte first: 100000 gives C0 01 86 A0.
    const quint32 v = 0xC0000000u | (n & 0x1FFFFFFFu);
    for (int shift = 24; shift >= 0; shift -= 8)
        m_data.append(char((v >> shift) & 0xFF));
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::otherBlock(int kind, quint16 words)
{
    // The kind's 12 bits share the first word with the marker: 0x123 gives F1 23.
    m_data.append(char(0xF0 | ((kind >> 8) & 0x0F)));
    m_data.append(char(kind & 0xFF));
    m_data.append(char(words >> 8));
    m_data.append(char(words & 0xFF));
    // The word count includes the two header words: 5 words are 4 header bytes and 6 zeros.
    if (words >= 2)
        m_data.append(QByteArray((words - 2) * 2, '\0'));
    return *this;
}

MeasurementStreamBuilder &MeasurementStreamBuilder::bytes(const QByteArray &raw)
{
    m_data.append(raw);
    return *this;
}

QByteArray MeasurementStreamBuilder::randomStream(const QDateTime &base, quint32 seed, int records, int runLength)
{
    QRandomGenerator rng(seed);
    MeasurementStreamBuilder b;
    int secs = 0;
    for (int i = 0; i < records; ++i) {
        // Out of 100: 8 starts, 6 ends, 6 short gaps, 2 long gaps, 2 other blocks and 76 ramps.
        const int pick = rng.bounded(100);
        if (pick < 8) {
            b.start(base.addSecs(secs), quint16(rng.bounded(1, 300)), quint8(rng.bounded(0, 4)));
        } else if (pick < 14) {
            // The clock may step back by up to 30 seconds; the clamp below applies to the written
            // time, not to secs.
            secs += rng.bounded(-30, 4000);
            b.end(base.addSecs(qMax(0, secs)));
        } else if (pick < 20) {
            b.shortGap(quint16(rng.bounded(0, 20)));
        } else if (pick < 22) {
            b.longGap(quint32(rng.bounded(0, 100000)));
        } else if (pick < 24) {
            b.otherBlock(rng.bounded(2, 0xFFF), quint16(rng.bounded(2, 40)));
        } else {
            // bounded() excludes its upper limit, so runLength has to be at least 2 and the steps
            // run from -3 to 3.
            b.ramp(rng.bounded(1, runLength), quint16(rng.bounded(0, 32768)), rng.bounded(-3, 4));
        }
        secs += rng.bounded(0, 100);
    }
    return b.data();
}
