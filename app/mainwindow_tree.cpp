/*
 * Builds the controllers around the project tree and passes the window's tree calls on to them. A
 * check reaches the reaction object, which comes back through its hooks to refresh the table, the
 * plot and the actions. A reload ends with the scan signal, after which the window compares the
 * shown plot with the checks that remain. The clearing functions share the plot rebuilder with the
 * reactions, so they wait when a rebuild is running. The controllers must be created before a
 * check change is forwarded, since those members do not test for them.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "plotrebuilder.h"
#include "plotview.h"
#include "projecttreecheckreactions.h"
#include "projecttreecontextmenu.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "projecttreeviewcontroller.h"
#include "treedeletionmarker.h"

#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

// The project tree's side of the window: the view controller (reload, expansion, scan notice),
// the reactions to checks, the context menu and the queries. The members here forward to them.

void MainWindow::createTreeControllers()
{
    QTreeView *view = m_ui->projectTreeView;

    m_treeViewController = new ProjectTreeViewController(view, m_projectTreeManager, this);
    m_treeViewController->setUpdateSingleChannelActions([this] { updateSingleChannelActions(); });
    // The view controller, the check reactions and the context menu all get the same gate, the one
    // the receive runs also take.
    m_treeViewController->setOperationGate(&m_operationGate);

    TreeReactionHooks reactionHooks;
    reactionHooks.updateParametersTable = [this] { updateParametersTable(); };
    reactionHooks.rebuildCheckedBinPlots = [this] { rebuildCheckedBinPlots(); };
    reactionHooks.updateSingleChannelActions = [this] { updateSingleChannelActions(); };
    reactionHooks.clearCheckedBinAndHidePlot = [this] { clearCheckedBinAndHidePlot(); };
    reactionHooks.collapseInactiveProjects = [this](const QString &key) { collapseInactiveProjects(key); };
    reactionHooks.clearPlotAndTable = [this] { clearPlotAndTable(); };
    reactionHooks.updatePlotActionStates = [this] { updatePlotActionStates(); };
    m_checkReactions = new ProjectTreeCheckReactions(view, m_projectTreeManager, reactionHooks, this);
    m_checkReactions->setOperationGate(&m_operationGate);

    TreeDeletionHooks deletionHooks;
    deletionHooks.invalidateBinCache = [this](const QString &binPath) { invalidateBinLoadCache(binPath); };
    attachOperationMarker(deletionHooks);
    deletionHooks.clearViews = [this] { clearViewsAfterDeletion(); };
    deletionHooks.reloadTree = [this] { updateProjectTree(); };
    // Held by a unique_ptr, unlike the view controller and the reactions, which the window owns as
    // their parent.
    m_treeContextMenu = std::make_unique<ProjectTreeContextMenu>(this, view, m_projectTreeManager, deletionHooks);
    m_treeContextMenu->setOperationGate(&m_operationGate);

    // Queued: the workflows that check items once the reload is scanned come first.
    connect(m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
            [this] { QTimer::singleShot(0, this, &MainWindow::followChecksAfterReload); });
}

void MainWindow::updateProjectTree()
{
    // Does nothing until createTreeControllers() has run, so an earlier call is dropped and not
    // remembered.
    if (m_treeViewController)
        m_treeViewController->updateProjectTree();
}

void MainWindow::collapseInactiveProjects(const QString &projectKey)
{
    if (m_treeViewController)
        m_treeViewController->collapseInactiveProjects(projectKey);
}

void MainWindow::expandProjectProgressively(quint64 generation,
                                            const std::shared_ptr<QList<QPersistentModelIndex>> &stack,
                                            const std::shared_ptr<int> &processed, int total)
{
    if (m_treeViewController)
        m_treeViewController->expandProjectProgressively(generation, stack, processed, total);
}

void MainWindow::updateScanToastUi()
{
    if (m_treeViewController)
        m_treeViewController->updateScanToastUi();
}

int MainWindow::countTreeNodes(const QStandardItem *item)
{
    return ProjectTreeViewController::countTreeNodes(item);
}

void MainWindow::onProjectTreeContextMenu(const QPoint &pos)
{
    if (m_treeContextMenu)
        m_treeContextMenu->exec(pos);
}

void MainWindow::onBinCheckChanged(const QString &binPath, bool checked)
{
    // Used without a null test, as in the other forwarders to the reactions below; a check signal
    // must not arrive before createTreeControllers().
    m_checkReactions->onBinCheckChanged(binPath, checked);
}

void MainWindow::onChannelCheckChanged(const QString &channelPath, bool checked)
{
    m_checkReactions->onChannelCheckChanged(channelPath, checked);
}

void MainWindow::keepOnlyBinChecked(const QString &binPath)
{
    m_checkReactions->keepOnlyBinChecked(binPath);
}

void MainWindow::keepOnlyChannelChecked(const QString &channelFolder)
{
    m_checkReactions->keepOnlyChannelChecked(channelFolder);
}

void MainWindow::uncheckAllChannels()
{
    m_checkReactions->uncheckAllChannels();
}

bool MainWindow::restoreCheckedChannelByFolder(const QString &folder)
{
    return m_checkReactions->restoreCheckedChannelByFolder(folder);
}

void MainWindow::selectReceivedMeasurementBins(const QStringList &binPaths, bool checkChannels)
{
    // The receive runs get here from the end of a tree scan, because the items of new files do not
    // exist before it.
    m_checkReactions->selectReceivedMeasurementBins(binPaths, checkChannels);
}

bool MainWindow::checkChannelsForDevice(const QString &projectPath, const QString &deviceId,
                                        const QString &deviceName)
{
    return m_checkReactions->checkChannelsForDevice(projectPath, deviceId, deviceName);
}

QStringList MainWindow::checkedBinPaths() const
{
    // With no manager the project path is empty, and the query receives both the empty path and
    // the null manager.
    const QString project = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    return ProjectTreeQueries::checkedBinPaths(m_ui->projectTreeView->model(), project, m_projectTreeManager);
}

QStringList MainWindow::checkedChannelFolders() const
{
    const QString project = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    return ProjectTreeQueries::checkedChannelFolders(m_ui->projectTreeView->model(), project);
}

int MainWindow::checkedChannelCount() const
{
    // Counts on the model alone; unlike checkedChannelFolders(), it passes no checked project to
    // the query.
    return ProjectTreeQueries::checkedChannelCount(m_ui->projectTreeView->model());
}

QString MainWindow::getSingleCheckedChannelFolder() const
{
    // The single-channel reception reads an empty result as "not exactly one channel" and refuses
    // to start.
    return ProjectTreeQueries::singleCheckedChannelFolder(m_projectTreeManager);
}

QStringList MainWindow::markedMeasurementBinPaths() const
{
    return ProjectTreeQueries::markedMeasurementBinPaths(m_projectTreeManager);
}

QString MainWindow::projectRootForPath(const QString &path) const
{
    return ProjectTreeQueries::projectRootForPath(m_ui->projectTreeView->model(), path);
}

QStandardItem *MainWindow::findItemByFolderPath(const QString &path) const
{
    return ProjectTreeQueries::findItemByFolderPath(m_ui->projectTreeView->model(), path);
}

bool MainWindow::isProjectTreeChannelItem(const QStandardItem *item)
{
    return ProjectTreeQueries::isProjectTreeChannelItem(item);
}

DeleteTargets MainWindow::collectDeleteTargets() const
{
    // The cast gives null when the view has no standard item model, and collect() then receives
    // that null.
    return DeleteTargets::collect(qobject_cast<QStandardItemModel *>(m_ui->projectTreeView->model()));
}

void MainWindow::updateSingleChannelActions()
{
    QStringList channels;
    // Declared outside the block so that the values outlive the read-once scope, which should
    // cover the reading and nothing else.
    PlotActionRules::Inputs inputs;
    {
        // One walk of a large tree for both kinds of actions.
        const ProjectTreeManager::ChecksReadOnce once(m_projectTreeManager);
        if (m_projectTreeManager)
            channels = m_projectTreeManager->getCheckedChannels();
        inputs = plotActionInputs();
    }
    // The same channel listed twice counts once: A and A leave one entry and enable the actions, A
    // and B leave two and disable them, and an empty list disables them as well.
    channels.removeDuplicates();
    const bool single = channels.size() == 1;
    for (QAction *action : {m_ui->actionTransmit_parameters, m_ui->actionReceive_measurement_data_current_channel,
                            m_ui->actionZero_point_setting, m_ui->actionReference_comparison,
                            m_ui->actionDelete_alarm_Low_High_delete})
        action->setEnabled(single);
    // Applied after the scope has ended. If this changes a checked state, the toggle slots run and
    // ask the tree for its checked files again.
    applyPlotActionStates(inputs);
}

void MainWindow::clearCheckedBinAndHidePlot()
{
    // Clearing in the middle of a rebuild would take away graphs it is still working on. The call
    // is therefore queued behind the rebuild and makes the same test again when it runs.
    if (m_plotRebuilder && m_plotRebuilder->isRebuilding()) {
        m_plotRebuilder->runAfterRebuild(QStringLiteral("clear"), [this] { clearCheckedBinAndHidePlot(); });
        return;
    }
    // The measurements are unchecked first, so that the table and the action states below are
    // worked out from the new checks.
    m_checkReactions->uncheckAllBins();
    setAxisInfoVisible(m_ui, false);
    setPlotAreaVisible(false);
    plotView()->clearAll();
    // The table belongs to the channels, not to the plot. If a channel is still checked after its
    // measurement was unchecked, the plot disappears but the table is filled again; without a
    // checked channel the table and its panel go too.
    if (m_projectTreeManager && !m_projectTreeManager->getCheckedChannels().isEmpty()) {
        updateParametersTable();
    } else {
        m_measurementTable->clear();
        m_ui->parametersPanel->hide();
    }
    // Comes last because the states depend on the checks, the plot's visibility and its graphs,
    // all of which were changed above.
    updatePlotActionStates();
}

// Clears the views but leaves the checks in the tree and the action states alone. A caller that
// needs those changed as well has to use clearCheckedBinAndHidePlot() or see to them itself.
void MainWindow::clearPlotAndTable()
{
    if (m_plotRebuilder && m_plotRebuilder->isRebuilding()) {
        m_plotRebuilder->runAfterRebuild(QStringLiteral("clear"), [this] { clearPlotAndTable(); });
        return;
    }
    setAxisInfoVisible(m_ui, false);
    setPlotAreaVisible(false);
    plotView()->clearAll();
    m_measurementTable->clear();
    m_ui->parametersPanel->hide();
}

// Empties the table and the plot after files were deleted, and waits for a running rebuild like
// the other two clearing functions. It does not touch the checks; the tree reload has its own
// hook.
void MainWindow::clearViewsAfterDeletion()
{
    if (m_plotRebuilder && m_plotRebuilder->isRebuilding()) {
        m_plotRebuilder->runAfterRebuild(QStringLiteral("clear"), [this] { clearViewsAfterDeletion(); });
        return;
    }
    // A rebuild armed before the deletion would read the files it took away.
    if (m_checkReactions)
        m_checkReactions->dropPendingRebuild();
    m_measurementTable->clear();
    m_ui->parametersPanel->hide();
    m_ui->widgetGraphicView->clearGraphs();
    // Removing graphs from a QCustomPlot does not redraw it, so the old curves would stay on
    // screen without this replot.
    m_ui->widgetGraphicView->replot(QCustomPlot::rpRefreshHint);
    setPlotAreaVisible(false);
    setAxisInfoVisible(m_ui, false);
}

// Runs one event loop turn after a scan has ended and repairs what the reload left behind: a plot
// of measurements that are no longer checked, or a table without a checked channel.
void MainWindow::followChecksAfterReload()
{
    if (!m_plotRebuilder || !plotView() || !m_projectTreeManager)
        return;
    const QStringList checked = checkedBinPaths();
    // The plot is stale when one of its files is no longer checked. Shown a and b with only b
    // checked is stale; shown a with a and b checked is not, so a newly checked file does not
    // cause a rebuild here.
    bool plotStale = false;
    // Without graphs there is nothing to compare, and only the table is looked at below.
    if (plotView()->hasGraphs()) {
        for (const QString &path : m_plotRebuilder->shownPaths())
            plotStale = plotStale || !checked.contains(path);
    }
    // The rebuild refreshes or hides the table as well.
    if (plotStale)
        rebuildCheckedBinPlots();
    else if (m_ui->parametersPanel->isVisible() && m_projectTreeManager->getCheckedChannels().isEmpty())
        updateParametersTable();
}
