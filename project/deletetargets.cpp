/*
 * Turns the check marks in the project tree into the smallest set of things to delete. A first
 * walk gathers the marked channel keys and the marked file paths. A second walk then replaces the
 * channels of a folder by that folder's own key when they are all marked; it has to come after the
 * first, since it tests against the complete channel set.
 */
#include "deletetargets.h"

#include "projecttreemanager.h"
#include "projecttreequeries.h"

#include <QStandardItem>
#include <QStandardItemModel>

namespace {

bool isMarked(const QStandardItem *item)
{
    return item->isCheckable() && item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QString folderKeyOf(const QStandardItem *item)
{
    // The role may hold a colour, which toString() would turn into text like "#ff0000" that passes
    // for a key.
    const QVariant key = item->data(ProjectTreeManager::FolderKeyRole);
    return key.typeId() == QMetaType::QColor ? QString() : key.toString();
}

} // namespace

DeleteTargets DeleteTargets::collect(const QStandardItemModel *model)
{
    DeleteTargets targets;
    auto remember = [&targets](const QStandardItem *item, const QString &key) {
        const QString real = item->data(ProjectTreeManager::RealPathRole).toString();
        if (!real.isEmpty())
            targets.realPaths.insert(key, real);
    };

    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        if (!isMarked(item))
            return true;
        if (ProjectTreeQueries::isProjectTreeChannelItem(item)) {
            const QString key = folderKeyOf(item);
            if (!key.isEmpty()) {
                targets.markedChannels.insert(key);
                remember(item, key);
            }
        } else if (ProjectTreeQueries::isMeasurementFileItem(item)) {
            // Files are noted even when the channel above them is marked too, so markedFiles can
            // overlap the folder sets.
            targets.markedFiles.insert(item->data(ProjectTreeManager::BinPathRole).toString());
        }
        return true;
    });

    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        const QString key = folderKeyOf(item);
        if (!item->parent() || ProjectTreeQueries::isProjectTreeChannelItem(item) || item->rowCount() == 0
            || key.isEmpty())
            return true;
        QStringList channelKeys;
        for (int row = 0; row < item->rowCount(); ++row) {
            const QStandardItem *child = item->child(row, 0);
            if (child && ProjectTreeQueries::isProjectTreeChannelItem(child)) {
                const QString childKey = folderKeyOf(child);
                if (!childKey.isEmpty())
                    channelKeys.append(childKey);
            }
        }
        // Without this check a folder with children but no channels would pass the loop below
        // untested and count as a device.
        if (channelKeys.isEmpty())
            return true;
        // With channels A and B and only A marked, A stays a target of its own; with both marked,
        // the folder's key takes their place.
        for (const QString &channelKey : std::as_const(channelKeys)) {
            if (!targets.markedChannels.contains(channelKey))
                return true;
        }
        targets.devices.insert(key);
        remember(item, key);
        // Only the set loses these keys; their entries in realPaths stay.
        for (const QString &channelKey : std::as_const(channelKeys))
            targets.markedChannels.remove(channelKey);
        return true;
    });
    return targets;
}
