/*
 * Picks the ticker kind, tick count and label format of a time axis by comparing its span or width
 * with fixed limits.
 */
#include "timeaxischoice.h"

#include <algorithm>

namespace TimeAxisChoice {

bool useSecondTicker(double span)
{
    return span <= kSecondTickerMaxSpan;
}

int dateTimeTickCount(int width)
{
    if (width >= 1560)
        return 12;
    // Whole division: 1000 pixels give 8 ticks, and the minimum of 4 takes over below 480.
    return std::max(4, width / 120);
}

QString dateTimeFormat(double span)
{
    if (span <= 21600.0)
        return QStringLiteral("hh:mm");
    if (span <= 259200.0)
        return QStringLiteral("dd.MM hh:mm");
    if (span <= 10368000.0)
        return QStringLiteral("dd.MM");
    if (span <= 63072000.0)
        return QStringLiteral("MMM yyyy");
    return QStringLiteral("yyyy");
}

} // namespace TimeAxisChoice
