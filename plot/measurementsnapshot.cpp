/*
 * Finds the header record kept beside a measurement file and picks single fields out of it.
 * loadMeasurementSnapshot derives the stamp from the file path, searches the same folder for the
 * matching .vek and loads it. The field functions read at fixed offsets and check nothing, so
 * their values mean something only after a load that returned true.
 */
#include "measurementsnapshot.h"

#include "devicefields.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementfilenames.h"
#include "recordbytes.h"

#include <QFileInfo>

namespace {

// The first four offsets are the ones VekRecordFields uses, so a change of the record layout has
// to be made in both places.
constexpr int kPlaceNameOffset = 138;
constexpr int kPlaceNumberOffset = 168;
constexpr int kChannelNameOffset = 760;
constexpr int kChannelCodeOffset = 790;
constexpr int kUnitCodeOffset = 859;
constexpr int kUnitTextOffset = 860;

} // namespace

bool loadMeasurementSnapshot(const QString &binPath, GSM_READ_DATA &out)
{
    out.clear();
    const QString folder = QFileInfo(binPath).absolutePath();
    const QString vek = findVekForMeasurementStamp(folder, measurementStampFromBinPath(binPath));
    if (vek.isEmpty())
        return false;
    ImportVek reader;
    return reader.LoadHeader(vek, out);
}

namespace MeasurementSnapshot {

QString placeName(const GSM_READ_DATA &header)
{
    return decodeLatin1Field(header.data() + kPlaceNameOffset, 30);
}

quint32 placeNumber(const GSM_READ_DATA &header)
{
    return RecordBytes::be32(header.data() + kPlaceNumberOffset);
}

QString channelName(const GSM_READ_DATA &header)
{
    return decodeLatin1Field(header.data() + kChannelNameOffset, 30);
}

quint32 channelCode(const GSM_READ_DATA &header)
{
    return RecordBytes::be32(header.data() + kChannelCodeOffset);
}

QString unitFromCode(const GSM_READ_DATA &header)
{
    return getMeasurementUnit(header.data()[kUnitCodeOffset]).trimmed();
}

QString unitText(const GSM_READ_DATA &header)
{
    return decodeLatin1Field(header.data() + kUnitTextOffset, 8);
}

} // namespace MeasurementSnapshot
