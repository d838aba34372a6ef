/*
 * Runs the mail settings store against a real QSettings and a real key directory, both emptied
 * before each test. Some tests write raw keys and read them through load(), others save an account
 * and look at the raw keys, so both directions are checked against the stored form. The password
 * takes its own path through encryption, and its failure must not hold back the other fields. The
 * last seen UID and the UID validity have their own accessors and must survive a save of the
 * account.
 */
#include "teststart.h"
#include "mailsettingsstore.h"
#include "passwordcryptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

class TestMailSettingsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void loadsWhatIsStored_data();
    void loadsWhatIsStored();
    void saveThenLoadKeepsTheAccount();
    void passwordThatCannotBeProtectedKeepsTheStoredOne();
    void lastSeenUidIsSeparate();
};

void TestMailSettingsStore::initTestCase()
{
    // A default-constructed QSettings takes its location from these two names, so they have to be
    // set before the first init() clears the store.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

void TestMailSettingsStore::init()
{
    QSettings().clear();
    // Without the key directory, a test that saves a password starts with no key and with no
    // folder permissions left over from the chmod test.
    QDir(PasswordCryptor::keyDirectory()).removeRecursively();
}

void TestMailSettingsStore::loadsWhatIsStored_data()
{
    QTest::addColumn<QVariant>("securityMode");
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<int>("expectedInterval");
    // An invalid QVariant means the key is not written at all, so this row checks the defaults
    // that load() falls back on.
    QTest::newRow("nothing stored") << QVariant() << QVariant() << 0 << 993 << 300;
    QTest::newRow("starttls") << QVariant(1) << QVariant(60) << 1 << 143 << 60;
    // Mode 7 is replaced by 0 with port 993, while the interval 0 comes back unchanged: load()
    // does not raise short intervals, so whoever runs the timer has to.
    QTest::newRow("unknown mode is tls") << QVariant(7) << QVariant(0) << 0 << 993 << 0;
    QTest::newRow("negative mode is tls") << QVariant(-1) << QVariant(86400) << 0 << 993 << 86400;
}

void TestMailSettingsStore::loadsWhatIsStored()
{
    QFETCH(QVariant, securityMode);
    QFETCH(QVariant, interval);
    QFETCH(int, expectedMode);
    QFETCH(int, expectedPort);
    QFETCH(int, expectedInterval);
    QSettings store;
    // The blanks around login and host are deliberate; load() has to trim values that are already
    // stored.
    store.setValue(QStringLiteral("mail/login"), QStringLiteral("  logger@example.org "));
    store.setValue(QStringLiteral("mail/host"), QStringLiteral(" imap.example.org"));
    if (securityMode.isValid())
        store.setValue(QStringLiteral("mail/securityMode"), securityMode);
    if (interval.isValid())
        store.setValue(QStringLiteral("mail/autoSyncIntervalSeconds"), interval);
    store.setValue(QStringLiteral("mail/lastSeenUid"), 42);

    // Starting with a non-empty text shows that load() clears the error on success instead of
    // leaving it alone.
    QString error = QStringLiteral("stale");
    const MailAccountSettings loaded = MailSettingsStore::load(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(loaded.login, QStringLiteral("logger@example.org"));
    QCOMPARE(loaded.host, QStringLiteral("imap.example.org"));
    QCOMPARE(loaded.securityMode, expectedMode);
    QCOMPARE(loaded.port, expectedPort);
    QCOMPARE(loaded.autoSyncIntervalSeconds, expectedInterval);
    QVERIFY(!loaded.autoSyncEnabled);
    QVERIFY(loaded.password.isEmpty());
    // The remembered UID is the scheduling's, not part of the stored account.
    QCOMPARE(loaded.lastSeenUid, quint64(0));
}

void TestMailSettingsStore::saveThenLoadKeepsTheAccount()
{
    MailAccountSettings account;
    // Login and host come back trimmed, but the password must keep its outer blanks because they
    // may be part of it.
    account.login = QStringLiteral(" user ");
    account.host = QStringLiteral("mail.example.org ");
    account.password = QStringLiteral(" secret with blanks ");
    account.setSecurityMode(MailAccountSettings::SecurityStartTls);
    account.autoSyncEnabled = true;
    account.autoSyncIntervalSeconds = 120;
    QString error;
    QVERIFY(MailSettingsStore::save(account, &error));
    QVERIFY(error.isEmpty());

    QSettings store;
    const QString stored = store.value(QStringLiteral("mail/encryptedPassword")).toString();
    QVERIFY(!stored.isEmpty());
    // Finding no "secret" in the stored value shows that the password is not written as plain
    // text.
    QVERIFY(!stored.contains(QStringLiteral("secret")));
    QVERIFY(!store.contains(QStringLiteral("mail/lastSeenUid")));

    const MailAccountSettings loaded = MailSettingsStore::load(&error);
    QVERIFY(error.isEmpty());
    QCOMPARE(loaded.login, QStringLiteral("user"));
    QCOMPARE(loaded.host, QStringLiteral("mail.example.org"));
    QCOMPARE(loaded.password, account.password);
    QCOMPARE(loaded.securityMode, int(MailAccountSettings::SecurityStartTls));
    QCOMPARE(loaded.port, MailAccountSettings::kStartTlsPort);
    QVERIFY(loaded.autoSyncEnabled);
    QCOMPARE(loaded.autoSyncIntervalSeconds, 120);

    // An empty password is stored as empty.
    account.password.clear();
    QVERIFY(MailSettingsStore::save(account, &error));
    QCOMPARE(QSettings().value(QStringLiteral("mail/encryptedPassword")).toString(), QString());
}

void TestMailSettingsStore::passwordThatCannotBeProtectedKeepsTheStoredOne()
{
    MailAccountSettings account;
    account.password = QStringLiteral("first");
    // This first save creates the key folder that chmod needs below, and leaves an encrypted
    // password to compare with.
    QVERIFY(MailSettingsStore::save(account));
    const QString stored = QSettings().value(QStringLiteral("mail/encryptedPassword")).toString();
    // A key folder readable by others is refused.
    QCOMPARE(::chmod(QFile::encodeName(PasswordCryptor::keyDirectory()).constData(), 0755), 0);

    account.password = QStringLiteral("second");
    account.host = QStringLiteral("changed.example.org");
    QString error;
    // A password that cannot be encrypted makes save() return false, yet the old encrypted value
    // stays: neither cleared nor replaced by plain text.
    QVERIFY(!MailSettingsStore::save(account, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("mail/encryptedPassword")).toString(), stored);
    // The other fields are saved all the same.
    QCOMPARE(QSettings().value(QStringLiteral("mail/host")).toString(), QStringLiteral("changed.example.org"));

    // The folder is still at 0755, so reading is refused as well: load() reports an error and
    // gives an empty password although one is stored.
    const MailAccountSettings loaded = MailSettingsStore::load(&error);
    QVERIFY(!error.isEmpty());
    QVERIFY(loaded.password.isEmpty());
}

void TestMailSettingsStore::lastSeenUidIsSeparate()
{
    QCOMPARE(MailSettingsStore::lastSeenUid(), quint64(0));
    // 2^40 + 7 does not fit in 32 bits, so a store that narrowed the UID would return 7.
    const quint64 big = (quint64(1) << 40) + 7;
    MailSettingsStore::setLastSeenUid(big);
    QCOMPARE(MailSettingsStore::lastSeenUid(), big);
    MailAccountSettings account;
    // The default account carries a lastSeenUid of 0; writing that field in save() would reset the
    // position.
    QVERIFY(MailSettingsStore::save(account));
    QCOMPARE(MailSettingsStore::lastSeenUid(), big);

    QCOMPARE(MailSettingsStore::uidValidity(), quint64(0));
    // One more than the UID, so that mixing up the two keys would show.
    MailSettingsStore::setUidValidity(big + 1);
    QVERIFY(MailSettingsStore::save(account));
    QCOMPARE(MailSettingsStore::uidValidity(), big + 1);
    QCOMPARE(MailSettingsStore::lastSeenUid(), big);
}

MEROVAN_TEST_GUILESS_MAIN(TestMailSettingsStore)
#include "tst_mailsettingsstore.moc"
