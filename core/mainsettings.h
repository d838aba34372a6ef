#pragma once

#include "startup.h"

#include <QSettings>

// The main settings store by its own names, also where the application's names are not set.
inline QSettings mainSettingsStore()
{
    return QSettings(QString::fromLatin1(Startup::kOrganizationName), QString::fromLatin1(Startup::kApplicationName));
}

// The second store (organization "Talvenco"): it holds only paths/data, the folder of the last
// listed project, as a fallback for the data folder.
inline QSettings secondSettingsStore()
{
    return QSettings(QStringLiteral("Talvenco"), QString::fromLatin1(Startup::kApplicationName));
}
