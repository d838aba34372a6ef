#include "projecttreemanager.h"

#include "applogger.h"
#include "colormap.h"
#include "filestamp.h"
#include "operationgate.h"
#include "projectlist.h"
#include "projectpaths.h"
#include "mainsettings.h"
#include "projectscanner.h"
#include "projectsettings.h"
#include "scandeliverygate.h"
#include "treecache.h"
#include "treecacheload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIcon>
#include <QJsonArray>
#include <QPointer>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <memory>
#include <utility>


namespace {

constexpr qint64 kMinimumEstimate = 50;
const char *const kFolderIcon = ":/icon/folder_open.png";

} // namespace

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 int depth, const CancelFlag &cancelFlag, int &processed,
                                                 const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    if (depth >= ProjectScanner::kMaxDepth || ProjectScanner::cancelRequested(cancelFlag))
        return {};
    return scanChildren(dirPath, projectKeys, colors, newColors, seenFiles, nullptr, depth, cancelFlag, processed,
                        progressCallback, nodeCallback);
}

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 QSet<QString> *seenFolders, int depth, const CancelFlag &cancelFlag,
                                                 int &processed, const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    if (depth >= ProjectScanner::kMaxDepth || ProjectScanner::cancelRequested(cancelFlag))
        return {};
    ProjectScanner scanner(projectKeys, colors, newColors, seenFolders, cancelFlag, processed, progressCallback,
                           nodeCallback);
    return scanner.scan(dirPath, depth, seenFiles);
}

ProjectScanOutput ProjectTreeManager::scanProject(const QString &projectPath, const QSet<QString> &projectKeys,
                                                  const QMap<QString, QColor> &colors, const CancelFlag &cancelFlag,
                                                  const ProgressCallback &progressCallback,
                                                  const NodeCallback &nodeCallback)
{
    ProjectScanOutput output;
    int processed = 0;
    output.nodes = scanChildren(projectPath, projectKeys, colors, output.newColors, output.seenFiles,
                                &output.seenFolders, 0, cancelFlag, processed, progressCallback, nodeCallback);
    if (processed > 0 && progressCallback)
        progressCallback(processed);
    return output;
}

// Project items are copied from a prototype (one copy of the role list rather than a role at
// a time; a list can hold thousands of projects). It lives for the whole run on purpose: its
// icon must not outlive the GUI.
static const QStandardItem &projectPrototype()
{
    static const QStandardItem *const prototype = [] {
        auto *item = new QStandardItem(QString());
        item->setData(QString(), ProjectTreeManager::FolderKeyRole);
        item->setData(QString(), ProjectTreeManager::RealPathRole);
        item->setData(QIcon(QString::fromLatin1(kFolderIcon)), Qt::DecorationRole);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        return item;
    }();
    return *prototype;
}

static QStandardItem *newProjectItem(const QString &name, const QString &key, const QString &realPath)
{
    QStandardItem *item = projectPrototype().clone();
    item->setText(name);
    item->setData(key, ProjectTreeManager::FolderKeyRole);
    item->setData(realPath, ProjectTreeManager::RealPathRole);
    return item;
}

static QStandardItem *newPlaceholderItem(const QString &text)
{
    auto *placeholder = new QStandardItem(text);
    placeholder->setFlags(Qt::NoItemFlags);
    return placeholder;
}


struct ProjectTreeManager::PendingTreeCache
{
    QFuture<TreeCacheLoad::LoadedTreeCache> future;
};

// One load's rows: one project item per listed project, each with its placeholder, in list
// order. Built without a model on any thread; the items not handed to the model go with it.
struct ProjectTreeManager::ListedRows
{
    ProjectList::ReadResult read;
    QList<ProjectScanJob> jobs;
    QSet<QString> keys;
    QList<QStandardItem *> items;

    ListedRows() = default;
    ListedRows(const ListedRows &) = delete;
    ListedRows &operator=(const ListedRows &) = delete;
    ~ListedRows() { qDeleteAll(items); }
};

