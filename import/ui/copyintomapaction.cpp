/*
 * Copies the given measurements into a folder the user picks and reports how it went. The paths
 * are cleaned first, then the folder is chosen, and only then is the operation gate entered, so
 * the gate is not held while the folder chooser is open. The copy runs behind a progress dialog;
 * its outcome decides between an information and a warning box.
 */
#include "copyintomapaction.h"

#include "copyintomap.h"
#include "filedialogstart.h"
#include "importhost.h"
#include "modalprogress.h"
#include "operationgate.h"
#include "plaintext.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

void CopyIntoMapAction::run(ImportHost &host, const QStringList &paths)
{
    QWidget *parent = host.importDialogParent();
    const QString title = QCoreApplication::translate("MainWindow", "Copy into map");
    QStringList entries;
    // Drops empty paths and repeats but keeps the order of first appearance: A, empty, B, A
    // becomes A, B. Paths are compared as plain text, so two spellings of one file both stay.
    for (const QString &path : paths)
        if (!path.isEmpty() && !entries.contains(path))
            entries.append(path);
    if (entries.isEmpty()) {
        QMessageBox::information(parent, title, QCoreApplication::translate("MainWindow", "No measurements selected."));
        return;
    }
    // The project folder is offered as a starting point only when a project is checked; otherwise
    // an empty string takes its place.
    const QString start = FileDialogStart::folder(
        QStringLiteral("copyIntoMap"), {host.checkedProjectKey().isEmpty() ? QString() : host.checkedProjectFolder()});
    const QString destination = QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    if (destination.isEmpty())
        return;
    FileDialogStart::remember(QStringLiteral("copyIntoMap"), destination);

    OperationGate::Scope operation;
    // A host without a gate lets the copy run with an empty scope. With a gate, a scope that tests
    // false ends the action before anything is copied.
    if (OperationGate *gate = host.operationGate()) {
        operation = OperationGate::Scope(*gate, title);
        if (!operation)
            return;
    }
    CopyIntoMapOutcome outcome;
    {
        ModalProgress progress(parent, title, QString());
        outcome = copyMeasurementsIntoFolder(
            entries, destination, [&host](const QString &path) { return host.projectRootForPath(path); }, progress);
    }
    // Ends the operation before the closing box, which would otherwise hold the gate for as long
    // as the user leaves it open.
    operation.end();

    const QString errors = outcome.errors.join(QLatin1Char('\n'));
    // Files of two projects with one path are both kept; the box says which went elsewhere.
    const QString renamed = outcome.renamed.isEmpty()
        ? QString()
        : QStringLiteral("\n\n")
            + QCoreApplication::translate("MainWindow", "Files of different projects had the same path; these were copied under new names:\n%1")
                  .arg(outcome.renamed.join(QLatin1Char('\n')));
    // Canceling is tested first because a canceled copy can carry errors too; those turn its box
    // into a warning. The renamed files are appended in every case.
    if (outcome.canceled) {
        const QString text = errors.isEmpty() ? QCoreApplication::translate("MainWindow", "Copy canceled.") : QCoreApplication::translate("MainWindow", "Copy canceled.") + QLatin1Char('\n') + errors;
        if (errors.isEmpty())
            PlainText::information(parent, title, text + renamed);
        else
            PlainText::warning(parent, title, text + renamed);
    } else if (errors.isEmpty()) {
        PlainText::information(parent, title, QCoreApplication::translate("MainWindow", "Measurements copied successfully.") + renamed);
    } else {
        PlainText::warning(parent, title, QCoreApplication::translate("MainWindow", "Copy finished with errors:\n%1").arg(errors) + renamed);
    }
}
