#include "mimeparser.h"

#include <QByteArrayView>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

using ParameterMap = QMap<QString, QString>;

// Entities still allowed below the message; shared by the whole parse.
struct PartBudget
{
    int left = MimeParser::maxParts;
};

const QRegularExpression &encodedWordPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression p(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]+)\\?="));
        p.optimize(); // compiled here, so that threads only ever read it
        return p;
    }();
    return pattern;
}

qsizetype findBytes(QByteArrayView haystack, std::string_view needle)
{
    const std::string_view::size_type at =
        std::string_view(haystack.data(), size_t(haystack.size())).find(needle);
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

qsizetype findByte(QByteArrayView data, qsizetype from, char byte)
{
    if (from >= data.size())
        return -1;
    const void *hit = std::memchr(data.data() + from, byte, size_t(data.size() - from));
    return hit ? static_cast<const char *>(hit) - data.data() : -1;
}

QByteArrayView withoutTrailingCr(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// Each byte's base64 digit shifted to its place in a group of four, one table per place;
// bytes outside the alphabet carry skipDigit.
constexpr quint32 skipDigit = 0x80000000u;
using DigitTables = std::array<std::array<quint32, 256>, 4>;

constexpr DigitTables makeDigitTables()
{
    DigitTables tables{};
    for (int c = 0; c < 256; ++c) {
        int digit = -1;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            digit = c - '0' + 52;
        else if (c == '+')
            digit = 62;
        else if (c == '/')
            digit = 63;
        for (int place = 0; place < 4; ++place)
            tables[place][c] = digit < 0 ? skipDigit : quint32(digit) << (18 - 6 * place);
    }
    return tables;
}

constexpr DigitTables digitTables = makeDigitTables();

// Lenient base64 decoding in pieces, with the result QByteArray::fromBase64 gives for all pieces
// at once: bytes outside the alphabet ('=' too) are skipped, and bits that make no whole byte at
// the end are dropped.
class Base64Decoder
{
public:
    // All pieces together hold at most encodedBytes bytes.
    explicit Base64Decoder(qsizetype encodedBytes)
        : m_out(encodedBytes - encodedBytes / 4, Qt::Uninitialized)
        , m_write(m_out.data())
    {
    }

    void feed(QByteArrayView piece)
    {
        const auto *in = reinterpret_cast<const uchar *>(piece.data());
        const auto *const end = in + piece.size();
        char *out = m_write;
        quint32 group = m_group;
        int digits = m_digits;
        while (in != end) {
            if (digits == 0) {
                // Whole groups of four alphabet bytes: the bulk of every line.
                while (end - in >= 4) {
                    const quint32 bits = digitTables[0][in[0]] | digitTables[1][in[1]] | digitTables[2][in[2]] |
                                         digitTables[3][in[3]];
                    if (bits & skipDigit)
                        break;
                    out = put(out, bits);
                    in += 4;
                }
                if (in == end)
                    break;
            }
            const quint32 digit = digitTables[3][*in++];
            if (digit & skipDigit)
                continue;
            group = group << 6 | digit;
            if (++digits == 4) {
                out = put(out, group);
                group = 0;
                digits = 0;
            }
        }
        m_write = out;
        m_group = group;
        m_digits = digits;
    }

    QByteArray take()
    {
        if (m_digits >= 2)
            *m_write++ = char(m_group >> (6 * m_digits - 8));
        if (m_digits == 3)
            *m_write++ = char(m_group >> 2);
        m_out.resize(m_write - m_out.constData());
        // Room left by a part much shorter than the bound goes back.
        if (m_out.capacity() - m_out.size() > m_out.size() / 4 + 4096)
            m_out.squeeze();
        return std::move(m_out);
    }

private:
    static char *put(char *out, quint32 bits)
    {
        out[0] = char(bits >> 16);
        out[1] = char(bits >> 8);
        out[2] = char(bits);
        return out + 3;
    }

    QByteArray m_out;
    char *m_write;
    quint32 m_group = 0; // the digits of an unfinished group
    int m_digits = 0;
};

QByteArray decodeBase64(QByteArrayView encoded)
{
    Base64Decoder decoder(encoded.size());
    decoder.feed(encoded);
    return decoder.take();
}

bool isUtf8(QStringView charset)
{
    return charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
}

// Turns every marker followed by two bytes that read as a base-16 number into that byte;
// any other marker is copied.
QByteArray decodeHexEscapes(QByteArrayView in, char marker)
{
    QByteArray out;
    out.reserve(in.size());
    qsizetype pos = 0;
    while (pos < in.size()) {
        const qsizetype at = findByte(in, pos, marker);
        if (at < 0) {
            out.append(in.sliced(pos));
            break;
        }
        out.append(in.sliced(pos, at - pos));
        bool ok = false;
        const int value = at + 2 < in.size() ? in.sliced(at + 1, 2).toInt(&ok, 16) : 0;
        if (ok) {
            out.append(char(value));
            pos = at + 3;
        } else {
            out.append(marker);
            pos = at + 1;
        }
    }
    return out;
}

QString decodeEncodedWord(const QRegularExpressionMatch &match)
{
    const QString charset = match.captured(1);
    const QString encoding = match.captured(2).toUpper();
    QByteArray text = match.captured(3).toLatin1();
    QByteArray decoded;
    if (encoding == QLatin1String("B")) {
        decoded = QByteArray::fromBase64(text);
    } else {
        text.replace('_', ' ');
        decoded = decodeHexEscapes(text, '=');
    }
    return isUtf8(charset) ? QString::fromUtf8(decoded) : QString::fromLatin1(decoded);
}

bool isLinearWhiteSpace(QStringView text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    }
    return true;
}

QString decodeMimeWord(const QString &text)
{
    if (!text.contains(QLatin1String("=?")))
        return text.trimmed();
    QString out;
    qsizetype last = 0;
    bool afterWord = false;
    QRegularExpressionMatchIterator it = encodedWordPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringView gap = QStringView(text).sliced(last, match.capturedStart() - last);
        // Only white space between two encoded words: it goes.
        if (!(afterWord && isLinearWhiteSpace(gap)))
            out += gap;
        out += decodeEncodedWord(match);
        last = match.capturedEnd();
        afterWord = true;
    }
    out += QStringView(text).sliced(last);
    return out.trimmed();
}

