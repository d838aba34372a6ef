/*
 * Builds the parameter table and its controller, and puts off plot layout refreshes to the event
 * loop. The controller reaches the tree, the checked files and the panel width through callbacks
 * into the window. Setup has to run first, because the update and read-only members use their
 * objects without a test.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "parameterstablecontroller.h"
#include "plotview.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"

#include <QPointer>
#include <QTimer>

// The parameter table beside the plot: the table object on the form's view and the refresh
// that rebuilds it from the checked channels.

void MainWindow::setupParametersTable()
{
    m_measurementTable = new MeasurementTable(m_ui->measurementsTableView, this);
    ParametersTableHooks hooks;
    hooks.checkedChannels = [this] {
        return m_projectTreeManager ? m_projectTreeManager->getCheckedChannels() : QStringList();
    };
    hooks.realFolderPath = [this](const QString &key) {
        return ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), key);
    };
    hooks.checkedBinPaths = [this] { return checkedBinPaths(); };
    hooks.adjustPanelWidth = [this] { adjustPanelWidth(); };
    hooks.schedulePlotLayoutRefresh = [this] {
        // A hidden plot needs no refresh, so none is queued for it.
        if (plotView() && m_ui->widgetGraphicView->isVisible())
            schedulePlotLayoutRefresh();
    };
    m_parametersTable = new ParametersTableController(m_measurementTable, m_ui->parametersPanel, &m_binLoadCache,
                                                      std::move(hooks), this);
}

void MainWindow::updateParametersTable()
{
    m_parametersTable->updateParametersTable();
}

void MainWindow::setParametersTableReadOnly(bool readOnly)
{
    m_measurementTable->setReadOnly(readOnly);
}

void MainWindow::schedulePlotLayoutRefresh()
{
    QPointer<MainWindow> self(this);
    QTimer::singleShot(0, this, [self] {
        // Tested again, since the plot may have been hidden between the request and the timer's
        // turn.
        if (!self || !self->plotView() || !self->m_ui->widgetGraphicView->isVisible())
            return;
        self->m_ui->widgetGraphicView->updateGeometry();
        // The axis helpers are brought up to date before the replot that draws them, and the
        // scroll bars follow last.
        self->plotView()->refreshAxisHelpers();
        self->m_ui->widgetGraphicView->replot(QCustomPlot::rpRefreshHint);
        self->updatePlotScrollBars();
    });
}
