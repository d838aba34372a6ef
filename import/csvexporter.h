#pragma once

#include "csvexportoptions.h"
#include "filenames.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTextStream;
class CsvTimeZone;

// One sample of the measurement being exported.
struct CurvePoint
{
    // Milliseconds since the Unix epoch.
    qint64 time = 0;
    // The scaled value.
    double value = 0.0;
    bool valid = false;
};

// What the scan of one measurement file finds.
struct CsvMeasurementRange
{
    // A start record was found.
    bool found = false;
    // The clock readings of the first start record and of the last end record (invalid when
    // there is none), as the device wrote them: no zone is applied yet (UTC spec).
    QDateTime start;
    QDateTime end;
    // The stream bytes between the two records.
    QByteArray data;
};

// A measurement read for export: its rows run from startMs to the last grid point at or before
// endMs (milliseconds since the epoch).
struct CsvMeasurement
{
    bool ok = false;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 pointCount = 0;
    // Points after the year 9999, which no row can show.
    qint64 pointsLeftOut = 0;
    // The points in time order when they were asked for or the stream is not in time order
    // (a merged file whose later part begins earlier); otherwise empty, and CsvPointSource
    // walks the stream again.
    std::vector<CurvePoint> points;
    bool pointsKept = false;

    // What a walk needs.
    QByteArray data;
    qint64 intervalMs = 0;
    QByteArray calibration;
    bool dstCorrection = false;

    // Rows at the given step (at least 1 ms); 0 when not ok.
    qint64 rowCount(qint64 stepMs) const;
};

// The points of a measurement in time order, one at a time.
class CsvPointSource
{
public:
    explicit CsvPointSource(const CsvMeasurement &measurement);
    ~CsvPointSource();
    CsvPointSource(const CsvPointSource &) = delete;
    CsvPointSource &operator=(const CsvPointSource &) = delete;

    bool next(CurvePoint &point);

    // One walk over the stream bytes, in stream order.
    class Walk;

private:
    const CsvMeasurement &m_measurement;
    std::size_t m_index = 0;
    Walk *m_walk = nullptr;
};

// Writes measurement files (.bin) as semicolon-separated text files, one row per point of a
// regular time grid.
class CsvExporter
{
public:
    using Options = CsvExportOptions;
    // Called as rows are written with the total of the export so far; false cancels.
    using RowProgress = std::function<bool(qint64 rowsWritten)>;

    // Empty on success, else the (untranslated) reason; stops at the first failure.
    // pointsLeftOut, when given, gets the number of points left out for lying after the
    // year 9999.
    static QString exportReadouts(const QStringList &binFiles, const Options &options,
                                  const RowProgress &progress = {}, qint64 *pointsLeftOut = nullptr);
    // The rows exportReadouts would write; measurements that cannot be exported count none.
    static qint64 estimateRows(const QStringList &binFiles, const Options &options);
    // What exportReadouts returns when progress canceled it.
    static QString canceledText();

    // The header the measurement is read with: its own snapshot, else the folder's
    // DeviceParams.vek; empty when there is neither.
    static QString headerFileFor(const QString &binPath);
    // First start record and last end record of a stream; takes the bytes to keep the slice
    // between them without a copy.
    static CsvMeasurementRange scanRange(QByteArray bytes);
    // Reads a measurement with its header; keepPoints false only counts the points.
    static CsvMeasurement readMeasurement(const QString &binPath, const Options &options, bool keepPoints);
    // Grid step in milliseconds, at least 1.
    static qint64 stepMilliseconds(const Options &options);
    // A field as written into a row: with a leading ' when it starts with '=', '+', '-', '@',
    // tab or CR and is no number; then quoted, inner quotes doubled, when it holds ';', '"',
    // CR or LF.
    static QString csvField(const QString &text);
};

// Writes the rows of one measurement into out; false, with nothing written, when the
// measurement cannot be exported.
bool writeRows(QTextStream &out, const QString &binPath, const CsvExportOptions &options, const QString &deviceTitle,
               const QString &channelTitle);
// The title of a device or channel folder: the text inside its last parentheses, first
// letter upper case, a closing "test" capitalised.
QString titleize(QString folderName);
// A part of an export file's name.
using FileNames::safeName;
