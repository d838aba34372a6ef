// The IMAP session against a real server: Dovecot on loopback, started by the test.
#include "teststart.h"
#include "dovecotserver.h"
#include "imapsession.h"

#include <QSslConfiguration>
#include <QTest>

namespace {
// What the mail service sends as LOGIN: both texts as quoted strings.
QString quoted(QString text)
{
    text.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    text.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The two-argument arg() fills both places in one pass, so a "%2" inside the login text would stay
// as it is. This runs during static initialisation, before any test object exists, so it may use
// only the static functions of DovecotServer.
const QString kLogin = QStringLiteral("LOGIN %1 %2").arg(quoted(DovecotServer::login()), quoted(DovecotServer::password()));

// The body holds an empty line and a line with a lone dot, which code working line by line could
// mistake for an end. fetchesMessageUnchanged() compares the fetched bytes with this constant, so
// every CRLF counts.
const QByteArray kFirstMessage = "From: Vek 7 <vek@example.org>\r\n"
                                 "To: merovan@example.org\r\n"
                                 "Subject: measurement\r\n"
                                 "\r\n"
                                 "first line\r\n"
                                 "\r\n"
                                 ".\r\n"
                                 "last line\r\n";
} // namespace

class TstImapDovecot : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others. A slot whose name ends in _data supplies the
    // rows for the slot it is named after, which then runs once for each row.
    void initTestCase();
    void reachesSelect_data();
    void reachesSelect();
    void untrustedCertificateFails_data();
    void untrustedCertificateFails();
    void hostNameIsChecked();
    void searchKeys_data();
    void searchKeys();
    void fetchesMessageUnchanged();
    void missingMessage();

private:
    MailAccountSettings settings(int mode, const QString &host = QStringLiteral("127.0.0.1")) const;
    // Connects, logs in and selects INBOX.
    bool open(ImapSession &session);

    // One server serves all tests, so the mailbox and the recorded client input carry over from
    // one test to the next.
    DovecotServer m_server;
};

// A failed check here keeps Qt Test from running the test functions. The order of the two appends
// matters: later tests expect kFirstMessage under UID 1 and the short message under UID 2.
void TstImapDovecot::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    TestCertificates::trustInProcess(m_server.certificates().ca());
    QVERIFY2(m_server.appendMessage(kFirstMessage), qPrintable(m_server.error()));
    QVERIFY2(m_server.appendMessage("Subject: second\r\n\r\nbody\r\n"), qPrintable(m_server.error()));
}

MailAccountSettings TstImapDovecot::settings(int mode, const QString &host) const
{
    MailAccountSettings s;
    s.host = host;
    s.login = DovecotServer::login();
    s.password = DovecotServer::password();
    s.setSecurityMode(mode);
    // The port has to follow the mode, since the server has one port that starts in plain text and
    // one that starts with the handshake. Every mode other than SecurityStartTls gets the latter.
    s.port = mode == MailAccountSettings::SecurityStartTls ? m_server.startTlsPort() : m_server.tlsPort();
    return s;
}

// Each step runs only if the one before it succeeded. With implicit TLS, LOGIN takes tag A0001 and
// SELECT A0002, so the caller's next command is A0003; searchKeys() relies on that.
bool TstImapDovecot::open(ImapSession &session)
{
    return session.connectToServer() && session.sendCommand(kLogin).ok
        && session.sendCommand(QStringLiteral("SELECT INBOX")).ok;
}

void TstImapDovecot::reachesSelect_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("loginTag");
    QTest::newRow("tls") << int(MailAccountSettings::SecurityTls) << QStringLiteral("A0001");
    // STARTTLS is itself a tagged command and uses up A0001, so LOGIN moves on to A0002.
    QTest::newRow("starttls") << int(MailAccountSettings::SecurityStartTls) << QStringLiteral("A0002");
}

void TstImapDovecot::reachesSelect()
{
    QFETCH(int, mode);
    QFETCH(QString, loginTag);

    ImapSession session(settings(mode));
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    const ImapResponse login = session.sendCommand(kLogin);
    QVERIFY2(login.ok, qPrintable(login.statusLine + session.lastError()));
    QVERIFY2(login.statusLine.startsWith(loginTag + QLatin1String(" OK")), qPrintable(login.statusLine));
    const ImapResponse select = session.sendCommand(QStringLiteral("SELECT INBOX"));
    QVERIFY2(select.ok, qPrintable(select.statusLine));
    // The count is that of the two messages from initTestCase(). A test that appends another one
    // before this runs would break the check.
    QVERIFY(select.rawData.contains("* 2 EXISTS\r\n"));
    const int beforeLogout = session.tagCounter();
    session.logout();
    QCOMPARE(session.tagCounter(), beforeLogout + 1);
    QVERIFY(session.lastError().isEmpty());
    // The number is padded with zeros to four digits. In the "tls" row LOGIN and SELECT leave the
    // counter at 2, so the text looked for is "A0003 LOGOUT"; in the "starttls" row it is "A0004
    // LOGOUT".
    const QByteArray logout = QStringLiteral("A%1 LOGOUT").arg(beforeLogout + 1, 4, 10, QLatin1Char('0')).toUtf8();
    // The server's record is polled, because the line may show up there only after logout() has
    // returned.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.clientInput().contains(logout), 10000);
}

