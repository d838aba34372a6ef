/*
 * Checks the fixed-size device header record and the loader that reads it from a file. A builder
 * fills a record, which is then compared byte by byte at known offsets, or written to a temporary
 * file and loaded back. Refused files must leave the caller's record as it was and log one
 * warning. The rest pins small helpers that turn fixed-width text fields and unit codes into text.
 */
#include "devicefields.h"
#include "gsmreaddata.h"
#include "capturedlog.h"
#include "gsmreaddatabuilder.h"
#include "importvek.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "teststart.h"

class TestImportVek : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, because the patterns set here last only
    // until the current one ends. A test that expects a warning has to announce it with
    // ignoreMessage, which takes precedence over this.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void fieldsSitAtTheirOffsets();
    void channelCountIsClamped_data();
    void channelCountIsClamped();
    void textSettersClearAndLimitTheField();

    void loadsHeaderOfMinimalFile();
    void loadsOnlyHeaderOfMailedVek();
    void roundTripKeepsEveryByte();
    void refusedFilesLeaveRecordUntouched_data();
    void refusedFilesLeaveRecordUntouched();

    void decodeLatin1Field_data();
    void decodeLatin1Field();
    void unitTexts_data();
    void unitTexts();
    void timeUnitTexts_data();
    void timeUnitTexts();
};

void TestImportVek::fieldsSitAtTheirOffsets()
{
    // The fields get values whose bytes differ, so a swapped byte order or a shifted offset shows
    // in the raw bytes checked below.
    GSM_READ_DATA d = GsmReadDataBuilder()
                          .channelCount(4)
                          .firmware(3, 12)
                          .deviceDateTime(2025, 1, 15, 8, 30, 5)
                          .place(0x01020304, QStringLiteral("Werk"))
                          .channel(0x0A0B0C0D, QStringLiteral("Druck"))
                          .unitCode(0x41)
                          .unitText(QStringLiteral("bar"))
                          .calibration(0xFFFFEC78u, 0x11223344)
                          .targetLimits(0x1234, 0x0567)
                          .alarmLimits(0x2345, 0x0123)
                          .rate(0x0102, 2)
                          .build();
    d.channelStatus.setMaximumRaw(0x7001);
    d.channelStatus.setMinimumRaw(0x0102);
    d.channelStatus.setMaximumTime(0xA1A2A3A4);
    d.channelStatus.setMinimumTime(0xB1B2B3B4);
    d.channelStatus.setUpperAlarmTime(0xC1C2C3C4);
    d.channelStatus.setLowerAlarmTime(0xD1D2D3D4);
    d.channelDetail.setChannelState(2);
    d.channelDetail.setStoredValues(0x00010203);
    d.channelDetail.setRemainingMemory(0x04050607);
    d.channelParameters.setAverageFactor(0x0F0E);
    d.channelParameters.setSwitchedOn(true);
    d.channelParameters.setStoreOnlyWithinLimits(true);
    d.calibration()->setCalibrationDate(2024, 11, 30);
    d.calibrationBlock.setSensorSerial(QStringLiteral("S-77"));
    const QByteArray b = d.toByteArray();
    // Compares as many bytes as the hex text describes, two digits per byte, so "01020304" checks
    // four bytes from the offset on.
    auto at = [&](int offset, const QByteArray &hex) { return b.mid(offset, hex.size() / 2) == QByteArray::fromHex(hex); };

    QVERIFY(at(0, "ff02"));
    QVERIFY(at(3, "04"));
    // Major and minor are one byte each: 12 is stored as 0c and read back in decimal as "3.12".
    QVERIFY(at(30, "030c"));
    QCOMPARE(d.globalStatus.firmwareVersion(), QStringLiteral("3.12"));
    // The clock is stored from the smallest unit up: second 05, minute 1e (30), hour 08, day 0f
    // (15), then 00, month 01 and year 07e9 (2025).
    QVERIFY(at(88, "051e080f0001" "07e9"));
    // The text "Werk" with its closing NUL. The name field takes 30 bytes, so the place number
    // follows at 138 + 30 = 168; the channel name at 760 and its number at 790 lie the same way.
    QVERIFY(at(138, "5765726b00"));
    QVERIFY(at(168, "01020304"));
    // Numbers wider than a byte are stored with the high byte first; the maximum comes before the
    // minimum.
    QVERIFY(at(589, "70010102"));
    QVERIFY(at(614, "a1a2a3a4b1b2b3b4c1c2c3c4d1d2d3d4"));
    QVERIFY(at(681, "02"));
    QVERIFY(at(686, "0001020304050607"));
    // The two target limits, two zero bytes, the average factor, then the rate and its unit. The
    // block of channel parameters begins here, at 745.
    QVERIFY(at(745, "123405670000" "0f0e" "0102" "02" "01"));
    QVERIFY(at(760, "447275636b00"));
    QVERIFY(at(790, "0a0b0c0d" "01" "2345" "0123"));
    QVERIFY(at(859, "41" "62617200"));
    QVERIFY(at(872, "ffffec78" "11223344"));
    QVERIFY(at(883, "1e" "00" "0b" "07e8"));
    QVERIFY(at(1286, "532d373700"));

    QCOMPARE(d.gsmStatus.deviceDateTime().year(), quint16(2025));
    QCOMPARE(d.globalParameters.placeName(), QStringLiteral("Werk"));
    QCOMPARE(d.channelParameters.channelName(), QStringLiteral("Druck"));
    // The points are unsigned: 0xFFFFEC78 comes back as that large number and not as -5000, which
    // the same bits mean in a signed type.
    QCOMPARE(d.calibration()->lowerPoint(), 0xFFFFEC78u);
    QCOMPARE(d.calibration()->unitText(), QStringLiteral("bar"));
    QCOMPARE(d.calibrationBlock.sensorSerial(), QStringLiteral("S-77"));
}

