#pragma once

#include "scannode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// data/treecache.json: project folder key -> array of that project's top-level nodes.
class TreeCache
{
public:
    TreeCache() = delete;

    static const QString &filePath();
    // The file's object; empty when missing, unreadable or not an object.
    static QJsonObject load(const QString &path = filePath());
    // Compact JSON through a save file; false with *error on failure.
    static bool save(const QJsonObject &cache, QString *error = nullptr, const QString &path = filePath());
};

QJsonObject scanNodeToJson(const ScanNode &node);
ScanNode scanNodeFromJson(const QJsonObject &object);
QJsonArray scanNodesToJson(const QList<ScanNode> &nodes);
// Nodes in the array and all their "k" arrays, at any depth.
int countCachedNodes(const QJsonArray &nodes);
