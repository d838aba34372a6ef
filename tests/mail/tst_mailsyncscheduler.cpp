// The mail sync scheduling with the sync itself replaced: what the status bar, the summary box
// and the settings get from each kind of result, the polling timer and the one-at-a-time guard.
#include "teststart.h"
#include "applogger.h"
#include "capturedlog.h"
#include "imapsyncservice.h"
#include "mailsettingsstore.h"
#include "mailsyncscheduler.h"
#include "mainsettings.h"
#include "operationgate.h"
#include "scriptedimapserver.h"
#include "testcertificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <atomic>
#include <memory>
#include <optional>

using ImapScript = QList<ScriptedImapServer::Step>;
// Lets a whole server script travel through QVariant, which is how Qt Test keeps the columns of a
// data table.
Q_DECLARE_METATYPE(ImapScript)

namespace {
// No test here creates files under this path; it is handed through the hooks and compared as text.
const QString kStaging = QStringLiteral("/staging/mail-imports");

// What the replaced import hook reports back. The tests fill it before the sync starts, and the
// name lists become the details of the summary box.
struct ImportAnswer {
    int imported = 0;
    int updated = 0;
    QStringList errors;
    QStringList importedNames;
    QStringList updatedNames;
};

struct Status {
    QString text;
    int ms = 0;
};
} // namespace

// Each test builds a scheduler whose hooks write into the members below, gives it a synchronizer
// function in place of the network, starts it and waits for syncFinished. The synchronizer runs on
// a worker thread, while the import, status and summary hooks are checked from the test's thread
// afterwards. The two quit tests instead end the sync through the application's aboutToQuit
// signal.
class TstMailSyncScheduler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void evaluatesTheResult_data();
    void evaluatesTheResult();
    void germanStatusIsOneLanguage_data();
    void germanStatusIsOneLanguage();
    void failureKeepsThePosition();
    void taskGetsItsOwnCopy();
    void pollingTimer_data();
    void pollingTimer();
    void incompleteSettings();
    void undecryptablePassword();
    void oneAtATime();
    void resultWaitsForOtherOperation();
    void quitCancelsTheSyncAndWaitsForIt();
    void quitDropsAConnectionThatStoppedAnswering_data();
    void quitDropsAConnectionThatStoppedAnswering();

private:
    std::unique_ptr<MailSyncScheduler> makeScheduler();
    void storeAccount(bool polling, int interval);

    QList<Status> m_statuses;
    QList<MailSyncSummary> m_summaries;
    QStringList m_importedFiles;
    int m_importCalls = 0;
    ImportAnswer m_answer;
    // Called from inside the summary hook, at the point where the user would still have the box
    // open, so a test can try things while the scheduler is busy with a result.
    std::function<void()> m_duringSummary;
    // Called inside the import hook, before it hands back its answer, to look at what has been
    // stored by then.
    std::function<void()> m_duringImport;
    // Not owned. It has to be set before makeScheduler(), which installs the whenIdle hook just
    // when this is not null.
    OperationGate *m_gate = nullptr;
    // Holds the certificates made once in initTestCase() and the download directories of the
    // dropped-connection test.
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

void TstMailSyncScheduler::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_certificates.create(m_dir.path(), &error), qPrintable(error));
    // Makes the test authority trusted for this process, so that the real IMAP client can complete
    // TLS with the scripted server.
    TestCertificates::trustInProcess(m_certificates.ca());
}

void TstMailSyncScheduler::init()
{
    // The store is shared by the whole process, so an account or position left by one test would
    // otherwise decide whether the next one starts a sync.
    mainSettingsStore().clear();
    m_statuses.clear();
    m_summaries.clear();
    m_importedFiles.clear();
    m_importCalls = 0;
    m_answer = {};
    m_duringSummary = {};
    m_duringImport = {};
    // The gate is a local variable of the test that uses it, so the pointer must not outlive that
    // test.
    m_gate = nullptr;
}

void TstMailSyncScheduler::cleanup()
{
    // A check that fails returns from its test at once, possibly with a sync still running;
    // waiting here keeps such a task from reaching into the next test.
    QThreadPool::globalInstance()->waitForDone();
}