QString unquote(const QString &value)
{
    QString text = value.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return decodeMimeWord(text);
}

QString decodeRfc2231Value(const QString &value)
{
    const QString text = unquote(value);
    QString charset = QStringLiteral("utf-8");
    QString payload = text;
    const qsizetype first = text.indexOf(QLatin1Char('\''));
    if (first >= 0 && first < text.size() - 1) {
        const qsizetype second = text.indexOf(QLatin1Char('\''), first + 1);
        if (second >= 0) {
            charset = text.left(first);
            payload = text.mid(second + 1);
        }
    }
    const QByteArray bytes = decodeHexEscapes(payload.toLatin1(), '%');
    return isUtf8(charset) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// Splits at semicolons outside double-quoted strings.
QStringList splitParameters(const QString &value)
{
    QStringList pieces;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            pieces.append(value.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(value.mid(start));
    return pieces;
}

ParameterMap parseParameters(const QString &value)
{
    ParameterMap parameters;
    const QStringList pieces = splitParameters(value);
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces.at(i).trimmed();
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (piece.isEmpty() || equals < 0)
            continue;
        parameters.insert(piece.left(equals).trimmed().toLower(), unquote(piece.mid(equals + 1)));
    }
    return parameters;
}

QString resolveParameterValue(const ParameterMap &parameters, const QString &name)
{
    if (const auto it = parameters.constFind(name); it != parameters.cend())
        return it.value();
    if (const auto it = parameters.constFind(name + QLatin1Char('*')); it != parameters.cend())
        return decodeRfc2231Value(it.value());

    const QRegularExpression continuation(
        QStringLiteral("^%1\\*(\\d+)(\\*)?$").arg(QRegularExpression::escape(name)));
    QMap<int, QString> segments;
    bool extended = false;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QRegularExpressionMatch match = continuation.match(it.key());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (!ok)
            continue;
        segments.insert(number, it.value());
        if (it.key().endsWith(QLatin1Char('*')))
            extended = true;
    }
    if (segments.isEmpty())
        return {};
    QString joined;
    for (const QString &segment : std::as_const(segments))
        joined += segment;
    return extended ? decodeRfc2231Value(joined) : decodeMimeWord(joined);
}

