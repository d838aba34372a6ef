/*
 * Translates paths written on Windows into paths on this machine. The folder test, the comparison
 * key, the fixed candidate places and the stored data path go through localPath, so they agree on
 * one form. The Wine prefix is read again for each drive path, so a changed WINEPREFIX counts from
 * the next call.
 */
#include "legacylocations.h"

#include "projectpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace LegacyLocations {

QString winePrefix()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return QDir::cleanPath(prefix);
    return QDir::homePath() + QStringLiteral("/.wine");
}

QString localPath(const QString &windowsPath)
{
    QString path = windowsPath.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A network share has no local counterpart here.
    if (path.startsWith(QStringLiteral("//")))
        return QStringLiteral("//") + QDir::cleanPath(path.mid(2));
    // A bare "C:" matches too, with an empty second group; "C:data" has no slash after the colon
    // and is only cleaned, like a path without a drive.
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]):(/.*)?$"));
    const QRegularExpressionMatch match = drive.match(path);
    if (!match.hasMatch())
        return QDir::cleanPath(path);
    // "C:\Data" becomes dosdevices/c:/Data below the prefix: the second group brings its own
    // slash, and cleanPath merges the two.
    const QString mapped = QDir::cleanPath(winePrefix() + QStringLiteral("/dosdevices/")
                                           + match.captured(1).toLower() + QStringLiteral(":/")
                                           + match.captured(2));
    const QString found = ProjectPaths::findOnDiskIgnoringCase(mapped);
    return found.isEmpty() ? mapped : found;
}

bool folderExists(const QString &windowsPath)
{
    const QString local = localPath(windowsPath);
    return !local.startsWith(QStringLiteral("//")) && QFileInfo(local).isDir();
}

QString folderKey(const QString &windowsPath)
{
    // Lower case makes spellings that differ only in case equal even when the folder is not on
    // disk.
    return localPath(windowsPath).toLower();
}

QStringList defaultDataFolders()
{
    return {localPath(QStringLiteral("C:/Users/Public/PyxWinData")), localPath(QStringLiteral("C:/PyxWinData"))};
}

QStringList installationTables()
{
    // Candidates only: whether the files exist is not checked here.
    return {localPath(QStringLiteral("C:/Program Files (x86)/Talvenco/PyxWin III/PM_Table.txt")),
            localPath(QStringLiteral("C:/Program Files/Talvenco/PyxWin III/PM_Table.txt")),
            localPath(QStringLiteral("C:/Program Files (x86)/Talvenco/PyxXP2006/PM_Table.txt")),
            localPath(QStringLiteral("C:/Program Files/Talvenco/PyxXP2006/PM_Table.txt"))};
}

QString settingsDataPath()
{
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvenco"),
                          QStringLiteral("PyxXP2006"));
    const QString value = store.value(QStringLiteral("Settings/DataPath")).toString();
    if (value.trimmed().isEmpty())
        return {};
    return localPath(value);
}

} // namespace LegacyLocations
