// The IMAP session against a scripted peer: replies and faults a real server never sends.
#include "teststart.h"
#include "imapsession.h"
#include "scriptedimapserver.h"
#include "testcertificates.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QBuffer>
#include <QTest>

#include <optional>

using Step = ScriptedImapServer::Step;
using Script = QList<Step>;
// Registers the list type with Qt's meta-type system, which addColumn() and QFETCH use to store
// and return the values of a row.
Q_DECLARE_METATYPE(Script)

namespace {
const QByteArray kGreeting = "* OK scripted ready\r\n";
// One byte above the limit, the smallest literal that has to be refused.
constexpr qint64 kTooLarge = ImapLimits::maxLiteral + 1;

// Puts the handshake before the greeting, so that the client reads the greeting from the encrypted
// stream. Tests of STARTTLS write out their own scripts, because there the greeting goes out in
// plain text first.
Script implicitTls(const Script &afterGreeting)
{
    return Script{ScriptedImapServer::startTls(), ScriptedImapServer::send(kGreeting)} + afterGreeting;
}

// The hello literal of the FETCH example, in pieces so that rows can vary the delivery.
const QByteArray kHelloFetch = "* 7 FETCH (UID 42 BODY[] {5}\r\nHello)\r\nA0001 OK Fetch completed\r\n";
} // namespace

// Most tests follow one course: start the server with a script, connect a session, send a command,
// log out, wait for the script to end, and then look at the lines it received. Each of them makes
// its own server and session, so tags start again at A0001; only the certificates and the default
// waits are shared.
class TstImapScripted : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void greetingFails_data();
    void greetingFails();
    void startTlsRefused();
    void startTlsDiscardsPlainLeftOver();
    void response_data();
    void response();
    void fetchMessage_data();
    void fetchMessage();
    void searchUids_data();
    void searchUids();
    void unfollowableStreamEndsSession_data();
    void unfollowableStreamEndsSession();
    void responseIsBounded_data();
    void responseIsBounded();
    void tagReachesFiveDigits();
    void logoutClosesAndIsNotRepeated();
    void handshakeErrorText_data();
    void handshakeErrorText();
    void stopSaysWhatTheScriptWaitedFor_data();
    void stopSaysWhatTheScriptWaitedFor();
    void serverLeftMidScriptFailsTheTest();

private:
    MailAccountSettings settings(quint16 port, int mode = MailAccountSettings::SecurityTls) const;

    // Declared before m_certificates, which is created in this directory, so the directory is
    // removed only after the certificates object is gone.
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
    // The first number bounds the wait for data from the server. Tests that run into a timeout on
    // purpose pass a smaller one, 300 or 500, to stay quick.
    ImapWaits m_waits{5000, 3000};
};

void TstImapScripted::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_certificates.create(m_dir.path(), &error), qPrintable(error));
    // Has to come after create(), which makes the CA, and before the first session that checks a
    // certificate signed by it.
    TestCertificates::trustInProcess(m_certificates.ca());
}

// Login and password stay unset: the scripts decide every answer, so the tests send their commands
// without logging in first.
MailAccountSettings TstImapScripted::settings(quint16 port, int mode) const
{
    MailAccountSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.setSecurityMode(mode);
    s.port = port;
    return s;
}

// An error text that ends in ": " is a prefix, and greetingFails() then wants some further detail
// behind it. Rows that wait for a timeout use 300 ms; the others get their line at once and keep
// 5000.
void TstImapScripted::greetingFails_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<QString>("error");

    // The two spaces before the line end must be gone from the error text, which shows that the
    // greeting is trimmed before it is reported.
    QTest::newRow("preauth") << Script{ScriptedImapServer::startTls(), ScriptedImapServer::send("* PREAUTH welcome  \r\n")}
                             << 5000 << QStringLiteral("Unexpected IMAP greeting: * PREAUTH welcome");
    QTest::newRow("bye") << Script{ScriptedImapServer::startTls(), ScriptedImapServer::send("* BYE go away\r\n")}
                         << 5000 << QStringLiteral("Unexpected IMAP greeting: * BYE go away");
    // The greeting is matched by case, unlike the status of a tagged reply, where response_data()
    // expects "ok" to count.
    QTest::newRow("lower-case ok") << Script{ScriptedImapServer::startTls(), ScriptedImapServer::send("* ok hi\r\n")}
                                   << 5000 << QStringLiteral("Unexpected IMAP greeting: * ok hi");
    QTest::newRow("no greeting") << Script{ScriptedImapServer::startTls()} << 300 << QStringLiteral("Read timeout: ");
    // The text starts like a good greeting, but without its line end it isn't a line yet, so the
    // session goes on waiting until the time runs out.
    QTest::newRow("greeting without line end")
        << Script{ScriptedImapServer::startTls(), ScriptedImapServer::send("* OK almost")} << 300
        << QStringLiteral("Read timeout: ");
}

