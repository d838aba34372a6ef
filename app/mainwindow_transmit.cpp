// Transmit parameters: the edited cells of the parameter table go to the one checked
// channel's device. The workflow lives in operations/; the window gives it the cells, its
// port choice, boxes, progress dialog and the refresh afterwards.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "parameterstablecontroller.h"
#include "projecttreemanager.h"
#include "singlechannelcommands.h"
#include "transmitparameters.h"

#include <QStandardItemModel>

namespace {

// The rows the transmission reads.
const int kTransmittedRows[] = {0, 2, 3, 7, 8, 11, 16, 17, 24, 25, 29};

} // namespace

bool MainWindow::runTransmitParameters()
{
    // A running macro holds the port.
    if (macroRunRefuses())
        return false;
    const QString title = tr("Transmit parameters");
    OperationGate::Scope gate(m_operationGate, title);
    if (!gate)
        return false;

    // The same port choice, channel, address and progress dialog as the other channel commands.
    const SingleChannelContext channel = singleChannelContext(title);
    TransmitContext c;
    c.prompts = channel.prompts;
    c.projectFolder = channel.projectFolder;
    c.channelFolder = channel.channelFolder;
    c.choosePort = channel.choosePort;
    c.channelAddress = channel.channelAddress;
    c.openProgress = channel.openProgress;
    const QStandardItemModel *model = m_measurementTable ? m_measurementTable->model() : nullptr;
    c.tableHasChannel = model && model->columnCount() >= 2;
    for (int id : kTransmittedRows)
        c.cells.insert(id, TransmitCell{editedCellText(model, id), originalCellText(model, id)});
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    c.refresh = [this, projectKey](const QString &placeNumber, const QString &placeName, const QString &channelFolder) {
        // The renamed folders reach the tree with its scan; the device's channels are checked after it.
        connect(
            m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
            [this, projectKey, placeNumber, placeName, channelFolder] {
                checkChannelsForDevice(projectKey, placeNumber, placeName);
                m_parametersTable->showDeviceParamsUntilChecksChange(channelFolder);
                updateParametersTable();
                updateSingleChannelActions();
                if (checkedChannelCount() > 1)
                    clearCheckedBinAndHidePlot();
            },
            Qt::SingleShotConnection);
        updateProjectTree();
    };
    return ::runTransmitParameters(c).ok;
}

void MainWindow::onTransmitParametersTriggered()
{
    runTransmitParameters();
}
