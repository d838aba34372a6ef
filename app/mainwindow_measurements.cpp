// Receiving stored measurements: the checked channel or the whole device. The downloads
// live in operations/; here are the modes, the progress dialog and the closing texts.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "applicationdisplaynamescope.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "prompts.h"
#include "receivemeasurement.h"
#include "serialportnaming.h"
#include "dialogplacement.h"
#include "plaintext.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

// The reporting of one reception: to the status callback when one is given, else to the
// progress dialog and message boxes.
class ReceptionUi final : public ProgressSink
{
public:
    ReceptionUi(QWidget *parent, Prompts *prompts, const QString &title, const StatusSink &status)
        : m_parent(parent)
        , m_prompts(prompts)
        , m_title(title)
        , m_status(status)
    {
    }

    // A status callback with a target selects the unattended mode; the menu slots pass an empty
    // one and so get dialogs and boxes. The other methods ask here before they choose their
    // outlet.
    bool unattended() const { return bool(m_status); }

    // Creates the dialog in both modes but shows it only when attended. The callers get here after
    // the last question and after the operation gate has let them in, so an early return leaves no
    // dialog behind.
    void showProgress()
    {
        m_dialog = new QProgressDialog(m_title, QString(), 0, 100, m_parent);
        PlainText::apply(*m_dialog);
        // With this attribute close() also deletes the dialog. The unattended one is not shown or
        // closed here, so closeProgress() deletes it explicitly.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (!unattended()) {
            m_dialog->setWindowTitle(m_title);
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setCancelButton(nullptr);
            // QProgressDialog normally waits four seconds before it appears; a zero duration
            // removes that wait.
            m_dialog->setMinimumDuration(0);
            DialogPlacement::centreOverParent(m_dialog);
            m_dialog->show();
        }
    }

    void setLabelText(const QString &text) override
    {
        if (unattended())
            m_status(text, false);
        else if (m_dialog)
            m_dialog->setLabelText(text);
    }
    // A range asked for by the receiving code is ignored. The dialog keeps the 0 to 100 of its
    // construction, so the values that arrive in setValue() have to be percentages.
    void setRange(int, int) override {}
    void setValue(int value) override
    {
        if (!unattended() && m_dialog)
            m_dialog->setValue(value);
        // Events are processed in both modes so that the window keeps painting during a long
        // reception. Other slots of the window can therefore run in the middle of it, which is why
        // the callers hold the operation gate during the receive call.
        QCoreApplication::processEvents();
    }
    // A reception cannot be canceled from here, which matches the dialog having no cancel button.
    bool wasCanceled() const override { return false; }

    // Resetting the pointer makes a second call do nothing, and later label or value updates skip
    // the dialog instead of touching a deleted object.
    void closeProgress()
    {
        if (m_dialog && !unattended())
            m_dialog->close();
        else if (m_dialog)
            m_dialog->deleteLater();
        m_dialog = nullptr;
    }

    // A closing text before the port was opened.
    void warning(const QString &text)
    {
        // Unattended, a warning and a critical text look the same to the callback: both arrive
        // with the issue flag set.
        if (unattended())
            m_status(text, true);
        else
            m_prompts->warning(m_title, text);
    }
    void critical(const QString &text)
    {
        if (unattended())
            m_status(text, true);
        else
            m_prompts->critical(m_title, text);
    }

    // A failure after the port was opened (the transport is closed already).
    void failure(const MeasurementReceiveResult &result)
    {
        // The callback gets the message alone; the details appear only in the attended box.
        if (unattended()) {
            m_status(result.message, true);
        } else {
            QString text = result.message;
            // Details made of nothing but whitespace are left out, so the box has no empty section
            // under its heading.
            if (!result.details.trimmed().isEmpty())
                text += QStringLiteral("\n\nDetails:\n") + result.details;
            m_prompts->critical(m_title, text);
        }
        // The progress dialog goes after the failure text has been given. When the port was not
        // opened, the callers do it the other way round: close first, then report.
        closeProgress();
    }

    // A box with details, shown with no application name in its title.
    void detailedBox(QMessageBox::Icon icon, const QString &text, const QString &details)
    {
        QMessageBox box(icon, m_title, text, QMessageBox::Ok, m_parent);
        if (!details.isEmpty())
            box.setDetailedText(details);
        PlainText::apply(box);
        // The scope object lives until the function returns, so it covers the whole time the box
        // is open.
        ApplicationDisplayNameScope scope {QString()};
        box.exec();
    }

    void information(const QString &text) { m_prompts->information(m_title, text); }
    // Calls the callback without a check, so callers must test unattended() first; information()
    // is its attended counterpart.
    void status(const QString &text, bool issue) { m_status(text, issue); }

private:
    QWidget *m_parent;
    Prompts *m_prompts;
    QString m_title;
    StatusSink m_status;
    // Null before showProgress() and again after closeProgress(); each use tests it.
    QProgressDialog *m_dialog = nullptr;
};

} // namespace

void MainWindow::onReceiveMeasurementDataCurrentChannelTriggered()
{
    // The empty port name makes the run ask for a port, and the empty callback makes it report
    // through dialogs.
    runReceiveMeasurementDataCurrentChannel(QString(), {});
}

void MainWindow::onReceiveMeasurementDataAllChannelsTriggered()
{
    runReceiveMeasurementDataAllChannels(QString(), {});
}

void MainWindow::showReceivedMeasurements(const QStringList &bins, bool checkChannel)
{
    // The new files reach the tree with its scan; they are checked after it.
    connect(
        m_projectTreeManager, &ProjectTreeManager::allScansFinished, this,
        [this, bins, checkChannel] { selectReceivedMeasurementBins(bins, checkChannel); }, Qt::SingleShotConnection);
    // The scan starts after the connection is made, so its end cannot be missed. The connection
    // fires once, otherwise each later reload would select these measurements again.
    updateProjectTree();
}

