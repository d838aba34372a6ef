#pragma once

#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>

class ProjectTreeManager;
class QAbstractItemModel;

// Read-only queries of the main window over the project tree. The model is the tree
// view's model; a model that is not a QStandardItemModel gives empty answers.
class ProjectTreeQueries
{
public:
    ProjectTreeQueries() = delete;

    using KeyToPath = std::function<QString(const QString &folderKey)>;

    // Folder key not empty and its last component starts with "Channel" (any case).
    static bool isProjectTreeChannelItem(const QStandardItem *item);
    static bool isMeasurementFileItem(const QStandardItem *item);

    // Scope: the project item whose key matches checkedProjectPath, else the whole model.
    // With a manager whose checks are read once and whose checked project is the scope, its walk
    // serves.
    static QStringList checkedBinPaths(const QAbstractItemModel *model, const QString &checkedProjectPath,
                                       const ProjectTreeManager *manager = nullptr);
    static QStringList checkedChannelFolders(const QAbstractItemModel *model, const QString &checkedProjectPath);
    static int checkedChannelCount(const QAbstractItemModel *model);

    // Cleaned path of the only entry; empty unless there is exactly one.
    static QString singleCheckedChannelFolder(const QStringList &checkedChannels);

    // Checked files plus every *.bin on disk in a checked channel folder; each file once
    // (first form kept), sorted without regard to case. realPathOf maps a channel key to
    // its folder on disk; without it no channel folder is listed.
    static QStringList markedMeasurementBinPaths(const QStringList &checkedBinFiles,
                                                 const QStringList &checkedChannels,
                                                 const KeyToPath &realPathOf);

    // The same for the manager's checked project; empty without a manager. Channel
    // folders are listed through the real path their items carry.
    static QStringList markedMeasurementBinPaths(const ProjectTreeManager *manager);
    static QString singleCheckedChannelFolder(const ProjectTreeManager *manager);

    // The folder on disk of the item with this folder key (its real path, also when it does
    // not exist yet); for a key with no item, or an item of an older tree cache that carries
    // only the key, the folder found on disk without regard to case, empty when none is.
    static QString realFolderPath(const QAbstractItemModel *model, const QString &folderKey);

    // Key as stored of the innermost project whose folder is path or contains it.
    static QString projectRootForPath(const QAbstractItemModel *model, const QString &path);
    static QStandardItem *findItemByFolderPath(const QAbstractItemModel *model, const QString &path);

    // Depth first, parents before children, column 0 only; the visitor returns false to stop.
    // Inline, so that a walk of a large tree calls its visitor directly.
    template <typename Visit>
    static bool walk(QStandardItem *root, const Visit &visit)
    {
        if (!root)
            return true;
        if (!visit(root))
            return false;
        for (int row = 0; row < root->rowCount(); ++row) {
            if (!walk(root->child(row, 0), visit))
                return false;
        }
        return true;
    }
    template <typename Visit>
    static void walkModel(const QStandardItemModel *model, const Visit &visit)
    {
        if (!model)
            return;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (!walk(model->item(row, 0), visit))
                return;
        }
    }
};
