/*
 * Checks the decoder that turns a raw byte stream of samples, gaps and blocks into times, scaled
 * values, segments and extremes. Some tests compare its result with numbers worked out by hand,
 * others with plainDecode, a step-by-step reference that must be changed together with the
 * decoding rules. The last test reads streams through a device in windows and expects the same
 * result as from the whole buffer. Times are seconds since the epoch, counted inside a measurement
 * in eighths of a second.
 */
#include "bindataloader.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "messscaling.h"

#include <QBuffer>
#include <QTest>

#include <algorithm>
#include "teststart.h"

using Segments = QList<QPair<int, int>>;
using Times = PointList;

namespace {

// Local time, as no zone is given; block times are expected to be read as local time too.
const QDateTime kBase(QDate(2025, 1, 15), QTime(8, 30, 0));

QDateTime at(int secs)
{
    return kBase.addSecs(secs);
}

GSM_READ_DATA mbarHeader()
{
    // With these points raw 1384 scales to 0 mbar and raw 31384 to 1000 mbar.
    return GsmReadDataBuilder().unitCode(0x00).calibration(0, 1000000).build();
}

// The worked example: 10 s interval, three samples with a gap of three, end one minute later.
MeasurementStreamBuilder workedExample(quint16 interval = 10, quint8 unit = 1)
{
    MeasurementStreamBuilder b;
    // At 10 s the samples fall at 0, 10 and 40 s: the gap of three intervals takes the place of
    // the normal step and is not added to it. The end at 60 s adds a fourth point.
    b.start(kBase, interval, unit).sample(0x4000).sample(0x4010).shortGap(3).sample(0x4020).end(at(60));
    return b;
}

// The decoding rules applied one record and one sample at a time, as plainly as they read;
// the real decoder works on whole runs of samples and must give the same result.
BinDataLoader::Result plainDecode(const QByteArray &bytes, const GSM_READ_DATA &header)
{
    BinDataLoader::Result r;
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    const qint64 size = bytes.size();
    const qint64 n = size / 2;
    // Streams under 500000 words of two bytes are stored in full; above that only one sample in
    // step is kept. Gaps and blocks count as words here too: 1000000 bytes give 500000 words and
    // step 2.
    const qint64 step = n < 500000 ? 1 : n / 250000;
    qint64 pos = 0;
    bool inMeasurement = false, startSeen = false, endSeen = false, advance = false, segHasSamples = false;
    qint64 blockSecs = 0;
    // tpi is the sample interval in eighths of a second and acc the time since the start record in
    // the same unit. Whole numbers keep long sums exact.
    quint64 tpi = 0, acc = 0;
    qint64 segStart = -1;
    // The point count at which the next sample is stored; a start record sets it so that the first
    // sample that follows is kept.
    quint64 nextStored = 1;
    double lastStoredTime = 0.0, minAt = 0.0, maxAt = 0.0;
    // Reads two bytes, high byte first. It checks no bounds, so the callers make sure that both
    // bytes exist.
    auto be16 = [&](qint64 at) { return int(p[at]) << 8 | p[at + 1]; };
    while (pos < size) {
        // The first byte selects the record: below 80 a sample, 80 to BF a short gap, C0 to DF a
        // long gap, E0 to EF the end of decoding, F0 and up a block.
        const int b0 = p[pos];
        if (b0 < 0x80) {
            if (!inMeasurement) {
                pos += 2;
                continue;
            }
            if (pos + 1 >= size)
                break;
            // The first sample after a start or a gap sits at the time already reached; only a
            // sample that follows another one moves on by an interval.
            if (advance)
                acc += tpi;
            const double v = MESS_GetScaledFloatValue(header.calibration(), be16(pos), 0).value;
            const double t = double(blockSecs) + double(acc) / 8.0;
            ++r.pointCount;
            // The extremes cover all samples of the stream, including those not stored, and are
            // not reset by a new start. The strict comparisons keep the earlier time on a tie.
            if (!r.minMaxValid) {
                r.minimum = r.maximum = v;
                minAt = maxAt = t;
            } else if (v < r.minimum) {
                r.minimum = v;
                minAt = t;
            } else if (v > r.maximum) {
                r.maximum = v;
                maxAt = t;
            }
            r.minMaxValid = true;
            // The first sample of a segment is stored whatever the step. With step 2 the samples
            // 1, 3, 5 and so on follow from there.
            if (!segHasSamples || r.pointCount >= nextStored) {
                if (!segHasSamples)
                    segStart = r.times.size();
                r.times.append(t);
                r.values.append(v);
                nextStored = r.pointCount + step;
                lastStoredTime = t;
            }
            segHasSamples = inMeasurement = advance = true;
            pos += 2;
        } else if (b0 < 0xC0) {
            if (pos + 1 >= size)
                break;
            // The low 14 bits are the count, so 80 03 means three intervals. Gaps are added even
            // outside a measurement, which has no effect because a start record sets acc back to
            // zero.
            acc += quint64(be16(pos) & 0x3FFF) * tpi;
            advance = false;
            pos += 2;
        } else if (b0 < 0xE0) {
            if (pos + 3 >= size)
                break;
            // Four bytes carry 29 bits of count, up to 0x1FFFFFFF. The first byte is at most DF,
            // so the mask leaves 13 bits for the upper half.
            acc += quint64(((be16(pos) & 0x3FFF) << 16) | be16(pos + 2)) * tpi;
            advance = false;
            pos += 4;
        } else if (b0 < 0xF0) {
            break;
        } else {
            // Kind and word count take four bytes, which must be there before they are read.
            if (size - pos < 4)
                break;
            // Twelve bits of kind: F0 01 is kind 1, F1 00 is kind 0x100.
            const int kind = ((b0 & 0x0F) << 8) | p[pos + 1];
            const int words = be16(pos + 2);
            // The length is given in words of two bytes. A kind-one block counts as at least 56
            // bytes even if it states fewer, so F0 01 00 00 is still a full block and the cast
            // below stays within the data.
            const qint64 length = (kind == 1 && words <= 27) ? 56 : 2 * words;
            // A length of zero would leave pos where it is and loop forever; a block that runs
            // past the data is not used in part.
            if (length == 0 || pos + length > size)
                break;
            if (kind == 1) {
                const auto *block = reinterpret_cast<const PROTOKOLLBLOCK *>(p + pos);
                // Kept before date and type are looked at, so an end record or a block with an
                // invalid date can be the first one too.
                if (!r.hasFirstBlock) {
                    r.firstBlock = *block;
                    r.hasFirstBlock = true;
                }
                const QDateTime when = block->dateTime();
                if (when.isValid() && block->recordType() == 1) {
                    // A start while a measurement is still open closes the old segment at its last
                    // stored point, without adding a closing point.
                    if (segStart >= 0 && segHasSamples)
                        r.segments.append({int(segStart), int(r.times.size() - 1)});
                    blockSecs = when.toSecsSinceEpoch();
                    const int count = block->interval();
                    // Converts the interval to eighths of a second. Milliseconds are divided by
                    // 125 and the remainder is dropped: 250 gives 2, 100 gives 0. A minute is 480,
                    // an hour 28800, and unknown units count as seconds.
                    switch (block->rateUnit()) {
                    case 0: tpi = count / 125; break;
                    case 2: tpi = quint64(count) * 480; break;
                    case 3: tpi = quint64(count) * 28800; break;
                    default: tpi = quint64(count) * 8; break;
                    }
                    // Set by each valid start, so the last measurement decides; the start time, by
                    // contrast, comes from the first.
                    r.sampleInterval = tpi == 0 ? 0.0 : double(tpi) / 8.0;
                    if (!startSeen)
                        r.start = when;
                    startSeen = inMeasurement = true;
                    acc = 0;
                    advance = false;
                    nextStored = r.pointCount + 1;
                    segStart = -1;
                    segHasSamples = false;
                } else if (when.isValid() && block->recordType() == 2) {
                    // Taken from any valid end record, even one outside a measurement; the last
                    // one wins.
                    r.end = when;
                    endSeen = true;
                    if (segStart >= 0 && segHasSamples && !r.times.isEmpty()) {
                        const double endTime = double(when.toSecsSinceEpoch());
                        // Compared with the last stored sample, which with a step above 1 can be
                        // earlier than the last decoded one. The closing point repeats the last
                        // stored value and counts as a point, but takes no part in the extremes.
                        if (endTime > lastStoredTime) {
                            r.times.append(endTime);
                            r.values.append(r.values.last());
                            ++r.pointCount;
                            lastStoredTime = endTime;
                        }
                        // Both indexes are inclusive and refer to the stored points, so three
                        // points from the beginning give {0, 2}.
                        r.segments.append({int(segStart), int(r.times.size() - 1)});
                    }
                    segStart = -1;
                    segHasSamples = inMeasurement = false;
                }
            }
            // Blocks of other kinds, and kind-one blocks with an invalid date or another type, are
            // passed over here without touching the state.
            pos += length;
        }
    }
    // Without a valid start or a stored sample the result is refused: ok stays false, while the
    // count and first block found so far remain set.
    if (r.times.isEmpty() || !startSeen)
        return r;
    // With no end record the last stored time stands in, cut to whole seconds: 0.5 s becomes 0.
    if (!endSeen)
        r.end = QDateTime::fromSecsSinceEpoch(qint64(r.times.last()));
    if (segStart >= 0 && segHasSamples)
        r.segments.append({int(segStart), int(r.times.size() - 1)});
    r.startSecs = double(r.start.toSecsSinceEpoch());
    r.endSecs = double(r.end.toSecsSinceEpoch());
    r.minimumTime = QDateTime::fromSecsSinceEpoch(qint64(minAt));
    r.maximumTime = QDateTime::fromSecsSinceEpoch(qint64(maxAt));
    r.ok = true;
    return r;
}

} // namespace

