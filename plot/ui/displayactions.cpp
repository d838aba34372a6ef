#include "displayactions.h"

#include <QAction>

namespace {

void setChecked(QAction *action, bool checked)
{
    if (action)
        action->setChecked(checked);
}

bool isChecked(const QAction *action, bool fallback)
{
    return action ? action->isChecked() : fallback;
}

} // namespace

void DisplayActions::setState(const DisplaySettings &state) const
{
    setChecked(grid, state.grid);
    setChecked(zeroLine, state.zeroLine);
    setChecked(resolution, state.resolution);
    setChecked(targetLimits, state.targetLimits);
    setChecked(curvesOverlapping, state.curvesOverlapping);
}

DisplaySettings DisplayActions::state() const
{
    const DisplaySettings defaults;
    DisplaySettings result;
    result.grid = isChecked(grid, defaults.grid);
    result.zeroLine = isChecked(zeroLine, defaults.zeroLine);
    result.resolution = isChecked(resolution, defaults.resolution);
    result.targetLimits = isChecked(targetLimits, defaults.targetLimits);
    result.curvesOverlapping = isChecked(curvesOverlapping, defaults.curvesOverlapping);
    return result;
}
