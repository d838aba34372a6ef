#pragma once

// The macro editor: the command tree, the macro sequence, the step settings panel and the
// port choice; a run is handed to whoever listens to runRequested.

#include "macrocatalogue.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QDateTime>
#include <QVariantList>

#include <functional>

class QButtonGroup;
class QListWidgetItem;
class QTreeWidgetItem;
class Ui_MacroEditorDialog;

class MacroEditorDialog : public QDialog
{
    Q_OBJECT
public:
    using CommandDefinition = MacroCatalogue::CommandDefinition;
    using MacroStep = MacroCatalogue::MacroStep;

    static constexpr int CommandIdRole = Qt::UserRole + 1;
    static constexpr int StepIdRole = Qt::UserRole + 2;

    // Pages of the settings stack, by the catalogue's settings page.
    static constexpr int NoStepPageIndex = 0;
    static constexpr int NoParametersPageIndex = 1;
    static constexpr int ParametersPageIndex = 2;
    static constexpr int SchedulePageIndex = 3;
    static constexpr int FirmwarePageIndex = 4;

    // One serial port as the port list shows it.
    struct PortEntry
    {
        QString portName;
        QString description;
        QString manufacturer;
    };
    using PortLister = std::function<QList<PortEntry>()>;
    // The ports of the system; tests replace it (pseudo-terminals are never listed).
    static void setPortLister(PortLister lister);
    static QList<PortEntry> systemPorts();

    explicit MacroEditorDialog(QWidget *parent = nullptr);
    ~MacroEditorDialog() override;

    QString selectedPortName() const;
    // The port chosen in the main window: listed when the system's list lacks it (pseudo-
    // terminals, by-id links) and made current now; later choices are the editor's own.
    void setPreferredPort(const QString &portName);
    void setRunStatus(const QString &text, bool issue);

    MacroStep *currentStep();
    const MacroStep *currentStep() const;
    class QListWidgetItem *currentSequenceItem() const;
    // Inserts a step of the command, or a copy of copyFrom, at row (appends when out of range).
    void addCommandToSequence(const QString &commandId, int row, const MacroStep *copyFrom);
    void refreshSequenceRows();
    void applySequenceRowBackground(int row);
    void setRunningStep(int row);
    void finishRunningSteps(int row);
    void clearRunningSteps();
    void deleteCurrentStep();
    void moveCurrentStep(int delta);
    void duplicateCurrentStep();
    void clearMacro();
    int runningStepRow() const { return m_runningStepRow; }

    // Problems of one step, each after its "Step %1 (%2): " prefix; row only feeds the prefix.
    QStringList issuesForStep(const MacroStep &step, int row) const;
    bool checkMacro(bool showMessage);
    // The issues panel as before any check: a check's result belongs to the macro it checked.
    void forgetCheckResult();
    void runLoadedMacro();
    // The clock of the start-time rule; tests set their own.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // File commands: write or replace the macro, with their boxes; the path and the modified
    // flag change only on success.
    bool saveMacroToPath(const QString &path);
    bool loadMacroFromPath(const QString &path);
    bool confirmDiscardChanges();

    bool isEditing() const { return m_editing; }
    QString currentFilePath() const { return m_currentFilePath; }

    static CommandDefinition commandDefinition(const QString &id) { return MacroCatalogue::lookup(id); }
    static QString commandTitle(const QString &id) { return MacroCatalogue::commandTitle(id); }
    static QString categoryTitle(const QString &category) { return MacroCatalogue::categoryTitle(category); }
    static QVariantMap stepToObject(const MacroStep &step) { return MacroCatalogue::stepToObject(step); }
    static MacroStep stepFromObject(const QVariantMap &map, bool *ok = nullptr)
    {
        return MacroCatalogue::stepFromObject(map, ok);
    }

public Q_SLOTS:
    void refreshAvailableFilter();
    void refreshSerialPorts();
    void updatePortControlWidth();
    void updateSettingsPanel();
    void syncCurrentStepFromSettings();
    void setStartWarningVisible(bool visible);
    void setEditing(bool editing);
    void updateCommandButtons();
    void newMacro();
    void runMacro();
    void openMacro();
    void saveMacro();
    void saveMacroAs();

Q_SIGNALS:
    void runRequested(const QVariantList &steps, const QString &portName, QWidget *dialogParent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Where a drag comes from (Qt knows it only while a real drag runs).
    virtual QObject *dragSource(const class QDropEvent *event) const;
    void closeEvent(QCloseEvent *event) override;
    void setCurrentFilePath(const QString &path) { m_currentFilePath = path; }
    // Puts a finished step (with its id) at row and makes it current; no catalogue check.
    void insertStep(const MacroStep &step, int row);
    // Adds steps at the end under new ids, building the rows once.
    void appendSteps(const QList<MacroStep> &steps);

private:
    void setupCommands();
    void setupUi();
    void setupToolbarLayout();
    void setupPanels();
    void setupStepControls();
    void setupToolbarActions();
    void setupCommandLists();
    void setupParameterFields();
    void addPanelHeader(QWidget *panel, class QVBoxLayout *panelLayout, class QLabel *title,
                        class QHBoxLayout *headerLayout, class QLabel *status);
    class QToolButton *addToolButton(class QAction *action, Qt::ToolButtonStyle style, int width);
    void fillCommandTree();
    void connectSignals();
    void loadStepToSettings(const MacroStep &step);
    void settingsEdited();
    void channelScopeToggled(bool checked);
    void startDateChanged();
    void chooseFirmwareFile();
    void centre();
    void moveCurrentStepTo(int target);
    void setRunLocked(bool locked);
    QString fileDialogStart() const;
    QWidget *buildRowWidget(int row, const MacroStep &step, bool hasIssues, const QString &text);

    Ui_MacroEditorDialog *m_ui = nullptr;
    QList<CommandDefinition> m_commands;
    QHash<QString, CommandDefinition> m_commandsById;
    QHash<int, MacroStep> m_stepsById;
    int m_nextStepId = 1;
    int m_loadedStepId = 0;
    int m_runningStepRow = -1;
    bool m_updatingSettings = false;
    // Whether the panel holds an edit of the loaded step: only edits are written back, so that
    // showing a step never rewrites values it could not show as they are.
    bool m_panelEdited = false;
    bool m_editing = false;
    QString m_currentFilePath;
    QString m_preferredPort;
    bool m_preferredPortPending = false;
    QButtonGroup *m_repeatGroup = nullptr;
    QList<QAction *> m_actions;
    QList<class QToolButton *> m_toolButtons;
    class QAction *m_runAction = nullptr;
    std::function<QDateTime()> m_clock;
    bool m_running = false;
};
