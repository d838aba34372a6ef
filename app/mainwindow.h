#pragma once

#include "binloadcache.h"
#include "deletetargets.h"
#include "displayactions.h"
#include "importhost.h"
#include "mailaccountsettings.h"
#include "operationgate.h"
#include "operationmarkernotice.h"
#include "receiveparameters.h"
#include "vekdevicecommands.h"
#include "vekdevicerecords.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <memory>

class MacroRunner;
class MailSyncScheduler;
class MeasurementTable;
class ParametersTableController;
class PlotArea;
class PlotRebuilder;
class PlotView;
class QLabel;
class QPrinter;
class QProgressBar;
class QSerialPortInfo;
class SerialPortEnumerator;
class SerialPortSelector;
class QStandardItem;
class ProjectTreeCheckReactions;
class ProjectTreeContextMenu;
class ProjectTreeManager;
class ProjectTreeViewController;
class Prompts;
class QtPrompts;
struct SingleChannelContext;
struct SingleChannelResult;
class UpdaterController;

namespace Ui {
class MainWindow;
}

// The hub of the program: builds the form, owns the controllers of the subsystems and wires
// them together. The named members below forward to those controllers.
class MainWindow : public QMainWindow, public ImportHost
{
    Q_OBJECT
public:
    // ports: the serial ports the selector lists; null lists the system's ports.
    explicit MainWindow(QWidget *parent = nullptr, std::shared_ptr<const SerialPortEnumerator> ports = nullptr);
    ~MainWindow() override;

    // ---- Operations: one user operation at a time; questions and notices go through prompts
    OperationGate *operationGate() override { return &m_operationGate; }
    Prompts *prompts() const;

    // ---- Application core: form, panels, settings of the display
    // Fixes the parameter panel's width to the table's content.
    void adjustPanelWidth();
    void setPlotAreaVisible(bool visible);
    void loadDisplayActionSettings();
    void saveDisplayActionSettings();
    void startUpdateCheck(bool interactive);

