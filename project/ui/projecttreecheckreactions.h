#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class OperationGate;
class ProjectTreeManager;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// The refreshes of the plot and the parameter table that the reactions call.
struct TreeReactionHooks
{
    std::function<void()> updateParametersTable;
    std::function<void()> updateSingleChannelActions;
    std::function<void()> clearCheckedBinAndHidePlot;
    std::function<void()> rebuildCheckedBinPlots;
    std::function<void()> updatePlotActionStates;
    std::function<void(const QString &projectKey)> collapseInactiveProjects;
    // Project switch: hide the axis information and the plot area, clear the plot and
    // the parameter table, hide the parameters panel.
    std::function<void()> clearPlotAndTable;
};

// The main window's reactions to checks in the project tree, and the operations with
// which the program sets checks itself (always silently, refreshing what it needs).
class ProjectTreeCheckReactions : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRebuildDelayMs = 150;

    ProjectTreeCheckReactions(QTreeView *view, ProjectTreeManager *manager, TreeReactionHooks hooks,
                              QObject *parent = nullptr);

    // A plot rebuild is a user operation: it holds the gate while it runs, and one asked
    // for while another operation runs is made once after it.
    void setOperationGate(OperationGate *gate) { m_gate = gate; }

    // Connects the manager's check signals (and its scan ends, for the kept checks).
    void connectToManager();

    void onChannelCheckChanged(const QString &channelPath, bool checked);
    void onBinCheckChanged(const QString &binPath, bool checked);
    void onProjectCheckChanged(const QString &projectPath);

    void keepOnlyBinChecked(const QString &binPath);
    void keepOnlyChannelChecked(const QString &channelFolder);
    void uncheckAllChannels();
    bool restoreCheckedChannelByFolder(const QString &folder);
    void selectReceivedMeasurementBins(const QStringList &binPaths, bool checkChannels);
    bool checkChannelsForDevice(const QString &projectPath, const QString &deviceId, const QString &deviceName);

    // Unchecks every measurement file silently (first step of clearing the plot).
    void uncheckAllBins();

    bool isRebuildingPlots() const { return m_rebuildingPlots; }
    // Forgets a rebuild that is armed or waiting for the gate: after a deletion the checked
    // files it would read may be gone, and the reload decides what is shown.
    void dropPendingRebuild();
    QTimer *plotRebuildTimer() { return &m_plotRebuildTimer; }

    // Checks set while the scans of a reload still run are kept by key and set again
    // when the scans deliver fresh items; see reapplyKeptChecks.
    bool hasKeptChecks() const { return m_keepChecks; }
    // Sets the kept checks again (silently); refreshes table and plot when anything had
    // to be set again since the last refresh.
    void reapplyKeptChecks();

private:
    QStandardItemModel *treeModel() const;
    void repaint();
    void runTimedRebuild();
    void rebuildNow();
    void runRebuild();
    void rememberChecksWhileScanning();
    void forgetKeptChecks();
    bool applyKeptChecks();

    QPointer<QTreeView> m_view;
    QPointer<ProjectTreeManager> m_manager;
    TreeReactionHooks m_hooks;
    OperationGate *m_gate = nullptr;
    QTimer m_plotRebuildTimer;
    bool m_rebuildingPlots = false;
    // Raised by dropPendingRebuild; a rebuild deferred under an older value does not run.
    quint64 m_rebuildRequests = 0;

    bool m_keepChecks = false;
    bool m_keptDirty = false;
    QSet<QString> m_keptChannels; // folder keys
    QSet<QString> m_keptBins;     // file keys
};
