// The step settings panel: loading the current step into the widgets and writing edits back.
#include "macroeditordialog.h"

#include "macroeditorstyle.h"
#include "ui_macroeditordialog.h"

#include <QButtonGroup>
#include <QFileDialog>

namespace {

// True when the command leaves no choice of channel; the scope widgets are then locked and the
// step is stored for all channels.
bool fixedScope(const MacroCatalogue::CommandDefinition &def)
{
    return def.onceForDevice || def.allChannelsOnly;
}

// Pairs a key in the step's parameters with a line edit of the form. The member pointer names the
// field without a form instance, which lets the table below be constexpr.
struct TextField
{
    const char *key;
    QLineEdit *Ui_MacroEditorDialog::*edit;
};

// Loading and storing both walk this table, so a key cannot be read from one field and written
// from another. paramModeCombo fits in here because the form creates it as a QLineEdit.
constexpr TextField kTextFields[] = {
    {"code", &Ui_MacroEditorDialog::paramCodeEdit},
    {"name", &Ui_MacroEditorDialog::paramNameEdit},
    {"mode", &Ui_MacroEditorDialog::paramModeCombo},
    {"resolution", &Ui_MacroEditorDialog::paramResolutionEdit},
    {"average", &Ui_MacroEditorDialog::paramAverageEdit},
    {"upperTarget", &Ui_MacroEditorDialog::paramUpperTargetEdit},
    {"lowerTarget", &Ui_MacroEditorDialog::paramLowerTargetEdit},
    {"upperAlarm", &Ui_MacroEditorDialog::paramUpperAlarmEdit},
    {"lowerAlarm", &Ui_MacroEditorDialog::paramLowerAlarmEdit},
};

} // namespace

void MacroEditorDialog::setStartWarningVisible(bool visible)
{
    m_ui->startWarningWidget->setVisible(visible);
}

// Shows the current step, or the empty state with m_loadedStepId at 0. Edits still pending in the
// panel are dropped by the reset below, so syncCurrentStepFromSettings() has to run before a
// change of step.
void MacroEditorDialog::updateSettingsPanel()
{
    m_panelEdited = false;
    if (const MacroStep *step = currentStep()) {
        m_loadedStepId = step->id;
        loadStepToSettings(*step);
        return;
    }
    Ui_MacroEditorDialog &ui = *m_ui;
    // While this is set, change signals from the widgets filled below are not taken for user edits
    // by settingsEdited().
    m_updatingSettings = true;
    m_loadedStepId = 0;
    ui.stepTitleLabel->setText(QCoreApplication::translate("MacroEditorDialog", "No command selected"));
    ui.stepHintLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Select a step in the macro sequence."));
    ui.allChannelsCheck->setChecked(true);
    ui.channelCombo->setEnabled(false);
    setStartWarningVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(ui.channelSectionLabel), static_cast<QWidget *>(ui.channelSeparator),
                       static_cast<QWidget *>(ui.allChannelsCheck), static_cast<QWidget *>(ui.allChannelsTextLabel),
                       static_cast<QWidget *>(ui.channelCombo), static_cast<QWidget *>(ui.settingsStack)})
        w->hide();
    ui.settingsStack->setCurrentIndex(0);
    m_updatingSettings = false;
}