    // ---- Device: measurement cache (BinLoadCache)
    using CachedBinData = BinLoadCache::CachedBinData;
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress) override;
    bool cachedBinResult(const QString &path, BinDataLoader::Result *out);
    bool loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                BinDataLoader::Result *out) const;
    void savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                const BinDataLoader::Result &result) const;
    void pruneBinLoadCache(const QStringList &spared);
    void invalidateBinLoadCache(const QString &path) override;

    // ---- Device: serial port selection
    QString selectedSerialPortName() const;
    void setSelectedSerialPortName(const QString &name, bool persist);
    void refreshSerialPortSelector();
    // Gives a device workflow its port: the chosen one, else a list dialog.
    bool selectSerialPort(const QString &title, QString &port,
                          const std::function<QString(const QSerialPortInfo &)> &label,
                          QWidget *parent = nullptr);
    static QString normalizePortName(const QString &label);

    // ---- Device operations: reading the device into the project (operations/)
    bool readVekGlobals(Vek2Transport &transport, GSM_READ_DATA &record, QString &error,
                        ProgressSink &progress);
    bool readSingleChannelForRefresh(Vek2Transport &transport, quint8 address, GSM_READ_DATA &record,
                                     QString &error);
    bool readVekChannelsAndSave(Vek2Transport &transport, const QString &projectPath, const GSM_READ_DATA &record,
                                ReceiveParamsResult &result, QString &error, ProgressSink &progress);
    // projectPath: the project's folder on disk.
    ReceiveParamsResult receiveParametersWorker(const QString &port, const QString &projectPath,
                                                ProgressSink &progress);
    // The device address of the one checked channel; false with error when there is none.
    bool getSelectedChannelKennung(quint8 &address, QString &error) const;
    // The checked project's folder on disk; empty when none is checked.
    QString checkedProjectFolder() const override;
    // Commands for the one checked channel; true after a complete run.
    bool runVekZeroPointSetting();
    bool runVekReferenceComparison();
    bool runVekDeleteAlarmLowHigh();
    // Sends the edited cells of the parameter table to the one checked channel's device.
    bool runTransmitParameters();

    // ---- Plot: the curves of the checked measurement files; a call during a rebuild runs after it
    void rebuildCheckedBinPlots() override;
    // Enables, disables and unchecks the plot and file actions for the curves shown.
    void updatePlotActionStates() override;
    // What those states follow, and the states put on the actions.
    PlotActionRules::Inputs plotActionInputs() const;
    void applyPlotActionStates(const PlotActionRules::Inputs &inputs);
    QColor getBinColor(const QString &binPath) const;
    PlotRebuilder *plotRebuilder() const { return m_plotRebuilder; }
    // Scroll bars of the zoomed plot (PlotArea).
    void updatePlotScrollBars();
    void onHorizontalPlotScroll(int value);
    void onVerticalPlotScroll(int value);
    void onStackedVerticalPlotScroll(int axisIndex, int value);
    // Prints the shown plot with its curve table onto printer (no dialog); nothing without curves.
    void printPlotTo(QPrinter &printer);

    // ---- Measurement import, merge and export
    // At least two measurement files of one folder among paths.
    bool hasAppendCandidates(const QList<QString> &paths) const;
    // Merges the measurement files of each channel among paths (AppendAction).
    void appendMeasurements(const QStringList &paths);
    // Copies the measurements of paths with their companion files into a chosen folder.
    void copyMeasurementsIntoMap(const QStringList &paths);

    // ---- Device operations: device-wide commands, clock, delayed start (operations/)
    bool runVekCommandWithPreRead(VekCmd command, quint8 address, const QString &title, const QString &sendingText,
                                  const QString &successText, const QString &failureLabel);
    bool runVekClockSet();
    bool runStartMeasurementLater();
    bool runStartMeasurementLaterWithRefresh(const Vek2Transport::DelayedMeasurementParams &params);
    // Receive the stored measurement of the checked channel or of every channel. An empty port
    // asks for one; a status function makes the run unattended (texts to it, no dialogs).
    bool runReceiveMeasurementDataCurrentChannel(const QString &port, const StatusSink &status);
    bool runReceiveMeasurementDataAllChannels(const QString &port, const StatusSink &status);

    // ---- Project tree: queries (read only; ProjectTreeQueries)
    QStringList checkedBinPaths() const;
    QStringList checkedChannelFolders() const;
    int checkedChannelCount() const;
    QString getSingleCheckedChannelFolder() const;
    QStringList markedMeasurementBinPaths() const override;
    QString projectRootForPath(const QString &path) const override;
    QStandardItem *findItemByFolderPath(const QString &path) const;
    static bool isProjectTreeChannelItem(const QStandardItem *item);
    DeleteTargets collectDeleteTargets() const;

    // ---- Project tree: checks the program sets itself, silently (ProjectTreeCheckReactions)
    void keepOnlyBinChecked(const QString &binPath) override;
    void keepOnlyChannelChecked(const QString &channelFolder) override;
    void uncheckAllChannels();
    bool restoreCheckedChannelByFolder(const QString &folder) override;
    void selectReceivedMeasurementBins(const QStringList &binPaths, bool checkChannels);
    bool checkChannelsForDevice(const QString &projectPath, const QString &deviceId, const QString &deviceName);

    // ---- Project tree: view, slices of the expansion, scan notice (ProjectTreeViewController)
    void collapseInactiveProjects(const QString &projectKey);
    void expandProjectProgressively(quint64 generation, const std::shared_ptr<QList<QPersistentModelIndex>> &stack,
                                    const std::shared_ptr<int> &processed, int total);
    void updateScanToastUi();
    static int countTreeNodes(const QStandardItem *item);

    // ---- Plot and parameter table: the window's side of the tree's reactions
    void updateSingleChannelActions();
    void clearCheckedBinAndHidePlot() override;
    // Rebuilds the parameter table from the checked channels.
    void updateParametersTable();
    void setParametersTableReadOnly(bool readOnly);
    // Refreshes the plot's layout once the event loop is back, when the plot is shown.
    void schedulePlotLayoutRefresh();
    MeasurementTable *measurementTable() const { return m_measurementTable; }

    // ---- Import: the rest of what the import runs need of the window (ImportHost)
    QWidget *importDialogParent() override { return this; }
    void showStatusMessage(const QString &text, int milliseconds) override;
    QString checkedProjectKey() const override;
    QStringList getCheckedBinFiles() const override;
    QStringList getAllBinFiles() const override;
    void clearParametersTable() override;
    void setParametersPanelVisible(bool visible) override;

    // ---- Mail import: mailed measurement files into the checked project (mail/MailImporter)
    int importDownloadedVekFiles(const QStringList &files, QStringList *errors, int *updatedCount,
                                 QStringList *importedNames, QStringList *updatedNames);
    void importMailStagingOnStartup();
    QString mailStagingDirectory() const;
    // ---- Mail sync: when the mailbox is read and what follows (mail/MailSyncScheduler)
    MailAccountSettings currentMailSettings() const;
    void configureMailSync();
    void startMailSync(bool automatic);
    MailSyncScheduler *mailSyncScheduler() const { return m_mailSync.get(); }

    // ---- Macros: opens a macro file in the macro editor and runs it (command line, desktop).
    // After a complete run the program ends; otherwise the editor stays open, window-modal.
    void openAndRunMacroFile(const QString &path);
    // Runs the steps against the device on portName, reporting to editor (a macro editor, or
    // null); true when every step succeeded (MacroRunner).
    bool runMacroSteps(const QVariantList &steps, const QString &portName, QWidget *editor);
    MacroRunner *macroRunner() const { return m_macroRunner.get(); }

    // ---- The subsystems the window wires together
    ProjectTreeManager *projectTreeManager() const { return m_projectTreeManager; }
    ProjectTreeViewController *treeViewController() const { return m_treeViewController; }
    ProjectTreeCheckReactions *checkReactions() const { return m_checkReactions; }
    ProjectTreeContextMenu *treeContextMenu() const { return m_treeContextMenu.get(); }
    UpdaterController *updaterController() const { return m_updaterController; }
    PlotArea *plotArea() const { return m_plotArea; }
    PlotView *plotView() const;