void TstImapScripted::greetingFails()
{
    QFETCH(Script, script);
    QFETCH(int, waitMs);
    QFETCH(QString, error);

    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(script));
    ImapSession session(settings(server.port()), ImapWaits{waitMs, 3000});
    QVERIFY(!session.connectToServer());
    // The tail of a timeout message comes from elsewhere and may vary, so only its presence is
    // checked: the message must be longer than the prefix.
    if (error.endsWith(QLatin1String(": ")))
        QVERIFY2(session.lastError().startsWith(error) && session.lastError().size() > error.size(),
                 qPrintable(session.lastError()));
    else
        QCOMPARE(session.lastError(), error);
    // No command was sent, so no tag may have been used.
    QCOMPARE(session.tagCounter(), 0);
    session.logout();
    QVERIFY(server.waitFinished());
}

// The refusal has to stop the connection before any handshake: the script has no TLS step after
// its BAD, and connectToServer() must fail with the server's own status line in the error.
void TstImapScripted::startTlsRefused()
{
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start({ScriptedImapServer::send(kGreeting), ScriptedImapServer::readLine(),
                          ScriptedImapServer::send("A0001 BAD not now\r\n")}));
    ImapSession session(settings(server.port(), MailAccountSettings::SecurityStartTls), m_waits);
    QVERIFY(!session.connectToServer());
    QCOMPARE(session.lastError(), QStringLiteral("STARTTLS failed: A0001 BAD not now"));
    session.logout();
    QVERIFY(server.waitFinished());
    QCOMPARE(server.received(), QList<QByteArray>{"A0001 STARTTLS\r\n"});
}