void TstImapDovecot::untrustedCertificateFails_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("prefix");
    // The two modes meet the bad certificate at different points, one while connecting and one
    // after STARTTLS, and each has its own error prefix.
    QTest::newRow("tls") << int(MailAccountSettings::SecurityTls) << QStringLiteral("SSL/TLS connection failed: ");
    QTest::newRow("starttls") << int(MailAccountSettings::SecurityStartTls) << QStringLiteral("TLS upgrade failed: ");
}

void TstImapDovecot::untrustedCertificateFails()
{
    QFETCH(int, mode);
    QFETCH(QString, prefix);

    // The process trusts the test CA; this session's thread sees the system's trust alone.
    const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    QSslConfiguration plain = trusting;
    plain.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(plain);
    ImapSession session(settings(mode));
    const bool connected = session.connectToServer();
    // The default is put back before the first check. A failing QVERIFY returns from the function
    // at once and would otherwise leave the following tests without the test CA.
    QSslConfiguration::setDefaultConfiguration(trusting);

    QVERIFY(!connected);
    const QString error = session.lastError();
    QVERIFY2(error.startsWith(prefix), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String(" (")) && error.endsWith(QLatin1Char(')')), qPrintable(error));
    session.logout();
}

void TstImapDovecot::hostNameIsChecked()
{
    // 127.0.0.2 is served too, but the certificate names only localhost and 127.0.0.1.
    ImapSession session(settings(MailAccountSettings::SecurityTls, QStringLiteral("127.0.0.2")));
    QVERIFY(!session.connectToServer());
    // The expected words come from QSslError itself, so the check doesn't depend on how Qt phrases
    // or translates them.
    const QString expected = QSslError(QSslError::HostNameMismatch).errorString();
    QVERIFY2(session.lastError().startsWith(QLatin1String("SSL/TLS connection failed: ")), qPrintable(session.lastError()));
    QVERIFY2(session.lastError().contains(expected), qPrintable(session.lastError()));
    session.logout();

    // The counter-check: same server, same CA and same port, with only the address changed. It
    // shows that the refusal above came from the name.
    ImapSession byAddress(settings(MailAccountSettings::SecurityTls, QStringLiteral("127.0.0.1")));
    QVERIFY2(byAddress.connectToServer(), qPrintable(byAddress.lastError()));
    byAddress.logout();
}

// The rows fit a search that starts 50 below the last seen UID but not below 1: 52 gives 2, 51
// gives 1, and 30 is held at 1. Zero means nothing was seen yet and asks for ALL.
void TstImapDovecot::searchKeys_data()
{
    QTest::addColumn<quint64>("lastSeenUid");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<quint64>>("uids");
    QTest::newRow("first run") << quint64(0) << QByteArray("UID SEARCH ALL") << QList<quint64>{1, 2};
    QTest::newRow("after 30") << quint64(30) << QByteArray("UID SEARCH UID 1:*") << QList<quint64>{1, 2};
    QTest::newRow("after 51") << quint64(51) << QByteArray("UID SEARCH UID 1:*") << QList<quint64>{1, 2};
    // n:* always takes the highest UID, even when it lies below n.
    QTest::newRow("after 52") << quint64(52) << QByteArray("UID SEARCH UID 2:*") << QList<quint64>{2};
}

void TstImapDovecot::searchKeys()
{
    QFETCH(quint64, lastSeenUid);
    QFETCH(QByteArray, command);
    QFETCH(QList<quint64>, uids);

    // Rows may share a command: count the sessions that sent it.
    const QByteArray line = "A0003 " + command + "\r\n";
    const qsizetype before = m_server.clientInput().count(line);
    ImapSession session(settings(MailAccountSettings::SecurityTls));
    QVERIFY2(open(session), qPrintable(session.lastError()));
    QCOMPARE(session.searchUids(lastSeenUid), uids);
    QVERIFY2(session.lastError().isEmpty(), qPrintable(session.lastError()));
    session.logout();
    // The macro evaluates the count again until it matches or ten seconds pass. Comparing with the
    // earlier count keeps a row from passing on a line that another row's session sent.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.clientInput().count(line), before + 1, 10000);
}

void TstImapDovecot::fetchesMessageUnchanged()
{
    ImapSession session(settings(MailAccountSettings::SecurityTls));
    QVERIFY2(open(session), qPrintable(session.lastError()));
    QCOMPARE(session.fetchMessage(1), kFirstMessage);
    QVERIFY(session.lastError().isEmpty());
    session.logout();
    // The flags are asked of the server, not of the session: fetching must not mark the message as
    // seen.
    QCOMPARE(m_server.flags(1), QStringList());
}

// The mailbox has only UIDs 1 and 2. The expected error is the one for a missing body, not the one
// for a refused command, and the size flag must stay off so that a caller can tell the cases
// apart.
void TstImapDovecot::missingMessage()
{
    ImapSession session(settings(MailAccountSettings::SecurityStartTls));
    QVERIFY2(open(session), qPrintable(session.lastError()));
    QCOMPARE(session.fetchMessage(99), QByteArray());
    QCOMPARE(session.lastError(), QStringLiteral("Message body not found for UID 99"));
    QVERIFY(!session.lastFetchTooLarge());
    session.logout();
}

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
MEROVAN_TEST_GUILESS_MAIN(TstImapDovecot)
#include "tst_imapdovecot.moc"