// Builds a scheduler with recording hooks and wires it up. Anything that shapes the hooks, namely
// m_gate, must be set before the call; m_answer and the two callbacks are read when the hooks run
// and may be set later.
std::unique_ptr<MailSyncScheduler> TstMailSyncScheduler::makeScheduler()
{
    MailSyncScheduler::Hooks hooks;
    hooks.stagingDirectory = [] { return kStaging; };
    hooks.importFiles = [this](const QStringList &files, QStringList *errors, int *updatedCount,
                               QStringList *importedNames, QStringList *updatedNames) {
        ++m_importCalls;
        m_importedFiles = files;
        if (m_duringImport)
            m_duringImport();
        *errors += m_answer.errors;
        *updatedCount = m_answer.updated;
        *importedNames += m_answer.importedNames;
        *updatedNames += m_answer.updatedNames;
        // Newly imported files are counted by the return value, replaced ones through
        // updatedCount, so the two numbers stay apart in the status and the box.
        return m_answer.imported;
    };
    hooks.showStatus = [this](const QString &text, int ms) { m_statuses.append({text, ms}); };
    hooks.showSummary = [this](const MailSyncSummary &summary) {
        m_summaries.append(summary);
        if (m_duringSummary)
            m_duringSummary();
    };
    // Without a gate the hook stays unset and results are dealt with as soon as they arrive. With
    // one, the result is handed to runAfter() and waits for the running operation.
    if (m_gate)
        hooks.whenIdle = [gate = m_gate](std::function<void()> fn) { gate->runAfter(QStringLiteral("mail"), fn); };
    auto scheduler = std::make_unique<MailSyncScheduler>(hooks);
    // The two connections are made here, outside the scheduler: the end of the task leads to
    // onSyncFinished(), and a timer tick is an automatic start. With the scheduler as context
    // object they end together with it.
    connect(&scheduler->watcher(), &QFutureWatcher<SyncResult>::finished, scheduler.get(),
            &MailSyncScheduler::onSyncFinished);
    // Captures the plain pointer, which stays valid when the unique_ptr is moved out to the
    // caller.
    connect(&scheduler->timer(), &QTimer::timeout, scheduler.get(), [s = scheduler.get()] { s->start(true); });
    return scheduler;
}

// Saves a complete account through the real store, so a scheduler finds host, login and password.
// Tests that need an incomplete one overwrite a single key afterwards.
void TstMailSyncScheduler::storeAccount(bool polling, int interval)
{
    MailAccountSettings account;
    account.login = QStringLiteral("merovan");
    account.password = QStringLiteral("secret");
    account.host = QStringLiteral("mail.example.org");
    account.autoSyncEnabled = polling;
    account.autoSyncIntervalSeconds = interval;
    QVERIFY(MailSettingsStore::save(account));
}

void TstMailSyncScheduler::evaluatesTheResult_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("downloaded");
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("updated");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QString>("status");
    // Empty: no box.
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("details");

    const QStringList two{"/staging/mail-imports/a.vek", "/staging/mail-imports/b.vek"};
    const QString noProject = QStringLiteral("No project selected for mail import.");
    // Both the status and the box are built from the counts: 2 downloaded and 2 imported give an
    // extra sentence each in the status, and the details list the names under "Imported:" with a
    // closing line break.
    QTest::newRow("two new") << false << "Downloaded 2 .vek file(s)." << two << 2 << 0 << QStringList()
                             << "Downloaded 2 .vek file(s). Imported into project: 2. Files were downloaded to "
                                    + kStaging + "."
                             << "Downloaded: 2\nImported: 2\nUpdated existing: 0\nErrors: 0" << false
                             << "Imported:\na.vek\nb.vek\n";
    // A replaced file counts as updated, not imported. The status then has no sentence about the
    // staging folder, unlike the other rows with downloads.
    QTest::newRow("one replaced") << true << "Downloaded 1 .vek file(s)." << two.mid(0, 1) << 0 << 1 << QStringList()
                                  << "Downloaded 1 .vek file(s). Updated existing measurements: 1."
                                  << "Downloaded: 1\nImported: 0\nUpdated existing: 1\nErrors: 0" << false
                                  << "Updated:\na.vek\n";
    // A poll that found nothing leaves a status text but opens no box, so regular polling does not
    // interrupt the user.
    QTest::newRow("nothing new") << true << "No new .vek attachments found." << QStringList() << 0 << 0
                                 << QStringList() << "No new .vek attachments found." << QString() << false << QString();
    // One file came down and was neither imported nor refused with an error. The box still appears
    // because of the download, without a warning and with empty details.
    QTest::newRow("kept with No") << false << "Downloaded 1 .vek file(s)." << two.mid(0, 1) << 0 << 0 << QStringList()
                                  << "Downloaded 1 .vek file(s). Files were downloaded to " + kStaging + "."
                                  << "Downloaded: 1\nImported: 0\nUpdated existing: 0\nErrors: 0" << false << QString();
    // One error is enough to turn the box into a warning, even with a successful import beside it.
    // The sections are separated by an empty line, and the error section ends without a line
    // break.
    QTest::newRow("imported and failed") << false << "Downloaded 2 .vek file(s)." << two << 1 << 0
                                         << QStringList{"Failed to read downloaded VEK: /staging/mail-imports/b.vek"}
                                         << "Downloaded 2 .vek file(s). Imported into project: 1. Files were "
                                                "downloaded to " + kStaging + "."
                                         << "Downloaded: 2\nImported: 1\nUpdated existing: 0\nErrors: 1" << true
                                         << "Imported:\na.vek\n\nErrors:\nFailed to read downloaded VEK: "
                                            "/staging/mail-imports/b.vek";
    // Differs from the next row in who asked: for a manual start, the missing project opens a
    // warning box even with nothing downloaded.
    QTest::newRow("no project, asked for") << false << "No new .vek attachments found." << QStringList() << 0 << 0
                                           << QStringList{noProject} << "No new .vek attachments found."
                                           << "Downloaded: 0\nImported: 0\nUpdated existing: 0\nErrors: 1" << true
                                           << "Errors:\n" + noProject;
    // The same outcome from the timer opens no box; the error is added to the status text instead,
    // or it would be lost.
    QTest::newRow("no project, poll with nothing") << true << "No new .vek attachments found." << QStringList() << 0
                                                   << 0 << QStringList{noProject}
                                                   << "No new .vek attachments found. " + noProject << QString()
                                                   << false << QString();
    // With files waiting in the staging folder, even a poll opens the warning box, and the status
    // names the folder rather than the error.
    QTest::newRow("no project, poll with files") << true << "Downloaded 2 .vek file(s)." << two << 0 << 0
                                                 << QStringList{noProject}
                                                 << "Downloaded 2 .vek file(s). Files were downloaded to " + kStaging + "."
                                                 << "Downloaded: 2\nImported: 0\nUpdated existing: 0\nErrors: 1" << true
                                                 << "Errors:\n" + noProject;
}

