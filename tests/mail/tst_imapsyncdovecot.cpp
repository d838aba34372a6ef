// The mail sync and the connection test against a real server: Dovecot on loopback.
#include "teststart.h"
#include "capturedlog.h"
#include "dovecotserver.h"
#include "gsmreaddatabuilder.h"
#include "imapsyncservice.h"
#include "syncledger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {
// The content is held raw. messageWith() encodes it, so the tests can compare a downloaded file
// directly with the bytes they put in here.
struct Attachment {
    QString name;
    QByteArray content;
};

// A message as a device mails it: a text part and the .vek files as base64 attachments.
QByteArray messageWith(const QList<Attachment> &attachments)
{
    // The delimiter "--b1" can't occur inside an attachment, because the base64 alphabet has no
    // '-'. That is why a fixed boundary works for any content.
    QByteArray m = "From: Vek 7 <vek@example.org>\r\nTo: merovan@example.org\r\nSubject: data\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                   "--b1\r\nContent-Type: text/plain\r\n\r\nmeasurement\r\n";
    for (const Attachment &a : attachments) {
        // The name goes between the quotes as plain UTF-8 with no escaping, so a test name must
        // not hold a double quote or a line break. Characters such as ':' and '?' pass through
        // unchanged, which the renaming tests need.
        m += "--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"" + a.name.toUtf8() + "\"\r\n\r\n";
        const QByteArray encoded = a.content.toBase64();
        // MIME limits an encoded line to 76 characters. For example, 4000 bytes become 5336 base64
        // characters, which makes 70 full lines and one of 16. Empty content adds no line at all.
        for (qsizetype i = 0; i < encoded.size(); i += 76)
            m += encoded.mid(i, 76) + "\r\n";
    }
    return m + "--b1--\r\n";
}

QByteArray vekContent(quint32 place, int trailing)
{
    // The place number selects both the record and the filler letter: place 1 is padded with 'b',
    // place 20 with 'u'. Equal arguments must give equal bytes, since some tests call this a
    // second time to get the expected content.
    return GsmReadDataBuilder().place(place, QStringLiteral("Place %1").arg(place)).bytes()
        + QByteArray(trailing, char('a' + place % 26));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened yields a marker instead of an empty array, so a missing download
    // can't compare equal to empty content and shows up readably in the failure output.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hands the sync to the thread pool and blocks until its result is there, so the tests read as if
// they called it directly. The lambda holds its own copy of the settings. It also lets
// synchronize() be called with the account alone, as its optional cancel callback could not be
// left out through a function pointer.
SyncResult syncOnPool(const MailAccountSettings &settings)
{
    QFuture<SyncResult> future = QtConcurrent::run([settings] { return ImapSyncService::synchronize(settings); });
    future.waitForFinished();
    return future.result();
}

ConnectionTestResult testOnPool(const MailAccountSettings &settings)
{
    // testConnection() is called with the settings as its one argument, so its address can be
    // passed directly. QtConcurrent stores a copy of the settings for the call.
    QFuture<ConnectionTestResult> future = QtConcurrent::run(&ImapSyncService::testConnection, settings);
    future.waitForFinished();
    return future.result();
}
} // namespace

// Each test puts messages into the INBOX of its own server, runs one or more syncs with
// settings(), and then checks four things: the returned result, the files in the download folder,
// the ledger read back from disk, and the raw commands the server received. Since the mailbox is
// new for every test, UIDs start at 1 and can be written as plain numbers.
class TstImapSyncDovecot : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void syncsInSteps();
    void mailboxRecreated();
    void writeFailureKeepsEarlierFiles();
    void attachmentsAreRecordedAsEachIsStaged();
    void refetchAfterACrashStagesNothing();
    void refetchComparesUnrecordedFilesByTheirBytes();
    void connectionTest_data();
    void connectionTest();

private:
    MailAccountSettings settings(int mode = MailAccountSettings::SecurityTls) const;
    // Nothing the program logged and no file under HOME or the download folder holds the password.
    void verifyPasswordNowhere(const CapturedLog &log) const;

    std::unique_ptr<DovecotServer> m_server;
    std::unique_ptr<QTemporaryDir> m_download;
};

