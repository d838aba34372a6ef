// The real program stopped by SIGTERM while its mail sync waits for a server that has stopped
// answering: it drops the connection and ends, and holds the mail staging folder until then.
#include "teststart.h"
#include "appfolders.h"
#include "applogger.h"
#include "mailaccountsettings.h"
#include "mailsettingsstore.h"
#include "scriptedimapserver.h"
#include "testcertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

QByteArray readLog(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether another process could take the lock now: flock exits with 1 when it cannot.
int tryLockElsewhere(const QString &lock)
{
    return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")});
}

} // namespace

class TestQuitDuringMailSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sigtermDropsTheStuckConnection();
};

void TestQuitDuringMailSync::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

void TestQuitDuringMailSync::sigtermDropsTheStuckConnection()
{
    if (::geteuid() != 0)
        QSKIP("the program connects to the standard IMAP port 143, which needs root to listen on");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificates certificates;
    QString error;
    QVERIFY2(certificates.create(dir.path(), &error), qPrintable(error));

    // A loopback address of this run's own; the server takes the connection and never greets.
    const QString address = QStringLiteral("127.0.0.%1").arg(10 + ::getpid() % 240);
    ScriptedImapServer server(certificates);
    QVERIFY(server.start({}, QHostAddress(address), 143));

    // The account, stored in this test's home, which the program shares: polling on, STARTTLS.
    MailAccountSettings account;
    account.login = QStringLiteral("merovan");
    account.password = QStringLiteral("secret");
    account.host = address;
    account.setSecurityMode(MailAccountSettings::SecurityStartTls);
    account.autoSyncEnabled = true;
    account.autoSyncIntervalSeconds = 300;
    QVERIFY(MailSettingsStore::save(account));
    const QString stagingLock = QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports.lock");

    const QString exeDir = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QFile::copy(QStringLiteral(MEROVAN_EXE), exeDir + QStringLiteral("/merovan")));
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exeDir + QStringLiteral("/merovan"), {});
    QVERIFY(app.waitForStarted(10000));
    // The start-up's automatic sync connects and waits for the greeting.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasClient(), 20000);
    QCOMPARE(tryLockElsewhere(stagingLock), 1);

    ::kill(pid_t(app.processId()), SIGTERM);
    // The connection closes long before the server's own 15 s wait for a line would end.
    QVERIFY(server.waitFinished(8000));
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    // Held until the process had ended, free after it.
    QCOMPARE(tryLockElsewhere(stagingLock), 0);

    const QByteArray log = readLog(AppLogger::logDirectory() + QStringLiteral("/merovan.log"));
    const qsizetype canceled = log.indexOf("Mail sync canceled at shutdown");
    const qsizetype ended = log.indexOf("Mail sync ended before shutdown");
    QVERIFY2(canceled >= 0 && ended > canceled, log.constData());
    QVERIFY(log.indexOf("Application shutdown 0") > ended);
}

MEROVAN_TEST_GUILESS_MAIN(TestQuitDuringMailSync)
#include "tst_quitduringmailsync.moc"