void TstMailSyncScheduler::evaluatesTheResult()
{
    QFETCH(bool, automatic);
    QFETCH(QString, message);
    QFETCH(QStringList, downloaded);
    QFETCH(int, imported);
    QFETCH(int, updated);
    QFETCH(QStringList, errors);
    QFETCH(QString, status);
    QFETCH(QString, boxText);
    QFETCH(bool, warning);
    QFETCH(QString, details);

    storeAccount(true, 300);
    // An older position than the 57 that the sync reports, so each later reading of 57 proves a
    // write.
    MailSettingsStore::setLastSeenUid(40);
    auto scheduler = makeScheduler();
    scheduler->configure();
    m_answer.imported = imported;
    m_answer.updated = updated;
    m_answer.errors = errors;
    // Takes the bare file name after the last slash. With updated above 0 the names go to the
    // updated list, otherwise to the imported one.
    for (const QString &file : downloaded)
        (updated > 0 ? m_answer.updatedNames : m_answer.importedNames).append(file.section(QLatin1Char('/'), -1));
    // Cuts the names down to the number really imported: in "imported and failed", two downloads
    // with imported = 1 leave a.vek, and in the "kept" row nothing is left.
    m_answer.importedNames = m_answer.importedNames.mid(0, imported);
    quint64 storedAtImport = 0;
    m_duringImport = [&] { storedAtImport = MailSettingsStore::lastSeenUid(); };
    // Captures by value because the function runs on another thread; the UID and validity it
    // returns are what the checks below look for in the store.
    scheduler->setSynchronizer([=](const MailAccountSettings &) {
        SyncResult r;
        r.success = true;
        r.message = message;
        r.downloadedCount = int(downloaded.size());
        r.downloadedFiles = downloaded;
        r.lastSeenUid = 57;
        r.uidValidity = 9;
        return r;
    });
    // One expected warning for each import error, registered before the start; a missing one fails
    // the row.
    for (const QString &error : std::as_const(errors))
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Mail import error \"%1\"").arg(error)));
    // Created before start(), so that the signal cannot be missed.
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);
    scheduler->start(automatic);
    QVERIFY(finished.wait(10000));

    // The import runs once even when nothing was downloaded. The rows without files but with a
    // missing project depend on this, since that error comes from the import.
    QCOMPARE(m_importCalls, 1);
    QCOMPARE(m_importedFiles, downloaded);
    // Stored before the import.
    QCOMPARE(storedAtImport, quint64(57));
    QCOMPARE(MailSettingsStore::lastSeenUid(), quint64(57));
    QCOMPARE(MailSettingsStore::uidValidity(), quint64(9));
    QCOMPARE(scheduler->lastSeenUid(), quint64(57));
    QCOMPARE(m_statuses.size(), 1);
    QCOMPARE(m_statuses.at(0).text, status);
    QCOMPARE(m_statuses.at(0).ms, 8000);
    if (boxText.isEmpty()) {
        QCOMPARE(m_summaries.size(), 0);
        return;
    }
    QCOMPARE(m_summaries.size(), 1);
    QCOMPARE(m_summaries.at(0).title, QStringLiteral("Mail import finished"));
    QCOMPARE(m_summaries.at(0).text, boxText);
    QCOMPARE(m_summaries.at(0).warning, warning);
    QCOMPARE(m_summaries.at(0).details, details);
}

