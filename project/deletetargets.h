#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class QStandardItemModel;

// What "Delete marked measurement" removes: the marked files, the marked channel
// folders and the device folders whose channels are all marked.
struct DeleteTargets
{
    QSet<QString> markedFiles;    // paths of the marked measurement files, as the items hold them
    QSet<QString> markedChannels; // folder keys of marked channels not covered by a device entry
    QSet<QString> devices;        // folder keys of device folders with every channel marked
    QHash<QString, QString> realPaths; // folder key -> path on disk, for channels and devices

    bool isEmpty() const { return markedFiles.isEmpty() && markedChannels.isEmpty() && devices.isEmpty(); }

    // Reads the model only.
    static DeleteTargets collect(const QStandardItemModel *model);
};
