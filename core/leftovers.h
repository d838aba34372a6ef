#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What a crash leaves behind: the lock file of a settings write that never finished, and the
// temporaries of atomic saves that never reached their rename. Only the program's own files are
// touched, and only where no other instance can be using them.
namespace Leftovers {

// Whether fileName is a save temporary of ownName: ownName, a dot and six letters or digits.
bool isSaveTemporaryOf(const QString &fileName, const QString &ownName);

// Save temporaries of the program's atomic writes (SaveTemporary's name pattern) that a
// killed writer left. One is removed only when no running write can own it: nobody holds
// its lock, and either it was made on this machine by a process that no longer runs (and is
// not this one), or its last change lies more than an hour back (a writer elsewhere, e.g. on a
// shared folder, whose process cannot be asked). Safe while other instances run.
bool isSaveTemporary(QStringView fileName);
// True when path was such a leftover and is gone now.
bool removeStaleSaveTemporary(const QString &path);
// Every stale save temporary directly in folder; returns the removed paths.
QStringList removeStaleSaveTemporaries(const QString &folder);

// Removes the lock beside settingsFile when nobody can be holding it: it is empty or
// unreadable (the writer was killed before it named itself), or it names a process of this
// host that no longer runs. Call only while no other instance runs. True when one was removed.
// For a file other programs share, an empty lock must be at least minEmptyAgeSecs old: one
// that is being created this moment is empty too.
bool removeStaleSettingsLock(const QString &settingsFile, qint64 minEmptyAgeSecs = 0);

// Removes whatever lock lies beside settingsFile, a file only our own instances write. Call
// only while no other instance runs: then nobody holds it, whatever it names. True when removed.
bool removeOwnSettingsLock(const QString &settingsFile);

// Removes the save temporaries of ownNames in folder (regular files only, links stay) and
// returns their paths. Call only while no other instance runs.
QStringList removeSaveTemporaries(const QString &folder, const QStringList &ownNames);

// Removes path when it is a save temporary of ownName whose last change lies more than
// maxAgeSecs ago; true when removed.
bool removeOldSaveTemporary(const QString &path, const QString &ownName, qint64 maxAgeSecs);

// The settings files of the program (both stores) beside which locks and temporaries lie.
QStringList settingsFiles();

// Qt's own settings file, where the file dialogs keep their state; every Qt program of the
// user shares it.
QString qtSettingsFile();

// The start-up clean-up; alone: the instance lock found no other instance. Removes the stale
// save temporaries of the settings', the data and the log folder; and when this is the only
// instance, the locks of the program's settings stores, the stale lock of Qt's own settings and
// the settings' own temporaries.
void clearAtStart(bool alone, const QString &dataFolder, const QString &logFolder);

} // namespace Leftovers
