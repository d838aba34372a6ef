// The macro check, the run request and closing.
#include "macroeditordialog.h"

#include "ui_macroeditordialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// A missing key gives an invalid QVariant and so an empty string, which means absent and blank
// parameters raise the same issue.
QString paramText(const MacroCatalogue::MacroStep &step, const char *key)
{
    return step.params.value(QLatin1String(key)).toString();
}

} // namespace

// Gathers the problems instead of stopping at the first, so one step can add several lines. The
// row is zero-based: row 0 is reported as "Step 1". Which parameters are examined depends on the
// settings page in the command's catalogue definition.
QStringList MacroEditorDialog::issuesForStep(const MacroStep &step, int row) const
{
    const CommandDefinition def = commandDefinition(step.commandId);
    const QString prefix = QCoreApplication::translate("MacroEditorDialog", "Step %1 (%2): ").arg(row + 1).arg(commandTitle(step.commandId));
    QStringList issues;
    // The messages arrive here through a variable, which Qt's string extraction cannot follow;
    // QT_TRANSLATE_NOOP at each call marks the literal, and the context there must match the one
    // used here.
    auto add = [&](const char *problem) { issues.append(prefix + QCoreApplication::translate("MacroEditorDialog", problem)); };

    // A channel is demanded only when the command works per channel and the step does not address
    // all channels.
    if (!def.onceForDevice && !def.allChannelsOnly && !step.allChannels && step.channel.trimmed().isEmpty())
        add(QT_TRANSLATE_NOOP("MacroEditorDialog", "channel is not selected."));
    if (def.settingsPage == ParametersPageIndex) {
        if (paramText(step, "code").trimmed().isEmpty())
            add(QT_TRANSLATE_NOOP("MacroEditorDialog", "channel code is empty."));
        if (paramText(step, "name").trimmed().isEmpty())
            add(QT_TRANSLATE_NOOP("MacroEditorDialog", "parameter name is empty."));
    }
    if (def.settingsPage == SchedulePageIndex) {
        const QDateTime start = QDateTime::fromString(paramText(step, "start"), Qt::ISODate);
        const QDateTime stop = QDateTime::fromString(paramText(step, "stop"), Qt::ISODate);
        // The order checks run only on two valid times, so a blank or malformed value gives this
        // one issue.
        if (!start.isValid() || !stop.isValid()) {
            add(QT_TRANSLATE_NOOP("MacroEditorDialog", "start or stop time is invalid."));
        } else {
            const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
            // Both comparisons are strict and independent. With the clock, start and stop all at
            // 10:00:00, the start passes but the stop is reported; with the clock at 10:00:01,
            // both are.
            if (start < now)
                add(QT_TRANSLATE_NOOP("MacroEditorDialog", "start time must be in the future."));
            if (!(start < stop))
                add(QT_TRANSLATE_NOOP("MacroEditorDialog", "stop time must be later than start time."));
        }
    }
    if (def.settingsPage == FirmwarePageIndex) {
        const QString path = paramText(step, "firmwarePath").trimmed();
        if (path.isEmpty())
            add(QT_TRANSLATE_NOOP("MacroEditorDialog", "firmware path is empty."));
        else if (!QFileInfo::exists(path))
            add(QT_TRANSLATE_NOOP("MacroEditorDialog", "firmware file does not exist."));
    }
    return issues;
}

