#pragma once

#include "colormap.h"
#include "projectlistreader.h"
#include "projecttreeloader.h"
#include "scannode.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QStandardItem;
class QTimer;
class QStandardItemModel;
class OperationGate;
class Prompts;

struct ScanDeliveryGate;

// Owns the project tree's model: projects, folders, channel folders and measurement files.
class ProjectTreeManager : public QObject, private ProjectTreeLoader::Tree
{
    Q_OBJECT
public:
    // What the items carry. The folder key (lower case) is for comparing only; the
    // real path is what touches the disk.
    enum ItemRole {
        BinPathRole = Qt::UserRole,         // measurement files: absolute path as listed
        FolderKeyRole = Qt::UserRole + 1,   // projects, folders, channels: the folder key
        ColorRole = Qt::UserRole + 1,       // measurement files: the curve colour (QColor)
        RealPathRole = Qt::UserRole + 2,    // every item but the placeholder: the path on disk
    };

    using ProgressCallback = std::function<void(int)>;
    using NodeCallback = std::function<void(const ScanNode &)>;
    using CancelFlag = std::shared_ptr<std::atomic_bool>;

    explicit ProjectTreeManager(QObject *parent = nullptr);
    ~ProjectTreeManager() override;

    QStandardItemModel *model() const { return m_treeModel; }

    // The checked project's folder key; empty when no project is checked.
    QString getCheckedProjectPath() const;
    // Forgets the checked project; the next load checks the remembered one again.
    void clearSelectionState();

    // A new item with its whole subtree; the caller takes ownership.
    static QStandardItem *materializeNode(const ScanNode &node);

    // Where the "Limit reached" notice goes; without one the refused check is only logged.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    // Scan results that arrive while an operation holds the gate reach the model after it.
    void setOperationGate(OperationGate *gate) { m_gate = gate; }

    // When a load puts in the cached items: at once, or built off the GUI thread and put in
    // once the event loop runs (the start), ahead of that load's scan results.
    enum class CachedItems { Now, InBackground };

    // Rebuilds the tree from the project list and the cache and starts one scan per project.
    // The views hear of it through treeModelRebuilt and projectScanFinished; items put in
    // from the cache in the background are followed by projectTreeReady.
    void loadProjectsToTree(CachedItems cachedItems = CachedItems::Now);
    // True while the current load's cached items are still being built.
    bool cachedItemsPending() const { return m_loader->cachedItemsPending(); }

    // The project list read and its rows built on a pool thread while the caller goes on (the
    // window builds its widgets meanwhile). Handed to usePreparedRows, they serve the next
    // load, unless the list file changed since the read began: then that load reads it again.
    using PreparedRows = ProjectListReader::PreparedRows;
    static std::shared_ptr<PreparedRows> prepareRows() { return ProjectListReader::prepareRows(); }
    void usePreparedRows(std::shared_ptr<PreparedRows> prepared) { m_listReader.usePreparedRows(std::move(prepared)); }

    // What a project's scan has put into its rows so far.
    struct ProjectDelivery
    {
        // The first rows are the scan's, in its order; the rows after them are cached ones
        // not yet confirmed by it (or the placeholder).
        int scannedRows = 0;
        // Everything delivered: the cached rows left are gone and the cache adds none.
        bool finished = false;
        // The cached rows by node, made when first needed.
        QHash<QString, QStandardItem *> cachedRows;
        bool indexed = false;
    };

    // Lists one folder recursively. dirPath is the folder's real path.
    static QList<ScanNode> scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                        const QMap<QString, QColor> &colors,
                                        QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                        int depth, const CancelFlag &cancelFlag, int &processed,
                                        const ProgressCallback &progressCallback,
                                        const NodeCallback &nodeCallback);
    // The same, also collecting the keys of the folders met.
    static QList<ScanNode> scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                        const QMap<QString, QColor> &colors,
                                        QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                        QSet<QString> *seenFolders, int depth, const CancelFlag &cancelFlag,
                                        int &processed, const ProgressCallback &progressCallback,
                                        const NodeCallback &nodeCallback);
    // The whole scan of one project folder (what one pool task runs).
    static ProjectScanOutput scanProject(const QString &projectPath, const QSet<QString> &projectKeys,
                                         const QMap<QString, QColor> &colors, const CancelFlag &cancelFlag,
                                         const ProgressCallback &progressCallback,
                                         const NodeCallback &nodeCallback);

    // treecache.json and colors.json in the data folder; the savers return false on failure.
    static QJsonObject loadTreeCache();
    static bool saveTreeCache(const QJsonObject &cache, QString *error = nullptr);
    static QMap<QString, QColor> loadColorMap();
    static bool saveColorMap(const QMap<QString, QColor> &colors, QString *error = nullptr);

    // Current load's counters, for the status bar and tests.
    qint64 scanGeneration() const { return m_scanGeneration; }
    int pendingScans() const { return m_pendingScans; }
    bool isCancelled() const { return m_scanCancelFlag->load(std::memory_order_acquire); }
    // The flag that every scan task of this manager shares.
    CancelFlag cancelFlag() const { return m_scanCancelFlag; }

