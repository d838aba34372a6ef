// The whole mail road in the main window against a real IMAP server: Dovecot on free loopback
// ports, the mailed files imported into the checked project. The stored settings have no port
// (the mode gives 993 or 143); the record they give is sent to this run's server instead.
#include "teststart.h"
#include "appfolders.h"
#include "dovecotserver.h"
#include "gsmreaddatabuilder.h"
#include "imapsyncservice.h"
#include "mailsettingsstore.h"
#include "mailsyncscheduler.h"
#include "mainsettings.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "modalanswerer.h"
#include "projectfixture.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "settingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {
// Starts with a slash because it is appended straight to the project path. The numbers and names
// match what mailedVek() writes in the header, so an imported file is expected here.
const QString kChannel = QStringLiteral("/1 (Hall)/Channel 1 (Pump)");

// The time stamp of a measurement's file name: m_t0 gives "04-03-2024_10-00-00".
QString stampOf(const QDateTime &start)
{
    return start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
}

// A file that cannot be opened reads as empty, so a missing import shows up as a failed comparison
// with the mailed bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A .vek as a device of place 1 "Hall", channel 1 "Pump" mails it.
QByteArray mailedVek(const QDateTime &start, int samples, quint16 first)
{
    // The header carries the place, channel and device time, and the sample stream follows it
    // directly. The tests cut the result at byte 2386 to get the stream alone.
    GsmReadDataBuilder header;
    header.place(1, QStringLiteral("Hall"))
        .channel(1, QStringLiteral("Pump"))
        .deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                        start.time().minute(), start.time().second());
    MeasurementStreamBuilder stream;
    stream.start(start).ramp(samples, first, 3).end(start.addSecs(samples));
    return header.bytes() + stream.data();
}

// Builds a multipart message by hand: a short text part, then one base64 part for each name and
// content pair. Lines end in CRLF, as mail requires, and the blank line after a part's headers
// starts its body.
QByteArray messageWith(const QList<QPair<QString, QByteArray>> &attachments)
{
    QByteArray m = "From: Vek 1 <vek@example.org>\r\nTo: merovan@example.org\r\nSubject: data\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                   "--b1\r\nContent-Type: text/plain\r\n\r\nmeasurement\r\n";
    for (const auto &a : attachments) {
        m += "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"" + a.first.toUtf8() + "\"\r\n\r\n";
        const QByteArray encoded = a.second.toBase64();
        // MIME allows at most 76 characters in a base64 line. An encoded text of 100 characters
        // goes out as lines of 76 and 24, since mid() stops at the end of the data.
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            m += encoded.mid(i, 76) + "\r\n";
    }
    // The two dashes after the boundary close the message. The last data line already ended in
    // CRLF, so the boundary stands on a line of its own.
    return m + "--b1--\r\n";
}

// A copy of what a message box showed, so the tests can still check it once the box has been
// closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString details;
};

// Compares by folder key on both sides, so two spellings of a path that share a key count as the
// same path.
bool listsPath(const QStringList &paths, const QString &path)
{
    for (const QString &p : paths) {
        if (ProjectPaths::folderKey(p) == ProjectPaths::folderKey(path))
            return true;
    }
    return false;
}
} // namespace

// Each test function gets a new server and project from init(), stores an account, opens a window
// and follows the sync through signal spies, while a ModalAnswerer handles the boxes.
class TstMainWindowMailSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadsAndImports_data();
    void downloadsAndImports();
    void replacesThenFindsNothingNew();
    void wrongPassword();
    void pollingWithoutProject();
    void settingsDialogStartsSyncs();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow();
    // The account record as the settings give it, on the port of this run's server that
    // serves its standard port; a port of neither kind stays and finds no server.
    MailAccountSettings onThisServer(MailAccountSettings settings) const;
    // The defaults leave polling off, so a test that passes neither argument runs just the syncs
    // it starts itself.
    void storeAccount(int securityMode, const QString &password, bool polling = false, int interval = 300);
    // Records the next box and presses OK.
    void recordBox(ModalAnswerer &answerer, QList<SeenBox> *boxes);
    // The place where the import is expected to put a measurement. For m_t0 this is "/1
    // (Hall)/Channel 1 (Pump)/Data - 04-03-2024_10-00-00.bin" below the project.
    QString binOf(const QDateTime &start) const
    {
        return m_project + kChannel + QStringLiteral("/Data - ") + stampOf(start) + QStringLiteral(".bin");
    }

    // Replaced in init() for each test function, so the mailbox starts empty and the first message
    // appended gets UID 1, which the tests count on.
    std::unique_ptr<DovecotServer> m_server;
    MainWindowFixture m_fixture;
    QString m_address;
    QString m_project;
    // Two different starts give two file names, so the files of one message do not meet in the
    // project.
    const QDateTime m_t0 {QDate(2024, 3, 4), QTime(10, 0, 0)};
    const QDateTime m_t1 {QDate(2024, 3, 5), QTime(11, 30, 0)};
};

