/*
 * Builds the per-user paths from the platform's standard locations. Only the two ensure functions
 * touch the disk; the others just join strings, so a returned folder need not exist.
 */
#include "appfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace AppFolders {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/data");
}

QString dataFile(const QString &name)
{
    return dataFolder() + QLatin1Char('/') + name;
}

bool ensureDataFolder()
{
    // mkpath also succeeds when the folder is already there, so repeated calls do no harm.
    return QDir().mkpath(dataFolder());
}

QString homeDataFolder()
{
    return QDir::homePath() + QStringLiteral("/Merovan");
}

QString defaultFirmwareFolder()
{
    return homeDataFolder() + QStringLiteral("/Firmware");
}

QString defaultMacroFolder()
{
    return homeDataFolder() + QStringLiteral("/Macro");
}

QString ensureHomeFolders()
{
    for (const QString &folder : {homeDataFolder(), defaultFirmwareFolder(), defaultMacroFolder()}) {
        if (!QDir().mkpath(folder))
            return folder;
    }
    return QString();
}

} // namespace AppFolders