// Qt Test calls this before every test function and before every row of connectionTest(), so no
// mailbox, ledger or downloaded file carries over. If a check fails here, the test function itself
// is not run.
void TstImapSyncDovecot::init()
{
    m_server = std::make_unique<DovecotServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // The CA belongs to this one server instance, so it has to be registered anew each time,
    // before the first connection is made.
    TestCertificates::trustInProcess(m_server->certificates().ca());
    m_download = std::make_unique<QTemporaryDir>();
    QVERIFY(m_download->isValid());
}

void TstImapSyncDovecot::cleanup()
{
    m_server.reset();
    // Destroying the QTemporaryDir deletes the folder with everything the test downloaded into it.
    m_download.reset();
}

// Needs init() to have run, because the ports and the folder come from its objects. lastSeenUid
// and uidValidity keep their defaults, so an unmodified result stands for an account that has
// never synced.
MailAccountSettings TstImapSyncDovecot::settings(int mode) const
{
    MailAccountSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.login = DovecotServer::login();
    s.password = DovecotServer::password();
    s.setSecurityMode(mode);
    // The two ways of starting TLS have separate ports on the server. Every mode other than
    // STARTTLS gets the port that speaks TLS from the first byte.
    s.port = mode == MailAccountSettings::SecurityStartTls ? m_server->startTlsPort() : m_server->tlsPort();
    // The folder is only named here, not created. Tests that plant something in it must call
    // mkpath() first. Being one level below m_download, it leaves room for link targets outside
    // the download folder.
    s.downloadDirectory = m_download->filePath(QStringLiteral("incoming"));
    return s;
}

// The QVERIFY2 checks return only from this helper, not from the test that called it, so callers
// use it as their last statement.
void TstImapSyncDovecot::verifyPasswordNowhere(const CapturedLog &log) const
{
    const QString password = DovecotServer::password();
    for (const QString &line : log.messages())
        QVERIFY2(!line.contains(password), qPrintable(line));
    for (const QString &root : {QDir::homePath(), m_download->path()}) {
        // Without QDir::Hidden the iterator would skip dot files, which are common under HOME. The
        // second root is the parent of the download folder, so files written beside it are covered
        // too.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!readAll(path).contains(password.toUtf8()), qPrintable(path));
        }
    }
}

