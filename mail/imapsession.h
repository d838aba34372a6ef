#pragma once

// Internal to the mail library and its tests: the blocking IMAP conversation of one mail run.

#include "mailaccountsettings.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSslError>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;
class QSslSocket;

// The complete response to one tagged command.
struct ImapResponse
{
    bool ok = false;
    QString statusLine;
    QByteArray rawData;
    // A literal above ImapLimits::maxLiteral was read past; its bytes are not in rawData.
    bool literalSkipped = false;
};

// Bounds on what the server may send; lengths beyond them are never allocated.
struct ImapLimits
{
    static constexpr qint64 maxLine = qint64(1) << 20;     // one response line with its line end
    static constexpr qint64 maxLiteral = qint64(256) << 20; // one literal kept in memory
    // One whole response kept in memory: the largest literal kept, and room for its lines.
    static constexpr qint64 maxResponse = maxLiteral + (qint64(16) << 20);
    // Everything read for one response, literals read past included: the reading ends.
    static constexpr qint64 maxResponseRead = qint64(4) << 30;
};

// The waits of a session; tests shorten them.
struct ImapWaits
{
    int waitMs = 15000;       // connection, handshake, bytes written, each wait for more data
    int disconnectMs = 3000;  // the disconnection after LOGOUT
    int cancelCheckMs = 100;  // how often a wait asks whether the run was canceled
};

// Asked during every wait of a session; true ends the wait and the conversation at once.
using ImapCanceled = std::function<bool()>;

// "{n}" + CR LF at the end of a line: a literal of n bytes follows.
const QRegularExpression &literalPattern();

// The handshake errors' texts in order, empty and repeated ones dropped, joined with "; ".
QString describeHandshakeErrors(const QList<QSslError> &errors);

// Reads the response to the command tagged tag from device, which may be a socket or a buffer.
class ImapResponseReader
{
public:
    enum class Status {
        Complete,          // the tagged completion line arrived
        Timeout,           // no complete line within the wait
        BodyTimeout,       // the bytes of a literal stopped arriving
        LineTooLong,       // a line above ImapLimits::maxLine: the stream cannot be followed
        LengthOutOfRange,  // a literal length beyond 32 bits: the stream cannot be followed
        TooLarge,          // the response grew past its bound (kept or read): it is not followed further
        Canceled,          // canceled said true while waiting
    };

    ImapResponseReader(QIODevice &device, int waitMs, ImapCanceled canceled = {}, int cancelCheckMs = 100,
                       qint64 maxResponse = ImapLimits::maxResponse,
                       qint64 maxResponseRead = ImapLimits::maxResponseRead);

    // One line with its line end, at most ImapLimits::maxLine bytes.
    Status readLine(QByteArray *line);
    // Lines and literals until the completion line of tag; response is empty unless Complete.
    Status readResponse(const QByteArray &tag, ImapResponse *response);

private:
    Status readLiteral(qint64 length, QByteArray *into);
    // Waits up to the wait for more bytes; false on a time-out or a cancel (m_canceledNow).
    bool waitForData();
    Status timedOut(Status status) const { return m_canceledNow ? Status::Canceled : status; }

    QIODevice &m_device;
    int m_waitMs;
    ImapCanceled m_canceled;
    int m_cancelCheckMs;
    bool m_canceledNow = false;
    qint64 m_maxResponse;
    qint64 m_maxResponseRead;
};

// Whether a completion line of tag reports success: the status word after the tag is OK.
bool isImapStatusOk(const QByteArray &line, const QByteArray &tag);

// The UIDs of the first "* SEARCH" line of rawData, in the server's order.
QList<quint64> parseSearchUids(const QByteArray &rawData);

// The message literal of a UID FETCH response.
enum class ImapBodyResult { Found, Incomplete, NotFound };
ImapBodyResult extractMessageBody(const QByteArray &rawData, QByteArray *body);

// One blocking IMAP4 conversation over one TLS socket, used on one thread from start to end.
class ImapSession
{
public:
    explicit ImapSession(const MailAccountSettings &settings, const ImapWaits &waits = {}, ImapCanceled canceled = {});
    ~ImapSession();
    ImapSession(const ImapSession &) = delete;
    ImapSession &operator=(const ImapSession &) = delete;

    bool connectToServer();
    ImapResponse sendCommand(const QString &command);
    QList<quint64> searchUids(quint64 lastSeenUid);
    QByteArray fetchMessage(quint64 uid);
    // Says goodbye to the server. A canceled run waits for the answer no longer than for the
    // disconnection; one canceled during a wait has dropped the connection already.
    void logout();

    QString lastError() const { return m_lastError; }
    int tagCounter() const { return m_tagCounter; }
    // The last fetchMessage failed only because the message was above the size bound.
    bool lastFetchTooLarge() const { return m_lastFetchTooLarge; }

private:
    bool readGreeting();
    bool isCanceled() const { return m_canceled && m_canceled(); }
    ImapResponse exchange(const QString &command, int waitMs, const ImapCanceled &canceled);
    // Drops the connection of a canceled run and says so in lastError().
    void dropCanceled();
    QString handshakeFailure(const QString &prefix) const;

    MailAccountSettings m_settings;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_lastError;
    int m_tagCounter = 0;
    ImapWaits m_waits;
    ImapCanceled m_canceled;
    bool m_lastFetchTooLarge = false;
};