void TstImapScripted::startTlsDiscardsPlainLeftOver()
{
    // Must be set before the session runs. Qt Test also fails the test if the announced message
    // never appears, so this line checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^IMAP plain text after STARTTLS discarded")));
    // A line slipped in after the OK, before the handshake, must never count as protected.
    ScriptedImapServer server(m_certificates);
    // The slipped-in "A0002 OK LOGIN done" carries the very tag that LOGIN gets next. If the bytes
    // left over from the plain phase were kept, the login would seem to succeed before the server
    // had answered it.
    QVERIFY(server.start({ScriptedImapServer::send(kGreeting), ScriptedImapServer::readLine(),
                          ScriptedImapServer::send("A0001 OK begin TLS\r\n* 3 EXISTS\r\nA0002 OK LOGIN done\r\n"),
                          ScriptedImapServer::startTls(), ScriptedImapServer::readLine(),
                          ScriptedImapServer::send("A0002 NO really\r\n")}));
    ImapSession session(settings(server.port(), MailAccountSettings::SecurityStartTls), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    const ImapResponse login = session.sendCommand(QStringLiteral("LOGIN a b"));
    QVERIFY(!login.ok);
    QCOMPARE(login.statusLine, QStringLiteral("A0002 NO really"));
    // Comparing the whole raw data shows that the "* 3 EXISTS" line was dropped too, not just the
    // forged completion.
    QCOMPARE(login.rawData, QByteArray("A0002 NO really\r\n"));
    session.logout();
    QVERIFY(server.waitFinished());
}

// Each row gives the bytes sent in answer to A0001. The expected raw data is always the full
// reply, with literals and line ends as they came.
void TstImapScripted::response_data()
{
    QTest::addColumn<Script>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<QByteArray>("rawData");

    const auto send = ScriptedImapServer::send;
    QTest::newRow("literal example") << Script{send(kHelloFetch)} << true << QStringLiteral("A0001 OK Fetch completed")
                                     << kHelloFetch;
    // The same bytes one at a time: the result must not depend on how the network cuts the stream.
    QTest::newRow("dripped byte by byte") << Script{ScriptedImapServer::drip(kHelloFetch)} << true
                                          << QStringLiteral("A0001 OK Fetch completed") << kHelloFetch;
    // The announcement line with its CRLF is 30 bytes long, so the cut at 32 falls inside the
    // literal, between "He" and "llo".
    QTest::newRow("split in the literal") << Script{send(kHelloFetch.left(32)), send(kHelloFetch.mid(32))} << true
                                          << QStringLiteral("A0001 OK Fetch completed") << kHelloFetch;
    // The 35 bytes are 18 for the false completion line, 12 for the SEARCH line and 5 for "{3}"
    // with its CRLF. They must be skipped by count: read as lines, the first would end the
    // response too early and the last would announce another literal.
    const QByteArray tricky = "* 1 FETCH (BODY[] {35}\r\nA0001 OK not yet\r\n* SEARCH 1\r\n{3}\r\n)\r\nA0001 OK done\r\n";
    QTest::newRow("literal with line ends and tag") << Script{send(tricky)} << true << QStringLiteral("A0001 OK done")
                                                    << tricky;
    // With a length of zero, the closing parenthesis follows directly and belongs to the next
    // line, not to the literal.
    const QByteArray empty = "* 1 FETCH (BODY[] {0}\r\n)\r\nA0001 OK done\r\n";
    QTest::newRow("empty literal") << Script{send(empty)} << true << QStringLiteral("A0001 OK done") << empty;
    // Only CRLF after the brace announces a literal. Taken as one, this line would swallow the 12
    // bytes "A0001 OK don", and the completion line would be lost.
    const QByteArray lfOnly = "* 1 FETCH (BODY[] {12}\nA0001 OK done\r\n";
    QTest::newRow("announcement with LF alone") << Script{send(lfOnly)} << true << QStringLiteral("A0001 OK done")
                                                << lfOnly;
    // Three lines that come close: a continuation, an untagged line with the tag as its text, and
    // a longer tag that begins with A0001. The tag has to be compared as a whole word at the start
    // of the line.
    const QByteArray tagged = "+ go on\r\n* A0001 OK untagged\r\nA00011 OK other tag\r\nA0001 OK done\r\n";
    QTest::newRow("only the own tag completes") << Script{send(tagged)} << true << QStringLiteral("A0001 OK done")
                                                << tagged;

    // A small table for the status word: it must be OK in any mix of case, stand right after the
    // tag and be a complete word. An "ok" later in the text of a NO or BAD doesn't count.
    struct Status { const char *name; QByteArray line; bool ok; };
    const Status statuses[] = {
        {"lower-case ok", "A0001 ok\r\n", true},
        {"mixed-case ok with text", "A0001 oK [READ-WRITE] done\r\n", true},
        {"no with ok in text", "A0002 NO [x] ok\r\n", false},
        {"bad with ok in text", "A0001 BAD bOK OK\r\n", false},
        {"word starting with ok", "A0001 OKAY\r\n", false},
        {"no", "A0001 NO [AUTHENTICATIONFAILED] Invalid credentials\r\n", false},
    };
    for (const Status &s : statuses) {
        // A copy, since the table is const. The one line written with A0002 is moved to A0001, the
        // tag that the NOOP in response() gets.
        QByteArray line = s.line;
        line.replace("A0002", "A0001");
        // The status line is expected without its line end, while the raw data keeps it.
        QTest::newRow(s.name) << Script{send(line)} << s.ok << QString::fromUtf8(line).trimmed() << line;
    }
}

void TstImapScripted::response()
{
    QFETCH(Script, reply);
    QFETCH(bool, ok);
    QFETCH(QString, statusLine);
    QFETCH(QByteArray, rawData);

    ScriptedImapServer server(m_certificates);
    // The script reads the command before it replies, so the reply can't arrive ahead of the
    // command it answers.
    QVERIFY(server.start(implicitTls(Script{ScriptedImapServer::readLine()} + reply)));
    ImapSession session(settings(server.port()), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    // NOOP does for every row, even those that reply with FETCH data, because sendCommand() reads
    // a response without regard to the command that asked for it.
    const ImapResponse response = session.sendCommand(QStringLiteral("NOOP"));
    QCOMPARE(response.ok, ok);
    QCOMPARE(response.statusLine, statusLine);
    QCOMPARE(response.rawData, rawData);
    // Holds for the NO and BAD rows as well: a refusal is a complete answer and shows in ok,
    // whereas lastError() stays empty.
    QVERIFY(session.lastError().isEmpty());
    session.logout();
    QVERIFY(server.waitFinished());
    QCOMPARE(server.received(), QList<QByteArray>{"A0001 NOOP\r\n"});
}

void TstImapScripted::fetchMessage_data()
{
    QTest::addColumn<Script>("reply");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("tooLarge");

    const auto send = ScriptedImapServer::send;
    QTest::newRow("literal example") << Script{send(kHelloFetch)} << QByteArray("Hello") << QString() << false;
    // Two literals in one reply: the first, "abc", is taken as the body, and the later "z" is left
    // alone. The marker counts with or without ".PEEK".
    QTest::newRow("peek marker first")
        << Script{send("* 7 FETCH (BODY.PEEK[] {3}\r\nabc BODY[] {1}\r\nz)\r\nA0001 OK done\r\n")}
        << QByteArray("abc") << QString() << false;
    // A UID that no longer exists gets a plain OK with no FETCH line, so success of the command
    // alone doesn't mean there is a body.
    QTest::newRow("expunged meanwhile") << Script{send("A0001 OK Fetch completed\r\n")} << QByteArray()
                                        << QStringLiteral("Message body not found for UID 42") << false;
    QTest::newRow("refused") << Script{send("A0001 NO gone\r\n")} << QByteArray()
                             << QStringLiteral("UID FETCH failed for 42: A0001 NO gone") << false;
    // The filler is really sent in full. The session has to read past it to reach the completion
    // line, yet hand out no body, and the separate flag tells this case from a missing message.
    QTest::newRow("above the size bound")
        << Script{send("* 7 FETCH (UID 42 BODY[] {" + QByteArray::number(kTooLarge) + "}\r\n"),
                  ScriptedImapServer::sendFiller(kTooLarge), send(")\r\nA0001 OK done\r\n")}
        << QByteArray() << QStringLiteral("Message too large for UID 42") << true;
}

void TstImapScripted::fetchMessage()
{
    QFETCH(Script, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(bool, tooLarge);

    ScriptedImapServer server(m_certificates);
    // A second exchange follows the reply, so that the test can see whether the first response was
    // read exactly to its end. Bytes left over from it would be taken as the answer to A0002.
    QVERIFY(server.start(implicitTls(Script{ScriptedImapServer::readLine()} + reply
                                     + Script{ScriptedImapServer::readLine(), ScriptedImapServer::send("A0002 OK\r\n")})));
    ImapSession session(settings(server.port()), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    QCOMPARE(session.fetchMessage(42), body);
    QCOMPARE(session.lastError(), error);
    QCOMPARE(session.lastFetchTooLarge(), tooLarge);
    // The stream is still in step: the next command gets its own answer.
    QVERIFY(session.sendCommand(QStringLiteral("NOOP")).ok);
    session.logout();
    QVERIFY(server.waitFinished());
    // Only the first line is compared, as NOOP was read by the script too. value() gives an empty
    // array if nothing was received, so the check fails cleanly instead of going out of range.
    // PEEK is what keeps the fetch from setting the seen flag.
    QCOMPARE(server.received().value(0), QByteArray("A0001 UID FETCH 42 (UID BODY.PEEK[])\r\n"));
}

void TstImapScripted::searchUids_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<quint64>>("uids");
    QTest::addColumn<QString>("error");

    // The UIDs keep the order in which the server sent them, and a word that isn't a number is
    // passed over without ending the list.
    QTest::newRow("server order, junk skipped") << QByteArray("* SEARCH 5 3 x 9\r\nA0001 OK done\r\n")
                                                << QList<quint64>{5, 3, 9} << QString();
    // The first number is 2^64 - 1, the largest a quint64 can hold. Two spaces and a tab serve as
    // separators, and the repeated 7 stays: the session doesn't remove duplicates.
    QTest::newRow("duplicates and 64 bits") << QByteArray("* SEARCH  18446744073709551615\t7 7\r\nA0001 OK\r\n")
                                            << QList<quint64>{18446744073709551615ull, 7, 7} << QString();
    QTest::newRow("empty search") << QByteArray("* SEARCH\r\nA0001 OK\r\n") << QList<quint64>{} << QString();
    // No result line at all is treated like an empty one: an empty list and no error.
    QTest::newRow("no search line") << QByteArray("* 3 EXISTS\r\nA0001 OK\r\n") << QList<quint64>{} << QString();
    // The SEARCH line came before the refusal, but its UIDs must not be returned, as the command
    // failed in the end.
    QTest::newRow("refused") << QByteArray("* SEARCH 1 2\r\nA0001 NO [x] ok\r\n") << QList<quint64>{}
                             << QStringLiteral("UID search failed: A0001 NO [x] ok");
}

void TstImapScripted::searchUids()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<quint64>, uids);
    QFETCH(QString, error);

    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(implicitTls({ScriptedImapServer::readLine(), ScriptedImapServer::send(reply)})));
    ImapSession session(settings(server.port()), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    // Zero as the last seen UID leads to the ALL search that the check of the received line
    // expects.
    QCOMPARE(session.searchUids(0), uids);
    QCOMPARE(session.lastError(), error);
    session.logout();
    QVERIFY(server.waitFinished());
    QCOMPARE(server.received(), QList<QByteArray>{"A0001 UID SEARCH ALL\r\n"});
}

// In these rows the session can no longer tell where the next line begins, so it can't simply
// report an error and go on as it does after a NO.
void TstImapScripted::unfollowableStreamEndsSession_data()
{
    QTest::addColumn<Script>("reply");
    QTest::addColumn<QString>("error");

    // The "* " in front takes the line two bytes past maxLine even before its CRLF is counted.
    const QByteArray longLine = "* " + QByteArray(ImapLimits::maxLine, 'x') + "\r\nA0001 OK\r\n";
    QTest::newRow("line above the bound") << Script{ScriptedImapServer::send(longLine)}
                                          << QStringLiteral("IMAP response line too long");
    // 2147483648 is 2^31, one more than a signed 32-bit number can hold. The few bytes sent after
    // it show that the length is refused on sight and not waited for.
    QTest::newRow("length beyond 32 bits")
        << Script{ScriptedImapServer::send("* 1 FETCH (BODY[] {2147483648}\r\nabc\r\nA0001 OK\r\n")}
        << QStringLiteral("IMAP literal length out of range");
    // This number has more digits than any 64-bit value, so here the conversion itself fails; the
    // result must be the same error, not a length of zero.
    QTest::newRow("length beyond 64 bits")
        << Script{ScriptedImapServer::send("* 1 FETCH (BODY[] {99999999999999999999999}\r\nA0001 OK\r\n")}
        << QStringLiteral("IMAP literal length out of range");
    // Ten bytes are announced and three arrive, so the read runs into its timeout in the middle of
    // the literal.
    QTest::newRow("literal stops") << Script{ScriptedImapServer::send("* 1 FETCH (BODY[] {10}\r\nabc")}
                                   << QStringLiteral("Read timeout while receiving message body: ");
}

void TstImapScripted::unfollowableStreamEndsSession()
{
    QFETCH(Script, reply);
    QFETCH(QString, error);

    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(implicitTls(Script{ScriptedImapServer::readLine()} + reply)));
    // The short wait is for the literal that stops; the other rows fail as soon as the session has
    // read the offending line.
    ImapSession session(settings(server.port()), ImapWaits{500, 3000});
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    const ImapResponse response = session.sendCommand(QStringLiteral("NOOP"));
    QVERIFY(!response.ok);
    QVERIFY(response.statusLine.isEmpty());
    // What was read before the failure is held back, so a caller can't take part of a response for
    // a whole one.
    QVERIFY(response.rawData.isEmpty());
    QVERIFY2(session.lastError().startsWith(error), qPrintable(session.lastError()));
    session.logout();
    QVERIFY(server.waitFinished());
    // Nothing after the failed command: no LOGOUT into a stream that cannot be followed.
    QCOMPARE(server.received(), QList<QByteArray>{"A0001 NOOP\r\n"});
}

