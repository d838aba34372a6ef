#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The marker file that long file operations keep in the log folder while they run.
// A marker left behind at start means such an operation was interrupted.

QString operationMarkerPath();
QString legacyOperationMarkerPath();

// The channel a merge is working on: the merged file it makes and the sources that go into
// it, in their order, with the sizes they had. Empty target: no channel.
struct OperationMarkerMerge
{
    QString target;
    QStringList sources;
    QList<qint64> sizes;
};

// Writes the marker; "started" of an existing marker is kept. processedItems and
// totalItems are written only when 0 or more; merge only when it names a target. Failures are
// logged, never reported.
void writeOperationMarker(const QString &operation, const QStringList &temporaryFiles, qint64 copiedBytes,
                          const QString &details, int processedItems, int totalItems,
                          const OperationMarkerMerge &merge = {});

// What a marker file tells; unreadable fields keep these defaults.
struct OperationMarkerContent
{
    QString operation;
    QString started;
    QString details;
    int processed = -1;
    int total = -1;
    QStringList temporaryFiles;
    OperationMarkerMerge merge;
};

// Tests only: runs just before each write of the marker, with the temporary files it will
// name; an empty function ends that.
void setOperationMarkerWriteHookForTesting(std::function<void(const QStringList &temporaryFiles)> hook);

// Reads a marker: JSON for "*.json", else the older INI form.
OperationMarkerContent readOperationMarker(const QString &path);

// Deletes every "operation-in-progress.*" file of the log folder.
void removeOperationMarkerArtifacts();
