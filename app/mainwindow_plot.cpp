/*
 * Connects the plot rebuild to the window and finds the curve colour of a measurement in the
 * project tree. The rebuilder receives a set of callbacks that capture the window and read its
 * state when they are called, so a rebuild sees the current checks and toggles. Requests for a
 * rebuild go through one forwarder that does nothing until the rebuilder exists.
 */
#include "mainwindow.h"
#include "projecttreequeries.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "plotrebuilder.h"
#include "projecttreemanager.h"

#include <QStandardItemModel>
#include <QStatusBar>

// The plot rebuild lives in PlotRebuilder; the window hands it its tree, cache and panels.

void MainWindow::createPlotRebuilder()
{
    PlotRebuildHost host;
    host.checkedBinPaths = [this] { return checkedBinPaths(); };
    host.pruneBinLoadCache = [this](const QStringList &keep) { pruneBinLoadCache(keep); };
    host.loadBinCached = [this](const QString &path, const BinDataLoader::ProgressCallback &progress) {
        return loadBinCached(path, progress);
    };
    host.binColor = [this](const QString &path) { return getBinColor(path); };
    host.checkedChannels = [this] {
        // Without a tree manager the rebuilder sees an empty channel list instead of a null
        // pointer.
        return m_projectTreeManager ? m_projectTreeManager->getCheckedChannels() : QStringList();
    };
    host.setAxisInfoVisible = [this](bool visible) { setAxisInfoVisible(m_ui, visible); };
    host.setPlotAreaVisible = [this](bool visible) { setPlotAreaVisible(visible); };
    host.updateParametersTable = [this] { updateParametersTable(); };
    host.clearParametersTable = [this] { m_measurementTable->clear(); };
    host.setParametersPanelVisible = [this](bool visible) { m_ui->parametersPanel->setVisible(visible); };
    host.updatePlotActionStates = [this] { updatePlotActionStates(); };
    host.showStatusMessage = [this](const QString &text, int ms) { statusBar()->showMessage(text, ms); };
    host.gridChecked = [this] { return m_ui->actionGrid->isChecked(); };
    host.zeroLineChecked = [this] { return m_ui->actionZero_line->isChecked(); };
    host.targetLimitsChecked = [this] { return m_ui->actionTarget_limits->isChecked(); };
    host.curvesOverlappingChecked = [this] { return m_ui->actionCurves_overlapping->isChecked(); };
    host.dialogParent = this;
    // The window is the parent of the rebuilder and so deletes it; the callbacks capture the
    // window and must not be used after it is gone.
    m_plotRebuilder = new PlotRebuilder(plotView(), std::move(host), this);
}

void MainWindow::rebuildCheckedBinPlots()
{
    if (m_plotRebuilder)
        m_plotRebuilder->rebuild();
}

QColor MainWindow::getBinColor(const QString &binPath) const
{
    // The cast gives null when the view has no model or one of another type; blue is the answer
    // then, as it is for a path that no item carries.
    auto *model = qobject_cast<QStandardItemModel *>(m_ui->projectTreeView->model());
    if (!model)
        return QColor(Qt::blue);
    // Every item of column 0, depth first. A wildcard search ("*") would miss the measurement
    // items: Qt's wildcards stop at "/", and their texts hold dates like "05/03/2024".
    QColor found(Qt::blue);
    ProjectTreeQueries::walkModel(model, [&](QStandardItem *item) {
        if (item->data(Qt::UserRole).toString() != binPath)
            return true;
        // An item that matches but has no colour stored yields an invalid QColor, not the blue
        // default. Returning false ends the walk, so the first matching item decides.
        found = item->data(Qt::UserRole + 1).value<QColor>();
        return false;
    });
    return found;
}