void MacroEditorDialog::loadStepToSettings(const MacroStep &step)
{
    Ui_MacroEditorDialog &ui = *m_ui;
    const CommandDefinition def = commandDefinition(step.commandId);
    const bool fixed = fixedScope(def);
    m_updatingSettings = true;

    ui.stepTitleLabel->setText(commandTitle(def.id));
    if (def.onceForDevice)
        ui.stepHintLabel->setText(QCoreApplication::translate("MacroEditorDialog", "This command is executed once for the device."));
    else if (def.allChannelsOnly)
        ui.stepHintLabel->setText(QCoreApplication::translate("MacroEditorDialog", "This command always applies to all channels."));
    else
        ui.stepHintLabel->setText(QCoreApplication::translate("MacroEditorDialog", "Choose whether this command applies to all channels or one channel."));

    for (QWidget *w : {static_cast<QWidget *>(ui.channelSectionLabel), static_cast<QWidget *>(ui.channelSeparator),
                       static_cast<QWidget *>(ui.allChannelsCheck), static_cast<QWidget *>(ui.allChannelsTextLabel),
                       static_cast<QWidget *>(ui.channelCombo), static_cast<QWidget *>(ui.settingsStack)})
        w->show();

    ui.allChannelsCheck->setChecked(fixed ? true : step.allChannels);
    const QString channel = step.channel.trimmed();
    // An index of -1 shows no channel, as the step applies to all of them.
    if (fixed || ui.allChannelsCheck->isChecked()) {
        ui.channelCombo->setCurrentIndex(-1);
    } else if (channel.isEmpty()) {
        ui.channelCombo->setCurrentIndex(0);
    } else {
        // A channel that the combo does not list, for example from a loaded file, is added to it;
        // otherwise the step's channel could not be shown and a later edit would store a different
        // one.
        int index = ui.channelCombo->findText(channel, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {
            ui.channelCombo->addItem(MacroEditorStyle::makeChannelIcon(QColor(QStringLiteral("#3b9fea"))), channel);
            index = ui.channelCombo->count() - 1;
        }
        ui.channelCombo->setCurrentIndex(index);
    }
    ui.channelCombo->setEnabled(!fixed && !ui.allChannelsCheck->isChecked());

    ui.allChannelsCheck->setEnabled(true);
    if (fixed) {
        ui.allChannelsCheck->setChecked(true);
        ui.allChannelsCheck->setIcon(MacroEditorStyle::makeSwitchIcon(true, true));
        ui.allChannelsTextLabel->setEnabled(false);
        // The switch stays enabled, so mouse and focus are blocked to keep the user from toggling
        // it.
        ui.allChannelsCheck->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        ui.allChannelsCheck->setFocusPolicy(Qt::NoFocus);
        ui.channelCombo->setEnabled(false);
    } else {
        // The same widgets serve every step, so what an earlier fixed command locked has to be
        // unlocked again.
        ui.allChannelsCheck->setIcon(MacroEditorStyle::makeSwitchIcon(ui.allChannelsCheck->isChecked(), false));
        ui.allChannelsTextLabel->setEnabled(true);
        ui.allChannelsCheck->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        ui.allChannelsCheck->setFocusPolicy(Qt::StrongFocus);
    }

    const int page = def.settingsPage;
    // With the form's five pages, a page number of 7 shows page 4. The branches below compare the
    // number before clamping, so such a page loads no fields.
    ui.settingsStack->setCurrentIndex(qBound(0, page, ui.settingsStack->count() - 1));
    const QVariantMap &params = step.params;
    if (page == NoParametersPageIndex) {
        ui.genericTextLabel->setText(QCoreApplication::translate("MacroEditorDialog", "No additional parameters are required for this command."));
    } else if (page == ParametersPageIndex) {
        for (const TextField &field : kTextFields)
            (ui.*field.edit)->setText(params.value(QLatin1String(field.key)).toString());
        ui.paramStorageModeCombo->setCurrentText(
            params.value(QStringLiteral("storageMode"), QCoreApplication::translate("MacroEditorDialog", "Standard")).toString());
        ui.paramTargetSavingCombo->setCurrentText(params.value(QStringLiteral("targetSaving"), QCoreApplication::translate("MacroEditorDialog", "No")).toString());
    } else if (page == SchedulePageIndex) {
        // One reading of the clock serves both defaults: with neither time stored, a step opened
        // at 10:00 shows 10:00 to 11:00.
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime start = QDateTime::fromString(params.value(QStringLiteral("start")).toString(), Qt::ISODate);
        if (!start.isValid())
            start = now;
        QDateTime stop = QDateTime::fromString(params.value(QStringLiteral("stop")).toString(), Qt::ISODate);
        if (!stop.isValid())
            stop = now.addSecs(3600);
        ui.startDateTimeEdit->setDateTime(start);
        ui.stopDateTimeEdit->setDateTime(stop);
        setStartWarningVisible(ui.startDateTimeEdit->dateTime() < QDateTime::currentDateTime());
        // button() gives null for an id without a button, hence the check; a missing value counts
        // as 0.
        if (QAbstractButton *button = m_repeatGroup->button(params.value(QStringLiteral("repeat"), 0).toInt()))
            button->setChecked(true);
    } else {
        setStartWarningVisible(false);
        if (page == FirmwarePageIndex)
            ui.firmwarePathEdit->setText(params.value(QStringLiteral("firmwarePath")).toString());
    }
    m_updatingSettings = false;
}

// Writes the panel into the step it was loaded from, which may no longer be the current one.
// Without an edit nothing is written: a schedule step lacking a start time shows the present time
// as a default, and merely visiting it must not store that.
void MacroEditorDialog::syncCurrentStepFromSettings()
{
    if (m_updatingSettings || m_loadedStepId == 0 || !m_panelEdited)
        return;
    // The step may have been deleted since it was loaded.
    const auto it = m_stepsById.find(m_loadedStepId);
    if (it == m_stepsById.end())
        return;
    Ui_MacroEditorDialog &ui = *m_ui;
    MacroStep &step = it.value();
    const CommandDefinition def = commandDefinition(step.commandId);
    if (fixedScope(def)) {
        step.allChannels = true;
        step.channel = QString();
    } else {
        step.allChannels = ui.allChannelsCheck->isChecked();
        step.channel = step.allChannels ? QString() : ui.channelCombo->currentText().trimmed();
    }
    QVariantMap &params = step.params;
    // Just the keys of the command's own page are written; other parameters of the step are kept.
    switch (def.settingsPage) {
    case ParametersPageIndex:
        for (const TextField &field : kTextFields)
            params.insert(QLatin1String(field.key), (ui.*field.edit)->text().trimmed());
        params.insert(QStringLiteral("storageMode"), ui.paramStorageModeCombo->currentText());
        params.insert(QStringLiteral("targetSaving"), ui.paramTargetSavingCombo->currentText());
        break;
    case SchedulePageIndex:
        params.insert(QStringLiteral("start"), ui.startDateTimeEdit->dateTime().toString(Qt::ISODate));
        params.insert(QStringLiteral("stop"), ui.stopDateTimeEdit->dateTime().toString(Qt::ISODate));
        params.insert(QStringLiteral("repeat"), qint32(m_repeatGroup->checkedId()));
        break;
    case FirmwarePageIndex:
        params.insert(QStringLiteral("firmwarePath"), ui.firmwarePathEdit->text().trimmed());
        break;
    default:
        break;
    }
}

void MacroEditorDialog::settingsEdited()
{
    // Values that loading a step sets are no edits: selecting a step never marks the macro.
    if (m_updatingSettings)
        return;
    // Set before the sync, which returns early without it.
    m_panelEdited = true;
    syncCurrentStepFromSettings();
    refreshSequenceRows();
    setEditing(true);
}

// Adapts icon and channel combo to the new scope, then stores it. Switching to a single channel
// with nothing chosen picks the first entry; switching back clears the choice. Storing comes last
// so that it sees the final combo state.
void MacroEditorDialog::channelScopeToggled(bool checked)
{
    Ui_MacroEditorDialog &ui = *m_ui;
    const MacroStep *step = currentStep();
    bool greyed = false;
    bool comboEnabled = false;
    if (step) {
        greyed = fixedScope(commandDefinition(step->commandId));
        comboEnabled = !greyed && !checked;
    }
    ui.allChannelsCheck->setIcon(MacroEditorStyle::makeSwitchIcon(ui.allChannelsCheck->isChecked(), greyed));
    ui.channelCombo->setEnabled(comboEnabled);
    if (comboEnabled) {
        if (ui.channelCombo->currentIndex() < 0)
            ui.channelCombo->setCurrentIndex(0);
    } else {
        ui.channelCombo->setCurrentIndex(-1);
    }
    settingsEdited();
}

// Affects just the warning; the step itself is stored through settingsEdited().
void MacroEditorDialog::startDateChanged()
{
    setStartWarningVisible(m_ui->startDateTimeEdit->dateTime() < QDateTime::currentDateTime());
}

void MacroEditorDialog::chooseFirmwareFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QCoreApplication::translate("MacroEditorDialog", "Select firmware file"), m_ui->firmwarePathEdit->text(),
                                                      QCoreApplication::translate("MacroEditorDialog", "Firmware files (*.bin *.hex *.vek);;All files (*.*)"));
    // A cancelled dialog returns an empty path, which must not wipe the one entered before.
    if (!path.isEmpty())
        m_ui->firmwarePathEdit->setText(path);
}
