#pragma once

// Checks on the numbers the plot view is given for its ranges and its target band.
namespace PlotRanges {

// A band needs finite ends and a real extent in both directions.
bool isBandPlaceable(double x0, double x1, double low, double high);
// Base ranges count only when all four ends are finite.
bool areBaseRangesValid(double keyLower, double keyUpper, double valueLower, double valueUpper);

} // namespace PlotRanges
