/*
 * Reads and writes two settings by opening a store for each call, so no value is held here; an
 * absent path reads as empty, an absent switch as true.
 */
#include "projectsettings.h"

#include "mainsettings.h"

#include <QSettings>

QString ProjectSettings::lastCheckedPath()
{
    return QSettings().value(lastCheckedPathKey()).toString();
}

void ProjectSettings::setLastCheckedPath(const QString &folderKey)
{
    QSettings().setValue(lastCheckedPathKey(), folderKey);
}

bool ProjectSettings::projectManagementEnabled()
{
    return mainSettingsStore().value(projectManagementKey(), true).toBool();
}

void ProjectSettings::setProjectManagementEnabled(bool enabled)
{
    QSettings store = mainSettingsStore();
    store.setValue(projectManagementKey(), enabled);
}
