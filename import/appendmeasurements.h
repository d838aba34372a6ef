#pragma once

#include "projectpaths.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class ImportHost;
class ProgressSink;

// "1023 B", "1.0 KB", "1.0 MB", "1.00 GB".
QString formatByteSize(qint64 bytes);

// The path cleaned (separators "/", no "." or resolvable "..", no trailing "/") and
// lower-cased; empty for an empty path. Of an absolute path this is its folder key.
inline QString cleanNativePath(const QString &path)
{
    return ProjectPaths::folderKey(path);
}

// One readable measurement file of a merge run.
struct AppendSource
{
    QString path;
    QDateTime start;
    QDateTime end;
    qint64 size = 0;
};

// How a merge run went.
struct AppendOutcome
{
    enum Ending {
        NotStarted,         // another operation was running
        CanceledDuringScan, // nothing on disk changed
        NothingToMerge,     // no folder had two readable files
        Ran,                // the channels were tried (canceled tells whether all of them)
    };
    Ending ending = NotStarted;
    bool canceled = false;
    int mergedChannels = 0;
    int mergedSources = 0;
    qint64 copiedBytes = 0;
    QStringList errors;
    QStringList unreadable;
    int markerWrites = 0;
};

// The closing box of a run: its text, an information or warning icon, and the detailed text.
struct AppendSummary
{
    bool warning = false;
    QString text;
    QString detailedText;
};
AppendSummary appendSummary(const AppendOutcome &outcome);

// File data moves in chunks of this size.
constexpr qint64 kAppendChunkBytes = 4 * 1024 * 1024;

// Merges the measurement files of each folder that holds at least two readable ones into
// "Data - <stamp>_Merged.bin" there, in the order of their start, and deletes the sources.
// progress runs 0 to 1000; closeProgress is called once the progress is over, before the
// tree is reloaded. Guarded by the operation marker and the host's operation gate.
AppendOutcome appendMeasurementFiles(ImportHost &host, const QStringList &paths, ProgressSink &progress,
                                     const std::function<void()> &closeProgress = {});
