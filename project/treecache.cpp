/*
 * Reads and writes a JSON object of scanned folder trees and converts between those trees and JSON
 * with one- or two-letter keys. A load can also cut the file's text into one byte string per
 * top-level key, and a later incremental save joins those strings again, so unchanged projects are
 * not serialised anew. The class keeps no state: the caller owns both the object and the hash of
 * bytes and has to pass the two together. The node functions at the end call each other
 * recursively, one level of the tree per step.
 */
#include "treecache.h"

#include "appfolders.h"
#include "atomicfile.h"
#include "compactjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>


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
    // Cleared before the first early return, so a failed load never leaves bytes of an earlier
    // file behind.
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
    // For key a and value 0 the document is {"a":0}, 7 bytes; the middle 5, "a":0, remain.
    return single.mid(1, single.size() - 2);
}

namespace {

CompactJson::Span spanOf(const QByteArray &text)
{
    return {text.constData(), text.constData() + text.size()};
}

QByteArray bytesOf(CompactJson::Span span)
{
    return QByteArray(span.begin, span.size());
}

} // namespace

QHash<QString, QByteArray> TreeCache::splitMembers(const QByteArray &text, const QJsonObject &parsed)
{
    // Maps each key as the writer spells it, with quotes, escapes and colon, to the parsed key:
    // "a":0 loses its last byte and becomes "a":. Raw text can then be matched without decoding
    // it.
    QHash<QByteArray, QString> keyByPrefix;
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it)
        keyByPrefix.insert(memberBytes(it.key(), QJsonValue(0)).chopped(1), it.key()); // "key":
    QList<CompactJson::Member> split;
    if (!CompactJson::splitObject(CompactJson::trimmedEnd(spanOf(text)), split))
        return {};
    QHash<QString, QByteArray> members;
    for (const CompactJson::Member &member : std::as_const(split)) {
        const auto key = keyByPrefix.constFind(bytesOf({member.key.begin, member.value.begin}));
        // A key spelled differently from the writer's form, or one that repeats, gives up the
        // whole split: partial bytes would not match the parsed object.
        if (key == keyByPrefix.constEnd() || members.contains(key.value()))
            return {};
        members.insert(key.value(), bytesOf({member.key.begin, member.value.end}));
    }
    if (members.size() != parsed.size())
        return {};
    return members;
}

bool TreeCache::splitCompactMembers(const QByteArray &text, QList<Member> *members)
{
    members->clear();
    QList<CompactJson::Member> split;
    if (!CompactJson::splitObject(CompactJson::trimmedEnd(spanOf(text)), split))
        return false;
    QSet<QString> keys;
    for (const CompactJson::Member &member : std::as_const(split)) {
        // The key as the parser reads it, escapes and all.
        const QJsonArray keyArray = QJsonDocument::fromJson('[' + bytesOf(member.key) + ']').array();
        if (keyArray.size() != 1 || !keyArray.at(0).isString())
            return false;
        const QString key = keyArray.at(0).toString();
        if (keys.contains(key))
            return false;
        keys.insert(key);
        // The offset counts from the opening quote of the key: in "a":[1] the value starts at 4.
        // After a false return the list may still hold the members read before the failure.
        members->append({key, bytesOf({member.key.begin, member.value.end}), member.value.begin - member.key.begin});
    }
    return true;
}

QJsonArray TreeCache::nodesOf(const QJsonObject &cache, const QHash<QString, QByteArray> &members, const QString &key)
{
    const QJsonValue value = cache.value(key);
    // A missing key is undefined, not null, so it returns an empty array here even if members has
    // bytes for it.
    if (!value.isNull())
        return value.toArray();
    const QByteArray bytes = members.value(key);
    if (bytes.isEmpty())
        return {};
    // The braces that memberBytes took off are put back to make a parsable object.
    return QJsonDocument::fromJson('{' + bytes + '}').object().value(key).toArray();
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

// Values are written as they stand, so a null that stands for member bytes is saved as null; such
// a cache needs saveIncremental.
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
        // A value kept as its member's bytes only stands as null: the bytes are the value.
        QByteArray member = members.value(it.key());
        // Kept bytes win unless this key is the changed one and has a real value. A change under
        // any other key is therefore not noticed, and its old bytes are written.
        if (member.isEmpty() || (it.key() == changedKey && !it.value().isNull()))
            member = memberBytes(it.key(), it.value());
        if (!first)
            out += ',';
        first = false;
        out += member;
        kept.insert(it.key(), member);
    }
    out += '}';
    // Replacing the hash drops the bytes of projects no longer in the cache.
    members = std::move(kept);
    return out;
}

bool TreeCache::saveIncremental(const QJsonObject &cache, const QString &changedKey,
                                QHash<QString, QByteArray> &members, QString *error, const QString &path)
{
    // The hash is updated before the write, so after a failed write it already holds the new
    // bytes.
    return writeBytes(compactBytes(cache, changedKey, members), error, path);
}

QJsonObject scanNodeToJson(const ScanNode &node)
{
    QJsonObject object;
    object.insert(QStringLiteral("n"), node.name);
    if (node.isFile) {
        object.insert(QStringLiteral("f"), true);
        object.insert(QStringLiteral("b"), node.binPath);
        // The form with alpha, such as #ff102030, keeps transparency through a save and load.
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

// NodeReader in treecacheload.cpp reads the same keys without JSON values and rejects nodes with
// other keys, so both must agree on what each key means.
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
    // The writer leaves "r" out when it is empty or equals the path, so the path fills in.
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
    // Two folders, one holding three files, give 2 + 3 + 0 = 5; a file has no "k" and adds nothing
    // below itself.
    int count = int(nodes.size());
    for (const QJsonValue &value : nodes)
        count += countCachedNodes(value.toObject().value(QStringLiteral("k")).toArray());
    return count;
}
