/*
 * Checks the 32 display texts that channelDisplayValues() derives from a channel header, a
 * protocol block and an optional measurement. The id in the tables is the index of a text in the
 * returned list. The table-driven tests pass no measurement, so their values come from the header
 * and the block; the last two tests pass one and check which source wins. Headers start as zero
 * bytes and get single values by accessor or raw offset, which ties each expected text to the
 * bytes set for it. FormatTimestamp() is tested on its own.
 */
#include "teststart.h"
#include "channelvalues.h"
#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "protokollblock.h"
#include "recordbytes.h"

#include <QTest>

#include <cstring>

// Qt Test columns hold their values as QVariant, so both structs must be known to the meta-type
// system.
Q_DECLARE_METATYPE(GSM_READ_DATA)
Q_DECLARE_METATYPE(PROTOKOLLBLOCK)

namespace {

GSM_READ_DATA zeroHeader()
{
    GSM_READ_DATA header;
    // The expected texts count on untouched bytes being 0, whatever the default constructor leaves
    // in them.
    std::memset(&header, 0, sizeof header);
    return header;
}

PROTOKOLLBLOCK zeroBlock()
{
    PROTOKOLLBLOCK block;
    block.clear();
    return block;
}

void setBe32At(GSM_READ_DATA &header, int offset, quint32 value)
{
    // The offset counts from the first byte of the raw header, and the number is stored
    // big-endian.
    RecordBytes::setBe32(header.data() + offset, value);
}

void setBe16At(GSM_READ_DATA &header, int offset, quint16 value)
{
    RecordBytes::setBe16(header.data() + offset, value);
}

} // namespace

class TestChannelValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name once for each row.
    void allZeroHeader_data();
    void allZeroHeader();
    void computedValues_data();
    void computedValues();
    void formatTimestamp_data();
    void formatTimestamp();
    void measurementOverridesHeader();
    void measurementWithoutExtremes();
};

void TestChannelValues::allZeroHeader_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    QTest::newRow("average factor") << 0 << "0";
    // The year is not padded here, while the power failure row pads it to four digits: "00.00.0"
    // against "00.00.0000".
    QTest::newRow("calibration date") << 1 << "00.00.0";
    QTest::newRow("channel code") << 2 << "00";
    QTest::newRow("channel name") << 3 << "";
    QTest::newRow("channel state") << 4 << "0";
    QTest::newRow("date/time") << 5 << "00.00.0 00:00:00";
    QTest::newRow("resolution percent") << 6 << "-";
    QTest::newRow("place number") << 7 << "000000000";
    QTest::newRow("firmware") << 9 << "0.0";
    QTest::newRow("power failure") << 10 << "00.00.0000 00:00:00";
    QTest::newRow("lower alarm limit") << 11 << "0.000";
    QTest::newRow("alarm below time") << 12 << "-";
    QTest::newRow("maximum time") << 15 << "-";
    QTest::newRow("store within limits") << 16 << "No";
    QTest::newRow("measuring rate") << 17 << "0 ms";
    QTest::newRow("storage mode") << 18 << "Standard";
    QTest::newRow("measuring range") << 19 << "0.00...0.00 mbar";
    QTest::newRow("start measurement") << 20 << "00.00.0 00:00:00";
    QTest::newRow("minimum time") << 22 << "-";
    QTest::newRow("unused row") << 23 << "Off";
    // Extremes carry the unit after two blanks; the alarm limit above has the same three decimals
    // but no unit.
    QTest::newRow("maximum") << 27 << "0.000  mbar";
    QTest::newRow("alarm over time") << 30 << "-";
    QTest::newRow("number of values") << 31 << "0";
}

void TestChannelValues::allZeroHeader()
{
    QFETCH(int, id);
    QFETCH(QString, expected);
    const QStringList values = channelDisplayValues(zeroBlock(), zeroHeader(), nullptr);
    // Checked first because a failed QCOMPARE leaves the function, so at(id) is not reached with a
    // list that is too short.
    QCOMPARE(values.size(), 32);
    QCOMPARE(values.at(id), expected);
}

