/*
 * Reads IMAP server responses from a QIODevice within limits on time and size, and picks the
 * wanted parts out of the collected bytes. readResponse drives the reading: it takes a line with
 * readLine, follows an announced literal with readLiteral, and repeats until the line with the
 * command's tag arrives. Both block in waitForData, which also polls for cancellation.
 * parseSearchUids and extractMessageBody work on the finished raw bytes and never touch the
 * device.
 */
#include "imapsession.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QStringList>

#include <limits>

// Matches a line that ends by announcing a literal: "BODY[] {310}\r\n" captures 310. The end
// anchor keeps braces in the middle of a line from counting.
const QRegularExpression &literalPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\{(\\d+)\\}\\r\\n$"));
    return pattern;
}

// Repeated and empty texts are dropped, so errors A, B, A give "A; B". No errors give an empty
// string, which handshakeFailure takes as having no details to add.
QString describeHandshakeErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors) {
        const QString text = error.errorString();
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    return texts.join(QStringLiteral("; "));
}

// The device is used by reference and must outlive the reader. The check interval is raised to at
// least 1 ms, because a step of zero would make waitForData spin.
ImapResponseReader::ImapResponseReader(QIODevice &device, int waitMs, ImapCanceled canceled, int cancelCheckMs,
                                       qint64 maxResponse, qint64 maxResponseRead)
    : m_device(device), m_waitMs(waitMs), m_canceled(std::move(canceled)), m_cancelCheckMs(qMax(1, cancelCheckMs)),
      m_maxResponse(maxResponse), m_maxResponseRead(maxResponseRead)
{
}

