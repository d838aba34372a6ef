#pragma once

#include <QString>

struct GSM_READ_DATA;

// Reads the header snapshot that belongs to a measurement file (the .vek of its time stamp in
// its folder) into a zeroed out; false when there is none or it cannot be read.
bool loadMeasurementSnapshot(const QString &binPath, GSM_READ_DATA &out);

// Fields of a header snapshot as the plot's print and copy read them.
namespace MeasurementSnapshot {
QString placeName(const GSM_READ_DATA &header);
quint32 placeNumber(const GSM_READ_DATA &header);
QString channelName(const GSM_READ_DATA &header);
quint32 channelCode(const GSM_READ_DATA &header);
// The unit of the calibration unit code, trimmed; empty for unknown codes.
QString unitFromCode(const GSM_READ_DATA &header);
// The unit text the device stores beside the code.
QString unitText(const GSM_READ_DATA &header);
} // namespace MeasurementSnapshot
