#pragma once

#include <QtGlobal>

struct KALIBRIERUNG;

// Raw 1384 stands for the lower calibration point, raw 31384 for the upper one.
constexpr int kRawCalibrationLow = 1384;
constexpr int kRawCalibrationSpan = 30000;

struct ScaledValue
{
    double value = 0.0;
    qint32 divisor = 1000;
    quint8 unit = 0;
};

// flag 0: raw is a device value; otherwise raw is already in scaled units. Wide enough for
// a raw value and for an unsigned 32-bit calibration point alike.
ScaledValue MESS_GetScaledFloatValue(const KALIBRIERUNG *cal, qint64 raw, int flag);
// flag 0: value is physical; otherwise it is raw already. Rounded, clamped to 0..65535;
// 0 for a null calibration or one whose two points are equal.
int MESS_GetRawValueFromScaledFloat(const KALIBRIERUNG *cal, double value, int flag);

// The same conversion of a physical value without clamping: false for a null or degenerate
// calibration, a value that is not finite, or one whose raw value lies outside 0..65535.
bool rawValueFromScaledFloatChecked(const KALIBRIERUNG *cal, double value, int &raw);

// Unit codes whose calibration points are millionths of a bar.
bool isBarUnitCode(quint8 code);
// Codes whose calibration points are thousandths of a kelvin.
bool isKelvinUnitCode(quint8 code);
