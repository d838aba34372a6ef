#pragma once

#include <QString>
#include <QtGlobal>

// The choices of the export options dialog, handed to the CSV writer.
struct CsvExportOptions
{
    // Export folder with forward slashes; empty means the working directory.
    QString exportPath;
    // Time units between two rows; 0 when the field held no number.
    qint32 timeGrid = 1;
    // 0 ms, 1 s, 2 min, 3 h, 4 d.
    qint32 timeUnit = 1;
    // Times in the system's zone with its summer and winter time; otherwise UTC.
    bool dstCorrection = false;
    // 1: every measurement file of the tree; 0: the checked ones of the checked project.
    qint32 allReadouts = 1;
    // 1: one file for all measurements; 0: one file per measurement.
    qint32 sharedFile = 1;
    // 1: values with a decimal comma.
    qint32 decimalComma = 0;
};

// Milliseconds of one time unit; an unknown unit counts as a second.
inline qint64 csvTimeUnitMilliseconds(int timeUnit)
{
    switch (timeUnit) {
    case 0: return 1;
    case 1: return 1000;
    case 2: return 60000;
    case 3: return 3600000;
    case 4: return 86400000;
    default: return 1000;
    }
}