void MacroEditorDialog::forgetCheckResult()
{
    m_ui->issuesList->clear();
    m_ui->issuesList->addItem(QCoreApplication::translate("MacroEditorDialog", "No macro check has been run yet."));
    QLabel *label = m_ui->statusLabel;
    label->setObjectName(QStringLiteral("statusLabel"));
    label->setText(QCoreApplication::translate("MacroEditorDialog", "Ready"));
    // Qt does not match style sheet rules again when an object name changes, so the label is
    // repolished after the name is set.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

bool MacroEditorDialog::checkMacro(bool showMessage)
{
    // Writes pending panel edits into the stored step first; otherwise the check, and a run that
    // follows it, would use the old values.
    syncCurrentStepFromSettings();
    QListWidget *issuesList = m_ui->issuesList;
    issuesList->clear();
    QStringList issues;
    QListWidget *list = m_ui->sequenceList;
    if (list->count() == 0)
        issues.append(QCoreApplication::translate("MacroEditorDialog", "Macro sequence is empty."));
    // The list holds the order and the hash holds the steps, joined by the id in each item.
    for (int row = 0; row < list->count(); ++row)
        issues += issuesForStep(m_stepsById.value(list->item(row)->data(StepIdRole).toInt()), row);
    refreshSequenceRows();
    if (!issues.isEmpty()) {
        issuesList->addItems(issues);
        // Counts problems, not steps: one step lacking both code and name shows 2.
        setRunStatus(QCoreApplication::translate("MacroEditorDialog", "%1 issue(s)").arg(issues.size()), true);
        return false;
    }
    issuesList->addItem(QCoreApplication::translate("MacroEditorDialog", "No issues found."));
    setRunStatus(QCoreApplication::translate("MacroEditorDialog", "Ready"), false);
    // The flag affects success only; a failed check reports through the panel and status.
    if (showMessage) {
        QMessageBox box(QMessageBox::Information, QCoreApplication::translate("MacroEditorDialog", "Check macro"),
                        QCoreApplication::translate("MacroEditorDialog", "No issues found. The macro is ready to run."), QMessageBox::Ok, this);
        box.exec();
    }
    return true;
}

void MacroEditorDialog::runMacro()
{
    runLoadedMacro();
}

void MacroEditorDialog::runLoadedMacro()
{
    // The runner pumps events, so a second request can arrive while the first is still inside the
    // emit below.
    if (m_running)
        return;
    const int old = m_runningStepRow;
    // Reset before the background is applied, so the old row no longer counts as running; old is
    // -1 when no row was marked.
    m_runningStepRow = -1;
    applySequenceRowBackground(old);
    if (!checkMacro(false))
        return;
    const QString port = selectedPortName();
    if (port.isEmpty()) {
        setRunStatus(QCoreApplication::translate("MacroEditorDialog", "Select COM port."), true);
        return;
    }
    QListWidget *list = m_ui->sequenceList;
    QVariantList steps;
    steps.reserve(list->count());
    // Listeners get the steps as variant maps in list order, not references into the editor's own
    // storage.
    for (int row = 0; row < list->count(); ++row)
        steps.append(stepToObject(m_stepsById.value(list->item(row)->data(StepIdRole).toInt())));
    setRunStatus(QCoreApplication::translate("MacroEditorDialog", "Running..."), false);
    // The runner pumps events while it works: nothing may change the macro under it.
    setRunLocked(true);
    // The lock spans the run only with directly connected listeners; a queued one would start
    // after the unlock.
    emit runRequested(steps, port, this);
    setRunLocked(false);
}

void MacroEditorDialog::setRunLocked(bool locked)
{
    m_running = locked;
    Ui_MacroEditorDialog &ui = *m_ui;
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(!locked);
    // Must follow the loop, which enables actions without regard to whether a port exists.
    if (!locked)
        m_runAction->setEnabled(ui.portCombo->count() > 0);
    for (QWidget *w : {static_cast<QWidget *>(ui.portCombo), static_cast<QWidget *>(ui.refreshPortsButton),
                       static_cast<QWidget *>(ui.availableTree), static_cast<QWidget *>(ui.searchEdit),
                       static_cast<QWidget *>(ui.sequenceList), static_cast<QWidget *>(ui.settingsStack),
                       static_cast<QWidget *>(ui.allChannelsCheck), static_cast<QWidget *>(ui.channelCombo)})
        w->setEnabled(!locked);
    if (!locked) {
        // Undoes the blanket enabling above when the port list is empty.
        ui.portCombo->setEnabled(ui.portCombo->count() > 0);
        // The channel widgets follow the loaded step again.
        if (const MacroStep *step = currentStep()) {
            const CommandDefinition def = commandDefinition(step->commandId);
            ui.channelCombo->setEnabled(!def.onceForDevice && !def.allChannelsOnly && !ui.allChannelsCheck->isChecked());
        } else {
            ui.channelCombo->setEnabled(false);
        }
    }
}

void MacroEditorDialog::closeEvent(QCloseEvent *event)
{
    // A run is still on the call stack here and was given this dialog as parent, so closing is
    // refused without asking.
    if (m_running) {
        event->ignore();
        return;
    }
    // The discard question is reached only in editing mode; a refusal keeps the dialog open.
    if (!m_editing || confirmDiscardChanges())
        event->accept();
    else
        event->ignore();
}
