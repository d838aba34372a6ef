#pragma once

#include <QString>

// Makes sure the project list names a project for path: an entry whose cleaned path matches
// (without regard to case) is kept as it stands; otherwise one is appended, after the Default
// project when the list was empty, with " (2)", " (3)", ... after a name the list already has. The list is written back in every case. A list file that
// holds no JSON array is kept aside first; *keptBackup then names the copy. False with *error
// when the list could not be written.
bool appendOrUpdateProject(const QString &name, const QString &path, const QString &comment, QString *error,
                           QString *keptBackup = nullptr);
