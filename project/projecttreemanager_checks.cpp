/*
 * Reacts to check marks set or cleared in the tree and keeps them to one checked project at a
 * time. onItemChanged sorts the changed item into project, channel or measurement file, moves the
 * checks to another project when needed, holds channels to the cap, and then emits the matching
 * signal. Its own corrections run inside SilentChanges, so they do not come back as new changes.
 * m_checkedProjectItem is the project that the channel count relies on.
 */
#include "projecttreemanager.h"

#include "applogger.h"
#include "projectsettings.h"
#include "prompts.h"
#include "restrictionsettings.h"

#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {

QStandardItem *topLevelOf(QStandardItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

// Blocks the model's signals and flags the rules as applying for one block of changes.
class SilentChanges
{
public:
    SilentChanges(QStandardItemModel *model, bool &applying)
        : m_model(model)
        , m_applying(applying)
        , m_wasBlocked(model->blockSignals(true))
    {
        m_applying = true;
    }
    // Lowers the flag early, before a signal is emitted; the model itself stays silent until the
    // scope ends.
    void endChanges() { m_applying = false; }
    ~SilentChanges()
    {
        m_applying = false;
        m_model->blockSignals(m_wasBlocked);
    }

private:
    QStandardItemModel *m_model;
    bool &m_applying;
    bool m_wasBlocked;
};

// Goes depth first through column 0. The excepted item keeps its own mark, but the items below it
// are still cleared.
void uncheckBelow(QStandardItem *item, const QStandardItem *except)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row, 0);
        if (!child)
            continue;
        if (child != except && child->isCheckable() && child->checkState() != Qt::Unchecked)
            child->setCheckState(Qt::Unchecked);
        uncheckBelow(child, except);
    }
}

} // namespace

void ProjectTreeManager::uncheckChildren(QStandardItem *item)
{
    if (item)
        uncheckBelow(item, nullptr);
}

void ProjectTreeManager::uncheckChildrenExcept(QStandardItem *item, QStandardItem *except)
{
    if (item)
        uncheckBelow(item, except);
}

// The last part of the key's path decides: a key ending in "/channel2" counts, one ending in
// "/Channel1/data" does not.
bool ProjectTreeManager::isChannelNode(QStandardItem *item) const
{
    if (!item || !item->isCheckable())
        return false;
    const QVariant key = item->data(FolderKeyRole);
    if (key.typeId() == QMetaType::QColor)
        return false;
    const QString text = key.toString();
    return !text.isEmpty()
        && QFileInfo(text).fileName().startsWith(QStringLiteral("Channel"), Qt::CaseInsensitive);
}

int ProjectTreeManager::countCheckedChannelsRecursive(QStandardItem *root) const
{
    if (!root)
        return 0;
    int count = isChannelNode(root) && root->checkState() == Qt::Checked ? 1 : 0;
    for (int row = 0; row < root->rowCount(); ++row)
        count += countCheckedChannelsRecursive(root->child(row, 0));
    return count;
}

int ProjectTreeManager::maxCheckedChannels()
{
    return RestrictionSettings::maxParameterSets();
}

// Expects a non-null project and a caller that holds SilentChanges, since each setCheckState here
// would otherwise signal. keep is the item whose check caused the switch, or null when the project
// itself was checked.
void ProjectTreeManager::switchToProject(QStandardItem *project, QStandardItem *keep)
{
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        QStandardItem *top = m_treeModel->item(row, 0);
        if (!top || top == project)
            continue;
        if (top->isCheckable() && top->checkState() != Qt::Unchecked)
            top->setCheckState(Qt::Unchecked);
        uncheckChildren(top);
    }
    if (project->checkState() != Qt::Checked)
        project->setCheckState(Qt::Checked);
    uncheckChildrenExcept(project, keep);
    m_checkedProjectItem = project;
    // Remembered at once: a reload after the checked item is forgotten checks this one again.
    m_rememberedProjectKey = project->data(FolderKeyRole).toString();
    ProjectSettings::setLastCheckedPath(m_rememberedProjectKey);
}

void ProjectTreeManager::onItemChanged(QStandardItem *item)
{
    if (m_applyingChecks || !item || !item->isCheckable())
        return;

    const bool isProject = item->parent() == nullptr;
    const bool isChannel = !isProject && isChannelNode(item);
    const QString key = (isProject || isChannel) ? item->data(FolderKeyRole).toString()
                                                 : item->data(BinPathRole).toString();
    // A checkable folder that is no channel and has no file path ends here, so checking it does
    // not switch projects.
    if (key.isEmpty())
        return;

    if (isProject) {
        // Unchecking the current project is undone silently; it loses its mark only when another
        // one is checked.
        if (item->checkState() == Qt::Unchecked && item == m_checkedProjectItem) {
            SilentChanges silent(m_treeModel, m_applyingChecks);
            item->setCheckState(Qt::Checked);
        } else if (item->checkState() == Qt::Checked) {
            SilentChanges silent(m_treeModel, m_applyingChecks);
            switchToProject(item, nullptr);
            silent.endChanges();
            emit projectCheckChanged(key);
        }
        return;
    }

    if (item->checkState() == Qt::Checked) {
        QStandardItem *project = topLevelOf(item);
        // The switch comes before the cap test, which counts below m_checkedProjectItem and would
        // otherwise count in the previous project.
        if (project != m_checkedProjectItem) {
            SilentChanges silent(m_treeModel, m_applyingChecks);
            switchToProject(project, item);
            silent.endChanges();
            emit projectCheckChanged(project->data(FolderKeyRole).toString());
        }
    }

    if (isChannel) {
        if (item->checkState() != Qt::Checked) {
            emit channelCheckChanged(key, false);
            return;
        }
        const int cap = maxCheckedChannels();
        // The item is already checked when it is counted. With a cap of 4, the fourth channel
        // gives 4 and passes; a fifth gives 5 and is refused.
        if (countCheckedChannelsRecursive(m_checkedProjectItem) > cap) {
            const QString text = tr("Maximum number of parameter sets: %1").arg(cap);
            if (m_prompts)
                m_prompts->warning(tr("Limit reached"), text, Prompts::Ok);
            else
                qCInfo(logApp) << "Channel check refused" << text;
            // Unchecked silently, so listeners hear nothing of a channel they were never told was
            // checked.
            SilentChanges silent(m_treeModel, m_applyingChecks);
            item->setCheckState(Qt::Unchecked);
            return;
        }
        emit channelCheckChanged(key, true);
        return;
    }

    if (key.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
        emit binCheckChanged(key, item->checkState() == Qt::Checked);
}
