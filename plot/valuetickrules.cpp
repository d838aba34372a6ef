/*
 * Turns the range and pixel height of a value axis into tick spacing and label text. tickStep
 * comes first, since subTickCount and precision both work from its step; label then writes a tick
 * with that precision, and hasLabel holds back ticks outside the label window.
 */
#include "valuetickrules.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ValueTickRules {

double niceNumber(double raw)
{
    // Unusable input is handed back unchanged; tickStep tests the result and falls back to 1.
    if (!std::isfinite(raw) || raw <= 0.0)
        return raw;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / magnitude;
    if (mantissa < 1.5)
        return magnitude;
    if (mantissa < 3.5)
        return 2.0 * magnitude;
    if (mantissa < 7.5)
        return 5.0 * magnitude;
    return 10.0 * magnitude;
}

double tickStep(double lower, double upper, double dataLower, double dataUpper, int pixelHeight)
{
    double span = upper - lower;
    if (!std::isfinite(span) || span <= 1e-12)
        span = std::max(dataUpper - dataLower, 1.0);
    const int height = pixelHeight < 1 ? kFallbackHeight : pixelHeight;
    const double ticks = height / kPixelsPerTick;
    // The tick count is held between 4 and 40. A height of 440 gives 10 ticks, so a span of 100
    // gets a step of 10.
    const double raw = ticks > 40.0 ? span / 40.0 : span / std::max(ticks, 4.0);
    if (!std::isfinite(raw))
        return 1.0;
    const double nice = niceNumber(raw);
    // A broken data range leaves no usable step either.
    if (!std::isfinite(nice) || nice <= 0.0)
        return 1.0;
    return std::max(kSmallestStep, nice);
}

int subTickCount(double step)
{
    if (step <= 1e-4)
        return 1;
    if (step <= 1e-3)
        return 2;
    return 4;
}

int precision(double step, double maxAbsBound, double dataLower, double dataUpper)
{
    int base = 4;
    if (step >= 1.0)
        base = 0;
    else if (step >= 0.1)
        base = 1;
    else if (step >= 0.01)
        base = 2;
    else if (step >= 0.001)
        base = 3;

    // Small values get more decimals than the step calls for: step 1 with bounds up to 2 prints
    // two. Without bounds, the data extremes decide by the same limits of 2.5 and 50.
    if (maxAbsBound > 0.0) {
        if (step >= 1.0)
            return maxAbsBound <= 2.5 ? 2 : (maxAbsBound <= 50.0 ? 1 : 0);
        if (step >= 0.1)
            return maxAbsBound <= 2.5 ? 2 : 1;
        return base;
    }
    const double m = std::max(std::abs(dataUpper), std::abs(dataLower));
    if (m <= 50.0 && base <= 1)
        return m <= 2.5 ? 2 : 1;
    return base;
}

QString label(double tick, int precision, const QLocale &locale)
{
    // Rounding first makes the sign follow the number shown: -0.004 at two decimals becomes zero
    // and gets a plus.
    const double scale = std::pow(10.0, precision);
    double v = std::round(tick * scale) / scale;
    // A negative zero would read "+-0.00".
    if (v == 0.0)
        v = 0.0;
    const QString text = locale.toString(v, 'f', precision);
    return v >= 0.0 ? QLatin1Char('+') + text : text;
}

bool hasLabel(double tick, double upperLimit, double lowerLimit, bool lowerLimitActive)
{
    if (tick > upperLimit)
        return false;
    return !(lowerLimitActive && tick < lowerLimit);
}

} // namespace ValueTickRules
