// The window's side of the import runs (ImportHost): the members they need beyond those the
// window already has for the tree, the plot and the measurement cache.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "projecttreemanager.h"

#include <QStatusBar>

void MainWindow::showStatusMessage(const QString &text, int milliseconds)
{
    statusBar()->showMessage(text, milliseconds);
}

QString MainWindow::checkedProjectKey() const
{
    return m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
}

void MainWindow::runAfterTreeScan(std::function<void()> fn)
{
    if (!fn)
        return;
    if (!m_projectTreeManager || m_projectTreeManager->pendingScans() == 0) {
        fn();
        return;
    }
    connect(m_projectTreeManager, &ProjectTreeManager::allScansFinished, this, std::move(fn),
            Qt::SingleShotConnection);
}

QStringList MainWindow::getCheckedBinFiles() const
{
    return m_projectTreeManager ? m_projectTreeManager->getCheckedBinFiles() : QStringList();
}

QStringList MainWindow::getAllBinFiles() const
{
    return m_projectTreeManager ? m_projectTreeManager->getAllBinFiles() : QStringList();
}

void MainWindow::clearParametersTable()
{
    if (m_measurementTable)
        m_measurementTable->clear();
}

void MainWindow::setParametersPanelVisible(bool visible)
{
    m_ui->parametersPanel->setVisible(visible);
}
