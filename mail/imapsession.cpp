/*
 * Runs an IMAP conversation over a TLS socket: connect, search for UIDs, fetch messages, log out.
 * Commands pass through exchange, which tags and writes them and has an ImapResponseReader collect
 * the reply. Failures are reported by an empty or false result, with the reason in m_lastError.
 * Where the conversation can no longer be followed, or was canceled, the socket is aborted, and
 * logout then finds nothing left to close. connectToServer has to succeed before the other
 * commands are of use.
 */
#include "imapsession.h"

#include "applogger.h"

#include <QSslSocket>

namespace {
const QString kCanceledText = QStringLiteral("Mail sync canceled.");
} // namespace

// Only creates the socket; no network traffic happens before connectToServer.
ImapSession::ImapSession(const MailAccountSettings &settings, const ImapWaits &waits, ImapCanceled canceled)
    : m_settings(settings), m_socket(std::make_unique<QSslSocket>()), m_waits(waits), m_canceled(std::move(canceled))
{
}

// abort closes the socket at once and discards pending data, so a quit does not wait for the
// server and no late reply can be taken for the answer to another command.
void ImapSession::dropCanceled()
{
    m_lastError = kCanceledText;
    m_socket->abort();
}

ImapSession::~ImapSession() = default;

// Must be called while the socket still holds the errors of the failed handshake. Certificate
// details, if any, follow the general error in parentheses.
QString ImapSession::handshakeFailure(const QString &prefix) const
{
    const QString handshake = describeHandshakeErrors(m_socket->sslHandshakeErrors());
    if (handshake.isEmpty())
        return QStringLiteral("%1: %2").arg(prefix, m_socket->errorString());
    return QStringLiteral("%1: %2 (%3)").arg(prefix, m_socket->errorString(), handshake);
}

// The greeting carries no tag, so a single readLine is used; readResponse would wait for a tagged
// line that never comes. Any greeting other than "* OK", including "* PREAUTH", is refused.
bool ImapSession::readGreeting()
{
    ImapResponseReader reader(*m_socket, m_waits.waitMs, m_canceled, m_waits.cancelCheckMs);
    QByteArray greeting;
    const ImapResponseReader::Status status = reader.readLine(&greeting);
    if (status == ImapResponseReader::Status::Canceled) {
        dropCanceled();
        return false;
    }
    if (status == ImapResponseReader::Status::LineTooLong) {
        m_lastError = QStringLiteral("IMAP response line too long");
        m_socket->abort();
        return false;
    }
    if (status != ImapResponseReader::Status::Complete) {
        m_lastError = QStringLiteral("Read timeout: %1").arg(m_socket->errorString());
        return false;
    }
    if (!greeting.startsWith("* OK")) {
        m_lastError = QStringLiteral("Unexpected IMAP greeting: %1").arg(QString::fromUtf8(greeting).trimmed());
        return false;
    }
    return true;
}

// Every mode except STARTTLS encrypts from the first byte. With STARTTLS the order is fixed:
// connect, read the greeting in plain text, send the command, then start TLS. The server sends no
// second greeting after the upgrade, so none is read.
bool ImapSession::connectToServer()
{
    m_socket->setProtocol(QSsl::TlsV1_2OrLater);
    const quint16 port = quint16(m_settings.port);

    if (m_settings.securityMode != MailAccountSettings::SecurityStartTls) {
        m_socket->connectToHostEncrypted(m_settings.host, port, QIODevice::ReadWrite,
                                         QAbstractSocket::AnyIPProtocol);
        if (!m_socket->waitForEncrypted(m_waits.waitMs)) {
            m_lastError = handshakeFailure(QStringLiteral("SSL/TLS connection failed"));
            return false;
        }
        return readGreeting();
    }

    m_socket->connectToHost(m_settings.host, port);
    if (!m_socket->waitForConnected(m_waits.waitMs)) {
        m_lastError = QStringLiteral("TCP connection failed: %1").arg(m_socket->errorString());
        return false;
    }
    if (!readGreeting())
        return false;

    const ImapResponse response = sendCommand(QStringLiteral("STARTTLS"));
    if (!response.ok) {
        m_lastError = QStringLiteral("STARTTLS failed: %1").arg(response.statusLine);
        return false;
    }
    // Whatever came in plain text after the server's OK was not protected: never read it as
    // if it were.
    const qint64 plainLeftOver = m_socket->bytesAvailable();
    if (plainLeftOver > 0) {
        m_socket->skip(plainLeftOver);
        qCWarning(logFile) << "IMAP plain text after STARTTLS discarded" << "bytes" << plainLeftOver;
    }
    // Only starts the handshake; the connection is not encrypted until the wait below succeeds.
    m_socket->startClientEncryption();
    if (!m_socket->waitForEncrypted(m_waits.waitMs)) {
        m_lastError = handshakeFailure(QStringLiteral("TLS upgrade failed"));
        return false;
    }
    return true;
}

// The usual path, with the session's own timeout and cancel check. logout calls exchange directly
// when it needs different ones.
ImapResponse ImapSession::sendCommand(const QString &command)
{
    return exchange(command, m_waits.waitMs, m_canceled);
}