// Runs four syncs against one mailbox. The test carries lastSeenUid and uidValidity from one
// result into the next settings itself, as the settings are passed as const and a run reports its
// new state only in the result.
void TstImapSyncDovecot::syncsInSteps()
{
    // Created before the first sync so that the password check at the end sees the log lines of
    // all four runs.
    CapturedLog log("merovan.file");
    const QByteArray first = vekContent(1, 3000);
    const QByteArray second = vekContent(2, 10);
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("Data - 01-02-2024_10-00-00.vek"), first}})));
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("a:b?.vek"), second}})));
    const quint64 uidValidity = m_server->uidValidity();
    // IMAP does not allow 0 as a UIDVALIDITY, so 0 here means the value could not be read from the
    // server.
    QVERIFY2(uidValidity != 0, qPrintable(m_server->error()));
    const QDir folder(settings().downloadDirectory);

    // First run: every message, nothing changed in the mailbox.
    MailAccountSettings s = settings();
    SyncResult r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("Downloaded 2 .vek file(s)."));
    QCOMPARE(r.lastSeenUid, quint64(2));
    QCOMPARE(r.uidValidity, uidValidity);
    const QString firstPath = folder.filePath(QStringLiteral("Data - 01-02-2024_10-00-00.vek"));
    const QString secondPath = folder.filePath(QStringLiteral("a_b_.vek"));
    QCOMPARE(r.downloadedFiles, QStringList({firstPath, secondPath}));
    QCOMPARE(readAll(firstPath), first);
    QCOMPARE(readAll(secondPath), second);
    // The server's record of the client's input can lag behind the end of the sync, hence the
    // retries. Each pattern begins with the space after the tag, so it matches whatever tag number
    // the command carried.
    for (const QByteArray &line : {QByteArray(" SELECT INBOX\r\n"), QByteArray(" UID SEARCH ALL\r\n"),
                                  QByteArray(" UID FETCH 1 (UID BODY.PEEK[])\r\n"),
                                  QByteArray(" UID FETCH 2 (UID BODY.PEEK[])\r\n"), QByteArray(" LOGOUT\r\n")})
        QTRY_VERIFY2_WITH_TIMEOUT(m_server->clientInput().contains(line), line.constData(), 10000);
    // BODY.PEEK[] reads a message without setting \Seen, which a plain BODY[] fetch would do.
    // Empty flags prove that the user's mailbox looks untouched after a sync.
    QCOMPARE(m_server->flags(1), QStringList());
    QCOMPARE(m_server->flags(2), QStringList());

    SyncLedger ledger(folder.path());
    ledger.load();
    QCOMPARE(ledger.entries().size(), 2);
    // The ledger records the name used on disk, "a_b_.vek", and not the name in the mail,
    // "a:b?.vek".
    QCOMPARE(ledger.entries().at(1).attachments.at(0).name, QStringLiteral("a_b_.vek"));
    QCOMPARE(ledger.entries().at(1).attachments.at(0).size, qint64(second.size()));

    // Second run: the re-scan window is searched, but nothing handled is fetched again.
    s.lastSeenUid = r.lastSeenUid;
    s.uidValidity = r.uidValidity;
    // Taken before the second run so that an unchanged count afterwards proves no message was
    // fetched again.
    const qsizetype fetches = m_server->clientInput().count("UID FETCH");
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    // The search did return messages, though all were handled before. An empty search result gives
    // a different text, as the fourth run shows.
    QCOMPARE(r.message, QStringLiteral("Messages scanned, but no .vek attachments were found."));
    QCOMPARE(r.lastSeenUid, quint64(2));
    // Waits for the second LOGOUT before counting fetches. Until the whole second session has been
    // recorded, an unchanged count would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->clientInput().count(" LOGOUT\r\n") == 2, 10000);
    // The window reaches back behind the last seen UID but not below 1, so a last seen UID of 2
    // gives 1:* and not 3:*. Messages 1 and 2 are therefore listed again, and the ledger is what
    // keeps them from being fetched.
    QVERIFY(m_server->clientInput().contains(" UID SEARCH UID 1:*\r\n"));
    QCOMPARE(m_server->clientInput().count("UID FETCH"), fetches);

    // A device reusing a name: other content gets "_1", the same content is not written again.
    const QByteArray reused = vekContent(3, 77);
    // Both names are already taken in the folder. "a_b_.vek" holds other bytes, so the new content
    // goes to "a_b__1.vek". The second attachment equals the file of that name, so it is neither
    // written nor counted, and the total is 1.
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("a:b?.vek"), reused},
                                                 {QStringLiteral("Data - 01-02-2024_10-00-00.vek"), first}})));
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("Downloaded 1 .vek file(s)."));
    QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("a_b__1.vek"))});
    QCOMPARE(readAll(folder.filePath(QStringLiteral("a_b__1.vek"))), reused);
    QCOMPARE(readAll(secondPath), second);
    QCOMPARE(r.lastSeenUid, quint64(3));
    QCOMPARE(m_server->flags(3), QStringList());

    // An empty INBOX: nothing listed, the last seen UID kept.
    QVERIFY(m_server->expungeAll());
    s.lastSeenUid = r.lastSeenUid;
    // With no UID in the search result there is no new maximum. The result must stay at 3 and not
    // fall back to 0.
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("No new .vek attachments found."));
    QCOMPARE(r.lastSeenUid, quint64(3));
    QCOMPARE(folder.entryList(QDir::Files).size(), 4); // three attachments and the ledger

    verifyPasswordNowhere(log);
}