// maxKept bounds the bytes held for one response, maxRead the bytes taken from the stream. Rows
// that test the first set the second to 2^40, far out of reach, so that only one bound can decide.
void TstImapScripted::responseIsBounded_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("maxKept");
    QTest::addColumn<qint64>("maxRead");
    QTest::addColumn<bool>("complete");

    // One such block has 628 bytes: 25 for the announcement, 600 for the literal and 3 for the
    // end. With the 15 bytes of the completion line it stays below 1000; two blocks make 1271 and
    // go over, although each literal would fit on its own.
    const QByteArray literal = "* 1 FETCH (BODY[] {600}\r\n" + QByteArray(600, 'a') + ")\r\n";
    QTest::newRow("one literal within") << literal + "A0001 OK done\r\n" << qint64(1000) << (qint64(1) << 40) << true;
    QTest::newRow("literals past the bound") << literal + literal + "A0001 OK done\r\n" << qint64(1000)
                                             << (qint64(1) << 40) << false;
    QByteArray lines;
    // 300 lines of 12 bytes make 3600, or 3615 with the completion line. That is above a bound of
    // 1000 and below one of 10000, so many small lines are counted like one large literal.
    for (int i = 0; i < 300; ++i)
        lines += "* 1 EXISTS\r\n";
    QTest::newRow("short lines past the bound") << lines + "A0001 OK done\r\n" << qint64(1000) << (qint64(1) << 40)
                                                << false;
    QTest::newRow("short lines within") << lines + "A0001 OK done\r\n" << qint64(10000) << (qint64(1) << 40) << true;
    // The 3615 bytes would fit the 10000 that may be kept, but reading stops at 2000.
    QTest::newRow("read past the bound") << lines + "A0001 OK done\r\n" << qint64(10000) << qint64(2000) << false;
}

