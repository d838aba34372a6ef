#include "projecttreeloader.h"

#include "mainsettings.h"
#include "projectlistreader.h"
#include "projectpaths.h"
#include "projectsettings.h"
#include "projecttreemanager.h"
#include "treecache.h"
#include "treecacheload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kMinimumEstimate = 50;

// The loaded file under what this load's finished scans stored meanwhile; the loaded items
// stay in loaded. True when the scans stored only what the file holds.
bool mergeLoaded(TreeCacheLoad::LoadedTreeCache &loaded, QJsonObject &cache, QHash<QString, QByteArray> &members)
{
    bool asInFile = true;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        loaded.cache.insert(it.key(), it.value());
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        QByteArray &inFile = loaded.members[it.key()];
        asInFile = asInFile && !inFile.isEmpty() && inFile == it.value();
        inFile = it.value();
    }
    cache = std::move(loaded.cache);
    members = std::move(loaded.members);
    return asInFile;
}

QList<QStandardItem *> materializeNodes(const QJsonArray &nodes)
{
    QList<QStandardItem *> items;
    for (const QJsonValue &node : nodes)
        items.append(ProjectTreeManager::materializeNode(scanNodeFromJson(node.toObject())));
    return items;
}

} // namespace

struct ProjectTreeLoader::PendingTreeCache
{
    QFuture<TreeCacheLoad::LoadedTreeCache> future;
};

ProjectTreeLoader::ProjectTreeLoader(Tree &tree, ProjectListReader &reader, QObject *context)
    : m_tree(tree)
    , m_reader(reader)
    , m_context(context)
    , m_cacheReader(new QThreadPool(context))
{
    m_cacheReader->setMaxThreadCount(1);
}

ProjectTreeLoader::~ProjectTreeLoader() = default;

void ProjectTreeLoader::load(bool cachedInBackground)
{
    dropPendingTreeCache();
    // 1. The project to check again. 2. A fresh model content.
    rememberCheckedProject();
    clearModel();

    // 3.-5. The project list, 6. keys of all of them, and one item per project: built while
    // the window was made, or now.
    std::shared_ptr<ProjectListReader::ListedRows> rows = m_reader.takeRows();
    if (rows->read.status == ProjectList::ReadStatus::Unreadable) {
        buildFallbackTree(rows->read.list);
        return;
    }
    const QList<ProjectScanJob> &jobs = rows->jobs;

    // The generation and the scans. A load that parses the cache here starts them first, so
    // that they run meanwhile; one that parses it in the background starts them once the rows
    // are built, which the scans would otherwise compete with. Everything they report arrives
    // queued, after this load has returned.
    const qint64 generation = m_tree.beginGeneration(std::move(rows->keys));
    if (!cachedInBackground)
        m_tree.startScans(jobs, generation);

    // 7. The cache: read now, or on a thread of its own while the event loop runs.
    TreeCacheLoad::LoadedTreeCache loaded = readTreeCache(cachedInBackground);
    // 8. The projects that the cache fills get its items in place of their placeholders.
    putInRows(jobs, std::exchange(rows->items, {}), loaded);
    for (const QList<QStandardItem *> &unused : std::as_const(loaded.items))
        qDeleteAll(unused);
    // The last listed folder as stored, not its key: readers use it as a path.
    if (!jobs.isEmpty())
        secondSettingsStore().setValue(QStringLiteral("paths/data"), jobs.last().realPath);

    if (cachedInBackground)
        m_tree.startScans(jobs, generation);

    // 9.-10. Default when nothing was checked; remember the choice. 11. Show it.
    checkDefaultProject();
    showTree();
    m_tree.setCachedNodeCounts(loaded.counts);
    startProgress(jobs, loaded.counts);
}

void ProjectTreeLoader::rememberCheckedProject()
{
    if (const QStandardItem *checked = m_tree.checkedProject())
        m_tree.setRememberedProjectKey(checked->data(ProjectTreeManager::FolderKeyRole).toString());
    if (m_tree.rememberedProjectKey().isEmpty())
        m_tree.setRememberedProjectKey(ProjectPaths::folderKey(ProjectSettings::lastCheckedPath()));
}