// Header name (lower case) to unfolded value; the last header of a name wins.
QMap<QString, QString> parseHeaders(QByteArrayView header)
{
    QMap<QString, QString> headers;
    QString name;
    QString value;
    const auto store = [&] {
        if (!name.isEmpty())
            headers.insert(name.toLower(), value.trimmed());
    };
    qsizetype pos = 0;
    while (pos <= header.size()) {
        const qsizetype newline = findByte(header, pos, '\n');
        const qsizetype end = newline < 0 ? header.size() : newline;
        const QByteArrayView line = withoutTrailingCr(header.sliced(pos, end - pos));
        pos = end + 1;
        if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
            value += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
            continue;
        }
        const qsizetype colon = findByte(line, 0, ':');
        if (line.isEmpty() || colon < 0)
            continue;
        store();
        name = QString::fromUtf8(line.first(colon));
        value = QString::fromUtf8(line.sliced(colon + 1)).trimmed();
    }
    store();
    return headers;
}

ParsedMimePart parsePart(QByteArrayView entity, int depth, PartBudget &budget);

bool isVekAttachment(const ParsedMimePart &part)
{
    return part.fileName.endsWith(QLatin1String(".vek"), Qt::CaseInsensitive);
}

// Sets the fields the header gives. Returns the boundary when the body is to be split into
// parts, else the empty text.
QString readHeader(QByteArrayView header, ParsedMimePart &part)
{
    const QMap<QString, QString> headers = parseHeaders(header);
    const QString typeValue = headers.value(QStringLiteral("content-type"), QStringLiteral("text/plain"));
    const QString dispositionValue = headers.value(QStringLiteral("content-disposition"));
    part.contentType = typeValue.left(typeValue.indexOf(QLatin1Char(';'))).trimmed().toLower();
    part.transferEncoding = headers.value(QStringLiteral("content-transfer-encoding")).trimmed().toLower();

    const ParameterMap typeParameters = parseParameters(typeValue);
    const ParameterMap dispositionParameters = parseParameters(dispositionValue);
    part.fileName = resolveParameterValue(dispositionParameters, QStringLiteral("filename"));
    if (part.fileName.isEmpty())
        part.fileName = resolveParameterValue(typeParameters, QStringLiteral("name"));

    const QString boundary = typeParameters.value(QStringLiteral("boundary"));
    return part.contentType.startsWith(QLatin1String("multipart/")) ? boundary : QString();
}

