#pragma once

#include "valueaxisrules.h"

#include <QList>

#include <limits>

// The arithmetic of a plot rebuild beyond one value axis: the time range of the curves, the
// order of the value axes of the overlapping layout, the curves drawn on each axis, and whether
// the previous view fits the new curves.
namespace RebuildRules {

using Range = ValueAxisRules::Range;

// The time range of all curves; empty until a curve with a finite end widens it.
struct TimeRange
{
    double lower = std::numeric_limits<double>::max();
    double upper = std::numeric_limits<double>::lowest();

    // Widens by [start, end] of a curve, and by its first and last sample time when it has any;
    // an end that is not finite is left out.
    void widen(double startSecs, double endSecs, const PointList &times);
    // Both ends have been set.
    bool isSet() const;
};

// The left axes first, then the others, each in list order: the old position of each axis in its
// new order. The axis index of each curve is moved along.
QList<int> leftAxesFirst(const QList<bool> &onLeft, QList<int> *axisIndex);

// The curves of each of axisCount axes, in curve order; a curve whose index lies outside the
// axes is on none.
QList<QList<int>> curvesPerAxis(const QList<int> &axisIndex, int axisCount);

// A previous time range inside the new base (1e-9 to spare) is kept.
bool keepsKeyRange(const Range &previous, const Range &base);
// Previous value ranges are kept when there is one for every axis, each inside the axis's
// current range and overlapping its data (1e-6 to spare).
bool keepsValueRanges(const QList<Range> &previous, const QList<Range> &current, const QList<Range> &data);
// The zoom steps of a single value axis are kept when every one lies inside the new base time
// range and the current value range (1e-6 to spare).
bool keepsZoomHistory(const QList<Range> &keyHistory, const QList<Range> &valueHistory, const Range &baseKey,
                      const QList<Range> &current);

} // namespace RebuildRules
