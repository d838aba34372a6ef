/*
 * Converts between axis ranges and integer scroll bar states, in both directions and without
 * stored state. Page step and maximum add up to the unit count, so a full page leaves a maximum of
 * 0. The value bars all end in valueBar, which rounds and clamps, while the time bar treats the
 * end of its range separately. The last three functions turn a handle position back into a share
 * or a lower end.
 */
#include "plotscrollrules.h"

#include <algorithm>
#include <cmath>

namespace PlotScrollRules {

namespace {

int roundToInt(double v)
{
    return int(std::lround(v));
}

double clamp01(double v)
{
    // The negated test also sends NaN to 0, which a plain v < 0 would let through.
    if (!(v >= 0.0))
        return 0.0;
    return std::min(v, 1.0);
}

bool finiteSpan(const Span &s)
{
    return std::isfinite(s.size());
}

} // namespace

bool isValueZoomed(const Span &base, const Span &current)
{
    if (!finiteSpan(base) || !finiteSpan(current))
        return false;
    const double b = base.size();
    // The margin is a millionth of the base but at least 1e-6: a base of 100 needs a current span
    // below 99.9999.
    return b > current.size() + std::max(b * 1e-6, 1e-6);
}

bool isTimeZoomed(const Span &base, const Span &current)
{
    if (!finiteSpan(base) || !finiteSpan(current))
        return false;
    return base.size() > current.size() + 1e-9;
}

int singleStepFor(int pageStep)
{
    return pageStep < 20 ? 1 : pageStep / 10;
}

BarState timeBar(const Span &base, const Span &current)
{
    const double b = base.size();
    const double s = current.size();
    const double hidden = std::max(0.0, b - s);
    BarState bar;
    // An empty or reversed base counts as fully shown, which also avoids dividing by zero.
    const double share = b > 0.0 ? s / b : 1.0;
    bar.pageStep = share >= 1.0 ? kTimeUnits : roundToInt(share * kTimeUnits);
    // A share just below 1 can still round up to the full page: 0.9999997 gives 1000000.
    if (bar.pageStep >= kTimeUnits) {
        bar.pageStep = kTimeUnits;
        bar.maximum = 0;
        bar.value = 0;
    } else {
        // The page is held at 1 at least, so a very deep zoom still leaves a handle.
        if (bar.pageStep <= 1) {
            bar.pageStep = 1;
            bar.maximum = kTimeUnits - 1;
        } else {
            bar.maximum = kTimeUnits - bar.pageStep;
        }
        if (hidden > 1e-9) {
            const double offset = std::clamp(current.lower - base.lower, 0.0, hidden);
            const double rest = std::max(0.0, base.upper - current.upper);
            // With base 0 .. 1000 and a window of 100, maximum is 900000 and one unit is 0.001 s,
            // so a window ending within 0.0015 s of 1000 snaps to the end. A window starting at
            // 450 gets the value 450000.
            if (rest <= 1.5 * hidden / bar.maximum)
                bar.value = bar.maximum;
            else
                bar.value = std::clamp(roundToInt(bar.maximum * offset / hidden), 0, bar.maximum);
        }
    }
    bar.singleStep = singleStepFor(bar.pageStep);
    return bar;
}

BarState valueBar(double ratio, double position)
{
    BarState bar;
    const double scaled = ratio * kValueUnits;
    // NaN, infinite and oversized ratios are replaced before rounding, as they have no usable int
    // value; the next branch turns them into a full page. Ratio 0.25 at position 0.5 gives page
    // 2500, maximum 7500 and value 3750.
    bar.pageStep = std::isfinite(scaled) && scaled < kValueUnits + 1 ? roundToInt(scaled) : kValueUnits + 1;
    const double pos = clamp01(position);
    if (bar.pageStep >= kValueUnits + 1 || bar.pageStep == kValueUnits) {
        bar.pageStep = kValueUnits;
        bar.maximum = 0;
        bar.value = 0;
    } else if (bar.pageStep <= 1) {
        bar.pageStep = 1;
        bar.maximum = kValueUnits - 1;
        bar.value = roundToInt(pos * bar.maximum);
    } else {
        bar.maximum = kValueUnits - bar.pageStep;
        bar.value = roundToInt(pos * bar.maximum);
    }
    bar.singleStep = singleStepFor(bar.pageStep);
    return bar;
}

BarState axisBar(const Span &base, const Span &current)
{
    const double b = base.size();
    const double s = current.size();
    // The ratio of 2 only serves to reach the full-page branch of valueBar.
    if (!(b > 1e-9))
        return valueBar(2.0, 0.0);
    const double room = b - s;
    const double position = room > 1e-9 ? clamp01((current.lower - base.lower) / room) : 0.0;
    return valueBar(s / b, position);
}

BarState valueAxesBar(const QList<Span> &bases, const QList<Span> &currents)
{
    const qsizetype n = std::min(bases.size(), currents.size());
    if (n == 0)
        return valueBar(1.0, 0.0);
    double ratio = 1.0;
    double position = 0.0;
    bool positioned = false;
    for (qsizetype i = 0; i < n; ++i) {
        const double b = bases.at(i).size();
        const double s = currents.at(i).size();
        // Starting from 1, an axis can only lower the ratio, and one with an empty base is passed
        // over.
        if (b > 1e-9)
            ratio = std::min(ratio, s / b);
        const double hidden = b - s;
        if (!positioned && hidden > 1e-9) {
            position = clamp01((currents.at(i).lower - bases.at(i).lower) / hidden);
            positioned = true;
        }
    }
    return valueBar(ratio, position);
}

double timeLowerForValue(const Span &base, double span, int value, int maximum)
{
    const double hidden = base.size() - span;
    const double end = base.upper - span;
    if (maximum > 1) {
        // The end is returned directly, so the last handle position is free of rounding from the
        // interpolation below.
        if (value >= maximum)
            return end;
        if (value > 0)
            return base.lower + hidden * value / maximum;
        return base.lower;
    }
    return value > 0 ? end : base.lower;
}

double scrollFraction(int value, int maximum)
{
    // A full-page bar has maximum 0; the floor of 1 keeps the division defined.
    return clamp01(double(value) / std::max(1, maximum));
}

double valueLowerForFraction(const Span &base, double span, double fraction)
{
    // Undoes the position computed in axisBar: base 0 .. 100, span 20 and fraction 0.5 give 40.
    return base.lower + (base.size() - span) * fraction;
}

} // namespace PlotScrollRules