void TestChannelValues::computedValues_data()
{
    QTest::addColumn<GSM_READ_DATA>("header");
    QTest::addColumn<PROTOKOLLBLOCK>("block");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");

    GSM_READ_DATA celsius = zeroHeader();
    celsius.calibration()->setUnitCode(1);
    // Points are thousandths of the unit, and with unit code 1 they carry an offset of 273150.
    // Here 253150 is stored, and 253150 - 273150 = -20000 shows as -20.00.
    celsius.calibration()->setLowerPoint(-20000 + 273150);
    celsius.calibration()->setUpperPoint(80000 + 273150);
    QTest::newRow("range in degrees") << celsius << zeroBlock() << 19 << QStringLiteral("-20.00...80.00 °C");
    GSM_READ_DATA volts = zeroHeader();
    volts.calibration()->setUnitCode(0x80);
    volts.calibration()->setUpperPoint(10000);
    QTest::newRow("range in volts") << volts << zeroBlock() << 19 << QStringLiteral("0.00...10.00 V");
    GSM_READ_DATA textUnit = zeroHeader();
    // The unit comes from the text here, and its trailing blank must not appear in the result.
    textUnit.calibration()->setUnitCode(0x33);
    textUnit.calibration()->setUnitText(QStringLiteral("mA "));
    textUnit.calibration()->setUpperPoint(20000);
    QTest::newRow("range in the unit text") << textUnit << zeroBlock() << 19 << QStringLiteral("0.00...20.00 mA");
    GSM_READ_DATA topBit = zeroHeader();
    // The points must be read as unsigned: 0x80000000 is 2147483648 and shows as 2147483.65, where
    // a signed reading would give a negative limit.
    topBit.calibration()->setLowerPoint(0x80000000u);
    topBit.calibration()->setUpperPoint(0xFFFFFFFFu);
    QTest::newRow("range above 2^31") << topBit << zeroBlock() << 19 << QStringLiteral("2147483.65...4294967.29 mbar");

    GSM_READ_DATA mbar = zeroHeader();
    mbar.calibration()->setLowerPoint(0);
    mbar.calibration()->setUpperPoint(100000);
    // Both results fit a scale on which raw 1384 is the lower point and 30000 steps span the
    // range. The maximum is (16384 - 1384) / 30000 * 100 = 50, and the alarm limit at 797 is 3000
    // / 30000 * 100 = 10.
    setBe16At(mbar, 589, 16384);
    setBe16At(mbar, 797, 1384 + 3000);
    QTest::newRow("maximum with unit") << mbar << zeroBlock() << 27 << QStringLiteral("50.000  mbar");
    QTest::newRow("scaled alarm limit") << mbar << zeroBlock() << 11 << QStringLiteral("10.000");

    GSM_READ_DATA place = GsmReadDataBuilder().place(12, QStringLiteral("Werk Nord")).channel(3, QStringLiteral("Druck")).build();
    // Place numbers are filled with zeros to nine digits, channel codes to two.
    QTest::newRow("place number") << place << zeroBlock() << 7 << QStringLiteral("000000012");
    QTest::newRow("place name") << place << zeroBlock() << 8 << QStringLiteral("Werk Nord");
    QTest::newRow("channel code") << place << zeroBlock() << 2 << QStringLiteral("03");
    QTest::newRow("channel name") << place << zeroBlock() << 3 << QStringLiteral("Druck");

    GSM_READ_DATA rate = GsmReadDataBuilder().rate(5, 1).build();
    QTest::newRow("header rate") << rate << zeroBlock() << 17 << QStringLiteral("5 s");
    // The header says 5 s and this block 500 ms, so the row shows which one is preferred. The
    // cleared block in the row above lets the header's rate through.
    PROTOKOLLBLOCK fast = zeroBlock();
    fast.setInterval(500);
    fast.setRateUnit(0);
    fast.setStorageMode(1);
    fast.setStoreOnlyWithinLimits(true);
    QTest::newRow("block rate wins") << rate << fast << 17 << QStringLiteral("500 ms");
    QTest::newRow("rolling storage") << rate << fast << 18 << QStringLiteral("Rolling");
    QTest::newRow("store within limits") << rate << fast << 16 << QStringLiteral("Yes");
    // Modes 0 and 1 have names, Standard and Rolling; another value appears as its number.
    PROTOKOLLBLOCK oddMode = zeroBlock();
    oddMode.setStorageMode(2);
    QTest::newRow("unknown storage mode") << rate << oddMode << 18 << QStringLiteral("2");

    GSM_READ_DATA times = zeroHeader();
    // 1700000000 seconds after the epoch is 14.11.2023 22:13:20 in UTC. The 86400 below is exactly
    // one day, hence 02.01.1970 at midnight.
    setBe32At(times, 626, 1700000000u);
    setBe32At(times, 614, 86400u);
    times.data()[681] = 3;
    // Day, month and year of the calibration date are set at 883, 885 and 886; those of the power
    // failure at 13, 15 and 16. The year 99 there must come out as 0099, with no century added.
    times.data()[883] = 7;
    times.data()[885] = 3;
    setBe16At(times, 886, 2024);
    times.data()[13] = 1;
    times.data()[15] = 2;
    setBe16At(times, 16, 99);
    setBe32At(times, 686, 4242);
    QTest::newRow("alarm below time in UTC") << times << zeroBlock() << 12 << QStringLiteral("14.11.2023 22:13:20");
    QTest::newRow("maximum time from header") << times << zeroBlock() << 15 << QStringLiteral("02.01.1970 00:00:00");
    QTest::newRow("power save state") << times << zeroBlock() << 4 << QStringLiteral("Powersave");
    QTest::newRow("calibration date") << times << zeroBlock() << 1 << QStringLiteral("07.03.2024");
    QTest::newRow("power failure year padded") << times << zeroBlock() << 10 << QStringLiteral("01.02.0099 00:00:00");
    QTest::newRow("number of values from header") << times << zeroBlock() << 31 << QStringLiteral("4242");
}

