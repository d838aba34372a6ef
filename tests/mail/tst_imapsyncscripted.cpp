// The mail sync against a scripted peer, and the parts of a run that need no server.
#include "teststart.h"
#include "capturedlog.h"
#include "imapsession.h"
#include "imapsyncservice.h"
#include "imapsyncsupport.h"
#include "scriptedimapserver.h"
#include "syncledger.h"
#include "testcertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using Step = ScriptedImapServer::Step;
using Script = QList<Step>;
using UidList = QList<quint64>;
Q_DECLARE_METATYPE(Script)

namespace {
// The content is encoded as a single line, which is fine for the few bytes used here. Contents
// such as "bytes" are no measurement data, so these tests also rely on the sync saving attachments
// without parsing them.
QByteArray messageWithAttachment(const QByteArray &name, const QByteArray &content)
{
    return "Subject: data\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + content.toBase64()
        + "\r\n--b--\r\n";
}

// Pads the number to four digits, so tagged(4) gives "A0004 OK done". The client counts its tags
// from A0001 in every session, and each scripted reply must carry the tag of the command it
// answers.
QByteArray tagged(int tag)
{
    return QStringLiteral("A%1 OK done\r\n").arg(tag, 4, 10, QLatin1Char('0')).toLatin1();
}

// The number in braces is the exact byte count of the message, and the client takes that many
// bytes before it expects the closing parenthesis. The sequence number is 1 for every message, so
// only the UID tells replies apart.
QByteArray fetchReply(int tag, quint64 uid, const QByteArray &message)
{
    return "* 1 FETCH (UID " + QByteArray::number(uid) + " BODY[] {" + QByteArray::number(message.size())
        + "}\r\n" + message + ")\r\n" + tagged(tag);
}

// Greeting, LOGIN and SELECT (with the UIDVALIDITY line unless 0), then the search answered with uids.
Script openAndSearch(quint64 uidValidity, const QList<quint64> &uids)
{
    // Leaving the line out altogether plays a server that names no UIDVALIDITY.
    const QByteArray select = uidValidity == 0
        ? QByteArray()
        : "* OK [UIDVALIDITY " + QByteArray::number(uidValidity) + "] UIDs valid\r\n";
    // Without UIDs this stays a bare "* SEARCH", the regular answer when nothing matches. The list
    // 9, 4, 7 gives "* SEARCH 9 4 7" in just that order.
    QByteArray search = "* SEARCH";
    for (const quint64 uid : uids)
        search += ' ' + QByteArray::number(uid);
    // TLS begins before the greeting here, so no STARTTLS command takes up a tag. The opening uses
    // tags 1 to 3, and a caller's script must go on with 4. The three lines read are entries 0 to
    // 2 of received(). The EXISTS count is fixed and need not match the UIDs.
    return Script{ScriptedImapServer::startTls(),
                  ScriptedImapServer::send("* OK scripted ready\r\n"),
                  ScriptedImapServer::readLine(),
                  ScriptedImapServer::send(tagged(1)),
                  ScriptedImapServer::readLine(),
                  ScriptedImapServer::send("* 3 EXISTS\r\n" + select + tagged(2)),
                  ScriptedImapServer::readLine(),
                  ScriptedImapServer::send(search + "\r\n" + tagged(3))};
}
} // namespace

// The first tests check helper functions and settings without a server. The others each start a
// ScriptedImapServer with a list of steps, run the service against its port, and then call
// waitFinished() before they look at scriptError() and received(). The temporary folder and the
// certificates are shared by all tests.
class TstImapSyncScripted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void targetName_data();
    void targetName();
    void quoting_data();
    void quoting();
    void uidValidity_data();
    void uidValidity();
    void validation_data();
    void validation();
    void loginLineIsQuoted();
    void uidsInServerOrder_data();
    void uidsInServerOrder();
    void searchStart_data();
    void searchStart();
    void tooLargeMessagePassedOver();
    void cancelStopsBetweenMessages();

private:
    MailAccountSettings settings(quint16 port) const;

    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

// Runs once before all tests. If a check fails here, Qt Test runs none of them, since every
// scripted server needs these certificates.
void TstImapSyncScripted::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_certificates.create(m_dir.path(), &error), qPrintable(error));
    TestCertificates::trustInProcess(m_certificates.ca());
}

