#include "treecache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

const QString &TreeCache::filePath()
{
    static const QString path = QStringLiteral("data/treecache.json");
    return path;
}

QJsonObject TreeCache::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

bool TreeCache::save(const QJsonObject &cache, QString *error, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(cache).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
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
