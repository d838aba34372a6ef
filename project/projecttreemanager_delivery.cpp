// The scans' hand-over: the pool workers that take a load's projects in turn, and the
// results as they arrive on the GUI thread (nodes, progress, the finished project).
#include "projecttreemanager.h"

#include "applogger.h"
#include "colormap.h"
#include "operationgate.h"
#include "scandeliverygate.h"
#include "treecache.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

// Items on their way from a pool thread to the model: deleted unless taken.
class PendingItem
{
public:
    explicit PendingItem(QStandardItem *item)
        : m_item(item)
    {
    }
    ~PendingItem() { delete m_item; }
    PendingItem(const PendingItem &) = delete;
    PendingItem &operator=(const PendingItem &) = delete;
    QStandardItem *take() { return std::exchange(m_item, nullptr); }

private:
    QStandardItem *m_item;
};

// The item prototypes are made on the GUI thread, before pool threads copy them.
void makeItemPrototypes()
{
    delete ProjectTreeManager::materializeNode(ScanNode{});
    ScanNode fileNode;
    fileNode.isFile = true;
    delete ProjectTreeManager::materializeNode(fileNode);
}

// One load's scans: the pool's workers take the projects one after another, so a load of
// thousands of projects hands the pool a few tasks rather than one per project.
struct ScanQueue
{
    QList<ProjectScanJob> jobs;
    // Per job: what its scan has delivered.
    QList<std::shared_ptr<ProjectTreeManager::ProjectDelivery>> deliveries;
    std::atomic<qsizetype> next{0};
    QSet<QString> projectKeys;
    QMap<QString, QColor> colors;
    ProjectTreeManager::CancelFlag cancelFlag;
    ProjectTreeManager::ProgressCallback progress;
};

} // namespace

void ProjectTreeManager::startScans(const QList<ProjectScanJob> &jobs, qint64 generation)
{
    auto queue = std::make_shared<ScanQueue>();
    queue->projectKeys = m_projectRootKeys;
    // The snapshot holds what earlier scans merged.
    flushColorMap();
    // The scans' results keep to this file, named once.
    m_colorMapPath = ColorMap::filePath();
    m_colorMapCheckedSlice = 0;
    queue->colors = ColorMap::load(m_colorMapPath);
    queue->cancelFlag = m_scanCancelFlag;
    const std::shared_ptr<ScanDeliveryGate> gate = m_deliveryGate;
    ProjectTreeManager *self = this;
    queue->progress = [gate, self, generation](int count) {
        gate->post([self, generation, count]() { self->onScanProgress(generation, count); });
    };
    makeItemPrototypes();
    queue->jobs = jobs;
    queue->deliveries.reserve(jobs.size());
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        auto delivery = std::make_shared<ProjectDelivery>();
        m_deliveries.append(delivery);
        queue->deliveries.append(std::move(delivery));
    }
    // Each project's result arrives as a queued call after its nodes, through the gate that
    // the manager's destructor closes.
    const auto work = [queue, gate, self, generation]() {
        for (qsizetype i = queue->next.fetch_add(1); i < queue->jobs.size(); i = queue->next.fetch_add(1)) {
            const ProjectScanJob &job = queue->jobs.at(i);
            const std::shared_ptr<ProjectDelivery> &delivery = queue->deliveries.at(i);
            // The items of a top-level node are built here; a delivery that is dropped deletes
            // them with its holder.
            const NodeCallback onNode = [gate, self, generation, &job, &delivery](const ScanNode &node) {
                auto items = std::make_shared<PendingItem>(materializeNode(node));
                gate->post([self, generation, job, delivery, items]() {
                    self->onScanNode(generation, job.row, job.key, delivery, items->take());
                });
            };
            auto output = std::make_shared<ProjectScanOutput>(scanProject(
                job.realPath, queue->projectKeys, queue->colors, queue->cancelFlag, queue->progress, onNode));
            output->cacheNodes = scanNodesToJson(output->nodes);
            output->cacheMember = TreeCache::memberBytes(job.key, output->cacheNodes);
            gate->post([self, generation, job, delivery, output]() {
                self->finishScan(generation, job, delivery, *output);
            });
        }
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    // One thread fewer than the pool has, so that the window keeps a core; at least two, so
    // that a folder that does not answer holds up one of them only.
    const qsizetype workers = std::min<qsizetype>(jobs.size(), std::max(2, pool->maxThreadCount() - 1));
    for (qsizetype w = 0; w < workers; ++w)
        (void)QtConcurrent::run(pool, work);
}

