/*
 * Converts between raw device values and physical values along the straight line through the two
 * calibration points. Both directions choose the decimal factor from the calibration's unit code,
 * so their factors must stay in step. The two inverse functions share unroundedRaw but differ on
 * results outside 16 bits.
 */
#include "messscaling.h"

#include "gsmreaddata.h"

#include <cmath>

bool isBarUnitCode(quint8 code)
{
    return code == 0x02 || code == 0x41 || code == 0x4B;
}

bool isKelvinUnitCode(quint8 code)
{
    return code == 0x01 || code == 0x81;
}

ScaledValue MESS_GetScaledFloatValue(const KALIBRIERUNG *cal, qint64 raw, int flag)
{
    ScaledValue out;
    if (!cal)
        return out;
    double v = double(raw);
    if (flag == 0) {
        const double lo = cal->lowerPoint();
        const double hi = cal->upperPoint();
        // Raw 16384 is halfway, so points 0 and 10000000 give 5000000, which is 5 bar.
        v = (v - kRawCalibrationLow) * (hi - lo) / kRawCalibrationSpan + lo;
    }
    out.unit = cal->unitCode();
    if (isBarUnitCode(out.unit)) {
        out.value = v / 1000000.0;
        out.divisor = 1000000;
    } else if (isKelvinUnitCode(out.unit)) {
        // Thousandths of a kelvin become degrees Celsius: 293150 gives 20.
        out.value = (v - 273150.0) / 1000.0;
        out.divisor = 1000;
    } else {
        out.value = v / 1000.0;
        out.divisor = 1000;
    }
    return out;
}

namespace {

// The raw value before rounding; the calibration is not null and not degenerate.
double unroundedRaw(const KALIBRIERUNG *cal, double value)
{
    const quint8 unit = cal->unitCode();
    double x;
    if (isBarUnitCode(unit))
        x = value * 1000000.0;
    else if (isKelvinUnitCode(unit))
        x = value * 1000.0 + 273150.0;
    else
        x = value * 1000.0;
    const double lo = cal->lowerPoint();
    const double hi = cal->upperPoint();
    return kRawCalibrationSpan / (hi - lo) * (x - lo) + kRawCalibrationLow;
}

} // namespace

bool rawValueFromScaledFloatChecked(const KALIBRIERUNG *cal, double value, int &raw)
{
    // Equal points would make unroundedRaw divide by zero.
    if (!cal || cal->lowerPoint() == cal->upperPoint() || !std::isfinite(value))
        return false;
    const double r = std::round(unroundedRaw(cal, value));
    // Tested before the cast, since converting an out-of-range double to int is undefined.
    if (!(r >= 0.0 && r <= 65535.0))
        return false;
    raw = int(r);
    return true;
}

int MESS_GetRawValueFromScaledFloat(const KALIBRIERUNG *cal, double value, int flag)
{
    if (!cal)
        return 0;
    double r = value;
    if (flag == 0) {
        if (cal->lowerPoint() == cal->upperPoint())
            return 0;
        r = unroundedRaw(cal, value);
    }
    // NaN would pass both range tests below and reach the cast.
    if (std::isnan(r))
        return 0;
    r = std::round(r);
    if (r > 65535.0)
        return 65535;
    if (r < 0.0)
        return 0;
    return int(r);
}
