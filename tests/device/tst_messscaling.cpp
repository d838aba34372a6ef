/*
 * Table-driven Qt tests for the conversion between raw counts and physical values. Each conversion
 * test builds a record from a unit code and two calibration points, then compares the result with
 * the row's expected numbers. With flag 0 the scale is a straight line on which raw 1384 gives the
 * lower point and raw 31384 the upper one; flag 1 bypasses that line. The last test checks that
 * the range built from a whole record agrees with the sample scaling at both points. The tests
 * share no state, so they can run in any order.
 */
#include "gsmreaddatabuilder.h"
#include "measurementprocessor.h"
#include "messscaling.h"

#include <QTest>

#include <cmath>
#include <limits>
#include "teststart.h"

// Qt Test finds the private slots through the meta-object and pairs each test with its row
// supplier by the _data suffix, so the two must be renamed together.
class TestMessScaling : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void forward_data();
    void forward();
    void inverse_data();
    void inverse();
    void nullCalibration();
    void makeCalibration_data();
    void makeCalibration();
};

namespace {
GSM_READ_DATA record(int unit, quint32 lo, quint32 hi)
{
    // The unit travels as int in the tables and is narrowed here, so rows must stay within 0x00 to
    // 0xFF.
    return GsmReadDataBuilder().unitCode(quint8(unit)).calibration(lo, hi).build();
}
} // namespace

void TestMessScaling::forward_data()
{
    // Column names and types must match the QFETCH calls in forward(). This is why the points are
    // written with a u suffix: a plain int literal would not fit a quint32 column.
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("lo");
    QTest::addColumn<quint32>("hi");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("flag");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("divisor");

    QTest::newRow("mbar raw 1384") << 0x00 << 0u << 1000000u << 1384 << 0 << 0.0 << 1000;
    QTest::newRow("mbar raw 31384") << 0x00 << 0u << 1000000u << 31384 << 0 << 1000.0 << 1000;
    QTest::newRow("mbar raw 16384") << 0x00 << 0u << 1000000u << 16384 << 0 << 500.0 << 1000;
    // Raw counts below 1384 are not clamped in this direction: (0 - 1384) / 30000 * 1000 =
    // -46.133.
    QTest::newRow("mbar raw 0 extrapolates") << 0x00 << 0u << 1000000u << 0 << 0 << -46.13333333333333 << 1000;
    // For units 0x01 and 0x81 the points are thousandths of a kelvin and the result is in Celsius:
    // 273150 / 1000 - 273.15 = 0. Unit 0x07 subtracts no offset.
    QTest::newRow("kelvin points 0 degC") << 0x01 << 273150u << 373150u << 1384 << 0 << 0.0 << 1000;
    QTest::newRow("kelvin points 100 degC") << 0x81 << 273150u << 373150u << 31384 << 0 << 100.0 << 1000;
    QTest::newRow("celsius points 0 degC") << 0x07 << 0u << 100000u << 1384 << 0 << 0.0 << 1000;
    QTest::newRow("celsius points 100 degC") << 0x07 << 0u << 100000u << 31384 << 0 << 100.0 << 1000;
    // The bar rows use a divisor of 1000000, so the upper point 10000000 reads as 10.
    QTest::newRow("bar 0x41") << 0x41 << 0u << 10000000u << 31384 << 0 << 10.0 << 1000000;
    QTest::newRow("bar 0x4B") << 0x4B << 0u << 10000000u << 16384 << 0 << 5.0 << 1000000;
    // With equal points the slope is zero, so each raw count gives the same value.
    QTest::newRow("lo equal hi, raw 0") << 0x00 << 250000u << 250000u << 0 << 0 << 250.0 << 1000;
    QTest::newRow("lo equal hi, raw 32767") << 0x00 << 250000u << 250000u << 32767 << 0 << 250.0 << 1000;
    // The points are unsigned: the top bit is part of the value.
    QTest::newRow("upper point 0xFFFFFFFF, middle") << 0x00 << 0u << 0xFFFFFFFFu << 16384 << 0 << 2147483.6475 << 1000;
    QTest::newRow("upper point 0xFFFFFFFF") << 0x00 << 0u << 0xFFFFFFFFu << 31384 << 0 << 4294967.295 << 1000;
    QTest::newRow("lower point 2^31") << 0x00 << 0x80000000u << 0xFFFFFFFFu << 1384 << 0 << 2147483.648 << 1000;
    QTest::newRow("falling from 0xFFFFFFFF") << 0x00 << 0xFFFFFFFFu << 0u << 31384 << 0 << 0.0 << 1000;
    QTest::newRow("kelvin point above 2^31") << 0x01 << 0x80000000u << 0x80000000u << 1384 << 0 << 2147210.498 << 1000;
    // Flag 1 means raw is already the scaled integer: only the divisor and the kelvin offset
    // apply, 1000000 / 1000 = 1000. The next two rows set both points to 0 to show that they play
    // no part.
    QTest::newRow("flag 1 scaled value") << 0x00 << 0u << 1000000u << 1000000 << 1 << 1000.0 << 1000;
    QTest::newRow("flag 1 kelvin") << 0x81 << 0u << 0u << 273150 << 1 << 0.0 << 1000;
    QTest::newRow("flag 1 bar") << 0x02 << 0u << 0u << 2500000 << 1 << 2.5 << 1000000;
}

