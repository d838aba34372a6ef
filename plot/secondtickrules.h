#pragma once

#include <QString>
#include <QVector>

// Tick arithmetic of the time axis for short spans: whole seconds counted from whole minutes, or
// fractions of a second once one second takes more than 120 pixels.
struct SecondTickStep
{
    double step = 1.0;
    bool subSecond = false;
    // Whole minute (or, in sub-second mode, whole second) the ticks are counted from.
    double origin = 0.0;
};

namespace SecondTickRules {

constexpr int kFallbackWidth = 500;
constexpr double kMinimumSpan = 1e-6;
constexpr double kSubSecondPixelsPerSecond = 120.0;
constexpr double kPixelsPerTick = 24.0;
constexpr double kSmallestSubSecondStep = 0.125;

// 1, 2, 5 or 10 times the power of ten of raw (mantissa limits 1.5, 3, 7).
double niceNumber(double raw);
SecondTickStep tickStep(double lower, double upper, int pixelWidth);
// Ticks from the origin's grid that lie inside lower .. upper (with a tolerance of 1e-6 steps).
QVector<double> ticks(double step, double lower, double upper, bool subSecond);
// The second within the minute of the local time round(tick) seconds after the epoch.
QString wholeSecondLabel(double tick);
// The millisecond within the second counted from origin; empty before origin.
QString subSecondLabel(double tick, double origin);
// The division shown by the step label for a tick step with that many sub-ticks.
double divisionStep(double step, int subTickCount);

} // namespace SecondTickRules