signals:
    void projectCheckChanged(const QString &projectPath);
    void channelCheckChanged(const QString &channelPath, bool checked);
    void binCheckChanged(const QString &binPath, bool checked);
    void projectTreeReady();
    // The model's content was replaced while its signals were blocked: views reset
    // themselves and open the top-level projects.
    void treeModelRebuilt();
    // The scan of the project in row has delivered its last items.
    void projectScanFinished(int row);
    void allScansFinished();
    void scanProgressChanged(int percent);

public slots:
    // The check rules.
    void onItemChanged(QStandardItem *item);

    // ---- Check rules and tree queries (projecttreemanager_checks.cpp, projecttreemanager_queries.cpp)
public:
    // Unchecks every user-checkable descendant (depth first, column 0); the item itself stays.
    void uncheckChildren(QStandardItem *item);
    // The same, but except keeps its state; its own descendants are still unchecked.
    void uncheckChildrenExcept(QStandardItem *item, QStandardItem *except);
    bool isChannelNode(QStandardItem *item) const;
    int countCheckedChannelsRecursive(QStandardItem *root) const;
    // The cap on checked channels: restrictions/maxParameterSets, 15 by default.
    static int maxCheckedChannels();

    // Checked measurement files of the checked project (paths as stored, each once).
    QStringList getCheckedBinFiles() const;
    // Every measurement file of the tree (paths as stored, each once).
    QStringList getAllBinFiles() const;
    // The measurement files of the tree in the order of getAllBinFiles, repeats included,
    // until visit returns false.
    void forEachBinFile(const std::function<bool(const QString &)> &visit) const;
    // Whether the tree holds any measurement file; stops at the first.
    bool hasAnyBinFile() const;
    // Folder keys of the checked channels of the checked project.
    QStringList getCheckedChannels() const;
    // getCheckedBinFiles and getCheckedChannels in one walk of the tree.
    void getCheckedBinFilesAndChannels(QStringList *files, QStringList *channels) const;
    QStandardItem *checkedProjectItem() const { return m_checkedProjectItem; }
    // The items of a project as the tree cache filled it, itself included, while its scan has
    // not finished; 0 when unknown.
    int cachedNodeCount(const QString &projectKey) const;

    // While one lives, the queries of the checked project's checks share one walk of the tree,
    // made at the first of them: for code that asks several of them and changes no item.
    class ChecksReadOnce
    {
    public:
        explicit ChecksReadOnce(const ProjectTreeManager *manager);
        ~ChecksReadOnce();
        ChecksReadOnce(const ChecksReadOnce &) = delete;
        ChecksReadOnce &operator=(const ChecksReadOnce &) = delete;

    private:
        const ProjectTreeManager *m_manager;
    };
    // While checks are read once: the checked project's checked files in tree order, repeats
    // included, else nothing.
    std::optional<QStringList> checkedFilesReadOnce() const;

private:
    // The checked project's checked files (tree order, repeats included) and channels.
    struct CheckedItems
    {
        QStringList files;
        QStringList channels;
    };
    const CheckedItems &checkedItems() const;
    mutable int m_checksReadOnce = 0;
    mutable std::optional<CheckedItems> m_checkedItems;
    // Makes project the only checked project; keep (inside it, or null) keeps its state.
    void switchToProject(QStandardItem *project, QStandardItem *keep);
    // ---- end of check rules and tree queries

