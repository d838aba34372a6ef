// .vek headers: ImportVek::LoadHeader and the values the loader and the scan derive from a header.
#include "fuzzsupport.h"

#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementprocessor.h"
#include "messscaling.h"
#include "projectpaths.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // LoadHeader takes a path, not bytes, so the input has to be on disk before the reader runs.
    const QString path = FuzzSupport::path(QStringLiteral("DeviceParams.vek"));
    FuzzSupport::writeFile(path, FuzzSupport::bytes(data, size));
    GSM_READ_DATA header;
    header.clear();
    ImportVek reader;
    // A refused header ends the run without a failure; everything below relies on a header that
    // LoadHeader accepted.
    if (!reader.LoadHeader(path, header))
        return 0;

    const KALIBRIERUNG *cal = header.calibration();
    // Writes to a volatile must be kept, so the compiler cannot drop the conversions below as
    // unused. Their results are not compared with anything.
    volatile double sink = 0;
    sink = sink + MESS_GetScaledFloatValue(cal, cal->lowerPoint(), 1).value;
    sink = sink + MESS_GetScaledFloatValue(cal, cal->upperPoint(), 1).value;
    sink = sink + MESS_GetScaledFloatValue(cal, header.channelParameters.upperTargetLimit(), 0).value;
    sink = sink + MESS_GetScaledFloatValue(cal, header.channelParameters.lowerTargetLimit(), 0).value;
    // Fixed raw values, tried whatever calibration the header carries; 32767 is the largest signed
    // 16-bit number.
    sink = sink + MESS_GetScaledFloatValue(cal, 0, 0).value + MESS_GetScaledFloatValue(cal, 32767, 0).value;
    sink = sink + MESS_GetRawValueFromScaledFloat(cal, 1.5, 0) + MESS_GetRawValueFromScaledFloat(cal, cal->upperPoint(), 1);
    const CalibData calibration = MeasurementProcessor::makeCalibration(header);
    sink = sink + calibration.physicalMin + calibration.physicalMax + calibration.rawMin + calibration.rawMax;
    (void)sink;

    const QString unit = cal->unitText();
    const QString place = ProjectPaths::deviceFolderName(header.globalParameters.placeNumber(),
                                                         header.globalParameters.placeName());
    const QString channel = ProjectPaths::channelFolderName(header.channelParameters.channelCode(),
                                                            header.channelParameters.channelName());
    // Names made from device text must stay single, non-empty path components.
    for (const QString &name : {place, channel}) {
        // Only a whole name of "." or ".." fails, while a slash fails anywhere: "a..b" passes, but
        // "a/b" would become two path components.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
            FUZZ_FAIL();
    }
    // Joining the texts runs each accessor and reads every character it returns, including the
    // unit text fetched above.
    const QString serial = header.configuration.serialNumber() + header.calibrationBlock.sensorSerial()
        + header.globalStatus.firmwareVersion() + unit;
    (void)serial;
    return 0;
}
