// Device-wide commands: start, interrupt, continue, on and off; the clock; the delayed start.
// The workflows live in operations/; here they get the port choice, the project, the boxes and
// the progress dialog, and their result is applied to tree and table once the tree is reloaded.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "projecttreemanager.h"
#include "qtprogresssink.h"
#include "qtprompts.h"
#include "serialportnaming.h"
#include "startmeasurementlaterdialog.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

void MainWindow::connectDeviceCommandActions()
{
    connect(m_ui->actionStart_new_measurement_immediately, &QAction::triggered, this,
            &MainWindow::onStartNewMeasurementTriggered);
    connect(m_ui->actionStart_new_measurement_later, &QAction::triggered, this,
            &MainWindow::onStartMeasurementLaterTriggered);
    connect(m_ui->actionInterrupt_storage, &QAction::triggered, this, &MainWindow::onInterruptStorageTriggered);
    connect(m_ui->actionContinue_storage, &QAction::triggered, this, &MainWindow::onContinueStorageTriggered);
    connect(m_ui->actionVEK_clock_set, &QAction::triggered, this, &MainWindow::onVekClockSetTriggered);
    connect(m_ui->actionVEK_on, &QAction::triggered, this, &MainWindow::onVekOnTriggered);
    connect(m_ui->actionVEK_off, &QAction::triggered, this, &MainWindow::onVekOffTriggered);
}

// Collects what a workflow needs from the window for one run. The project folder is resolved now,
// while the port choice and the progress dialog are callbacks that the workflow may call later;
// they capture this, so the environment must not outlive the window.
VekWorkflowEnv MainWindow::deviceWorkflowEnv(const QString &title, bool detailedPortLabel)
{
    VekWorkflowEnv env;
    // Title and label choice are captured by value, because the callback runs after this method
    // has returned.
    env.choosePort = [this, title, detailedPortLabel](QString &port) {
        return selectSerialPort(title, port, [detailedPortLabel](const QSerialPortInfo &info) {
            return detailedPortLabel ? formatDetailedPortLabel(info) : formatClockPortLabel(info);
        }, this);
    };
    env.projectPath = checkedProjectFolder();
    env.prompts = prompts();
    // The sink is owned by whoever calls the opener, so its lifetime follows the run and not the
    // window.
    env.openProgress = [this](const QString &runTitle) -> std::unique_ptr<ProgressSink> {
        auto sink = std::make_unique<QtProgressSink>(this, runTitle, false);
        sink->dialog()->setLabelText(runTitle);
        sink->dialog()->setWindowModality(Qt::ApplicationModal);
        return sink;
    };
    return env;
}

// Takes over a finished run. A failed one returns false and leaves the tree as it is; true means
// that the reload was started, not that the channels are already checked or the closing message
// shown.
bool MainWindow::finishDeviceRun(VekDeviceRun run, const QString &projectKey)
{
    if (!run.ok)
        return false;
    // The re-read folders reach the tree with its scan; the device's channels are checked after it.
    auto shared = std::make_shared<VekDeviceRun>(std::move(run));
    // Connected before updateProjectTree, so that the end of its scan cannot be missed. The single
    // shot removes the connection after one signal; otherwise each later reload would check this
    // device's channels again.
    connect(
        m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
        [this, shared, projectKey] {
            // The channels are checked first, so actions and table are updated with the new checks
            // in place. The closing step with the prompts comes last, when the window already
            // shows the result.
            checkChannelsForDevice(projectKey, shared->device.placeNumber, shared->device.placeName);
            updateSingleChannelActions();
            updateParametersTable();
            finishVekDeviceRun(*shared, *prompts());
        },
        Qt::SingleShotConnection);
    updateProjectTree();
    return true;
}

// Common path of the commands that need no further input: refuse during a macro, note the project,
// run under the gate, then refresh. False means that it was refused or that the run failed.
bool MainWindow::runVekCommandWithPreRead(VekCmd command, quint8 address, const QString &title,
                                          const QString &sendingText, const QString &successText,
                                          const QString &failureLabel)
{
    if (macroRunRefuses())
        return false;
    VekDeviceRun run;
    // Read before the run, so the refresh applies to the project that was checked when the command
    // began.
    const QString projectKey = m_projectTreeManager->getCheckedProjectPath();
    {
        // The block limits the gate to the device run. It must be released before finishDeviceRun,
        // because a tree reload requested while the gate is held would be deferred.
        OperationGate::Scope scope(m_operationGate, title);
        if (!scope)
            return false;
        run = ::runVekCommandWithPreRead(deviceWorkflowEnv(title, true), command, address,
                                         {title, sendingText, successText, failureLabel});
    }
    return finishDeviceRun(std::move(run), projectKey);
}

void MainWindow::onStartNewMeasurementTriggered()
{
    // The gate and the macro are tested before the question, so nobody confirms a measurement that
    // cannot start. This is only an early look: the gate is taken later, in
    // runVekCommandWithPreRead, which tests both again.
    if (m_operationGate.isBusy() || macroRunRefuses() || !confirmNewMeasurement(*prompts()))
        return;
    const VekCommandTexts t = vekCommandTexts(VekCmd::CmdStartNewMeasurement);
    runVekCommandWithPreRead(VekCmd::CmdStartNewMeasurement, 0xFF, t.title, t.sendingText, t.successText,
                             t.failureLabel);
}

