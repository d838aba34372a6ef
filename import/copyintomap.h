#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ProgressSink;

// Copies source to the destination folder joined with its path below projectFolder (matched
// without regard to case). Sources outside the project, already in copied, or whose target is
// the source itself are skipped; failures go to errors. The source's comparison form is added
// to copied before anything is tried.
void addFileForProjectCopy(const QString &source, const QString &projectFolder, const QString &destination,
                           QSet<QString> &copied, QStringList &errors);

// What one copy run has done so far.
struct ProjectCopyRun
{
    // Comparison forms of the sources handled.
    QSet<QString> copied;
    // Target path written in this run -> the comparison form of the source written there.
    QHash<QString, QString> written;
    // "<source> -> <target>" for every file that went under another name because a file of
    // another project had taken its path in this run.
    QStringList renamed;
};

// As above, but a target this run has already written from another source (files of two
// projects with the same path) is never replaced: the file goes under the first free numbered
// name instead, or is left out when it holds the same bytes. A measurement's snapshot follows
// its measurement's name: pass that measurement's target as measurementTarget. Returns the
// target written or already holding the file; empty when nothing was copied.
QString addFileForProjectCopy(const QString &source, const QString &projectFolder, const QString &destination,
                              ProjectCopyRun &run, QStringList &errors, const QString &measurementTarget = {});

struct CopyIntoMapOutcome
{
    QStringList errors;
    bool canceled = false;
    // Measurements handled, with their companion files.
    int done = 0;
    // Files that went under another name, as ProjectCopyRun::renamed.
    QStringList renamed;
};

// Copies every measurement of entries with the channel's DeviceParams*.vek, its header snapshot
// and, once per project, the project's ".index" files into destination. projectRoot gives the
// folder of the project holding a path (empty when none does). progress counts the
// measurements; a cancel takes effect between them.
CopyIntoMapOutcome copyMeasurementsIntoFolder(const QStringList &entries, const QString &destination,
                                              const std::function<QString(const QString &)> &projectRoot,
                                              ProgressSink &progress);