private:
    // What the tree loader works on.
    QStandardItemModel *treeModel() const override { return m_treeModel; }
    QStandardItem *checkedProject() const override { return m_checkedProjectItem; }
    void setCheckedProject(QStandardItem *project) override { m_checkedProjectItem = project; }
    QString rememberedProjectKey() const override { return m_rememberedProjectKey; }
    void setRememberedProjectKey(const QString &key) override { m_rememberedProjectKey = key; }
    void clearDeliveries() override { m_deliveries.clear(); }
    qint64 beginGeneration(QSet<QString> projectKeys) override;
    const QSet<QString> &projectKeys() const override { return m_projectRootKeys; }
    bool scanFinished(int row) const override;
    void addCachedRowsAt(int row, QStandardItem *project, const QList<QStandardItem *> &rows) override;
    QJsonObject &treeCache() override { return m_treeCache; }
    QHash<QString, QByteArray> &treeCacheMembers() override { return m_treeCacheMembers; }
    void dropTreeCacheWrite() override;
    void catchUpTreeCacheWrite() override;
    void setCachedNodeCounts(const QHash<QString, int> &counts) override { m_cachedNodeCounts = counts; }
    void startProgress(int scans, qint64 total) override;
    void raiseProgressTotal(qint64 total) override { m_scanTotal = std::max(m_scanTotal, total); }
    void announceRebuilt() override { emit treeModelRebuilt(); }
    void announceReady() override { emit projectTreeReady(); }
    void announceScansFinished() override { emit allScansFinished(); }

    void startScans(const QList<ProjectScanJob> &jobs, qint64 generation) override;
    void onScanProgress(qint64 generation, int count);
    // Takes ownership of nodeItem, the items of one scanned top-level node.
    void onScanNode(qint64 generation, int row, const QString &key,
                    const std::shared_ptr<ProjectDelivery> &delivery, QStandardItem *nodeItem);
    void finishScan(qint64 generation, const ProjectScanJob &job,
                    const std::shared_ptr<ProjectDelivery> &delivery, const ProjectScanOutput &result);
    // The scanned top-level node in its place: it takes over the cached row of the same node.
    void placeScannedRow(QStandardItem *project, ProjectDelivery &delivery, QStandardItem *nodeItem);
    // Cached rows put in after scanned ones: those the scan has delivered already are left out.
    void addCachedRows(QStandardItem *project, ProjectDelivery &delivery, const QList<QStandardItem *> &rows);
    void flushTreeCache() override;
    // Writes what the finished scans merged into the colour map since its last write.
    void flushColorMap();
    // Puts the finished scans' entries into treeCache.
    void applyTreeCacheUpdates() override;
    // True when deliver was put off until the running operation ends.
    bool deferDelivery(std::function<void()> deliver) override;
    void connectItemChanged() override;
    void disconnectItemChanged() override;

    QStandardItemModel *m_treeModel = nullptr;
    Prompts *m_prompts = nullptr;
    OperationGate *m_gate = nullptr;
    quint64 m_deferredDeliveries = 0;
    QMap<QString, QColor> m_colorMap;
    QStandardItem *m_checkedProjectItem = nullptr;
    QSet<QString> m_projectRootKeys;
    qint64 m_scanGeneration = 0;
    qint32 m_pendingScans = 0;
    qint64 m_scanProcessed = 0;
    qint64 m_scanTotal = 0;
    QJsonObject m_treeCache;
    QHash<QString, int> m_cachedNodeCounts;
    CancelFlag m_scanCancelFlag;
    QString m_rememberedProjectKey;
    bool m_applyingChecks = false;

    // Serialised tree-cache members, so a finishing scan re-serialises only its own project.
    QHash<QString, QByteArray> m_treeCacheMembers;
    // Finished scans' entries not yet in m_treeCache: one insert into a large object moves
    // every later entry, so they go in together.
    QMap<QString, QJsonArray> m_treeCacheUpdates;
    bool m_treeCacheDirty = false;
    QTimer *m_treeCacheTimer = nullptr;
    // The least time between two writes of the caches while scans finish; a write that takes
    // long stretches it to ten times its length.
    static constexpr int kCacheWriteDelayMs = 1000;
    // The colour map file as last read or written, so a finishing scan reads it only when
    // something else has changed it.
    ColorMap::FileStamp m_colorMapStamp;
    // The delivery slice in which the stamp was last compared (0: none).
    quint64 m_colorMapCheckedSlice = 0;
    QString m_colorMapPath;
    // Written with the tree cache: once after a load's scans, at most once a second before.
    ColorMap::Changes m_colorMapChanges;
    bool m_colorMapDirty = false;
    ProjectListReader m_listReader;
    std::unique_ptr<ProjectTreeLoader> m_loader;
    // Per row of the current load: what its scan has delivered.
    QList<std::shared_ptr<ProjectDelivery>> m_deliveries;
    // Lets pool tasks post to this manager only while it is alive.
    std::shared_ptr<ScanDeliveryGate> m_deliveryGate;
};
