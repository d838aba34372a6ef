// data/treecache.json: TreeCache::load with the split into members that the incremental save
// reuses, and what the tree makes of each cached project (scanNodeFromJson, materializeNode,
// countCachedNodes).
#include "fuzzsupport.h"

#include "projecttreemanager.h"
#include "treecache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardItem>

#include <memory>

namespace {

int countItems(const QStandardItem *item)
{
    int n = 1;
    for (int row = 0; row < item->rowCount(); ++row)
        n += countItems(item->child(row));
    return n;
}

int countNodes(const ScanNode &node)
{
    int n = 1;
    for (const ScanNode &child : node.children)
        n += countNodes(child);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv, FuzzSupport::App::Gui);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzSupport::path(QStringLiteral("data/treecache.json"));
    FuzzSupport::writeFile(path, FuzzSupport::bytes(data, size));
    QHash<QString, QByteArray> members;
    const QJsonObject cache = TreeCache::load(&members, path);
    if (cache != TreeCache::load(path))
        FUZZ_FAIL();
    // The next incremental save reuses the members read here: it must write the same object.
    QHash<QString, QByteArray> reused = members;
    const QByteArray written = TreeCache::compactBytes(cache, QString(), reused);
    QJsonParseError error{};
    const QJsonDocument back = QJsonDocument::fromJson(written, &error);
    if (error.error != QJsonParseError::NoError || !back.isObject() || back.object() != cache)
        FUZZ_FAIL();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const QJsonArray nodes = it.value().toArray();
        int materialized = 0;
        for (const QJsonValue &value : nodes) {
            const ScanNode node = scanNodeFromJson(value.toObject());
            std::unique_ptr<QStandardItem> item(ProjectTreeManager::materializeNode(node));
            const int items = countItems(item.get());
            if (items != countNodes(node))
                FUZZ_FAIL();
            materialized += items;
            // What the next save writes must read back as the same node.
            const ScanNode again = scanNodeFromJson(scanNodeToJson(node));
            if (countNodes(again) != countNodes(node) || again.name != node.name || again.isFile != node.isFile)
                FUZZ_FAIL();
        }
        (void)materialized;
        (void)countCachedNodes(nodes);
    }
    return 0;
}