class TestMeasurementStream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decode_data();
    void decode();
    void refused_data();
    void refused();
    void workedExampleValues();
    void recordsInDaylightSavingGap();
    void minimumAndMaximum_data();
    void minimumAndMaximum();
    void firstBlockIsFirstKindOneBlock();
    void decimatesLargeStream();
    void scalesWithHeaderCalibration();
    void progressReportsAndStops();
    void matchesPlainDecoding_data();
    void matchesPlainDecoding();
    void fileWindowsMatchWholeBuffer_data();
    void fileWindowsMatchWholeBuffer();
};

void TestMeasurementStream::decode_data()
{
    // Times and endOffset are seconds relative to kBase; the segments are index pairs into the
    // times.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<quint64>("pointCount");
    QTest::addColumn<Times>("times");
    QTest::addColumn<Segments>("segments");
    QTest::addColumn<double>("sampleInterval");
    QTest::addColumn<int>("endOffset");

    QTest::newRow("worked example") << workedExample().data() << quint64(4) << Times{0, 10, 40, 60}
                                    << Segments{{0, 3}} << 10.0 << 60;
    // 100 ms is below an eighth of a second, so the interval becomes 0 and all three samples share
    // the start time; only the closing point moves.
    QTest::newRow("milliseconds below one tick") << workedExample(100, 0).data() << quint64(4)
                                                 << Times{0, 0, 0, 60} << Segments{{0, 3}} << 0.0 << 60;
    QTest::newRow("milliseconds 250 = two ticks")
        << MeasurementStreamBuilder().start(kBase, 250, 0).samples({1, 2, 3}).data() << quint64(3)
        << Times{0, 0.25, 0.5} << Segments{{0, 2}} << 0.25 << 0;
    QTest::newRow("short gap 5") << MeasurementStreamBuilder().start(kBase, 10, 1).sample(1).shortGap(5).sample(2).data()
                                 << quint64(2) << Times{0, 50} << Segments{{0, 1}} << 10.0 << 50;
    QTest::newRow("gaps add up") << MeasurementStreamBuilder().start(kBase, 1, 1).sample(1).shortGap(2).longGap(3).sample(2).data()
                                 << quint64(2) << Times{0, 5} << Segments{{0, 1}} << 1.0 << 5;
    // The gap counts from the start record: 4 times 2 s puts the first sample at 8 s and the next
    // one at 10 s.
    QTest::newRow("gap before first sample")
        << MeasurementStreamBuilder().start(kBase, 2, 1).shortGap(4).sample(1).sample(2).data() << quint64(2)
        << Times{8, 10} << Segments{{0, 1}} << 2.0 << 10;
    QTest::newRow("long gap, largest count")
        << MeasurementStreamBuilder().start(kBase, 1, 1).sample(1).longGap(0x1FFFFFFF).sample(2).data() << quint64(2)
        << Times{0, double(0x1FFFFFFF)} << Segments{{0, 1}} << 1.0 << 0x1FFFFFFF;
    QTest::newRow("minutes") << MeasurementStreamBuilder().start(kBase, 2, 2).samples({1, 2}).data() << quint64(2)
                             << Times{0, 120} << Segments{{0, 1}} << 120.0 << 120;
    QTest::newRow("hours") << MeasurementStreamBuilder().start(kBase, 1, 3).samples({1, 2}).data() << quint64(2)
                           << Times{0, 3600} << Segments{{0, 1}} << 3600.0 << 3600;
    QTest::newRow("unknown unit counts seconds")
        << MeasurementStreamBuilder().start(kBase, 5, 9).samples({1, 2}).data() << quint64(2) << Times{0, 5}
        << Segments{{0, 1}} << 5.0 << 5;
    // The stated word count is zeroed, yet the samples behind the 56 bytes must be found, which
    // shows that the length was not taken literally.
    QTest::newRow("F0 01 00 00 is 56 bytes")
        << [] {
               PROTOKOLLBLOCK b = MeasurementStreamBuilder::protokollBlock(1, 2025, 1, 15, 8, 30, 0, 10, 1);
               b.bytes[2] = b.bytes[3] = 0;
               return MeasurementStreamBuilder().block(b).samples({1, 2}).data();
           }()
        << quint64(2) << Times{0, 10} << Segments{{0, 1}} << 10.0 << 10;
    // Kind 0x100 has no minimum length, so its zero length ends the walk. What came before still
    // counts as a valid result.
    QTest::newRow("F1 00 00 00 ends") << MeasurementStreamBuilder().start(kBase, 1, 1).sample(1).otherBlock(0x100, 0).sample(2).data()
                                      << quint64(1) << Times{0} << Segments{{0, 0}} << 1.0 << 0;
    QTest::newRow("E7 ends") << MeasurementStreamBuilder().start(kBase, 1, 1).samples({1, 2}).bytes("\xE7").sample(3).data()
                             << quint64(2) << Times{0, 1} << Segments{{0, 1}} << 1.0 << 1;
    // The skipped block does not interrupt the timing: the second sample comes one interval after
    // the first.
    QTest::newRow("other block skipped") << MeasurementStreamBuilder().start(kBase, 1, 1).sample(1).otherBlock(2, 4).sample(2).data()
                                         << quint64(2) << Times{0, 1} << Segments{{0, 1}} << 1.0 << 1;
    // The block announces 0xff words, 510 bytes, but only six bytes are there.
    QTest::newRow("block beyond data ends")
        << MeasurementStreamBuilder().start(kBase, 1, 1).sample(1).bytes(QByteArray::fromHex("f00200ff0000")).data()
        << quint64(1) << Times{0} << Segments{{0, 0}} << 1.0 << 0;
    QTest::newRow("truncated last sample") << MeasurementStreamBuilder().start(kBase, 1, 1).samples({1, 2}).bytes("\x40").data()
                                           << quint64(2) << Times{0, 1} << Segments{{0, 1}} << 1.0 << 1;
    QTest::newRow("truncated long gap") << MeasurementStreamBuilder().start(kBase, 1, 1).samples({1, 2}).bytes("\xC0\x00\x01").data()
                                        << quint64(2) << Times{0, 1} << Segments{{0, 1}} << 1.0 << 1;
    // The end falls on the last sample at 20 s, and a second point at the same time would be
    // useless, so the count stays at three.
    QTest::newRow("end not later adds no closing point")
        << MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2, 3}).end(at(20)).data() << quint64(3)
        << Times{0, 10, 20} << Segments{{0, 2}} << 10.0 << 20;
    // Three points per measurement, the third of each being its closing point. The interval
    // reported is 5 s, from the second start.
    QTest::newRow("two measurements")
        << MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2}).end(at(60))
               .start(at(1800), 5, 1).samples({3, 4}).end(at(1860)).data()
        << quint64(6) << Times{0, 10, 60, 1800, 1805, 1860} << Segments{{0, 2}, {3, 5}} << 5.0 << 1860;
    // The first segment ends at its sample at 10 s, since no end record says how long its value
    // lasted.
    QTest::newRow("open measurement, then a start")
        << MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2}).start(at(1800), 10, 1).sample(3).end(at(1860)).data()
        << quint64(4) << Times{0, 10, 1800, 1860} << Segments{{0, 1}, {2, 3}} << 10.0 << 1860;
    QTest::newRow("no end record anywhere")
        << MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2}).start(at(1800), 10, 1).samples({3, 4}).data()
        << quint64(4) << Times{0, 10, 1800, 1810} << Segments{{0, 1}, {2, 3}} << 10.0 << 1810;
    // The samples before the start and after the end are dropped, and the gap of nine does not
    // delay the first sample that counts.
    QTest::newRow("samples outside measurements ignored")
        << MeasurementStreamBuilder().samples({7, 7}).shortGap(9).start(kBase, 10, 1).sample(1).end(at(60)).samples({8, 8}).data()
        << quint64(2) << Times{0, 60} << Segments{{0, 1}} << 10.0 << 60;
    // Month 13 makes the date invalid, so neither its time nor its interval of 1 s is taken over;
    // the next sample follows after the old 10 s.
    QTest::newRow("invalid start date changes nothing")
        << MeasurementStreamBuilder().start(kBase, 10, 1).sample(1)
               .block(MeasurementStreamBuilder::protokollBlock(1, 2025, 13, 1, 0, 0, 0, 1, 1)).sample(2).data()
        << quint64(2) << Times{0, 10} << Segments{{0, 1}} << 10.0 << 10;
    // Hour 24 is not a valid time, so the measurement stays open and the next sample still counts.
    QTest::newRow("invalid end time changes nothing")
        << MeasurementStreamBuilder().start(kBase, 10, 1).sample(1)
               .block(MeasurementStreamBuilder::protokollBlock(2, 2025, 1, 15, 24, 0, 0)).sample(2).data()
        << quint64(2) << Times{0, 10} << Segments{{0, 1}} << 10.0 << 10;
    QTest::newRow("other record type marks nothing")
        << MeasurementStreamBuilder().start(kBase, 10, 1).sample(1)
               .block(MeasurementStreamBuilder::protokollBlock(3, 2025, 1, 15, 9, 0, 0)).sample(2).data()
        << quint64(2) << Times{0, 10} << Segments{{0, 1}} << 10.0 << 10;
}

