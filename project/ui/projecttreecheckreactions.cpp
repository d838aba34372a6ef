/*
 * Keeps the checks on channels and on .bin files in the project tree consistent, and refreshes the
 * plot and the parameter table through the hooks. A user's check arrives as a manager signal; its
 * handler changes conflicting checks while the model's signals are blocked, then refreshes what
 * depends on them. File checks reach the plot through a delay timer and, when one is set, the
 * operation gate. While the manager has scans pending, the checks are also held as sets of keys
 * and put back on newly delivered items. Those sets are dropped when the scans end or another
 * project is checked.
 */
#include "projecttreecheckreactions.h"

#include "operationgate.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTreeView>

#include <optional>

namespace {

// The kept sets and the lookups in them use this one form for files as well as folders, so both
// sides of a comparison must be built with it.
QString keyOf(const QString &path)
{
    return ProjectPaths::folderKey(path);
}

bool isChannelItem(const QStandardItem *item)
{
    return ProjectTreeQueries::isProjectTreeChannelItem(item) && item->isCheckable();
}

bool isBinItem(const QStandardItem *item)
{
    if (!item || !item->isCheckable())
        return false;
    const QString key = keyOf(item->data(ProjectTreeManager::BinPathRole).toString());
    return !key.isEmpty() && key.endsWith(QStringLiteral(".bin"));
}

QString channelKeyOf(const QStandardItem *item)
{
    return keyOf(item->data(ProjectTreeManager::FolderKeyRole).toString());
}

QString binKeyOf(const QStandardItem *item)
{
    return keyOf(item->data(ProjectTreeManager::BinPathRole).toString());
}

// For "/p/a/x.bin" this is the key of "/p/a", which can be compared directly with a channel's key.
// A relative path is first resolved against the current directory.
QString folderKeyOfFile(const QString &path)
{
    return keyOf(QFileInfo(path).absolutePath());
}

// Sets a check state only where it differs; true when it changed.
bool setState(QStandardItem *item, Qt::CheckState state)
{
    if (item->checkState() == state)
        return false;
    item->setCheckState(state);
    return true;
}

// Silences the model for one scope and puts the earlier state back, so a nested block does not end
// an outer one. The view hears nothing of the changes either, which is why callers repaint the
// viewport themselves. The model must outlive the scope.
class BlockSignals
{
public:
    explicit BlockSignals(QStandardItemModel *model)
        : m_model(model)
        , m_was(model->blockSignals(true))
    {
    }
    ~BlockSignals() { m_model->blockSignals(m_was); }

private:
    QStandardItemModel *m_model;
    bool m_was;
};

// A hook may be left unset; calling an empty std::function would throw.
void call(const std::function<void()> &hook)
{
    if (hook)
        hook();
}

} // namespace