namespace {

constexpr qsizetype kRowsPerSlice = 1024;
constexpr qsizetype kMaxRowSlices = 4;

// Reads the list and builds its rows. The rows are built from the project item's prototype:
// it exists already, or once prototypeMade is ready.
std::shared_ptr<ProjectTreeManager::ListedRows> listRows(const QString &filePath, const QString &loadingText,
                                                         const std::shared_future<void> &prototypeMade = {})
{
    auto rows = std::make_shared<ProjectTreeManager::ListedRows>();
    rows->read = ProjectList::read(filePath);
    if (rows->read.status == ProjectList::ReadStatus::Unreadable)
        return rows;
    if (prototypeMade.valid())
        prototypeMade.wait();
    QJsonArray list = std::exchange(rows->read.list, QJsonArray());
    const qsizetype count = list.size();
    rows->jobs.resize(count);
    rows->items.resize(count);
    // Slices of the list on threads of their own: a list of thousands of projects is built in a
    // fraction of the time the window takes to be made. Each slice has its own copy of the list.
    QList<std::pair<qsizetype, qsizetype>> slices;
    const qsizetype sliceCount = qBound<qsizetype>(1, count / kRowsPerSlice, kMaxRowSlices);
    for (qsizetype s = 0; s < sliceCount; ++s)
        slices.append({count * s / sliceCount, count * (s + 1) / sliceCount});
    ProjectTreeManager::ListedRows *out = rows.get();
    // Each slice's rows are handed back through this count, seen by the thread sanitizer too.
    std::atomic<qsizetype> slicesBuilt{0};
    const auto buildSlice = [out, &list, &loadingText, &slicesBuilt](const std::pair<qsizetype, qsizetype> &slice) {
        const QJsonArray entries = list;
        // Copies share the placeholder's data.
        const std::unique_ptr<QStandardItem> placeholder(newPlaceholderItem(loadingText));
        for (qsizetype i = slice.first; i < slice.second; ++i) {
            const QJsonObject entry = entries.at(i).toObject();
            const QString storedPath = entry.value(QStringLiteral("path")).toString();
            const QString realPath = ProjectPaths::isCleanPath(storedPath) ? storedPath : QDir::cleanPath(storedPath);
            const QString key = ProjectPaths::lowerCase(realPath);
            out->jobs[i] = {int(i), key, realPath};
            QStandardItem *project = newProjectItem(entry.value(QStringLiteral("name")).toString(), key, realPath);
            project->appendRow(placeholder->clone());
            out->items[i] = project;
        }
        slicesBuilt.fetch_add(1, std::memory_order_release);
    };
    if (slices.size() == 1)
        buildSlice(slices.first());
    else
        QtConcurrent::blockingMap(slices, buildSlice);
    [[maybe_unused]] const qsizetype built = slicesBuilt.load(std::memory_order_acquire);
    Q_ASSERT(built == slices.size());
    rows->keys.reserve(count);
    for (const ProjectScanJob &job : std::as_const(rows->jobs)) {
        if (!job.key.isEmpty())
            rows->keys.insert(job.key);
    }
    // The parsed list is freed on a pool thread of its own: the load waits for these rows, not
    // for the freeing.
    (void)QtConcurrent::run([doomed = std::move(list)]() {});
    return rows;
}

} // namespace

struct ProjectTreeManager::PreparedRows
{
    QString filePath;
    FileStamp stamp; // before the read
    QFuture<std::shared_ptr<ListedRows>> future;
};

std::shared_ptr<ProjectTreeManager::PreparedRows> ProjectTreeManager::prepareRows()
{
    auto prepared = std::make_shared<PreparedRows>();
    prepared->filePath = projectsFilePath();
    prepared->stamp = FileStamp::of(prepared->filePath);
    std::promise<void> prototype;
    prepared->future = QtConcurrent::run(
        [filePath = prepared->filePath, loadingText = tr("Loading..."), made = prototype.get_future().share()]() {
            return listRows(filePath, loadingText, made);
        });
    // Made here while the list is read (its icon belongs to the GUI thread), before its rows.
    projectPrototype();
    prototype.set_value();
    return prepared;
}

std::shared_ptr<ProjectTreeManager::ListedRows> ProjectTreeManager::takePreparedRows()
{
    const std::shared_ptr<PreparedRows> prepared = std::exchange(m_preparedRows, nullptr);
    if (!prepared)
        return nullptr;
    std::shared_ptr<ListedRows> rows = prepared->future.result();
    // Written (or made) since the read began: what was read may be the older content.
    if (!prepared->stamp.exists || prepared->filePath != projectsFilePath()
        || FileStamp::of(prepared->filePath) != prepared->stamp)
        return nullptr;
    return rows;
}

namespace {

// The loaded file under what this load's finished scans stored meanwhile; returns the
// loaded items.
QHash<QString, QList<QStandardItem *>> mergeLoaded(TreeCacheLoad::LoadedTreeCache &loaded, QJsonObject &cache,
                                                   QHash<QString, QByteArray> &members)
{
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        loaded.cache.insert(it.key(), it.value());
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        loaded.members.insert(it.key(), it.value());
    cache = std::move(loaded.cache);
    members = std::move(loaded.members);
    return std::move(loaded.items);
}

} // namespace