void TstMainWindowMailSync::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowMailSync::init()
{
    // The server comes up first, because its address goes into the stored account and its
    // certificate authority has to be trusted before a TLS connection is made.
    m_server = std::make_unique<DovecotServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    m_address = m_server->address();
    TestCertificates::trustInProcess(m_server->certificates().ca());

    QVERIFY(m_fixture.setUp());
    // The staging folder lies beside the data folder, not inside it. It is emptied because
    // pollingWithoutProject() leaves a file there that found no project, and a later test would
    // otherwise start with it.
    QDir(QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports")).removeRecursively();
    m_project = m_fixture.project();
}

void TstMainWindowMailSync::cleanup()
{
    // Pool tasks are waited for first, while the server and the project folder they may use still
    // exist.
    QThreadPool::globalInstance()->waitForDone();
    m_server.reset();
    m_fixture.tearDown();
}

// Takes the record by value and changes the port alone. The host is already right, since
// storeAccount() saved the address of this server.
MailAccountSettings TstMainWindowMailSync::onThisServer(MailAccountSettings settings) const
{
    if (settings.port == MailAccountSettings::kTlsPort)
        settings.port = m_server->tlsPort();
    else if (settings.port == MailAccountSettings::kStartTlsPort)
        settings.port = m_server->startTlsPort();
    return settings;
}

std::unique_ptr<MainWindow> TstMainWindowMailSync::makeLoadedWindow()
{
    MainWindowFixture::WindowOptions options;
    // Before the deferred start-up sync and the first poll.
    options.created = [this](MainWindow &window) {
        // The port is swapped at the moment of the call, so the stored settings and the scheduler
        // keep the standard one. The lambda reads m_server through this; the tests hold the window
        // in a local variable, which is gone before cleanup() resets the server.
        window.mailSyncScheduler()->setSynchronizer(
            [this](const MailAccountSettings &settings, const std::function<bool()> &canceled) {
                return ImapSyncService::synchronize(onThisServer(settings), canceled);
            });
    };
    return MainWindowFixture::openWindow(options);
}

// Saves the account where the window will read it, so it has to run before makeLoadedWindow().
void TstMainWindowMailSync::storeAccount(int securityMode, const QString &password, bool polling, int interval)
{
    MailAccountSettings account;
    account.login = DovecotServer::login();
    account.password = password;
    account.host = m_address;
    account.setSecurityMode(securityMode);
    account.autoSyncEnabled = polling;
    account.autoSyncIntervalSeconds = interval;
    QVERIFY(MailSettingsStore::save(account));
}

// Queues one step. A modal that is not a message box gives false, which leaves the step waiting
// for the next one. The list is filled later, while the event loop runs, so it has to live until
// then.
void TstMainWindowMailSync::recordBox(ModalAnswerer &answerer, QList<SeenBox> *boxes)
{
    answerer.act([boxes](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // Copied before the press, because the press closes the box.
        boxes->append({box->windowTitle(), box->text(), box->icon(), box->detailedText()});
        return ModalAnswerer::pressButton(box, QStringLiteral("OK"));
    });
}

void TstMainWindowMailSync::downloadsAndImports_data()
{
    QTest::addColumn<int>("securityMode");
    // The cast matters: QTest requires the streamed value to have exactly the column's type, and
    // an enum is not an int.
    QTest::newRow("TLS on 993") << int(MailAccountSettings::SecurityTls);
    QTest::newRow("STARTTLS on 143") << int(MailAccountSettings::SecurityStartTls);
}

void TstMainWindowMailSync::downloadsAndImports()
{
    QFETCH(int, securityMode);
    const QByteArray first = mailedVek(m_t0, 20, 1500);
    const QByteArray second = mailedVek(m_t1, 30, 2500);
    // One message with two attachments, so the download count of 2 and the last seen UID of 1
    // below differ on purpose.
    QVERIFY2(m_server->appendMessage(messageWith({{QStringLiteral("Data - first.vek"), first},
                                                  {QStringLiteral("second.vek"), second}})),
             qPrintable(m_server->error()));
    storeAccount(securityMode, DovecotServer::password());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MailSyncScheduler *scheduler = window->mailSyncScheduler();
    // Polling is off: neither the timer nor the start-up start runs.
    QVERIFY(!scheduler->timer().isActive());

    // The spies and the answer to the box are in place before the start, as messages and signals
    // sent earlier would be missed.
    QSignalSpy statuses(window->statusBar(), &QStatusBar::messageChanged);
    QSignalSpy finished(scheduler, &MailSyncScheduler::syncFinished);
    ModalAnswerer answerer;
    QList<SeenBox> boxes;
    recordBox(answerer, &boxes);
    window->startMailSync(false);
    // startMailSync() returns while the sync is still running. The wait below runs the event loop
    // in which it ends and its box is answered.
    QVERIFY(scheduler->isBusy());
    QVERIFY(finished.wait(30000));

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Mail import finished"));
    QCOMPARE(boxes.at(0).text, QStringLiteral("Downloaded: 2\nImported: 2\nUpdated existing: 0\nErrors: 0"));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Information);
    // The list shows the attachment names as mailed, while the project files are named after the
    // start of the measurement.
    QCOMPARE(boxes.at(0).details, QStringLiteral("Imported:\nData - first.vek\nsecond.vek\n"));
    const QString staging = window->mailStagingDirectory();
    QVERIFY(listsPath({staging}, QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports")));
    // The signal has one argument, so a recorded emission is a list of one string. Searching for
    // it allows other messages before or after.
    QVERIFY(statuses.contains(QVariantList{QStringLiteral("Downloaded 2 .vek file(s). Imported into project: 2. Files "
                                                          "were downloaded to %1.")
                                               .arg(staging)}));
    // The .bin must hold the stream alone, byte for byte, without the 2386 bytes of header in
    // front of it.
    QCOMPARE(readAll(binOf(m_t0)), first.mid(2386));
    QCOMPARE(readAll(binOf(m_t1)), second.mid(2386));
    // The UID counts messages, not files: both attachments came in message 1.
    QCOMPARE(mainSettingsStore().value(MailSettingsStore::lastSeenUidKey()).toULongLong(), quint64(1));
    // IMAP UIDs mean something only together with the mailbox's UIDVALIDITY, so the two are stored
    // side by side.
    QCOMPARE(mainSettingsStore().value(MailSettingsStore::uidValidityKey()).toULongLong(), m_server->uidValidity());
    // In the layout of the project, seen by the tree.
    QTRY_VERIFY_WITH_TIMEOUT(listsPath(window->getAllBinFiles(), binOf(m_t0))
                                 && listsPath(window->getAllBinFiles(), binOf(m_t1)),
                             20000);
}

void TstMainWindowMailSync::replacesThenFindsNothingNew()
{
    // Written before the window opens, with the place, channel and start of the mailed file, so
    // both lead to the same path. The mailed one has 40 samples from 3000 instead of 20, which
    // makes the two easy to tell apart.
    const QString bin = ProjectFixture::writeMeasurement(m_project + kChannel, m_t0, 20, QStringLiteral("Hall"),
                                                         QStringLiteral("Pump"));
    const QByteArray replacement = mailedVek(m_t0, 40, 3000);
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("again.vek"), replacement}})));
    storeAccount(MailAccountSettings::SecurityTls, DovecotServer::password());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MailSyncScheduler *scheduler = window->mailSyncScheduler();
    QSignalSpy statuses(window->statusBar(), &QStatusBar::messageChanged);
    QSignalSpy finished(scheduler, &MailSyncScheduler::syncFinished);
    ModalAnswerer answerer;
    // The steps are used in the order they are queued: the question about the existing measurement
    // comes before the summary that recordBox() answers.
    answerer.answer(QStringLiteral("Yes"));
    QList<SeenBox> boxes;
    recordBox(answerer, &boxes);
    window->startMailSync(false);
    QVERIFY(finished.wait(30000));
    // Nothing left over shows that the question was really asked, not just that the summary came.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(boxes.size(), 1);
    // A replaced measurement counts as updated and not as imported as well.
    QCOMPARE(boxes.at(0).text, QStringLiteral("Downloaded: 1\nImported: 0\nUpdated existing: 1\nErrors: 0"));
    QCOMPARE(boxes.at(0).details, QStringLiteral("Updated:\nagain.vek\n"));
    QVERIFY(statuses.contains(
        QVariantList{QStringLiteral("Downloaded 1 .vek file(s). Updated existing measurements: 1.")}));
    QCOMPARE(readAll(bin), replacement.mid(2386));

    // Nothing new: the message alone, no box.
    statuses.clear();
    // The first sync stored UID 1 and no message was added since, so there is nothing newer to
    // download.
    window->startMailSync(false);
    // wait() needs a new emission, so the one recorded by the first sync does not satisfy it.
    QVERIFY(finished.wait(30000));
    QCOMPARE(boxes.size(), 1);
    // Exactly one change of the status bar: no progress text and no clearing around the message.
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Messages scanned, but no .vek attachments were found."));
    QCOMPARE(mainSettingsStore().value(MailSettingsStore::lastSeenUidKey()).toULongLong(), quint64(1));
}

