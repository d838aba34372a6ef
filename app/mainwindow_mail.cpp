// The window's side of the mail import: forwarders to MailImporter with the overwrite question
// over the window.
#include "mainwindow.h"

#include "mailimporter.h"
#include "overwritequestion.h"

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