void ProjectTreeManager::buildFallbackTree(const QJsonArray &list)
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        m_treeModel->appendRow(newProjectItem(entry.value(QStringLiteral("name")).toString(),
                                              ProjectPaths::folderKey(path), QDir::cleanPath(path)));
    }
    if (QStandardItem *first = m_treeModel->item(0, 0)) {
        first->setCheckState(Qt::Checked);
        m_checkedProjectItem = first;
    }
    emit treeModelRebuilt();
    m_treeModel->blockSignals(false);
    connectItemChanged();
    emit projectTreeReady();
    emit allScansFinished();
}

void ProjectTreeManager::loadProjectsToTree(CachedItems cachedItems)
{
    dropPendingTreeCache();

    // 1. The project to check again.
    if (m_checkedProjectItem)
        m_rememberedProjectKey = m_checkedProjectItem->data(FolderKeyRole).toString();
    if (m_rememberedProjectKey.isEmpty())
        m_rememberedProjectKey = ProjectPaths::folderKey(ProjectSettings::lastCheckedPath());

    // 2. A fresh model content.
    m_checkedProjectItem = nullptr;
    m_deliveries.clear();
    m_treeModel->blockSignals(true);
    m_treeModel->clear();
    m_treeModel->setHorizontalHeaderLabels({tr("Projects list")});

    // 3.-5. The project list, 6. keys of all of them, and one item per project: built while
    // the window was made, or now.
    std::shared_ptr<ListedRows> rows = takePreparedRows();
    if (!rows) {
        projectPrototype();
        rows = listRows(projectsFilePath(), tr("Loading..."));
    }
    if (rows->read.status == ProjectList::ReadStatus::Unreadable) {
        buildFallbackTree(rows->read.list);
        return;
    }
    const QList<ProjectScanJob> &jobs = rows->jobs;
    m_projectRootKeys = std::move(rows->keys);

    // The generation and the scans. A load that parses the cache here starts them first, so
    // that they run meanwhile; one that parses it in the background starts them once the rows
    // are built, which the scans would otherwise compete with. Everything they report arrives
    // queued, after this load has returned.
    const qint64 generation = ++m_scanGeneration;
    if (cachedItems == CachedItems::Now)
        startScans(jobs, generation);

    // 7. The cache: read now, or on a thread of its own while the event loop runs.
    flushTreeCache();
    TreeCacheLoad::LoadedTreeCache loaded;
    if (cachedItems == CachedItems::Now) {
        loaded = TreeCacheLoad::loadTreeCacheWithItems(m_projectRootKeys);
        m_treeCache = std::move(loaded.cache);
        m_treeCacheMembers = std::move(loaded.members);
    } else {
        m_treeCache = QJsonObject();
        m_treeCacheMembers.clear();
        auto pending = std::make_shared<PendingTreeCache>();
        pending->future = QtConcurrent::run(m_cacheReader, [keys = m_projectRootKeys]() {
            return TreeCacheLoad::loadTreeCacheWithItems(keys);
        });
        auto *watcher = new QFutureWatcher<TreeCacheLoad::LoadedTreeCache>(this);
        const std::weak_ptr<PendingTreeCache> weak = pending;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, weak]() {
            watcher->deleteLater();
            const auto apply = [this, weak]() {
                const std::shared_ptr<PendingTreeCache> current = weak.lock();
                if (current && current == m_pendingCache)
                    applyPendingTreeCache();
            };
            if (!deferDelivery(apply))
                apply();
        });
        watcher->setFuture(pending->future);
        m_pendingCache = std::move(pending);
    }

    // 8. The projects that the cache fills get its items in place of their placeholders.
    const QString rememberedKey = m_rememberedProjectKey.toLower();
    // Put in once the project is in the model, one at a time: appendRows gives the model to the
    // rows but not to their children.
    QList<std::pair<QStandardItem *, QList<QStandardItem *>>> cachedRows;
    for (int row = 0; row < jobs.size(); ++row) {
        const QString &key = jobs.at(row).key;
        QStandardItem *project = rows->items.at(row);
        // Items built with the cache are used once; a project listed twice builds its own.
        const auto built = loaded.items.find(key);
        if (built != loaded.items.end() && !built->isEmpty()) {
            project->removeRow(0);
            cachedRows.append({project, std::move(*built)});
            loaded.items.erase(built);
        } else if (!m_treeCache.isEmpty()) {
            const QJsonArray cached = m_treeCache.value(key).toArray();
            if (!cached.isEmpty()) {
                project->removeRow(0);
                QList<QStandardItem *> items;
                for (const QJsonValue &node : cached)
                    items.append(materializeNode(scanNodeFromJson(node.toObject())));
                cachedRows.append({project, std::move(items)});
            }
        }
        if (!rememberedKey.isEmpty() && rememberedKey == key) {
            project->setCheckState(Qt::Checked);
            m_checkedProjectItem = project;
        }
    }
    m_treeModel->invisibleRootItem()->appendRows(std::exchange(rows->items, {}));
    for (const auto &[project, items] : std::as_const(cachedRows)) {
        for (QStandardItem *item : items)
            project->appendRow(item);
    }

    for (const QList<QStandardItem *> &unused : std::as_const(loaded.items))
        qDeleteAll(unused);
    // The last listed folder as stored, not its key: readers use it as a path.
    if (!jobs.isEmpty())
        secondSettingsStore().setValue(QStringLiteral("paths/data"), jobs.last().realPath);

    if (cachedItems != CachedItems::Now)
        startScans(jobs, generation);

    // 9.-10. Default when nothing was checked; remember the choice.
    if (!m_checkedProjectItem) {
        const QList<QStandardItem *> defaults = m_treeModel->findItems(QStringLiteral("Default"), Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        if (!defaults.isEmpty()) {
            defaults.first()->setCheckState(Qt::Checked);
            m_checkedProjectItem = defaults.first();
        }
    }
    if (m_checkedProjectItem)
        ProjectSettings::setLastCheckedPath(m_checkedProjectItem->data(FolderKeyRole).toString());

    // 11. Show it.
    emit treeModelRebuilt();
    m_treeModel->blockSignals(false);
    connectItemChanged();

    // Progress.
    m_scanProcessed = 0;
    m_scanTotal = 0;
    m_pendingScans = qint32(jobs.size());
    for (const ProjectScanJob &job : std::as_const(jobs))
        m_scanTotal += std::max<qint64>(kMinimumEstimate, countCachedNodes(m_treeCache.value(job.key).toArray()));
    if (m_pendingScans != 0)
        emit scanProgressChanged(0);
    else
        emit allScansFinished();
}

