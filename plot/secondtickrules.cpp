/*
 * Chooses a tick step from span and pixel width, lays out the ticks and writes their labels. The
 * step, mode and origin from tickStep match what ticks and subSecondLabel take. The origin is
 * worked out again in ticks by the same rule, so a change to one must be made in both. Nothing is
 * stored between calls.
 */
#include "secondtickrules.h"

#include <QDateTime>

#include <cmath>

namespace SecondTickRules {

namespace {
// Far more ticks than any axis can show; guards against absurd ranges.
constexpr int kMaximumTicks = 100000;
}

double niceNumber(double raw)
{
    if (!std::isfinite(raw) || raw <= 0.0)
        return raw;
    // Splits raw into a power of ten and a mantissa: 340 is 100 times 3.4 and becomes 500, 0.04
    // becomes 0.05.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / magnitude;
    if (mantissa < 1.5)
        return magnitude;
    if (mantissa < 3.0)
        return 2.0 * magnitude;
    if (mantissa < 7.0)
        return 5.0 * magnitude;
    return 10.0 * magnitude;
}

SecondTickStep tickStep(double lower, double upper, int pixelWidth)
{
    const double width = pixelWidth < 1 ? kFallbackWidth : pixelWidth;
    double span = upper - lower;
    // An empty, reversed or non-finite span is replaced so that the divisions below stay defined.
    if (!std::isfinite(span) || span < kMinimumSpan)
        span = kMinimumSpan;

    SecondTickStep result;
    result.subSecond = width / span > kSubSecondPixelsPerSecond;
    const double target = width / kPixelsPerTick;
    // 600 pixels over 60 s allow 25 ticks, so raw is 2.4 and the step becomes 2. An axis under 48
    // pixels uses half the span instead.
    const double raw = target < 2.0 ? span * 0.5 : span / target;
    const double nice = niceNumber(raw);

    if (result.subSecond) {
        result.step = std::max(kSmallestSubSecondStep, nice);
        result.origin = std::floor(lower);
    } else {
        // Whole-second labels need steps of at least 1 s. A nice step of 5 becomes 6, which
        // divides a minute evenly, and 10 stays 10.
        if (nice < 1.0)
            result.step = 1.0;
        else if (nice < 2.0)
            result.step = nice;
        else
            result.step = 2.0 * std::trunc(nice / 2.0 + 0.5); // even seconds, halves up
        result.origin = 60.0 * std::floor(lower / 60.0);
    }
    return result;
}

QVector<double> ticks(double step, double lower, double upper, bool subSecond)
{
    QVector<double> result;
    // The negated test also refuses a NaN step.
    if (!(step > 0.0) || !std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(step))
        return result;
    // Must come before the loop, which has no other bound on the number of ticks.
    if ((upper - lower) / step > kMaximumTicks)
        return result;
    const double origin = subSecond ? std::floor(lower) : 60.0 * std::floor(lower / 60.0);
    // The last grid point at or before lower: for lower 65 and step 6 it is 60, which the loop
    // skips, so 66 is the first tick kept.
    const double start = origin + std::floor((lower - origin) / step) * step;
    // The tolerance keeps ticks that rounding has pushed just past an end.
    const double first = lower - 1e-6 * step;
    const double last = upper + 1e-6 * step;
    // Multiples of the step instead of a running sum, so that long rows do not drift.
    for (int i = 0;; ++i) {
        const double tick = start + i * step;
        if (tick > last)
            break;
        if (tick >= first)
            result.append(tick);
    }
    return result;
}

QString wholeSecondLabel(double tick)
{
    if (!std::isfinite(tick))
        return QString();
    const QDateTime local = QDateTime::fromSecsSinceEpoch(std::llround(tick));
    return QString::number(local.time().second());
}

QString subSecondLabel(double tick, double origin)
{
    if (!std::isfinite(tick) || tick < origin)
        return QString();
    const double ms = (tick - origin) * 1000.0;
    // Rounding can reach a full second: 999.6 ms becomes 1000 and is shown as 0.
    long long value = std::llround(std::fmod(ms, 1000.0));
    if (value >= 1000)
        value = 0;
    return QString::number(value);
}

double divisionStep(double step, int subTickCount)
{
    if (step <= 1.0)
        return step;
    // Sub-ticks cut a step into one more part than their count: 10 s with 4 sub-ticks gives 2 s,
    // and the result never falls below 1 s.
    return std::max(1.0, step / (subTickCount + 1));
}

} // namespace SecondTickRules
