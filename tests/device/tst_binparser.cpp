/*
 * Checks what BinParser gets from a recorded measurement stream, a point count and the first
 * kind-one block, against the full decoder run on the same bytes. Data rows feed random and
 * hand-built streams to both, and the results must match. Further cases pin the result for a
 * stream without such a block, for one that opens with an end record, and for a file that exists
 * or is missing.
 */
#include "bindataloader.h"
#include "binparser.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"

#include <QTemporaryDir>
#include <QTest>
#include "teststart.h"

namespace {

const QDateTime kBase(QDate(2025, 3, 10), QTime(6, 0, 0));

} // namespace

class TestBinParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void agreesWithDecoder_data();
    void agreesWithDecoder();
    void noKindOneBlock();
    void firstBlockIsAnEndRecord();
    void parseFile();
};

void TestBinParser::agreesWithDecoder_data()
{
    QTest::addColumn<QByteArray>("stream");
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("random %u", seed) << MeasurementStreamBuilder::randomStream(kBase, seed, 300, 50);
    QTest::newRow("random decimated") << MeasurementStreamBuilder::randomStream(kBase, 99, 400, 20000);
    // Gives five points: samples at 0 and 10 s with a closing point at 60 s, then samples at 100
    // and 110 s. The end at 105 s is not later than the last sample, so it adds none.
    QTest::newRow("two measurements")
        << MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2}).end(kBase.addSecs(60))
               .start(kBase.addSecs(100), 10, 1).samples({3, 4}).end(kBase.addSecs(105)).data();
    // 2400001 samples of two bytes make about 4.8 MB, a size at which the decoder stores only part
    // of the points. The count must still include those it leaves out.
    MeasurementStreamBuilder big;
    big.start(kBase, 1, 1).ramp(1500000, 0, 7).end(kBase.addSecs(2000000)).start(kBase.addSecs(3000000), 1, 1)
        .ramp(900001, 5, 1).end(kBase.addSecs(3000000));
    QTest::newRow("decimated several megabytes") << big.data();
}

void TestBinParser::agreesWithDecoder()
{
    QFETCH(QByteArray, stream);
    BinDataLoader::Result r;
    const bool decoded = parseRawMeasurementStream(stream, GsmReadDataBuilder().build(), r, {});
    const BinSummary s = BinParser::parse(stream);
    QCOMPARE(s.pointCount, quint32(r.pointCount));
    QCOMPARE(s.found, r.hasFirstBlock);
    // Count and flag must agree even when the decoder refuses the stream; the block bytes are
    // compared only when it accepts.
    if (decoded)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.block.bytes), 56),
                 QByteArray(reinterpret_cast<const char *>(r.firstBlock.bytes), 56));
}

void TestBinParser::noKindOneBlock()
{
    // Samples before any start record belong to no measurement, so these three count as zero
    // points.
    const BinSummary s = BinParser::parse(MeasurementStreamBuilder().samples({1, 2, 3}).otherBlock(2, 4).data());
    QVERIFY(!s.found);
    QCOMPARE(s.pointCount, quint32(0));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.block.bytes), 56), QByteArray(56, '\0'));
}

void TestBinParser::firstBlockIsAnEndRecord()
{
    const PROTOKOLLBLOCK end = MeasurementStreamBuilder::protokollBlock(2, 2025, 3, 9, 23, 0, 0, 4, 2);
    const BinSummary s = BinParser::parse(MeasurementStreamBuilder().block(end).start(kBase, 1, 1).samples({1, 2}).data());
    QVERIFY(s.found);
    QCOMPARE(s.block.recordType(), quint8(2));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(s.block.bytes), 56),
             QByteArray(reinterpret_cast<const char *>(end.bytes), 56));
    // The end record closes nothing, as no measurement is open, so only the two samples count.
    QCOMPARE(s.pointCount, quint32(2));
}

void TestBinParser::parseFile()
{
    QTemporaryDir dir;
    const BinSummary missing = BinParser::parseFile(dir.filePath(QStringLiteral("none.bin")));
    QVERIFY(!missing.found);
    QCOMPARE(missing.pointCount, quint32(0));
    const QString path = dir.filePath(QStringLiteral("Data - 10-03-2025_06-00-00.bin"));
    QVERIFY(GsmReadDataBuilder::writeFile(
        path, MeasurementStreamBuilder().start(kBase, 10, 1).samples({1, 2, 3}).end(kBase.addSecs(100)).data()));
    const BinSummary s = BinParser::parseFile(path);
    QVERIFY(s.found);
    // Samples at 0, 10 and 20 s, plus the closing point for the end at 100 s.
    QCOMPARE(s.pointCount, quint32(4));
    QCOMPARE(s.block.interval(), quint16(10));
}

MEROVAN_TEST_GUILESS_MAIN(TestBinParser)
#include "tst_binparser.moc"
