/*
 * Tests how a step in seconds becomes text, how a step is picked for a time span and a width in
 * pixels, and how repeated replots are limited. For the first two, QTest calls the _data slot and
 * then runs the test slot once for each row. The third test keeps its own counter and hands it to
 * each call.
 */
#include "teststart.h"
#include "timesteps.h"

#include <QTest>

#include <cmath>

class TestTimeSteps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatDisplayStep_data();
    void formatDisplayStep();
    void chooseDisplayStepSeconds_data();
    void chooseDisplayStepSeconds();
    void followUpReplotsStopAfterThree();
};

void TestTimeSteps::formatDisplayStep_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.0004 s") << 0.0004 << QStringLiteral("0 ms");
    QTest::newRow("0.25 s") << 0.25 << QStringLiteral("250 ms");
    // NAN is a float, so the cast is needed: QTest checks the type of a cell against its double
    // column.
    QTest::newRow("not finite") << double(NAN) << QStringLiteral("1 ms");
    QTest::newRow("1 s") << 1.0 << QStringLiteral("1 second");
    QTest::newRow("2.5 s") << 2.5 << QStringLiteral("2.5 seconds");
    QTest::newRow("2 s trimmed") << 2.0 << QStringLiteral("2 seconds");
    QTest::newRow("30 s") << 30.0 << QStringLiteral("30 seconds");
    QTest::newRow("90 s") << 90.0 << QStringLiteral("1.5 min");
    QTest::newRow("120 s") << 120.0 << QStringLiteral("2 min");
    QTest::newRow("7200 s") << 7200.0 << QStringLiteral("2 h");
    QTest::newRow("5400 s") << 5400.0 << QStringLiteral("1.5 h");
    QTest::newRow("86400 s") << 86400.0 << QStringLiteral("1.0 days");
    QTest::newRow("604800 s") << 604800.0 << QStringLiteral("7.0 days");
    QTest::newRow("1209600 s") << 1209600.0 << QStringLiteral("14 days");
    // 2592000 s are 30 days, and 30 / 7 is about 4.3, which reads as 4 weeks.
    QTest::newRow("2592000 s") << 2592000.0 << QStringLiteral("4 weeks");
    QTest::newRow("31536000 s") << 31536000.0 << QStringLiteral("1 years");
}

void TestTimeSteps::formatDisplayStep()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TimeSteps::formatDisplayStep(seconds), text);
}

void TestTimeSteps::chooseDisplayStepSeconds_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("step");
    QTest::newRow("3 h on 750 px") << 10800.0 << 750 << 1800.0;
    // 100 s in 4 parts is 25 s each, and the expected step is the larger 30 s. In the next row 20
    // parts give 5 s exactly.
    QTest::newRow("narrow: at least 4 parts") << 100.0 << 100 << 30.0;
    QTest::newRow("wide: at most 20 parts") << 100.0 << 3000 << 5.0;
    QTest::newRow("exact entry") << 600.0 << 750 << 60.0;
    QTest::newRow("beyond the table") << 1e12 << 750 << 31536000.0;
    QTest::newRow("empty span") << 0.0 << 750 << 1.0;
    QTest::newRow("not finite") << double(INFINITY) << 750 << 1.0;
}

void TestTimeSteps::chooseDisplayStepSeconds()
{
    QFETCH(double, span);
    QFETCH(int, width);
    QFETCH(double, step);
    QCOMPARE(TimeSteps::chooseDisplayStepSeconds(span, width), step);
}

void TestTimeSteps::followUpReplotsStopAfterThree()
{
    // The counter carries the state between calls. After three grants the fourth call is refused
    // and the count starts again, so the fifth is granted. A call with false is refused too and
    // leaves the counter at 0.
    int counter = 0;
    QList<bool> asked;
    for (int i = 0; i < 5; ++i)
        asked.append(TimeSteps::wantsFollowUpReplot(true, counter));
    QCOMPARE(asked, (QList<bool>{true, true, true, false, true}));
    QVERIFY(TimeSteps::wantsFollowUpReplot(true, counter));
    QVERIFY(!TimeSteps::wantsFollowUpReplot(false, counter));
    QCOMPARE(counter, 0);
}

MEROVAN_TEST_APPLESS_MAIN(TestTimeSteps)
#include "tst_timesteps.moc"
