#pragma once

#include <QString>

// The project keys of the settings store: the project checked last (its folder key, group
// "projects", in the store of the application's names) and whether the project management is
// on (group "project", in the main store by its own names, as the settings dialog keeps it).
class ProjectSettings
{
public:
    static QString lastCheckedPathKey() { return QStringLiteral("projects/lastCheckedPath"); }
    static QString projectManagementKey() { return QStringLiteral("project/enable"); }

    static QString lastCheckedPath();
    static void setLastCheckedPath(const QString &folderKey);

    // On unless switched off.
    static bool projectManagementEnabled();
    static void setProjectManagementEnabled(bool enabled);
};