void ProjectTreeLoader::clearModel()
{
    m_tree.setCheckedProject(nullptr);
    m_tree.clearDeliveries();
    QStandardItemModel *model = m_tree.treeModel();
    model->blockSignals(true);
    model->clear();
    model->setHorizontalHeaderLabels({QCoreApplication::translate("ProjectTreeManager", "Projects list")});
}

void ProjectTreeLoader::buildFallbackTree(const QJsonArray &list)
{
    QStandardItemModel *model = m_tree.treeModel();
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        model->appendRow(ProjectListReader::newProjectItem(entry.value(QStringLiteral("name")).toString(),
                                                           ProjectPaths::folderKey(path), QDir::cleanPath(path)));
    }
    if (QStandardItem *first = model->item(0, 0)) {
        first->setCheckState(Qt::Checked);
        m_tree.setCheckedProject(first);
    }
    showTree();
    m_tree.announceReady();
    m_tree.announceScansFinished();
}

TreeCacheLoad::LoadedTreeCache ProjectTreeLoader::readTreeCache(bool inBackground)
{
    m_tree.flushTreeCache();
    TreeCacheLoad::LoadedTreeCache loaded;
    if (!inBackground) {
        loaded = TreeCacheLoad::loadTreeCacheWithItems(m_tree.projectKeys());
        m_tree.treeCache() = std::move(loaded.cache);
        m_tree.treeCacheMembers() = std::move(loaded.members);
    } else {
        m_tree.treeCache() = QJsonObject();
        m_tree.treeCacheMembers().clear();
        startBackgroundRead();
    }
    return loaded;
}

void ProjectTreeLoader::startBackgroundRead()
{
    auto pending = std::make_shared<PendingTreeCache>();
    pending->future = QtConcurrent::run(m_cacheReader, [keys = m_tree.projectKeys()]() {
        return TreeCacheLoad::loadTreeCacheWithItems(keys);
    });
    auto *watcher = new QFutureWatcher<TreeCacheLoad::LoadedTreeCache>(m_context);
    const std::weak_ptr<PendingTreeCache> weak = pending;
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_context, [this, watcher, weak]() {
        watcher->deleteLater();
        const auto apply = [this, weak]() {
            const std::shared_ptr<PendingTreeCache> current = weak.lock();
            if (current && current == m_pendingCache)
                applyPendingTreeCache();
        };
        if (!m_tree.deferDelivery(apply))
            apply();
    });
    watcher->setFuture(pending->future);
    m_pendingCache = std::move(pending);
}

QList<QStandardItem *> ProjectTreeLoader::cachedItemsOf(const QString &key,
                                                        TreeCacheLoad::LoadedTreeCache &loaded) const
{
    // Items built with the cache are used once; a project listed twice builds its own.
    const auto built = loaded.items.find(key);
    if (built != loaded.items.end() && !built->isEmpty()) {
        QList<QStandardItem *> items = std::move(*built);
        loaded.items.erase(built);
        return items;
    }
    const QJsonObject &cache = m_tree.treeCache();
    if (cache.isEmpty())
        return {};
    return materializeNodes(TreeCache::nodesOf(cache, m_tree.treeCacheMembers(), key));
}

void ProjectTreeLoader::putInRows(const QList<ProjectScanJob> &jobs, QList<QStandardItem *> rows,
                                  TreeCacheLoad::LoadedTreeCache &loaded)
{
    const QString rememberedKey = m_tree.rememberedProjectKey().toLower();
    // Put in once the project is in the model, one at a time: appendRows gives the model to the
    // rows but not to their children.
    CachedRows cachedRows;
    for (int row = 0; row < jobs.size(); ++row) {
        const QString &key = jobs.at(row).key;
        QStandardItem *project = rows.at(row);
        QList<QStandardItem *> items = cachedItemsOf(key, loaded);
        if (!items.isEmpty()) {
            project->removeRow(0);
            cachedRows.append({project, std::move(items)});
        }
        if (!rememberedKey.isEmpty() && rememberedKey == key) {
            project->setCheckState(Qt::Checked);
            m_tree.setCheckedProject(project);
        }
    }
    m_tree.treeModel()->invisibleRootItem()->appendRows(rows);
    for (const auto &[project, items] : std::as_const(cachedRows)) {
        for (QStandardItem *item : items)
            project->appendRow(item);
    }
}

