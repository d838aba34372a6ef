/*
 * Starts a separate child program for each data row with the name of one test function as its
 * argument, then compares exit code and printed output with the row. The child process keeps an
 * expected failure out of this run's own result. The rows carry everything that differs between
 * cases, so a new case needs a new row and a function of that name in the child.
 */
#include "teststart.h"

#include <QProcess>

// The strict start-up, seen from outside: each function of the child runs on its own.
class TestTestStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcome_data();
    void outcome();
};

void TestTestStart::outcome_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("passes");
    // Text the child's output must contain; an empty string skips that check, as the passing rows
    // do.
    QTest::addColumn<QString>("failure");
    QTest::newRow("quiet") << "quiet" << true << QString();
    QTest::newRow("undeclared warning") << "undeclaredWarning" << false << "nobody expects this";
    QTest::newRow("declared warning") << "declaredWarning" << true << QString();
    QTest::newRow("declared but missing") << "declaredButMissing" << false << "never comes";
    QTest::newRow("declared, then another") << "declaredThenAnother" << false << "but not this";
    QTest::newRow("allowed warnings") << "allowedWarnings" << true << QString();
    QTest::newRow("allowance ends with its scope") << "allowanceEndsWithScope" << false << "retry 2";
    QTest::newRow("platform note") << "platformNote" << true << QString();
    QTest::newRow("warning from a thread") << "warningFromThread" << false << "from a worker";
    QTest::newRow("warning in a later data row") << "warningInSecondRow" << false << "row warning";
    QTest::newRow("debug and info") << "debugAndInfo" << true << QString();
}

void TestTestStart::outcome()
{
    QFETCH(QString, function);
    QFETCH(bool, passes);
    QFETCH(QString, failure);
    QProcess child;
    // Joins standard error to standard output, so readAll() returns messages from either one.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(STRICT_CHILD), {function});
    // False when the child cannot be started as well as when it still runs after 60 seconds.
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2((child.exitCode() == 0) == passes, qPrintable(output));
    // The name ends at the opening parenthesis, so a failure tagged with a data row matches too,
    // while a longer function name does not.
    const QString failLine = QStringLiteral("FAIL!  : StrictChild::%1(").arg(function);
    QCOMPARE(output.contains(failLine), !passes);
    if (!failure.isEmpty())
        QVERIFY2(output.contains(failure), qPrintable(output));
    // The rest of the run is unaffected.
    QVERIFY2(output.contains(QLatin1String("PASS   : StrictChild::initTestCase()")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("PASS   : StrictChild::cleanupTestCase()")), qPrintable(output));
}

MEROVAN_TEST_GUILESS_MAIN(TestTestStart)
#include "tst_teststart.moc"
