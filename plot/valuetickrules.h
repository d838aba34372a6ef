#pragma once

#include <QString>

class QLocale;

// Tick arithmetic of the value axes: a tick count that follows the axis height, steps of 1, 2, 5
// or 10 times a power of ten, decimals that follow the step and the size of the values.
namespace ValueTickRules {

constexpr int kFallbackHeight = 500;
constexpr double kPixelsPerTick = 44.0;
constexpr double kSmallestStep = 1e-4;

// 1, 2, 5 or 10 times the power of ten of raw (mantissa limits 1.5, 3.5, 7.5).
double niceNumber(double raw);
// dataLower/dataUpper stand in for an empty or broken visible range.
double tickStep(double lower, double upper, double dataLower, double dataUpper, int pixelHeight);
int subTickCount(double step);
// maxAbsBound: the larger magnitude of the bounds of the last step computation, 0 when none.
int precision(double step, double maxAbsBound, double dataLower, double dataUpper);
// Fixed-point text with an explicit plus sign for zero and positive values.
QString label(double tick, int precision, const QLocale &locale);
// Ticks beyond the label limits are drawn without a label.
bool hasLabel(double tick, double upperLimit, double lowerLimit, bool lowerLimitActive);

} // namespace ValueTickRules
