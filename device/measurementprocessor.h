#pragma once

#include <QtGlobal>

struct GSM_READ_DATA;

// The calibration of a measurement in physical units; stored with every decoded measurement.
struct CalibData
{
    double physicalMin = 0.0;
    double physicalMax = 0.0;
    double rawMin = 0.0;
    double rawMax = 0.0;
};
static_assert(sizeof(CalibData) == 32);

class MeasurementProcessor
{
public:
    MeasurementProcessor() = delete;

    static CalibData makeCalibration(const GSM_READ_DATA &record);
};