void TstMailSyncScheduler::germanStatusIsOneLanguage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("downloaded");
    QTest::addColumn<int>("imported");
    QTest::addColumn<QString>("status");
    // The synchronizer's message stays English, as in the other tests; the scheduler has to turn
    // it into German, number included, before adding its own translated sentences.
    QTest::newRow("two new") << "Downloaded 2 .vek file(s)." << 2 << 2
                             << "2 .vek-Datei(en) heruntergeladen. In das Projekt importiert: 2. Die Dateien wurden nach "
                                    + kStaging + " heruntergeladen.";
    QTest::newRow("nothing new") << "No new .vek attachments found." << 0 << 0
                                 << "Keine neuen .vek-Anhänge gefunden.";
    QTest::newRow("scanned") << "Messages scanned, but no .vek attachments were found." << 0 << 0
                             << "Nachrichten durchsucht, aber keine .vek-Anhänge gefunden.";
}

void TstMailSyncScheduler::germanStatusIsOneLanguage()
{
    // The status line of a German window reads in German from its start to its end.
    QFETCH(QString, message);
    QFETCH(int, downloaded);
    QFETCH(int, imported);
    QFETCH(QString, status);

    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    // Installed before the scheduler is made and before the sync runs, so every text of this run
    // is looked up with it in place.
    QCoreApplication::installTranslator(&translator);
    storeAccount(true, 300);
    auto scheduler = makeScheduler();
    scheduler->configure();
    m_answer.imported = imported;
    QStringList files;
    for (int i = 0; i < downloaded; ++i)
        files << QStringLiteral("/staging/mail-imports/%1.vek").arg(i);
    m_answer.importedNames = files;
    scheduler->setSynchronizer([=](const MailAccountSettings &) {
        SyncResult r;
        r.success = true;
        r.message = message;
        r.downloadedCount = downloaded;
        r.downloadedFiles = files;
        r.lastSeenUid = 57;
        return r;
    });
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);
    scheduler->start(true);
    // The result is kept rather than checked at once, so that the translator is removed on a
    // timeout too and the checks run without it.
    const bool done = finished.wait(10000);
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(done);
    QCOMPARE(m_statuses.size(), 1);
    QCOMPARE(m_statuses.at(0).text, status);
}

// A failed sync must not import anything, open a box or move the position; the user gets the
// reason in the status line and the log gets a warning.
void TstMailSyncScheduler::failureKeepsThePosition()
{
    storeAccount(false, 300);
    MailSettingsStore::setLastSeenUid(40);
    auto scheduler = makeScheduler();
    scheduler->configure();
    scheduler->setSynchronizer([](const MailAccountSettings &settings) {
        SyncResult r;
        r.message = QStringLiteral("IMAP login failed: A0001 NO [AUTHENTICATIONFAILED] Authentication failed.");
        r.lastSeenUid = settings.lastSeenUid;
        // The failed result carries a downloaded file on purpose: success alone decides, so the
        // import count below must still be 0.
        r.downloadedCount = 1;
        r.downloadedFiles = {QStringLiteral("/staging/mail-imports/a.vek")};
        return r;
    });
    QTest::ignoreMessage(QtWarningMsg, "Mail sync failed error \"IMAP login failed: A0001 NO [AUTHENTICATIONFAILED] "
                                       "Authentication failed.\"");
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);
    scheduler->start(false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(m_importCalls, 0);
    QCOMPARE(m_summaries.size(), 0);
    QCOMPARE(m_statuses.size(), 1);
    QCOMPARE(m_statuses.at(0).text,
             QStringLiteral("Mail sync failed: IMAP login failed: A0001 NO [AUTHENTICATIONFAILED] Authentication failed."));
    QCOMPARE(m_statuses.at(0).ms, 8000);
    // Keeping 40 means the next sync begins at the same place and no message is skipped.
    QCOMPARE(MailSettingsStore::lastSeenUid(), quint64(40));
    QCOMPARE(scheduler->lastSeenUid(), quint64(40));
}

