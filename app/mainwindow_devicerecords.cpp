// Reading device records into the project: the shared readers, the channel address and
// Receive parameters. The members forward to operations/, where the workflows live.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "channeladdress.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "prompts.h"
#include "serialportnaming.h"
#include "dialogplacement.h"
#include "plaintext.h"
#include "vekdevicecommands.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace {

// The worker's reports reach the dialog queued, value and text in one call.
class QueuedDialogProgress final : public ProgressSink
{
public:
    // A QPointer becomes null when the dialog is deleted, so a late report can notice that its
    // target is gone.
    explicit QueuedDialogProgress(QPointer<QProgressDialog> target)
        : m_target(std::move(target))
    {
    }
    // Only stores the text; the dialog sees it with the next setValue. After setLabelText("A") and
    // setValue(40) it gets 40 and "A" together, while a text set after the last value is not
    // shown.
    void setLabelText(const QString &text) override { m_text = text; }
    // Ignored: the dialog keeps the range of 0 to 100 it was created with, so the values have to
    // fit that.
    void setRange(int, int) override {}
    void setValue(int value) override
    {
        // Widgets may only be touched in their own thread, so the call is queued to the dialog's
        // event loop. Value and text are copied into it, because the worker may have replaced
        // m_text before the call runs.
        QMetaObject::invokeMethod(
            m_target.data(),
            [target = m_target, value, text = m_text] {
                if (target) {
                    target->setValue(value);
                    target->setLabelText(text);
                }
            },
            Qt::QueuedConnection);
    }
    // The dialog offers no cancel button, so the worker is never told to stop.
    bool wasCanceled() const override { return false; }

private:
    QPointer<QProgressDialog> m_target;
    QString m_text;
};

} // namespace

bool MainWindow::readVekGlobals(Vek2Transport &transport, GSM_READ_DATA &record, QString &error,
                                ProgressSink &progress)
{
    // The leading colons are needed: without them the name would find this member again and the
    // call would recurse without end.
    return ::readVekGlobals(transport, record, error, progress);
}

bool MainWindow::readSingleChannelForRefresh(Vek2Transport &transport, quint8 address, GSM_READ_DATA &record,
                                             QString &error)
{
    return ::readSingleChannelForRefresh(transport, address, record, error);
}

bool MainWindow::readVekChannelsAndSave(Vek2Transport &transport, const QString &projectPath,
                                        const GSM_READ_DATA &record, ReceiveParamsResult &result, QString &error,
                                        ProgressSink &progress)
{
    return ::readVekChannelsAndSave(transport, projectPath, record, result, error, progress);
}

ReceiveParamsResult MainWindow::receiveParametersWorker(const QString &port, const QString &projectPath,
                                                        ProgressSink &progress)
{
    return ::receiveParametersWorker(port, projectPath, progress);
}

// The tree manager yields the key of the checked project, and the tree's model translates it into
// the real folder. The key identifies the project in the tree, the folder serves file access, and
// the two are not interchangeable.
QString MainWindow::checkedProjectFolder() const
{
    const QString key = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    return ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), key);
}

// With no single checked channel an empty folder goes to channelAddressOfFolder, which decides the
// outcome. A checked channel whose folder cannot be resolved fails here, before any file is read.
bool MainWindow::getSelectedChannelKennung(quint8 &address, QString &error) const
{
    const QString key = getSingleCheckedChannelFolder();
    const QString folder = key.isEmpty() ? QString()
                                         : ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), key);
    if (!key.isEmpty() && folder.isEmpty()) {
        // The address is set on failure too, so the caller does not keep an old value. For the key
        // "P/C1" the error names "P/C1/DeviceParams.vek".
        address = 0xFF;
        error = tr("Cannot read channel file:\n%1").arg(key + QStringLiteral("/DeviceParams.vek"));
        return false;
    }
    return channelAddressOfFolder(folder, address, error);
}

