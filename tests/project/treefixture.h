#pragma once

// Small builders of project-tree items for the tests of the check rules, queries and
// tree operations. Items are made the way the tree load and materializeNode make them.

#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QColor>
#include <QDir>
#include <QStandardItem>
#include <QStandardItemModel>

namespace TreeFixture {

inline QStandardItem *project(const QString &name, const QString &folder)
{
    auto *item = new QStandardItem(name);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    item->setData(ProjectPaths::folderKey(folder), ProjectTreeManager::FolderKeyRole);
    item->setData(QDir::cleanPath(folder), ProjectTreeManager::RealPathRole);
    return item;
}

inline QStandardItem *folder(const QString &name, const QString &path, bool channel)
{
    ScanNode node;
    node.name = name;
    node.path = ProjectPaths::folderKey(path);
    node.realPath = QDir::cleanPath(path);
    node.isChannel = channel;
    return ProjectTreeManager::materializeNode(node);
}

inline QStandardItem *file(const QString &name, const QString &path, const QColor &color = QColor(Qt::red))
{
    ScanNode node;
    node.name = name;
    node.binPath = path;
    node.realPath = path;
    node.isFile = true;
    node.color = color;
    return ProjectTreeManager::materializeNode(node);
}

inline QStandardItem *add(QStandardItem *parent, QStandardItem *child)
{
    parent->appendRow(child);
    return child;
}

inline QStandardItem *find(const QStandardItemModel *model, const QString &text)
{
    const QList<QStandardItem *> found = model->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Sets checks the way the program sets them itself: with the model's signals blocked.
inline void presetChecked(QStandardItemModel *model, const QStringList &texts)
{
    const bool was = model->blockSignals(true);
    for (const QString &text : texts) {
        if (QStandardItem *item = find(model, text))
            item->setCheckState(Qt::Checked);
    }
    model->blockSignals(was);
}

// Texts of all checked items, in walk order.
inline QStringList checkedTexts(const QStandardItemModel *model)
{
    QStringList texts;
    std::function<void(QStandardItem *)> visit = [&](QStandardItem *item) {
        if (item->isCheckable() && item->checkState() == Qt::Checked)
            texts.append(item->text());
        for (int row = 0; row < item->rowCount(); ++row)
            visit(item->child(row, 0));
    };
    for (int row = 0; row < model->rowCount(); ++row)
        visit(model->item(row, 0));
    return texts;
}

} // namespace TreeFixture