ProjectTreeCheckReactions::ProjectTreeCheckReactions(QTreeView *view, ProjectTreeManager *manager,
                                                     TreeReactionHooks hooks, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_manager(manager)
    , m_hooks(std::move(hooks))
{
    // Starting a running single-shot timer again restarts it, so quick checks share one rebuild:
    // files checked at 0 ms and 100 ms are plotted once, at about 250 ms.
    m_plotRebuildTimer.setSingleShot(true);
    m_plotRebuildTimer.setInterval(kRebuildDelayMs);
    connect(&m_plotRebuildTimer, &QTimer::timeout, this, &ProjectTreeCheckReactions::runTimedRebuild);
}

// To be called once: a second call would connect everything again and run each handler twice per
// signal.
void ProjectTreeCheckReactions::connectToManager()
{
    if (!m_manager)
        return;
    connect(m_manager, &ProjectTreeManager::channelCheckChanged, this, &ProjectTreeCheckReactions::onChannelCheckChanged);
    connect(m_manager, &ProjectTreeManager::binCheckChanged, this, &ProjectTreeCheckReactions::onBinCheckChanged);
    connect(m_manager, &ProjectTreeManager::projectCheckChanged, this, &ProjectTreeCheckReactions::onProjectCheckChanged);
    connect(m_manager, &ProjectTreeManager::projectTreeReady, this, &ProjectTreeCheckReactions::reapplyKeptChecks);
    connect(m_manager, &ProjectTreeManager::allScansFinished, this, [this]() {
        // The last items get their checks before the sets are emptied. In the opposite order there
        // would be nothing left to apply.
        reapplyKeptChecks();
        forgetKeptChecks();
    });
    // Scanned nodes replace the project's items with unchecked copies as they arrive.
    connect(m_manager->model(), &QStandardItemModel::rowsInserted, this, [this]() {
        if (!m_keepChecks)
            return;
        // Queued, so that items are not changed in the middle of the insertion that announced
        // them. applyKeptChecks stands left of the || because it must run even when the flag is
        // already set. Only the flag is raised here; refreshing the table and plot is left to
        // reapplyKeptChecks.
        QMetaObject::invokeMethod(this, [this]() { m_keptDirty = applyKeptChecks() || m_keptDirty; },
                                  Qt::QueuedConnection);
    });
}

QStandardItemModel *ProjectTreeCheckReactions::treeModel() const
{
    // Null when the view is gone or shows another kind of model; callers then leave the tree
    // alone.
    return m_view ? qobject_cast<QStandardItemModel *>(m_view->model()) : nullptr;
}

void ProjectTreeCheckReactions::repaint()
{
    if (m_view && m_view->viewport())
        m_view->viewport()->update();
}

void ProjectTreeCheckReactions::runTimedRebuild()
{
    runRebuild();
}

void ProjectTreeCheckReactions::rebuildNow()
{
    runRebuild();
}

// Shared end of the timed and the immediate rebuild. The gate's scope lives until the method
// returns, so both hooks run while it is held.
void ProjectTreeCheckReactions::runRebuild()
{
    std::optional<OperationGate::Scope> scope;
    if (m_gate) {
        scope.emplace(*m_gate, QStringLiteral("plot rebuild"));
        if (!*scope) {
            // The callback may outlive this object, hence the guarded pointer. The request number
            // is captured as well: if it was 3 here and dropPendingRebuild has made it 4, the
            // callback does nothing.
            QPointer<ProjectTreeCheckReactions> self(this);
            const quint64 request = m_rebuildRequests;
            m_gate->runAfter(QStringLiteral("plot rebuild"), [self, request]() {
                if (self && self->m_rebuildRequests == request)
                    self->runRebuild();
            });
            return;
        }
    }
    // The hook may change file checks; while the flag is set, onBinCheckChanged ignores them and
    // the rebuild does not start the timer for another one.
    m_rebuildingPlots = true;
    call(m_hooks.rebuildCheckedBinPlots);
    m_rebuildingPlots = false;
    call(m_hooks.updatePlotActionStates);
}

void ProjectTreeCheckReactions::dropPendingRebuild()
{
    m_plotRebuildTimer.stop();
    // Stopping the timer does not reach a rebuild already waiting at the gate; the new number
    // makes that one stale.
    ++m_rebuildRequests;
}

// Lets a checked channel stand beside at most one file, which must lie in its folder. Several
// checked channels, or none of the checked files in the new channel, clear the file checks and the
// plot through the hook.
void ProjectTreeCheckReactions::onChannelCheckChanged(const QString &channelPath, bool checked)
{
    QStandardItemModel *model = treeModel();
    if (m_view && m_view->viewport()) {
        m_view->viewport()->update();
        // Shows the new check before the slower hooks run. User input stays queued, so no further
        // click gets in between, but timers and queued calls can run here.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The kept set has to follow the user's change, or the next applyKeptChecks would undo it.
    if (m_keepChecks) {
        if (checked)
            m_keptChannels.insert(keyOf(channelPath));
        else
            m_keptChannels.remove(keyOf(channelPath));
    }
    call(m_hooks.updateParametersTable);
    call(m_hooks.updateSingleChannelActions);
    if (!model)
        return;

    if (ProjectTreeQueries::checkedChannelCount(model) > 1) {
        call(m_hooks.clearCheckedBinAndHidePlot);
        return;
    }
    const QString project = m_manager ? m_manager->getCheckedProjectPath() : QString();
    const QStringList bins = ProjectTreeQueries::checkedBinPaths(model, project);
    if (bins.isEmpty()) {
        call(m_hooks.clearCheckedBinAndHidePlot);
        return;
    }
    // Unchecking a channel conflicts with no file, so the checked files and their plot stay.
    if (!checked)
        return;

    // With a/x.bin, a/y.bin and b/z.bin checked, checking channel a finds a/x.bin first and keeps
    // only that. With a/x.bin alone nothing has to change. With b/z.bin alone inChannel stays
    // empty and the plot is cleared.
    const QString channelKey = keyOf(channelPath);
    QString inChannel;
    bool elsewhere = false;
    for (const QString &bin : bins) {
        if (folderKeyOfFile(bin) == channelKey) {
            if (inChannel.isEmpty())
                inChannel = bin;
        } else {
            elsewhere = true;
        }
    }
    if (!elsewhere && bins.size() == 1)
        return;
    if (!inChannel.isEmpty()) {
        keepOnlyBinChecked(inChannel);
        // The file checks were changed silently, so no signal will start the timer; the rebuild is
        // requested directly.
        rebuildNow();
    } else {
        call(m_hooks.clearCheckedBinAndHidePlot);
    }
}

// The counterpart of onChannelCheckChanged: here the file wins and the channels give way. The plot
// follows after the timer's delay, for an unchecked file too.
void ProjectTreeCheckReactions::onBinCheckChanged(const QString &binPath, bool checked)
{
    if (m_rebuildingPlots)
        return;
    QStandardItemModel *model = treeModel();
    if (m_keepChecks) {
        if (checked)
            m_keptBins.insert(keyOf(binPath));
        else
            m_keptBins.remove(keyOf(binPath));
    }
    if (model) {
        const QString project = m_manager ? m_manager->getCheckedProjectPath() : QString();
        if (checked && !binPath.isEmpty()) {
            const QString folder = folderKeyOfFile(binPath);
            const QStringList channels = ProjectTreeQueries::checkedChannelFolders(model, project);
            // Nothing changes when the file's own folder is the only checked channel. With
            // channels a and b checked, a file in a leaves a checked, while a file in c unchecks
            // both.
            if (!channels.isEmpty() && channels != QStringList{folder}) {
                if (channels.contains(folder))
                    keepOnlyChannelChecked(folder);
                else
                    uncheckAllChannels();
            }
        }
        // Counted afresh after the step above, and on unchecking too. With channel a and a/x.bin
        // checked, adding a/y.bin passes the first test but makes two files, so the channel is
        // unchecked here.
        if (ProjectTreeQueries::checkedBinPaths(model, project).size() > 1
            && ProjectTreeQueries::checkedChannelCount(model) >= 1)
            uncheckAllChannels();
    }
    m_plotRebuildTimer.start();
}

void ProjectTreeCheckReactions::onProjectCheckChanged(const QString &projectPath)
{
    // The kept keys describe the project checked before; left in place, they would be applied to
    // the new one.
    forgetKeptChecks();
    if (m_hooks.collapseInactiveProjects)
        m_hooks.collapseInactiveProjects(projectPath);
    call(m_hooks.clearPlotAndTable);
    call(m_hooks.updateSingleChannelActions);
    call(m_hooks.updatePlotActionStates);
}

// Works on the files of all projects in the model. When no item has this path, every file ends up
// unchecked. No hook is called, so the caller refreshes the plot.
void ProjectTreeCheckReactions::keepOnlyBinChecked(const QString &binPath)
{
    QStandardItemModel *model = treeModel();
    if (binPath.isEmpty() || !model)
        return;
    const QString wanted = keyOf(binPath);
    {
        BlockSignals block(model);
        ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
            if (isBinItem(item))
                setState(item, binKeyOf(item) == wanted ? Qt::Checked : Qt::Unchecked);
            return true;
        });
    }
    repaint();
    // First makes sure a snapshot exists, or drops it when no scan is pending. The set is then
    // replaced outright, so the wanted file is remembered even if its item has not been delivered
    // yet.
    rememberChecksWhileScanning();
    if (m_keepChecks)
        m_keptBins = {wanted};
}