MailAccountSettings TstImapSyncScripted::settings(quint16 port) const
{
    MailAccountSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.login = QStringLiteral("user");
    s.password = QStringLiteral("secret");
    s.port = port;
    // Every data row gets a folder and ledger of its own. Tests without rows have no tag and all
    // share "dl-", so they must use different UIDVALIDITY values and file names, as 3 and 5 do
    // below. The cancel test depends on the sharing: its second run finds the folder of the first.
    s.downloadDirectory = m_dir.filePath(QStringLiteral("dl-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    return s;
}

void TstImapSyncScripted::targetName_data()
{
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<QString>("target");
    const QString longBase = QString(300, QLatin1Char('n'));
    // 150 of these characters make 300 bytes, so a limit that counted characters would let too
    // many bytes through.
    const QString umlauts = QString(150, QChar(0x00e4)); // two bytes each in UTF-8
    QTest::newRow("kept") << "Data - 01-02-2024_10-00-00.vek" << "Data - 01-02-2024_10-00-00.vek";
    QTest::newRow("forbidden characters") << "a:b?.vek" << "a_b_.vek";
    // Each of the six forbidden characters becomes its own underscore. They are not merged into
    // one.
    QTest::newRow("all forbidden") << "\\*\"<>|x.vek" << "______x.vek";
    // A base that is empty or made only of dots leaves nothing usable, so a fixed word takes its
    // place in this row and the next two.
    QTest::newRow("empty base") << ".vek" << "attachment.vek";
    QTest::newRow("dot base") << "..vek" << "attachment.vek";
    QTest::newRow("dot dot base") << "...vek" << "attachment.vek";
    // The suffix is recognized in any case and kept as it is. Otherwise this would become
    // "X.VEK.vek".
    QTest::newRow("upper case suffix") << "X.VEK" << "X.VEK";
    // The name is put together from parts because a plain C string would end at the NUL.
    QTest::newRow("nul") << QStringLiteral("x") + QChar(0) + QStringLiteral(".vek") << "x_.vek";
    QTest::newRow("control characters") << QStringLiteral("a\r\n\tb\x7f.vek") << "a___b_.vek";
    QTest::newRow("control characters above 0x7f") << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") + QChar(0x9f) + QStringLiteral(".vek") << "a_b_.vek";
    // Everything up to the last slash is dropped, so a name can't lead out of the download folder.
    QTest::newRow("folder dropped") << "../../etc/x.vek" << "x.vek";
    QTest::newRow("leading dot") << ".hidden.vek" << "_hidden.vek";
    // A backslash is no separator here but a forbidden character. The two leading dots and both
    // backslashes become underscores, while the dots further in stay: "___.._win.vek".
    QTest::newRow("windows folder part, leading dots") << "..\\..\\win.vek" << "___.._win.vek";
    QTest::newRow("no suffix") << "data" << "data.vek";
    // 196 letters and the four bytes of ".vek" make 200. The base is shortened and the suffix
    // survives.
    QTest::newRow("long name") << longBase + ".vek" << QString(196, QLatin1Char('n')) + ".vek";
    // 98 characters of two bytes are 196 bytes, again 200 with the suffix. Cutting inside a
    // character would leave invalid UTF-8.
    QTest::newRow("long name cut between characters") << umlauts + ".vek" << QString(98, QChar(0x00e4)) + ".vek";
}

void TstImapSyncScripted::targetName()
{
    QFETCH(QString, attachment);
    QFETCH(QString, target);
    const QString name = attachmentTargetName(attachment);
    QCOMPARE(name, target);
    // These two rules hold for every row, whatever its expected name: the limit counts UTF-8
    // bytes, and no name may begin with a dot, which would hide the file on Unix.
    QVERIFY(name.toUtf8().size() <= maxFileNameBytes);
    QVERIFY(!name.startsWith(QLatin1Char('.')));
}

void TstImapSyncScripted::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "merovan" << "\"merovan\"";
    QTest::newRow("quote and backslash") << "pa\"ss\\word" << "\"pa\\\"ss\\\\word\"";
    // The input is a backslash followed by a quote. Each must get a backslash of its own. Escaping
    // the quotes first and doubling all backslashes afterwards would double the added ones too and
    // let the quote end the string early.
    QTest::newRow("backslash before quote") << "\\\"" << "\"\\\\\\\"\"";
    // An empty text still needs its pair of quotes, or the command would lack an argument.
    QTest::newRow("empty") << "" << "\"\"";
}

void TstImapSyncScripted::quoting()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(imapQuoted(text), quoted);
}

