#include "projecttreeviewcontroller.h"

#include "applogger.h"
#include "colorindicatordelegate.h"
#include "operationgate.h"
#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QCoreApplication>
#include <QHash>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

const char *const kBoundManagerProperty = "merovanBoundTreeManager";
const QString kReloadKey = QStringLiteral("tree reload");

// The program's own expanding and collapsing is not animated: an animated step first renders
// the opened subtree into a picture. The user's clicks stay animated.
class WithoutAnimation
{
public:
    explicit WithoutAnimation(QTreeView *view)
        : m_view(view)
        , m_animated(view && view->isAnimated())
    {
        if (m_animated)
            view->setAnimated(false);
    }
    ~WithoutAnimation()
    {
        if (m_animated && m_view)
            m_view->setAnimated(true);
    }
    WithoutAnimation(const WithoutAnimation &) = delete;
    WithoutAnimation &operator=(const WithoutAnimation &) = delete;

private:
    QPointer<QTreeView> m_view;
    bool m_animated;
};

} // namespace

ProjectTreeViewController::ProjectTreeViewController(QTreeView *view, ProjectTreeManager *manager, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_manager(manager)
{
    bindView(view, manager);
    // Emitted just before the ready of the same scan.
    if (manager) {
        connect(manager, &ProjectTreeManager::projectScanFinished, this, [this](int row) {
            m_changedRows.insert(row);
            m_rowReported = true;
        });
    }
}

void ProjectTreeViewController::bindView(QTreeView *view, ProjectTreeManager *manager)
{
    if (!view || !manager)
        return;
    const QVariant bound = view->property(kBoundManagerProperty);
    if (bound.isValid() && bound.value<quintptr>() == quintptr(manager))
        return;
    view->setProperty(kBoundManagerProperty, QVariant::fromValue(quintptr(manager)));
    // A later manager may come to lie at the same address.
    QObject::connect(manager, &QObject::destroyed, view,
                     [view]() { view->setProperty(kBoundManagerProperty, QVariant()); });
    QPointer<ProjectTreeManager> guard(manager);
    QObject::connect(manager, &ProjectTreeManager::treeModelRebuilt, view, [view, guard]() {
        if (!guard)
            return;
        QStandardItemModel *model = guard->model();
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // A view that shows this model already heard nothing of the rebuild while the
        // model's signals were blocked, so its own state is rebuilt.
        if (view->model() == model) {
            view->reset();
            view->header()->reset();
        } else {
            view->setModel(model);
        }
        // The checked project opens; the load's own refresh would collapse every other one
        // at once. Opening thousands of projects first would leave the model a table of
        // persistent indexes as large for the rest of the run, walked by every row change.
        if (QStandardItem *checked = guard->checkedProjectItem(); checked && checked->model() == model) {
            const WithoutAnimation still(view);
            view->expand(checked->index());
        }
    });
    QObject::connect(manager, &ProjectTreeManager::projectScanFinished, view, [view, guard](int row) {
        if (!guard || view->model() != guard->model())
            return;
        // Only the checked project stays open: the refresh that follows the scans collapses
        // every other one, and opening each of thousands of projects first costs the view a
        // pass over all its rows every time.
        QStandardItem *project = guard->model()->item(row, 0);
        if (project && project == guard->checkedProjectItem()) {
            const WithoutAnimation still(view);
            view->expand(project->index());
        }
    });
}

void ProjectTreeViewController::expandTopLevelProjects(QTreeView *view, QStandardItemModel *model)
{
    if (!view || !model)
        return;
    const WithoutAnimation still(view);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QStandardItem *item = model->item(row, 0))
            view->expand(item->index());
    }
}

void ProjectTreeViewController::setScanNotice(QWidget *notice, QLabel *label, QProgressBar *progress)
{
    m_notice = notice;
    m_noticeLabel = label;
    m_noticeProgress = progress;
    // It names projects.
    if (label)
        label->setTextFormat(Qt::PlainText);
}

