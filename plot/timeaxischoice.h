#pragma once

#include <QString>

// Which ticker a time axis gets for a span in seconds and an axis width in pixels.
namespace TimeAxisChoice {

constexpr double kSecondTickerMaxSpan = 900.0;

// Spans up to and including 900 s get the second-based ticker.
bool useSecondTicker(double span);
// Date-time ticks: 12 from 1560 pixels on, else one per 120 pixels but at least 4.
int dateTimeTickCount(int width);
// Date-time format by span; every limit belongs to the shorter format.
QString dateTimeFormat(double span);

} // namespace TimeAxisChoice
