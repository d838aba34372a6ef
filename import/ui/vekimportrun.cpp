/*
 * Runs a manual import from the file choice to the closing summary, all on the calling thread. The
 * entry function settles the gate, the files and the project, then hands them to a run object used
 * once. That object takes the files in order: each is sorted by its first bytes, and those in the
 * current format are filed into the project. Counters and report rows gather along the way and
 * decide at the end whether the tree is reloaded, a report written and which box appears. The
 * operation marker is rewritten between the steps and removed before the summary.
 */
#include "vekimportrun.h"

#include "applogger.h"
#include "filedialogstart.h"
#include "importhost.h"
#include "operationgate.h"
#include "operationmarker.h"
#include "vekfiling.h"
#include "vekfirstbytes.h"
#include "vekimportreport.h"
#include "overwritequestion.h"
#include "dialogplacement.h"
#include "plaintext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

namespace {

// The marker's operation name is one of the main window's texts.
QString operationName()
{
    return QCoreApplication::translate("MainWindow", "Import VEK files");
}

// State of a single run. The counters, rows and last paths start empty and are not reset, so a
// second run needs a new object.
class VekImport
{
public:
    // The scope is moved in, so the run owns the gate from here on. It may be an empty one, when
    // the host has no gate.
    VekImport(ImportHost &host, const QStringList &files, const QString &projectFolder, OperationGate::Scope operation)
        : m_host(host)
        , m_operation(std::move(operation))
        , m_files(files)
        , m_projectFolder(projectFolder)
        , m_details(QDir::toNativeSeparators(projectFolder))
    {
    }

    void run();

private:
    int count() const { return int(m_files.size()); }
    // Rewrites the marker with the same operation and folder and a new count, for example 2 of 5,
    // so that an interrupted run leaves behind how far it got.
    void writeMarker(int processed) const
    {
        writeOperationMarker(operationName(), {}, 0, m_details, processed, count());
    }
    void importFile(int index, QProgressDialog &progress, VekFilingContext &context);
    void addRow(const QString &category, const QString &file, const QString &detail)
    {
        m_rows.append({category, file, detail});
    }
    void finish(QProgressDialog &progress);
    void showSummary(const QString &reportPath, const QString &reportError);

