#pragma once

#include "bindataloader.h"

#include <QString>
#include <QStringList>

#include <functional>

class OperationGate;
class QWidget;

// What the import, merge and mail-import runs need of the main window: the checked project,
// the measurement cache, the tree's reload, checks and queries, the plot and the parameter
// table. MainWindow implements it; the runs in import/ and mail/ see only this.
//
// Paths: a folder key is the lower-cased cleaned path the tree compares with; a folder is
// the real path on disk. Files are only ever touched through real paths.
class ImportHost
{
public:
    virtual ~ImportHost() = default;

    // ---- Frame
    // The window the runs' dialogs and boxes belong to.
    virtual QWidget *importDialogParent() = 0;
    // One user operation at a time; a run holds it while it changes files and ends it before
    // it reloads the tree (a reload asked for meanwhile would wait for the end).
    virtual OperationGate *operationGate() = 0;
    // A temporary message in the status bar.
    virtual void showStatusMessage(const QString &text, int milliseconds) = 0;

    // ---- Project store and tree
    // The checked project's folder key; empty when none is checked.
    virtual QString checkedProjectKey() const = 0;
    // The checked project's folder on disk (the project item's path); empty when none is checked.
    virtual QString checkedProjectFolder() const = 0;
    // Reloads the project list: the tree is rebuilt at once from its cache and every project
    // is rescanned in the background.
    virtual void updateProjectTree() = 0;
    // Runs fn once the scans of the last reload have reached the tree (new folders and files
    // have items then).
    virtual void runAfterTreeScan(std::function<void()> fn) = 0;
    // Checks the channel item of folder (silently), shows it and runs the reaction to a checked
    // channel; false when the tree has no such item.
    virtual bool restoreCheckedChannelByFolder(const QString &folder) = 0;
    // Unchecks every channel item but that of channelFolder.
    virtual void keepOnlyChannelChecked(const QString &channelFolder) = 0;
    // Checks the measurement item of binPath, unchecks every other one.
    virtual void keepOnlyBinChecked(const QString &binPath) = 0;
    // The checked measurement files of the checked project, in tree order.
    virtual QStringList getCheckedBinFiles() const = 0;
    // Every measurement file of the tree, in tree order.
    virtual QStringList getAllBinFiles() const = 0;
    // The checked measurement files and every *.bin in each checked channel folder.
    virtual QStringList markedMeasurementBinPaths() const = 0;
    // The folder key of the innermost project that holds path; empty when none does.
    virtual QString projectRootForPath(const QString &path) const = 0;

    // ---- Measurement cache
    virtual BinDataLoader::Result loadBinCached(const QString &binPath,
                                                const BinDataLoader::ProgressCallback &progress) = 0;
    // Drops the decoded measurement and its persistent cache file "<bin>.mrvc".
    virtual void invalidateBinLoadCache(const QString &binPath) = 0;

    // ---- Plot and parameter table
    virtual void rebuildCheckedBinPlots() = 0;
    // Unchecks every measurement file, hides and empties the plot, refreshes or clears the table.
    virtual void clearCheckedBinAndHidePlot() = 0;
    virtual void updatePlotActionStates() = 0;
    // Empties the parameter table back to its bare rows.
    virtual void clearParametersTable() = 0;
    virtual void setParametersPanelVisible(bool visible) = 0;
};
