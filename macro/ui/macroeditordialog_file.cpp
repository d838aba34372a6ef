// Opening and saving macro files in the editor.
#include "macroeditordialog.h"

#include "appfolders.h"
#include "filedialogstart.h"
#include "macrofile.h"
#include "mainsettings.h"
#include "plaintext.h"
#include "ui_macroeditordialog.h"

#include <QFileDialog>

namespace {

QString fileFilter()
{
    return QCoreApplication::translate("MacroEditorDialog", "Macro files (*.mcx);;All files (*.*)");
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // The text can hold a file path, and a message box left to itself guesses whether its text is
    // rich text.
    PlainText::apply(box);
    box.exec();
}

} // namespace

QString MacroEditorDialog::fileDialogStart() const
{
    const QString macroFolder =
        mainSettingsStore().value(QStringLiteral("paths/macro"), AppFolders::defaultMacroFolder()).toString();
    return FileDialogStart::folder(QStringLiteral("macro"), {macroFolder}, m_currentFilePath);
}

bool MacroEditorDialog::saveMacroToPath(const QString &path)
{
    // Panel edits not yet stored go into the step first, since the list below is built from
    // m_stepsById and not from the widgets.
    syncCurrentStepFromSettings();
    QList<MacroStep> steps;
    QListWidget *list = m_ui->sequenceList;
    steps.reserve(list->count());
    // The rows give the order; each row holds an id that leads to its step in m_stepsById.
    for (int row = 0; row < list->count(); ++row)
        steps.append(m_stepsById.value(list->item(row)->data(StepIdRole).toInt()));
    // Written through a temporary file: a failure leaves the previous file as it was.
    if (!MacroFile::writeFile(path, steps).ok) {
        warn(this, QCoreApplication::translate("MacroEditorDialog", "Save macro"), QCoreApplication::translate("MacroEditorDialog", "Could not write macro file:\n%1").arg(path));
        return false;
    }
    // Reached only after a successful write: a failed one keeps the old path and leaves the edited
    // mark as it was.
    m_currentFilePath = path;
    setEditing(false);
    return true;
}

bool MacroEditorDialog::loadMacroFromPath(const QString &path)
{
    // Tells a file that could not be opened from one that was opened but not accepted, so that
    // each gets its own message.
    bool opened = false;
    const MacroFile::ReadResult read = MacroFile::readFile(path, &opened);
    if (!opened) {
        QString text = QCoreApplication::translate("MacroEditorDialog", "Could not open macro file:\n%1").arg(path);
        if (read.notRegularFile)
            text += QLatin1String("\n\n") + QCoreApplication::translate("MacroEditorDialog", "It is not a regular file.");
        warn(this, QCoreApplication::translate("MacroEditorDialog", "Open macro"), text);
        return false;
    }
    // Doubles as flag and number: above zero it is the step count shown in the message.
    if (read.tooManySteps > 0) {
        warn(this, QCoreApplication::translate("MacroEditorDialog", "Open macro"),
             QCoreApplication::translate("MacroEditorDialog", "The macro holds %1 steps; at most %2 steps can be opened.")
                 .arg(read.tooManySteps)
                 .arg(MacroFile::MaxSteps));
        return false;
    }
    if (!read.ok) {
        warn(this, QCoreApplication::translate("MacroEditorDialog", "Open macro"), MacroFile::invalidFileText());
        return false;
    }
    // The checks come before this point, so a file that is refused leaves the current macro in
    // place.
    clearMacro();
    appendSteps(read.steps);
    m_currentFilePath = path;
    // Has to follow appendSteps(), which marks the macro as edited when it adds a row.
    setEditing(false);
    // Said, so that a later save does not drop them unnoticed.
    if (read.dropped > 0)
        warn(this, QCoreApplication::translate("MacroEditorDialog", "Open macro"), QCoreApplication::translate("MacroEditorDialog", "%1 step(s) with unknown commands were skipped.").arg(read.dropped));
    return true;
}

void MacroEditorDialog::openMacro()
{
    if (!confirmDiscardChanges())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QCoreApplication::translate("MacroEditorDialog", "Open macro"), fileDialogStart(), fileFilter());
    if (path.isEmpty())
        return;
    FileDialogStart::remember(QStringLiteral("macro"), path);
    loadMacroFromPath(path);
}

void MacroEditorDialog::saveMacroAs()
{
    QString path = QFileDialog::getSaveFileName(this, QCoreApplication::translate("MacroEditorDialog", "Save macro"), fileDialogStart(), fileFilter());
    if (path.isEmpty())
        return;
    FileDialogStart::remember(QStringLiteral("macro"), path);
    // "Test" becomes "Test.mcx" and "test.txt" becomes "test.txt.mcx", while "TEST.MCX" stays as
    // it is.
    if (!path.endsWith(QLatin1String(".mcx"), Qt::CaseInsensitive))
        path += QStringLiteral(".mcx");
    saveMacroToPath(path);
}

void MacroEditorDialog::saveMacro()
{
    // Without a path, as after newMacro(), the user has to pick one.
    if (!m_currentFilePath.isEmpty())
        saveMacroToPath(m_currentFilePath);
    else
        saveMacroAs();
}