void TestMeasurementStream::decode()
{
    QFETCH(QByteArray, stream);
    QFETCH(quint64, pointCount);
    QFETCH(Times, times);
    QFETCH(Segments, segments);
    QFETCH(double, sampleInterval);
    QFETCH(int, endOffset);

    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(stream, mbarHeader(), r, {}));
    QVERIFY(r.ok);
    QCOMPARE(r.pointCount, pointCount);
    Times relative;
    // Taking off the base keeps the expected numbers in the rows small.
    for (double t : r.times)
        relative.append(t - double(kBase.toSecsSinceEpoch()));
    QCOMPARE(relative, times);
    QCOMPARE(r.values.size(), r.times.size());
    QCOMPARE(r.segments, segments);
    QCOMPARE(r.sampleInterval, sampleInterval);
    QCOMPARE(r.start, kBase);
    QCOMPARE(r.end, at(endOffset));
    QCOMPARE(r.startSecs, double(kBase.toSecsSinceEpoch()));
    QCOMPARE(r.endSecs, double(at(endOffset).toSecsSinceEpoch()));
    QVERIFY(r.hasFirstBlock);
}

void TestMeasurementStream::refused_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("samples without start") << MeasurementStreamBuilder().samples({1, 2, 3}).end(at(10)).data();
    // A valid start and end alone are not enough, as there is no point to show.
    QTest::newRow("start without samples") << MeasurementStreamBuilder().start(kBase).end(at(10)).data();
    // 31 February is no date, so no measurement opens and the sample is dropped.
    QTest::newRow("only invalid start")
        << MeasurementStreamBuilder().block(MeasurementStreamBuilder::protokollBlock(1, 2025, 2, 31, 0, 0, 0)).sample(1).data();
    QTest::newRow("samples only after end")
        << MeasurementStreamBuilder().start(kBase).end(at(1)).samples({1, 2}).data();
}