void ProjectTreeCheckReactions::keepOnlyChannelChecked(const QString &channelFolder)
{
    QStandardItemModel *model = treeModel();
    if (channelFolder.isEmpty() || !model)
        return;
    const QString wanted = keyOf(channelFolder);
    // Lasts to the end of the method, so changes the hooks make to this model are silent as well.
    BlockSignals block(model);
    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        if (isChannelItem(item))
            setState(item, channelKeyOf(item) == wanted ? Qt::Checked : Qt::Unchecked);
        return true;
    });
    rememberChecksWhileScanning();
    if (m_keepChecks)
        m_keptChannels = {wanted};
    call(m_hooks.updateParametersTable);
    call(m_hooks.updateSingleChannelActions);
    repaint();
}

// Leaves the file checks alone. The table and the channel actions are refreshed even when no
// channel was checked.
void ProjectTreeCheckReactions::uncheckAllChannels()
{
    QStandardItemModel *model = treeModel();
    if (!model)
        return;
    BlockSignals block(model);
    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        if (isChannelItem(item))
            setState(item, Qt::Unchecked);
        return true;
    });
    rememberChecksWhileScanning();
    if (m_keepChecks)
        m_keptChannels.clear();
    call(m_hooks.updateParametersTable);
    call(m_hooks.updateSingleChannelActions);
    repaint();
}

