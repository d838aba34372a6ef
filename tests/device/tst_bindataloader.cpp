/*
 * Checks how a .bin measurement is loaded together with the .vek header that belongs to it, and
 * the helpers for stamps, rates and free file names around that. Most loading tests build a
 * temporary folder with a header and a small stream, call loadBin and examine the result. The
 * stamp in the .bin name links the two files, so the names and header times chosen here decide
 * which header is used. The progress callback also serves as the cancel switch: returning false
 * stops the load.
 */
#include "bindataloader.h"
#include "gsmreaddatabuilder.h"
#include "measurementfilenames.h"
#include "measurementstreambuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <limits>
#include "teststart.h"

namespace {

// The same moment as the stamp in kBinName, so the stream and the file name agree.
const QDateTime kBase(QDate(2025, 1, 15), QTime(8, 30, 0));
const QString kBinName = QStringLiteral("Data - 15-01-2025_08-30-00.bin");

QByteArray stream()
{
    // Raw 1384 and 31384 are the two ends of the measuring range, 30000 apart. With calibration
    // points 1000000 and 9000000 they become 1.0 and 9.0, because calibration points are stored in
    // thousandths.
    return MeasurementStreamBuilder().start(kBase, 10, 1).samples({1384, 31384}).end(kBase.addSecs(60)).data();
}

// Each header carries its own lower calibration point so that the chosen one can be recognised.
GsmReadDataBuilder header(quint32 lowerPoint)
{
    GsmReadDataBuilder b;
    b.calibration(lowerPoint, 1000000);
    return b;
}

} // namespace

class TestBinDataLoader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stampFromPath_data();
    void stampFromPath();
    void stampFromHeader();
    void findVekByNameThenHeader();
    void headerChoice_data();
    void headerChoice();
    void headerFieldsFilled();
    void calibrationPointsAreUnsigned();
    void targetLimits_data();
    void targetLimits();
    void progressSequence();
    void cancelAtPreparingKeepsDefaults();
    void cancelWhileDecoding();
    void failures();
    void refusesTwoGiBWithoutReading();
    void formatRate_data();
    void formatRate();
    void uniqueFilePath();
};

void TestBinDataLoader::stampFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("bin") << QStringLiteral("/m/Data - 15-01-2025_08-30-00.bin") << QStringLiteral("15-01-2025_08-30-00");
    QTest::newRow("lower-case vek") << QStringLiteral("/m/data - 15-01-2025_08-30-00.vek") << QStringLiteral("15-01-2025_08-30-00");
    // Only the prefix and the extension are taken off, so a suffix such as _Merged stays part of
    // the stamp.
    QTest::newRow("merged") << QStringLiteral("Data - 15-01-2025_08-30-00_Merged.bin")
                            << QStringLiteral("15-01-2025_08-30-00_Merged");
    QTest::newRow("other name") << QStringLiteral("/x/Export 1.bin") << QStringLiteral("Export 1");
    // Only the last dot starts the extension: a.b.bin leaves a.b.
    QTest::newRow("two dots") << QStringLiteral("/x/Data - a.b.bin") << QStringLiteral("a.b");
}

void TestBinDataLoader::stampFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, stamp);
    QCOMPARE(measurementStampFromBinPath(path), stamp);
}

void TestBinDataLoader::stampFromHeader()
{
    QCOMPARE(measurementDateTimeStamp(GsmReadDataBuilder().deviceDateTime(2027, 4, 3, 9, 7, 5).build()),
             QStringLiteral("03-04-2027_09-07-05"));
    // Day, month and time are padded to two digits, but a year below 1000 gets no leading zero.
    QCOMPARE(measurementDateTimeStamp(GsmReadDataBuilder().deviceDateTime(999, 12, 31, 23, 59, 58).build()),
             QStringLiteral("31-12-999_23-59-58"));
}

void TestBinDataLoader::findVekByNameThenHeader()
{
    QTemporaryDir dir;
    QVERIFY(header(1).writeDeviceParams(dir.path()));
    const QString snapshot = dir.filePath(QStringLiteral("Data - 15-01-2025_08-30-00.vek"));
    QVERIFY(header(2).deviceDateTime(2025, 1, 15, 8, 29, 58).writeVek(snapshot));
    const QString mailed = dir.filePath(QStringLiteral("import.vek"));
    QVERIFY(header(3).deviceDateTime(2025, 2, 1, 10, 0, 0).writeVek(mailed));

    QCOMPARE(findVekForMeasurementStamp(dir.path(), QStringLiteral("15-01-2025_08-30-00")), snapshot);
    QCOMPARE(findVekForMeasurementStamp(dir.path(), QStringLiteral("15-01-2025_08-29-58")), snapshot);
    QCOMPARE(findVekForMeasurementStamp(dir.path(), QStringLiteral("01-02-2025_10-00-00")), mailed);
    QCOMPARE(findVekForMeasurementStamp(dir.path(), QStringLiteral("01-01-2020_00-00-00")), QString());
    QCOMPARE(findVekForMeasurementStamp(dir.path(), QString()), QString());
}

