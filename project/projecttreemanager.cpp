#include "projecttreemanager.h"

#include "colormap.h"
#include "scandeliverygate.h"
#include "treecache.h"

#include <QCoreApplication>
#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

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
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The handler keeps its own reference: it may run after the manager is gone.
        connect(app, &QCoreApplication::aboutToQuit, app, [flag = m_scanCancelFlag]() {
            flag->store(true, std::memory_order_release);
        });
    }
}

ProjectTreeManager::~ProjectTreeManager()
{
    m_scanCancelFlag->store(true, std::memory_order_release);
    m_deliveryGate->close();
}

QString ProjectTreeManager::getCheckedProjectPath() const
{
    if (!m_checkedProjectItem)
        return {};
    return m_checkedProjectItem->data(FolderKeyRole).toString();
}

void ProjectTreeManager::clearSelectionState()
{
    m_checkedProjectItem = nullptr;
}

QStandardItem *ProjectTreeManager::materializeNode(const ScanNode &node)
{
    auto *item = new QStandardItem(node.name);
    if (node.isFile) {
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        item->setData(node.binPath, BinPathRole);
        item->setData(QVariant::fromValue(node.color), ColorRole);
        item->setData(node.realPath.isEmpty() ? node.binPath : node.realPath, RealPathRole);
        return item;
    }
    item->setData(node.path, FolderKeyRole);
    // Cache entries of older files carry no real path; the key is the best guess then.
    item->setData(node.realPath.isEmpty() ? node.path : node.realPath, RealPathRole);
    item->setData(QIcon(QString::fromLatin1(kFolderIcon)), Qt::DecorationRole);
    if (node.isChannel) {
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
    }
    for (const ScanNode &child : node.children)
        item->appendRow(materializeNode(child));
    return item;
}

void ProjectTreeManager::expandTopLevelProjects(QTreeView *view, QStandardItemModel *model)
{
    if (!view || !model)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QStandardItem *item = model->item(row, 0))
            view->expand(item->index());
    }
}

void ProjectTreeManager::connectItemChanged()
{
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

bool ProjectTreeManager::saveColorMap(const QMap<QString, QColor> &colors, QString *error)
{
    return ColorMap::save(colors, error);
}
