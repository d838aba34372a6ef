#pragma once

#include "progresssink.h"
#include "receiveparamsresult.h"

#include <QString>
#include <QtGlobal>

class Vek2Transport;
struct GSM_READ_DATA;

// The reading shared by the device workflows. None of them opens, wakes or closes the
// connection; all stop at the first failed exchange or file operation with error set.

// Clears record (FF 02 signature, the rest zero) and fills the four device-wide blocks,
// read at address 0x00, reporting 0, 8, 16 and 24.
bool readVekGlobals(Vek2Transport &transport, GSM_READ_DATA &record, QString &error,
                    ProgressSink &progress = noProgress());

// Fills the four channel blocks of record at address; nothing else changes, no reports.
bool readSingleChannelForRefresh(Vek2Transport &transport, quint8 address, GSM_READ_DATA &record, QString &error);

// Reads every channel of the device whose global blocks record holds and writes one
// DeviceParams.vek per channel to <projectPath>/<number> (<place>)/Channel <code> (<name>).
// projectPath is the project's folder on disk. Reports 55 + 10 i to 70 + 10 i for channel i.
// A channel that reports the code of an earlier one is read but not saved: it becomes one of
// result's issues, and the others are saved. result is filled only on success (its error is
// left alone).
bool readVekChannelsAndSave(Vek2Transport &transport, const QString &projectPath, const GSM_READ_DATA &record,
                            ReceiveParamsResult &result, QString &error, ProgressSink &progress = noProgress());

// The issue of a channel (at address) that reports the code of the one at firstAddress.
QString duplicateChannelCodeText(int firstAddress, int address, quint32 code);

// Fields of a record as the workflows use them.
namespace VekRecordFields {
// Byte 3; 0 counts as 1, more than 16 as 16.
int channelCount(const GSM_READ_DATA &record);
QString placeNumber(const GSM_READ_DATA &record);
QString placeName(const GSM_READ_DATA &record); // trimmed Latin-1, not yet in folder form
quint32 channelCode(const GSM_READ_DATA &record);
QString channelName(const GSM_READ_DATA &record);
} // namespace VekRecordFields

// The device's folder below projectPath: an existing folder of the place number, whatever
// name it was given (an import names it otherwise), else "<number> (<place in folder form>)";
// empty when it would not lie inside the project.
QString vekDeviceFolderPath(const QString &projectPath, const QString &placeNumber, const QString &placeName);

// The place name as the name of deviceFolder holds it (the text between "<number> (" and the
// last ")"), so that the tree item of a reused folder is found; placeName when the folder's
// name has another form.
QString vekDeviceFolderPlaceName(const QString &deviceFolder, const QString &placeNumber, const QString &placeName);

// Writes a channel's record as DeviceParams.vek into its folder below deviceFolder: an
// existing folder of the channel code, else a new "Channel <code> (<name in folder form>)".
// A previous DeviceParams.vek of a differently named channel is kept first as
// "DeviceParams_<previous name>.vek" unless that exists. False with error set on a failure.
bool saveChannelParameters(const QString &projectPath, const QString &deviceFolder, const GSM_READ_DATA &record,
                           QString &error);