void TstImapSyncScripted::uidValidity_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<quint64>("value");
    // The value stands on the second line, so the parser has to look beyond the start of the
    // response.
    QTest::newRow("dovecot") << QByteArray("* FLAGS (\\Seen)\r\n* OK [UIDVALIDITY 1734567890] UIDs valid\r\n")
                             << quint64(1734567890);
    QTest::newRow("none") << QByteArray("* 3 EXISTS\r\n") << quint64(0);
    // The code counts only directly after "* OK ". Text further along the line is free for the
    // server to use and must not be taken for a value.
    QTest::newRow("not at line start") << QByteArray("* OK x [UIDVALIDITY 5]\r\n") << quint64(0);
    // The number doesn't fit into 64 bits. It has to read as 0, the same as no value, and not as
    // some wrapped number that could match a remembered one.
    QTest::newRow("out of range") << QByteArray("* OK [UIDVALIDITY 99999999999999999999999]\r\n") << quint64(0);
}

void TstImapSyncScripted::uidValidity()
{
    QFETCH(QByteArray, response);
    QFETCH(quint64, value);
    QCOMPARE(parseUidValidity(response), value);
}

void TstImapSyncScripted::validation_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("folder");
    // The two texts differ only for the blank folder, because a sync needs a place to save to and
    // a connection test does not.
    QTest::addColumn<QString>("testText");
    QTest::addColumn<QString>("syncText");
    const QString required = QStringLiteral("Login, password and host are required.");
    const QString port = QStringLiteral("Incoming port is invalid.");
    const QString breaks = QStringLiteral("Login and password must not contain line breaks or NUL characters.");
    const QString folder = QStringLiteral("Download directory is required.");
    QTest::newRow("blank login") << "  " << "pw" << "localhost" << 1 << "dl" << required << required;
    QTest::newRow("empty password") << "u" << "" << "localhost" << 1 << "dl" << required << required;
    QTest::newRow("blank host") << "u" << "pw" << " \t" << 1 << "dl" << required << required;
    // Several rules are broken at once, and the missing fields must be reported before the port.
    QTest::newRow("all empty, bad port") << "" << "" << "" << 0 << "dl" << required << required;
    QTest::newRow("port 0") << "u" << "pw" << "localhost" << 0 << "dl" << port << port;
    QTest::newRow("port negative") << "u" << "pw" << "localhost" << -3 << "dl" << port << port;
    // Sent as it stands, this password would end the LOGIN line and start a second command.
    // Quoting can't help, because an IMAP quoted string may not contain CR or LF.
    QTest::newRow("line feed in password") << "u" << "pw\r\nA9 DELETE INBOX" << "localhost" << 1 << "dl" << breaks
                                           << breaks;
    QTest::newRow("carriage return in login") << "u\r" << "pw" << "localhost" << 1 << "dl" << breaks << breaks;
    QTest::newRow("nul in password") << "u" << QStringLiteral("p") + QChar(0) + QStringLiteral("w") << "localhost"
                                     << 1 << "dl" << breaks << breaks;
    QTest::newRow("blank folder") << "u" << "pw" << "localhost" << 1 << "  " << QString() << folder;
    // Spaces can be a real password, so only an empty one is refused. A login or host of blanks
    // counts as missing.
    QTest::newRow("blank password is valid") << "u" << "  " << "localhost" << 1 << "dl" << QString() << QString();
}

