#pragma once

#include <QList>
#include <QString>

// One row of the import report: what happened to which file. file is the path as chosen.
struct VekImportReportEntry
{
    QString category;
    QString file;
    QString detail;
};

// The counters of one import run. A file adds to at most one of them; a measurement kept
// after the overwrite question adds to none.
struct VekImportStats
{
    int imported = 0;
    int updatedExisting = 0;
    int skippedUnsupported = 0;
    int legacy = 0;
    int empty = 0;
    int errors = 0;
    bool canceled = false;

    // Canceled, or a file was unsupported, of the older format, empty or failed.
    bool hasWarnings() const { return canceled || skippedUnsupported > 0 || legacy > 0 || empty > 0 || errors > 0; }
    int handled() const { return imported + updatedExisting + skippedUnsupported + legacy + empty + errors; }
};

// Writes "vek-import-report-<yyyyMMdd-HHmmss>.txt" into the log folder (replacing a report
// of the same second) and returns its path. On failure returns an empty text, sets *error
// (when given) and leaves an older file of that name as it was.
QString writeVekImportReport(const VekImportStats &stats, const QList<VekImportReportEntry> &rows, QString *error);
