#pragma once

#include "legacyprojectentry.h"
#include "scannedzulfile.h"

#include <QList>
#include <QString>
#include <QStringList>

class ProgressSink;

// Counters and rows of one migration run, shown by the summary.
struct MigrationStats
{
    int imported = 0;
    int skipped = 0;
    int unprocessed = 0;
    int errors = 0;
    // Category, item, details.
    QList<QStringList> details;
    QString destinationProjectPath;
    QStringList projectLocations;
    QString firstImportedChannelFolder;
};

// The run of the migration: converts the chosen legacy files into project folders, registers
// the projects and carries the legacy channel colours over.
namespace MigrationRun {

// What one run works on, as the wizard's pages chose it.
struct Input
{
    QList<LegacyProjectEntry> projects;
    // Files with ok and selected set are migrated; unreadable ones are counted.
    QList<ScannedZulFile> scannedFiles;
    QString destinationPath;
    bool importColors = true;
    bool skipPreviouslyMigrated = true;
};

// The range and value of progress count the migrated files; each message of the run (one per
// file, errors, the closing counts) goes out as a label text. Pending events other than user
// input are processed once per file. The run cannot be cancelled. The writes of several files
// are made durable together; a file's outcome is shown once its files are in place.
MigrationStats run(const Input &input, ProgressSink &progress);

// Tests only: the files whose writes are committed together (0: the run's own number).
void setBatchFilesForTesting(int files);

} // namespace MigrationRun