void TstImapSyncScripted::validation()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, folder);
    QFETCH(QString, testText);
    QFETCH(QString, syncText);

    MailAccountSettings s;
    s.login = login;
    s.password = password;
    s.host = host;
    s.port = port;
    // "dl" is a folder no other test uses, as settings() appends a hyphen and the row. The check
    // at the end can therefore tell whether this run created it.
    s.downloadDirectory = folder.trimmed().isEmpty() ? folder : m_dir.filePath(folder);
    QCOMPARE(validateAccountSettings(s), testText);
    // Valid settings would make the service really connect, so the row ends after the check of the
    // text.
    if (syncText.isEmpty())
        return;

    // A listener where the account points: a run that connected would leave a connection in it.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    // A port that is invalid stays as it is, since it is what the row tests. Any other is
    // redirected to the listener.
    if (port > 0)
        s.port = listener.serverPort();
    // The listener is bound to the IPv4 loopback address, while "localhost" may also resolve to
    // IPv6. A blank host is left blank.
    if (s.host.trimmed() == QLatin1String("localhost"))
        s.host = QStringLiteral("127.0.0.1");

    // For the blank folder row the settings are good enough for a connection test, which would
    // then connect to the listener and spoil the check below.
    if (!testText.isEmpty()) {
        const ConnectionTestResult test = ImapSyncService::testConnection(s);
        QCOMPARE(test.success, false);
        QCOMPARE(test.message, testText);
    }
    CapturedLog log("merovan.file");
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Mail sync aborted: invalid settings")));
    const SyncResult sync = ImapSyncService::synchronize(s);
    QCOMPARE(sync.success, false);
    QCOMPARE(sync.message, syncText);
    QCOMPARE(log.matching(QStringLiteral("Mail sync aborted: invalid settings")).size(), 1);
    // A wait of 0 only looks for a connection that is already pending. Both calls above have
    // returned, so one made by them would be there by now.
    QVERIFY(!listener.waitForNewConnection(0));
    // A refused sync must not even create the download folder. The row with the blank folder has
    // no path to look for.
    QVERIFY(!QFileInfo::exists(s.downloadDirectory) || folder.trimmed().isEmpty());
}

void TstImapSyncScripted::loginLineIsQuoted()
{
    ScriptedImapServer server(m_certificates);
    // The script refuses the login and then still expects a second line, so the client has to say
    // LOGOUT after a refusal too.
    QVERIFY(server.start(Script{ScriptedImapServer::startTls(), ScriptedImapServer::send("* OK ready\r\n"),
                                ScriptedImapServer::readLine(),
                                ScriptedImapServer::send("A0001 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n"),
                                ScriptedImapServer::readLine(), ScriptedImapServer::send("A0002 OK bye\r\n")}));
    MailAccountSettings s = settings(server.port());
    s.login = QStringLiteral("dom\\user");
    s.password = QStringLiteral("a\"b\\c");
    const ConnectionTestResult r = ImapSyncService::testConnection(s);
    QCOMPARE(r.success, false);
    QCOMPARE(r.message, QStringLiteral("IMAP login failed: A0001 NO [AUTHENTICATIONFAILED] Invalid credentials"));
    QVERIFY(server.waitFinished());
    QCOMPARE(server.scriptError(), QString());
    QCOMPARE(server.received(),
             QList<QByteArray>({"A0001 LOGIN \"dom\\\\user\" \"a\\\"b\\\\c\"\r\n", "A0002 LOGOUT\r\n"}));
}

void TstImapSyncScripted::uidsInServerOrder_data()
{
    QTest::addColumn<quint64>("lastSeenUid");
    QTest::addColumn<quint64>("result");
    // The highest UID counts, not the last one handled: 9 is fetched first and 7 last, and the
    // result is 9.
    QTest::newRow("first run") << quint64(0) << quint64(9);
    // No message reaches 12, so the remembered value must not be lowered to 9.
    QTest::newRow("remembered above all") << quint64(12) << quint64(12);
}

