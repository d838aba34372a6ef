/*
 * Answers questions about the project tree by walking its items and reading their roles: what is
 * checked, which project holds a path, where a folder key lies on disk. Look-ups by path bring
 * both sides into the form of ProjectPaths::folderKey before they compare them. The forms that
 * take a manager fetch its checked files or channels and pass them to the forms that take lists;
 * for the marked files, realFolderPath turns each channel key into a folder that can be listed. No
 * state is kept here between calls.
 */
#include "projecttreequeries.h"

#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardItemModel>

namespace {

constexpr int kPathRole = ProjectTreeManager::BinPathRole;
constexpr int kKeyRole = ProjectTreeManager::FolderKeyRole;

const QStandardItemModel *standardModel(const QAbstractItemModel *model)
{
    // A null model and a model of another class both come out as null, which the callers treat as
    // an empty tree.
    return qobject_cast<const QStandardItemModel *>(model);
}

// The state first: most items are unchecked, and each test is a look-up in the item's roles.
bool isChecked(const QStandardItem *item)
{
    // An item without the role reads as 0, which is unchecked, and a partially checked item does
    // not count either. A check state left on an item that cannot be checked is ignored.
    return item->data(Qt::CheckStateRole).toInt() == Qt::Checked && item->isCheckable();
}

QString keyText(const QStandardItem *item)
{
    return item->data(kKeyRole).toString();
}

// The subtree roots of the main window's "checked project" scope.
QList<QStandardItem *> scopeRoots(const QStandardItemModel *model, const QString &checkedProjectPath)
{
    QList<QStandardItem *> roots;
    const QString wanted = ProjectPaths::folderKey(checkedProjectPath);
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *top = model->item(row, 0);
        // Without the test for an empty path, a top item that has no key could pass for the wanted
        // project.
        if (top && !checkedProjectPath.isEmpty() && ProjectPaths::folderKey(keyText(top)) == wanted)
            return {top};
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QStandardItem *top = model->item(row, 0))
            roots.append(top);
    }
    return roots;
}

} // namespace

bool ProjectTreeQueries::isProjectTreeChannelItem(const QStandardItem *item)
{
    // The key role can hold a colour instead of a folder key. A colour converts to a text such as
    // "#ff0000", so the type has to be tested before the text is read.
    if (!item || item->data(kKeyRole).typeId() == QMetaType::QColor)
        return false;
    const QString key = keyText(item);
    if (key.isEmpty())
        return false;
    // Only the last component counts: "c:/p/channel 3" passes, while "c:/p/channel 3/sub" does
    // not.
    return QFileInfo(key).fileName().startsWith(QStringLiteral("Channel"), Qt::CaseInsensitive);
}

bool ProjectTreeQueries::isMeasurementFileItem(const QStandardItem *item)
{
    if (!item)
        return false;
    const QString path = item->data(kPathRole).toString();
    // The stored path alone decides; the disk is not asked, so a file deleted since the scan still
    // counts.
    return !path.isEmpty() && path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive);
}

QStringList ProjectTreeQueries::checkedBinPaths(const QAbstractItemModel *model, const QString &checkedProjectPath,
                                                const ProjectTreeManager *manager)
{
    QStringList paths;
    const QStandardItemModel *tree = standardModel(model);
    if (!tree)
        return paths;
    const QList<QStandardItem *> roots = scopeRoots(tree, checkedProjectPath);
    // The manager's list may replace the walk only when the scope is exactly its checked project;
    // otherwise it would answer for other items. No value falls through to the walk, whereas an
    // empty list is a full answer and is returned.
    if (manager && roots.size() == 1 && roots.first() == manager->checkedProjectItem()) {
        if (std::optional<QStringList> files = manager->checkedFilesReadOnce())
            return *files;
    }
    for (QStandardItem *root : roots) {
        walk(root, [&](QStandardItem *item) {
            // Each item is judged by its own check state, so a checked file under an unchecked
            // folder is found too.
            if (isChecked(item) && isMeasurementFileItem(item))
                paths.append(item->data(kPathRole).toString());
            return true;
        });
    }
    return paths;
}

QStringList ProjectTreeQueries::checkedChannelFolders(const QAbstractItemModel *model, const QString &checkedProjectPath)
{
    QStringList folders;
    const QStandardItemModel *tree = standardModel(model);
    if (!tree)
        return folders;
    for (QStandardItem *root : scopeRoots(tree, checkedProjectPath)) {
        walk(root, [&](QStandardItem *item) {
            // The result holds folder keys, not paths on disk; realFolderPath has to map them
            // before a folder is listed.
            if (isProjectTreeChannelItem(item) && isChecked(item))
                folders.append(ProjectPaths::folderKey(keyText(item)));
            return true;
        });
    }
    return folders;
}

int ProjectTreeQueries::checkedChannelCount(const QAbstractItemModel *model)
{
    int count = 0;
    // Counts over the whole model, whichever project is checked.
    walkModel(standardModel(model), [&](QStandardItem *item) {
        if (isProjectTreeChannelItem(item) && isChecked(item))
            ++count;
        return true;
    });
    return count;
}