void ProjectTreeManager::flushColorMap()
{
    if (!std::exchange(m_colorMapDirty, false))
        return;
    // Written by someone else since it was read: their colours stay, ours go over them.
    if (!(ColorMap::stamp(m_colorMapPath) == m_colorMapStamp)) {
        m_colorMap = ColorMap::load(m_colorMapPath);
        ColorMap::reapply(m_colorMap, m_colorMapChanges);
    }
    m_colorMapChanges = {};
    QString error;
    if (!ColorMap::save(m_colorMap, &error, m_colorMapPath))
        qCDebug(logFile()) << "Colour map not written:" << error;
    m_colorMapStamp = ColorMap::stamp(m_colorMapPath);
}

void ProjectTreeManager::applyTreeCacheUpdates()
{
    if (m_treeCacheUpdates.isEmpty())
        return;
    // One pass in key order, so that each entry goes in at the end of the new object.
    QJsonObject merged;
    auto update = m_treeCacheUpdates.cbegin();
    for (auto it = m_treeCache.constBegin(); it != m_treeCache.constEnd(); ++it) {
        const QString key = it.key();
        for (; update != m_treeCacheUpdates.cend() && update.key() < key; ++update)
            merged.insert(update.key(), update.value());
        if (!m_treeCacheUpdates.contains(key))
            merged.insert(key, it.value());
    }
    for (; update != m_treeCacheUpdates.cend(); ++update)
        merged.insert(update.key(), update.value());
    m_treeCache = std::move(merged);
    m_treeCacheUpdates.clear();
}

void ProjectTreeManager::flushTreeCache()
{
    m_treeCacheTimer->stop();
    QElapsedTimer took;
    took.start();
    flushColorMap();
    applyTreeCacheUpdates();
    // Without the file's other entries the write would lose them: it waits for the cache.
    if (m_treeCacheDirty && !m_loader->cachedItemsPending()) {
        m_treeCacheDirty = false;
        QString error;
        if (!TreeCache::saveIncremental(m_treeCache, QString(), m_treeCacheMembers, &error))
            qCDebug(logFile()) << "Tree cache not written:" << error;
    }
    // Writes of a large cache keep to a small part of a long run of scans.
    m_treeCacheTimer->setInterval(int(std::clamp<qint64>(10 * took.elapsed(), kCacheWriteDelayMs, 60000)));
}

void ProjectTreeManager::dropTreeCacheWrite()
{
    m_treeCacheDirty = false;
}

void ProjectTreeManager::catchUpTreeCacheWrite()
{
    if (m_treeCacheDirty && m_pendingScans <= 0)
        flushTreeCache();
    else if (m_treeCacheDirty && !m_treeCacheTimer->isActive())
        m_treeCacheTimer->start();
}

bool ProjectTreeManager::deferDelivery(std::function<void()> deliver)
{
    if (!m_gate || !m_gate->isBusy())
        return false;
    QPointer<ProjectTreeManager> self(this);
    m_gate->runAfter(QStringLiteral("scan delivery %1").arg(++m_deferredDeliveries),
                     [self, deliver = std::move(deliver)]() {
                         if (self)
                             deliver();
                     });
    return true;
}

void ProjectTreeManager::onScanProgress(qint64 generation, int count)
{
    if (deferDelivery([this, generation, count]() { onScanProgress(generation, count); }))
        return;
    if (generation != m_scanGeneration)
        return;
    m_scanProcessed += count;
    qint64 divisor = std::max(m_scanProcessed, m_scanTotal);
    if (divisor <= 0)
        divisor = 1;
    emit scanProgressChanged(int(std::min<qint64>(99, m_scanProcessed * 100 / divisor)));
}