void TstImapSyncScripted::uidsInServerOrder()
{
    QFETCH(quint64, lastSeenUid);
    QFETCH(quint64, result);
    const QList<quint64> uids{9, 4, 7};
    Script script = openAndSearch(77, uids);
    int tag = 4;
    for (const quint64 uid : uids) {
        // The three fetches take tags 4 to 6, which leaves 7 for LOGOUT. The replies are scripted
        // in the order of the search, so a client that sorted the UIDs would receive the wrong
        // message.
        script << ScriptedImapServer::readLine()
               << ScriptedImapServer::send(fetchReply(tag++, uid, messageWithAttachment(
                                                              "u" + QByteArray::number(uid) + ".vek", "bytes")));
    }
    script << ScriptedImapServer::readLine() << ScriptedImapServer::send(tagged(tag));
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(script));

    MailAccountSettings s = settings(server.port());
    s.lastSeenUid = lastSeenUid;
    // Equal to the value the script announces. A different one would count as a recreated mailbox
    // and discard the remembered UID.
    s.uidValidity = 77;
    const SyncResult r = ImapSyncService::synchronize(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.lastSeenUid, result);
    QCOMPARE(r.uidValidity, quint64(77));
    const QDir folder(s.downloadDirectory);
    QCOMPARE(r.downloadedFiles, QStringList({folder.filePath(QStringLiteral("u9.vek")),
                                             folder.filePath(QStringLiteral("u4.vek")),
                                             folder.filePath(QStringLiteral("u7.vek"))}));
    QVERIFY(server.waitFinished());
    QCOMPARE(server.scriptError(), QString());
    const QList<QByteArray> received = server.received();
    // Skips LOGIN, SELECT and the search, which are the first three lines received.
    QCOMPARE(received.mid(3, 3), QList<QByteArray>({"A0004 UID FETCH 9 (UID BODY.PEEK[])\r\n",
                                                    "A0005 UID FETCH 4 (UID BODY.PEEK[])\r\n",
                                                    "A0006 UID FETCH 7 (UID BODY.PEEK[])\r\n"}));
}

void TstImapSyncScripted::searchStart_data()
{
    QTest::addColumn<quint64>("remembered");
    QTest::addColumn<quint64>("selected");
    QTest::addColumn<QByteArray>("search");
    QTest::addColumn<quint64>("lastSeenUid");
    // The window reaches 50 back from the last seen UID: 120 gives 70.
    QTest::newRow("same mailbox") << quint64(5) << quint64(5) << QByteArray("A0003 UID SEARCH UID 70:*\r\n")
                                  << quint64(120);
    // An account with a remembered UID but no UIDVALIDITY keeps its window. It takes over the
    // server's value from this run on.
    QTest::newRow("nothing remembered") << quint64(0) << quint64(5) << QByteArray("A0003 UID SEARCH UID 70:*\r\n")
                                        << quint64(120);
    // Without a value from the server, nothing shows that UID 120 still means the same message.
    // The search starts over and the remembered UID falls to 0, just as for a recreated mailbox.
    QTest::newRow("server names none") << quint64(5) << quint64(0) << QByteArray("A0003 UID SEARCH ALL\r\n")
                                       << quint64(0);
    QTest::newRow("mailbox recreated") << quint64(5) << quint64(6) << QByteArray("A0003 UID SEARCH ALL\r\n")
                                       << quint64(0);
}

void TstImapSyncScripted::searchStart()
{
    QFETCH(quint64, remembered);
    QFETCH(quint64, selected);
    QFETCH(QByteArray, search);
    QFETCH(quint64, lastSeenUid);
    ScriptedImapServer server(m_certificates);
    // The search finds nothing, so no fetch follows and tag 4 already answers LOGOUT.
    QVERIFY(server.start(openAndSearch(selected, {})
                         << ScriptedImapServer::readLine() << ScriptedImapServer::send(tagged(4))));
    MailAccountSettings s = settings(server.port());
    s.lastSeenUid = 120;
    s.uidValidity = remembered;
    const SyncResult r = ImapSyncService::synchronize(s);
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.message, QStringLiteral("No new .vek attachments found."));
    QCOMPARE(r.lastSeenUid, lastSeenUid);
    QCOMPARE(r.uidValidity, selected);
    QVERIFY(server.waitFinished());
    QCOMPARE(server.scriptError(), QString());
    // value(2) is the third line received. If the session ended earlier it yields an empty array,
    // and the comparison fails without an out-of-range access.
    QCOMPARE(server.received().value(2), search);
}