void TstImapScripted::responseIsBounded()
{
    // One response holds at most a bound of bytes, whatever its parts: the memory stays bounded.
    QFETCH(QByteArray, stream);
    QFETCH(qint64, maxKept);
    QFETCH(qint64, maxRead);
    QFETCH(bool, complete);

    // The reader works on any QIODevice, so a buffer can take the place of the socket and no
    // server is needed. The buffer refers to the array without copying it; stream must outlive it.
    QBuffer buffer(&stream);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    ImapResponseReader reader(buffer, 0, {}, 100, maxKept, maxRead);
    ImapResponse response;
    const ImapResponseReader::Status status = reader.readResponse("A0001", &response);
    QCOMPARE(status, complete ? ImapResponseReader::Status::Complete : ImapResponseReader::Status::TooLarge);
    QCOMPARE(response.ok, complete);
    if (complete)
        QCOMPARE(response.rawData, stream);
    else
        QVERIFY(response.rawData.isEmpty());
    // Ties the two limits together: if a response could hold less than a literal, messages of a
    // permitted size would fail on the other bound.
    QVERIFY(ImapLimits::maxResponse >= ImapLimits::maxLiteral);
}

// The tag is padded to at least four digits and isn't cut at four: command 10000 must go out as
// A10000, not wrap round or lose a digit.
void TstImapScripted::tagReachesFiveDigits()
{
    constexpr int commands = 10000;
    ScriptedImapServer server(m_certificates);
    // The first command is read and answered by explicit steps, the other 9999 by one step that
    // answers them in turn.
    QVERIFY(server.start(implicitTls({ScriptedImapServer::readLine(), ScriptedImapServer::send("A0001 OK\r\n"),
                                      ScriptedImapServer::answerCommands(commands - 1)})));
    ImapSession session(settings(server.port()), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    for (int i = 0; i < commands; ++i) {
        const ImapResponse response = session.sendCommand(QStringLiteral("NOOP"));
        // Checked inside the loop so that the test stops at the first failure and names the
        // command, instead of running thousands more into a dead connection.
        if (!response.ok)
            QFAIL(qPrintable(QStringLiteral("command %1: %2").arg(i + 1).arg(session.lastError())));
    }
    QCOMPARE(session.tagCounter(), commands);
    session.logout();
    QVERIFY(server.waitFinished());
    // Just two lines are on record, the one from the explicit read step and the last of the long
    // run. The outer parentheses are needed because the preprocessor would take the comma inside
    // the braces as a separator between macro arguments.
    QCOMPARE(server.received(), (QList<QByteArray>{"A0001 NOOP\r\n", "A10000 NOOP\r\n"}));
}

// The script has an answer for one LOGOUT only. The second call must send nothing and use no tag,
// so the counter stays at 1.
void TstImapScripted::logoutClosesAndIsNotRepeated()
{
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start(implicitTls({ScriptedImapServer::readLine(),
                                      ScriptedImapServer::send("* BYE bye\r\nA0001 OK LOGOUT completed\r\n")})));
    ImapSession session(settings(server.port()), m_waits);
    QVERIFY2(session.connectToServer(), qPrintable(session.lastError()));
    session.logout();
    session.logout();
    QCOMPARE(session.tagCounter(), 1);
    QVERIFY(server.waitFinished());
    QCOMPARE(server.received(), QList<QByteArray>{"A0001 LOGOUT\r\n"});
}