// The ledger identifies a message by UIDVALIDITY and UID together. Without the first part, the
// entry for old message 1 would hide the new message 1.
void TstImapSyncDovecot::mailboxRecreated()
{
    const QByteArray old = vekContent(4, 5);
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("old.vek"), old}})));
    MailAccountSettings s = settings();
    SyncResult r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.lastSeenUid, quint64(1));

    // The recreated mailbox numbers from 1 again under a new UIDVALIDITY: its messages are new.
    const quint64 renewed = r.uidValidity + 1000;
    QVERIFY2(m_server->recreateInbox(renewed), qPrintable(m_server->error()));
    // Both new messages carry the same bytes under different names, and both must be saved.
    // Content is compared with files that hold the wanted name, not with the whole folder.
    const QByteArray fresh = vekContent(5, 5);
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("fresh.vek"), fresh}})));
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("fresh2.vek"), fresh}})));
    QCOMPARE(m_server->uidValidity(), renewed);

    // Two messages are needed to prove this. A window would start at 10, and in IMAP a range
    // ending in * includes the highest UID, so 10:* would still return message 2. Only message 1
    // shows that everything was searched.
    s.lastSeenUid = 60; // far above the new UIDs: only a search from scratch finds them
    // The outdated value is passed on purpose: its difference from the selected mailbox is what
    // marks the remembered UID as worthless.
    s.uidValidity = r.uidValidity;
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.uidValidity, renewed);
    QCOMPARE(r.lastSeenUid, quint64(2));
    QCOMPARE(r.downloadedCount, 2);
    QCOMPARE(readAll(QDir(s.downloadDirectory).filePath(QStringLiteral("fresh2.vek"))), fresh);
}

void TstImapSyncDovecot::writeFailureKeepsEarlierFiles()
{
    for (const char *name : {"one.vek", "two.vek", "three.vek"})
        QVERIFY(m_server->appendMessage(messageWith({{QString::fromLatin1(name), vekContent(7, 9)}})));
    const MailAccountSettings s = settings();
    const QDir folder(s.downloadDirectory);
    QVERIFY(QDir().mkpath(folder.path()));
    // The third file's place leads into a folder that does not exist: it cannot be written.
    const QString third = folder.filePath(QStringLiteral("three.vek"));
    // A dangling link makes the write fail for root as well, which a read-only folder would not.
    // The first two files go into the same folder and are not affected.
    QVERIFY(QFile::link(m_download->filePath(QStringLiteral("gone/three.vek")), third));

    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Mail sync failed to save attachment")));
    const SyncResult r = syncOnPool(s);
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("Cannot write file: %1").arg(third));
    // Messages 1 and 2 keep their files and are reported, but the last seen UID stays 0 because
    // the run failed. A later run searches from the same place again and relies on the ledger for
    // what is done.
    QCOMPARE(r.downloadedCount, 2);
    QCOMPARE(r.downloadedFiles,
             QStringList({folder.filePath(QStringLiteral("one.vek")), folder.filePath(QStringLiteral("two.vek"))}));
    QCOMPARE(r.lastSeenUid, quint64(0));
    QCOMPARE(readAll(folder.filePath(QStringLiteral("two.vek"))), vekContent(7, 9));
    // The session is closed properly after a local write error too.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->clientInput().contains(" LOGOUT\r\n"), 10000);
}

