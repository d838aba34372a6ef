/*
 * Works out which curves share a value axis and what range that axis shows. factsOf condenses a
 * curve to its limits and finite extremes, groupCurves assigns curves to axes by unit and
 * calibration range, and axisRange, baseRange and dataRange each fold over the facts of one group.
 * No state is kept between calls, so the facts are all a caller has to prepare.
 */
#include "valueaxisrules.h"

#include "measurementfilenames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ValueAxisRules {

// Four decimals act as the tolerance: upper ends 10 and 10.00001 both print as 10.0000, so two
// such curves share an axis.
QString groupingKey(const CurveFacts &curve)
{
    // Joined, not arg-chained: a unit text may hold "%1" of its own.
    return curve.unitText.trimmed().toLower() + QLatin1Char('|') + QString::number(curve.rangeLow, 'f', 4)
        + QLatin1Char('|') + QString::number(curve.rangeHigh, 'f', 4);
}

QList<int> groupCurves(const QList<CurveFacts> &curves, int *count)
{
    QList<int> indexes;
    QStringList keys;
    indexes.reserve(curves.size());
    for (const CurveFacts &curve : curves) {
        const QString key = groupingKey(curve);
        // The place of a key in the list is its axis number: keys A, B, A give the indexes 0, 1, 0
        // and a count of 2.
        int index = int(keys.indexOf(key));
        if (index < 0) {
            index = int(keys.size());
            keys.append(key);
        }
        indexes.append(index);
    }
    if (count)
        *count = int(keys.size());
    return indexes;
}

double niceStep(double t)
{
    // The logarithm needs a finite t above zero, which axisRange checks before it calls. For t =
    // 0.42, p is 0.1 and r is 4.2, so the step is 0.5.
    const double p = std::pow(10.0, std::floor(std::log10(t)));
    const double r = t / p;
    if (r < 1.5)
        return p;
    if (r < 3.5)
        return 2.0 * p;
    if (r < 7.5)
        return 5.0 * p;
    return 10.0 * p;
}

AxisRange axisRange(const QList<CurveFacts> &group, bool several)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const CurveFacts &curve : group) {
        lo = std::min(lo, curve.rangeLow);
        hi = std::max(hi, curve.rangeHigh);
    }
    bool hasData = false;
    double dataMin = 0.0;
    double dataMax = 0.0;
    // A curve on its own is shown over its calibration range; values and target limits widen the
    // axis only when several curves are loaded.
    if (several) {
        for (const CurveFacts &curve : group) {
            if (curve.hasValues) {
                lo = std::min(lo, curve.minValue);
                hi = std::max(hi, curve.maxValue);
                dataMin = hasData ? std::min(dataMin, curve.minValue) : curve.minValue;
                dataMax = hasData ? std::max(dataMax, curve.maxValue) : curve.maxValue;
                hasData = true;
            }
            if (curve.targetLimitsValid) {
                hi = std::max(hi, curve.upperTargetLimit);
                lo = std::min(lo, curve.lowerTargetLimit);
            }
        }
    }
    double span = hi - lo;
    // Two infinities of the same sign subtract to NaN. No padding can be derived then, and the
    // label window is left open at the top.
    if (std::isnan(span))
        return {lo, hi, lo, std::numeric_limits<double>::max()};
    // An empty or reversed range becomes one centred on its lower end, a fifth of that value wide
    // but at least 1: 100 to 100 turns into 90 to 110.
    if (span <= 0.0) {
        const double v = lo;
        const double d = std::max(0.2 * std::abs(v), 1.0);
        lo = v - d / 2.0;
        hi = v + d / 2.0;
        span = d;
    }
    const double t = span / 24.0;
    if (!several) {
        if (std::isfinite(t) && t > 0.0) {
            // For 0 to 100, t is about 4.17, the step 5 and the pad 5: the axis runs from -5 to
            // 107.5 and labels from 0 to 105. The last half step stays free of labels.
            const double step = niceStep(t);
            const double pad = std::max(step, 0.05 * span);
            return {lo - pad, hi + pad + step / 2.0, lo, hi + pad};
        }
        if (!std::isfinite(t)) {
            const double pad = std::max(0.05 * span, 1.0);
            return {lo - pad, hi + pad + 0.5, lo, hi + pad};
        }
        return {lo - 1.0, hi + 1.5, lo, hi + 1.0};
    }
    const double step = std::isfinite(t) && t > 0.0 ? niceStep(t) : 1.0;
    // The extra step below is given only while lo lies above minus one step. For 0 to 100 the axis
    // starts at -5, whereas a range from -10 with the same step starts at -10.
    double lower = lo > -step ? lo - step : lo;
    // Where no step was added, the lowest value still keeps a twentieth of a step from the axis
    // edge.
    if (hasData)
        lower = std::min(lower, dataMin - 0.05 * step);
    double labelMax = hi + 1.25 * step;
    if (hasData)
        labelMax = std::max(labelMax, dataMax + 0.05 * step);
    return {lower, labelMax + step / 2.0, lo, labelMax};
}

Range baseRange(const QList<CurveFacts> &group, double axisLower, double axisUpper)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const CurveFacts &curve : group) {
        lo = std::min(lo, curve.rangeLow);
        hi = std::max(hi, curve.rangeHigh);
        // Unlike in axisRange, limits and values count here even for a single curve, so a zoom
        // reset brings all of them into view.
        if (curve.targetLimitsValid) {
            lo = std::min(lo, curve.lowerTargetLimit);
            hi = std::max(hi, curve.upperTargetLimit);
        }
        if (curve.hasValues) {
            lo = std::min(lo, curve.minValue);
            hi = std::max(hi, curve.maxValue);
        }
    }
    lo = std::min(lo, axisLower);
    hi = std::max(axisUpper, hi);
    // Infinite bounds or a width of almost nothing cannot serve as a zoom base, so the current
    // axis range is returned instead.
    if (std::isfinite(lo) && std::isfinite(hi) && hi - lo > 1e-9)
        return {lo, hi};
    return {axisLower, axisUpper};
}

Range dataRange(const QList<CurveFacts> &group)
{
    bool any = false;
    Range range;
    for (const CurveFacts &curve : group) {
        if (!curve.hasValues)
            continue;
        // The first curve with values replaces the default 0..0; otherwise a group with values
        // from 5 to 8 would be reported as 0 to 8.
        range.lower = any ? std::min(range.lower, curve.minValue) : curve.minValue;
        range.upper = any ? std::max(range.upper, curve.maxValue) : curve.maxValue;
        any = true;
    }
    return range;
}

CurveFacts factsOf(const QString &unitText, double rangeLow, double rangeHigh, const PointList &values,
                   bool targetLimitsValid, double upperTargetLimit, double lowerTargetLimit)
{
    CurveFacts facts;
    facts.unitText = unitText;
    facts.rangeLow = rangeLow;
    facts.rangeHigh = rangeHigh;
    facts.targetLimitsValid = targetLimitsValid;
    facts.upperTargetLimit = upperTargetLimit;
    facts.lowerTargetLimit = lowerTargetLimit;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // When no finite value was met, lo is still above hi, and hasValues stays false.
    if (lo <= hi) {
        facts.hasValues = true;
        facts.minValue = lo;
        facts.maxValue = hi;
    }
    return facts;
}

} // namespace ValueAxisRules

QString formatProgressRate(double rate, const QString &unit)
{
    return formatRate(rate, unit);
}