// Returns true once new data has arrived. False means timeout, lost connection or cancellation;
// m_canceledNow marks the last case.
bool ImapResponseReader::waitForData()
{
    if (!m_canceled)
        return m_device.waitForReadyRead(m_waitMs);
    // In steps, so that a quit need not wait for a server that has stopped answering.
    const auto *socket = qobject_cast<const QAbstractSocket *>(&m_device);
    // One deadline covers all steps: with a wait of 1000 ms and checks every 300 ms, the steps are
    // at most 300, 300, 300 and 100 ms.
    const QDeadlineTimer deadline(m_waitMs);
    for (;;) {
        if (m_canceled()) {
            m_canceledNow = true;
            return false;
        }
        const int step = int(qMin<qint64>(qMax<qint64>(deadline.remainingTime(), 0), m_cancelCheckMs));
        if (m_device.waitForReadyRead(step))
            return true;
        // A failed wait on a connected socket may only mean that this step ran out, so the loop
        // goes on until the deadline.
        if (deadline.hasExpired() || !socket || socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
}

ImapResponseReader::Status ImapResponseReader::readLine(QByteArray *line)
{
    while (!m_device.canReadLine()) {
        if (m_device.bytesAvailable() >= ImapLimits::maxLine)
            return Status::LineTooLong;
        // Each call waits the full time again, so the limit applies to a silence between arrivals,
        // not to the whole line.
        if (!waitForData())
            return timedOut(Status::Timeout);
    }
    // The line fits in what is buffered; only a large buffer needs a look for the line end.
    if (m_device.bytesAvailable() > ImapLimits::maxLine
        && !m_device.peek(ImapLimits::maxLine).contains('\n'))
        return Status::LineTooLong;
    *line = m_device.readLine();
    if (!line->endsWith('\n') || line->size() > ImapLimits::maxLine)
        return Status::LineTooLong;
    return Status::Complete;
}

// Reads exactly length bytes, appending them to into. With a null into they are read and thrown
// away, which keeps the stream in step for the line that follows. A length of 0 completes at once.
ImapResponseReader::Status ImapResponseReader::readLiteral(qint64 length, QByteArray *into)
{
    // Never more than is buffered at a time: the announced length alone allocates nothing.
    qint64 missing = length;
    char chunk[64 * 1024];
    while (missing > 0) {
        if (m_device.bytesAvailable() <= 0 && !waitForData())
            return timedOut(Status::BodyTimeout);
        const qint64 want = qMin(missing, qMax<qint64>(m_device.bytesAvailable(), 1));
        qint64 got = 0;
        if (into) {
            const QByteArray part = m_device.read(want);
            into->append(part);
            got = part.size();
        } else {
            got = m_device.read(chunk, qMin<qint64>(want, qint64(sizeof chunk)));
        }
        if (got < 0)
            return Status::BodyTimeout;
        // Nothing read although data seemed available: wait for more instead of spinning.
        if (got == 0 && !waitForData())
            return timedOut(Status::BodyTimeout);
        missing -= got;
    }
    return Status::Complete;
}

// Fills *response only on Complete; on any other status it is reset, so no partial response gets
// out.
ImapResponseReader::Status ImapResponseReader::readResponse(const QByteArray &tag, ImapResponse *response)
{
    ImapResponse result;
    qint64 read = 0;
    const QByteArray tagPrefix = tag + ' ';
    for (;;) {
        QByteArray line;
        const Status lineStatus = readLine(&line);
        if (lineStatus != Status::Complete) {
            *response = {};
            return lineStatus;
        }
        result.rawData.append(line);
        // Counts everything received, including skipped literals, whereas rawData grows only by
        // what is kept. Each has its own limit.
        read += line.size();
        if (result.rawData.size() > m_maxResponse || read > m_maxResponseRead) {
            *response = {};
            return Status::TooLarge;
        }

        const QRegularExpressionMatch literal = literalPattern().match(QString::fromUtf8(line));
        if (literal.hasMatch()) {
            bool parsed = false;
            const qulonglong length = literal.captured(1).toULongLong(&parsed);
            if (!parsed || length > qulonglong(std::numeric_limits<qint32>::max())) {
                *response = {};
                return Status::LengthOutOfRange;
            }
            const bool keep = qint64(length) <= ImapLimits::maxLiteral;
            read += qint64(length);
            // Checked on the announced length, before any byte of the literal is read.
            if ((keep && result.rawData.size() + qint64(length) > m_maxResponse) || read > m_maxResponseRead) {
                *response = {};
                return Status::TooLarge;
            }
            const Status bodyStatus = readLiteral(qint64(length), keep ? &result.rawData : nullptr);
            if (bodyStatus != Status::Complete) {
                *response = {};
                return bodyStatus;
            }
            if (!keep)
                result.literalSkipped = true;
            // The line after a literal still belongs to the same response. Literal bytes bypass
            // the tag check, so message text that looks like a tagged line cannot end the
            // response.
            continue;
        }

        if (line.startsWith(tagPrefix)) {
            result.statusLine = QString::fromUtf8(line).trimmed();
            result.ok = isImapStatusOk(line, tag);
            *response = result;
            return Status::Complete;
        }
    }
}

// "A0001 OK done" gives the word "OK"; trimming handles a line that ends right after the word. NO,
// BAD or a different tag give false.
bool isImapStatusOk(const QByteArray &line, const QByteArray &tag)
{
    const QByteArray prefix = tag + ' ';
    if (!line.startsWith(prefix))
        return false;
    QByteArray rest = line.mid(prefix.size());
    const qsizetype end = rest.indexOf(' ');
    const QByteArray word = (end < 0 ? rest : rest.left(end)).trimmed();
    return word.compare("OK", Qt::CaseInsensitive) == 0;
}

// Uses the first SEARCH line: "* SEARCH 4 7 9" gives 4, 7 and 9. A search without hits and data
// without such a line both give an empty list.
QList<quint64> parseSearchUids(const QByteArray &rawData)
{
    static const QRegularExpression searchLine(QStringLiteral("\\* SEARCH(.*)"));
    QList<quint64> uids;
    const QRegularExpressionMatch match = searchLine.match(QString::fromUtf8(rawData));
    if (!match.hasMatch())
        return uids;
    const QStringList parts = match.captured(1).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool parsed = false;
        const quint64 uid = part.toULongLong(&parsed);
        if (parsed)
            uids.append(uid);
    }
    return uids;
}

// Stricter than toInt, which also accepts a sign or surrounding spaces; a length of -1 would make
// mid return everything that is left.
static bool isDecimal(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Takes the body by its announced length, not by searching for its end: "BODY[] {5}\r\nHello)"
// gives "Hello". *body is written only for Found.
ImapBodyResult extractMessageBody(const QByteArray &rawData, QByteArray *body)
{
    static const QByteArray markers[] = {QByteArrayLiteral("BODY.PEEK[] {"), QByteArrayLiteral("BODY[] {")};
    for (const QByteArray &marker : markers) {
        const qsizetype at = rawData.indexOf(marker);
        if (at < 0)
            continue;
        const qsizetype lengthStart = at + marker.size();
        const qsizetype lengthEnd = rawData.indexOf("}\r\n", lengthStart);
        if (lengthEnd < 0)
            continue;
        const QByteArray lengthText = rawData.mid(lengthStart, lengthEnd - lengthStart);
        bool parsed = false;
        const int length = lengthText.toInt(&parsed);
        if (!isDecimal(lengthText) || !parsed)
            continue;
        // Skips the three bytes of "}\r\n".
        const qsizetype dataStart = lengthEnd + 3;
        if (rawData.size() - dataStart < length)
            return ImapBodyResult::Incomplete;
        *body = rawData.mid(dataStart, length);
        return ImapBodyResult::Found;
    }
    return ImapBodyResult::NotFound;
}