// Asks for the port, checks the project, takes the gate and then starts the worker. It returns
// while the worker still runs; the rest happens in the finished handler and
// finishReceiveParameters.
void MainWindow::onReceiveParameters()
{
    if (macroRunRefuses())
        return;
    const QString title = tr("Receive parameters");
    QString port;
    if (!selectSerialPort(title, port, [](const QSerialPortInfo &info) { return formatDetailedPortLabel(info); }, this))
        return;
    // Both forms are taken before the start: the folder is where the worker saves, the key is what
    // the refresh uses to find the project in the tree.
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    const QString projectFolder = checkedProjectFolder();
    if (projectKey.isEmpty() || projectFolder.isEmpty()) {
        prompts()->warning(title, tr("Please select a project in the project tree."));
        return;
    }
    OperationGate::Scope operation(m_operationGate, title);
    if (!operation)
        return;
    // The scope moves into a member because the worker outlives this method; a local scope would
    // release the gate on return, in the middle of the reception.
    m_parameterReception = std::move(operation);

    // The null cancel text leaves the dialog without a cancel button.
    auto *dialog = new QProgressDialog(title, QString(), 0, 100, this);
    PlainText::apply(*dialog);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    // By default a progress dialog waits some seconds before it appears; zero removes that delay.
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->setLabelText(tr("Preparing..."));
    DialogPlacement::centreOverParent(dialog);
    dialog->show();

    auto *watcher = new QFutureWatcher<ReceiveParamsResult>(this);
    QPointer<QProgressDialog> target(dialog);
    // Connected before setFuture, so that even a worker that ends at once is noticed. The handler
    // runs in the window's thread and may use widgets.
    connect(watcher, &QFutureWatcher<ReceiveParamsResult>::finished, this, [this, watcher, dialog, projectKey] {
        dialog->close();
        dialog->deleteLater();
        const ReceiveParamsResult result = watcher->result();
        watcher->deleteLater();
        // The gate ends first: the tree reload it would defer must run now.
        m_parameterReception.end();
        finishReceiveParameters(projectKey, result);
    });
    // Shared with the worker's lambda, which keeps the sink alive until the reception has ended.
    auto progress = std::make_shared<QueuedDialogProgress>(target);
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [port, projectFolder, progress] {
        // The worker has its own copies of port and folder and calls the free function, so it does
        // not touch the window from its thread.
        return ::receiveParametersWorker(port, projectFolder, *progress);
    }));
}

// A failed reception shows its error and causes no reload; a successful one reports only after the
// tree has been scanned again.
void MainWindow::finishReceiveParameters(const QString &projectKey, const ReceiveParamsResult &result)
{
    const QString title = tr("Receive parameters");
    if (!result.ok) {
        prompts()->critical(title, result.error);
        return;
    }
    // The new folders reach the tree with its scan; the device's channels are checked after it.
    connect(
        m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
        [this, projectKey, result, title] {
            const bool checked = checkChannelsForDevice(projectKey, result.placeNumber, result.placeName);
            // updateParametersTable joins here once the parameter table exists.
            updateSingleChannelActions();
            if (checkedChannelCount() > 1)
                clearCheckedBinAndHidePlot();
            // A single checked channel is restored only if the device's channels could be checked;
            // otherwise it might belong to another device.
            const QString single = getSingleCheckedChannelFolder();
            if (checked && !single.isEmpty())
                restoreCheckedChannelByFolder(single);
            // One arg call with three texts fills all places in a single pass, so a place name
            // containing "%3" stays as it is. Number 7, name Tank and 2 channels give "Device: 7
            // (Tank)" and "Channels saved: 2".
            const QString done = tr("Done.\nDevice: %1 (%2)\nChannels saved: %3")
                                     .arg(result.placeNumber, result.placeName, QString::number(result.channelCount));
            // Issues do not make the reception a failure: the same summary appears, but as a
            // warning with the issues added.
            if (result.issues.isEmpty())
                prompts()->information(title, done);
            else
                prompts()->warning(title, textWithIssues(done, result.issues));
        },
        Qt::SingleShotConnection);
    // Comes after the connection above, so the end of this scan triggers it.
    updateProjectTree();
}
