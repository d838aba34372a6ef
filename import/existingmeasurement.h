#pragma once

#include <QString>
#include <QStringList>

struct GSM_READ_DATA;

// The answer to "overwrite the existing measurement?". An import run starts at NoDecision
// and passes its last answer back to the next question: OverwriteAll and SkipAll are the
// answers that hold for the rest of the run.
enum class ExistingFileDecision {
    NoDecision = 0,
    Overwrite = 1,
    OverwriteAll = 2,
    Skip = 3,
    SkipAll = 4,
};

// True for Overwrite and OverwriteAll.
bool decisionOverwrites(ExistingFileDecision decision);

// Place number, channel code and measurement stamp agree: both headers describe the same
// measurement, whatever their files are called.
bool isSameMeasurement(const GSM_READ_DATA &a, const GSM_READ_DATA &b);

// The header snapshots (*.vek, any case, DeviceParams* left out) in channelFolder whose
// header belongs to the same measurement as header, full paths in name order. Files whose
// header does not load are passed over (the loader logs why). Empty when the folder does
// not exist.
QStringList findImportedMeasurementVekFiles(const QString &channelFolder, const GSM_READ_DATA &header);
