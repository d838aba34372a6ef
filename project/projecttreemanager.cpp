/*
 * Sets up and tears down the state that loads and scans share, turns nodes into model items, and
 * answers the calls the loader makes while it rebuilds the tree. A load enters through
 * loadProjectsToTree and runs in the loader, which calls back here for a generation number, for
 * rows from the cache and for the progress counters. The cancel flag and the delivery gate are
 * held by shared pointer, so code that outlasts the manager can still reach them.
 */
#include "projecttreemanager.h"

#include "colormap.h"
#include "scandeliverygate.h"
#include "treecache.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>

namespace {
const char *const kFolderIcon = ":/icon/folder_open.png";
}

ProjectTreeManager::ProjectTreeManager(QObject *parent)
    : QObject(parent)
    , m_treeModel(new QStandardItemModel(this))
    , m_scanCancelFlag(std::make_shared<std::atomic_bool>(false))
    , m_deliveryGate(std::make_shared<ScanDeliveryGate>())
{
    m_deliveryGate->target = this;
    m_treeCacheTimer = new QTimer(this);
    m_treeCacheTimer->setSingleShot(true);
    m_treeCacheTimer->setInterval(kCacheWriteDelayMs);
    connect(m_treeCacheTimer, &QTimer::timeout, this, &ProjectTreeManager::flushTreeCache);
    ProjectTreeLoader::Tree &tree = *this;
    // The loader gets references to this object and to m_listReader. The reader is declared before
    // m_loader, so it is built first and destroyed last.
    m_loader = std::make_unique<ProjectTreeLoader>(tree, m_listReader, this);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The handler keeps its own reference: it may run after the manager is gone.
        connect(app, &QCoreApplication::aboutToQuit, app, [flag = m_scanCancelFlag]() {
            flag->store(true, std::memory_order_release);
        });
    }
}

// The order matters: scans are told to stop and the gate is closed before the wait for a pending
// cache, and the flush comes last so that it can write the content that wait has kept.
ProjectTreeManager::~ProjectTreeManager()
{
    m_scanCancelFlag->store(true, std::memory_order_release);
    m_deliveryGate->close();
    m_loader->dropPendingTreeCache();
    flushTreeCache();
}

QString ProjectTreeManager::getCheckedProjectPath() const
{
    if (!m_checkedProjectItem)
        return {};
    return m_checkedProjectItem->data(FolderKeyRole).toString();
}

// Only the pointer is dropped: the item keeps its check state, and the remembered key stays for
// the next load.
void ProjectTreeManager::clearSelectionState()
{
    m_checkedProjectItem = nullptr;
}

// Items are copied from two prototypes: one copy of the role list is much cheaper than
// adding the roles one by one, and trees hold many thousands of measurement files.
// The prototypes live for the whole run on purpose (an icon must not outlive the GUI).
static const QStandardItem &filePrototype()
{
    static const QStandardItem *const prototype = [] {
        auto *item = new QStandardItem(QString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setData(Qt::Unchecked, Qt::CheckStateRole);
        item->setData(QString(), ProjectTreeManager::BinPathRole);
        // ColorRole and FolderKeyRole are the same number, so this slot holds a colour in a file
        // item and a key in a folder item. Find out the kind of item before reading it.
        item->setData(QColor(), ProjectTreeManager::ColorRole);
        item->setData(QString(), ProjectTreeManager::RealPathRole);
        return item;
    }();
    return *prototype;
}

static const QStandardItem &folderPrototype(bool channel)
{
    auto make = [](bool checkable) {
        auto *item = new QStandardItem(QString());
        item->setData(QString(), ProjectTreeManager::FolderKeyRole);
        item->setData(QString(), ProjectTreeManager::RealPathRole);
        item->setData(QIcon(QString::fromLatin1(kFolderIcon)), Qt::DecorationRole);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setData(Qt::Unchecked, Qt::CheckStateRole);
        }
        return item;
    };
    static const QStandardItem *const plain = make(false);
    static const QStandardItem *const checkable = make(true);
    return channel ? *checkable : *plain;
}

