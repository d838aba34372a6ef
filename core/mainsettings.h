#pragma once

#include "startup.h"

#include <QSettings>

// The main settings store by its own names, also where the application's names are not set.
inline QSettings mainSettingsStore()
{
    return QSettings(QString::fromLatin1(Startup::kOrganizationName), QString::fromLatin1(Startup::kApplicationName));
}