void ProjectTreeLoader::checkDefaultProject()
{
    if (!m_tree.checkedProject()) {
        const QList<QStandardItem *> defaults = m_tree.treeModel()->findItems(
            QStringLiteral("Default"), Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        if (!defaults.isEmpty()) {
            defaults.first()->setCheckState(Qt::Checked);
            m_tree.setCheckedProject(defaults.first());
        }
    }
    if (const QStandardItem *checked = m_tree.checkedProject())
        ProjectSettings::setLastCheckedPath(checked->data(ProjectTreeManager::FolderKeyRole).toString());
}

void ProjectTreeLoader::showTree()
{
    m_tree.announceRebuilt();
    m_tree.treeModel()->blockSignals(false);
    m_tree.connectItemChanged();
}

void ProjectTreeLoader::startProgress(const QList<ProjectScanJob> &jobs, const QHash<QString, int> &counts)
{
    qint64 total = 0;
    for (const ProjectScanJob &job : jobs)
        total += std::max<qint64>(kMinimumEstimate, counts.value(job.key));
    m_tree.startProgress(int(jobs.size()), total);
}

TreeCacheLoad::LoadedTreeCache ProjectTreeLoader::takePendingTreeCache()
{
    m_tree.applyTreeCacheUpdates();
    const std::shared_ptr<PendingTreeCache> pending = std::exchange(m_pendingCache, nullptr);
    TreeCacheLoad::LoadedTreeCache loaded = pending->future.result();
    if (mergeLoaded(loaded, m_tree.treeCache(), m_tree.treeCacheMembers()))
        m_tree.dropTreeCacheWrite();
    return loaded;
}

void ProjectTreeLoader::dropPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    const TreeCacheLoad::LoadedTreeCache loaded = takePendingTreeCache();
    for (const QList<QStandardItem *> &unused : loaded.items)
        qDeleteAll(unused);
}

void ProjectTreeLoader::applyPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    TreeCacheLoad::LoadedTreeCache loaded = takePendingTreeCache();
    const bool added = addPendingRows(loaded.items);
    for (const QList<QStandardItem *> &unused : std::as_const(loaded.items))
        qDeleteAll(unused);
    raiseEstimate(loaded.counts);
    // A project whose scan has finished shows the scan's items: the cache's count is not theirs.
    QHash<QString, int> counts = std::move(loaded.counts);
    const QStandardItemModel *model = m_tree.treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *project = model->item(row, 0);
        if (project && m_tree.scanFinished(row))
            counts.remove(project->data(ProjectTreeManager::FolderKeyRole).toString());
    }
    m_tree.setCachedNodeCounts(counts);

    // Scans that finished meanwhile left their write to now.
    m_tree.catchUpTreeCacheWrite();
    if (added)
        m_tree.announceReady();
}

bool ProjectTreeLoader::addPendingRows(QHash<QString, QList<QStandardItem *>> &items)
{
    QStandardItemModel *model = m_tree.treeModel();
    bool added = false;
    m_tree.disconnectItemChanged();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *project = model->item(row, 0);
        // A project whose scan has finished keeps the scan's items.
        if (!project || m_tree.scanFinished(row))
            continue;
        const QString key = project->data(ProjectTreeManager::FolderKeyRole).toString();
        QList<QStandardItem *> rows;
        const auto built = items.find(key);
        if (built != items.end() && !built->isEmpty()) {
            rows = std::move(*built);
            items.erase(built);
        } else {
            rows = materializeNodes(TreeCache::nodesOf(m_tree.treeCache(), m_tree.treeCacheMembers(), key));
        }
        if (rows.isEmpty())
            continue; // nothing cached: the placeholder stays
        m_tree.addCachedRowsAt(row, project, rows);
        added = true;
    }
    m_tree.connectItemChanged();
    return added;
}

// The estimate the load could not make without the cache.
void ProjectTreeLoader::raiseEstimate(const QHash<QString, int> &counts)
{
    const QStandardItemModel *model = m_tree.treeModel();
    qint64 total = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const QStandardItem *project = model->item(row, 0)) {
            const QString key = project->data(ProjectTreeManager::FolderKeyRole).toString();
            total += std::max<qint64>(kMinimumEstimate, counts.value(key));
        }
    }
    m_tree.raiseProgressTotal(total);
}
