#pragma once

#include "binloadcache.h"
#include "deletetargets.h"
#include "displayactions.h"

#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class PlotArea;
class PlotRebuilder;
class PlotView;
class QLabel;
class QProgressBar;
class QSerialPortInfo;
class SerialPortEnumerator;
class SerialPortSelector;
class QStandardItem;
class ProjectTreeCheckReactions;
class ProjectTreeContextMenu;
class ProjectTreeManager;
class ProjectTreeViewController;
class UpdaterController;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // ports: the serial ports the selector lists; null lists the system's ports.
    explicit MainWindow(QWidget *parent = nullptr, std::shared_ptr<const SerialPortEnumerator> ports = nullptr);
    ~MainWindow() override;

    // Opens a macro file in the macro editor and runs it (command line, desktop).
    void openAndRunMacroFile(const QString &path);

    // Decoded measurements, kept in memory and in cache files beside them.
    using CachedBinData = BinLoadCache::CachedBinData;
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress);
    bool cachedBinResult(const QString &path, BinDataLoader::Result *out);
    bool loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                BinDataLoader::Result *out) const;
    void savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                const BinDataLoader::Result &result) const;
    void pruneBinLoadCache(const QStringList &spared);
    void invalidateBinLoadCache(const QString &path);

    // Serial port selection.
    QString selectedSerialPortName() const;
    void setSelectedSerialPortName(const QString &name, bool persist);
    void refreshSerialPortSelector();
    // Gives a device workflow its port: the chosen one, else a list dialog.
    bool selectSerialPort(const QString &title, QString &port,
                          const std::function<QString(const QSerialPortInfo &)> &label,
                          QWidget *parent = nullptr);
    static QString normalizePortName(const QString &label);

    // Fixes the parameter panel's width to the table's content.
    void adjustPanelWidth();

    void setPlotAreaVisible(bool visible);
    // The curves of the checked measurement files; a call during a rebuild runs after it.
    void rebuildCheckedBinPlots();
    QColor getBinColor(const QString &binPath) const;
    PlotRebuilder *plotRebuilder() const { return m_plotRebuilder; }
    void loadDisplayActionSettings();
    void saveDisplayActionSettings();

    // Mail import hooks, filled when the mail import lands.
    void configureMailSync();
    void startMailSync(bool automatic);
    void importMailStagingOnStartup();

    // Project tree queries (read only).
    QStringList checkedBinPaths() const;
    QStringList checkedChannelFolders() const;
    int checkedChannelCount() const;
    QString getSingleCheckedChannelFolder() const;
    QStringList markedMeasurementBinPaths() const;
    QString projectRootForPath(const QString &path) const;
    QStandardItem *findItemByFolderPath(const QString &path) const;
    static bool isProjectTreeChannelItem(const QStandardItem *item);
    DeleteTargets collectDeleteTargets() const;

    // Checks the program sets itself, silently; each refreshes what it needs.
    void keepOnlyBinChecked(const QString &binPath);
    void keepOnlyChannelChecked(const QString &channelFolder);
    void uncheckAllChannels();
    bool restoreCheckedChannelByFolder(const QString &folder);
    void selectReceivedMeasurementBins(const QStringList &binPaths, bool checkChannels);
    bool checkChannelsForDevice(const QString &projectPath, const QString &deviceId, const QString &deviceName);

    // Tree view: only the checked project open, opened in slices; the status bar notice.
    void collapseInactiveProjects(const QString &projectKey);
    void expandProjectProgressively(quint64 generation, const std::shared_ptr<QList<QPersistentModelIndex>> &stack,
                                    const std::shared_ptr<int> &processed, int total);
    void updateScanToastUi();
    static int countTreeNodes(const QStandardItem *item);

    void updateSingleChannelActions();
    void clearCheckedBinAndHidePlot();

    void startUpdateCheck(bool interactive);

    // The subsystems the window wires together.
    ProjectTreeManager *projectTreeManager() const { return m_projectTreeManager; }
    ProjectTreeViewController *treeViewController() const { return m_treeViewController; }
    ProjectTreeCheckReactions *checkReactions() const { return m_checkReactions; }
    ProjectTreeContextMenu *treeContextMenu() const { return m_treeContextMenu.get(); }
    UpdaterController *updaterController() const { return m_updaterController; }
    PlotArea *plotArea() const { return m_plotArea; }
    PlotView *plotView() const;

public Q_SLOTS:
    void checkForUpdates();
    void onUpdaterError(const QString &message);
    void showAboutProgram();
    void updateProjectTree();
    void refreshProjectTreeView();
    void onProjectTreeContextMenu(const QPoint &pos);
    void onBinCheckChanged(const QString &binPath, bool checked);
    void onChannelCheckChanged(const QString &channelPath, bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUi();
    void setupSerialPortSelector();
    void setupPlotArea();
    void createPlotRebuilder();
    DisplayActions displayActions() const;
    void buildScanToast();
    void createTreeControllers();
    void connectCoreActions();
    void connectWorkflowActions();
    void startDeferredSteps();
    void showSettingsDialog();
    void switchLanguage();
    void showRestrictionsDialog();
    void openLogFolder();
    void clearPlotAndTable();
    void clearViewsAfterDeletion();

    Ui::MainWindow *m_ui = nullptr;
    // Made before the form, whose set-up builds the selector's widget.
    SerialPortSelector *m_serialPortSelector = nullptr;
    // The selector's combo, for the event filter: compared only, as the selector goes
    // before the widgets when the window is destroyed.
    const QObject *m_serialPortCombo = nullptr;
    ProjectTreeManager *m_projectTreeManager = nullptr;
    // The scan notice's flags and the tree view's slices live here.
    ProjectTreeViewController *m_treeViewController = nullptr;
    // The reactions to checks own the 150 ms plot rebuild timer and its running flag.
    ProjectTreeCheckReactions *m_checkReactions = nullptr;
    std::unique_ptr<ProjectTreeContextMenu> m_treeContextMenu;
    // Creates the Updater at the first check and holds the update-busy flag.
    UpdaterController *m_updaterController = nullptr;

    QTimer m_mailSyncTimer;
    quint64 m_lastSeenUid = 0;

    QWidget *m_scanToast = nullptr;
    QLabel *m_scanToastLabel = nullptr;
    QProgressBar *m_scanToastProgress = nullptr;

    // The plot widget's surroundings: container, scroll bars, arrow buttons, axis strip.
    PlotArea *m_plotArea = nullptr;
    PlotRebuilder *m_plotRebuilder = nullptr;


    BinLoadCache m_binLoadCache;
};

// Shows or hides the date and step labels under the plot and their strip.
void setAxisInfoVisible(Ui::MainWindow *ui, bool visible);