void TstImapScripted::handshakeErrorText_data()
{
    QTest::addColumn<QList<QSslError>>("errors");
    QTest::addColumn<QString>("text");

    const QSslError mismatch(QSslError::HostNameMismatch);
    const QSslError expired(QSslError::CertificateExpired);
    const QSslError untrusted(QSslError::CertificateUntrusted);
    // No errors give an empty text, so a caller can test for that before adding it to a message.
    QTest::newRow("none") << QList<QSslError>{} << QString();
    QTest::newRow("one") << QList<QSslError>{mismatch} << mismatch.errorString();
    // Five errors become three, each at the place where it first appeared: expired, mismatch,
    // untrusted.
    QTest::newRow("order kept, repeats dropped")
        << QList<QSslError>{expired, mismatch, expired, untrusted, mismatch}
        << QStringList{expired.errorString(), mismatch.errorString(), untrusted.errorString()}.join(QStringLiteral("; "));
}

void TstImapScripted::handshakeErrorText()
{
    QFETCH(QList<QSslError>, errors);
    QFETCH(QString, text);
    QCOMPARE(describeHandshakeErrors(errors), text);
}

// The members defined after this line run like the others, because moc takes the slots from the
// class declaration and not from where their bodies stand.
MEROVAN_TEST_GUILESS_MAIN(TstImapScripted)
#include "tst_imapscripted.moc"

