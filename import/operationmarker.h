#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The marker file that long file operations keep in the log folder while they run.
// A marker left behind at start means such an operation was interrupted.

QString operationMarkerPath();
QString legacyOperationMarkerPath();

// Writes the marker; "started" of an existing marker is kept. processedItems and
// totalItems are written only when 0 or more. Failures are logged, never reported.
void writeOperationMarker(const QString &operation, const QStringList &temporaryFiles, qint64 copiedBytes,
                          const QString &details, int processedItems, int totalItems);

// What a marker file tells; unreadable fields keep these defaults.
struct OperationMarkerContent
{
    QString operation;
    QString started;
    QString details;
    int processed = -1;
    int total = -1;
    QStringList temporaryFiles;
};

// Tests only: runs just before each write of the marker, with the temporary files it will
// name; an empty function ends that.
void setOperationMarkerWriteHookForTesting(std::function<void(const QStringList &temporaryFiles)> hook);

// Reads a marker: JSON for "*.json", else the older INI form.
OperationMarkerContent readOperationMarker(const QString &path);

// Deletes every "operation-in-progress.*" file of the log folder.
void removeOperationMarkerArtifacts();