void TestMessScaling::forward()
{
    QFETCH(int, unit);
    QFETCH(quint32, lo);
    QFETCH(quint32, hi);
    QFETCH(int, raw);
    QFETCH(int, flag);
    QFETCH(double, value);
    QFETCH(int, divisor);
    const GSM_READ_DATA d = record(unit, lo, hi);
    const ScaledValue v = MESS_GetScaledFloatValue(d.calibration(), raw, flag);
    // An absolute tolerance is used because several rows expect 0.0, where the relative comparison
    // QCOMPARE makes for doubles leaves practically no margin.
    QVERIFY2(std::abs(v.value - value) < 1e-9, qPrintable(QString::number(v.value, 'g', 17)));
    QCOMPARE(v.divisor, divisor);
    QCOMPARE(int(v.unit), unit);
}

void TestMessScaling::inverse_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("lo");
    QTest::addColumn<quint32>("hi");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("raw");

    QTest::newRow("500 mbar") << 0x00 << 0u << 1000000u << 500.0 << 0 << 16384;
    // Values beyond the upper point extrapolate while the count fits 16 bits: 2000 / 1000 * 30000
    // + 1384 = 61384. The 5000 row would need 151384 and stops at 65535.
    QTest::newRow("2000 mbar") << 0x00 << 0u << 1000000u << 2000.0 << 0 << 61384;
    QTest::newRow("5000 mbar clamps high") << 0x00 << 0u << 1000000u << 5000.0 << 0 << 65535;
    QTest::newRow("-100 mbar clamps low") << 0x00 << 0u << 1000000u << -100.0 << 0 << 0;
    QTest::newRow("100 degC kelvin points") << 0x01 << 273150u << 373150u << 100.0 << 0 << 31384;
    QTest::newRow("0 degC celsius points") << 0x07 << 0u << 100000u << 0.0 << 0 << 1384;
    QTest::newRow("10 bar") << 0x41 << 0u << 10000000u << 10.0 << 0 << 31384;
    QTest::newRow("upper point 0xFFFFFFFF, middle") << 0x00 << 0u << 0xFFFFFFFFu << 2147483.6475 << 0 << 16384;
    QTest::newRow("upper point 0xFFFFFFFF") << 0x00 << 0u << 0xFFFFFFFFu << 4294967.295 << 0 << 31384;
    QTest::newRow("falling from 0xFFFFFFFF") << 0x00 << 0xFFFFFFFFu << 0u << 0.0 << 0 << 31384;
    // Equal points have no inverse, since the line would divide by hi - lo = 0. The result is then
    // 0 whatever the value, even when it matches the points.
    QTest::newRow("lo equal hi") << 0x00 << 250000u << 250000u << 250.0 << 0 << 0;
    QTest::newRow("lo equal hi, other value") << 0x00 << 250000u << 250000u << 1.0 << 0 << 0;
    // With flag 1 the value is rounded and clamped to 0..65535 without the divisor, so this
    // direction does not undo the forward flag 1 case, where raw 2500 in this unit would give 2.5.
    QTest::newRow("flag 1, 2.5 rounds up") << 0x00 << 0u << 1000000u << 2.5 << 1 << 3;
    QTest::newRow("flag 1, 2.4 rounds down") << 0x00 << 0u << 1000000u << 2.4 << 1 << 2;
    QTest::newRow("flag 1, 70000 clamps") << 0x00 << 0u << 1000000u << 70000.0 << 1 << 65535;
    QTest::newRow("flag 1, -3 clamps") << 0x00 << 0u << 1000000u << -3.0 << 1 << 0;
    QTest::newRow("flag 1, -0.5 clamps") << 0x00 << 0u << 1000000u << -0.5 << 1 << 0;
    // Converting infinity or NaN to an integer is undefined in C++, so both must be dealt with
    // before the cast. Infinity takes the upper limit and NaN becomes 0.
    QTest::newRow("flag 1, infinity") << 0x00 << 0u << 1000000u << std::numeric_limits<double>::infinity() << 1 << 65535;
    QTest::newRow("flag 1, NaN") << 0x00 << 0u << 1000000u << std::numeric_limits<double>::quiet_NaN() << 1 << 0;
}

