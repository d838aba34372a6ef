#pragma once

#include <QMargins>

// Margins of an axis rect in the plot layout: room above for the axis decorations and below for
// the time labels, and at least 60 pixels beside for the value axes.
namespace AxisMarginRules {

QMargins margins(const QMargins &current);
QMargins minimumMargins(const QMargins &current);

} // namespace AxisMarginRules