void MainWindow::onInterruptStorageTriggered()
{
    const VekCommandTexts t = vekCommandTexts(VekCmd::CmdInterruptStorage);
    runVekCommandWithPreRead(VekCmd::CmdInterruptStorage, 0xFF, t.title, t.sendingText, t.successText,
                             t.failureLabel);
}

void MainWindow::onContinueStorageTriggered()
{
    const VekCommandTexts t = vekCommandTexts(VekCmd::CmdContinueStorage);
    runVekCommandWithPreRead(VekCmd::CmdContinueStorage, 0xFF, t.title, t.sendingText, t.successText,
                             t.failureLabel);
}

void MainWindow::onVekOnTriggered()
{
    // The command is named after power saving, so switching the device on means power saving off.
    const VekCommandTexts t = vekCommandTexts(VekCmd::CmdPowersaveOff);
    runVekCommandWithPreRead(VekCmd::CmdPowersaveOff, 0xFF, t.title, t.sendingText, t.successText, t.failureLabel);
}

void MainWindow::onVekOffTriggered()
{
    // The reverse of onVekOnTriggered: switching off sends the command that turns power saving on.
    const VekCommandTexts t = vekCommandTexts(VekCmd::CmdPowersaveOn);
    runVekCommandWithPreRead(VekCmd::CmdPowersaveOn, 0xFF, t.title, t.sendingText, t.successText, t.failureLabel);
}

void MainWindow::onVekClockSetTriggered()
{
    runVekClockSet();
}

bool MainWindow::runVekClockSet()
{
    if (macroRunRefuses())
        return false;
    const QString title = vekClockSetTitle();
    // The box shows the PC time running on; the time sent is the one when Ok is pressed.
    const VekClockConfirmation confirm = [this, title]() -> std::optional<QDateTime> {
        QMessageBox box(this);
        box.setWindowTitle(title);
        box.setIcon(QMessageBox::Information);
        box.setText(tr("The VEK will be set to the current PC time."));
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        // Captures the box by reference, which holds because box and timer are both local and the
        // timer is stopped before either goes.
        auto showTime = [&box] {
            box.setInformativeText(tr("Current PC-time:\n%1").arg(vekClockTimeText(QDateTime::currentDateTime())));
        };
        // Filled in once by hand, since the timer first fires after a full second and the box
        // would open without a time.
        showTime();
        QTimer timer;
        timer.setInterval(1000);
        // With the box as context object, the connection cannot call showTime once the box is
        // gone.
        connect(&timer, &QTimer::timeout, &box, showTime);
        timer.start();
        const int answer = box.exec();
        timer.stop();
        // Cancel, Escape and closing the box all end here, and the empty optional tells the
        // workflow that no time was confirmed.
        if (answer != QMessageBox::Ok)
            return std::nullopt;
        // Read anew instead of taken from the text: a box opened at 10:00:00 and confirmed at
        // 10:00:07 gives 10:00:07.
        return QDateTime::currentDateTime();
    };
    VekDeviceRun run;
    const QString projectKey = m_projectTreeManager->getCheckedProjectPath();
    {
        OperationGate::Scope scope(m_operationGate, title);
        if (!scope)
            return false;
        // False selects formatClockPortLabel for the port list, where the other commands use the
        // detailed label.
        run = ::runVekClockSet(deviceWorkflowEnv(title, false), confirm);
    }
    return finishDeviceRun(std::move(run), projectKey);
}

void MainWindow::onStartMeasurementLaterTriggered()
{
    runStartMeasurementLater();
}

bool MainWindow::runStartMeasurementLater()
{
    // As with the immediate start, a busy gate or a running macro ends this before any question or
    // dialog.
    if (m_operationGate.isBusy() || macroRunRefuses() || !confirmNewMeasurement(*prompts()))
        return false;
    // The gate is not held while the dialog is open; runStartMeasurementLaterWithRefresh takes it
    // once the parameters are accepted.
    StartMeasurementLaterDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return runStartMeasurementLaterWithRefresh(dialog.parameters());
}

// Needs no dialog, so callers with ready parameters can use it directly; that is why it tests for
// a running macro itself.
bool MainWindow::runStartMeasurementLaterWithRefresh(const Vek2Transport::DelayedMeasurementParams &params)
{
    if (macroRunRefuses())
        return false;
    const QString title = startMeasurementLaterTitle();
    VekDeviceRun run;
    const QString projectKey = m_projectTreeManager->getCheckedProjectPath();
    {
        OperationGate::Scope scope(m_operationGate, title);
        if (!scope)
            return false;
        VekWorkflowEnv env = deviceWorkflowEnv(title, false);
        // Clears the opener set by deviceWorkflowEnv, so this workflow gets no progress dialog
        // from the window.
        env.openProgress = nullptr;
        run = ::runStartMeasurementLaterWithRefresh(env, params);
    }
    return finishDeviceRun(std::move(run), projectKey);
}