    // Held by reference: the host has to outlive the run.
    ImportHost &m_host;
    // Held until finish(), and ended however the run ends.
    OperationGate::Scope m_operation;
    const QStringList m_files;
    const QString m_projectFolder;
    const QString m_details;
    VekImportStats m_stats;
    QList<VekImportReportEntry> m_rows;
    // Set together after a successful filing and left alone by failures, so they name the last
    // file that got in, not the last one tried.
    QString m_lastChannelFolder;
    QString m_lastBin;
    QElapsedTimer m_timer;
};

void VekImport::run()
{
    const int n = count();
    // Each file takes 100 steps and 20 more are kept for updating the interface: 3 files give a
    // range of 0 to 320.
    QProgressDialog progress(QCoreApplication::translate("VekImport", "Importing files..."), QCoreApplication::translate("VekImport", "Cancel"), 0, qMax(n, 1) * 100 + 20,
                             m_host.importDialogParent());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // The dialog must neither reset nor hide by itself when the value reaches the maximum;
    // finish() closes it.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    DialogPlacement::centreOverParent(&progress);
    progress.setValue(0);
    progress.show();
    // The loop below blocks the event loop, so the dialog gets its chance to paint here.
    QCoreApplication::processEvents();
    m_timer.start();
    // Written before the first file is touched, so a run cut short during that file leaves a
    // marker too.
    writeMarker(0);

    // One context serves all files: it carries the remembered answer, which is how a Yes All given
    // for the second file still holds for the fifth.
    VekFilingContext context;
    context.projectFolder = m_projectFolder;
    QProgressDialog *dialog = &progress;
    // The question is parented to the progress dialog, not the main window, because that dialog is
    // application-modal and the box has to open above it.
    context.askOverwrite = [dialog](const QString &bin, ExistingFileDecision remembered) {
        return confirmExistingMeasurementOverwrite(dialog, bin, remembered);
    };
    context.invalidateBinCache = [this](const QString &bin) { m_host.invalidateBinLoadCache(bin); };

    for (int i = 0; i < n; ++i) {
        // Looked at only when a file begins: the file being copied is finished first.
        if (progress.wasCanceled()) {
            m_stats.canceled = true;
            break;
        }
        importFile(i, progress, context);
        // Counts files dealt with, whatever became of them: a rejected file moves the marker on
        // just like an imported one.
        writeMarker(qMin(n, i + 1));
    }
    finish(progress);
}

// Takes one file through to its counter, report row and log lines. Files that cannot be opened or
// are not in the current format end in the first switch without touching the project; the others
// go to fileVekIntoProject(), whose outcome is then recorded. A failure ends this file alone, and
// the loop in run() goes on with the next.
void VekImport::importFile(int index, QProgressDialog &progress, VekFilingContext &context)
{
    const QString path = m_files.at(index);
    const QString name = QFileInfo(path).fileName();
    qCInfo(logFile) << "VEK import file" << path;
    progress.setLabelText(QCoreApplication::translate("VekImport", "Importing: %1").arg(name));
    progress.setValue(index * 100);
    writeMarker(index);
    QCoreApplication::processEvents();

    const VekFirstBytes head = readVekFirstBytes(path);
    switch (head.kind) {
    case VekFirstBytes::OpenFailed:
        addRow(QCoreApplication::translate("VekImport", "Read error"), path, QCoreApplication::translate("VekImport", "Cannot open VEK file: %1").arg(head.error));
        ++m_stats.errors;
        qCWarning(logFile) << "VEK import cannot open file" << "file" << path << "error" << head.error;
        return;
    case VekFirstBytes::Empty:
        addRow(QCoreApplication::translate("VekImport", "Empty file"), path, QCoreApplication::translate("VekImport", "Empty VEK file."));
        ++m_stats.empty;
        qCWarning(logFile) << "VEK import skipped empty file" << path;
        return;
    case VekFirstBytes::TooSmall:
        addRow(QCoreApplication::translate("VekImport", "Unsupported VEK format"), path, QCoreApplication::translate("VekImport", "VEK file is too small to contain a valid header."));
        ++m_stats.skippedUnsupported;
        qCWarning(logFile) << "VEK import skipped unsupported format" << "file" << path << "bytes"
                           << formatFirstBytes(head.first, 0) << "size" << head.size;
        return;
    case VekFirstBytes::Legacy:
        addRow(QCoreApplication::translate("VekImport", "Legacy VEK format"), path,
               QCoreApplication::translate("VekImport", "Legacy VEK measurement format detected (first bytes: %1).")
                   .arg(formatFirstBytes(head.first, head.second)));
        ++m_stats.legacy;
        qCWarning(logFile) << "VEK import skipped legacy format" << "file" << path << "bytes"
                           << formatFirstBytes(head.first, head.second);
        return;
    case VekFirstBytes::Unsupported:
        addRow(QCoreApplication::translate("VekImport", "Unsupported VEK format"), path,
               QCoreApplication::translate("VekImport", "Unsupported VEK file format (first bytes: %1).").arg(formatFirstBytes(head.first, head.second)));
        ++m_stats.skippedUnsupported;
        qCWarning(logFile) << "VEK import skipped unsupported format" << "file" << path << "bytes"
                           << formatFirstBytes(head.first, head.second) << "size" << head.size;
        return;
    case VekFirstBytes::Current:
        break;
    }

    const int maximum = progress.maximum();
    // Maps the bytes copied onto this file's 100 steps: for index 1 with 3 of 12 MiB done, percent
    // is 25 and the bar stands at 125. The lower limit of 1 for total avoids a division by zero
    // when there is no data to copy. Handling events here keeps the dialog alive during a long
    // copy; a Cancel pressed meanwhile is taken up before the next file.
    const auto onChunk = [&progress, index, name, maximum](qint64 done, qint64 total) {
        const int percent = int(done * 100 / qMax<qint64>(total, 1));
        progress.setValue(qBound(0, index * 100 + percent, maximum));
        // Both values go into one arg() call, which replaces them in a single pass: a file name
        // containing %2 is shown as it is instead of taking the percentage.
        progress.setLabelText(QCoreApplication::translate("VekImport", "Importing: %1\nCopying measurement data... %2%").arg(name, QString::number(qBound(0, percent, 100))));
        QCoreApplication::processEvents();
    };
    const VekFilingOutcome outcome = fileVekIntoProject(path, context, onChunk);
    outcome.addTo(m_stats);
    // Imported and Updated leave the category empty, so successes add no row. A kept existing file
    // does get one, although it adds to no counter.
    if (!outcome.category.isEmpty())
        addRow(outcome.category, path, outcome.detail);

    switch (outcome.result) {
    case VekFilingOutcome::HeaderFailed:
        qCWarning(logFile) << "VEK import header failed" << path;
        return;
    case VekFilingOutcome::CopyFailed:
        qCWarning(logFile) << "VEK import copy failed" << "source" << path << "target" << outcome.snapshotPath;
        return;
    // These four write no log line here; the row added above tells about them.
    case VekFilingOutcome::DeviceFolderFailed:
    case VekFilingOutcome::ChannelFolderFailed:
    case VekFilingOutcome::KeptExisting:
    case VekFilingOutcome::ReplaceFailed:
        return;
    // A failed measurement file comes through here as well, because its snapshot may already be in
    // place. It can also fail before a snapshot path was formed, when the measurement path leads
    // out of the project; the path is then empty and neither snapshot line is logged.
    case VekFilingOutcome::BinWriteFailed:
    case VekFilingOutcome::Imported:
    case VekFilingOutcome::Updated:
        break;
    }

    // The snapshot is in place; the measurement file followed, or failed.
    if (outcome.snapshotCopied)
        qCInfo(logFile) << "VEK file copied" << "source" << path << "target" << outcome.snapshotPath << "bytes"
                        << outcome.snapshotBytes;
    else if (!outcome.snapshotPath.isEmpty())
        qCInfo(logFile) << "VEK file already in channel folder" << "source" << path;
    if (outcome.result == VekFilingOutcome::BinWriteFailed) {
        if (outcome.binExisted)
            qCWarning(logFile) << "VEK measurement data copy to existing BIN failed" << "source" << path << "target"
                               << outcome.binPath << "error" << outcome.error;
        else
            qCWarning(logFile) << "VEK measurement data copy to new BIN failed" << "source" << path << "target"
                               << outcome.binPath << "error" << outcome.error;
        return;
    }
    if (outcome.binExisted)
        qCInfo(logFile) << "VEK measurement data copied to existing BIN" << "source" << path << "target"
                        << outcome.binPath << "bytes" << outcome.binBytes;
    else
        qCInfo(logFile) << "VEK measurement data copied to new BIN" << "source" << path << "target"
                        << outcome.binPath << "bytes" << outcome.binBytes;
    // The path in the outcome is the one really written, which can differ from the planned name
    // when that had to be made unique.
    m_lastChannelFolder = outcome.channelFolder;
    m_lastBin = outcome.binPath;
}

// Closes the run in a fixed order: the gate is released, the tree reloaded, the dialog closed, the
// marker removed, and then the report and summary follow. It also runs after a cancel, so files
// imported before that still show up in the tree.
void VekImport::finish(QProgressDialog &progress)
{
    const int n = count();
    writeMarker(m_stats.canceled ? qMin(n, m_stats.handled()) : n);
    progress.setValue(n * 100);
    progress.setLabelText(QCoreApplication::translate("VekImport", "Updating interface..."));
    QCoreApplication::processEvents();

    // The files are written: the tree reload below must not wait for the end of the operation.
    m_operation.end();
    // A run that wrote no measurement file leaves the tree and the plots as they are.
    if (m_stats.imported > 0 || m_stats.updatedExisting > 0) {
        m_host.updateProjectTree();
        if (!m_lastChannelFolder.isEmpty() && !m_lastBin.isEmpty()) {
            // The channel is checked before the selection is narrowed to it and then to the file,
            // and the plots are rebuilt once that selection stands. With two good files followed
            // by an unreadable one, the second is drawn.
            m_host.restoreCheckedChannelByFolder(m_lastChannelFolder);
            m_host.keepOnlyChannelChecked(m_lastChannelFolder);
            m_host.keepOnlyBinChecked(m_lastBin);
            m_host.rebuildCheckedBinPlots();
            m_host.updatePlotActionStates();
        }
    }
    progress.setValue(progress.maximum());
    progress.close();
    // Removed after the tree reload, so a crash during the reload still leaves a marker, but
    // before the summary, so a box left open does not keep one on disk.
    removeOperationMarkerArtifacts();

    QString reportPath;
    QString reportError;
    if (m_stats.hasWarnings())
        reportPath = writeVekImportReport(m_stats, m_rows, &reportError);
    showSummary(reportPath, reportError);
}

void VekImport::showSummary(const QString &reportPath, const QString &reportError)
{
    QWidget *parent = m_host.importDialogParent();
    // Taken before a box opens, so the time it stays open is not counted. Time spent on overwrite
    // questions is, since the timer has run since the start of the loop.
    const qint64 elapsed = m_timer.elapsed();
    if (!m_stats.hasWarnings()) {
        qCInfo(logFile) << "VEK import finished" << "imported" << m_stats.imported << "updated"
                        << m_stats.updatedExisting << "elapsedMs" << elapsed;
        QMessageBox::information(parent, QCoreApplication::translate("VekImport", "Import finished"),
                                 QCoreApplication::translate("VekImport", "Successfully imported: %1\nUpdated existing: %2\n\n%3")
                                     .arg(m_stats.imported)
                                     .arg(m_stats.updatedExisting)
                                     .arg(logFileMessage()));
        return;
    }

    qCWarning(logFile) << "VEK import finished with warnings" << "imported" << m_stats.imported << "updated"
                       << m_stats.updatedExisting << "skippedUnsupported" << m_stats.skippedUnsupported
                       << "skippedLegacy" << m_stats.legacy << "skippedEmpty" << m_stats.empty << "errors"
                       << m_stats.errors << "canceled" << m_stats.canceled << "report" << reportPath << "elapsedMs"
                       << elapsed;
    QMessageBox box(QMessageBox::Warning, m_stats.canceled ? QCoreApplication::translate("VekImport", "Import canceled") : QCoreApplication::translate("VekImport", "Import finished with warnings"),
                    QCoreApplication::translate("VekImport", "Imported: %1\nUpdated existing: %2\nSkipped unsupported: %3\nLegacy format not imported: %4\n"
                       "Empty files: %5\nErrors: %6")
                        .arg(m_stats.imported)
                        .arg(m_stats.updatedExisting)
                        .arg(m_stats.skippedUnsupported)
                        .arg(m_stats.legacy)
                        .arg(m_stats.empty)
                        .arg(m_stats.errors),
                    QMessageBox::Ok, parent);
    // Stays null when the report could not be saved. The test after exec() needs that, as a null
    // clicked button would otherwise match it and open an empty path.
    QPushButton *open = nullptr;
    if (!reportPath.isEmpty()) {
        box.setInformativeText(QCoreApplication::translate("VekImport", "Full import report saved to:\n%1\n\n%2")
                                   .arg(QDir::toNativeSeparators(reportPath), logFileMessage()));
        open = box.addButton(QCoreApplication::translate("VekImport", "Open report"), QMessageBox::ActionRole);
    } else {
        box.setInformativeText(QCoreApplication::translate("VekImport", "Could not save the full import report: %1\n\n%2").arg(reportError, logFileMessage()));
    }
    PlainText::apply(box);
    box.exec();
    if (open && box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(reportPath));
}

} // namespace