void TestMessScaling::inverse()
{
    QFETCH(int, unit);
    QFETCH(quint32, lo);
    QFETCH(quint32, hi);
    QFETCH(double, value);
    QFETCH(int, flag);
    QFETCH(int, raw);
    const GSM_READ_DATA d = record(unit, lo, hi);
    QCOMPARE(MESS_GetRawValueFromScaledFloat(d.calibration(), value, flag), raw);
}

void TestMessScaling::nullCalibration()
{
    QCOMPARE(MESS_GetRawValueFromScaledFloat(nullptr, 500.0, 0), 0);
    // Without the null check taking priority over the flag, this would give 12, because flag 1
    // does not need the points.
    QCOMPARE(MESS_GetRawValueFromScaledFloat(nullptr, 12.0, 1), 0);
    QCOMPARE(MESS_GetScaledFloatValue(nullptr, 16384, 0).value, 0.0);
}

void TestMessScaling::makeCalibration_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<quint32>("lo");
    QTest::addColumn<quint32>("hi");
    QTest::addColumn<double>("physicalMin");
    QTest::addColumn<double>("physicalMax");
    QTest::newRow("1000 mbar") << 0x00 << 0u << 1000000u << 0.0 << 1000.0;
    QTest::newRow("kelvin points") << 0x01 << 273150u << 373150u << 0.0 << 100.0;
    QTest::newRow("bar") << 0x4B << 0u << 10000000u << 0.0 << 10.0;
    QTest::newRow("upper point 0xFFFFFFFF") << 0x00 << 0u << 0xFFFFFFFFu << 0.0 << 4294967.295;
    QTest::newRow("lower point 2^31") << 0x00 << 0x80000000u << 0xFFFFFFFFu << 2147483.648 << 4294967.295;
}

void TestMessScaling::makeCalibration()
{
    QFETCH(int, unit);
    QFETCH(quint32, lo);
    QFETCH(quint32, hi);
    QFETCH(double, physicalMin);
    QFETCH(double, physicalMax);
    const CalibData c = MeasurementProcessor::makeCalibration(record(unit, lo, hi));
    QCOMPARE(c.physicalMin, physicalMin);
    QCOMPARE(c.physicalMax, physicalMax);
    QCOMPARE(c.rawMin, 1384.0);
    // 30000 is the distance between the two points, not the count of the upper one: physicalMax is
    // reached at 1384 + 30000 = 31384, as the last comparison shows.
    QCOMPARE(c.rawMax, 30000.0);
    // The samples' scale agrees with the range at both calibration points.
    const GSM_READ_DATA d = record(unit, lo, hi);
    QCOMPARE(MESS_GetScaledFloatValue(d.calibration(), 1384, 0).value, physicalMin);
    QCOMPARE(MESS_GetScaledFloatValue(d.calibration(), 31384, 0).value, physicalMax);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// definition it refers to.
MEROVAN_TEST_GUILESS_MAIN(TestMessScaling)
#include "tst_messscaling.moc"
