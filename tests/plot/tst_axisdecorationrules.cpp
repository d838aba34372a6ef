/*
 * Checks the arithmetic behind axis decorations: the hatch pattern, the precision of numbers, the
 * size of tick labels and the space they need. Most tests run over rows of inputs and expected
 * results, with the rows chosen at and just beyond each limit. The hatch image is compared pixel
 * by pixel with the same predicate that the single-pixel rows pin down, so those rows are what
 * fixes the pattern itself. The tests share no state and can run in any order.
 */
#include "teststart.h"
#include "axisdecorationrules.h"

#include <QTest>

class TestAxisDecorationRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hatchPixels_data();
    void hatchPixels();
    void hatchImageFollowsThePattern();
    void numberPrecision_data();
    void numberPrecision();
    void decimals_data();
    void decimals();
    void tickLabelPointSize_data();
    void tickLabelPointSize();
    void labelArea_data();
    void labelArea();
    void fallbackText();
};

// A pixel is hatched when x + y or x - y leaves remainder 0 or 1 on division by 6, which gives two
// families of diagonal stripes, each two pixels wide. For (23, 22) the sum 45 leaves 3, but the
// difference 1 is enough.
void TestAxisDecorationRules::hatchPixels_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("hatched");
    QTest::newRow("origin") << 0 << 0 << true;
    QTest::newRow("x + y = 1") << 1 << 0 << true;
    QTest::newRow("x + y = 2, x - y = 2") << 2 << 0 << false;
    QTest::newRow("x + y = 5, x - y = 5") << 5 << 0 << false;
    QTest::newRow("next rising stripe") << 6 << 0 << true;
    // Remainders must be brought into the range 0 to 5, because % in C++ keeps the sign: -5 % 6 is
    // -5, not 1. In the next row, a plain "less than 2" test on -1 would wrongly hatch the pixel.
    QTest::newRow("x - y = -5 counts as 1") << 0 << 5 << true;
    QTest::newRow("x - y = -1 counts as 5") << 2 << 3 << false;
    QTest::newRow("crossing") << 3 << 3 << true;
    QTest::newRow("last pixel") << 23 << 23 << true;
    QTest::newRow("x + y = 45, x - y = 1") << 23 << 22 << true;
    QTest::newRow("x + y = 44, x - y = 2") << 23 << 21 << false;
}

void TestAxisDecorationRules::hatchPixels()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, hatched);
    QCOMPARE(AxisDecorationRules::isHatchPixel(x, y), hatched);
}

void TestAxisDecorationRules::hatchImageFollowsThePattern()
{
    // An opaque colour passes through the premultiplied format without rounding, so the pixels can
    // be compared exactly.
    const QColor colour(200, 30, 90);
    const QImage image = AxisDecorationRules::hatchImage(colour);
    QCOMPARE(image.size(), QSize(24, 24));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    int stripes = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool hatched = AxisDecorationRules::isHatchPixel(x, y);
            stripes += hatched ? 1 : 0;
            QCOMPARE(image.pixelColor(x, y), hatched ? colour : QColor(Qt::transparent));
        }
    }
    // Per 6 x 6 cell: 12 pixels on each diagonal family, 4 where they cross.
    QCOMPARE(stripes, 16 * 20);
}

// The larger absolute value of the two ends decides: two decimals up to 2.5, one up to 50, none
// above, with both limits inclusive. The range -2.5 to 1.0 counts as 2.5 and gets two.
void TestAxisDecorationRules::numberPrecision_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("precision");
    QTest::newRow("up to 2.5") << 0.0 << 2.5 << 2;
    QTest::newRow("negative end counts") << -2.5 << 1.0 << 2;
    QTest::newRow("just above 2.5") << 0.0 << 2.51 << 1;
    QTest::newRow("up to 50") << -50.0 << 10.0 << 1;
    QTest::newRow("above 50") << 0.0 << 50.01 << 0;
    QTest::newRow("large negative") << -1000.0 << 0.0 << 0;
}

