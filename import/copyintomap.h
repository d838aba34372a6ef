#pragma once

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

struct CopyIntoMapOutcome
{
    QStringList errors;
    bool canceled = false;
    // Measurements handled, with their companion files.
    int done = 0;
};

// Copies every measurement of entries with the channel's DeviceParams*.vek, its header snapshot
// and, once per project, the project's ".index" files into destination. projectRoot gives the
// folder of the project holding a path (empty when none does). progress counts the
// measurements; a cancel takes effect between them.
CopyIntoMapOutcome copyMeasurementsIntoFolder(const QStringList &entries, const QString &destination,
                                              const std::function<QString(const QString &)> &projectRoot,
                                              ProgressSink &progress);