void runVekImport(ImportHost &host)
{
    QWidget *parent = host.importDialogParent();
    OperationGate *gate = host.operationGate();
    // Asked before the file dialog, so that nobody picks files for an import that cannot start.
    // This does not reserve the gate; the scope taken further down does.
    if (gate && gate->isBusy())
        return;
    const QString start = FileDialogStart::folder(
        QStringLiteral("import"), {host.checkedProjectKey().isEmpty() ? QString() : host.checkedProjectFolder()});
    const QStringList files = QFileDialog::getOpenFileNames(parent, QCoreApplication::translate("VekImport", "Open VEK Files"), start,
                                                            QCoreApplication::translate("VekImport", "VEK Files (*.vek);;All Files (*)"));
    if (files.isEmpty())
        return;
    // Remembered before the project is checked, so the next dialog can start from this choice even
    // when the import ends at the warning below.
    FileDialogStart::remember(QStringLiteral("import"), files);
    qCInfo(logFile) << "VEK import selected files" << files;

    // Read again after the dialog, so the run uses the project checked now, not the one that gave
    // the start folder.
    const QString projectFolder = host.checkedProjectKey().isEmpty() ? QString() : host.checkedProjectFolder();
    if (projectFolder.isEmpty()) {
        qCWarning(logFile) << "VEK import canceled: no checked project";
        QMessageBox::warning(parent, QCoreApplication::translate("VekImport", "No Project Selected"), QCoreApplication::translate("VekImport", "Please select a project in the project tree."),
                             QMessageBox::Ok);
        return;
    }
    OperationGate::Scope operation;
    if (gate) {
        operation = OperationGate::Scope(*gate, operationName());
        // Another operation may have begun while the file dialog was open; the scope is then empty
        // and the import does not start. A host without a gate skips this and runs with an empty
        // scope.
        if (!operation)
            return;
    }
    // The temporary lives until run() returns, and the scope it holds goes with it.
    VekImport(host, files, projectFolder, std::move(operation)).run();
}