void ProjectTreeCheckReactions::uncheckAllBins()
{
    QStandardItemModel *model = treeModel();
    if (!model)
        return;
    {
        BlockSignals block(model);
        ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
            if (item->isCheckable()
                && item->data(ProjectTreeManager::BinPathRole).toString().endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
                setState(item, Qt::Unchecked);
            return true;
        });
    }
    repaint();
    // The kept files are emptied too, or items from a running scan would come back checked.
    rememberChecksWhileScanning();
    if (m_keepChecks)
        m_keptBins.clear();
}

// Finds the first item whose folder key or file path matches, checks it and its project, brings it
// into view and then treats it like a channel the user has checked. Returns false, with nothing
// changed, when no item matches.
bool ProjectTreeCheckReactions::restoreCheckedChannelByFolder(const QString &folder)
{
    QStandardItemModel *model = treeModel();
    if (folder.isEmpty() || !model)
        return false;
    const QString target = QDir::cleanPath(folder);
    QStandardItem *found = nullptr;
    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        const QVariant next = item->data(ProjectTreeManager::FolderKeyRole);
        // The role can hold a colour, whose text form would otherwise be compared as if it were a
        // path.
        const QString nextText = next.typeId() == QMetaType::QColor ? QString() : next.toString();
        const QString path = item->data(ProjectTreeManager::BinPathRole).toString();
        if ((!nextText.isEmpty() && QDir::cleanPath(nextText) == target)
            || (!path.isEmpty() && QDir::cleanPath(path) == target)) {
            found = item;
            return false;
        }
        return true;
    });
    if (!found)
        return false;
    // The project is the topmost ancestor. It is checked silently too, so onProjectCheckChanged
    // does not clear the plot and table during a restore.
    QStandardItem *project = found;
    while (project->parent())
        project = project->parent();
    {
        BlockSignals block(model);
        if (project->isCheckable())
            setState(project, Qt::Checked);
        if (found->isCheckable())
            setState(found, Qt::Checked);
    }
    // Comes after the checks are set, because the snapshot is read from the manager's checked
    // project.
    rememberChecksWhileScanning();
    if (m_keepChecks && found->isCheckable()) {
        if (isChannelItem(found))
            m_keptChannels.insert(channelKeyOf(found));
        else if (isBinItem(found))
            m_keptBins.insert(binKeyOf(found));
    }
    if (m_view) {
        for (QStandardItem *up = found->parent(); up; up = up->parent())
            m_view->expand(up->index());
        m_view->setCurrentIndex(found->index());
        m_view->scrollTo(found->index(), QAbstractItemView::EnsureVisible);
    }
    const QVariant next = found->data(ProjectTreeManager::FolderKeyRole);
    // The silent check raised no signal, so the handler is called by hand to settle the file
    // checks and refresh. An item without folder text, such as one found by its file path alone,
    // skips this.
    if (next.typeId() != QMetaType::QColor && !next.toString().isEmpty())
        onChannelCheckChanged(next.toString(), true);
    return true;
}

// Replaces the file and channel checks of the whole model with the given selection. An empty list
// changes nothing; empty paths within it are skipped.
void ProjectTreeCheckReactions::selectReceivedMeasurementBins(const QStringList &binPaths, bool checkChannels)
{
    QStandardItemModel *model = treeModel();
    if (binPaths.isEmpty() || !model)
        return;
    QSet<QString> files;
    QSet<QString> folders;
    for (const QString &path : binPaths) {
        if (path.isEmpty())
            continue;
        files.insert(keyOf(path));
        folders.insert(folderKeyOfFile(path));
    }
    // A channel is checked only when all files share one folder: a/x.bin and a/y.bin give a, while
    // a/x.bin and b/z.bin give an empty key, which unchecks every channel.
    const QString onlyFolder = checkChannels && folders.size() == 1 ? *folders.begin() : QString();
    {
        BlockSignals block(model);
        ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
            if (isBinItem(item))
                setState(item, files.contains(binKeyOf(item)) ? Qt::Checked : Qt::Unchecked);
            else if (isChannelItem(item))
                setState(item, !onlyFolder.isEmpty() && channelKeyOf(item) == onlyFolder ? Qt::Checked : Qt::Unchecked);
            return true;
        });
    }
    rememberChecksWhileScanning();
    if (m_keepChecks) {
        m_keptBins = files;
        m_keptChannels = onlyFolder.isEmpty() ? QSet<QString>() : QSet<QString>{onlyFolder};
    }
    repaint();
    call(m_hooks.updateParametersTable);
    call(m_hooks.rebuildCheckedBinPlots);
    call(m_hooks.updateSingleChannelActions);
}