void ProjectTreeViewController::connectToManager()
{
    if (!m_manager)
        return;
    connect(m_manager, &ProjectTreeManager::projectTreeReady, this, &ProjectTreeViewController::onProjectTreeReady);
    connect(m_manager, &ProjectTreeManager::scanProgressChanged, this, &ProjectTreeViewController::setScanPercent);
}

void ProjectTreeViewController::repaint()
{
    if (m_view && m_view->viewport())
        m_view->viewport()->update();
}

void ProjectTreeViewController::updateProjectTree(ProjectTreeManager::CachedItems cachedItems)
{
    if (!m_manager)
        return;
    if (m_gate) {
        QPointer<ProjectTreeViewController> self(this);
        m_gate->runAfter(kReloadKey, [self, cachedItems]() {
            if (self)
                self->reloadNow(cachedItems);
        });
        return;
    }
    reloadNow(cachedItems);
}

void ProjectTreeViewController::reloadNow(ProjectTreeManager::CachedItems cachedItems)
{
    if (!m_manager)
        return;
    ++m_expansionGeneration;
    m_projectLoading = true;
    m_scanPercent = 0;
    updateScanToastUi();
    m_manager->loadProjectsToTree(cachedItems);
    if (!m_view)
        return;

    disconnect(m_view, &QTreeView::expanded, this, nullptr);
    disconnect(m_view, &QTreeView::collapsed, this, nullptr);
    connect(m_view, &QTreeView::expanded, this, [this]() { repaint(); });
    connect(m_view, &QTreeView::collapsed, this, [this]() { repaint(); });

    m_view->setAnimated(true);
    m_view->setIndentation(20);
    m_view->setExpandsOnDoubleClick(true);
    if (!qobject_cast<ColorIndicatorDelegate *>(m_view->itemDelegate()))
        m_view->setItemDelegate(new ColorIndicatorDelegate(m_view));

    collapseInactiveProjects(m_manager->getCheckedProjectPath());
    repaint();
    if (m_updateSingleChannelActions)
        m_updateSingleChannelActions();
}

void ProjectTreeViewController::onProjectTreeReady()
{
    const bool rowReported = std::exchange(m_rowReported, false);
    if (!m_manager || m_manager->pendingScans() <= 0) {
        refreshProjectTreeView();
        return;
    }
    if (!rowReported)
        m_allRowsChanged = true;
    if (m_refreshQueued)
        return;
    // Scans of many projects finish in quick succession: one refresh for many, of what changed.
    m_refreshQueued = true;
    QTimer::singleShot(int(std::clamp<qint64>(4 * m_lastRefreshMs, kFrameMs, kMaxRefreshDelayMs)), this, [this]() {
        if (m_refreshQueued)
            refreshChangedRows();
    });
}

void ProjectTreeViewController::refreshChangedRows()
{
    if (m_allRowsChanged) {
        refreshProjectTreeView();
        return;
    }
    QElapsedTimer took;
    took.start();
    m_refreshQueued = false;
    const QSet<int> rows = std::exchange(m_changedRows, {});
    collapseInactiveRows(m_manager ? m_manager->getCheckedProjectPath() : QString(), &rows);
    repaint();
    if (m_updateSingleChannelActions)
        m_updateSingleChannelActions();
    m_lastRefreshMs = took.elapsed();
}

QString ProjectTreeViewController::folderKeyOf(const QString &text)
{
    // A key already, as the manager stores them: cheaper to see than to look up.
    if (ProjectPaths::isPlainFolderKey(text))
        return text;
    auto found = m_folderKeys.constFind(text);
    if (found != m_folderKeys.constEnd())
        return *found;
    if (m_folderKeys.size() >= kFolderKeyMemoLimit)
        m_folderKeys.clear();
    return *m_folderKeys.insert(text, ProjectPaths::folderKey(text));
}

