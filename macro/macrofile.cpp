/*
 * Writes macro steps as a binary QDataStream file and reads them back, accepting a JSON object as
 * well. On reading, the size is limited first, then StreamCheck walks the bytes, QDataStream
 * decodes them, and JSON is tried if either refuses. The resulting root map is reduced to its
 * steps, with unknown commands dropped and counted. toBytes and rootFromStream must agree on
 * stream version, byte order and field order, and StreamCheck must accept each type that toBytes
 * can write.
 */
#include "macrofile.h"

#include "atomicfile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace MacroFile {

namespace {

// Walks a stream of version 13 before QDataStream reads it: QDataStream reserves a list's
// claimed size up front and recurses once per nesting level, so counts are checked against the
// bytes that remain and the nesting is bounded.
class StreamCheck
{
public:
    explicit StreamCheck(const QByteArray &bytes) : m_data(bytes) {}

    bool file()
    {
        // The six bytes are the magic number and format version, whose values rootFromStream
        // compares later. The map must end exactly at the last byte, so trailing data is refused.
        return skip(6) && map(0) && m_pos == m_data.size();
    }

private:
    // The root map has depth 0 and a container inside another is one deeper; 32 is the last depth
    // accepted.
    static constexpr int MaxDepth = 32;

    bool skip(qint64 n)
    {
        // Comparing with the bytes that remain avoids adding n to m_pos, which could overflow.
        if (n < 0 || n > m_data.size() - m_pos)
            return false;
        m_pos += n;
        return true;
    }

    bool u32(quint32 *out)
    {
        if (m_data.size() - m_pos < 4)
            return false;
        // Big-endian, as toBytes writes it; assembling single bytes works for any alignment and
        // host byte order.
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
        *out = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        m_pos += 4;
        return true;
    }

    bool string()
    {
        quint32 bytes = 0;
        if (!u32(&bytes))
            return false;
        // This length marks a null string without data. It is odd, so it has to be handled before
        // the evenness test.
        if (bytes == 0xFFFFFFFFu)
            return true;
        // The length counts bytes of UTF-16 text: "steps" is stored as 10 followed by ten bytes.
        return (bytes % 2) == 0 && skip(bytes);
    }

    // Each entry takes at least five bytes: a type id and a null flag.
    bool count(quint32 *n, int minimum)
    {
        // The product is taken in 64 bits so it can't wrap. A map claiming 1000 entries needs at
        // least 9000 more bytes.
        return u32(n) && qint64(*n) * minimum <= m_data.size() - m_pos;
    }

    bool map(int depth)
    {
        quint32 n = 0;
        // Nine bytes is the least an entry can take: four for the key's length and five for its
        // value.
        if (depth > MaxDepth || !count(&n, 9))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            if (!string() || !variant(depth + 1))
                return false;
        }
        return true;
    }

    bool list(int depth)
    {
        quint32 n = 0;
        if (depth > MaxDepth || !count(&n, 5))
            return false;
        for (quint32 i = 0; i < n; ++i) {
            if (!variant(depth + 1))
                return false;
        }
        return true;
    }

    bool variant(int depth)
    {
        quint32 type = 0;
        if (!u32(&type) || !skip(1))
            return false;
        // Containers get the depth unchanged because map() and list() already raised it for their
        // values.
        switch (type) {
        case 0: // invalid
        case 51: // null
            return true;
        case 1: // bool
            return skip(1);
        case 2: // int
        case 3: // uint
            return skip(4);
        case 4: // long long
        case 5: // unsigned long long
        case 6: // double
            return skip(8);
        case 8:
            return map(depth);
        case 9:
            return list(depth);
        case 10:
            return string();
        default:
            // Nothing this program or the JSON conversion writes.
            return false;
        }
    }

    // A reference, so the array must outlive the checker. The position is never reset, which makes
    // file() good for one call.
    const QByteArray &m_data;
    qint64 m_pos = 0;
};

bool rootFromStream(const QByteArray &bytes, QVariantMap *root)
{
    if (!StreamCheck(bytes).file())
        return false;
    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    in.setByteOrder(QDataStream::BigEndian);
    qint32 magic = 0;
    qint16 version = 0;
    QVariantMap map;
    in >> magic >> version >> map;
    // root is assigned only after these tests, so a failed attempt leaves it unchanged for the
    // JSON attempt.
    if (in.status() != QDataStream::Ok || magic != Magic || version != FormatVersion)
        return false;
    *root = map;
    return true;
}

bool rootFromJson(const QByteArray &bytes, QVariantMap *root)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *root = doc.object().toVariantMap();
    return true;
}

} // namespace

QString invalidFileText()
{
    return QCoreApplication::translate("QObject", "The selected file is not a valid macro file.");
}

QByteArray toBytes(const QList<MacroCatalogue::MacroStep> &steps)
{
    QVariantList list;
    list.reserve(steps.size());
    for (const MacroCatalogue::MacroStep &step : steps)
        list.append(MacroCatalogue::stepToObject(step));
    QVariantMap root;
    root.insert(QStringLiteral("format"), QStringLiteral("merovan-macro-editor"));
    root.insert(QStringLiteral("version"), qint32(1));
    root.insert(QStringLiteral("steps"), list);

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out.setByteOrder(QDataStream::BigEndian);
    out << Magic << FormatVersion << root;
    return bytes;
}

ReadResult fromBytes(const QByteArray &bytes)
{
    ReadResult result;
    if (bytes.size() > MaxFileSize)
        return result;
    QVariantMap root;
    if (!rootFromStream(bytes, &root) && !rootFromJson(bytes, &root))
        return result;
    // From here the file counts as valid, even if it has no steps list and yields no steps.
    result.ok = true;
    const QVariant steps = root.value(QStringLiteral("steps"));
    if (steps.metaType().id() != QMetaType::QVariantList)
        return result;
    const QVariantList list = steps.toList();
    // The limit counts all entries, including those that would be dropped as unknown.
    if (list.size() > MaxSteps) {
        result.ok = false;
        result.tooManySteps = int(qMin<qsizetype>(list.size(), std::numeric_limits<int>::max()));
        return result;
    }
    result.steps.reserve(list.size());
    for (const QVariant &entry : list) {
        bool known = false;
        // An entry that isn't a map becomes an empty one, has no command id and is counted as
        // dropped.
        const MacroCatalogue::MacroStep step = MacroCatalogue::stepFromObject(entry.toMap(), &known);
        if (known)
            result.steps.append(step);
        else
            ++result.dropped;
    }
    return result;
}

ReadResult readFile(const QString &path, bool *opened)
{
    // Cleared first, so the early returns below report the file as not opened.
    if (opened)
        *opened = false;
    // Not blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ReadResult();
    // Asking the descriptor rather than the path ensures that the file tested is the one read.
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        ReadResult refused;
        refused.notRegularFile = true;
        return refused;
    }
    QFile file;
    // On success QFile owns the descriptor and closes it; on failure it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ReadResult();
    }
    if (opened)
        *opened = true;
    if (file.size() > MaxFileSize)
        return ReadResult();
    // Reading one byte past the limit lets fromBytes refuse a file that grew after the size test,
    // instead of parsing a cut-off part.
    return fromBytes(file.read(MaxFileSize + 1));
}

WriteResult writeFile(const QString &path, const QList<MacroCatalogue::MacroStep> &steps)
{
    const AtomicFile::Result written = AtomicFile::write(path, toBytes(steps));
    WriteResult result;
    result.ok = written.ok;
    result.error = written.error;
    return result;
}

} // namespace MacroFile