void TestMeasurementStream::refused()
{
    QFETCH(QByteArray, stream);
    BinDataLoader::Result r;
    QVERIFY(!parseRawMeasurementStream(stream, mbarHeader(), r, {}));
    QVERIFY(!r.ok);
}

void TestMeasurementStream::workedExampleValues()
{
    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(workedExample().data(), mbarHeader(), r, {}));
    // The scaling written out for the header's points: 0x4000 is 16384, so 15000 of 30000 steps,
    // which gives 500 mbar.
    auto mbar = [](int raw) { return (raw - 1384.0) * 1000000.0 / 30000.0 / 1000.0; };
    QCOMPARE(r.values, (Times{mbar(0x4000), mbar(0x4010), mbar(0x4020), mbar(0x4020)}));
    QVERIFY(r.minMaxValid);
    QCOMPARE(r.minimum, mbar(0x4000));
    QCOMPARE(r.maximum, mbar(0x4020));
    QCOMPARE(r.minimumTime, kBase);
    // The closing point at 60 s repeats the largest value, yet the maximum stays at 40 s, where it
    // was measured.
    QCOMPARE(r.maximumTime, at(40));
    QCOMPARE(r.firstBlock.recordType(), quint8(1));
    QCOMPARE(r.firstBlock.interval(), quint16(10));
}