void TestBinDataLoader::headerChoice_data()
{
    // Files to create (name and the lower calibration point of its header) and the point expected.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("expected");
    // The position in the list is the calibration point, so 2 means that the second file was
    // chosen. Its name holds the stamp while every header time is two seconds early.
    QTest::newRow("snapshot by name, header time differs")
        << QStringList{QStringLiteral("DeviceParams.vek"), QStringLiteral("Data - 15-01-2025_08-30-00.vek")} << 2;
    QTest::newRow("snapshot by header date-time")
        << QStringList{QStringLiteral("DeviceParams.vek"), QStringLiteral("Data - x.vek@")} << 2;
    // The snapshot of another day fits neither by name nor by header time, so DeviceParams.vek,
    // the second file, is taken.
    QTest::newRow("DeviceParams when nothing matches")
        << QStringList{QStringLiteral("Data - 01-01-2024_00-00-00.vek"), QStringLiteral("DeviceParams.vek")} << 2;
    QTest::newRow("first of the list")
        << QStringList{QStringLiteral("DeviceParams_Old.vek"), QStringLiteral("zzz.vek")} << 1;
    QTest::newRow("unreadable snapshot falls back")
        << QStringList{QStringLiteral("DeviceParams.vek"), QStringLiteral("Data - 15-01-2025_08-30-00.vek!")} << 1;
}

// Creates the files of the row, loads the .bin and reads from rangeLow which header was used. A
// mark at the end of a name asks for a special file and is cut off before the file is written. The
// header at index 1 has the lower point 2, which shows up as 0.002.
void TestBinDataLoader::headerChoice()
{
    QFETCH(QStringList, names);
    QFETCH(int, expected);
    QTemporaryDir dir;
    for (int i = 0; i < names.size(); ++i) {
        QString name = names.at(i);
        // By default two seconds before the stamp of the .bin, so no header matches by its time
        // unless the row asks for it.
        GsmReadDataBuilder b = header(i + 1).deviceDateTime(2025, 1, 15, 8, 29, 58);
        if (name.endsWith(QLatin1Char('@'))) { // header date-time equal to the .bin stamp
            name.chop(1);
            b.deviceDateTime(2025, 1, 15, 8, 30, 0);
        }
        if (name.endsWith(QLatin1Char('!'))) { // too short to be a header
            name.chop(1);
            QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(name), b.bytes().left(100)));
            // Announced before the load, since Qt Test fails the test if an expected message never
            // comes. That also proves that the short file was tried before the fallback.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^File is too small to contain a valid header \\(100\\) file ")));
            continue;
        }
        QVERIFY(b.writeVek(dir.filePath(name)));
    }
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    const BinDataLoader::Result r = BinDataLoader::loadBin(dir.filePath(kBinName), {});
    QVERIFY(r.ok);
    QCOMPARE(r.rangeLow, expected / 1000.0);
}

