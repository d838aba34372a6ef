/*
 * Checks which macro file is picked from an argument list whose first element is the program path,
 * how that file is resolved against a start folder, and how the program name is joined with its
 * version and build.
 */
#include "appversion.h"
#include "startup.h"

#include <QTest>
#include "teststart.h"

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void macroArgument_data();
    void macroArgument();
    void displayName();
};

void TestStartup::macroArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("/home/user/start");
    QTest::newRow("lower") << QStringList{"/opt/merovan", "run.mcx"} << base + "/run.mcx";
    QTest::newRow("upper") << QStringList{"/opt/merovan", "test.MCX"} << base + "/test.MCX";
    // The suffix matches in upper, lower or mixed case, but the result keeps the spelling that was
    // given.
    QTest::newRow("mixed") << QStringList{"/opt/merovan", "test.Mcx"} << base + "/test.Mcx";
    QTest::newRow("other suffix") << QStringList{"/opt/merovan", "test.mcx.txt"} << QString();
    QTest::newRow("bare mcx") << QStringList{"/opt/merovan", "mcx"} << QString();
    QTest::newRow("first of two") << QStringList{"/opt/merovan", "a.mcx", "b.mcx"} << base + "/a.mcx";
    QTest::newRow("after others") << QStringList{"/opt/merovan", "--x", "/data/m/b.mcx"} << "/data/m/b.mcx";
    // The first element is skipped even when it ends in .mcx, so the program is not taken for its
    // own macro.
    QTest::newRow("program path never") << QStringList{"/opt/tool.mcx"} << QString();
    QTest::newRow("program path skipped") << QStringList{"/opt/tool.mcx", "x.txt"} << QString();
    // Joined with /home/user/start and then cleaned: start/../m/x.mcx becomes /home/user/m/x.mcx.
    QTest::newRow("relative with folder") << QStringList{"/opt/merovan", "../m/x.mcx"} << "/home/user/m/x.mcx";
    QTest::newRow("no arguments") << QStringList{} << QString();
}

void TestStartup::macroArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(Startup::macroFileFromArguments(arguments, QStringLiteral("/home/user/start")), expected);
}

void TestStartup::displayName()
{
    QCOMPARE(AppVersion::displayName(QStringLiteral("Merovan")), QStringLiteral("Merovan (Version 1.0.0 Build 25)"));
}

MEROVAN_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