void TstImapSyncScripted::tooLargeMessagePassedOver()
{
    // One byte over the limit, the smallest size that must be passed over.
    constexpr qint64 tooLarge = ImapLimits::maxLiteral + 1;
    const QByteArray later = messageWithAttachment("later.vek", "later bytes");
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(openAndSearch(3, {1, 2})
                         << ScriptedImapServer::readLine()
                         << ScriptedImapServer::send("* 1 FETCH (UID 1 BODY[] {" + QByteArray::number(tooLarge) + "}\r\n")
                         << ScriptedImapServer::sendFiller(tooLarge)
                         << ScriptedImapServer::send(")\r\n" + tagged(4))
                         << ScriptedImapServer::readLine() << ScriptedImapServer::send(fetchReply(5, 2, later))
                         << ScriptedImapServer::readLine() << ScriptedImapServer::send(tagged(6))));
    CapturedLog log("merovan.file");
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Mail sync passed over a message")));
    const SyncResult r = ImapSyncService::synchronize(settings(server.port()));
    // One oversized message does not fail the run. The later one is still saved, and the last seen
    // UID moves past both.
    QVERIFY2(r.success, qPrintable(r.message));
    QCOMPARE(r.downloadedCount, 1);
    QCOMPARE(r.lastSeenUid, quint64(2));
    QCOMPARE(log.matching(QStringLiteral("Mail sync passed over a message")).size(), 1);
    QVERIFY(server.waitFinished());
    QCOMPARE(server.scriptError(), QString());
}

void TstImapSyncScripted::cancelStopsBetweenMessages()
{
    // The quit comes once the first message is staged: the run ends before the second.
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(openAndSearch(5, {1, 2, 3}) << ScriptedImapServer::readLine()
                                                     << ScriptedImapServer::send(fetchReply(4, 1, messageWithAttachment("one.vek", "one")))
                                                     << ScriptedImapServer::readLine() << ScriptedImapServer::send(tagged(5))));
    const MailAccountSettings s = settings(server.port());
    const QDir folder(s.downloadDirectory);
    CapturedLog log("merovan.file");
    const QString first = folder.filePath(QStringLiteral("one.vek"));
    // The callback answers true as soon as the first file exists. That makes the moment of
    // canceling depend on the progress of the run and not on timing.
    const SyncResult r = ImapSyncService::synchronize(s, [&first] { return QFileInfo::exists(first); });
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("Mail sync canceled."));
    QCOMPARE(r.downloadedFiles, QStringList{folder.filePath(QStringLiteral("one.vek"))});
    // A canceled run reports no progress in the UID, although message 1 is done. The ledger
    // carries that knowledge instead.
    QCOMPARE(r.lastSeenUid, quint64(0));
    QCOMPARE(log.matching(QStringLiteral("Mail sync canceled")),
             QStringList{QStringLiteral("Mail sync canceled nextUid 2 downloaded 1")});
    QVERIFY(server.waitFinished());
    QCOMPARE(server.scriptError(), QString());
    // No second fetch: the session was closed.
    QCOMPARE(server.received().mid(3), (QList<QByteArray>{"A0004 UID FETCH 1 (UID BODY.PEEK[])\r\n", "A0005 LOGOUT\r\n"}));

    // What was staged is in the ledger: the next run goes on with the second message.
    SyncLedger ledger(folder.path());
    ledger.load();
    QVERIFY(ledger.contains(5, 1));
    QVERIFY(!ledger.contains(5, 2));
    ScriptedImapServer next(m_certificates);
    // The server lists all three messages again but has replies only for 2 and 3. Fetching message
    // 1 again would shift every reply and fail the test.
    QVERIFY(next.start(openAndSearch(5, {1, 2, 3}) << ScriptedImapServer::readLine()
                                                   << ScriptedImapServer::send(fetchReply(4, 2, messageWithAttachment("two.vek", "two")))
                                                   << ScriptedImapServer::readLine()
                                                   << ScriptedImapServer::send(fetchReply(5, 3, messageWithAttachment("three.vek", "three")))
                                                   << ScriptedImapServer::readLine() << ScriptedImapServer::send(tagged(6))));
    // These settings differ from the first run's only in the port. The folder is the same, so this
    // run reads the ledger the canceled one left behind.
    const SyncResult again = ImapSyncService::synchronize(settings(next.port()));
    QVERIFY2(again.success, qPrintable(again.message));
    QCOMPARE(again.downloadedFiles, (QStringList{folder.filePath(QStringLiteral("two.vek")),
                                                  folder.filePath(QStringLiteral("three.vek"))}));
    QVERIFY(next.waitFinished());
    QCOMPARE(next.scriptError(), QString());
}

MEROVAN_TEST_GUILESS_MAIN(TstImapSyncScripted)
#include "tst_imapsyncscripted.moc"