void TestBinDataLoader::headerFieldsFilled()
{
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().unitCode(0x41).unitText(QStringLiteral(" bar ")).calibration(1000000, 9000000)
                .targetLimits(31384, 1384).writeDeviceParams(dir.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    const BinDataLoader::Result r = BinDataLoader::loadBin(dir.filePath(kBinName), {});
    QVERIFY(r.ok);
    QCOMPARE(r.rangeLow, 1.0);
    QCOMPARE(r.rangeHigh, 9.0);
    QCOMPARE(r.unitText, QStringLiteral("bar"));
    QVERIFY(r.targetLimitsValid);
    // Target limits are raw values and are scaled like samples: 31384 gives 9.0 and 1384 gives
    // 1.0.
    QCOMPARE(r.upperTargetLimit, 9.0);
    QCOMPARE(r.lowerTargetLimit, 1.0);
    QCOMPARE(r.calibration.physicalMin, 1.0);
    QCOMPARE(r.calibration.physicalMax, 9.0);
    // This is the width of the raw range, 31384 - 1384, and not its upper end.
    QCOMPARE(r.calibration.rawMax, 30000.0);
    // The stream holds two samples, yet three points come out: the last value appears a second
    // time.
    QCOMPARE(r.values, (PointList{1.0, 9.0, 9.0}));
    QCOMPARE(r.pointCount, quint64(3));
}

void TestBinDataLoader::calibrationPointsAreUnsigned()
{
    // An upper point with the top bit set is a large value, not a negative one: the range,
    // the samples and which raw end is the minimum all follow from that.
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().calibration(0, 0xFFFFFFFFu).writeDeviceParams(dir.path()));
    const QByteArray s = MeasurementStreamBuilder().start(kBase, 10, 1).samples({16384, 1384}).end(kBase.addSecs(60)).data();
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), s));
    const BinDataLoader::Result r = BinDataLoader::loadBin(dir.filePath(kBinName), {});
    QVERIFY(r.ok);
    QCOMPARE(r.rangeLow, 0.0);
    // 0xFFFFFFFF is 4294967295, in thousandths 4294967.295. Read as signed it would be -1, and the
    // range would end at -0.001.
    QCOMPARE(r.rangeHigh, 4294967.295);
    QCOMPARE(r.calibration.physicalMax, 4294967.295);
    // Raw 16384 lies 15000 above the lower end, half of the 30000 range, so the value is half of
    // the upper point: 2147483.6475.
    QCOMPARE(r.values.first(), (16384.0 - 1384.0) * 4294967295.0 / 30000.0 / 1000.0);
    QVERIFY(qAbs(r.values.first() - 2147483.6475) < 1e-6);
    QVERIFY(r.minMaxValid);
    QCOMPARE(r.minimum, 0.0);
    QCOMPARE(r.maximum, r.values.first());
    // The larger sample comes first in this stream, so the maximum belongs to the start time.
    QCOMPARE(r.maximumTime, kBase);
}

void TestBinDataLoader::targetLimits_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<bool>("valid");
    QTest::newRow("both zero") << 0 << 0 << false;
    QTest::newRow("equal") << 5000 << 5000 << false;
    // Limits count only when the upper one is strictly above the lower one. A lower limit of zero
    // is fine, as the last row shows, but two zeros are not.
    QTest::newRow("upper below lower") << 1000 << 5000 << false;
    QTest::newRow("band") << 5000 << 1000 << true;
    QTest::newRow("lower zero") << 5000 << 0 << true;
}

void TestBinDataLoader::targetLimits()
{
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(bool, valid);
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().targetLimits(quint16(upper), quint16(lower)).writeDeviceParams(dir.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    QCOMPARE(BinDataLoader::loadBin(dir.filePath(kBinName), {}).targetLimitsValid, valid);
}

void TestBinDataLoader::progressSequence()
{
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(dir.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    QList<int> percents;
    QStringList texts;
    const BinDataLoader::Result r = BinDataLoader::loadBin(dir.filePath(kBinName), [&](int p, const QString &t) {
        percents.append(p);
        texts.append(t);
        return true;
    });
    QVERIFY(r.ok);
    // A file this small passes each stage once: preparing, reading, one report with a rate, the
    // stage at 95 and the end.
    QCOMPARE(percents, (QList<int>{0, 5, 10, 95, 100}));
    QCOMPARE(texts.at(0), QStringLiteral("Preparing measurement..."));
    QCOMPARE(texts.at(1), QStringLiteral("Reading measurement file..."));
    // The rate depends on the machine, so only the form of the text is compared.
    QVERIFY2(QRegularExpression(QStringLiteral("^Reading measurement file\\.\\.\\. [0-9.]+ MB/s$")).match(texts.at(2)).hasMatch(),
             qPrintable(texts.at(2)));
    QCOMPARE(texts.at(4), QStringLiteral("Measurement loaded."));
}

void TestBinDataLoader::cancelAtPreparingKeepsDefaults()
{
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().unitText(QStringLiteral("mbar")).writeDeviceParams(dir.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    const BinDataLoader::Result r = BinDataLoader::loadBin(dir.filePath(kBinName), [](int, const QString &) { return false; });
    QVERIFY(!r.ok);
    // The header beside the file says mbar, so an empty unit shows that the load stopped before it
    // took anything from the header.
    QVERIFY(r.unitText.isEmpty());
    QCOMPARE(r.rangeHigh, 0.0);
    QCOMPARE(r.sampleInterval, 1.0);
    QVERIFY(r.times.isEmpty());
}

void TestBinDataLoader::cancelWhileDecoding()
{
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(dir.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    // Each later stage must obey the callback as well. Stage 0 has its own test above, and 100 is
    // left out.
    for (int stopAt : {5, 10, 95}) {
        const BinDataLoader::Result r =
            BinDataLoader::loadBin(dir.filePath(kBinName), [stopAt](int p, const QString &) { return p != stopAt; });
        QVERIFY2(!r.ok, qPrintable(QString::number(stopAt)));
    }
}

void TestBinDataLoader::failures()
{
    QTemporaryDir dir;
    // No header beside the measurement.
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(kBinName), stream()));
    QVERIFY(!BinDataLoader::loadBin(dir.filePath(kBinName), {}).ok);
    // Header present, measurement missing or holding no measurement.
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(dir.path()));
    QVERIFY(!BinDataLoader::loadBin(dir.filePath(QStringLiteral("Data - missing.bin")), {}).ok);
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(QStringLiteral("Data - empty.bin")), QByteArray()));
    QVERIFY(!BinDataLoader::loadBin(dir.filePath(QStringLiteral("Data - empty.bin")), {}).ok);
    // Only header is foreign.
    QTemporaryDir other;
    QVERIFY(GsmReadDataBuilder().signature(0x14, 0x02).writeDeviceParams(other.path()));
    QVERIFY(GsmReadDataBuilder::writeFile(other.filePath(kBinName), stream()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^File format not recognized \\(first bytes: 14 2\\) file ")));
    QVERIFY(!BinDataLoader::loadBin(other.filePath(kBinName), {}).ok);
}

void TestBinDataLoader::refusesTwoGiBWithoutReading()
{
    QTemporaryDir dir;
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(dir.path()));
    QFile big(dir.filePath(kBinName));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(stream());
    // 2^31 bytes is one more than a signed 32-bit size can hold. The cast comes before the shift,
    // since shifting a 32-bit 1 that far would overflow. The real stream at the start rules out a
    // refusal for missing content.
    if (!big.resize(qint64(1) << 31))
        QSKIP("The file system cannot hold a sparse 2 GiB file");
    big.close();
    QList<int> percents;
    const BinDataLoader::Result r = BinDataLoader::loadBin(big.fileName(), [&](int p, const QString &) {
        percents.append(p);
        return true;
    });
    QVERIFY(!r.ok);
    // The load gets past preparing but must stop before the report at 5 that announces reading.
    QCOMPARE(percents, QList<int>{0});
}

