/*
 * Checks the starting values of the mail account settings and of two result types, then the rule
 * that choosing a security mode also sets the port. Rows from securityMode_data() each run against
 * a fresh object, and the last test shows that a copied account can be changed without affecting
 * its source.
 */
#include "connectiontestresult.h"
#include "mailaccountsettings.h"
#include "syncresult.h"

#include <QTest>
#include "teststart.h"

class TestMailAccountSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void securityMode_data();
    void securityMode();
    void copiesAreIndependent();
};

void TestMailAccountSettings::defaults()
{
    const MailAccountSettings s;
    QVERIFY(s.login.isEmpty() && s.password.isEmpty() && s.host.isEmpty() && s.downloadDirectory.isEmpty());
    QCOMPARE(s.port, 993);
    QCOMPARE(s.securityMode, 0);
    QCOMPARE(s.autoSyncEnabled, false);
    QCOMPARE(s.autoSyncIntervalSeconds, 300);
    QCOMPARE(s.lastSeenUid, quint64(0));

    const SyncResult sync;
    QVERIFY(!sync.success && sync.message.isEmpty() && sync.downloadedFiles.isEmpty());
    QCOMPARE(sync.downloadedCount, 0);
    const ConnectionTestResult test;
    QVERIFY(!test.success && test.message.isEmpty());
}

void TestMailAccountSettings::securityMode_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("port");
    QTest::newRow("TLS") << 0 << 0 << 993;
    QTest::newRow("STARTTLS") << 1 << 1 << 143;
    // Values other than 1 end up as mode 0 with port 993, so neither 2 nor -1 is kept as given.
    QTest::newRow("unknown 2") << 2 << 0 << 993;
    QTest::newRow("none -1") << -1 << 0 << 993;
}

void TestMailAccountSettings::securityMode()
{
    QFETCH(int, chosen);
    QFETCH(int, mode);
    QFETCH(int, port);
    MailAccountSettings s;
    // Starting from mode 1 with port 143 makes the fallback rows meaningful: a setter that ignored
    // -1 would leave 143 behind and fail.
    s.setSecurityMode(1);
    s.setSecurityMode(chosen);
    QCOMPARE(s.securityMode, mode);
    QCOMPARE(s.port, port);
}

void TestMailAccountSettings::copiesAreIndependent()
{
    MailAccountSettings a;
    a.login = QStringLiteral("user");
    a.lastSeenUid = 42;
    MailAccountSettings b = a;
    b.login = QStringLiteral("other");
    b.lastSeenUid = 7;
    // Moves b to port 143, so a.port staying at 993 covers the derived field too.
    b.setSecurityMode(1);
    QCOMPARE(a.login, QStringLiteral("user"));
    QCOMPARE(a.lastSeenUid, quint64(42));
    QCOMPARE(a.port, 993);
}

MEROVAN_TEST_GUILESS_MAIN(TestMailAccountSettings)
#include "tst_mailaccountsettings.moc"