void TestMeasurementStream::recordsInDaylightSavingGap()
{
    // 02:00 to 03:00 on 30 March 2025 does not exist in Berlin; a device clock on standard
    // time still reads it. Such records count, read with the offset before the gap.
    const QDate day(2025, 3, 30);
    // The case needs a zone in which 02:30 is missing on this day. Elsewhere the time is valid and
    // there is nothing to check.
    if (QDateTime(day, QTime(2, 30)).isValid())
        QSKIP("the local time zone has no daylight-saving gap on this day");
    // The offset before the gap is one hour ahead of UTC, so 02:30 on the device is 01:30 UTC.
    const QDateTime startUtc(day, QTime(1, 30), Qt::UTC);
    MeasurementStreamBuilder b;
    b.block(MeasurementStreamBuilder::protokollBlock(1, 2025, 3, 30, 2, 30, 0, 10, 1)).samples({1, 2});
    b.block(MeasurementStreamBuilder::protokollBlock(2, 2025, 3, 30, 2, 45, 0));
    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(b.data(), mbarHeader(), r, {}));
    QCOMPARE(r.start.toSecsSinceEpoch(), startUtc.toSecsSinceEpoch());
    QCOMPARE(r.end.toSecsSinceEpoch(), startUtc.toSecsSinceEpoch() + 15 * 60);
    const double t0 = double(startUtc.toSecsSinceEpoch());
    // Two samples 10 s apart and the closing point for 02:45, 15 minutes after the start.
    QCOMPARE(r.times, (Times{t0, t0 + 10, t0 + 15 * 60}));
    QCOMPARE(r.segments, (Segments{{0, 2}}));
}