void ProjectTreeViewController::refreshProjectTreeView()
{
    QElapsedTimer took;
    took.start();
    m_refreshQueued = false;
    m_allRowsChanged = false;
    m_changedRows.clear();
    collapseInactiveProjects(m_manager ? m_manager->getCheckedProjectPath() : QString());
    repaint();
    if (m_updateSingleChannelActions)
        m_updateSingleChannelActions();
    m_lastRefreshMs = took.elapsed();
}

int ProjectTreeViewController::countTreeNodes(const QStandardItem *item)
{
    if (!item)
        return 0;
    int count = 1;
    for (int row = 0; row < item->rowCount(); ++row)
        count += countTreeNodes(item->child(row, 0));
    return count;
}

void ProjectTreeViewController::collapseInactiveProjects(const QString &projectKey)
{
    collapseInactiveRows(projectKey, nullptr);
}

void ProjectTreeViewController::collapseInactiveRows(const QString &projectKey, const QSet<int> *rows)
{
    auto *model = m_view ? qobject_cast<QStandardItemModel *>(m_view->model()) : nullptr;
    if (!model)
        return;
    const QString wanted = ProjectPaths::folderKey(projectKey);
    // A project listed several times opens once: as the checked item, else its first row.
    QStandardItem *opened = nullptr;
    if (!wanted.isEmpty()) {
        QStandardItem *checked = m_manager ? m_manager->checkedProjectItem() : nullptr;
        if (checked && checked->model() == model && !checked->parent()
            && folderKeyOf(checked->data(ProjectTreeManager::FolderKeyRole).toString()) == wanted) {
            opened = checked;
        } else {
            for (int row = 0; row < model->rowCount() && !opened; ++row) {
                QStandardItem *top = model->item(row, 0);
                if (top && folderKeyOf(top->data(ProjectTreeManager::FolderKeyRole).toString()) == wanted)
                    opened = top;
            }
        }
    }
    const WithoutAnimation still(m_view);
    const auto refreshRow = [&](int row) {
        QStandardItem *top = model->item(row, 0);
        if (!top)
            return;
        if (top != opened) {
            // Collapsing a closed item does nothing, but finding it in the view's rows costs.
            const QModelIndex index = top->index();
            if (m_view->isExpanded(index))
                m_view->collapse(index);
            return;
        }
        const quint64 generation = ++m_expansionGeneration;
        // The count the cache load made of the project it filled: counting the opened tree
        // walks all of it again.
        int total = m_manager ? m_manager->cachedNodeCount(top->data(ProjectTreeManager::FolderKeyRole).toString()) : 0;
        if (total <= 0)
            total = countTreeNodes(top);
        auto stack = std::make_shared<QList<QPersistentModelIndex>>();
        stack->append(QPersistentModelIndex(top->index()));
        auto processed = std::make_shared<int>(0);
        m_expansionPercent = 0;
        m_expandingProjectName = top->text();
        m_sinceSlice.invalidate();
        QTimer::singleShot(m_noticeDelayMs, this, [this, generation, stack]() {
            if (generation == m_expansionGeneration && !stack->isEmpty()) {
                m_expandingProject = true;
                updateScanToastUi();
            }
        });
        expandProjectProgressively(generation, stack, processed, total);
    };
    if (!rows) {
        for (int row = 0; row < model->rowCount(); ++row)
            refreshRow(row);
        return;
    }
    for (const int row : *rows) {
        if (row >= 0 && row < model->rowCount())
            refreshRow(row);
    }
}