public Q_SLOTS:
    // ---- Application core: updater, about box
    void checkForUpdates();
    void onUpdaterError(const QString &message);
    void showAboutProgram();

    // ---- Project tree: reload, view refresh, context menu, check reactions
    void updateProjectTree() override;
    void onProjectTreeContextMenu(const QPoint &pos);
    void onBinCheckChanged(const QString &binPath, bool checked);
    void onChannelCheckChanged(const QString &channelPath, bool checked);
    void actionMigratePyxWin_triggered();

    // ---- Import and export
    void onExportCsv();
    void actionImport_Vek_triggered();
    void onAppendMeasurements();
    void onCopyAllMeasurementsIntoMap();
    void onCopyMarkedMeasurementsIntoMap();

    // ---- Device operations
    void onReceiveParameters();
    void onTransmitParametersTriggered();
    void onZeroPointSettingTriggered();
    void onReferenceComparisonTriggered();
    void onDeleteAlarmLowHighTriggered();
    void onStartNewMeasurementTriggered();
    void onInterruptStorageTriggered();
    void onContinueStorageTriggered();
    void onVekOnTriggered();
    void onVekOffTriggered();
    void onVekClockSetTriggered();
    void onStartMeasurementLaterTriggered();
    void onReceiveMeasurementDataCurrentChannelTriggered();
    void onReceiveMeasurementDataAllChannelsTriggered();

    // ---- Plot: zoom actions; each ends with the action states updated
    void onZoomInTriggered();
    void onZoomOutTriggered();
    void onZoomBasicSettingTriggered();
    // ---- Plot: Print asks the print dialog for a printer; Copy puts one measurement on the clipboard
    void printCurrentPlot();
    void onCopy();
    // ---- Macros: the modal macro editor, whose runs go to runMacroSteps
    void onMacroEditorTriggered();
    // ---- Mail sync: the end of a sync (the scheduler's watcher)
    void onMailSyncFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // ---- Set-up (mainwindow.cpp, mainwindow_form.cpp, mainwindow_serialport.cpp, mainwindow_tree.cpp)
    void setupUi();
    void setupSerialPortSelector();
    void setupPlotArea();
    void setupParametersTable();
    void createPlotRebuilder();
    DisplayActions displayActions() const;
    PlotActions plotActions() const;
    void connectPlotActions();
    void buildScanToast();
    void createTreeControllers();
    void connectCoreActions();
    void connectWorkflowActions();
    void connectAppendActions();
    void startDeferredSteps();
    void createMailSync();

    // Macros (mainwindow_macro.cpp).
    void createMacroRunner();
    void showDeviceAfterMacroStep(const QString &projectPath, const QString &placeNumber, const QString &placeName);
    // True while a macro runs, for every device action but the runner's own calls.
    bool macroRunRefuses() const;

    void finishReceiveParameters(const QString &projectKey, const ReceiveParamsResult &result);
    SingleChannelContext singleChannelContext(const QString &title);
    bool runSingleChannelCommand(const QString &title, SingleChannelResult (*run)(const SingleChannelContext &));
    // Device-wide commands (mainwindow_devicecommands.cpp).
    VekWorkflowEnv deviceWorkflowEnv(const QString &title, bool detailedPortLabel);
    bool finishDeviceRun(VekDeviceRun run, const QString &projectKey);
    void connectDeviceCommandActions();
    // Rescans the tree and checks the received files once it is scanned.
    void showReceivedMeasurements(const QStringList &bins, bool checkChannel);

    // ---- Dialogs of the application core
    void showSettingsDialog();
    void switchLanguage();
    // The form and the texts built in code, in the language now installed.
    void retranslateTexts();
    void showRestrictionsDialog();
    void openLogFolder();

    // ---- Plot and parameter table
    void clearPlotAndTable();
    void clearViewsAfterDeletion();
    // After a reload the plot and the table follow the checks, which the reload may have dropped.
    void followChecksAfterReload();

    Ui::MainWindow *m_ui = nullptr;
    // Made before the form, whose set-up builds the selector's widget.
    SerialPortSelector *m_serialPortSelector = nullptr;
    // The selector's combo, for the event filter: compared only, as the selector goes
    // before the widgets when the window is destroyed.
    const QObject *m_serialPortCombo = nullptr;

    // Operations
    OperationGate m_operationGate;
    // The parameter reception's hold on the gate, from its start to its worker's result.
    OperationGate::Scope m_parameterReception;
    // The marker an interrupted operation of an earlier run left, read at start.
    LeftOperationMarker m_leftOperationMarker;
    std::unique_ptr<QtPrompts> m_prompts;

    // Project tree
    ProjectTreeManager *m_projectTreeManager = nullptr;
    // The scan notice's flags and the tree view's slices live here.
    ProjectTreeViewController *m_treeViewController = nullptr;
    // The reactions to checks own the 150 ms plot rebuild timer and its running flag.
    ProjectTreeCheckReactions *m_checkReactions = nullptr;
    std::unique_ptr<ProjectTreeContextMenu> m_treeContextMenu;
    QWidget *m_scanToast = nullptr;
    QLabel *m_scanToastLabel = nullptr;
    QProgressBar *m_scanToastProgress = nullptr;

    // Updater: created at the first check; the controller holds the update-busy flag.
    UpdaterController *m_updaterController = nullptr;

    // Mail sync: the watcher, the polling timer and the remembered position in the mailbox.
    std::unique_ptr<MailSyncScheduler> m_mailSync;

    // The plot widget's surroundings: container, scroll bars, arrow buttons, axis strip.
    PlotArea *m_plotArea = nullptr;
    PlotRebuilder *m_plotRebuilder = nullptr;

    // Device: measurement cache
    BinLoadCache m_binLoadCache;

    // Macros
    std::unique_ptr<MacroRunner> m_macroRunner;
    bool m_macroStepCall = false;
    // The project tree's column follows its contents from the window's first showing on.
    bool m_treeColumnFollowsContents = false;

    // Parameter table
    MeasurementTable *m_measurementTable = nullptr;
    ParametersTableController *m_parametersTable = nullptr;
};

// Shows or hides the date and step labels under the plot and their strip.
void setAxisInfoVisible(Ui::MainWindow *ui, bool visible);
