// Transmit parameters: the edited cells of the parameter table go to the one checked
// channel's device. The workflow lives in operations/; the window gives it the cells, its
// port choice, boxes, progress dialog and the refresh afterwards.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "measurementtable.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "qtprogresssink.h"
#include "serialportnaming.h"
#include "transmitparameters.h"

#include <QProgressDialog>
#include <QStandardItemModel>

namespace {

// The rows the transmission reads.
const int kTransmittedRows[] = {0, 2, 3, 7, 8, 11, 16, 17, 24, 25, 29};

} // namespace

bool MainWindow::runTransmitParameters()
{
    const QString title = tr("Transmit parameters");
    OperationGate::Scope gate(m_operationGate, title);
    if (!gate)
        return false;

    TransmitContext c;
    c.prompts = prompts();
    c.projectFolder = checkedProjectFolder();
    const QString channelKey = getSingleCheckedChannelFolder();
    if (!channelKey.isEmpty()) {
        c.channelFolder = ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), channelKey);
        if (c.channelFolder.isEmpty())
            c.channelFolder = channelKey;
    }
    const QStandardItemModel *model = m_measurementTable ? m_measurementTable->model() : nullptr;
    c.tableHasChannel = model && model->columnCount() >= 2;
    for (int id : kTransmittedRows)
        c.cells.insert(id, TransmitCell{editedCellText(model, id), originalCellText(model, id)});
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
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return sink;
    };
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    c.refresh = [this, projectKey](const QString &placeNumber, const QString &placeName) {
        // The renamed folders reach the tree with its scan; the device's channels are checked after it.
        connect(
            m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
            [this, projectKey, placeNumber, placeName] {
                checkChannelsForDevice(projectKey, placeNumber, placeName);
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
