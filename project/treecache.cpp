#include "treecache.h"

#include "appfolders.h"
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <cstring>

QString TreeCache::filePath()
{
    return AppFolders::dataFile(QStringLiteral("treecache.json"));
}

QJsonObject TreeCache::load(const QString &path)
{
    return load(nullptr, path);
}

QJsonObject TreeCache::load(QHash<QString, QByteArray> *members, const QString &path)
{
    if (members)
        members->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray text = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    if (members)
        *members = splitMembers(text, object);
    return object;
}

QByteArray TreeCache::memberBytes(const QString &key, const QJsonValue &value)
{
    // {"key":value} with the braces taken off: the writer's own escaping.
    const QByteArray single = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return single.mid(1, single.size() - 2);
}

namespace {

// Moves pos past one JSON string starting at text[pos] == '"'; false when it does not end.
bool skipString(const QByteArray &text, qsizetype &pos)
{
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const char *from = begin + pos + 1;
    while (from < end) {
        const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            break;
        // The quote ends the string unless an odd number of backslashes stands before it.
        const char *run = quote;
        while (run > from && run[-1] == '\\')
            --run;
        if (((quote - run) & 1) == 0) {
            pos = quote + 1 - begin;
            return true;
        }
        from = quote + 1;
    }
    pos = text.size();
    return false;
}

// Deeper values are left to the whole parse: the parser of a piece counts its nesting from the
// piece on, so a piece of a value nested near the parser's limit could pass where the file fails.
constexpr int kMaxValueDepth = 512;

// Moves pos past one JSON value without white space around or inside its structure; false
// when there is no value (",", "}" or the end right away) or it nests deeper than kMaxValueDepth.
bool skipValue(const QByteArray &text, qsizetype &pos)
{
    if (pos >= text.size())
        return false;
    if (text.at(pos) == '"')
        return skipString(text, pos);
    const qsizetype start = pos;
    int depth = 0;
    while (pos < text.size()) {
        const char c = text.at(pos);
        if (c == '"') {
            if (!skipString(text, pos))
                return false;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            return false;
        if (c == '[' || c == '{') {
            if (++depth > kMaxValueDepth)
                return false;
        } else if (c == ']' || c == '}') {
            if (depth == 0)
                return pos > start;
            --depth;
        } else if (c == ',' && depth == 0) {
            return pos > start;
        }
        ++pos;
    }
    return depth == 0 && pos > start;
}

} // namespace

QHash<QString, QByteArray> TreeCache::splitMembers(const QByteArray &text, const QJsonObject &parsed)
{
    QHash<QByteArray, QString> keyByPrefix;
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it)
        keyByPrefix.insert(memberBytes(it.key(), QJsonValue(0)).chopped(1), it.key()); // "key":
    QHash<QString, QByteArray> members;
    qsizetype pos = 0;
    if (text.isEmpty() || text.at(0) != '{')
        return {};
    ++pos;
    if (pos < text.size() && text.at(pos) == '}')
        return members;
    while (pos < text.size()) {
        const qsizetype start = pos;
        if (text.at(pos) != '"' || !skipString(text, pos) || pos >= text.size() || text.at(pos) != ':')
            return {};
        ++pos;
        const QByteArray prefix = text.mid(start, pos - start);
        const auto key = keyByPrefix.constFind(prefix);
        if (key == keyByPrefix.constEnd() || members.contains(key.value()) || !skipValue(text, pos)
            || pos >= text.size())
            return {};
        members.insert(key.value(), text.mid(start, pos - start));
        if (text.at(pos) == '}')
            break;
        if (text.at(pos) != ',')
            return {};
        ++pos;
    }
    if (members.size() != parsed.size())
        return {};
    return members;
}