// Shows what the task receives: settings put together at the start, on another thread, with the
// port derived from the mode and the position remembered by the scheduler.
void TstMailSyncScheduler::taskGetsItsOwnCopy()
{
    storeAccount(false, 300);
    // Writes just the mode, so the port 143 seen by the task must have been derived from it while
    // loading.
    mainSettingsStore().setValue(MailSettingsStore::securityModeKey(), 1);
    MailSettingsStore::setLastSeenUid(12);
    MailSettingsStore::setUidValidity(77);
    auto scheduler = makeScheduler();
    scheduler->configure();
    // Written by the worker and read after finished.wait(), when the task is over, so it needs no
    // lock.
    std::optional<MailAccountSettings> seen;
    std::atomic<bool> onPool {false};
    QThread *gui = QThread::currentThread();
    scheduler->setSynchronizer([&](const MailAccountSettings &settings) {
        seen = settings;
        onPool = QThread::currentThread() != gui;
        SyncResult r;
        r.success = true;
        r.message = QStringLiteral("No new .vek attachments found.");
        // Returns the position it was given. The stored value therefore goes from 12 to 99 by the
        // test's own write and back to 12 when the result is handled.
        r.lastSeenUid = settings.lastSeenUid;
        r.uidValidity = settings.uidValidity;
        return r;
    });
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);
    // The stored position is read by configure(), not at the start.
    MailSettingsStore::setLastSeenUid(99);
    scheduler->start(false);
    QVERIFY(finished.wait(10000));
    QVERIFY(seen);
    QVERIFY(onPool);
    QCOMPARE(seen->login, QStringLiteral("merovan"));
    QCOMPARE(seen->password, QStringLiteral("secret"));
    QCOMPARE(seen->host, QStringLiteral("mail.example.org"));
    QCOMPARE(seen->securityMode, 1);
    QCOMPARE(seen->port, 143);
    QCOMPARE(seen->downloadDirectory, kStaging);
    QCOMPARE(seen->lastSeenUid, quint64(12));
    QCOMPARE(seen->uidValidity, quint64(77));
    // Written again after every success.
    QCOMPARE(MailSettingsStore::lastSeenUid(), quint64(12));
}

void TstMailSyncScheduler::pollingTimer_data()
{
    QTest::addColumn<bool>("polling");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("timerMs"); // 0: stopped
    QTest::newRow("off") << false << 300 << true << 0;
    QTest::newRow("300 s") << true << 300 << true << 300000;
    // Intervals below one second are raised to 1000 ms here, since a QTimer with interval 0 would
    // fire on every pass of the event loop.
    QTest::newRow("0 s") << true << 0 << true << 1000;
    QTest::newRow("negative") << true << -5 << true << 1000;
    QTest::newRow("1 s") << true << 1 << true << 1000;
    // The milliseconds must fit an int: 2147483647 / 1000 is 2147483 whole seconds, which gives
    // 2147483000 ms. Multiplying the stored seconds directly would overflow.
    QTest::newRow("too large for the timer") << true << std::numeric_limits<int>::max() << true
                                             << (std::numeric_limits<int>::max() / 1000) * 1000;
    // Polling is switched on, but without a host there is nothing to connect to, so the timer must
    // not run.
    QTest::newRow("on but incomplete") << true << 300 << false << 0;
}

void TstMailSyncScheduler::pollingTimer()
{
    QFETCH(bool, polling);
    QFETCH(int, interval);
    QFETCH(bool, complete);
    QFETCH(int, timerMs);
    storeAccount(polling, interval);
    // A host of blanks is trimmed to an empty one on loading, so the account counts as incomplete
    // although the key exists.
    if (!complete)
        mainSettingsStore().setValue(MailSettingsStore::hostKey(), QStringLiteral("  "));
    auto scheduler = makeScheduler();
    scheduler->configure();
    QCOMPARE(scheduler->timer().isActive(), timerMs != 0);
    if (timerMs != 0) {
        QCOMPARE(scheduler->timer().interval(), timerMs);
        // Polling has to repeat; a single-shot timer would stop after its first sync.
        QVERIFY(!scheduler->timer().isSingleShot());
    }
    // Saving with polling off stops it again.
    mainSettingsStore().setValue(MailSettingsStore::autoSyncEnabledKey(), false);
    scheduler->configure();
    QVERIFY(!scheduler->timer().isActive());
}