void TstMainWindowMailSync::wrongPassword()
{
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("a.vek"), mailedVek(m_t0, 20, 1500)}})));
    storeAccount(MailAccountSettings::SecurityStartTls, QStringLiteral("not the password"));
    // Set to a known value, so the last check shows that a failed sync does not move it past the
    // unread message.
    MailSettingsStore::setLastSeenUid(0);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MailSyncScheduler *scheduler = window->mailSyncScheduler();
    QSignalSpy statuses(window->statusBar(), &QStatusBar::messageChanged);
    QSignalSpy finished(scheduler, &MailSyncScheduler::syncFinished);
    // Declared before the sync starts, since the refused login logs a warning with this beginning.
    const MerovanTest::AllowWarnings failed(QRegularExpression(QStringLiteral("^Mail sync failed")));
    // No step is queued: the answerer is here to list a box if one should appear.
    ModalAnswerer answerer;
    window->startMailSync(false);
    QVERIFY(finished.wait(30000));
    QCOMPARE(statuses.size(), 1);
    // Only the beginning is compared. A0002 is the tag of the refused command and NO the IMAP
    // refusal; what follows is the server's own wording.
    QVERIFY2(statuses.at(0).at(0).toString().startsWith(QStringLiteral("Mail sync failed: IMAP login failed: A0002 NO")),
             qPrintable(statuses.at(0).at(0).toString()));
    // A failed sync reports in the status bar alone, without a modal box.
    QCOMPARE(answerer.seen(), QStringList());
    QVERIFY(!QFile::exists(binOf(m_t0)));
    QCOMPARE(mainSettingsStore().value(MailSettingsStore::lastSeenUidKey()).toULongLong(), quint64(0));
}

