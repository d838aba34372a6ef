#pragma once

#include "pointlist.h"

#include <QList>
#include <QString>

// The arithmetic of the value axes the plot rebuild lays out: which curves share an axis, the
// range and label window of an axis, and the base range a zoom reset returns to.
namespace ValueAxisRules {

// What the axis arithmetic reads of one curve.
struct CurveFacts
{
    QString unitText;
    double rangeLow = 0.0;
    double rangeHigh = 0.0;
    // Smallest and largest finite value; hasValues false when there is none.
    bool hasValues = false;
    double minValue = 0.0;
    double maxValue = 0.0;
    bool targetLimitsValid = false;
    double upperTargetLimit = 0.0;
    double lowerTargetLimit = 0.0;
};

struct AxisRange
{
    double lower = 0.0;
    double upper = 0.0;
    double labelLower = 0.0;
    double labelUpper = 0.0;
};

struct Range
{
    double lower = 0.0;
    double upper = 0.0;
};

// "unit|low|high": curves of one unit (any case, blanks trimmed) and one calibration range.
QString groupingKey(const CurveFacts &curve);
// Axis index per curve, by first appearance of its key; count receives the number of axes.
QList<int> groupCurves(const QList<CurveFacts> &curves, int *count);
// 1, 2, 5 or 10 times the power of ten of t (mantissa limits 1.5, 3.5, 7.5).
double niceStep(double t);
// The range and label window of an axis drawing the group; several: the rebuild loaded two
// or more curves. The group must not be empty.
AxisRange axisRange(const QList<CurveFacts> &group, bool several);
// Physical ranges, limits and data of the group, widened by the axis's current range.
Range baseRange(const QList<CurveFacts> &group, double axisLower, double axisUpper);
// Smallest and largest value of the group; 0..0 when it has none.
Range dataRange(const QList<CurveFacts> &group);

// Facts of a curve; values that are not finite are left out of its minimum and maximum.
CurveFacts factsOf(const QString &unitText, double rangeLow, double rangeHigh, const PointList &values,
                   bool targetLimitsValid, double upperTargetLimit, double lowerTargetLimit);

} // namespace ValueAxisRules

// The rate text of the progress labels: one decimal below 100, none from 100 on.
QString formatProgressRate(double rate, const QString &unit);