void TestChannelValues::computedValues()
{
    QFETCH(GSM_READ_DATA, header);
    QFETCH(PROTOKOLLBLOCK, block);
    QFETCH(int, id);
    QFETCH(QString, expected);
    QCOMPARE(channelDisplayValues(block, header, nullptr).at(id), expected);
}

void TestChannelValues::formatTimestamp_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    // Zero stands for no time and gives "-", so the earliest time shown is one second after the
    // epoch.
    QTest::newRow("zero") << qint64(0) << "-";
    QTest::newRow("first second") << qint64(1) << "01.01.1970 00:00:01";
    // In summer: a local breakdown would show another hour.
    QTest::newRow("summer") << qint64(1719835200) << "01.07.2024 12:00:00";
    // The largest unsigned 32-bit value; the column is qint64 so that it stays positive.
    QTest::newRow("largest device time") << qint64(0xFFFFFFFFu) << "07.02.2106 06:28:15";
}

void TestChannelValues::formatTimestamp()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(FormatTimestamp(seconds), expected);
}

void TestChannelValues::measurementOverridesHeader()
{
    GSM_READ_DATA header = zeroHeader();
    // This count of 7 must lose to the measurement's count in row 31.
    setBe32At(header, 686, 7);
    BinDataLoader::Result measurement;
    measurement.ok = true;
    measurement.minMaxValid = true;
    measurement.maximum = 12.5;
    measurement.minimum = -1.25;
    // Larger than 32 bits can hold (4294967295), so a narrowing on the way to the text would show.
    measurement.pointCount = 123456789012ull;
    measurement.start = QDateTime(QDate(2025, 1, 15), QTime(8, 0, 0));
    measurement.maximumTime = QDateTime(QDate(2025, 1, 15), QTime(9, 30, 5));
    const QStringList values = channelDisplayValues(zeroBlock(), header, &measurement);
    QCOMPARE(values.at(27), QStringLiteral("12.500  mbar"));
    QCOMPARE(values.at(28), QStringLiteral("-1.250  mbar"));
    QCOMPARE(values.at(31), QStringLiteral("123456789012"));
    QCOMPARE(values.at(20), QStringLiteral("15.01.2025 08:00:00"));
    QCOMPARE(values.at(15), QStringLiteral("15.01.2025 09:30:05"));
    // An invalid time of the minimum shows as "-", not as the header's time.
    QCOMPARE(values.at(22), QStringLiteral("-"));
}

void TestChannelValues::measurementWithoutExtremes()
{
    // The header has a maximum and its time, while the measurement sets neither extremes nor
    // minMaxValid. Rows 27 and 15 must therefore fall back to the header, with raw 16384 giving
    // 50.000 as in the scaling rows above.
    GSM_READ_DATA header = zeroHeader();
    header.calibration()->setUpperPoint(100000);
    setBe16At(header, 589, 16384);
    setBe32At(header, 614, 86400u);
    BinDataLoader::Result measurement;
    measurement.ok = true;
    measurement.pointCount = 3;
    const QStringList values = channelDisplayValues(zeroBlock(), header, &measurement);
    QCOMPARE(values.at(27), QStringLiteral("50.000  mbar"));
    QCOMPARE(values.at(15), QStringLiteral("02.01.1970 00:00:00"));
    // The start does not fall back: the measurement's unset time shows as "-", not as the zero
    // date that the header alone gives. The count likewise comes from the measurement.
    QCOMPARE(values.at(20), QStringLiteral("-"));
    QCOMPARE(values.at(31), QStringLiteral("3"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
MEROVAN_TEST_GUILESS_MAIN(TestChannelValues)
#include "tst_channelvalues.moc"