void TstMailSyncScheduler::incompleteSettings()
{
    // configure() is not called before the first starts, which shows that start() judges the
    // stored settings for itself.
    auto scheduler = makeScheduler();
    int runs = 0;
    scheduler->setSynchronizer([&](const MailAccountSettings &) {
        ++runs;
        return SyncResult();
    });
    // Nothing stored: an automatic start is silent, one asked for says why.
    scheduler->start(true);
    QVERIFY(!scheduler->isBusy());
    QCOMPARE(m_statuses.size(), 0);
    scheduler->start(false);
    QVERIFY(!scheduler->isBusy());
    QCOMPARE(m_statuses.size(), 1);
    QCOMPARE(m_statuses.at(0).text, QStringLiteral("Mail settings are incomplete. Fill host, login and password first."));
    QCOMPARE(m_statuses.at(0).ms, 5000);

    // Complete, but polling off: the automatic start does nothing.
    storeAccount(false, 300);
    scheduler->configure();
    scheduler->start(true);
    QVERIFY(!scheduler->isBusy());
    QCOMPARE(m_statuses.size(), 1);
    // Covers all three starts: the synchronizer was never reached, neither for the incomplete
    // account nor with polling off.
    QCOMPARE(runs, 0);
}

void TstMailSyncScheduler::undecryptablePassword()
{
    storeAccount(true, 300);
    // Replaces the encrypted value with text that cannot be decrypted, while host and login stay
    // valid. The account must then be treated like one without a password.
    mainSettingsStore().setValue(MailSettingsStore::encryptedPasswordKey(), QStringLiteral("!!!!"));
    auto scheduler = makeScheduler();
    // One ignoreMessage() covers one message, so it is repeated before each of the four calls that
    // read the settings. The \S asks for a reason after the colon.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mail password decrypt failed: \\S")));
    QCOMPARE(scheduler->currentMailSettings().password, QString());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mail password decrypt failed: ")));
    scheduler->configure();
    QVERIFY(!scheduler->timer().isActive());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mail password decrypt failed: ")));
    // Polling is on, yet the automatic start shows nothing in the status bar; the log warning is
    // the only trace. The manual start below shows the usual text for incomplete settings.
    scheduler->start(true);
    QCOMPARE(m_statuses.size(), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mail password decrypt failed: ")));
    scheduler->start(false);
    QVERIFY(!scheduler->isBusy());
    QCOMPARE(m_statuses.size(), 1);
    QCOMPARE(m_statuses.at(0).text, QStringLiteral("Mail settings are incomplete. Fill host, login and password first."));
}

void TstMailSyncScheduler::oneAtATime()
{
    storeAccount(true, 300);
    auto scheduler = makeScheduler();
    scheduler->configure();
    // Holds the worker inside the synchronizer until the test releases it, so the "still running"
    // state lasts as long as the checks need it. Each run takes one release.
    QSemaphore release;
    std::atomic<int> runs {0};
    scheduler->setSynchronizer([&](const MailAccountSettings &) {
        ++runs;
        release.acquire();
        SyncResult r;
        r.success = true;
        r.message = QStringLiteral("Downloaded 1 .vek file(s).");
        r.downloadedCount = 1;
        r.downloadedFiles = {QStringLiteral("/staging/mail-imports/a.vek")};
        return r;
    });
    m_answer.errors = {QStringLiteral("No project selected for mail import.")};
    const MerovanTest::AllowWarnings importErrors(QRegularExpression(QStringLiteral("^Mail import error ")));
    // Counts the starts that were really carried out: a dropped start() emits nothing.
    QSignalSpy started(scheduler.get(), &MailSyncScheduler::syncStarted);
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);

    scheduler->start(true);
    QVERIFY(scheduler->isBusy());
    // While it runs, starts of either kind are dropped, not queued.
    scheduler->start(false);
    scheduler->start(true);
    QCOMPARE(started.size(), 1);

    // While its box is open, the timer's starts are dropped too.
    bool busyInBox = false;
    // Runs on the test's thread while the result is being handled. The worker has finished by
    // then, so isBusy() must also cover the time the box is open, or a second sync would begin
    // beneath it.
    m_duringSummary = [&] {
        busyInBox = scheduler->isBusy();
        scheduler->start(true);
        scheduler->start(false);
    };
    release.release();
    QVERIFY(finished.wait(10000));
    QVERIFY(busyInBox);
    QCOMPARE(started.size(), 1);
    // A queued start would show up here as a second run.
    QCOMPARE(runs.load(), 1);
    QCOMPARE(m_summaries.size(), 1);
    QVERIFY(!scheduler->isBusy());

    // Once it has been dealt with, the next start runs.
    m_duringSummary = {};
    scheduler->start(false);
    QCOMPARE(started.size(), 2);
    release.release();
    // wait() needs a further signal, so the one from the first run does not satisfy it.
    QVERIFY(finished.wait(10000));
    QCOMPARE(runs.load(), 2);
}

