#include "treecacheload.h"

#include "compactjson.h"
#include "projecttreemanager.h"

#include <QByteArrayView>
#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardItem>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace TreeCacheLoad {

namespace {

// Pieces are cut from nodes this deep at most; the tree has few levels above its files.
constexpr int kMaxSplitDepth = 8;
constexpr qsizetype kMinPieceBytes = 16 * 1024;

using CompactJson::Span;

// The value of an object text's "k" member, when it has exactly one and it is an array and
// no key has escapes (which could spell "k" too).
bool findChildren(Span object, Span &children)
{
    QList<CompactJson::Member> members;
    if (!CompactJson::splitObject(object, members))
        return false;
    bool found = false;
    for (const CompactJson::Member &member : std::as_const(members)) {
        if (std::memchr(member.key.begin, '\\', size_t(member.key.size())))
            return false;
        if (member.key.size() == 3 && member.key.begin[1] == 'k') {
            if (found)
                return false;
            found = true;
            children = member.value;
        }
    }
    return found && *children.begin == '[';
}

// One task of the load. A node piece is one element of a listed project's array at any
// depth; a shell is such a node parsed with an empty "k" whose children are pieces of their
// own; a member piece is a whole member's value (an unlisted project, or one that cannot be cut).
struct Piece
{
    enum class Kind { Node, Shell, Member, ListedMember };
    Kind kind = Kind::Node;
    QByteArray text; // a node's own text is not copied: it points into the member's bytes
    QList<int> children;
};

// What a task makes of its piece. The results come back through the map's own results, which
// hand them to the loading thread.
struct Built
{
    bool ok = false;
    bool isFile = false;
    bool read = false; // a node piece read by the node reader: it has no value
    QJsonValue value;  // a member piece's value
    QStandardItem *item = nullptr;
    QList<QStandardItem *> items; // a listed member's top-level rows
    int count = 0;
};

// Reads a node of the writer's own form straight into its items, without JSON values in
// between: members in any order, each at most once, strings without escapes, "f" and "ch"
// true or false, "k" an array of such nodes. Anything else gives false and builds nothing;
// the caller reads that node through the parser.
class NodeReader
{
public:
    explicit NodeReader(Span text)
        : m_p(text.begin)
        , m_end(text.end)
    {
    }