// Here one message holds both attachments, so the failure falls in the middle of a message and not
// between two messages.
void TstImapSyncDovecot::attachmentsAreRecordedAsEachIsStaged()
{
    QVERIFY(m_server->appendMessage(
        messageWith({{QStringLiteral("one.vek"), vekContent(8, 9)}, {QStringLiteral("two.vek"), vekContent(9, 9)}})));
    MailAccountSettings s = settings();
    const QDir folder(s.downloadDirectory);
    QVERIFY(QDir().mkpath(folder.path()));
    // The second attachment cannot be written: the run ends right after the first was staged.
    const QString second = folder.filePath(QStringLiteral("two.vek"));
    QVERIFY(QFile::link(m_download->filePath(QStringLiteral("gone/two.vek")), second));
    {
        // The block ends this allowance before the next run, which is expected to succeed.
        MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Mail sync failed to save attachment")));
        const SyncResult r = syncOnPool(s);
        QVERIFY(!r.success);
        QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("one.vek"))});
    }
    SyncLedger ledger(folder.path());
    ledger.load();
    QCOMPARE(ledger.entries().size(), 1);
    QCOMPARE(ledger.entries().at(0).uid, quint64(1));
    // An entry exists for the message but is not complete, so contains() must answer false. If it
    // answered true, the next run would skip the message and "two.vek" would be lost.
    QVERIFY(!ledger.entries().at(0).complete);
    QCOMPARE(ledger.entries().at(0).attachments.size(), 1);
    QCOMPARE(ledger.entries().at(0).attachments.at(0).name, QStringLiteral("one.vek"));
    QVERIFY(!ledger.contains(m_server->uidValidity(), 1));

    // The next run fetches the message again and stages only what is missing.
    QVERIFY(QFile::remove(second));
    const SyncResult r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList{second});
    QCOMPARE(readAll(second), vekContent(9, 9));
    // Loading into the same object must replace its earlier entries. A size of 1 also shows that
    // the refetch completed the existing entry and added no second one.
    ledger.load();
    QCOMPARE(ledger.entries().size(), 1);
    QVERIFY(ledger.entries().at(0).complete);
    QCOMPARE(ledger.entries().at(0).attachments.size(), 2);
    QVERIFY(ledger.contains(m_server->uidValidity(), 1));
    // The full listing rules out a duplicate such as "one_1.vek" that the result alone might not
    // mention.
    QCOMPARE(folder.entryList({QStringLiteral("*.vek")}, QDir::Files),
             (QStringList{QStringLiteral("one.vek"), QStringLiteral("two.vek")}));
}

void TstImapSyncDovecot::refetchAfterACrashStagesNothing()
{
    // A device reusing a name: the second message's "Data.vek" is staged as "Data_1.vek", and
    // the run ends right after it (its next attachment cannot be written), as a kill would.
    const QByteArray first = vekContent(10, 5);
    const QByteArray second = vekContent(11, 5);
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("Data.vek"), first}})));
    QVERIFY(m_server->appendMessage(
        messageWith({{QStringLiteral("Data.vek"), second}, {QStringLiteral("Notes.vek"), vekContent(12, 5)}})));
    const MailAccountSettings s = settings();
    const QDir folder(s.downloadDirectory);
    QVERIFY(QDir().mkpath(folder.path()));
    const QString notes = folder.filePath(QStringLiteral("Notes.vek"));
    QVERIFY(QFile::link(m_download->filePath(QStringLiteral("gone/Notes.vek")), notes));
    {
        MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Mail sync failed to save attachment")));
        // Message 1 is complete at this point. Message 2 is recorded with "Data_1.vek" only, which
        // is the state the next run starts from.
        const SyncResult r = syncOnPool(s);
        QVERIFY(!r.success);
        QCOMPARE(r.downloadedFiles, (QStringList{folder.filePath(QStringLiteral("Data.vek")),
                                                  folder.filePath(QStringLiteral("Data_1.vek"))}));
    }

    // The next sync fetches the message again: its first attachment is staged already.
    QVERIFY(QFile::remove(notes));
    SyncResult r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList{notes});
    // The refetched content differs from "Data.vek" but equals "Data_1.vek". Comparing it with the
    // unnumbered file alone would have produced a needless "Data_2.vek".
    QCOMPARE(folder.entryList({QStringLiteral("*.vek")}, QDir::Files),
             (QStringList{QStringLiteral("Data.vek"), QStringLiteral("Data_1.vek"), QStringLiteral("Notes.vek")}));
    SyncLedger ledger(folder.path());
    ledger.load();
    QCOMPARE(ledger.entries().size(), 2);
    QCOMPARE(ledger.entries().at(1).attachments.at(0).name, QStringLiteral("Data_1.vek"));

    // A third content of that name still gets a name of its own.
    const QByteArray third = vekContent(13, 5);
    // "Data.vek" and "Data_1.vek" both hold other bytes, so the first free number is 2.
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("Data.vek"), third}})));
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("Data_2.vek"))});
    QCOMPARE(readAll(folder.filePath(QStringLiteral("Data_2.vek"))), third);
}