void TestImportVek::channelCountIsClamped_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("count");
    // A stored zero still yields one channel, and 200 is cut to 16, so callers get a count from 1
    // to 16 for these inputs.
    QTest::newRow("zero counts as one") << 0 << 1;
    QTest::newRow("eight") << 8 << 8;
    QTest::newRow("sixteen") << 16 << 16;
    QTest::newRow("above sixteen") << 200 << 16;
}

void TestImportVek::channelCountIsClamped()
{
    QFETCH(int, raw);
    QFETCH(int, count);
    QCOMPARE(GsmReadDataBuilder().channelCount(quint8(raw)).build().globalStatus.channelCount(), count);
}

void TestImportVek::textSettersClearAndLimitTheField()
{
    GSM_READ_DATA d = GsmReadDataBuilder().build();
    // Fills the 30-byte name field with letters, so that anything the setter fails to overwrite
    // shows up. Offset 15 in this block is offset 760 of the whole record.
    std::memset(d.channelParameters.bytes + 15, 'x', 30);
    d.channelParameters.setChannelName(QString(40, QLatin1Char('A')));
    const QByteArray field(reinterpret_cast<const char *>(d.channelParameters.bytes + 15), 30);
    // Forty letters are cut to 29, which leaves the last byte for the closing NUL.
    QCOMPARE(field, QByteArray(29, 'A') + QByteArray(1, '\0'));
    // A shorter name must also wipe the 28 letters left over from the longer one, not just end
    // with a NUL.
    d.channelParameters.setChannelName(QStringLiteral("B"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(d.channelParameters.bytes + 15), 30),
             QByteArray("B") + QByteArray(29, '\0'));
}

void TestImportVek::loadsHeaderOfMinimalFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DeviceParams.vek"));
    QVERIFY(GsmReadDataBuilder().place(7, QStringLiteral("Halle")).writeVek(path));
    // The header alone, with nothing behind it, is the smallest file that loads; one byte less is
    // refused further down.
    QCOMPARE(QFileInfo(path).size(), qint64(2386));
    GSM_READ_DATA d;
    d.clear();
    QVERIFY(ImportVek(nullptr).LoadHeader(path, d));
    QCOMPARE(d.globalParameters.placeName(), QStringLiteral("Halle"));
    QCOMPARE(d.globalParameters.placeNumber(), quint32(7));
}

void TestImportVek::loadsOnlyHeaderOfMailedVek()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mailed.vek"));
    const GsmReadDataBuilder builder = GsmReadDataBuilder().channel(3, QStringLiteral("T1"));
    // Puts 3 MB of other data behind the header. The loader has to accept the longer file and take
    // only the leading record from it.
    QVERIFY(builder.writeVek(path, QByteArray(3 * 1024 * 1024, char(0x5A))));
    GSM_READ_DATA d;
    d.clear();
    QVERIFY(ImportVek(nullptr).LoadHeader(path, d));
    QCOMPARE(d.toByteArray(), builder.bytes());
}