void TestAxisDecorationRules::numberPrecision()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, precision);
    QCOMPARE(AxisDecorationRules::numberPrecision(lower, upper), precision);
}

// Digits are counted from the last point or comma up to the first non-digit, so "1.000,5" gives 1.
// The result -1 means no separator, as distinct from 0 for a separator with nothing behind it.
void TestAxisDecorationRules::decimals_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("decimals");
    QTest::newRow("point") << QStringLiteral("+0.0001") << 4;
    QTest::newRow("comma") << QStringLiteral("-1,25") << 2;
    QTest::newRow("no separator") << QStringLiteral("+12") << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("stops at the first non-digit") << QStringLiteral("1.5e3") << 1;
    QTest::newRow("later separator wins") << QStringLiteral("1.000,5") << 1;
    QTest::newRow("separator at the end") << QStringLiteral("12.") << 0;
    // Arabic-Indic digits are decimal digits too.
    QTest::newRow("other decimal digits") << QString::fromUtf8("\u0660.\u0661\u0662\u0663\u0664") << 4;
}

void TestAxisDecorationRules::decimals()
{
    QFETCH(QString, label);
    QFETCH(int, decimals);
    QCOMPARE(AxisDecorationRules::decimalsAfterSeparator(label), decimals);
}

void TestAxisDecorationRules::tickLabelPointSize_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("points");
    QTest::newRow("three decimals") << QStringList{QStringLiteral("+0.001"), QStringLiteral("+0.002")} << 8;
    // A single label with four decimals reduces the size for the whole axis, even beside a label
    // with none.
    QTest::newRow("one label with four") << QStringList{QStringLiteral("+1"), QStringLiteral("+0.0001")} << 7;
    QTest::newRow("no labels") << QStringList{} << 8;
    QTest::newRow("only whole numbers") << QStringList{QStringLiteral("+10"), QString()} << 8;
}

void TestAxisDecorationRules::tickLabelPointSize()
{
    QFETCH(QStringList, labels);
    QFETCH(int, points);
    QCOMPARE(AxisDecorationRules::tickLabelPointSize(labels), points);
}

void TestAxisDecorationRules::labelArea_data()
{
    QTest::addColumn<int>("tickLength");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("width");
    // Widest label 30 px.
    QTest::newRow("outer ticks of 6") << 6 << 3 << 30 + 6 + 12 + 4;
    QTest::newRow("no ticks") << 0 << 6 << 30 + 0 + 12 + 4;
    QTest::newRow("ticks of 12") << 12 << 0 << 30 + 12 + 12 + 4;
    QTest::newRow("long ticks") << 20 << 0 << 30 + 20 + 12 + 4;
    QTest::newRow("odd length") << 5 << 3 << 30 + 5 + 12 + 4;
}

void TestAxisDecorationRules::labelArea()
{
    QFETCH(int, tickLength);
    QFETCH(int, padding);
    QFETCH(int, width);
    QCOMPARE(AxisDecorationRules::tickLabelPadding(tickLength), padding);
    QCOMPARE(AxisDecorationRules::labelAreaWidth(30, tickLength, padding), width);
}

void TestAxisDecorationRules::fallbackText()
{
    // Zero carries a plus sign like the positive numbers, and the second argument sets the number
    // of decimals.
    QCOMPARE(AxisDecorationRules::fallbackText(0.0, 2), QStringLiteral("+0.00"));
    QCOMPARE(AxisDecorationRules::fallbackText(12.345, 1), QStringLiteral("+12.3"));
    QCOMPARE(AxisDecorationRules::fallbackText(-1.5, 1), QStringLiteral("-1.5"));
}

MEROVAN_TEST_GUILESS_MAIN(TestAxisDecorationRules)
#include "tst_axisdecorationrules.moc"
