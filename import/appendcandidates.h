#pragma once

#include <QHash>
#include <QStringList>

// True when at least two entries ending in ".bin" (any case) lie in one folder, folders compared
// by their cleaned, lower-cased absolute path. Entries are counted as given: nothing on disk is
// read, and other texts are ignored.
bool hasAppendCandidates(const QStringList &paths);

// The same question over paths given one at a time, so that a walk can stop at the first
// pair; a path given again is not counted twice.
class AppendCandidateFinder
{
public:
    // True once two different paths of one folder have been added.
    bool add(const QString &path);

private:
    QHash<QString, QString> m_firstInFolder;
};
