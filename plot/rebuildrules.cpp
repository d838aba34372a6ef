/*
 * Works out the ranges, axis order and curve lists of a rebuild, and tests whether the old view
 * can stay. The time range accumulates curve by curve, while the other functions depend on their
 * arguments alone. Reordering the axes rewrites the curve-to-axis indices, so curves must be
 * grouped per axis with the indices that match the final order. The tests share the finiteness and
 * containment helpers and refuse the old view on the first mismatch.
 */
#include "rebuildrules.h"

#include <algorithm>
#include <cmath>

namespace RebuildRules {

namespace {

bool isFinite(const Range &range)
{
    return std::isfinite(range.lower) && std::isfinite(range.upper);
}

// Inside outer, slack to spare at both ends.
bool within(const Range &inner, const Range &outer, double slack)
{
    return inner.lower >= outer.lower - slack && inner.upper <= outer.upper + slack;
}

} // namespace

void TimeRange::widen(double startSecs, double endSecs, const PointList &times)
{
    double t0 = startSecs;
    double t1 = endSecs;
    // Only the first and last sample are read, so the times must be in ascending order for the
    // range to cover them.
    if (!times.isEmpty()) {
        t0 = std::min(t0, times.constFirst());
        t1 = std::max(times.constLast(), t1);
    }
    if (std::isfinite(t0))
        lower = std::min(lower, t0);
    if (std::isfinite(t1))
        upper = std::max(upper, t1);
}

bool TimeRange::isSet() const
{
    // The untouched start values mark an end that was never widened; one set end is not enough.
    return lower != std::numeric_limits<double>::max() && upper != std::numeric_limits<double>::lowest();
}

QList<int> leftAxesFirst(const QList<bool> &onLeft, QList<int> *axisIndex)
{
    QList<int> order;
    order.reserve(onLeft.size());
    for (int k = 0; k < onLeft.size(); ++k)
        if (onLeft.at(k))
            order.append(k);
    for (int k = 0; k < onLeft.size(); ++k)
        if (!onLeft.at(k))
            order.append(k);
    if (axisIndex) {
        // The order lists old positions, so the place of an old index in it is its new index. With
        // only axis 1 of three on the left, the order is 1, 0, 2 and a curve on axis 0 moves to 1.
        // An index not found becomes -1, which curvesPerAxis leaves out.
        for (int &index : *axisIndex)
            index = int(order.indexOf(index));
    }
    return order;
}

QList<QList<int>> curvesPerAxis(const QList<int> &axisIndex, int axisCount)
{
    QList<QList<int>> curves(std::max(axisCount, 0));
    for (int i = 0; i < axisIndex.size(); ++i) {
        const int index = axisIndex.at(i);
        if (index >= 0 && index < curves.size())
            curves[index].append(i);
    }
    return curves;
}

bool keepsKeyRange(const Range &previous, const Range &base)
{
    // A previous range of almost no width is refused, even if it lies inside the base.
    return isFinite(previous) && previous.upper - previous.lower > 1e-9 && isFinite(base)
        && within(previous, base, 1e-9);
}

bool keepsValueRanges(const QList<Range> &previous, const QList<Range> &current, const QList<Range> &data)
{
    if (previous.isEmpty() || previous.size() != current.size() || previous.size() != data.size())
        return false;
    for (int j = 0; j < previous.size(); ++j) {
        const Range &p = previous.at(j);
        const Range &d = data.at(j);
        // A range that shows none of the axis's data is refused even inside the current range: 0
        // .. 10 fails against data 20 .. 80.
        if (!isFinite(p) || !(p.upper - p.lower > 1e-9) || !within(p, current.at(j), 1e-6)
            || !(d.lower - 1e-6 <= p.upper && p.lower <= d.upper + 1e-6))
            return false;
    }
    return true;
}

bool keepsZoomHistory(const QList<Range> &keyHistory, const QList<Range> &valueHistory, const Range &baseKey,
                      const QList<Range> &current)
{
    // Value steps are compared with one axis range, so any other axis count drops the history, as
    // do lists of unequal length.
    if (current.size() != 1 || keyHistory.isEmpty() || keyHistory.size() != valueHistory.size())
        return false;
    const auto fits = [](const QList<Range> &history, const Range &outer) {
        return std::all_of(history.cbegin(), history.cend(),
                           [&outer](const Range &r) { return isFinite(r) && within(r, outer, 1e-6); });
    };
    // A single step that does not fit drops the whole history.
    return fits(keyHistory, baseKey) && fits(valueHistory, current.constFirst());
}

} // namespace RebuildRules
