#pragma once

#include "legacyprojectentry.h"

#include <QList>
#include <QString>

class QIODevice;

// Reader of the earlier software's project table (PM_Table.txt): one project per line, fields
// separated by tabs (name, folder, optional description). Until the first row is accepted, only a
// line whose folder is absolute (drive letter, UNC or a local absolute path) counts; later lines
// with at least two fields are all rows. exists/duplicate are left for the caller.
QList<LegacyProjectEntry> readLegacyProjectTable(QIODevice *device);

// Opens path read-only as text; false when it cannot be opened (rows stay empty).
bool readLegacyProjectTableFile(const QString &path, QList<LegacyProjectEntry> *rows);

// A source folder that no table row names, as a project of its own: named after its last path
// component, or after the whole path when that is empty (a root).
LegacyProjectEntry sourceFolderProject(const QString &folder);