void ProjectTreeViewController::expandProjectProgressively(quint64 generation,
                                                           const std::shared_ptr<QList<QPersistentModelIndex>> &stack,
                                                           const std::shared_ptr<int> &processed, int total)
{
    if (generation != m_expansionGeneration)
        return;
    QElapsedTimer slice;
    slice.start();
    // In the pause before this slice the view laid out everything opened so far, which grows
    // with the project: the slice may take as long as that pause (up to a limit), so a large
    // project opens in a few slices instead of being laid out anew after every few folders.
    qint64 budget = m_sliceBudgetMs;
    if (budget >= 0 && m_sinceSlice.isValid())
        budget = std::max(budget, std::min(m_sinceSlice.elapsed(), kMaxSliceMs));
    const WithoutAnimation still(m_view);
    bool first = true;
    while (!stack->isEmpty()) {
        // At least one item per slice, so that every slice makes progress.
        if (!first && slice.elapsed() > budget) {
            if (total > 0) {
                const int percent = int(std::min<qint64>(99, qint64(*processed) * 100 / total));
                if (percent != m_expansionPercent) {
                    m_expansionPercent = percent;
                    if (m_expandingProject)
                        updateScanToastUi();
                }
            }
            QMetaObject::invokeMethod(
                this, [this, generation, stack, processed, total]() {
                    expandProjectProgressively(generation, stack, processed, total);
                },
                Qt::QueuedConnection);
            // The total may be the cache's count: an unfinished opening never reports it reached.
            emit expansionSliceDone(*processed, std::max(total, *processed + 1));
            m_sinceSlice.start();
            return;
        }
        first = false;
        const QPersistentModelIndex index = stack->takeLast();
        ++*processed;
        const QAbstractItemModel *model = index.model();
        if (!index.isValid() || !model || !model->hasChildren(index) || !m_view)
            continue;
        // Depth 0 opens this folder only, but puts off the view's layout: the slice's expansions
        // are noted and laid out once after it. expand() in a laid-out view lays out the rows and
        // sizes the column to its contents at once, for every folder of a large tree.
        m_view->expandRecursively(index, 0);
        // Through the items where the model has them: a folder of many files makes no index
        // for each of them.
        const auto *items = qobject_cast<const QStandardItemModel *>(model);
        const QStandardItem *folder = items ? items->itemFromIndex(index) : nullptr;
        const int rows = model->rowCount(index);
        for (int row = 0; row < rows; ++row) {
            if (folder) {
                const QStandardItem *child = folder->child(row, 0);
                if (child && child->hasChildren())
                    stack->append(QPersistentModelIndex(child->index()));
                else
                    ++*processed;
                continue;
            }
            const QModelIndex child = model->index(row, 0, index);
            if (model->hasChildren(child))
                stack->append(QPersistentModelIndex(child));
            else
                ++*processed;
        }
    }
    m_expandingProject = false;
    m_sinceSlice.invalidate();
    updateScanToastUi();
    // For timing the start from the debug log.
    qCDebug(logApp) << "Project opened" << m_expandingProjectName << "items" << *processed;
    emit expansionSliceDone(*processed, *processed);
}

void ProjectTreeViewController::updateScanToastUi()
{
    if (!m_notice || !m_noticeLabel || !m_noticeProgress)
        return;
    if (m_projectLoading) {
        m_noticeProgress->setRange(0, 100);
        m_noticeProgress->setValue(m_scanPercent);
        m_noticeLabel->setText(QCoreApplication::translate("MainWindow", "Loading project data..."));
    } else if (m_updateCheckRunning) {
        m_noticeProgress->setRange(0, 0);
        m_noticeLabel->setText(QCoreApplication::translate("MainWindow", "Checking for updates..."));
    } else if (m_expandingProject) {
        m_noticeProgress->setRange(0, 100);
        m_noticeProgress->setValue(m_expansionPercent);
        m_noticeLabel->setText(QCoreApplication::translate("MainWindow", "Expanding project %1...").arg(m_expandingProjectName));
    } else {
        m_notice->hide();
        return;
    }
    m_notice->show();
}

void ProjectTreeViewController::setProjectLoading(bool loading)
{
    m_projectLoading = loading;
    updateScanToastUi();
}

void ProjectTreeViewController::setUpdateCheckRunning(bool running)
{
    m_updateCheckRunning = running;
    updateScanToastUi();
}

void ProjectTreeViewController::setScanPercent(int percent)
{
    m_scanPercent = percent;
    updateScanToastUi();
}