// Parses the parts between delimiter lines. A part ends where its delimiter line starts, less
// the one line break in front of it; its bytes are not touched otherwise. The part after the
// last delimiter counts only when a closing delimiter ends it.
// The base64 body of a .vek leaf is decoded while its lines are searched for the next delimiter,
// when the leaf's header ends in a "\r\n\r\n": no earlier line of the part is blank, so it is the
// one parsePart would split the part at. Any other part is parsed once its end is known.
void parseMultipartBody(QByteArrayView body, const QByteArray &delimiter, int depth, PartBudget &budget,
                        QList<ParsedMimePart> &parts)
{
    const qsizetype length = delimiter.size();
    bool inside = false;
    qsizetype partStart = 0;
    bool inHeader = false; // no blank line in the current part yet
    ParsedMimePart decodedPart;
    qsizetype bodyStart = 0;
    std::optional<Base64Decoder> decoder; // set while the current part is decoded on the way

    // The current part's header ends at the blank line starting at blankLine.
    const auto endHeader = [&](qsizetype blankLine, qsizetype nextLine) {
        inHeader = false;
        if (nextLine != blankLine + 2 || body.at(blankLine) != '\r' || blankLine - 2 < partStart ||
            body.at(blankLine - 2) != '\r')
            return;
        ParsedMimePart part;
        if (!readHeader(body.sliced(partStart, blankLine - 2 - partStart), part).isEmpty() ||
            !isVekAttachment(part) || part.transferEncoding != QLatin1String("base64"))
            return;
        decodedPart = std::move(part);
        bodyStart = nextLine;
        decoder.emplace(body.size() - nextLine);
    };
    // False once no entity may be added any more.
    const auto finishPart = [&](qsizetype delimiterLine) {
        if (!inside || delimiterLine == partStart)
            return true;
        if (budget.left <= 0)
            return false;
        qsizetype end = delimiterLine - 1; // the line feed ending the line before the delimiter
        if (end > partStart && body.at(end - 1) == '\r')
            --end;
        --budget.left;
        // The "\r\n\r\n" in front of bodyStart must lie inside the part.
        if (decoder && bodyStart <= end) {
            decodedPart.body = QByteArray::fromRawData(body.data() + bodyStart, end - bodyStart);
            decodedPart.content = decoder->take();
            parts.append(std::move(decodedPart));
        } else {
            parts.append(parsePart(body.sliced(partStart, end - partStart), depth + 1, budget));
        }
        return true;
    };

    qsizetype pos = 0;
    while (pos <= body.size() && budget.left > 0) {
        const qsizetype newline = findByte(body, pos, '\n');
        const qsizetype end = newline < 0 ? body.size() : newline;
        const QByteArrayView line = withoutTrailingCr(body.sliced(pos, end - pos));
        const qsizetype lineStart = pos;
        pos = end + 1;
        if ((line.size() == length || line.size() == length + 2) && line.startsWith(delimiter)) {
            if (line.size() == length) {
                if (!finishPart(lineStart))
                    return;
                inside = true;
                partStart = qMin(pos, body.size());
                inHeader = true;
                decoder.reset();
                continue;
            }
            if (line.endsWith("--")) {
                finishPart(lineStart);
                return;
            }
        }
        if (decoder)
            decoder->feed(line);
        else if (inHeader && line.isEmpty())
            endHeader(lineStart, pos);
    }
}

ParsedMimePart parsePart(QByteArrayView entity, int depth, PartBudget &budget)
{
    ParsedMimePart part;
    QByteArrayView header = entity;
    QByteArrayView body;
    qsizetype split = findBytes(entity, "\r\n\r\n");
    qsizetype separator = 4;
    if (split < 0) {
        split = findBytes(entity, "\n\n");
        separator = 2;
    }
    if (split >= 0) {
        header = entity.first(split);
        body = entity.sliced(split + separator);
    }

    const QString boundary = readHeader(header, part);
    if (!boundary.isEmpty()) {
        if (depth < MimeParser::maxDepth)
            parseMultipartBody(body, QByteArrayLiteral("--") + boundary.toUtf8(), depth, budget, part.parts);
    } else {
        // Refers into the message, which outlives the tree.
        part.body = QByteArray::fromRawData(body.data(), body.size());
    }
    return part;
}

QByteArray decodeQuotedPrintable(const QByteArray &body)
{
    QByteArray data(body.constData(), body.size());
    data.replace(QByteArrayView("=\r\n"), QByteArrayView());
    data.replace(QByteArrayView("=\n"), QByteArrayView());
    return decodeHexEscapes(data, '=');
}

void collectVekAttachments(const ParsedMimePart &part, QList<VekAttachment> &attachments)
{
    if (!part.parts.isEmpty()) {
        for (const ParsedMimePart &child : part.parts)
            collectVekAttachments(child, attachments);
        return;
    }
    if (!isVekAttachment(part))
        return;
    VekAttachment attachment;
    attachment.fileName = decodeMimeWord(part.fileName);
    if (part.content)
        attachment.content = *part.content;
    else if (part.transferEncoding == QLatin1String("base64"))
        attachment.content = decodeBase64(part.body);
    else if (part.transferEncoding == QLatin1String("quoted-printable"))
        attachment.content = decodeQuotedPrintable(part.body);
    else
        attachment.content = QByteArray(part.body.constData(), part.body.size());
    attachments.append(attachment);
}

} // namespace

QList<VekAttachment> MimeParser::extractVekAttachments(const QByteArray &message)
{
    QList<VekAttachment> attachments;
    PartBudget budget;
    const ParsedMimePart root = parsePart(QByteArrayView(message), 1, budget);
    collectVekAttachments(root, attachments);
    return attachments;
}