// Works depth first: a folder's children are complete, with their own subtrees, before they are
// appended to it. The items belong to no model yet, so filling them emits no itemChanged.
QStandardItem *ProjectTreeManager::materializeNode(const ScanNode &node)
{
    if (node.isFile) {
        QStandardItem *item = filePrototype().clone();
        item->setText(node.name);
        item->setData(node.binPath, BinPathRole);
        item->setData(QVariant::fromValue(node.color), ColorRole);
        item->setData(node.realPath.isEmpty() ? node.binPath : node.realPath, RealPathRole);
        return item;
    }
    QStandardItem *item = folderPrototype(node.isChannel).clone();
    item->setText(node.name);
    item->setData(node.path, FolderKeyRole);
    // Cache entries of older files carry no real path; the key is the best guess then.
    item->setData(node.realPath.isEmpty() ? node.path : node.realPath, RealPathRole);
    if (!node.children.isEmpty()) {
        QList<QStandardItem *> rows;
        rows.reserve(node.children.size());
        for (const ScanNode &child : node.children)
            rows.append(materializeNode(child));
        // One call inserts all children and hands their ownership to the folder.
        item->appendRows(rows);
    }
    return item;
}

void ProjectTreeManager::loadProjectsToTree(CachedItems cachedItems)
{
    m_loader->load(cachedItems == CachedItems::InBackground);
}

// Raises the counter before returning it, so the first load gets 1 and no load gets the initial 0.
qint64 ProjectTreeManager::beginGeneration(QSet<QString> projectKeys)
{
    m_projectRootKeys = std::move(projectKeys);
    return ++m_scanGeneration;
}

// With three deliveries, row 3 counts as finished without touching the list, while row 2 is looked
// up. The size test must come first, and row must not be negative.
bool ProjectTreeManager::scanFinished(int row) const
{
    return row >= m_deliveries.size() || m_deliveries.at(row)->finished;
}

// The row must have a delivery, since at() is not guarded here; a false result from
// scanFinished(row) shows that it has.
void ProjectTreeManager::addCachedRowsAt(int row, QStandardItem *project, const QList<QStandardItem *> &rows)
{
    addCachedRows(project, *m_deliveries.at(row), rows);
}

// The counters are set before either signal, so a directly connected slot reads the new load's
// values. With no scans to wait for, the end is announced at once, as no finishing scan could do
// it.
void ProjectTreeManager::startProgress(int scans, qint64 total)
{
    m_scanProcessed = 0;
    m_scanTotal = total;
    m_pendingScans = qint32(scans);
    if (m_pendingScans != 0)
        emit scanProgressChanged(0);
    else
        emit allScansFinished();
}

void ProjectTreeManager::connectItemChanged()
{
    // A repeated call adds no second connection, which would run the check rules twice for one
    // change. Calls therefore do not nest: one disconnect ends them all.
    connect(m_treeModel, &QStandardItemModel::itemChanged, this, &ProjectTreeManager::onItemChanged,
            Qt::UniqueConnection);
}

void ProjectTreeManager::disconnectItemChanged()
{
    disconnect(m_treeModel, &QStandardItemModel::itemChanged, this, &ProjectTreeManager::onItemChanged);
}

QJsonObject ProjectTreeManager::loadTreeCache()
{
    return TreeCache::load();
}

bool ProjectTreeManager::saveTreeCache(const QJsonObject &cache, QString *error)
{
    return TreeCache::save(cache, error);
}

QMap<QString, QColor> ProjectTreeManager::loadColorMap()
{
    return ColorMap::load();
}

// Being static, it leaves a manager's m_colorMapStamp and m_colorMapDirty as they are.
bool ProjectTreeManager::saveColorMap(const QMap<QString, QColor> &colors, QString *error)
{
    return ColorMap::save(colors, error);
}