void TestBinDataLoader::formatRate_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 12.345 << QStringLiteral("MB/s") << QStringLiteral("12.3 MB/s");
    // From 100 on the decimals are dropped and the number is rounded, so 150.6 reads 151.
    QTest::newRow("from 100 none") << 150.6 << QStringLiteral("points/s") << QStringLiteral("151 points/s");
    QTest::newRow("99.94") << 99.94 << QStringLiteral("MB/s") << QStringLiteral("99.9 MB/s");
    QTest::newRow("zero") << 0.0 << QStringLiteral("MB/s") << QStringLiteral("0.0 MB/s");
    // A rate measured over no time can be infinite or not a number. Those and negative rates read
    // 0.0 instead of reaching the user.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("MB/s") << QStringLiteral("0.0 MB/s");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("MB/s") << QStringLiteral("0.0 MB/s");
    QTest::newRow("negative") << -5.0 << QStringLiteral("points/s") << QStringLiteral("0.0 points/s");
}

void TestBinDataLoader::formatRate()
{
    QFETCH(double, rate);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    // The leading colons are needed: inside the class the plain name would find this test method
    // and not the free function.
    QCOMPARE(::formatRate(rate, unit), text);
}

void TestBinDataLoader::uniqueFilePath()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(kBinName);
    QCOMPARE(ensureUniqueFilePath(bin), bin);
    QVERIFY(GsmReadDataBuilder::writeFile(bin, "x"));
    QCOMPARE(ensureUniqueFilePath(bin), dir.filePath(QStringLiteral("Data - 15-01-2025_08-30-00_1.bin")));
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(QStringLiteral("Data - 15-01-2025_08-30-00_1.bin")), "x"));
    // The number is raised on the original name, giving _2 and not _1_1. It goes before the
    // extension, or at the end if there is none.
    QCOMPARE(ensureUniqueFilePath(bin), dir.filePath(QStringLiteral("Data - 15-01-2025_08-30-00_2.bin")));
    const QString log = dir.filePath(QStringLiteral("log"));
    QVERIFY(GsmReadDataBuilder::writeFile(log, "x"));
    QCOMPARE(ensureUniqueFilePath(log), dir.filePath(QStringLiteral("log_1")));
    // A folder takes the name too.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.d")));
    QCOMPARE(ensureUniqueFilePath(dir.filePath(QStringLiteral("sub.d"))), dir.filePath(QStringLiteral("sub_1.d")));
}

MEROVAN_TEST_GUILESS_MAIN(TestBinDataLoader)
#include "tst_bindataloader.moc"