    // The node's item and its subtree; count gets the nodes read (the node and all below).
    bool read(QStandardItem *&item, int &count)
    {
        m_topIsFile = false;
        item = readNode(0, count);
        if (item && m_p != m_end) {
            delete std::exchange(item, nullptr);
            return false;
        }
        return item != nullptr;
    }
    // Whether the node read last is a file.
    bool isFile() const { return m_topIsFile; }

private:
    bool take(char c)
    {
        if (m_p >= m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    // A string's bytes without its quotes.
    bool readString(Span &text)
    {
        if (!take('"'))
            return false;
        const char *begin = m_p;
        const auto *quote = static_cast<const char *>(std::memchr(m_p, '"', size_t(m_end - m_p)));
        if (!quote || std::memchr(begin, '\\', size_t(quote - begin)) || !plainText(begin, quote))
            return false;
        m_p = quote + 1;
        text = Span{begin, quote};
        return true;
    }
    // What the parser takes in a string as it stands: no control characters, and UTF-8 without
    // overlong forms, surrogates or code points past U+10FFFF.
    static bool plainText(const char *p, const char *end)
    {
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20)
                return false;
            if (c < 0x80) {
                ++p;
                continue;
            }
            int more = 0;
            char32_t code = 0;
            if ((c & 0xe0) == 0xc0)
                more = 1, code = c & 0x1f;
            else if ((c & 0xf0) == 0xe0)
                more = 2, code = c & 0x0f;
            else if ((c & 0xf8) == 0xf0)
                more = 3, code = c & 0x07;
            else
                return false;
            if (end - p <= more)
                return false;
            for (int i = 1; i <= more; ++i) {
                const auto next = static_cast<unsigned char>(p[i]);
                if ((next & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (next & 0x3f);
            }
            static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
            if (code < kLeast[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            p += more + 1;
        }
        return true;
    }
    bool readBool(bool &value)
    {
        const auto literal = [this](const char *word, size_t size) {
            if (size_t(m_end - m_p) < size || std::memcmp(m_p, word, size) != 0)
                return false;
            m_p += size;
            return true;
        };
        if (literal("true", 4))
            value = true;
        else if (literal("false", 5))
            value = false;
        else
            return false;
        return true;
    }
    static QString text(Span span) { return QString::fromUtf8(span.begin, span.size()); }
    QColor color(Span span)
    {
        // The files of one folder share their colour: the text is read once per run of them.
        const QByteArrayView bytes(span.begin, span.size());
        if (bytes != m_colorText) {
            m_colorText = bytes.toByteArray();
            m_color = QColor::fromString(QString::fromUtf8(m_colorText));
        }
        return m_color;
    }

    QStandardItem *readNode(int depth, int &count)
    {
        if (depth > kMaxReadDepth || !take('{'))
            return nullptr;
        enum : unsigned { N = 1, P = 2, B = 4, C = 8, R = 16, F = 32, Ch = 64, K = 128 };
        unsigned seen = 0;
        Span name, path, bin, colour, real;
        bool isFile = false, isChannel = false;
        const std::tuple<const char *, unsigned, Span *> strings[] = {
            {"n", N, &name}, {"p", P, &path}, {"b", B, &bin}, {"c", C, &colour}, {"r", R, &real}};
        QList<QStandardItem *> children;
        int below = 0;
        const auto fail = [&children]() -> QStandardItem * {
            qDeleteAll(children);
            return nullptr;
        };
        if (!take('}')) {
            do {
                Span key;
                if (!readString(key) || !take(':'))
                    return fail();
                const QByteArrayView k(key.begin, key.size());
                unsigned bit = 0;
                bool ok = false;
                for (const auto &[member, memberBit, target] : strings) {
                    if (k == member) {
                        bit = memberBit;
                        ok = readString(*target);
                        break;
                    }
                }
                if (bit == 0 && k == "f")
                    bit = F, ok = readBool(isFile);
                else if (bit == 0 && k == "ch")
                    bit = Ch, ok = readBool(isChannel);
                else if (bit == 0 && k == "k")
                    bit = K, ok = readChildren(depth, children, below);
                if (!ok || (seen & bit))
                    return fail();
                seen |= bit;
            } while (take(','));
            if (!take('}'))
                return fail();
        }
        count += 1 + below;
        if (depth == 0)
            m_topIsFile = isFile;
        ScanNode node;
        node.name = text(name);
        if (isFile) {
            // A file shows no children, whatever its "k" holds.
            qDeleteAll(std::exchange(children, {}));
            node.isFile = true;
            node.binPath = text(bin);
            node.realPath = node.binPath;
            node.color = color(colour);
            return ProjectTreeManager::materializeNode(node);
        }
        node.path = text(path);
        node.realPath = real.size() > 0 ? text(real) : node.path;
        node.isChannel = isChannel;
        QStandardItem *item = ProjectTreeManager::materializeNode(node);
        if (!children.isEmpty())
            item->appendRows(children);
        return item;
    }
    bool readChildren(int depth, QList<QStandardItem *> &children, int &count)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            QStandardItem *child = readNode(depth + 1, count);
            if (!child)
                return false;
            children.append(child);
        } while (take(','));
        return take(']');
    }

    // Past this the parser may refuse what the reader would take.
    static constexpr int kMaxReadDepth = 200;
    const char *m_p;
    const char *const m_end;
    QByteArray m_colorText;
    QColor m_color;
    bool m_topIsFile = false;
};

// Appends the node at span, and its children when it is cut; returns its index.
int addNode(QList<Piece> &pieces, Span span, qsizetype pieceBytes, int depth)
{
    const int index = int(pieces.size());
    pieces.append(Piece{});
    pieces[index].text = QByteArray::fromRawData(span.begin, span.size());
    Span children;
    QList<Span> elements;
    if (span.size() <= pieceBytes || depth >= kMaxSplitDepth || !findChildren(span, children)
        || !CompactJson::splitArray(children, elements) || elements.isEmpty())
        return index;
    QByteArray shell;
    shell.reserve(span.size() - children.size() + 2);
    shell.append(span.begin, children.begin - span.begin);
    shell.append("[]");
    shell.append(children.end, span.end - children.end);
    pieces[index].kind = Piece::Kind::Shell;
    pieces[index].text = std::move(shell);
    QList<int> kids;
    kids.reserve(elements.size());
    for (const Span &element : std::as_const(elements))
        kids.append(addNode(pieces, element, pieceBytes, depth + 1));
    pieces[index].children = std::move(kids);
    return index;
}

// A value as the parser reads it alone; objects need no array around them. Exactly one value:
// an empty text would read as an empty array.
bool parseValue(const QByteArray &text, QJsonValue &value)
{
    QJsonParseError error{};
    if (text.startsWith('{')) {
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        value = document.object();
        return true;
    }
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return false;
    value = document.array().at(0);
    return true;
}

Built runPiece(const Piece &piece)
{
    Built built;
    if (piece.kind == Piece::Kind::Node || piece.kind == Piece::Kind::Shell) {
        // A shell's children come later, with their own counts.
        NodeReader reader(Span{piece.text.constData(), piece.text.constData() + piece.text.size()});
        if (reader.read(built.item, built.count)) {
            built.ok = built.read = true;
            built.isFile = reader.isFile();
            return built;
        }
        QJsonValue value;
        if (!parseValue(piece.text, value))
            return built;
        const QJsonObject object = value.toObject();
        built.ok = true;
        built.isFile = object.value(QStringLiteral("f")).toBool();
        built.item = ProjectTreeManager::materializeNode(scanNodeFromJson(object));
        built.count = 1 + countCachedNodes(object.value(QStringLiteral("k")).toArray());
        return built;
    }
    if (!parseValue(piece.text, built.value))
        return built;
    built.ok = true;
    const QJsonArray nodes = built.value.toArray();
    built.value = nodes;
    if (piece.kind == Piece::Kind::ListedMember) {
        built.items.reserve(nodes.size());
        for (const QJsonValue &node : nodes)
            built.items.append(ProjectTreeManager::materializeNode(scanNodeFromJson(node.toObject())));
        built.count = countCachedNodes(nodes);
    }
    return built;
}

void deleteItems(QList<Built> &built)
{
    for (Built &one : built) {
        delete std::exchange(one.item, nullptr);
        qDeleteAll(std::exchange(one.items, {}));
    }
}

// Shells take their children: items as rows, counts added. Children come after their shell in
// the list, so going backwards finishes every child before its shell.
void joinShells(const QList<Piece> &pieces, QList<Built> &built)
{
    for (qsizetype i = pieces.size() - 1; i >= 0; --i) {
        if (pieces.at(i).kind != Piece::Kind::Shell)
            continue;
        Built &shell = built[i];
        QList<QStandardItem *> rows;
        rows.reserve(pieces.at(i).children.size());
        for (const int c : pieces.at(i).children) {
            Built &child = built[c];
            rows.append(std::exchange(child.item, nullptr));
            shell.count += child.count;
        }
        // A file node shows no children, whatever its "k" holds.
        if (shell.isFile)
            qDeleteAll(rows);
        else
            shell.item->appendRows(rows);
    }
}

// The elements of the array that starts at p; returns where the array ends, or null when it is
// not a compact array. Their nesting counts from the array on, as when the array is skipped whole.
const char *splitElements(const char *p, const char *end, QList<Span> &elements)
{
    const char *q = p + 1;
    if (q < end && *q == ']')
        return q + 1;
    while (q < end) {
        const char *next = CompactJson::skipValue(q, end, 1);
        if (!next || next >= end)
            return nullptr;
        elements.append(Span{q, next});
        if (*next == ']')
            return next + 1;
        if (*next != ',')
            return nullptr;
        q = next + 1;
    }
    return nullptr;
}

// One member of the file's object as the split finds it.
struct FileMember
{
    QString key;
    Span bytes; // "key":value
    Span value;
    bool listed = false;
    bool split = false; // a listed member's array, cut into its elements
    QList<Span> elements;
};

// The members of a compact object text in their order, in one pass that cuts each listed
// member's array into its elements on the way; false when the text is not of the writer's
// compact form or repeats a key (as TreeCache::splitCompactMembers).
bool splitFile(const QByteArray &text, const QSet<QString> &listedKeys, QList<FileMember> &members)
{
    const Span whole = CompactJson::trimmedEnd(Span{text.constData(), text.constData() + text.size()});
    if (whole.size() < 2 || *whole.begin != '{' || whole.end[-1] != '}')
        return false;
    const char *p = whole.begin + 1;
    const char *const last = whole.end - 1;
    if (p == last)
        return true;
    QSet<QString> keys;
    while (true) {
        if (*p != '"')
            return false;
        const char *keyEnd = CompactJson::skipString(p, last);
        if (!keyEnd || keyEnd >= last || *keyEnd != ':')
            return false;
        // The key as the parser reads it, escapes and all.
        const QJsonArray keyArray = QJsonDocument::fromJson('[' + QByteArray(p, keyEnd - p) + ']').array();
        if (keyArray.size() != 1 || !keyArray.at(0).isString())
            return false;
        FileMember member;
        member.key = keyArray.at(0).toString();
        if (keys.contains(member.key))
            return false;
        keys.insert(member.key);
        member.listed = listedKeys.contains(member.key);
        const char *value = keyEnd + 1;
        const char *next = nullptr;
        if (member.listed && value < last && *value == '[') {
            next = splitElements(value, last, member.elements);
            member.split = next != nullptr;
            if (!next)
                member.elements.clear();
        }
        if (!next)
            next = CompactJson::skipValue(value, last);
        if (!next)
            return false;
        member.bytes = Span{p, next};
        member.value = Span{value, next};
        members.append(std::move(member));
        if (next == last)
            return true;
        if (*next != ',')
            return false;
        p = next + 1;
    }
}

// The load of a file in another form: parsed at once, items built one top-level node per task.
LoadedTreeCache loadWhole(const QSet<QString> &listedKeys, const QString &path)
{
    LoadedTreeCache loaded;
    loaded.cache = TreeCache::load(&loaded.members, path);
    struct Unit
    {
        QString key;
        QJsonValue node;
    };
    QList<Unit> units;
    for (auto it = loaded.cache.constBegin(); it != loaded.cache.constEnd(); ++it) {
        if (!listedKeys.contains(it.key()))
            continue;
        const QJsonArray nodes = it.value().toArray();
        loaded.counts.insert(it.key(), countCachedNodes(nodes));
        for (const QJsonValue &node : nodes)
            units.append({it.key(), node});
    }
    const QList<QStandardItem *> built = QtConcurrent::blockingMapped<QList<QStandardItem *>>(
        QThreadPool::globalInstance(), units, [](const Unit &unit) {
            return ProjectTreeManager::materializeNode(scanNodeFromJson(unit.node.toObject()));
        });
    for (qsizetype i = 0; i < units.size(); ++i)
        loaded.items[units.at(i).key].append(built.at(i));
    return loaded;
}

// The file's bytes. A large file is read in parts side by side: most of a plain read's time
// goes to the pages of the buffer, which each part's thread faults in for its own part.
QByteArray readAllOf(QFile &file)
{
    constexpr qint64 kPartBytes = 8 * 1024 * 1024;
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size < 4 * kPartBytes || size > std::numeric_limits<qsizetype>::max() / 2)
        return file.readAll();
    QByteArray text(qsizetype(size), Qt::Uninitialized);
    QList<qint64> parts;
    for (qint64 at = 0; at < size; at += kPartBytes)
        parts.append(at);
    const int fd = file.handle();
    char *const data = text.data();
    std::atomic_bool whole{true};
    QtConcurrent::blockingMap(QThreadPool::globalInstance(), parts, [&](qint64 at) {
        const qint64 end = std::min(size, at + kPartBytes);
        while (at < end && whole.load(std::memory_order_relaxed)) {
            const ssize_t got = ::pread(fd, data + at, size_t(end - at), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                whole = false; // shorter than it was, or unreadable
            else
                at += got;
        }
    });
    if (!whole) {
        // Changed while it was read: once more as it is now.
        file.seek(0);
        return file.readAll();
    }
    return text;
}

} // namespace

LoadedTreeCache loadTreeCacheWithItems(const QSet<QString> &listedKeys, const QString &path, qsizetype pieceBytes)
{
    LoadedTreeCache loaded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return loaded;
    const QByteArray text = readAllOf(file);
    file.close();

    // The whole parse reads the file as text, which drops every carriage return, also one in a
    // string; the writer never puts one there, so such a file is left to it.
    QList<FileMember> split;
    if (text.contains('\r') || !splitFile(text, listedKeys, split))
        return loadWhole(listedKeys, path);

    if (pieceBytes <= 0) {
        qsizetype listedBytes = 0;
        for (const FileMember &member : std::as_const(split)) {
            if (member.listed)
                listedBytes += member.value.size();
        }
        const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
        pieceBytes = std::max(kMinPieceBytes, listedBytes / (4 * threads));
    }

    // Per member: the piece of its whole value, or the pieces of its top-level nodes, which
    // with everything cut from them are the pieces from first to end.
    struct Cut
    {
        int whole = -1;
        QList<int> nodes;
        int first = 0;
        int end = 0;
    };
    QList<Piece> pieces;
    QList<Cut> cuts(split.size());
    for (qsizetype m = 0; m < split.size(); ++m) {
        const FileMember &member = split.at(m);
        Cut &cut = cuts[m];
        cut.first = int(pieces.size());
        if (member.split) {
            for (const Span &element : std::as_const(member.elements))
                cut.nodes.append(addNode(pieces, element, pieceBytes, 0));
        } else {
            Piece whole;
            whole.kind = member.listed ? Piece::Kind::ListedMember : Piece::Kind::Member;
            whole.text = QByteArray::fromRawData(member.value.begin, member.value.size());
            cut.whole = int(pieces.size());
            pieces.append(std::move(whole));
        }
        cut.end = int(pieces.size());
    }

    // The members' bytes, kept for the next write, are copied meanwhile.
    QList<QByteArray> memberBytes(split.size());
    QFuture<void> copied = QtConcurrent::run(QThreadPool::globalInstance(), [&split, &memberBytes]() {
        for (qsizetype m = 0; m < split.size(); ++m)
            memberBytes[m] = QByteArray(split.at(m).bytes.begin, split.at(m).bytes.size());
    });
    QList<Built> built
        = QtConcurrent::blockingMapped<QList<Built>>(QThreadPool::globalInstance(), std::as_const(pieces), runPiece);
    copied.waitForFinished();
    if (!std::all_of(built.cbegin(), built.cend(), [](const Built &one) { return one.ok; })) {
        deleteItems(built);
        return loadWhole(listedKeys, path);
    }
    joinShells(pieces, built);

    for (qsizetype m = 0; m < split.size(); ++m) {
        const FileMember &member = split.at(m);
        const Cut &cut = cuts.at(m);
        if (cut.whole >= 0) {
            Built &whole = built[cut.whole];
            loaded.cache.insert(member.key, whole.value);
            if (pieces.at(cut.whole).kind == Piece::Kind::ListedMember) {
                loaded.counts.insert(member.key, whole.count);
                if (!whole.items.isEmpty())
                    loaded.items[member.key].append(std::exchange(whole.items, {}));
            }
        } else {
            QList<QStandardItem *> rows;
            int count = 0;
            for (const int n : cut.nodes) {
                Built &node = built[n];
                rows.append(std::exchange(node.item, nullptr));
                count += node.count;
            }
            // Nodes the reader took have no value: the member's bytes stand for it. When the
            // parser had to read some, the value is parsed whole.
            const bool allRead = std::all_of(built.cbegin() + cut.first, built.cbegin() + cut.end,
                                             [](const Built &one) { return one.read; });
            QJsonValue value;
            if (!allRead && !parseValue(QByteArray::fromRawData(member.value.begin, member.value.size()), value)) {
                qDeleteAll(rows);
                deleteItems(built);
                for (QList<QStandardItem *> &items : loaded.items)
                    qDeleteAll(std::exchange(items, {}));
                return loadWhole(listedKeys, path);
            }
            if (cut.nodes.isEmpty())
                loaded.cache.insert(member.key, QJsonArray());
            else
                loaded.cache.insert(member.key, allRead ? QJsonValue() : QJsonValue(value.toArray()));
            loaded.counts.insert(member.key, count);
            if (!rows.isEmpty())
                loaded.items[member.key].append(rows);
        }
        loaded.members.insert(member.key, std::move(memberBytes[m]));
    }
    return loaded;
}

} // namespace TreeCacheLoad