void TstImapSyncDovecot::refetchComparesUnrecordedFilesByTheirBytes()
{
    // Files the ledger does not name (a run killed after the save, before its ledger was
    // written) are compared with the attachment byte for byte: the same bytes are staged
    // already, one differing only in its last byte is another measurement.
    const QByteArray first = vekContent(20, 4000);
    QByteArray second = first;
    // The filler for place 20 is 'u', so this changes the last byte and leaves the size equal. A
    // comparison by size or by the first bytes would take the two for the same measurement.
    second[second.size() - 1] = 'z';
    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("Messung.vek"), first}})));
    const MailAccountSettings s = settings();
    const QDir folder(s.downloadDirectory);
    SyncResult r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("Messung.vek"))});

    // With the ledger gone, message 1 counts as new and is fetched again. The file already in
    // place then has to be recognized by its content.
    QVERIFY(QFile::remove(folder.filePath(SyncLedger::fileName())));
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList());

    QVERIFY(m_server->appendMessage(messageWith({{QStringLiteral("Messung.vek"), second}})));
    // Both messages are fetched this time: message 1 matches "Messung.vek", while message 2
    // differs from it and gets "Messung_1.vek".
    QVERIFY(QFile::remove(folder.filePath(SyncLedger::fileName())));
    r = syncOnPool(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("Messung_1.vek"))});
    QCOMPARE(readAll(folder.filePath(QStringLiteral("Messung.vek"))), first);
    QCOMPARE(readAll(folder.filePath(QStringLiteral("Messung_1.vek"))), second);
    SyncLedger ledger(folder.path());
    ledger.load();
    // The ledger is rebuilt for both messages, including the one for which no file was written in
    // this run.
    QCOMPARE(ledger.entries().size(), 2);
    QCOMPARE(ledger.entries().at(0).attachments.at(0).name, QStringLiteral("Messung.vek"));
    QCOMPARE(ledger.entries().at(1).attachments.at(0).name, QStringLiteral("Messung_1.vek"));
}

void TstImapSyncDovecot::connectionTest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("Authenticated and selected INBOX successfully.");
    // %1 is the tag of the LOGIN command. With TLS from the start LOGIN is the first command,
    // A0001. With STARTTLS that command takes A0001 and LOGIN becomes A0002.
    const QString refused = QStringLiteral("IMAP login failed: %1 NO [AUTHENTICATIONFAILED] Authentication failed.");
    QTest::newRow("tls") << int(MailAccountSettings::SecurityTls) << DovecotServer::password() << true << ok;
    QTest::newRow("starttls") << int(MailAccountSettings::SecurityStartTls) << DovecotServer::password() << true << ok;
    // The quote in this password has to be escaped in the LOGIN line. Otherwise the server would
    // see a malformed command and not an ordinary wrong password.
    QTest::newRow("tls wrong password") << int(MailAccountSettings::SecurityTls) << QStringLiteral("pa\"ss")
                                        << false << refused.arg(QLatin1String("A0001"));
    QTest::newRow("starttls wrong password") << int(MailAccountSettings::SecurityStartTls) << QStringLiteral("wrong")
                                             << false << refused.arg(QLatin1String("A0002"));
}

void TstImapSyncDovecot::connectionTest()
{
    QFETCH(int, mode);
    QFETCH(QString, password);
    QFETCH(bool, success);
    QFETCH(QString, message);
    CapturedLog log("merovan.file");
    MailAccountSettings s = settings(mode);
    s.password = password;
    // A connection test saves nothing, so it must work without a download folder.
    s.downloadDirectory.clear();
    const ConnectionTestResult r = testOnPool(s);
    // Compared before the success flag, so that a failure prints the text that explains it.
    QCOMPARE(r.message, message);
    QCOMPARE(r.success, success);
    if (success) // the server keeps raw logs only of sessions that logged in
        QTRY_VERIFY_WITH_TIMEOUT(m_server->clientInput().contains(" LOGOUT\r\n"), 10000);
    QVERIFY(log.messages().isEmpty());
    verifyPasswordNowhere(log);
}

MEROVAN_TEST_GUILESS_MAIN(TstImapSyncDovecot)
#include "tst_imapsyncdovecot.moc"
