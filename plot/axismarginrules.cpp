/*
 * Adjusts single sides of a margin set: top and side values are only ever raised, while margins
 * replaces the bottom with 75.
 */
#include "axismarginrules.h"

#include <algorithm>

namespace AxisMarginRules {

QMargins margins(const QMargins &current)
{
    return {current.left(), std::max(current.top(), 58), current.right(), 75};
}

QMargins minimumMargins(const QMargins &current)
{
    return {std::max(current.left(), 60), current.top(), std::max(current.right(), 60), current.bottom()};
}

} // namespace AxisMarginRules