void TestMeasurementStream::minimumAndMaximum_data()
{
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<QList<quint16>>("raws");
    QTest::addColumn<int>("minimumAt");
    QTest::addColumn<int>("maximumAt");
    // At 10 s per sample, 1000 occurs at 10 and 30 s and 9000 at 20 and 40 s. A falling
    // calibration turns the smallest raw value into the largest scaled one, so the two expected
    // times swap.
    const QList<quint16> shortRun{5000, 1000, 9000, 1000, 9000};
    // Ties keep the earlier time.
    QTest::newRow("rising calibration") << 0 << 1000000 << shortRun << 10 << 20;
    QTest::newRow("falling calibration") << 1000000 << 0 << shortRun << 20 << 10;
    // Both calibration points are the same, so all samples scale to one value and the first sample
    // holds both extremes.
    QTest::newRow("equal points") << 500 << 500 << shortRun << 0 << 0;
    QList<quint16> longRun;
    for (int i = 0; i < 41; ++i)
        longRun.append(quint16(10000 + (i * 37) % 500));
    // The other values lie between 10000 and 10499. Each extreme occurs twice, the second maximum
    // on the very last sample, and the first occurrence must win: index 17 at 170 s and index 23
    // at 230 s.
    longRun[17] = 3;
    longRun[30] = 3;
    longRun[23] = 32767;
    longRun[40] = 32767;
    QTest::newRow("long run") << 0 << 1000000 << longRun << 170 << 230;
}

void TestMeasurementStream::minimumAndMaximum()
{
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(QList<quint16>, raws);
    QFETCH(int, minimumAt);
    QFETCH(int, maximumAt);
    const GSM_READ_DATA header = GsmReadDataBuilder().calibration(lo, hi).build();
    BinDataLoader::Result r;
    const QByteArray s = MeasurementStreamBuilder().start(kBase, 10, 1).samples(raws).end(at(6000)).data();
    QVERIFY(parseRawMeasurementStream(s, header, r, {}));
    QVERIFY(r.minMaxValid);
    QCOMPARE(r.minimumTime, at(minimumAt));
    QCOMPARE(r.maximumTime, at(maximumAt));
    // The extremes are those of a plain pass over the scaled samples (the closing point excluded).
    const PointList samples(r.values.begin(), r.values.begin() + raws.size());
    QCOMPARE(r.minimum, *std::min_element(samples.begin(), samples.end()));
    QCOMPARE(r.maximum, *std::max_element(samples.begin(), samples.end()));
    // One more than the samples, for the closing point at 6000 s.
    QCOMPARE(r.pointCount, quint64(raws.size() + 1));
}

void TestMeasurementStream::firstBlockIsFirstKindOneBlock()
{
    // The first kind-1 block is kept whatever its type, even an end record before any start.
    PROTOKOLLBLOCK endFirst = MeasurementStreamBuilder::protokollBlock(2, 2024, 6, 1, 12, 0, 0, 77, 2);
    BinDataLoader::Result r;
    const QByteArray s = MeasurementStreamBuilder().block(endFirst).start(kBase, 10, 1).sample(1).data();
    QVERIFY(parseRawMeasurementStream(s, mbarHeader(), r, {}));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.firstBlock.bytes), 56),
             QByteArray(reinterpret_cast<const char *>(endFirst.bytes), 56));
    // The end record stands even though it lies before the start, because no later one replaces
    // it.
    QCOMPARE(r.end, QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
}

void TestMeasurementStream::decimatesLargeStream()
{
    MeasurementStreamBuilder b;
    // The start block takes 56 bytes and the samples fill up exactly 1000000 bytes, the smallest
    // size at which only every second sample is stored. The low value 100 is the second sample, so
    // it is not stored.
    b.start(kBase, 1, 1).sample(2000).sample(100).ramp((1000000 - 56) / 2 - 2, 2000, 0);
    QCOMPARE(b.size(), qint64(1000000));
    const qint64 samples = (1000000 - 56) / 2;
    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(b.data(), mbarHeader(), r, {}));
    QCOMPARE(r.pointCount, quint64(samples));
    // 499972 samples leave 249986 stored ones, the odd-numbered; the last sample is left out and
    // lies one second after the last stored time.
    QCOMPARE(r.times.size(), (samples + 1) / 2);
    QCOMPARE(r.times.first(), double(kBase.toSecsSinceEpoch()));
    QCOMPARE(r.times.at(1), double(kBase.toSecsSinceEpoch()) + 2);
    QCOMPARE(r.times.last(), double(kBase.toSecsSinceEpoch()) + double(2 * (r.times.size() - 1)));
    QCOMPARE(r.segments, (Segments{{0, int(r.times.size() - 1)}}));
    // The unstored second sample still sets the minimum.
    QVERIFY(std::find(r.values.begin(), r.values.end(), r.minimum) == r.values.end());
    QCOMPARE(r.minimumTime, at(1));
}

