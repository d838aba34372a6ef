#pragma once

#include "deletetargets.h"
#include "treedeletionhooks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class ProjectTreeManager;
class QProgressDialog;
class QTreeView;
class QWidget;

// The two deletion runs of the project tree's context menu. Each is one synchronous
// call on the GUI thread behind an application-modal progress dialog.
class TreeDeletionRunner
{
    // Its texts are the main window's: the runs are the main window's context-menu operations.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    struct Outcome
    {
        bool ran = false;          // false when the question was not answered with Yes
        bool allSucceeded = true;
        int total = 0;             // the estimate the progress range was built from
        int processed = 0;
    };

    TreeDeletionRunner(QWidget *window, ProjectTreeManager *manager, TreeDeletionHooks hooks);

    // The view of the tree: it does not paint while a run keeps the model's signals
    // blocked, since scan results that arrive meanwhile change the model unannounced.
    void setTreeView(QTreeView *view) { m_view = view; }

    // "Delete marked measurement": projectKey names the project under the pointer.
    Outcome deleteMarked(const QString &projectKey, const DeleteTargets &targets);
    // "Delete all measurement": removes what the project layout holds in the project's folder.
    Outcome deleteAll(const QString &projectKey);

    // 0 for a missing entry, 1 for a file or link, 1 plus the content for a folder.
    static int countEntriesForDelete(const QFileInfo &entry);
    // Removes a file, link or folder with its content, one progress step per entry.
    static bool deleteEntryWithProgress(const QFileInfo &entry, QProgressDialog &progress, int &processed,
                                        const QString &stepLabel);
    void updateDeleteMarkedMarker(const QString &projectKey, int processed, int total);

    // Root, home, a folder above home or a standard user folder: never emptied.
    static bool isGeneralFolder(const QString &path);

private:
    struct LayoutEntry
    {
        QFileInfo top;                 // the entry directly in the project folder
        QList<QFileInfo> files;        // layout files, in removal order
        QList<QFileInfo> folders;      // folders removed when empty, deepest first
    };

    QProgressDialog *openProgress();
    void finish(QProgressDialog *progress);
    QString realPathOf(const QString &key, const DeleteTargets &targets) const;
    QList<LayoutEntry> planLayout(const QString &projectFolder) const;
    bool removeLayoutEntry(const LayoutEntry &entry, QProgressDialog &progress, int &processed, bool &kept);

    void beginRun();

    QWidget *m_window;
    QTreeView *m_view = nullptr;
    ProjectTreeManager *m_manager;
    TreeDeletionHooks m_hooks;
};
