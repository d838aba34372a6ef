/*
 * Offers and carries out the tree's context menu in separate steps: the item under the pointer is
 * read into a Plan, the menu turns the user's click into a Choice, and run() acts on both.
 * Deletions go to a TreeDeletionRunner, under the operation gate when one is set, while a colour
 * change is applied to the items and stored here. A running flag keeps a second menu or run from
 * starting inside the first.
 */
#include "projecttreecontextmenu.h"

#include "applogger.h"
#include "operationgate.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"

#include <QColorDialog>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>

#include <optional>

ProjectTreeContextMenu::ProjectTreeContextMenu(QWidget *window, QTreeView *view, ProjectTreeManager *manager,
                                               TreeDeletionHooks hooks)
    : m_window(window)
    , m_view(view)
    , m_manager(manager)
    , m_hooks(std::move(hooks))
    , m_colorPicker([](const QColor &current, QWidget *parent) {
        return QColorDialog::getColor(current, parent, tr("Select color"));
    })
{
}

// Only reads the tree. The result stays not shown when the point hits no item or the project has
// no folder key.
ProjectTreeContextMenu::Plan ProjectTreeContextMenu::plan(const QPoint &pos) const
{
    Plan result;
    if (!m_view)
        return result;
    const QModelIndex index = m_view->indexAt(pos);
    auto *model = qobject_cast<QStandardItemModel *>(m_view->model());
    if (!index.isValid() || !model)
        return result;
    QStandardItem *item = model->itemFromIndex(index);
    if (!item)
        return result;
    // Deletions apply to a whole project, so its key comes from the topmost ancestor wherever the
    // click landed.
    QStandardItem *top = item;
    while (top->parent())
        top = top->parent();
    const QString projectKey = top->data(ProjectTreeManager::FolderKeyRole).toString();
    if (projectKey.isEmpty())
        return result;

    result.shown = true;
    result.index = QPersistentModelIndex(index);
    result.isMeasurementFile = item->data(ProjectTreeManager::BinPathRole).toString().toLower().endsWith(QStringLiteral(".bin"));
    result.projectKey = projectKey;
    // Collected before the menu opens, so the deletion gets the items marked at that moment.
    result.targets = DeleteTargets::collect(model);
    return result;
}

void ProjectTreeContextMenu::exec(const QPoint &pos)
{
    if (m_running)
        return;
    const Plan planned = plan(pos);
    if (!planned.shown)
        return;

    QMenu menu(m_window);
    QAction *color = nullptr;
    if (planned.isMeasurementFile)
        color = menu.addAction(tr("Change color..."));
    QAction *marked = menu.addAction(tr("Delete marked measurement"));
    marked->setEnabled(!planned.targets.isEmpty());
    menu.addSeparator();
    QAction *all = menu.addAction(tr("Delete all measurement"));

    QAction *chosen = menu.exec(m_view->viewport()->mapToGlobal(pos));
    Choice choice = Choice::None;
    // A dismissed menu returns null, and color is null for anything but a measurement file.
    // Without the first test the two would match and choose the colour change.
    if (chosen && chosen == color)
        choice = Choice::ChangeColor;
    else if (chosen && chosen == marked)
        choice = Choice::DeleteMarked;
    else if (chosen && chosen == all)
        choice = Choice::DeleteAll;
    run(planned, choice);
}

void ProjectTreeContextMenu::run(const Plan &plan, Choice choice)
{
    // Tested again although exec() has done so: run() can be called directly, and events were
    // handled while the menu was open.
    if (!plan.shown || m_running)
        return;
    const bool deletes = choice == Choice::DeleteMarked || choice == Choice::DeleteAll;
    // Declared outside the block so that the gate is held until the run ends. A deletion that
    // finds the gate taken is dropped, not postponed; a colour change does not ask for it.
    std::optional<OperationGate::Scope> operation;
    if (deletes && m_gate) {
        operation.emplace(*m_gate, QStringLiteral("delete measurements"));
        if (!*operation)
            return;
    }
    // The runs process events; a second run must not start inside one.
    m_running = true;
    TreeDeletionRunner runner(m_window, m_manager, m_hooks);
    runner.setTreeView(m_view);
    switch (choice) {
    case Choice::None:
        break;
    case Choice::ChangeColor: {
        auto *model = m_view ? qobject_cast<QStandardItemModel *>(m_view->model()) : nullptr;
        // The index turns invalid if its row was removed in the meantime; the choice then has no
        // effect.
        QStandardItem *item = model && plan.index.isValid() ? model->itemFromIndex(plan.index) : nullptr;
        if (plan.isMeasurementFile && item)
            changeColor(item);
        break;
    }
    case Choice::DeleteMarked:
        if (!plan.targets.isEmpty())
            runner.deleteMarked(plan.projectKey, plan.targets);
        break;
    case Choice::DeleteAll:
        runner.deleteAll(plan.projectKey);
        break;
    }
    m_running = false;
}

bool ProjectTreeContextMenu::changeColor(QStandardItem *fileItem)
{
    if (!fileItem)
        return false;
    const QColor current = fileItem->data(ProjectTreeManager::ColorRole).value<QColor>();
    const QColor chosen = m_colorPicker(current, m_window);
    if (!chosen.isValid())
        return false;

    // Files in a folder share one colour: with a folder key on the parent, all measurement files
    // directly in it are recoloured. Otherwise only this file is.
    QStandardItem *parent = fileItem->parent();
    const QString folderKey = parent ? parent->data(ProjectTreeManager::FolderKeyRole).toString() : QString();
    if (!folderKey.isEmpty()) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem *child = parent->child(row, 0);
            if (ProjectTreeQueries::isMeasurementFileItem(child))
                child->setData(QVariant::fromValue(chosen), ProjectTreeManager::ColorRole);
        }
    } else {
        fileItem->setData(QVariant::fromValue(chosen), ProjectTreeManager::ColorRole);
    }

    // The stored map is loaded first so that its other entries survive the save. The entry is
    // keyed by the folder, or by the lower-case file path when there is no folder key: "/P/X.BIN"
    // is stored as "/p/x.bin".
    QMap<QString, QColor> colors = ProjectTreeManager::loadColorMap();
    const QString key = folderKey.isEmpty()
        ? fileItem->data(ProjectTreeManager::BinPathRole).toString().toLower()
        : folderKey;
    colors.insert(key, chosen);
    QString error;
    // A failed save is only logged: the tree keeps the new colour and the result is still true.
    if (!ProjectTreeManager::saveColorMap(colors, &error))
        qCWarning(logFile) << "Cannot save colour map" << key << error;

    if (m_view)
        m_view->viewport()->update();
    return true;
}
