#pragma once

#include "vek2transport.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class Prompts;
class ProgressSink;
struct GSM_READ_DATA;

// One cell of the parameter table's channel column: what it shows and what it showed when the
// table was filled, both trimmed.
struct TransmitCell
{
    QString text;
    QString originalText;
    bool edited() const { return text != originalText; }
};
// By row id; a missing row counts as an empty, unedited cell.
using TransmitCells = QHash<int, TransmitCell>;

// "12,5" and "12.5" alike, in the C locale; finite numbers only.
bool parseScaledNumber(const QString &text, double &number);

// The 2386 bytes of a record.
QByteArray recordBytes(const GSM_READ_DATA &record);

// Writes the edited cells into the global and channel blocks of record, in the table's row
// order, with record's calibration for the limits. Unedited cells leave their fields alone.
// Returns the invalid fields' names in that order; their fields stay as they were.
QStringList applyTransmitEdits(const TransmitCells &cells, GSM_READ_DATA &record);

// What the transmission needs from the window. Boxes go to prompts; the progress dialog comes
// from openProgress and closes when released.
struct TransmitContext
{
    Prompts *prompts = nullptr;
    QString projectFolder; // the checked project on disk; empty when none is checked
    QString channelFolder; // the one checked channel on disk; empty unless exactly one is checked
    bool tableHasChannel = false; // the table shows a channel column
    TransmitCells cells;
    std::function<bool(QString &port)> choosePort;
    std::function<bool(quint8 &address, QString &error)> channelAddress;
    std::function<std::unique_ptr<ProgressSink>()> openProgress;
    // After success: reload the tree, check the device's channels (place number, place name in
    // folder form), refill the table and the actions. channelFolder is where the channel's
    // parameters are now.
    std::function<void(const QString &placeNumber, const QString &placeName, const QString &channelFolder)> refresh;
    Vek2Transport::Timing timing;
};

struct TransmitResult
{
    bool ok = false;
    bool canceled = false; // no port chosen; nothing was shown
    QString error;         // the text of the last box
    QString channelFolder; // where the channel's parameters are after a success
};

// The files of a transmission once the device has answered: the backup of the previous
// parameters when the channel's name changed, then the channel's DeviceParams.vek with what the
// device reports now, then the folders renamed to its new names. beforeRenames runs between the
// last two. False with error (the text to show) on a failure; newChannelFolder receives where
// the channel's parameters are afterwards.
bool storeTransmittedRecord(const QString &channelFolder, const GSM_READ_DATA &stored, const GSM_READ_DATA &working,
                            QString &error, QString *newChannelFolder = nullptr,
                            const std::function<void()> &beforeRenames = {});

// Sends the edited cells to the device over the records it holds now, reads it back, rewrites
// the channel's DeviceParams.vek and renames the folders to the device's new names.
TransmitResult runTransmitParameters(const TransmitContext &context);
