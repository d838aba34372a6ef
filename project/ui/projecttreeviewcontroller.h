#pragma once

#include "projecttreemanager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class OperationGate;
class QStandardItemModel;
class QLabel;
class QProgressBar;
class QStandardItem;
class QTreeView;
class QWidget;

// Reloads the project tree into its view, keeps only the checked project open, opens it
// in slices that leave the window responsive, and drives the status bar's scan notice.
class ProjectTreeViewController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSliceBudgetMs = 14;
    static constexpr int kNoticeDelayMs = 300;

    ProjectTreeViewController(QTreeView *view, ProjectTreeManager *manager, QObject *parent = nullptr);

    // Lets view follow the manager's model: attached and reset at every rebuild (edit
    // triggers off, top-level projects open), a project opened when its scan ends. Binding
    // the same pair again does nothing.
    static void bindView(QTreeView *view, ProjectTreeManager *manager);
    static void expandTopLevelProjects(QTreeView *view, QStandardItemModel *model);

    // Reloads requested while an operation holds the gate run once after it.
    void setOperationGate(OperationGate *gate) { m_gate = gate; }

    // The notice widgets; the notice does nothing while one is missing.
    void setScanNotice(QWidget *notice, QLabel *label, QProgressBar *progress);
    // Called at the end of a reload and of a view refresh.
    void setUpdateSingleChannelActions(std::function<void()> hook) { m_updateSingleChannelActions = std::move(hook); }

    // projectTreeReady -> onProjectTreeReady, scanProgressChanged -> the notice.
    void connectToManager();
    // The refresh after a scan: over every project at once after the load's last one;
    // while more are pending, at most once a frame (or four times the last refresh's length)
    // and only over the projects that changed since the last one.
    void onProjectTreeReady();

    // Reloads the tree now, or once after the running operation. At the start the cached items
    // are built in the background and put in once the event loop runs.
    void updateProjectTree(ProjectTreeManager::CachedItems cachedItems = ProjectTreeManager::CachedItems::Now);
    void refreshProjectTreeView();
    void collapseInactiveProjects(const QString &projectKey);
    void expandProjectProgressively(quint64 generation, const std::shared_ptr<QList<QPersistentModelIndex>> &stack,
                                    const std::shared_ptr<int> &processed, int total);
    void updateScanToastUi();
    static int countTreeNodes(const QStandardItem *item);

    // Flags of the notice, set by the main window's slots.
    void setProjectLoading(bool loading);
    void setUpdateCheckRunning(bool running);
    void setScanPercent(int percent);
    // The slot of allScansFinished clears the loading flag through this.
    void onAllScansFinished() { setProjectLoading(false); }

    bool isProjectLoading() const { return m_projectLoading; }
    bool isUpdateCheckRunning() const { return m_updateCheckRunning; }
    bool isExpandingProject() const { return m_expandingProject; }
    int scanPercent() const { return m_scanPercent; }
    int expansionPercent() const { return m_expansionPercent; }
    quint64 expansionGeneration() const { return m_expansionGeneration; }

    // Time limits; the defaults are the program's, tests shorten them.
    void setSliceBudgetMs(int ms) { m_sliceBudgetMs = ms; }
    void setNoticeDelayMs(int ms) { m_noticeDelayMs = ms; }
    int sliceBudgetMs() const { return m_sliceBudgetMs; }
    int noticeDelayMs() const { return m_noticeDelayMs; }

signals:
    // One slice of an expansion has run (for tests and diagnostics).
    void expansionSliceDone(int processed, int total);

private:
    void repaint();
    void reloadNow(ProjectTreeManager::CachedItems cachedItems);
    // collapseInactiveProjects over the given top-level rows only (all of them when null).
    void collapseInactiveRows(const QString &projectKey, const QSet<int> *rows);
    void refreshChangedRows();

    QPointer<QTreeView> m_view;
    QPointer<ProjectTreeManager> m_manager;
    QPointer<QWidget> m_notice;
    QPointer<QLabel> m_noticeLabel;
    QPointer<QProgressBar> m_noticeProgress;
    std::function<void()> m_updateSingleChannelActions;
    OperationGate *m_gate = nullptr;

    bool m_projectLoading = false;
    bool m_updateCheckRunning = false;
    bool m_expandingProject = false;
    int m_scanPercent = 0;
    int m_expansionPercent = 0;
    QString m_expandingProjectName;
    quint64 m_expansionGeneration = 0;
    int m_sliceBudgetMs = kSliceBudgetMs;
    int m_noticeDelayMs = kNoticeDelayMs;
    // Since the running expansion's last slice ended: the view lays out everything opened so
    // far in that pause, so the next slice may take as long (see expandProjectProgressively).
    QElapsedTimer m_sinceSlice;
    static constexpr qint64 kMaxSliceMs = 250;
    // Projects whose scans finished since the last refresh; every project when a ready
    // came without a finished scan (cached items put in).
    QSet<int> m_changedRows;
    bool m_allRowsChanged = false;
    bool m_rowReported = false;
    bool m_refreshQueued = false;
    // A refresh also walks the tree for the action states: while scans keep arriving the next
    // waits a few times the last one's length, a frame at least.
    qint64 m_lastRefreshMs = 0;
    static constexpr qint64 kFrameMs = 16;
    static constexpr qint64 kMaxRefreshDelayMs = 250;
    // The folder-key form of the projects' stored keys, formed once per text.
    QString folderKeyOf(const QString &text);
    QHash<QString, QString> m_folderKeys;
    static constexpr qsizetype kFolderKeyMemoLimit = 200000;
};
