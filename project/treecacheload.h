#pragma once

#include "treecache.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

class QStandardItem;

namespace TreeCacheLoad {

// The tree cache as a load needs it: the object, its members' bytes for the next write,
// the items of the listed projects and their node counts for the progress estimate.
struct LoadedTreeCache
{
    QJsonObject cache;
    QHash<QString, QByteArray> members;
    QHash<QString, QList<QStandardItem *>> items; // listed project key -> its top-level rows
    QHash<QString, int> counts;                   // listed project key -> cached nodes
};

// Reads the tree cache file and builds the listed projects' items; runs on any thread once
// the item prototypes are made. A file in the writer's compact form is cut into pieces that
// the pool parses and builds side by side: a node whose text is longer than pieceBytes is
// parsed without its children, and they are pieces of their own (0: a size from the file's
// length and the pool's threads). Any other form is parsed at once.
LoadedTreeCache loadTreeCacheWithItems(const QSet<QString> &listedKeys, const QString &path = TreeCache::filePath(),
                                       qsizetype pieceBytes = 0);

} // namespace TreeCacheLoad
