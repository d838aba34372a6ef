/*
 * Stateless checks that refuse NaN and infinite range ends.
 */
#include "plotranges.h"

#include <cmath>

namespace PlotRanges {

bool isBandPlaceable(double x0, double x1, double low, double high)
{
    // Both comparisons are strict, so a band of zero height or width is refused, as is a reversed
    // one.
    return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(low) && std::isfinite(high) && low < high
           && x0 < x1;
}

bool areBaseRangesValid(double keyLower, double keyUpper, double valueLower, double valueUpper)
{
    return std::isfinite(keyLower) && std::isfinite(keyUpper) && std::isfinite(valueLower)
           && std::isfinite(valueUpper);
}

} // namespace PlotRanges
