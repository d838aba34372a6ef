#pragma once

#include "measurementprocessor.h"
#include "pointlist.h"
#include "protokollblock.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

struct GSM_READ_DATA;
class QIODevice;

// Loads a .bin measurement with the header snapshot that belongs to it.
class BinDataLoader
{
public:
    BinDataLoader() = delete;

    // Percentage 0..100 and a text; returning false asks the loader to stop. May be empty.
    using ProgressCallback = std::function<bool(int, const QString &)>;

    // One decoded measurement.
    struct Result
    {
        bool ok = false;
        double startSecs = 0.0;
        double endSecs = 0.0;
        quint64 pointCount = 0;
        QDateTime start;
        QDateTime end;
        QDateTime minimumTime;
        QDateTime maximumTime;
        // Seconds since the epoch (eighths of a second) and physical values; same length.
        PointList times;
        PointList values;
        // First and last stored index of each stretch without interruption.
        QList<QPair<int, int>> segments;
        PROTOKOLLBLOCK firstBlock{};
        bool hasFirstBlock = false;
        CalibData calibration;
        double sampleInterval = 1.0;
        double rangeLow = 0.0;
        double rangeHigh = 0.0;
        QString unitText;
        bool targetLimitsValid = false;
        double upperTargetLimit = 0.0;
        double lowerTargetLimit = 0.0;
        bool minMaxValid = false;
        double minimum = 0.0;
        double maximum = 0.0;
    };

    // ok false when there is no usable header, the file cannot be read, the stream holds
    // no measurement or the callback asked to stop.
    static Result loadBin(const QString &binPath, const ProgressCallback &progress);
};

// Files of 2 GiB or more are refused by the loader and the decoder.
constexpr qint64 kMaxMeasurementStreamBytes = qint64(1) << 31;

// Decodes a measurement stream into result; only the KALIBRIERUNG of header is used.
bool parseRawMeasurementStream(const QByteArray &data, const GSM_READ_DATA &header, BinDataLoader::Result &result,
                               const BinDataLoader::ProgressCallback &progress);
// The same over the first size bytes of an open file, read a window at a time (first holds the
// bytes from offset 0 read already); a read that fails or ends early ends the stream there.
bool parseMeasurementFile(QIODevice &file, qint64 size, const QByteArray &first, const GSM_READ_DATA &header,
                          BinDataLoader::Result &result, const BinDataLoader::ProgressCallback &progress);

// The window a file is read in while it is decoded.
constexpr qint64 kMeasurementReadWindow = qint64(4) << 20;
