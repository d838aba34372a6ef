/*
 * Offers the merge of marked or all measurements, runs it and reports the result. chooseAndRun()
 * settles which paths are meant and hands them to run(), which can also be called directly with a
 * list. run() passes them to appendMeasurementFiles() with a progress dialog, then turns the
 * outcome into a summary for the closing box.
 */
#include "appendaction.h"

#include "appendcandidates.h"
#include "appendmeasurements.h"
#include "applogger.h"
#include "importhost.h"
#include "modalprogress.h"
#include "plaintext.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

void AppendAction::chooseAndRun(ImportHost &host)
{
    QWidget *parent = host.importDialogParent();
    const QStringList marked = host.markedMeasurementBinPaths();
    const QStringList all = host.getAllBinFiles();
    const bool markedOk = hasAppendCandidates(marked);
    const bool allOk = hasAppendCandidates(all);
    const QString title = QCoreApplication::translate("MainWindow", "Append");
    // The dialog opens only when at least one choice has candidates, so one of its two buttons can
    // always be enabled and preselected below.
    if (!markedOk && !allOk) {
        QMessageBox::information(parent, title, QCoreApplication::translate("MainWindow", "Nothing to append.\n\n%1").arg(logFileMessage()));
        return;
    }

    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *markedButton = new QRadioButton(QCoreApplication::translate("MainWindow", "Append marked measurements"), &dialog);
    auto *allButton = new QRadioButton(QCoreApplication::translate("MainWindow", "Append all measurements"), &dialog);
    markedButton->setEnabled(markedOk);
    allButton->setEnabled(allOk);
    (markedOk ? markedButton : allButton)->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(markedButton);
    layout->addWidget(allButton);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The full list is fetched again after the dialog has closed, while the marked list is the one
    // taken before it opened.
    run(host, markedButton->isChecked() ? marked : host.getAllBinFiles());
}

void AppendAction::run(ImportHost &host, const QStringList &paths)
{
    QWidget *parent = host.importDialogParent();
    // Declared outside the block so that it outlives the progress dialog, which is destroyed
    // before the closing box appears.
    AppendOutcome outcome;
    {
        ModalProgress progress(parent, QCoreApplication::translate("MainWindow", "Append"), QCoreApplication::translate("MainWindow", "Preparing append..."));
        // The callback lets the merge close the progress dialog itself before it returns; it
        // refers to progress and must not be kept beyond this block.
        outcome = appendMeasurementFiles(host, paths, progress, [&progress] { progress.close(); });
    }
    const AppendSummary summary = appendSummary(outcome);
    // An empty summary text ends the action without a box.
    if (summary.text.isEmpty())
        return;
    QMessageBox box(summary.warning ? QMessageBox::Warning : QMessageBox::Information, QCoreApplication::translate("MainWindow", "Append"), summary.text,
                    QMessageBox::Ok, parent);
    if (!summary.detailedText.isEmpty())
        box.setDetailedText(summary.detailedText);
    PlainText::apply(box);
    box.exec();
}
