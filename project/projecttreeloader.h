#pragma once

#include "scannode.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class ProjectListReader;
class QObject;
class QStandardItem;
class QStandardItemModel;
class QThreadPool;

namespace TreeCacheLoad {
struct LoadedTreeCache;
}

// Rebuilds the project tree from the project list and the tree cache, and puts in the cached
// items that a load builds in the background.
class ProjectTreeLoader
{
public:
    // What the loader works on: the tree's model and the state of its loads and scans.
    class Tree
    {
    public:
        virtual QStandardItemModel *treeModel() const = 0;
        virtual QStandardItem *checkedProject() const = 0;
        virtual void setCheckedProject(QStandardItem *project) = 0;
        // The folder key of the project the next load checks again.
        virtual QString rememberedProjectKey() const = 0;
        virtual void setRememberedProjectKey(const QString &key) = 0;
        // Forgets what the last load's scans delivered.
        virtual void clearDeliveries() = 0;
        // Takes the listed projects' keys; returns the new load's generation.
        virtual qint64 beginGeneration(QSet<QString> projectKeys) = 0;
        virtual const QSet<QString> &projectKeys() const = 0;
        virtual void startScans(const QList<ProjectScanJob> &jobs, qint64 generation) = 0;
        // True when the scan of the project in row has delivered everything (or there is none).
        virtual bool scanFinished(int row) const = 0;
        // Puts the cached rows into the project in row, after what its scan delivered.
        virtual void addCachedRowsAt(int row, QStandardItem *project, const QList<QStandardItem *> &rows) = 0;
        // The tree cache as read, and its serialised members.
        virtual QJsonObject &treeCache() = 0;
        virtual QHash<QString, QByteArray> &treeCacheMembers() = 0;
        virtual void applyTreeCacheUpdates() = 0;
        virtual void flushTreeCache() = 0;
        // The file holds what the finished scans stored: no write is due for them.
        virtual void dropTreeCacheWrite() = 0;
        // Writes what the finished scans left unwritten while the cache was still being read.
        virtual void catchUpTreeCacheWrite() = 0;
        // The cached nodes of each project that the cache filled, as the load counted them.
        virtual void setCachedNodeCounts(const QHash<QString, int> &counts) = 0;
        virtual void startProgress(int scans, qint64 total) = 0;
        virtual void raiseProgressTotal(qint64 total) = 0;
        // True when deliver was put off until the running operation ends.
        virtual bool deferDelivery(std::function<void()> deliver) = 0;
        virtual void connectItemChanged() = 0;
        virtual void disconnectItemChanged() = 0;
        // Tells the views: the model was rebuilt, cached items arrived, every scan has finished.
        virtual void announceRebuilt() = 0;
        virtual void announceReady() = 0;
        virtual void announceScansFinished() = 0;

    protected:
        ~Tree() = default;
    };

    // context owns the watchers of background reads; they report on its thread.
    ProjectTreeLoader(Tree &tree, ProjectListReader &reader, QObject *context);
    ~ProjectTreeLoader();
    ProjectTreeLoader(const ProjectTreeLoader &) = delete;
    ProjectTreeLoader &operator=(const ProjectTreeLoader &) = delete;

    // Rebuilds the tree and starts one scan per project; with cachedInBackground the cached
    // items are built off the GUI thread and put in once the event loop runs.
    void load(bool cachedInBackground);
    // True while the current load's cached items are still being built.
    bool cachedItemsPending() const { return bool(m_pendingCache); }
    // Puts the background load's cached items into the tree, waiting for them when needed;
    // projects whose scan has finished keep the scan's items, the others keep the scanned
    // rows they have and get the cached ones besides.
    void applyPendingTreeCache();
    // Waits for a pending cache and keeps its content for the next write, without its items.
    void dropPendingTreeCache();

private:
    struct PendingTreeCache;
    using CachedRows = QList<std::pair<QStandardItem *, QList<QStandardItem *>>>;

    void rememberCheckedProject();
    void clearModel();
    void buildFallbackTree(const QJsonArray &list);
    TreeCacheLoad::LoadedTreeCache readTreeCache(bool inBackground);
    void startBackgroundRead();
    QList<QStandardItem *> cachedItemsOf(const QString &key, TreeCacheLoad::LoadedTreeCache &loaded) const;
    void putInRows(const QList<ProjectScanJob> &jobs, QList<QStandardItem *> rows,
                   TreeCacheLoad::LoadedTreeCache &loaded);
    void checkDefaultProject();
    void showTree();
    // counts: the cached nodes of each listed project, as the load read them.
    void startProgress(const QList<ProjectScanJob> &jobs, const QHash<QString, int> &counts);
    // The pending cache's content under what the finished scans stored; its items are the caller's.
    TreeCacheLoad::LoadedTreeCache takePendingTreeCache();
    bool addPendingRows(QHash<QString, QList<QStandardItem *>> &items);
    void raiseEstimate(const QHash<QString, int> &counts);

    Tree &m_tree;
    ProjectListReader &m_reader;
    QObject *m_context;
    // The cache of a load that builds its items in the background, until they are in.
    std::shared_ptr<PendingTreeCache> m_pendingCache;
    // One thread that reads the cache: the scans may hold every thread of the global pool.
    QThreadPool *m_cacheReader = nullptr;
};
