#include "projecttreemanager.h"

#include <QStandardItem>

// Placeholder until the check rules land in this file.
void ProjectTreeManager::onItemChanged(QStandardItem *item)
{
    Q_UNUSED(item);
}
