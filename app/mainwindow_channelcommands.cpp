// Zero point, reference comparison and alarm delete for the one checked channel. The
// workflows live in operations/; the window gives them its port choice, boxes, progress
// dialogs and the refresh of tree and table after each re-read.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "prompts.h"
#include "qtprogresssink.h"
#include "serialportnaming.h"
#include "singlechannelcommands.h"

#include <QProgressDialog>

SingleChannelContext MainWindow::singleChannelContext(const QString &title)
{
    SingleChannelContext c;
    c.prompts = prompts();
    c.projectFolder = checkedProjectFolder();
    const QString channelKey = getSingleCheckedChannelFolder();
    if (!channelKey.isEmpty()) {
        c.channelFolder = ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), channelKey);
        // A checked channel whose folder is gone still counts as the one checked channel.
        if (c.channelFolder.isEmpty())
            c.channelFolder = channelKey;
    }
    c.choosePort = [this, title](QString &port) {
        return selectSerialPort(title, port, [](const QSerialPortInfo &info) { return formatDetailedPortLabel(info); },
                                this);
    };
    c.channelAddress = [this](quint8 &address, QString &error) { return getSelectedChannelKennung(address, error); };
    c.openProgress = [this, title]() -> std::unique_ptr<ProgressSink> {
        auto sink = std::make_unique<QtProgressSink>(this, title, false);
        sink->dialog()->setWindowModality(Qt::ApplicationModal);
        sink->dialog()->setLabelText(title);
        sink->dialog()->show();
        return sink;
    };
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    c.refresh = [this, projectKey](const ReceiveParamsResult &result) {
        // The re-read folders reach the tree with its scan; the device's channels are checked after it.
        connect(
            m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
            [this, projectKey, result] {
                checkChannelsForDevice(projectKey, result.placeNumber, result.placeName);
                updateParametersTable();
                updateSingleChannelActions();
            },
            Qt::SingleShotConnection);
        updateProjectTree();
    };
    return c;
}

bool MainWindow::runSingleChannelCommand(const QString &title,
                                         SingleChannelResult (*run)(const SingleChannelContext &))
{
    if (macroRunRefuses())
        return false;
    OperationGate::Scope gate(m_operationGate, title);
    if (!gate)
        return false;
    return run(singleChannelContext(title)).ok;
}

bool MainWindow::runVekZeroPointSetting()
{
    return runSingleChannelCommand(tr("Zero point setting"), &::runVekZeroPointSetting);
}

bool MainWindow::runVekReferenceComparison()
{
    return runSingleChannelCommand(tr("Reference comparison"), &::runVekReferenceComparison);
}

bool MainWindow::runVekDeleteAlarmLowHigh()
{
    return runSingleChannelCommand(tr("Delete alarm (Low-High delete)"), &::runVekDeleteAlarmLowHigh);
}

void MainWindow::onZeroPointSettingTriggered()
{
    runVekZeroPointSetting();
}

void MainWindow::onReferenceComparisonTriggered()
{
    runVekReferenceComparison();
}

void MainWindow::onDeleteAlarmLowHighTriggered()
{
    runVekDeleteAlarmLowHigh();
}