void TstImapScripted::stopSaysWhatTheScriptWaitedFor_data()
{
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("error");
    // Plain string literals are accepted for a QString column, since Qt Test converts them when
    // the row is filled. With no client, not even the first step has begun, so the phase names
    // none.
    QTest::newRow("no client comes") << false << "waiting for a client" << "no client";
    // Steps count from zero: sending the greeting is step 0, and the read that never gets its line
    // is step 1 of 2.
    QTest::newRow("client stays silent") << true << "at step 1 of 2 (read a client line)" << "step 1: stopped";
}

// A script cut short says where it stood, at once rather than after its waits run out.
void TstImapScripted::stopSaysWhatTheScriptWaitedFor()
{
    QFETCH(bool, connects);
    QFETCH(QString, phase);
    QFETCH(QString, error);
    ScriptedImapServer server(m_certificates);
    QVERIFY(server.start({ScriptedImapServer::send(kGreeting), ScriptedImapServer::readLine()}));
    QTcpSocket client;
    if (connects) {
        // A bare socket instead of a session, since the client has to connect and then say
        // nothing. The script has no TLS step, so the greeting can be read as plain text.
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), server.port());
        QVERIFY(client.waitForConnected(10000));
        // One read may bring only part of the line. Waiting for all of it makes sure that step 0
        // has done its work before stop() is called.
        while (!client.canReadLine())
            QVERIFY(client.waitForReadyRead(10000));
        QCOMPARE(client.readLine(), kGreeting);
    }
    // stop() returns where the script stood, while scriptError() keeps the reason for its end; the
    // two texts differ and both are checked.
    QCOMPARE(server.stop(), phase);
    QCOMPARE(server.scriptError(), error);
    // Stopped once: destroying it reports nothing more.
    QCOMPARE(server.stop(), QString());
}

// A test that gives up before its client came fails with the reason instead of hanging.
void TstImapScripted::serverLeftMidScriptFailsTheTest()
{
    // The optional lets the test choose the moment of destruction, and in_place builds the server
    // inside it, with no need to copy or move one.
    std::optional<ScriptedImapServer> server(std::in_place, m_certificates);
    QVERIFY(server->start({ScriptedImapServer::send(kGreeting)}));
    // Applies to the next check that Qt Test sees, which is the one made while the server is
    // destroyed. If that reported no failure, the test itself would fail, so the expected failure
    // is the proof.
    QEXPECT_FAIL("", "the server is destroyed while it waits for a client", Continue);
    // Destroys the server while the test function is still running, so that its failure is counted
    // for this test.
    server.reset();
}