void TestMeasurementStream::scalesWithHeaderCalibration()
{
    const QByteArray s = MeasurementStreamBuilder().start(kBase).samples({1384, 31384}).data();
    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(s, GsmReadDataBuilder().unitCode(0x4B).calibration(2000000, 8000000).build(), r, {}));
    // Raw 1384 and 31384 map exactly to the two points. Stored points are in thousandths of a
    // mbar, so with a unit in bar 2000000 becomes 2.0.
    QCOMPARE(r.values, (Times{2.0, 8.0}));
    // Points with the top bit set are large unsigned values.
    QVERIFY(parseRawMeasurementStream(s, GsmReadDataBuilder().calibration(0x80000000u, 0xFFFFFFFFu).build(), r, {}));
    // The same result object is used again and must hold only the two new values, not those of the
    // previous call as well.
    QCOMPARE(r.values, (Times{2147483.648, 4294967.295}));
    // For degrees the points are thousandths of a kelvin: 273150 less the offset of 273.15 gives 0
    // °C.
    QVERIFY(parseRawMeasurementStream(s, GsmReadDataBuilder().unitCode(0x81).calibration(273150, 373150).build(), r, {}));
    QCOMPARE(r.values, (Times{0.0, 100.0}));
}

void TestMeasurementStream::progressReportsAndStops()
{
    MeasurementStreamBuilder b;
    b.start(kBase, 1, 1).ramp(1500000, 1000, 1);
    QList<int> percents;
    QStringList texts;
    auto record = [&](int p, const QString &t) {
        percents.append(p);
        texts.append(t);
        return true;
    };
    BinDataLoader::Result r;
    QVERIFY(parseRawMeasurementStream(b.data(), mbarHeader(), r, record));
    // One report per 524288 bytes and a final one. The stream has 3000056 bytes, which makes five
    // plus one.
    QCOMPARE(percents.size(), int((b.size() - 1) / 524288) + 1);
    QCOMPARE(percents.constLast(), 95);
    QVERIFY(texts.constLast().isEmpty());
    for (int i = 0; i + 1 < percents.size(); ++i) {
        QVERIFY(percents.at(i) >= 10 && percents.at(i) <= 90);
        QVERIFY2(QRegularExpression(QStringLiteral("^Parsing measurement data\\.\\.\\. [0-9.]+ MB/s, [0-9.]+ points/s$"))
                     .match(texts.at(i)).hasMatch(), qPrintable(texts.at(i)));
    }
    // The walk through the data covers the range from 10 to 90 percent. Here 524288 * 80 / 3000056
    // is 13, plus 10 gives 23.
    QCOMPARE(percents.first(), int(524288LL * 80 / b.size() + 10));

    int calls = 0;
    BinDataLoader::Result stopped;
    // A false from the callback must stop the decoding at once: the second call refuses, and no
    // third one may follow.
    QVERIFY(!parseRawMeasurementStream(b.data(), mbarHeader(), stopped, [&](int, const QString &) { return ++calls < 2; }));
    QVERIFY(!stopped.ok);
    QCOMPARE(calls, 2);
    calls = 0;
    // A refusal at the final report counts as well, although all data has been decoded by then.
    QVERIFY(!parseRawMeasurementStream(b.data(), mbarHeader(), stopped, [&](int p, const QString &) { ++calls; return p != 95; }));
    QVERIFY(!stopped.ok);
}

void TestMeasurementStream::matchesPlainDecoding_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    // Fixed seeds keep the streams the same from run to run, so a failing row can be repeated by
    // its name.
    for (quint32 seed = 1; seed <= 16; ++seed)
        QTest::addRow("random %u", seed) << MeasurementStreamBuilder::randomStream(kBase, seed, 300, 60) << 0 << 1000000;
    QTest::newRow("falling calibration") << MeasurementStreamBuilder::randomStream(kBase, 77, 300, 60) << 900000 << 100000;
    QTest::newRow("equal points") << MeasurementStreamBuilder::randomStream(kBase, 78, 300, 60) << 4000 << 4000;
    // Has many more samples, so that the choice of stored points is compared too.
    QTest::newRow("decimated") << MeasurementStreamBuilder::randomStream(kBase, 79, 500, 12000) << 0 << 1000000;
}

