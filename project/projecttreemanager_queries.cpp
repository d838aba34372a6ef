#include "projecttreemanager.h"

#include "projecttreequeries.h"

#include <QSet>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

// The state first: most items are unchecked, and each test is a look-up in the item's roles.
bool isCheckedItem(const QStandardItem *item)
{
    return item->checkState() == Qt::Checked && item->isCheckable();
}

QString binPathOf(const QStandardItem *item)
{
    const QVariant stored = item->data(ProjectTreeManager::BinPathRole);
    if (!stored.isValid())
        return QString();
    const QString path = stored.toString();
    return path.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ? path : QString();
}

bool holdsBinFile(const QStandardItem *item)
{
    if (!binPathOf(item).isEmpty())
        return true;
    for (int row = 0; row < item->rowCount(); ++row) {
        const QStandardItem *child = item->child(row, 0);
        if (child && holdsBinFile(child))
            return true;
    }
    return false;
}

} // namespace

QStringList ProjectTreeManager::getCheckedBinFiles() const
{
    QStringList files;
    ProjectTreeQueries::walk(m_checkedProjectItem, [&](QStandardItem *item) {
        if (isCheckedItem(item)) {
            const QString path = binPathOf(item);
            if (!path.isEmpty())
                files.append(path);
        }
        return true;
    });
    files.removeDuplicates();
    return files;
}

QStringList ProjectTreeManager::getAllBinFiles() const
{
    QStringList files;
    ProjectTreeQueries::walkModel(m_treeModel, [&](QStandardItem *item) {
        const QString path = binPathOf(item);
        if (!path.isEmpty())
            files.append(path);
        return true;
    });
    files.removeDuplicates();
    return files;
}

void ProjectTreeManager::getCheckedBinFilesAndChannels(QStringList *files, QStringList *channels) const
{
    files->clear();
    channels->clear();
    ProjectTreeQueries::walk(m_checkedProjectItem, [&](QStandardItem *item) {
        if (!isCheckedItem(item))
            return true;
        const QString path = binPathOf(item);
        if (!path.isEmpty())
            files->append(path);
        if (isChannelNode(item))
            channels->append(item->data(FolderKeyRole).toString());
        return true;
    });
    files->removeDuplicates();
}

QStringList ProjectTreeManager::getCheckedChannels() const
{
    QStringList channels;
    ProjectTreeQueries::walk(m_checkedProjectItem, [&](QStandardItem *item) {
        if (isCheckedItem(item) && isChannelNode(item))
            channels.append(item->data(FolderKeyRole).toString());
        return true;
    });
    return channels;
}

void ProjectTreeManager::forEachBinFile(const std::function<bool(const QString &)> &visit) const
{
    ProjectTreeQueries::walkModel(m_treeModel, [&](QStandardItem *item) {
        const QString path = binPathOf(item);
        return path.isEmpty() || visit(path);
    });
}

bool ProjectTreeManager::hasAnyBinFile() const
{
    // Asked on every change of the checks: a plain walk, stopping at the first file.
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        const QStandardItem *item = m_treeModel->item(row, 0);
        if (item && holdsBinFile(item))
            return true;
    }
    return false;
}