// The sync may run beside another operation, but its result must wait until that one ends. The
// test occupies the gate, lets the task finish and then frees the gate.
void TstMailSyncScheduler::resultWaitsForOtherOperation()
{
    storeAccount(false, 300);
    OperationGate gate;
    // Set before makeScheduler(), which decides at that moment whether the scheduler gets a
    // whenIdle hook.
    m_gate = &gate;
    auto scheduler = makeScheduler();
    scheduler->setSynchronizer([](const MailAccountSettings &) {
        SyncResult r;
        r.success = true;
        r.message = QStringLiteral("Downloaded 1 .vek file(s).");
        r.downloadedCount = 1;
        r.downloadedFiles = {QStringLiteral("/staging/mail-imports/a.vek")};
        r.lastSeenUid = 3;
        return r;
    });
    m_answer.imported = 1;
    m_answer.importedNames = {QStringLiteral("a.vek")};
    QVERIFY(gate.tryBegin(QStringLiteral("Merge")));
    // Watches the end of the worker task, which comes before syncFinished. onSyncFinished() was
    // connected earlier and Qt calls slots in connection order, so it has already run when this
    // spy counts, and the gate alone holds the import back.
    QSignalSpy taskDone(&scheduler->watcher(), &QFutureWatcher<SyncResult>::finished);
    QSignalSpy finished(scheduler.get(), &MailSyncScheduler::syncFinished);
    scheduler->start(false);
    QVERIFY(taskDone.wait(10000));
    // Nothing is filed inside the other operation; the next start waits as well.
    QCOMPARE(m_importCalls, 0);
    QVERIFY(scheduler->isBusy());
    scheduler->start(false);
    QCOMPARE(finished.size(), 0);

    // Ending the operation runs the waiting result before end() returns, which is why the checks
    // below follow without a wait.
    gate.end();
    QCOMPARE(m_importCalls, 1);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!scheduler->isBusy());
    QCOMPARE(m_summaries.size(), 1);
    QCOMPARE(MailSettingsStore::lastSeenUid(), quint64(3));
}

// A quit during a sync has to cancel it, wait for the worker and drop its result. The worker loops
// over three messages and asks before each whether it was canceled.
void TstMailSyncScheduler::quitCancelsTheSyncAndWaitsForIt()
{
    storeAccount(true, 300);
    auto scheduler = makeScheduler();
    scheduler->configure();
    QVERIFY(scheduler->timer().isActive());
    // Shared with the worker, which may outlive a failed check.
    struct Worker {
        QSemaphore inFirst;
        std::atomic<int> staged{0};
        std::atomic<bool> done{false};
    };
    const auto worker = std::make_shared<Worker>();
    // This form of synchronizer also gets a function that tells whether a cancel was requested; it
    // is called from the worker thread.
    scheduler->setSynchronizer([worker](const MailAccountSettings &, const std::function<bool()> &canceled) {
        SyncResult r;
        r.message = QStringLiteral("Downloaded 3 .vek file(s).");
        r.success = true;
        for (int uid = 1; uid <= 3; ++uid) {
            // Asked between messages, so the one in progress is finished: message 1 is staged, and
            // the check before message 2 ends the loop.
            if (canceled()) {
                r.success = false;
                r.message = QStringLiteral("Mail sync canceled.");
                break;
            }
            if (uid == 1) {
                // The quit comes while the first message is being fetched.
                worker->inFirst.release();
                // Bounds the wait, so a cancel that never arrives makes the checks fail instead of
                // hanging the test.
                const QDeadlineTimer deadline(10000);
                while (!canceled() && !deadline.hasExpired())
                    QThread::yieldCurrentThread();
            }
            ++worker->staged;
            qCInfo(logFile) << "staged" << uid;
        }
        // Set last, so that true means the worker has no more messages to stage.
        worker->done = true;
        return r;
    });
    // Collects the messages of this category in order, so the place of the worker's line between
    // the two shutdown lines can be checked.
    CapturedLog log("merovan.file");
    scheduler->start(false);
    QVERIFY(worker->inFirst.tryAcquire(1, 10000));

    // What the application emits once its event loop has been told to quit (SIGTERM, the
    // window closed), before it logs its shutdown and closes the log.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // Needs no wait: the signal is delivered directly, and the handler returns after the worker
    // has ended.
    QVERIFY(worker->done);
    QCOMPARE(worker->staged.load(), 1);
    // "staged 1" between the other two shows that the cancel came first and that the shutdown
    // really waited for the message in progress.
    QCOMPARE(log.messages(), (QStringList{QStringLiteral("Mail sync canceled at shutdown"), QStringLiteral("staged 1"),
                                          QStringLiteral("Mail sync ended before shutdown")}));
    QVERIFY(!scheduler->timer().isActive());

    // Its result is not dealt with, and nothing starts any more.
    QTRY_VERIFY_WITH_TIMEOUT(!scheduler->isBusy(), 10000);
    QCOMPARE(m_importCalls, 0);
    QVERIFY(m_statuses.isEmpty());
    // A manual start with a complete account would normally run; after the quit it has to be
    // refused.
    scheduler->start(false);
    QVERIFY(!scheduler->isBusy());
}