namespace {

// The placeholder is a project's only row while nothing else is there.
void dropPlaceholder(QStandardItem *project)
{
    if (project->rowCount() == 1 && project->child(0)->flags() == Qt::NoItemFlags)
        project->removeRow(0);
}

bool isFileItem(const QStandardItem *item)
{
    return item->data(ProjectTreeManager::BinPathRole).isValid();
}

// The node an item stands for: a measurement file by its path, a folder by its key.
QString nodeOf(const QStandardItem *item)
{
    const QVariant binPath = item->data(ProjectTreeManager::BinPathRole);
    if (binPath.isValid())
        return QLatin1Char('f') + binPath.toString();
    return QLatin1Char('d') + item->data(ProjectTreeManager::FolderKeyRole).toString();
}

bool sameNode(const QStandardItem *a, const QStandardItem *b)
{
    const bool file = isFileItem(a);
    if (file != isFileItem(b))
        return false;
    const int role = file ? ProjectTreeManager::BinPathRole : ProjectTreeManager::FolderKeyRole;
    return a->data(role) == b->data(role);
}

bool takeOverChildren(QStandardItem *target, QStandardItem *source);

// The item keeps its children and check state; the view forgets that it was open.
void moveRow(QStandardItem *parent, int from, int to)
{
    QStandardItem *moved = parent->takeChild(from);
    parent->removeRow(from);
    parent->insertRow(to, moved);
}

// Tells the views once that items' data changed while the model was silent. Told of each item,
// or of a range of rows, a tree view works out each row's place among all rows above it.
void announceSilentChanges(QStandardItemModel *model)
{
    if (!model)
        return;
    // No row moved: the views lay out again, keeping what they had open and selected.
    emit model->layoutAboutToBeChanged();
    emit model->layoutChanged();
}

// target (in the model) becomes what source (the same node as scanned) says. Items that stay
// keep their check state and the view keeps them open; only what differs is written, without
// a signal for each item: returns whether any item's data were written so.
bool takeOver(QStandardItem *target, QStandardItem *source)
{
    bool changed = false;
    // The roles that materializeNode sets.
    for (const int role : {int(Qt::DisplayRole), int(ProjectTreeManager::BinPathRole),
                           int(ProjectTreeManager::FolderKeyRole), int(ProjectTreeManager::RealPathRole)}) {
        const QVariant value = source->data(role);
        if (target->data(role) != value) {
            const QSignalBlocker silent(target->model());
            target->setData(value, role);
            changed = true;
        }
    }
    if (target->isCheckable() != source->isCheckable()) {
        target->setFlags(source->flags());
        target->setData(source->data(Qt::CheckStateRole), Qt::CheckStateRole);
    }
    return takeOverChildren(target, source) || changed;
}

bool takeOverChildren(QStandardItem *target, QStandardItem *source)
{
    const int count = source->rowCount();
    bool aligned = target->rowCount() == count;
    for (int row = 0; aligned && row < count; ++row)
        aligned = sameNode(target->child(row), source->child(row));
    bool changed = false;
    if (aligned) {
        for (int row = 0; row < count; ++row)
            changed |= takeOver(target->child(row), source->child(row));
        return changed;
    }
    // Rows came, went or moved: the kept ones are matched by node, the others replaced.
    QHash<QString, QStandardItem *> kept;
    kept.reserve(target->rowCount());
    for (int row = 0; row < target->rowCount(); ++row) {
        QStandardItem *child = target->child(row);
        kept.insert(nodeOf(child), child); // of two rows of one node, the last is kept
    }
    // Taken out whole (taking one child of an item outside a model leaves it that item's).
    QList<QStandardItem *> incoming(count, nullptr);
    for (int row = count - 1; row >= 0; --row)
        incoming[row] = source->takeRow(row).value(0);
    QList<QStandardItem *> matched(count, nullptr);
    QSet<QStandardItem *> staying;
    for (int row = 0; row < count; ++row) {
        matched[row] = kept.take(nodeOf(incoming.at(row)));
        if (matched.at(row))
            staying.insert(matched.at(row));
    }
    for (int row = target->rowCount() - 1; row >= 0; --row) {
        if (!staying.contains(target->child(row)))
            target->removeRow(row);
    }
    for (int row = 0; row < count; ++row) {
        QStandardItem *stays = matched.at(row);
        if (!stays) {
            target->insertRow(row, incoming.at(row));
            continue;
        }
        if (stays->row() != row)
            moveRow(target, stays->row(), row);
        const std::unique_ptr<QStandardItem> scanned(incoming.at(row));
        changed |= takeOver(stays, scanned.get());
    }
    return changed;
}

} // namespace

void ProjectTreeManager::placeScannedRow(QStandardItem *project, ProjectDelivery &delivery, QStandardItem *nodeItem)
{
    std::unique_ptr<QStandardItem> scanned(nodeItem);
    dropPlaceholder(project);
    const int at = delivery.scannedRows++;
    // Usually the next cached row is the node's: the scan and the cache keep one order.
    QStandardItem *cached = at < project->rowCount() && sameNode(project->child(at), nodeItem) ? project->child(at) : nullptr;
    if (!cached) {
        if (!delivery.indexed) {
            delivery.indexed = true;
            delivery.cachedRows.clear();
            for (int row = at; row < project->rowCount(); ++row)
                delivery.cachedRows.insert(nodeOf(project->child(row)), project->child(row));
        }
        cached = delivery.cachedRows.value(nodeOf(nodeItem));
    }
    if (delivery.indexed)
        delivery.cachedRows.remove(nodeOf(nodeItem));
    if (!cached || cached->row() < at) {
        project->insertRow(at, scanned.release());
        return;
    }
    if (cached->row() != at)
        moveRow(project, cached->row(), at);
    if (takeOver(cached, scanned.get()))
        announceSilentChanges(project->model());
}

