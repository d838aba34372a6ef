// Append (merging a channel's measurements) and Copy into map.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appendaction.h"
#include "copyintomapaction.h"
#include "projecttreemanager.h"

void MainWindow::connectAppendActions()
{
    connect(m_ui->actionAppend, &QAction::triggered, this, &MainWindow::onAppendMeasurements);
    connect(m_ui->actionCopy_all_measurements, &QAction::triggered, this, &MainWindow::onCopyAllMeasurementsIntoMap);
    connect(m_ui->actionCopy_marked_measurements, &QAction::triggered, this,
            &MainWindow::onCopyMarkedMeasurementsIntoMap);
}

void MainWindow::onAppendMeasurements()
{
    // Without paths from a caller, the choice of files is left to AppendAction as well.
    AppendAction::chooseAndRun(*this);
}

// Takes paths that the caller already has, so the choosing step of onAppendMeasurements is
// skipped.
void MainWindow::appendMeasurements(const QStringList &paths)
{
    AppendAction::run(*this, paths);
}

void MainWindow::onCopyAllMeasurementsIntoMap()
{
    // Without a tree manager there is no file list to ask for, and the action does nothing.
    if (m_projectTreeManager)
        copyMeasurementsIntoMap(m_projectTreeManager->getAllBinFiles());
}

void MainWindow::onCopyMarkedMeasurementsIntoMap()
{
    copyMeasurementsIntoMap(markedMeasurementBinPaths());
}

// Both copy actions end here and differ only in the list they pass; an empty list is handed on
// too.
void MainWindow::copyMeasurementsIntoMap(const QStringList &paths)
{
    CopyIntoMapAction::run(*this, paths);
}
