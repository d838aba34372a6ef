#pragma once

#include "legacyzulimporter.h"

#include <QDateTime>
#include <QString>

// One legacy measurement file found by the scan and attributed to one project.
struct ScannedZulFile
{
    QString path;
    // Read with ReadMode::HeadersOnly: the run reads the file once more for its samples, so
    // that the wizard holds one file's samples at a time, not the whole tree's.
    LegacyZulImporter::ParseResult parse;
    bool selected = true;
    int projectIndex = -1;
    // The file as it was scanned, so that the run can tell when it changed since.
    qint64 size = -1;
    QDateTime modified;
};

// Reads path with the reader's headers-only mode and records its size and modification time.
ScannedZulFile scanZulFile(const QString &path, int projectIndex);