void TestMeasurementStream::matchesPlainDecoding()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, lo);
    QFETCH(int, hi);
    const GSM_READ_DATA header = GsmReadDataBuilder().calibration(lo, hi).build();
    const BinDataLoader::Result expected = plainDecode(stream, header);
    BinDataLoader::Result r;
    QCOMPARE(parseRawMeasurementStream(stream, header, r, {}), expected.ok);
    // Count and first block have to agree even for a refused stream, so they are compared before
    // the return.
    QCOMPARE(r.pointCount, expected.pointCount);
    QCOMPARE(r.hasFirstBlock, expected.hasFirstBlock);
    if (!expected.ok)
        return;
    // Guards the comparison itself: a random stream with next to no points would prove little.
    QVERIFY(expected.times.size() > 100);
    QCOMPARE(r.times, expected.times);
    QCOMPARE(r.values, expected.values);
    QCOMPARE(r.segments, expected.segments);
    QCOMPARE(r.start, expected.start);
    QCOMPARE(r.end, expected.end);
    QCOMPARE(r.startSecs, expected.startSecs);
    QCOMPARE(r.endSecs, expected.endSecs);
    QCOMPARE(r.sampleInterval, expected.sampleInterval);
    QCOMPARE(r.minimum, expected.minimum);
    QCOMPARE(r.maximum, expected.maximum);
    QCOMPARE(r.minimumTime, expected.minimumTime);
    QCOMPARE(r.maximumTime, expected.maximumTime);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.firstBlock.bytes), 56),
             QByteArray(reinterpret_cast<const char *>(expected.firstBlock.bytes), 56));
}

void TestMeasurementStream::fileWindowsMatchWholeBuffer_data()
{
    // Larger than one read window, with records of every kind at many offsets, so that window
    // ends fall inside samples, gaps and blocks.
    MeasurementStreamBuilder b;
    // The sample counts grow by 7 each round, which shifts the later records to other offsets. The
    // long gap of 70000 needs more than 16 bits, so both halves of its count are in use.
    for (int i = 0; i < 12; ++i) {
        b.start(kBase.addSecs(i * 100000), quint16(1 + i % 3), 1);
        b.ramp(400001 + i * 7, quint16(i * 11), 3);
        b.shortGap(quint16(5 + i));
        b.ramp(3, 100);
        b.longGap(quint32(70000 + i));
        b.otherBlock(5, quint16(90 + i));
        b.ramp(1001, 2000, -1);
        // The long ramp runs past 90000 s at any of the three intervals, so these ends add no
        // closing points.
        b.end(kBase.addSecs(i * 100000 + 90000));
    }
    const QByteArray stream = b.data();
    // Makes sure the stream needs more than two windows, should the window size ever be raised.
    QVERIFY(stream.size() > 2 * kMeasurementReadWindow);
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("cut"); // the file ends here, before its announced size
    QTest::newRow("whole first window") << stream << kMeasurementReadWindow << qint64(-1);
    // Splits the very first block header, so its length cannot be known before more is read.
    QTest::newRow("one byte first") << stream << qint64(1) << qint64(-1);
    QTest::newRow("odd first") << stream << kMeasurementReadWindow - 3 << qint64(-1);
    QTest::newRow("nothing read yet") << stream << qint64(0) << qint64(-1);
    QTest::newRow("cut in the second window") << stream << kMeasurementReadWindow << kMeasurementReadWindow + 12345;
    // Smaller than one window, with the bytes already read ending inside the start block.
    QTest::newRow("small stream") << workedExample().data() << qint64(7) << qint64(-1);
}

void TestMeasurementStream::fileWindowsMatchWholeBuffer()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, first);
    QFETCH(qint64, cut);
    const QByteArray onDisk = cut < 0 ? stream : stream.left(cut);
    // A file cut while it is read decodes as the bytes that were there, decimated as announced.
    BinDataLoader::Result expected;
    const bool expectedOk = parseRawMeasurementStream(onDisk, mbarHeader(), expected, {});
    QVERIFY(expectedOk);
    QByteArray copy = onDisk;
    QBuffer file(&copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    BinDataLoader::Result r;
    // For a cut file the shorter size is announced here, since the number of stored points depends
    // on the announced size and must match the expected result.
    const qint64 announced = cut < 0 ? stream.size() : onDisk.size();
    // The first bytes are handed over as already read, while the buffer itself still stands at its
    // beginning.
    QVERIFY(parseMeasurementFile(file, announced, onDisk.left(first), mbarHeader(), r, {}));
    QCOMPARE(r.pointCount, expected.pointCount);
    QCOMPARE(r.times, expected.times);
    QCOMPARE(r.values, expected.values);
    QCOMPARE(r.segments, expected.segments);
    QCOMPARE(r.start, expected.start);
    QCOMPARE(r.end, expected.end);
    QCOMPARE(r.minimum, expected.minimum);
    QCOMPARE(r.maximumTime, expected.maximumTime);

    if (cut >= 0) {
        // Announced longer than the file: the walk ends where the reads end.
        QVERIFY(file.seek(0));
        BinDataLoader::Result longer;
        // Here the size promised is larger than the data. The larger size can change which points
        // are stored, so the result is not compared with the expected one, only checked to be
        // non-empty and within bounds.
        parseMeasurementFile(file, stream.size(), onDisk.left(first), mbarHeader(), longer, {});
        QVERIFY(longer.times.size() <= stream.size());
        QVERIFY(!longer.times.isEmpty());
    }
}

MEROVAN_TEST_GUILESS_MAIN(TestMeasurementStream)
#include "tst_measurementstream.moc"