bool TreeCache::splitCompactMembers(const QByteArray &text, QList<Member> *members)
{
    members->clear();
    if (text.isEmpty() || text.at(0) != '{')
        return false;
    QSet<QString> keys;
    qsizetype pos = 1;
    if (pos < text.size() && text.at(pos) != '}') {
        while (true) {
            const qsizetype start = pos;
            if (pos >= text.size() || text.at(pos) != '"' || !skipString(text, pos) || pos >= text.size()
                || text.at(pos) != ':')
                return false;
            // The key as the parser reads it, escapes and all.
            const QJsonArray keyArray
                = QJsonDocument::fromJson('[' + text.mid(start, pos - start) + ']').array();
            if (keyArray.size() != 1 || !keyArray.at(0).isString())
                return false;
            const QString key = keyArray.at(0).toString();
            ++pos;
            const qsizetype valueStart = pos - start;
            if (keys.contains(key) || !skipValue(text, pos) || pos >= text.size())
                return false;
            keys.insert(key);
            members->append({key, text.mid(start, pos - start), valueStart});
            if (text.at(pos) == '}')
                break;
            if (text.at(pos) != ',')
                return false;
            ++pos;
        }
    }
    // Nothing but white space may follow the object.
    for (qsizetype rest = pos + 1; rest < text.size(); ++rest) {
        const char c = text.at(rest);
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return pos < text.size();
}

static bool writeBytes(const QByteArray &bytes, QString *error, const QString &path)
{
    AtomicFile::Options options;
    options.createFolder = true;
    const AtomicFile::Result result = AtomicFile::write(path, bytes, options);
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

bool TreeCache::save(const QJsonObject &cache, QString *error, const QString &path)
{
    return writeBytes(QJsonDocument(cache).toJson(QJsonDocument::Compact), error, path);
}

QByteArray TreeCache::compactBytes(const QJsonObject &cache, const QString &changedKey,
                                   QHash<QString, QByteArray> &members)
{
    QByteArray out = "{";
    QHash<QString, QByteArray> kept;
    kept.reserve(cache.size());
    bool first = true;
    // The object's own order is the order of its compact form.
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        QByteArray member = it.key() == changedKey ? QByteArray() : members.value(it.key());
        if (member.isEmpty())
            member = memberBytes(it.key(), it.value());
        if (!first)
            out += ',';
        first = false;
        out += member;
        kept.insert(it.key(), member);
    }
    out += '}';
    members = std::move(kept);
    return out;
}

bool TreeCache::saveIncremental(const QJsonObject &cache, const QString &changedKey,
                                QHash<QString, QByteArray> &members, QString *error, const QString &path)
{
    return writeBytes(compactBytes(cache, changedKey, members), error, path);
}

QJsonObject scanNodeToJson(const ScanNode &node)
{
    QJsonObject object;
    object.insert(QStringLiteral("n"), node.name);
    if (node.isFile) {
        object.insert(QStringLiteral("f"), true);
        object.insert(QStringLiteral("b"), node.binPath);
        object.insert(QStringLiteral("c"), node.color.name(QColor::HexArgb));
        return object;
    }
    object.insert(QStringLiteral("p"), node.path);
    if (node.isChannel)
        object.insert(QStringLiteral("ch"), true);
    // The real folder path, for file systems that respect case.
    if (!node.realPath.isEmpty() && node.realPath != node.path)
        object.insert(QStringLiteral("r"), node.realPath);
    object.insert(QStringLiteral("k"), scanNodesToJson(node.children));
    return object;
}

QJsonArray scanNodesToJson(const QList<ScanNode> &nodes)
{
    QJsonArray array;
    for (const ScanNode &node : nodes)
        array.append(scanNodeToJson(node));
    return array;
}

ScanNode scanNodeFromJson(const QJsonObject &object)
{
    ScanNode node;
    node.name = object.value(QStringLiteral("n")).toString();
    if (object.value(QStringLiteral("f")).toBool()) {
        node.isFile = true;
        node.binPath = object.value(QStringLiteral("b")).toString();
        node.realPath = node.binPath;
        node.color = QColor::fromString(object.value(QStringLiteral("c")).toString());
        return node;
    }
    node.path = object.value(QStringLiteral("p")).toString();
    node.realPath = object.value(QStringLiteral("r")).toString();
    if (node.realPath.isEmpty())
        node.realPath = node.path;
    node.isChannel = object.value(QStringLiteral("ch")).toBool();
    const QJsonArray children = object.value(QStringLiteral("k")).toArray();
    node.children.reserve(children.size());
    for (const QJsonValue &child : children)
        node.children.append(scanNodeFromJson(child.toObject()));
    return node;
}

int countCachedNodes(const QJsonArray &nodes)
{
    int count = int(nodes.size());
    for (const QJsonValue &value : nodes)
        count += countCachedNodes(value.toObject().value(QStringLiteral("k")).toArray());
    return count;
}