void TestImportVek::roundTripKeepsEveryByte()
{
    // Bytes the program does not interpret must come back exactly as written.
    GsmReadDataBuilder builder;
    builder.channel(2, QStringLiteral("K\u00B5")).calibration(0xFFFFFF9Cu, 900000).deviceDateTime(2025, 12, 31, 23, 59, 58);
    // Marks scattered bytes, from offset 2 up to 2385, the last of the record. Bytes 0 and 1 stay
    // as they are, since the loader recognizes the format by them. The value is cut to eight bits:
    // offset 2385 gives 16696, stored as 56.
    for (int offset : {2, 4, 87, 200, 504, 530, 600, 700, 800, 1000, 1315, 1316, 2000, 2385})
        builder.byteAt(offset, quint8(offset * 7 + 1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data - 31-12-2025_23-59-58.vek"));
    QVERIFY(builder.writeVek(path));
    GSM_READ_DATA d;
    d.clear();
    QVERIFY(ImportVek(nullptr).LoadHeader(path, d));
    QCOMPARE(d.toByteArray(), builder.bytes());
    // The micro sign is one Latin-1 byte, B5, in the field and must come back as the same
    // character.
    QCOMPARE(d.channelParameters.channelName(), QStringLiteral("K\u00B5"));
    QCOMPARE(d.calibration()->lowerPoint(), 0xFFFFFF9Cu);
}

void TestImportVek::refusedFilesLeaveRecordUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("warning");
    // The rows are damaged copies of this valid record, so one fault at a time causes the refusal.
    // The %1 in the warnings becomes the file path once the test knows it.
    const QByteArray good = GsmReadDataBuilder().bytes();
    QTest::newRow("2385 bytes") << good.left(2385) << true
                                << QStringLiteral("File is too small to contain a valid header (2385) file %1");
    QTest::newRow("empty") << QByteArray() << true
                           << QStringLiteral("File is too small to contain a valid header (0) file %1");
    QTest::newRow("begins 14 02") << QByteArray::fromHex("1402") + good.mid(2) << true
                                  << QStringLiteral("File format not recognized (first bytes: 14 2) file %1");
    // The right two bytes in the wrong order. The warning prints them in hex without leading
    // zeros, so 02 reads as "2".
    QTest::newRow("begins 02 ff") << QByteArray::fromHex("02ff") + good.mid(2) << true
                                  << QStringLiteral("File format not recognized (first bytes: 2 ff) file %1");
    QTest::newRow("missing") << QByteArray() << false << QStringLiteral("Failed to open file: %1");
}

void TestImportVek::refusedFilesLeaveRecordUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.vek"));
    if (create)
        QVERIFY(GsmReadDataBuilder::writeFile(path, content));
    GSM_READ_DATA d;
    // A pattern that is neither zero nor header data, so that even clearing the record before a
    // failed load would be noticed.
    std::memset(&d, 0xAB, sizeof d);
    const QByteArray before = d.toByteArray();
    // Each warning names the file, in the file category.
    const QString expected = warning.arg(path);
    // Lets the expected warning pass the check set up in init, and fails the test if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
    const CapturedLog fileLog("merovan.file");
    QVERIFY(!ImportVek(nullptr).LoadHeader(path, d));
    QCOMPARE(d.toByteArray(), before);
    // Exactly one message, so a refusal must not log a second reason.
    QCOMPARE(fileLog.messages(), QStringList{expected});
}

void TestImportVek::decodeLatin1Field_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    // Nine characters and 21 NULs fill the width of 30. Leading blanks go, while the blank inside
    // the name stays.
    QTest::newRow("blanks, name, NULs") << QByteArray("  Halle 3") + QByteArray(21, '\0') << 30 << QStringLiteral("Halle 3");
    QTest::newRow("no NUL takes full width") << QByteArray(30, 'Q') << 30 << QString(30, QLatin1Char('Q'));
    QTest::newRow("stops at width") << QByteArray("mbarXYZ") << 4 << QStringLiteral("mbar");
    QTest::newRow("micro sign") << QByteArray("\xB5m") + QByteArray(6, '\0') << 8 << QStringLiteral("\u00B5m");
    // The explicit length keeps the bytes after the NUL, which a plain literal would lose.
    QTest::newRow("text after NUL ignored") << QByteArray("ab\0cd", 5) << 5 << QStringLiteral("ab");
    QTest::newRow("all NUL") << QByteArray(8, '\0') << 8 << QString();
    QTest::newRow("trailing tab and blank") << QByteArray(" V\t ", 4) << 4 << QStringLiteral("V");
}

void TestImportVek::decodeLatin1Field()
{
    QFETCH(QByteArray, field);
    QFETCH(int, width);
    QFETCH(QString, text);
    // The leading colons are needed: inside this class the bare name means the test slot, which
    // hides the function under test.
    QCOMPARE(::decodeLatin1Field(field.constData(), width), text);
}

void TestImportVek::unitTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Several codes share one text. The texts begin with a blank, so they can be put straight
    // behind a number.
    for (int c : {0x00, 0x40, 0x4A})
        QTest::addRow("mbar 0x%02x", c) << c << QStringLiteral(" mbar");
    for (int c : {0x02, 0x41, 0x4B})
        QTest::addRow("bar 0x%02x", c) << c << QStringLiteral(" bar");
    for (int c : {0x01, 0x81, 0x07})
        QTest::addRow("degrees 0x%02x", c) << c << QStringLiteral(" \u00B0C");
    QTest::newRow("volt") << 0x80 << QStringLiteral(" V");
    QTest::newRow("unknown 0x03") << 0x03 << QString();
    QTest::newRow("unknown 0xff") << 0xFF << QString();
}

void TestImportVek::unitTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(getMeasurementUnit(quint8(code)), text);
}

void TestImportVek::timeUnitTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral(" ms");
    QTest::newRow("1") << 1 << QStringLiteral(" s");
    QTest::newRow("2") << 2 << QStringLiteral(" m");
    QTest::newRow("3") << 3 << QStringLiteral(" h");
    // A code past the last unit gives empty text instead of falling back to seconds.
    QTest::newRow("4") << 4 << QString();
}

void TestImportVek::timeUnitTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(getTimeUnit(quint8(code)), text);
}

MEROVAN_TEST_GUILESS_MAIN(TestImportVek)
#include "tst_importvek.moc"
