// data/treecache.json as the start reads it (TreeCacheLoad::loadTreeCacheWithItems, cut into
// pieces) against the whole parse of the same bytes (TreeCache::load): the same object, members
// and counts, or nothing from either. A file of the writer's compact form reads each value as
// an array and keeps each member's bytes; anything else is the whole parse's.
#include "fuzzsupport.h"

#include "projecttreemanager.h"
#include "treecache.h"
#include "treecacheload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardItem>

#include <utility>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv, FuzzSupport::App::Gui);
    // The item prototypes are made on this thread before the pool copies them, as at the start.
    delete ProjectTreeManager::materializeNode(ScanNode{});
    ScanNode file;
    file.isFile = true;
    delete ProjectTreeManager::materializeNode(file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = FuzzSupport::bytes(data, size);
    const QString path = FuzzSupport::path(QStringLiteral("data/treecache.json"));
    FuzzSupport::writeFile(path, text);

    QHash<QString, QByteArray> members;
    QJsonObject cache = TreeCache::load(&members, path);
    QList<TreeCache::Member> split;
    QJsonParseError error{};
    const bool parses = QJsonDocument::fromJson(text, &error).isObject() && error.error == QJsonParseError::NoError;
    if (parses && !text.contains('\r') && TreeCache::splitCompactMembers(text, &split)) {
        members.clear();
        for (const TreeCache::Member &member : std::as_const(split))
            members.insert(member.key, member.bytes);
        for (auto it = cache.begin(); it != cache.end(); ++it)
            *it = it.value().toArray();
    }
    // Every other project listed, from the first on, and one that is not in the file.
    QSet<QString> listed{QStringLiteral("/not there")};
    int index = 0;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (index++ % 2 == 0)
            listed.insert(it.key());
    }
    QHash<QString, int> counts;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (listed.contains(it.key()))
            counts.insert(it.key(), countCachedNodes(it.value().toArray()));
    }

    // Every node a piece of its own, and the size a start picks.
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(0)}) {
        TreeCacheLoad::LoadedTreeCache loaded = TreeCacheLoad::loadTreeCacheWithItems(listed, path, pieceBytes);
        qsizetype rows = 0;
        for (QList<QStandardItem *> &items : loaded.items) {
            rows += items.size();
            qDeleteAll(std::exchange(items, {}));
        }
        // Values kept as member bytes only stand as null.
        QJsonObject resolved = loaded.cache;
        for (auto it = resolved.begin(); it != resolved.end(); ++it) {
            if (it.value().isNull())
                *it = TreeCache::nodesOf(loaded.cache, loaded.members, it.key());
        }
        if (resolved != cache || loaded.members != members || loaded.counts != counts)
            FUZZ_FAIL();
        qsizetype nodes = 0;
        for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
            if (listed.contains(it.key()))
                nodes += it.value().toArray().size();
        }
        if (rows != nodes)
            FUZZ_FAIL();
    }
    return 0;
}