QString ProjectTreeQueries::singleCheckedChannelFolder(const QStringList &checkedChannels)
{
    return checkedChannels.size() == 1 ? QDir::cleanPath(checkedChannels.first()) : QString();
}

QStringList ProjectTreeQueries::markedMeasurementBinPaths(const QStringList &checkedBinFiles,
                                                          const QStringList &checkedChannels,
                                                          const KeyToPath &realPathOf)
{
    QStringList candidates;
    for (const QString &file : checkedBinFiles)
        candidates.append(QDir::cleanPath(file));
    for (const QString &channel : checkedChannels) {
        const QString folder = realPathOf ? realPathOf(channel) : QString();
        // An empty path must not reach QDir, which would take it for the current directory and
        // mark the files found there.
        if (folder.isEmpty())
            continue;
        // Lists the channel folder itself without its sub-folders. QDir matches name filters
        // without regard to case by default, so "A.BIN" is found as well.
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.bin")}, QDir::Files);
        for (const QFileInfo &file : files)
            candidates.append(QDir::cleanPath(file.absoluteFilePath()));
    }

    QStringList marked;
    QSet<QString> seen;
    for (const QString &path : std::as_const(candidates)) {
        const QString key = ProjectPaths::folderKey(path);
        // A file that is checked and also lies in a checked channel arrives twice. The checked
        // files were added first, so their spelling is the one that stays.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        marked.append(path);
    }
    std::sort(marked.begin(), marked.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return marked;
}

QString ProjectTreeQueries::projectRootForPath(const QAbstractItemModel *model, const QString &path)
{
    const QStandardItemModel *tree = standardModel(model);
    if (!tree)
        return QString();
    // An empty path leaves an empty text here, and that matches no project because empty keys are
    // skipped below.
    const QString wanted = path.isEmpty() ? QString() : ProjectPaths::folderKey(path);
    QString best;
    qsizetype bestLength = -1;
    for (int row = 0; row < tree->rowCount(); ++row) {
        const QStandardItem *top = tree->item(row, 0);
        if (!top)
            continue;
        const QString stored = keyText(top);
        if (stored.isEmpty())
            continue;
        const QString key = ProjectPaths::folderKey(stored);
        if (key.isEmpty())
            continue;
        // The character after the key must be a slash, or "c:/data/run" would seem to contain
        // "c:/data/run2/x", where that character is "2". A key that itself ends in a slash, such
        // as a drive root, needs no such test. The index is in range because the text starts with
        // the key and is not equal to it, so it is longer.
        const bool inside = wanted == key
            || (wanted.startsWith(key) && (key.endsWith(QLatin1Char('/')) || wanted.at(key.size()) == QLatin1Char('/')));
        // The longest key wins: for "c:/data/run/x", a project "c:/data/run" (11 characters) beats
        // "c:/data" (7), whatever their rows. Of equal keys the first row stays.
        if (inside && key.size() > bestLength) {
            best = stored;
            bestLength = key.size();
        }
    }
    return best;
}

QStandardItem *ProjectTreeQueries::findItemByFolderPath(const QAbstractItemModel *model, const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = ProjectPaths::folderKey(path);
    QStandardItem *found = nullptr;
    walkModel(standardModel(model), [&](QStandardItem *item) {
        if (item->data(kKeyRole).typeId() == QMetaType::QColor)
            return true;
        const QString key = keyText(item);
        if (!key.isEmpty() && ProjectPaths::folderKey(key) == wanted) {
            found = item;
            // Stops the whole walk, so of several items with the same key the first in depth-first
            // order is returned.
            return false;
        }
        return true;
    });
    return found;
}

QStringList ProjectTreeQueries::markedMeasurementBinPaths(const ProjectTreeManager *manager)
{
    if (!manager)
        return {};
    const QStandardItemModel *model = manager->model();
    QStringList files;
    QStringList channels;
    manager->getCheckedBinFilesAndChannels(&files, &channels);
    // The lambda keeps the bare model pointer, which is fine only because it is called during this
    // call and not stored.
    return markedMeasurementBinPaths(files, channels, [model](const QString &key) { return realFolderPath(model, key); });
}

QString ProjectTreeQueries::singleCheckedChannelFolder(const ProjectTreeManager *manager)
{
    return manager ? singleCheckedChannelFolder(manager->getCheckedChannels()) : QString();
}

QString ProjectTreeQueries::realFolderPath(const QAbstractItemModel *model, const QString &folderKey)
{
    if (folderKey.isEmpty())
        return QString();
    if (const QStandardItem *item = findItemByFolderPath(model, folderKey)) {
        const QString real = item->data(ProjectTreeManager::RealPathRole).toString();
        // A path that exists is taken at once. A missing one still serves for a top item or when
        // its text differs from the key; a sub-folder whose real path only repeats the key goes on
        // to the search on disk.
        if (!real.isEmpty() && QFileInfo::exists(real))
            return QDir::cleanPath(real);
        // A project's path is the one its list names, even before its folder is made; a path
        // that differs from the key only in case is another folder.
        if (!real.isEmpty() && (!item->parent() || real != folderKey))
            return QDir::cleanPath(real);
    }
    // No item, or one from an older tree cache that carries only the key.
    return ProjectPaths::findOnDiskIgnoringCase(folderKey);
}
