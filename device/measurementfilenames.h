#pragma once

#include <QString>

struct GSM_READ_DATA;

// "dd-MM-yyyy_HH-mm-ss" of the device date-time at bytes 88..95 of a header (not validated).
QString measurementDateTimeStamp(const GSM_READ_DATA &header);
// Complete base name of a .bin or .vek path without a leading "Data - " (any case), trimmed.
QString measurementStampFromBinPath(const QString &path);
// Header file of the measurement with this stamp in folder: by file name first, then by the
// header date-time; empty when none matches.
QString findVekForMeasurementStamp(const QString &folder, const QString &stamp);
// "12.3 MB/s": one decimal below 100, none from 100 on; 0.0 for negative or non-finite rates.
QString formatRate(double rate, const QString &unit);
// path itself when free, else "<folder>/<base>_<n><.suffix>" with the first free n from 1.
QString ensureUniqueFilePath(const QString &path);