// Scripts for a server that goes silent at two points. linesBeforeSilence is the number of client
// lines the script reads, and tells the test when that point is reached.
void TstMailSyncScheduler::quitDropsAConnectionThatStoppedAnswering_data()
{
    using Server = ScriptedImapServer;
    QTest::addColumn<ImapScript>("script");
    QTest::addColumn<int>("linesBeforeSilence");

    const QList<Server::Step> greeted{Server::startTls(), Server::send("* OK ready\r\n")};
    // The server reads the login line and never replies, so the client is left waiting for an
    // answer.
    QTest::newRow("no answer to the login") << (greeted + QList<Server::Step>{Server::readLine()}) << 1;
    // Four client lines are read: login, select, search and fetch. The last reply announces 5000
    // bytes but sends a single header line, so the client is stuck inside the message body. The
    // fixed tags A0001 to A0003 must match the client's own numbering.
    QTest::newRow("message body stops halfway")
        << (greeted
            + QList<Server::Step>{Server::readLine(), Server::send("A0001 OK logged in\r\n"), Server::readLine(),
                                  Server::send("* 1 EXISTS\r\nA0002 OK [READ-WRITE] selected\r\n"), Server::readLine(),
                                  Server::send("* SEARCH 7\r\nA0003 OK done\r\n"), Server::readLine(),
                                  Server::send("* 1 FETCH (UID 7 BODY[] {5000}\r\nFrom: device\r\n")})
        << 4;
}

void TstMailSyncScheduler::quitDropsAConnectionThatStoppedAnswering()
{
    QFETCH(ImapScript, script);
    QFETCH(int, linesBeforeSilence);

    // The server takes the connection, plays its part and then says nothing; its own waits
    // give up after 15 s, as the program's read would without a quit.
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(script));
    storeAccount(false, 300);
    auto scheduler = makeScheduler();
    // Shared with the worker, which can still be running when a failed check has ended the test
    // function.
    struct Run {
        std::atomic<bool> done{false};
        QString message;
    };
    const auto run = std::make_shared<Run>();
    // The row's name is part of the path, so the two rows do not share a download directory.
    const QString staging = m_dir.filePath(QStringLiteral("staging-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    const quint16 port = server.port();
    // Runs the real IMAP client against the local server. The stored account is still needed,
    // because start() refuses incomplete settings; host, port and directory are replaced just for
    // this call.
    scheduler->setSynchronizer([run, staging, port](const MailAccountSettings &stored, const std::function<bool()> &canceled) {
        MailAccountSettings settings = stored;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.downloadDirectory = staging;
        const SyncResult result = ImapSyncService::synchronize(settings, canceled);
        run->message = result.message;
        // Set after the message, so a reader who sees done as true may read the text without a
        // lock.
        run->done = true;
        return result;
    });
    scheduler->start(false);
    // Waits until the server has read the last line of its script. Quitting earlier would cancel
    // during the exchange instead of during the silence.
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), linesBeforeSilence, 10000);

    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // As above, delivery is direct, so the blocked read must have been given up before the signal
    // call returned.
    QVERIFY(run->done);
    QCOMPARE(run->message, QStringLiteral("Mail sync canceled."));
    // The connection was dropped: the server's thread ends long before its own 15 s wait for
    // the next line would, and no LOGOUT came first.
    QVERIFY(server.waitFinished(5000));
    // The same count as before the quit: a LOGOUT sent on the way out would have added a line.
    QCOMPARE(server.received().size(), linesBeforeSilence);
    QVERIFY(!scheduler->timer().isActive());
}

MEROVAN_TEST_GUILESS_MAIN(TstMailSyncScheduler)
#include "tst_mailsyncscheduler.moc"