void ProjectTreeManager::addCachedRows(QStandardItem *project, ProjectDelivery &delivery,
                                       const QList<QStandardItem *> &rows)
{
    QSet<QString> scanned;
    for (int row = 0; row < delivery.scannedRows && row < project->rowCount(); ++row)
        scanned.insert(nodeOf(project->child(row)));
    bool first = true;
    for (QStandardItem *item : rows) {
        if (scanned.contains(nodeOf(item))) {
            delete item;
            continue;
        }
        if (first)
            dropPlaceholder(project);
        first = false;
        // One at a time: appendRows gives the model to the rows but not to their children.
        project->appendRow(item);
    }
    delivery.indexed = false;
}

void ProjectTreeManager::onScanNode(qint64 generation, int row, const QString &key,
                                    const std::shared_ptr<ProjectDelivery> &delivery, QStandardItem *nodeItem)
{
    std::unique_ptr<QStandardItem> owned(nodeItem);
    if (m_gate && m_gate->isBusy()) {
        // The items wait with the delivery; they go with it should it never run.
        auto waiting = std::make_shared<std::unique_ptr<QStandardItem>>(std::move(owned));
        deferDelivery([this, generation, row, key, delivery, waiting]() {
            onScanNode(generation, row, key, delivery, waiting->release());
        });
        return;
    }
    if (generation != m_scanGeneration)
        return;
    QStandardItem *project = m_treeModel->item(row, 0);
    if (!project || project->data(FolderKeyRole).toString() != key)
        return;
    disconnectItemChanged();
    placeScannedRow(project, *delivery, owned.release());
    connectItemChanged();
}

void ProjectTreeManager::finishScan(qint64 generation, const ProjectScanJob &job,
                                    const std::shared_ptr<ProjectDelivery> &delivery,
                                    const ProjectScanOutput &result)
{
    if (deferDelivery([this, generation, job, delivery, result]() {
            finishScan(generation, job, delivery, result);
        }))
        return;
    if (generation != m_scanGeneration)
        return;

    // The file again only when something else has written it since, with what this burst
    // merged and has not written yet made again over it. Looked at once per slice of results:
    // nothing else runs in between, and the write looks again.
    const bool inSlice = m_deliveryGate->draining;
    if (!inSlice || m_deliveryGate->slices != m_colorMapCheckedSlice) {
        m_colorMapCheckedSlice = inSlice ? m_deliveryGate->slices : 0;
        const ColorMap::FileStamp stamp = ColorMap::stamp(m_colorMapPath);
        if (!(stamp == m_colorMapStamp)) {
            m_colorMap = ColorMap::load(m_colorMapPath);
            ColorMap::reapply(m_colorMap, m_colorMapChanges);
            m_colorMapStamp = stamp;
        }
    }
    // Written with the tree cache below, not once per scan.
    if (ColorMap::mergeAndPrune(m_colorMap, job.key, result.newColors, result.seenFiles, result.seenFolders,
                                &m_colorMapChanges))
        m_colorMapDirty = true;

    // A scan that found what the file holds leaves the file as it is. While the cache is read,
    // the comparison waits for it.
    const auto stored = m_treeCacheMembers.constFind(job.key);
    const bool unchanged = !m_loader->cachedItemsPending() && stored != m_treeCacheMembers.cend()
        && *stored == result.cacheMember;
    m_treeCacheUpdates.insert(job.key, result.cacheNodes);
    m_treeCacheMembers.insert(job.key, result.cacheMember);
    // Finishing scans of one load write the file together: the last one at once, earlier
    // ones after a short delay, so a load of n projects does not write the file n times.
    if (!unchanged)
        m_treeCacheDirty = true;
    if (m_pendingScans <= 1)
        flushTreeCache();
    else if (!m_treeCacheTimer->isActive())
        m_treeCacheTimer->start();

    // The cached rows that the scan did not deliver, or the placeholder, go.
    m_cachedNodeCounts.remove(job.key);
    delivery->finished = true;
    delivery->cachedRows.clear();
    QStandardItem *project = m_treeModel->item(job.row, 0);
    if (project && project->data(FolderKeyRole).toString() == job.key && project->rowCount() > delivery->scannedRows) {
        disconnectItemChanged();
        project->removeRows(delivery->scannedRows, project->rowCount() - delivery->scannedRows);
        connectItemChanged();
    }

    emit projectScanFinished(job.row);
    // Counted before the announcement, so its listeners can tell whether more are to come.
    const bool last = --m_pendingScans <= 0;
    emit projectTreeReady();
    if (last)
        emit allScansFinished();
}