void TstMainWindowMailSync::pollingWithoutProject()
{
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("a.vek"), mailedVek(m_t0, 20, 1500)}})));
    // An interval of 0 polls every second.
    storeAccount(MailAccountSettings::SecurityTls, DovecotServer::password(), true, 0);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MailSyncScheduler *scheduler = window->mailSyncScheduler();
    QVERIFY(scheduler->timer().isActive());
    // The interval of 0 seconds is raised to one second; a zero timer would fire on each pass of
    // the event loop.
    QCOMPARE(scheduler->timer().interval(), 1000);
    // The checked project deleted: none is checked.
    window->projectTreeManager()->clearSelectionState();

    const MerovanTest::AllowWarnings noProject(
        QRegularExpression(QStringLiteral("^Mail import (aborted: no project selected|error )")));
    QSignalSpy started(scheduler, &MailSyncScheduler::syncStarted);
    QSignalSpy finished(scheduler, &MailSyncScheduler::syncFinished);
    // Counts the timer's ticks separately from the syncs started, so the test can see ticks that
    // start nothing.
    QSignalSpy polls(&scheduler->timer(), &QTimer::timeout);
    QSignalSpy statuses(window->statusBar(), &QStatusBar::messageChanged);
    ModalAnswerer answerer;
    QList<SeenBox> boxes;
    // Both start at -1 for "not yet". If the box is never closed, startsWhileOpen stays -1 and the
    // comparison with 1 fails.
    int pollsAtBox = -1;
    int startsWhileOpen = -1;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // The step is called again and again while the box is open, so the box is recorded on the
        // first call alone. If one tick has passed by then, OK is pressed once the count has
        // reached 3.
        if (pollsAtBox < 0) {
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->detailedText()});
            pollsAtBox = int(polls.size());
        }
        // Kept open over two polls.
        if (polls.size() < pollsAtBox + 2)
            return false;
        // Taken just before the box closes. Two ticks have passed with the box open, and the count
        // must still be 1, as a tick during a running sync starts no second one.
        startsWhileOpen = int(started.size());
        return ModalAnswerer::pressButton(box, QStringLiteral("OK"));
    });
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 1, 30000);
    QCOMPARE(boxes.size(), 1);
    // The download itself worked, so the file counts as downloaded and the missing project as the
    // one error.
    QCOMPARE(boxes.at(0).text, QStringLiteral("Downloaded: 1\nImported: 0\nUpdated existing: 0\nErrors: 1"));
    QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.at(0).details, QStringLiteral("Errors:\nNo project selected for mail import."));
    QCOMPARE(startsWhileOpen, 1);

    // The later polls bring nothing: the missing project in the status bar, no box.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 3, 30000);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(statuses.contains(QVariantList{QStringLiteral("Messages scanned, but no .vek attachments were found. No "
                                                          "project selected for mail import.")}));
    // The file waits in the staging folder for a project.
    QVERIFY(QFile::exists(window->mailStagingDirectory() + QStringLiteral("/a.vek")));
    // Stops the ticks so that no new sync starts while the test ends and the window is taken down.
    window->mailSyncScheduler()->timer().stop();
}

