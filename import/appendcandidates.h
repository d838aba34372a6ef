#pragma once

#include <QStringList>

// True when at least two entries ending in ".bin" (any case) lie in one folder, folders compared
// by their cleaned, lower-cased absolute path. Entries are counted as given: nothing on disk is
// read, and other texts are ignored.
bool hasAppendCandidates(const QStringList &paths);
