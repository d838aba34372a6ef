/*
 * Finds a marker left by an interrupted operation, tells the user about it and clears it away.
 * Reading and showing are separate steps, so a caller can read the marker early and show the box
 * later, even while an operation of its own is running. In that case the marker files are left in
 * place, as they may belong to the running operation.
 */
#include "operationmarkernotice.h"

#include "applogger.h"
#include "operationmarker.h"
#include "plaintext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

LeftOperationMarker readLeftOperationMarker()
{
    LeftOperationMarker left;
    QString path;
    // The current marker wins when both exist; the older form is read only in its absence.
    if (QFileInfo::exists(operationMarkerPath()))
        path = operationMarkerPath();
    else if (QFileInfo::exists(legacyOperationMarkerPath()))
        path = legacyOperationMarkerPath();
    if (!path.isEmpty()) {
        left.found = true;
        left.content = readOperationMarker(path);
    }
    return left;
}

void showInterruptedOperationDialog(QWidget *parent)
{
    // Passing false means the marker files are deleted at the end, so this form is only for a time
    // when no operation of this program is running.
    showInterruptedOperationDialog(parent, readLeftOperationMarker(), false);
}

void showInterruptedOperationDialog(QWidget *parent, const LeftOperationMarker &left, bool ownOperationRunning)
{
    if (!left.found) {
        // Cleans up even without a marker found, because the removal covers every
        // "operation-in-progress.*" file and not just the two paths looked up.
        if (!ownOperationRunning)
            removeOperationMarkerArtifacts();
        return;
    }

    const OperationMarkerContent &marker = left.content;
    // Logged before the box and the removal: the temporary file names appear only here, and the
    // marker that holds them is deleted afterwards.
    qCWarning(logApp) << "Previous operation marker found" << "operation" << marker.operation << "started"
                      << marker.started << "details" << marker.details << "processed" << marker.processed
                      << "total" << marker.total << "temporaryFiles" << marker.temporaryFiles;

    // Both values go into one arg() call, so a "%2" inside the operation's name is not taken for a
    // placeholder.
    QString text = QCoreApplication::translate("OperationMarker", "Previous operation was interrupted.\n\nOperation: %1\nStarted: %2")
                       .arg(marker.operation, marker.started.isEmpty() ? QCoreApplication::translate("OperationMarker", "unknown") : marker.started);
    // Unknown counts are -1, and the line is left out unless both are known.
    if (marker.processed >= 0 && marker.total >= 0)
        text += QCoreApplication::translate("OperationMarker", "\nProgress: %1 of %2").arg(marker.processed).arg(marker.total);
    if (!marker.details.isEmpty())
        text += QCoreApplication::translate("OperationMarker", "\nDetails: %1").arg(marker.details);
    text += QCoreApplication::translate("OperationMarker", "\nLog: %1").arg(QDir::toNativeSeparators(AppLogger::currentLogFilePath()));

    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::translate("OperationMarker", "Previous operation was interrupted"));
    box.setText(text);
    box.setInformativeText(QCoreApplication::translate("OperationMarker", "The operation cannot be resumed automatically. Check the log for details."));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    QPushButton *openLog = box.addButton(QCoreApplication::translate("OperationMarker", "Open log file"), QMessageBox::ActionRole);
    PlainText::apply(box);
    box.exec();
    // Any button closes the box, so the log is opened after it has gone.
    if (box.clickedButton() == openLog)
        QDesktopServices::openUrl(QUrl::fromLocalFile(AppLogger::currentLogFilePath()));

    // Deleting comes last, so if the program ends while the box is open, the marker is still there
    // at the next start.
    if (!ownOperationRunning)
        removeOperationMarkerArtifacts();
}