// Expects the command without tag or line end. A refusal by the server still counts as a complete
// response, with its text in statusLine, so callers must test ok and not rely on m_lastError being
// set here.
ImapResponse ImapSession::exchange(const QString &command, int waitMs, const ImapCanceled &canceled)
{
    ++m_tagCounter;
    // Counter 7 gives "A0007". Four digits is a minimum width, so 10000 gives "A10000" and tags
    // stay distinct.
    const QByteArray tag = QStringLiteral("A%1").arg(m_tagCounter, 4, 10, QLatin1Char('0')).toUtf8();
    const QByteArray line = tag + ' ' + command.toUtf8() + "\r\n";

    // Checked before writing, so a canceled session sends no further command.
    if (canceled && canceled()) {
        dropCanceled();
        return {};
    }
    const qint64 written = m_socket->write(line);
    if (written != line.size() || !m_socket->waitForBytesWritten(waitMs)) {
        m_lastError = QStringLiteral("Cannot write IMAP command: %1").arg(m_socket->errorString());
        return {};
    }

    ImapResponseReader reader(*m_socket, waitMs, canceled, m_waits.cancelCheckMs);
    ImapResponse response;
    switch (reader.readResponse(tag, &response)) {
    case ImapResponseReader::Status::Complete:
        return response;
    case ImapResponseReader::Status::Canceled:
        dropCanceled();
        return {};
    case ImapResponseReader::Status::Timeout:
        m_lastError = QStringLiteral("Read timeout: %1").arg(m_socket->errorString());
        return {};
    case ImapResponseReader::Status::BodyTimeout:
        m_lastError = QStringLiteral("Read timeout while receiving message body: %1").arg(m_socket->errorString());
        return {};
    case ImapResponseReader::Status::LineTooLong:
        // The rest of the line is still on its way: the conversation cannot be followed.
        m_lastError = QStringLiteral("IMAP response line too long");
        m_socket->abort();
        return {};
    // Without a usable length there is no telling where the literal ends and the next line begins.
    case ImapResponseReader::Status::LengthOutOfRange:
        m_lastError = QStringLiteral("IMAP literal length out of range");
        m_socket->abort();
        return {};
    // The unread remainder would otherwise be taken for the start of the next reply. The shift
    // turns bytes into MiB: 67108864 would show as 64.
    case ImapResponseReader::Status::TooLarge:
        m_lastError = QStringLiteral("IMAP response too large (more than %1 MiB)").arg(ImapLimits::maxResponse >> 20);
        m_socket->abort();
        return {};
    }
    return {};
}

// Looks back 50 UIDs, so results can include messages already seen and the caller must expect
// repeats. For 200 the range is 150:*, for 52 it is 2:*, and from 51 down it is 1:*, which keeps
// the unsigned subtraction from wrapping. An empty list can mean no hits or a failed search.
QList<quint64> ImapSession::searchUids(quint64 lastSeenUid)
{
    constexpr quint64 rescanWindow = 50;
    const QString key = lastSeenUid == 0
        ? QStringLiteral("ALL")
        : QStringLiteral("UID %1:*").arg(lastSeenUid > rescanWindow + 1 ? lastSeenUid - rescanWindow : 1);
    const ImapResponse response = sendCommand(QStringLiteral("UID SEARCH %1").arg(key));
    if (!response.ok) {
        m_lastError = QStringLiteral("UID search failed: %1").arg(response.statusLine);
        return {};
    }
    return parseSearchUids(response.rawData);
}

// BODY.PEEK leaves the message's Seen flag alone. The result is empty on every failure;
// m_lastFetchTooLarge singles out a message that was skipped for its size.
QByteArray ImapSession::fetchMessage(quint64 uid)
{
    m_lastFetchTooLarge = false;
    const ImapResponse response = sendCommand(QStringLiteral("UID FETCH %1 (UID BODY.PEEK[])").arg(uid));
    if (!response.ok) {
        m_lastError = QStringLiteral("UID FETCH failed for %1: %2").arg(uid).arg(response.statusLine);
        return {};
    }
    // Tested before extraction, because the skipped bytes are missing from rawData. The reply was
    // still read to its end, so the session can go on with the next message.
    if (response.literalSkipped) {
        m_lastError = QStringLiteral("Message too large for UID %1").arg(uid);
        m_lastFetchTooLarge = true;
        return {};
    }
    QByteArray body;
    switch (extractMessageBody(response.rawData, &body)) {
    case ImapBodyResult::Found:
        return body;
    case ImapBodyResult::Incomplete:
        m_lastError = QStringLiteral("Incomplete message body received for UID %1").arg(uid);
        return {};
    case ImapBodyResult::NotFound:
        break;
    }
    m_lastError = QStringLiteral("Message body not found for UID %1").arg(uid);
    return {};
}

// LOGOUT is sent only on a connected socket; one still connecting or closing goes straight to the
// disconnection. After a cancel, exchange gets an empty cancel check, as the session's own would
// drop the connection before the command was written.
void ImapSession::logout()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return;
    } else if (isCanceled()) {
        // A quit between two messages: a connection that was stuck is gone already; this one
        // answered its last command, and gets as long for the LOGOUT as for the disconnection.
        exchange(QStringLiteral("LOGOUT"), m_waits.disconnectMs, {});
    } else {
        sendCommand(QStringLiteral("LOGOUT"));
    }
    // The exchange above may have aborted the socket, or the server may have closed it after
    // LOGOUT.
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    // Can finish immediately when nothing is left to send, hence the second look at the state
    // before waiting.
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(m_waits.disconnectMs);
}
