/*
 * Converts the two calibration points of a record to physical units; flag 1 skips the raw-value
 * mapping because the points are already scaled.
 */
#include "measurementprocessor.h"

#include "gsmreaddata.h"
#include "messscaling.h"

CalibData MeasurementProcessor::makeCalibration(const GSM_READ_DATA &record)
{
    const KALIBRIERUNG *cal = record.calibration();
    CalibData out;
    out.physicalMin = MESS_GetScaledFloatValue(cal, cal->lowerPoint(), 1).value;
    out.physicalMax = MESS_GetScaledFloatValue(cal, cal->upperPoint(), 1).value;
    out.rawMin = 1384.0;
    out.rawMax = 30000.0;
    return out;
}
