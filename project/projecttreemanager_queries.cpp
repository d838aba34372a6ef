/*
 * Answers which measurement files and channels are checked, and which files the tree holds at all.
 * The checked lists come from one walk below m_checkedProjectItem, made by checkedItems. While a
 * ChecksReadOnce object lives, that walk is kept and shared by the queries; otherwise each query
 * walks again. The queries for all files go through the whole model and ignore the check marks.
 */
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

// Gives an empty string both for an item without a path and for a path that does not end in .bin,
// so callers need a single test.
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

// Objects may nest: the counter goes up with each one, and only the outermost clears the kept
// walk, on opening and on closing. Checks changed in between are not seen by a walk already kept.
ProjectTreeManager::ChecksReadOnce::ChecksReadOnce(const ProjectTreeManager *manager)
    : m_manager(manager)
{
    // A walk made before the first one opened may be out of date.
    if (m_manager && m_manager->m_checksReadOnce++ == 0)
        m_manager->m_checkedItems.reset();
}

ProjectTreeManager::ChecksReadOnce::~ChecksReadOnce()
{
    if (m_manager && --m_manager->m_checksReadOnce == 0)
        m_manager->m_checkedItems.reset();
}

// The reference points into m_checkedItems, so it holds only until the next walk or until the
// outermost ChecksReadOnce closes.
const ProjectTreeManager::CheckedItems &ProjectTreeManager::checkedItems() const
{
    if (m_checkedItems && m_checksReadOnce > 0)
        return *m_checkedItems;
    CheckedItems found;
    ProjectTreeQueries::walk(m_checkedProjectItem, [&](QStandardItem *item) {
        if (!isCheckedItem(item))
            return true;
        const QString path = binPathOf(item);
        if (!path.isEmpty())
            found.files.append(path);
        if (isChannelNode(item))
            found.channels.append(item->data(FolderKeyRole).toString());
        return true;
    });
    m_checkedItems = std::move(found);
    return *m_checkedItems;
}

int ProjectTreeManager::cachedNodeCount(const QString &projectKey) const
{
    const auto found = m_cachedNodeCounts.constFind(projectKey);
    // A stored 12 gives 13 and a stored 0 gives 1, so 0 means that the project has no entry.
    return found == m_cachedNodeCounts.cend() ? 0 : 1 + *found;
}

// No value means that no ChecksReadOnce is open, which differs from an empty list. Duplicates are
// left in.
std::optional<QStringList> ProjectTreeManager::checkedFilesReadOnce() const
{
    if (m_checksReadOnce <= 0)
        return std::nullopt;
    return checkedItems().files;
}

QStringList ProjectTreeManager::getCheckedBinFiles() const
{
    // Works on a copy, so the kept walk stays as it was found.
    QStringList files = checkedItems().files;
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

// Both pointers must be valid. Both lists come from the same walk; only the files lose their
// duplicates.
void ProjectTreeManager::getCheckedBinFilesAndChannels(QStringList *files, QStringList *channels) const
{
    const CheckedItems &found = checkedItems();
    *files = found.files;
    *channels = found.channels;
    files->removeDuplicates();
}

QStringList ProjectTreeManager::getCheckedChannels() const
{
    return checkedItems().channels;
}

// A path held by several items is visited once for each; visit's result is handed on to the walk.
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
