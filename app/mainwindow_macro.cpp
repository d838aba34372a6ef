// Macros: the runner is given the window's device workflows, tree and table; the editor that
// asked for a run hears of its progress.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "applogger.h"
#include "macroeditordialog.h"
#include "macrorunner.h"
#include "projecttreemanager.h"
#include "qtprompts.h"

#include <QEventLoop>
#include <QPointer>
#include <QScopedValueRollback>

namespace {

MacroRunner::DeviceRead deviceRead(const ReceiveParamsResult &result)
{
    MacroRunner::DeviceRead read;
    read.ok = result.ok;
    read.error = result.error;
    read.placeNumber = result.placeNumber;
    read.placeName = result.placeName;
    read.channelCount = result.channelCount;
    read.issues = result.issues;
    return read;
}

} // namespace

void MainWindow::createMacroRunner()
{
    MacroRunner::Services s;
    s.checkedProjectFolder = [this] { return checkedProjectFolder(); };
    s.checkedChannelFolders = [this] { return checkedChannelFolders(); };
    s.readGlobals = [this](Vek2Transport &transport, GSM_READ_DATA &record, QString &error,
                           ProgressSink &progress) {
        return readVekGlobals(transport, record, error, progress);
    };
    s.readChannelsAndSave = [this](Vek2Transport &transport, const QString &project, const GSM_READ_DATA &record,
                                   MacroRunner::DeviceRead &device, QString &error,
                                   ProgressSink &progress) {
        ReceiveParamsResult result;
        const bool ok = readVekChannelsAndSave(transport, project, record, result, error, progress);
        device = deviceRead(result);
        device.ok = ok;
        return ok;
    };
    s.receiveParameters = [this](const QString &port, const QString &project, ProgressSink &progress) {
        return deviceRead(receiveParametersWorker(port, project, progress));
    };
    // The receptions are the runner's own calls: they pass the refusal of device actions.
    s.receiveMeasurementAll = [this](const QString &port, const StatusSink &status) {
        const QScopedValueRollback<bool> inside(m_macroStepCall, true);
        return runReceiveMeasurementDataAllChannels(port, status);
    };
    s.receiveMeasurementCurrent = [this](const QString &port, const StatusSink &status) {
        const QScopedValueRollback<bool> inside(m_macroStepCall, true);
        return runReceiveMeasurementDataCurrentChannel(port, status);
    };
    s.showDevice = [this](const QString &project, const QString &placeNumber, const QString &placeName) {
        showDeviceAfterMacroStep(project, placeNumber, placeName);
    };
    s.gate = &m_operationGate;
    m_macroRunner = std::make_unique<MacroRunner>(std::move(s));
    connect(m_ui->actionMacro_editor, &QAction::triggered, this, &MainWindow::onMacroEditorTriggered);
}

void MainWindow::showDeviceAfterMacroStep(const QString &projectPath, const QString &placeNumber,
                                          const QString &placeName)
{
    updateProjectTree();
    // The device's folders reach the tree with its scan: the next step starts after it.
    if (m_projectTreeManager->pendingScans() > 0) {
        QEventLoop loop;
        connect(m_projectTreeManager, &ProjectTreeManager::allScansFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    checkChannelsForDevice(projectPath, placeNumber, placeName);
    updateParametersTable();
    updateSingleChannelActions();
}

bool MainWindow::macroRunRefuses() const
{
    return m_macroRunner && m_macroRunner->isRunning() && !m_macroStepCall;
}

bool MainWindow::runMacroSteps(const QVariantList &steps, const QString &portName, QWidget *editor)
{
    // A second run, or a run inside another operation, would share the port.
    if (m_macroRunner->isRunning() || m_operationGate.isBusy())
        return false;
    QPointer<MacroEditorDialog> dialog = qobject_cast<MacroEditorDialog *>(editor);
    MacroRunner::Editor calls;
    if (dialog) {
        calls.setRunStatus = [dialog](const QString &text, bool issue) {
            if (dialog)
                dialog->setRunStatus(text, issue);
        };
        calls.setRunningStep = [dialog](int row) {
            if (dialog)
                dialog->setRunningStep(row);
        };
        calls.finishRunningSteps = [dialog](int row) {
            if (dialog)
                dialog->finishRunningSteps(row);
        };
    }
    QtPrompts prompts(editor ? editor : this);
    return m_macroRunner->run(steps, portName, calls, prompts);
}

void MainWindow::onMacroEditorTriggered()
{
    MacroEditorDialog dialog(this);
    dialog.setPreferredPort(selectedSerialPortName());
    connect(&dialog, &MacroEditorDialog::runRequested, this, &MainWindow::runMacroSteps, Qt::DirectConnection);
    dialog.exec();
}

void MainWindow::openAndRunMacroFile(const QString &path)
{
    qCInfo(logApp) << "Macro file requested" << path;
    auto *dialog = new MacroEditorDialog(this);
    dialog->setPreferredPort(selectedSerialPortName());
    bool succeeded = false;
    const QMetaObject::Connection first = connect(
        dialog, &MacroEditorDialog::runRequested, this,
        [this, &succeeded](const QVariantList &steps, const QString &port, QWidget *editor) {
            succeeded = runMacroSteps(steps, port, editor);
        },
        Qt::DirectConnection);
    // Modal over the main window, also while the macro runs: its own device actions stay out.
    dialog->setWindowModality(Qt::WindowModal);
    if (dialog->loadMacroFromPath(path)) {
        dialog->show();
        QCoreApplication::processEvents();
        dialog->runLoadedMacro();
    }
    disconnect(first);
    if (succeeded) {
        qCInfo(logApp) << "Macro file completed, closing" << path;
        dialog->accept();
        delete dialog;
        close();
        QCoreApplication::quit();
        return;
    }
    // The editor stays until the user closes it; its later runs go to the runner as from the
    // menu. It is not run in a loop of its own, so that a quit asked for meanwhile ends the
    // program's loop.
    connect(dialog, &MacroEditorDialog::runRequested, this, &MainWindow::runMacroSteps, Qt::DirectConnection);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}
