#pragma once

#include <QString>
#include <QStringList>

// Where the earlier Windows software keeps its data, seen from here: drive-letter paths are
// looked up below the Wine prefix, and its settings are read from the native settings store.
namespace LegacyLocations {

// WINEPREFIX, else ~/.wine.
QString winePrefix();

// A path written on Windows as a local path: backslashes become slashes, the result is cleaned,
// and "X:/rest" is looked up as <prefix>/dosdevices/x:/rest with each component matched without
// regard to case. A drive path without a match gives that path unresolved (it does not exist);
// a network share (\\server\share) stays "//server/share".
QString localPath(const QString &windowsPath);

// True when the local path of windowsPath is an existing folder; never for a network share.
bool folderExists(const QString &windowsPath);

// Comparison form of a path of Windows origin: its local path, lower case.
QString folderKey(const QString &windowsPath);

// The two default data folders, as local paths.
QStringList defaultDataFolders();

// The installation folders' project tables, as local paths.
QStringList installationTables();

// Settings/DataPath of the earlier software's settings store (only read), as a local path;
// empty when unset.
QString settingsDataPath();

} // namespace LegacyLocations
