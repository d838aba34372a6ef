// Two running instances and the mail staging folder: only the instance that holds the folder
// downloads into it and files from it, and it holds it until its process has ended. And a quit
// while the mail server has stopped answering.
#include "teststart.h"
#include "appfolders.h"
#include "capturedlog.h"
#include "gsmreaddatabuilder.h"
#include "imapsyncservice.h"
#include "mailaccountsettings.h"
#include "mailsettingsstore.h"
#include "mailsyncscheduler.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "scriptedimapserver.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Whether another process could take the lock now: flock exits with 1 when it cannot.
int tryLockElsewhere(const QString &lock)
{
    return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("true")});
}

} // namespace

class TstMainWindowMailStaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void anotherInstanceKeepsTheFolder();
    // Last: the application quits.
    void quitDropsAConnectionThatStoppedAnswering();

private:
    MainWindowFixture m_fixture;
};

void TstMainWindowMailStaging::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowMailStaging::anotherInstanceKeepsTheFolder()
{
    QVERIFY(m_fixture.setUp());
    const QString staging = QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports");
    QVERIFY(QDir().mkpath(staging));
    const QString lock = staging + QStringLiteral(".lock");

    // A mailed measurement that never reached the project.
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 0, 0));
    GsmReadDataBuilder header;
    header.place(1, QStringLiteral("Hall")).channel(1, QStringLiteral("Pump")).deviceDateTime(2024, 3, 4, 10, 0, 0);
    MeasurementStreamBuilder stream;
    stream.start(start).ramp(10, 1500, 3).end(start.addSecs(10));
    QVERIFY(header.writeVek(staging + QStringLiteral("/mailed.vek"), stream.data()));
    const QString bin = m_fixture.project() + QStringLiteral("/1 (Hall)/Channel 1 (Pump)/Data - 04-03-2024_10-00-00.bin");

    MailAccountSettings account;
    account.login = QStringLiteral("merovan");
    account.password = QStringLiteral("secret");
    account.host = QStringLiteral("mail.invalid");
    QVERIFY(MailSettingsStore::save(account));

    // Another instance, still running (or still quitting), holds the folder.
    QProcess other;
    other.start(QStringLiteral("flock"), {QStringLiteral("-x"), lock, QStringLiteral("cat")});
    QVERIFY(other.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(tryLockElsewhere(lock), 1, 10000);

    CapturedLog log("merovan.file");
    auto window = MainWindowFixture::openWindow();
    QVERIFY(window);
    // The start-up step leaves the folder alone, and so does a sync asked for.
    const auto leftAlone = [&log, &staging] {
        for (const QString &message : log.messages()) {
            if (message.startsWith(QLatin1String("Mail staging import left to another running instance")) && message.contains(staging))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(leftAlone(), 10000);
    QVERIFY(!QFileInfo::exists(bin));
    window->startMailSync(false);
    QVERIFY(!window->mailSyncScheduler()->isBusy());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Another running instance fetches the mail."));

    // Once it has ended the folder is this instance's, until this process ends.
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    window->importMailStagingOnStartup();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Recovered mail imports on startup: 1."));
    QVERIFY(QFileInfo::exists(bin));
    QCOMPARE(tryLockElsewhere(lock), 1);

    window.reset();
    m_fixture.tearDown();
}

void TstMainWindowMailStaging::quitDropsAConnectionThatStoppedAnswering()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificates certificates;
    QString error;
    QVERIFY2(certificates.create(dir.path(), &error), qPrintable(error));
    TestCertificates::trustInProcess(certificates.ca());
    // The server greets, reads the login and then says nothing; its own wait for the next line
    // gives up after 15 s, as the program's read would without a quit.
    ScriptedImapServer server(certificates);
    QVERIFY(server.start({ScriptedImapServer::startTls(), ScriptedImapServer::send("* OK ready\r\n"),
                          ScriptedImapServer::readLine()}));

    QVERIFY(m_fixture.setUp());
    const QString staging = QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports");
    MailAccountSettings account;
    account.login = QStringLiteral("merovan");
    account.password = QStringLiteral("secret");
    account.host = QStringLiteral("127.0.0.1");
    QVERIFY(MailSettingsStore::save(account));
    auto window = MainWindowFixture::openWindow();
    QVERIFY(window);
    // The account's port is the standard one: the sync is pointed at the server's.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    window->mailSyncScheduler()->setSynchronizer(
        [port = server.port(), ended](const MailAccountSettings &stored, const std::function<bool()> &canceled) {
            MailAccountSettings settings = stored;
            settings.port = port;
            const SyncResult result = ImapSyncService::synchronize(settings, canceled);
            *ended = true;
            return result;
        });
    window->startMailSync(false);
    QVERIFY(window->mailSyncScheduler()->isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), 1, 10000);

    // What SIGTERM or the window's close lead to once the event loop has ended.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QVERIFY(*ended);
    // The connection is gone long before the server's own 15 s, and no LOGOUT was waited for.
    QVERIFY(server.waitFinished(5000));
    QCOMPARE(server.received().size(), 1);
    // The staging folder stays this process's while it is still there.
    QCOMPARE(tryLockElsewhere(staging + QStringLiteral(".lock")), 1);

    window.reset();
    m_fixture.tearDown();
}

MEROVAN_TEST_MAIN(TstMainWindowMailStaging)
#include "tst_mainwindow_mailstaging.moc"
