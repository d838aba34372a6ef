#pragma once

#include "bindataloader.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

class Prompts;
class QClipboard;

// The tab-separated clipboard text of one measurement: header lines naming place, device,
// channel, unit and the gap-free segments, then one line per sample. Lines end in CR LF.

// A measurement read afresh for the clipboard, with the names its header snapshot gives.
struct ClipboardMeasurement
{
    bool ok = false;
    BinDataLoader::Result data;
    QString location;
    QString deviceCode;
    QString channelName;
    QString channelCode;
    QString unit;

    // The sample lines of the text: the loaded points (the loader thins out long measurements).
    qsizetype sampleLines() const { return std::min(data.times.size(), data.values.size()); }
    // The samples the measurement holds.
    qsizetype sampleCount() const { return std::max(qsizetype(data.pointCount), sampleLines()); }
};

// Above this many samples the user is asked before the text is built.
constexpr qsizetype kLargeClipboardSamples = 1000000;

// ok false when the file cannot be decoded or holds no samples.
ClipboardMeasurement loadClipboardMeasurement(const QString &binPath);
// Empty unless measurement.ok.
QString clipboardText(const ClipboardMeasurement &measurement);
// Both steps; empty when the measurement cannot be read or holds no samples.
QString measurementClipboardTextForBin(const QString &binPath);

// "dd.MM.yyyy HH:mm:ss" of the local time, rounded to whole milliseconds.
QString formatClipboardSegmentTimestamp(double seconds);

// The Copy action: exactly one checked measurement goes to the clipboard as text. Every other
// outcome is a box; the clipboard changes only on success. clipboard gives null when the
// application has none.
void copyMeasurementToClipboard(const QStringList &checkedBins, Prompts &prompts,
                                const std::function<QClipboard *()> &clipboard);
