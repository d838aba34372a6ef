#pragma once

#include "existingmeasurement.h"
#include "vekimportreport.h"
#include "vekpayload.h"

#include <QString>
#include <QtGlobal>

#include <functional>

struct GSM_READ_DATA;

// Filing one measurement .vek into a project, shared by the manual import and the import of
// mailed files. Below the project folder the header decides the device folder
// "<place number> (<place name>)" and in it the channel folder "Channel <code> (<name>)",
// both through the project's name sanitiser, so imports, receptions and mailed files meet
// in the same folders. The channel folder gets the measurement file "Data - <stamp>.bin" (the
// data after the header) and the whole .vek as its header snapshot.
//
// Every path below is a real path on disk (the project item's, never its lower-cased key),
// and every folder and file written is checked to lie inside the project.

// Where a header's measurement lives below projectFolder: an existing folder of the place
// number and in it one of the channel code are taken whatever their names; nothing is created.
struct VekFilingPlace
{
    QString deviceFolder;
    QString channelFolder;
    // channelFolder + "/Data - <stamp>.bin"
    QString binPath;
};
VekFilingPlace vekFilingPlace(const QString &projectFolder, const GSM_READ_DATA &header);

// What became of one file. Success is Imported or Updated; every other result ends the work
// on the file and names its report row (category and detail as the import report lists them).
struct VekFilingOutcome
{
    enum Result {
        HeaderFailed,        // "Header read failed"
        DeviceFolderFailed,  // "Create folder failed"
        ChannelFolderFailed, // "Create folder failed"
        KeptExisting,        // "Skipped existing": the answer was Skip or SkipAll
        ReplaceFailed,       // "Replace failed": a superseded snapshot was not removed
        CopyFailed,          // "Copy failed": the snapshot was not written
        BinWriteFailed,      // "BIN write failed": the measurement file was not written
        Imported,            // a new measurement file
        Updated,             // an existing measurement file rewritten in place
    };
    // The counter of VekImportStats the file adds to.
    enum Counter { NoCounter, ImportedCounter, UpdatedCounter, ErrorCounter };

    Result result = HeaderFailed;
    Counter counter = ErrorCounter;
    QString category;
    QString detail;

    // Filled as far as the file got.
    QString channelFolder;
    // The measurement file written (Imported, Updated) or meant (the failures after it).
    QString binPath;
    bool binExisted = false;
    // The header snapshot's path; empty before it was formed.
    QString snapshotPath;
    // False when the chosen file already was that snapshot, so nothing was copied.
    bool snapshotCopied = false;
    qint64 snapshotBytes = 0;
    qint64 binBytes = 0;
    // The folder not made, the snapshot not removed or the snapshot target not written.
    QString failedPath;
    // The payload writer's text on BinWriteFailed.
    QString error;

    bool succeeded() const { return result == Imported || result == Updated; }
    // Adds the file to its counter.
    void addTo(VekImportStats &stats) const;
};

// What a run hands to each filing; the remembered answer is kept here between the files.
struct VekFilingContext
{
    using AskOverwrite = std::function<ExistingFileDecision(const QString &binPath, ExistingFileDecision remembered)>;

    // The project's folder on disk.
    QString projectFolder;
    // The last answer of this run; NoDecision at its start.
    ExistingFileDecision remembered = ExistingFileDecision::NoDecision;
    // Asked only when the measurement file exists, after its snapshots were looked up; the
    // answer becomes the remembered one. Without it an existing measurement is kept.
    AskOverwrite askOverwrite;
    // Drops the cached decode of a measurement file that was rewritten.
    std::function<void(const QString &binPath)> invalidateBinCache;
};

// Files vekPath (a current-format .vek, as chosen) into context.projectFolder:
//  1. loads its header; makes the device and the channel folder;
//  2. when the measurement file exists, asks through context (snapshots of the same
//     measurement found by their headers, whatever their names);
//  3. writes the snapshot under the chosen file's name (made unique unless it replaces a
//     snapshot of the measurement) to a temporary file beside it, then removes the superseded
//     snapshots, then renames it into place; a chosen file that already is that snapshot is
//     neither copied nor removed, and for a new measurement neither is a file under the
//     snapshot's name or a numbered form of it that holds the same bytes (what a filing cut
//     short before its measurement file left);
//  4. writes the data after the header as the measurement file (progress per chunk) and drops
//     a rewritten file's cache entry; when a new measurement file cannot be written, the
//     snapshot just copied for it is removed again.
// Nothing is logged here but the header loader's warning; callers report from the outcome.
// A run keeps one context for all its files, e.g. with
//   context.askOverwrite = [parent](const QString &bin, ExistingFileDecision remembered) {
//       return confirmExistingMeasurementOverwrite(parent, bin, remembered); };
//   context.invalidateBinCache = [&host](const QString &bin) { host.invalidateBinLoadCache(bin); };
VekFilingOutcome fileVekIntoProject(const QString &vekPath, VekFilingContext &context,
                                    const VekPayloadProgress &progress = {});