// Adds the device's channels to those already checked and unchecks nothing. False means that the
// device was not found or has no checkable channel directly below it. No hooks are called, so the
// caller refreshes the table and actions.
bool ProjectTreeCheckReactions::checkChannelsForDevice(const QString &projectPath, const QString &deviceId,
                                                       const QString &deviceName)
{
    QStandardItemModel *model = treeModel();
    if (!model)
        return false;
    // Device folders are looked up by id and name: project "/p", id "7" and name "X" give "/p/7
    // (X)".
    const QString path = QDir::cleanPath(projectPath + QLatin1Char('/') + deviceId + QStringLiteral(" (") + deviceName
                                         + QLatin1Char(')'));
    QStandardItem *device = ProjectTreeQueries::findItemByFolderPath(model, path);
    if (!device)
        return false;
    QStringList checkedKeys;
    {
        BlockSignals block(model);
        for (int row = 0; row < device->rowCount(); ++row) {
            QStandardItem *child = device->child(row, 0);
            if (child && isChannelItem(child)) {
                setState(child, Qt::Checked);
                checkedKeys.append(channelKeyOf(child));
            }
        }
    }
    if (checkedKeys.isEmpty())
        return false;
    rememberChecksWhileScanning();
    if (m_keepChecks) {
        for (const QString &key : std::as_const(checkedKeys))
            m_keptChannels.insert(key);
    }
    if (m_view)
        m_view->expand(device->index());
    return true;
}

// Called after each silent change made by the program. A snapshot is needed only while scans can
// still replace items; with none pending, an old one is dropped.
void ProjectTreeCheckReactions::rememberChecksWhileScanning()
{
    if (!m_manager || m_manager->pendingScans() <= 0) {
        forgetKeptChecks();
        return;
    }
    // An existing snapshot is not taken again: items that have just arrived unchecked would make
    // it lose checks it still has to restore.
    if (m_keepChecks)
        return;
    // Start from what the checked project shows now; the operation then adds its own change.
    m_keepChecks = true;
    m_keptBins.clear();
    m_keptChannels.clear();
    ProjectTreeQueries::walk(m_manager->checkedProjectItem(), [this](QStandardItem *item) {
        if (item->checkState() != Qt::Checked)
            return true;
        if (isChannelItem(item))
            m_keptChannels.insert(channelKeyOf(item));
        else if (isBinItem(item))
            m_keptBins.insert(binKeyOf(item));
        return true;
    });
}

void ProjectTreeCheckReactions::forgetKeptChecks()
{
    m_keepChecks = false;
    m_keptDirty = false;
    m_keptBins.clear();
    m_keptChannels.clear();
}

// Makes the checked project match the kept sets, unchecking whatever is not in them. Returns
// whether an item changed, and leaves the table and plot to the caller.
bool ProjectTreeCheckReactions::applyKeptChecks()
{
    QStandardItemModel *model = treeModel();
    if (!m_keepChecks || !m_manager || !model || !m_manager->checkedProjectItem())
        return false;
    bool changed = false;
    {
        BlockSignals block(model);
        ProjectTreeQueries::walk(m_manager->checkedProjectItem(), [&](QStandardItem *item) {
            // setState stands left of the ||, so it runs for every item, also after the first
            // change.
            if (isChannelItem(item))
                changed = setState(item, m_keptChannels.contains(channelKeyOf(item)) ? Qt::Checked : Qt::Unchecked) || changed;
            else if (isBinItem(item))
                changed = setState(item, m_keptBins.contains(binKeyOf(item)) ? Qt::Checked : Qt::Unchecked) || changed;
            return true;
        });
    }
    if (changed)
        repaint();
    return changed;
}

void ProjectTreeCheckReactions::reapplyKeptChecks()
{
    // Includes changes made after row insertions, which refreshed nothing. If an insertion
    // restored a check and this call finds no difference, the flag still causes one refresh. It is
    // cleared before the hooks, so the next call starts afresh.
    const bool changed = applyKeptChecks() || m_keptDirty;
    m_keptDirty = false;
    if (!changed)
        return;
    call(m_hooks.updateParametersTable);
    call(m_hooks.rebuildCheckedBinPlots);
    call(m_hooks.updateSingleChannelActions);
}