// Returns true only when the reception succeeded. The preconditions are checked from cheap to
// costly: no running macro, a checked project, exactly one channel, a port, a channel address, and
// last the gate. Each failure returns before the port is used.
bool MainWindow::runReceiveMeasurementDataCurrentChannel(const QString &port, const StatusSink &status)
{
    if (macroRunRefuses())
        return false;
    const QString title = tr("Receive measurement data (current channel)");
    ReceptionUi ui(this, prompts(), title, status);
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    if (projectKey.isEmpty()) {
        ui.warning(tr("No checked project found."));
        return false;
    }
    const QString channelKey = getSingleCheckedChannelFolder();
    if (channelKey.isEmpty()) {
        ui.warning(tr("Select exactly one channel."));
        return false;
    }
    // A port given by the caller skips the question. If the user is asked and selects none, the
    // run ends without a further text.
    QString portName = port;
    if (portName.isEmpty()
        && !selectSerialPort(title, portName, [](const QSerialPortInfo &info) { return formatDetailedPortLabel(info); },
                             this))
        return false;
    quint8 address = 0xFF;
    QString error;
    if (!getSelectedChannelKennung(address, error)) {
        ui.warning(error);
        return false;
    }
    // The key from the tree is turned into the real folder on disk, which is what the reception
    // needs to store its files.
    const QString channelFolder = ProjectTreeQueries::realFolderPath(m_ui->projectTreeView->model(), channelKey);
    OperationGate::Scope operation(m_operationGate, title);
    if (!operation)
        return false;

    ui.showProgress();
    const MeasurementReceiveResult result = receiveMeasurementOfChannel(
        portName, checkedProjectFolder(), channelFolder, address, ui);
    // The operation ends here and not at the end of the function, so the gate is not held while
    // the tree reloads and the closing box waits for an answer.
    operation.end();
    if (!result.ok) {
        // With the port opened, failure() also shows the details; otherwise the plain message is
        // enough.
        if (result.opened) {
            ui.failure(result);
        } else {
            ui.closeProgress();
            ui.critical(result.message);
        }
        return false;
    }

    ui.report(95, tr("Updating interface..."));
    showReceivedMeasurements(result.writtenBins, true);
    ui.report(100, tr("Done."));
    ui.closeProgress();
    if (ui.unattended()) {
        ui.status(tr("Measurement data received successfully."), false);
    } else {
        // Taking the first element needs a non-empty list, so a result marked ok has to name at
        // least one written file.
        ui.information(tr("Measurement data received successfully.\n\nBIN saved:\n%1")
                           .arg(QDir::toNativeSeparators(result.writtenBins.first())));
    }
    return true;
}

// Follows the same order of checks as the single-channel run, but needs neither a checked channel
// nor an address. Some channels may fail without failing the run: the return value is true as soon
// as one channel was saved.
bool MainWindow::runReceiveMeasurementDataAllChannels(const QString &port, const StatusSink &status)
{
    if (macroRunRefuses())
        return false;
    const QString title = tr("Receive measurement data (all channels)");
    ReceptionUi ui(this, prompts(), title, status);
    const QString projectKey = m_projectTreeManager ? m_projectTreeManager->getCheckedProjectPath() : QString();
    if (projectKey.isEmpty()) {
        ui.warning(tr("No checked project found."));
        return false;
    }
    QString portName = port;
    if (portName.isEmpty()
        && !selectSerialPort(title, portName, [](const QSerialPortInfo &info) { return formatDetailedPortLabel(info); },
                             this))
        return false;
    const QString projectFolder = checkedProjectFolder();
    OperationGate::Scope operation(m_operationGate, title);
    if (!operation)
        return false;

    ui.showProgress();
    const MeasurementReceiveResult result = receiveMeasurementOfAllChannels(
        portName, projectFolder, ui);
    operation.end();
    // A message means the run stopped before the channels: the port, the device records or folder.
    if (!result.message.isEmpty()) {
        if (result.opened) {
            ui.failure(result);
        } else {
            ui.closeProgress();
            ui.critical(result.message);
        }
        return false;
    }

    ui.report(95, tr("Updating interface..."));
    // The channel is checked along with its measurement only when exactly one file was written.
    // With three files the flag is false.
    showReceivedMeasurements(result.writtenBins, result.writtenBins.size() == 1);
    ui.report(100, tr("Done."));
    ui.closeProgress();

    const int saved = result.savedChannels;
    const QString details = result.issues.join(QStringLiteral("\n\n"));
    // Three outcomes are told apart. With 5 saved channels and 1 issue, the attended user gets a
    // box with the issue as details, the callback gets the count with the issue flag set, and the
    // function still returns true. With 0 saved it returns false, whether issues were listed or
    // not.
    if (saved > 0 && !result.issues.isEmpty()) {
        if (ui.unattended())
            ui.status(tr("Finished with issues. Saved channels: %1").arg(saved), true);
        else
            ui.detailedBox(QMessageBox::Information,
                           tr("Finished.\nSaved channels: %1\n\nSome channels could not be received.").arg(saved),
                           details);
    } else if (saved > 0) {
        if (ui.unattended())
            ui.status(tr("Measurement data received successfully. Saved channels: %1").arg(saved), false);
        else
            ui.information(tr("Measurement data received successfully.\n\nSaved channels: %1").arg(saved));
    } else {
        if (ui.unattended())
            ui.status(tr("No channels were received."), true);
        else
            ui.detailedBox(QMessageBox::Warning, tr("No channels were received."), details);
    }
    return saved > 0;
}
