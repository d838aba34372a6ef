// The window's side of the mail import and the mail sync: forwarders to MailImporter (with the
// overwrite question over the window) and to MailSyncScheduler (with the summary box).
#include "mainwindow.h"

#include "mailimporter.h"
#include "mailstagingclaim.h"
#include "mailsyncscheduler.h"
#include "overwritequestion.h"
#include "plaintext.h"

#include <QMessageBox>

namespace {
MailImporter mailImporterFor(MainWindow *window)
{
    return MailImporter(*window, [window](const QString &bin, ExistingFileDecision remembered) {
        return confirmExistingMeasurementOverwrite(window, bin, remembered);
    });
}
} // namespace

int MainWindow::importDownloadedVekFiles(const QStringList &files, QStringList *errors, int *updatedCount,
                                         QStringList *importedNames, QStringList *updatedNames)
{
    return mailImporterFor(this).importDownloadedVekFiles(files, errors, updatedCount, importedNames, updatedNames);
}

void MainWindow::importMailStagingOnStartup()
{
    // Another operation's event loop is no place to file into the project: after its end.
    m_operationGate.runAfter(QStringLiteral("mail staging import"),
                             [this] { mailImporterFor(this).importStagingOnStartup(); });
}

QString MainWindow::mailStagingDirectory() const
{
    return MailImporter::stagingDirectory();
}

void MainWindow::createMailSync()
{
    MailSyncScheduler::Hooks hooks;
    hooks.stagingDirectory = [] { return MailImporter::stagingDirectory(); };
    hooks.claimStaging = [] { return MailStagingClaim::claim(MailImporter::stagingDirectory()); };
    hooks.importFiles = [this](const QStringList &files, QStringList *errors, int *updatedCount,
                               QStringList *importedNames, QStringList *updatedNames) {
        return importDownloadedVekFiles(files, errors, updatedCount, importedNames, updatedNames);
    };
    hooks.showStatus = [this](const QString &text, int milliseconds) { showStatusMessage(text, milliseconds); };
    hooks.showSummary = [this](const MailSyncSummary &summary) {
        QMessageBox box(summary.warning ? QMessageBox::Warning : QMessageBox::Information, summary.title,
                        summary.text, QMessageBox::Ok, this);
        if (!summary.details.isEmpty())
            box.setDetailedText(summary.details);
        PlainText::apply(box);
        box.exec();
    };
    // Another operation's event loop is no place to file into the project: after its end.
    hooks.whenIdle = [this](std::function<void()> fn) {
        m_operationGate.runAfter(QStringLiteral("mail sync result"), std::move(fn));
    };
    m_mailSync = std::make_unique<MailSyncScheduler>(std::move(hooks));
}

MailAccountSettings MainWindow::currentMailSettings() const
{
    return m_mailSync->currentMailSettings();
}

void MainWindow::configureMailSync()
{
    m_mailSync->configure();
}

void MainWindow::startMailSync(bool automatic)
{
    m_mailSync->start(automatic);
}

void MainWindow::onMailSyncFinished()
{
    m_mailSync->onSyncFinished();
}