void ProjectTreeManager::dropPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    applyTreeCacheUpdates();
    const std::shared_ptr<PendingTreeCache> pending = std::exchange(m_pendingCache, nullptr);
    TreeCacheLoad::LoadedTreeCache loaded = pending->future.result();
    for (const QList<QStandardItem *> &unused : mergeLoaded(loaded, m_treeCache, m_treeCacheMembers))
        qDeleteAll(unused);
}

void ProjectTreeManager::applyPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    applyTreeCacheUpdates();
    const std::shared_ptr<PendingTreeCache> pending = std::exchange(m_pendingCache, nullptr);
    TreeCacheLoad::LoadedTreeCache loaded = pending->future.result();
    const QHash<QString, int> counts = loaded.counts;
    QHash<QString, QList<QStandardItem *>> items = mergeLoaded(loaded, m_treeCache, m_treeCacheMembers);

    bool added = false;
    disconnectItemChanged();
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        QStandardItem *project = m_treeModel->item(row, 0);
        // A project whose scan has finished keeps the scan's items.
        if (!project || row >= m_deliveries.size() || m_deliveries.at(row)->finished)
            continue;
        const QString key = project->data(FolderKeyRole).toString();
        QList<QStandardItem *> rows;
        const auto built = items.find(key);
        if (built != items.end() && !built->isEmpty()) {
            rows = std::move(*built);
            items.erase(built);
        } else {
            for (const QJsonValue &node : m_treeCache.value(key).toArray())
                rows.append(materializeNode(scanNodeFromJson(node.toObject())));
        }
        if (rows.isEmpty())
            continue; // nothing cached: the placeholder stays
        addCachedRows(project, *m_deliveries.at(row), rows);
        added = true;
    }
    connectItemChanged();
    for (const QList<QStandardItem *> &unused : std::as_const(items))
        qDeleteAll(unused);

    // The estimate the load could not make without the cache.
    qint64 total = 0;
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        if (const QStandardItem *project = m_treeModel->item(row, 0))
            total += std::max<qint64>(kMinimumEstimate, counts.value(project->data(FolderKeyRole).toString()));
    }
    m_scanTotal = std::max(m_scanTotal, total);

    // Scans that finished meanwhile left their write to now.
    if (m_treeCacheDirty && m_pendingScans <= 0)
        flushTreeCache();
    else if (m_treeCacheDirty && !m_treeCacheTimer->isActive())
        m_treeCacheTimer->start();
    if (added)
        emit projectTreeReady();
}
