#pragma once

#include "legacyprojectentry.h"

#include <QString>
#include <QStringList>

// Every legacy measurement file (*.zul, any letter case) below root, recursively: hidden entries
// and links to folders are left out, as are names the reader skips and, unless includeBackups,
// files with a folder named Backup (any case) anywhere in their absolute folder path.
QStringList findZulFilesRecursive(const QString &root, bool includeBackups);

// The local folder of a legacy project: its path as it stands when that is a folder here,
// else the path read as one written on Windows.
QString legacyProjectFolder(const LegacyProjectEntry &entry);