void TstMainWindowMailSync::settingsDialogStartsSyncs()
{
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("a.vek"), mailedVek(m_t0, 20, 1500)}})));
    storeAccount(MailAccountSettings::SecurityTls, DovecotServer::password());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    MailSyncScheduler *scheduler = window->mailSyncScheduler();
    QSignalSpy started(scheduler, &MailSyncScheduler::syncStarted);
    QSignalSpy finished(scheduler, &MailSyncScheduler::syncFinished);

    ModalAnswerer answerer;
    // The mailbox is on the Modem page.
    answerer.act([this](QWidget *modal) {
        auto *dialog = qobject_cast<SettingsDialog *>(modal);
        if (!dialog)
            return false;
        // The dialog tests the connection through a function of its own, which the scheduler's
        // synchronizer does not cover, so the port has to be swapped here too.
        dialog->setConnectionTester([this](const MailAccountSettings &settings) {
            return ImapSyncService::testConnection(onThisServer(settings));
        });
        // Turns to that page for the buttons pressed next. Returning true ends this step while the
        // dialog stays open, so the following step meets the same dialog.
        dialog->findChild<QListWidget *>(QStringLiteral("NavList"))->setCurrentRow(1);
        return true;
    });
    // The order is that of the boxes: Test, OK on its result, Get data, OK on the import summary,
    // and Save, which closes the dialog.
    answerer.answer(QStringLiteral("Test"));
    answerer.answer(QStringLiteral("OK"));
    answerer.answer(QStringLiteral("Get data"));
    QList<SeenBox> boxes;
    recordBox(answerer, &boxes);
    answerer.answer(QStringLiteral("Save"));
    // Returns once the dialog has closed, so the steps have to be queued before it.
    window->findChild<QAction *>(QStringLiteral("actionSettings"))->trigger();
    QCOMPARE(answerer.pending(), 0);
    // An entry of seen() is the title and the text of a box, joined by a line break.
    QVERIFY2(answerer.seen().contains(QStringLiteral(
                 "Mail Settings\nConnection test successful.\nAuthenticated and selected INBOX successfully.")),
             qPrintable(answerer.seen().join(QLatin1String(" | "))));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, QStringLiteral("Downloaded: 1\nImported: 1\nUpdated existing: 0\nErrors: 0"));
    QVERIFY(QFile::exists(binOf(m_t0)));

    // Save started the second one.
    QCOMPARE(started.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    // The second sync finds nothing newer than the first one stored, so it ends without another
    // box.
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!scheduler->isBusy());
}

MEROVAN_TEST_MAIN(TstMainWindowMailSync)
#include "tst_mainwindow_mailsync.moc"
