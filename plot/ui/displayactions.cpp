/*
 * Carries check and enabled states between plain structs and the QAction objects of the window.
 * DisplayActions copies settings both ways, while PlotActions applies states already worked out
 * elsewhere. Null actions are tolerated throughout, so a struct may be filled only in part.
 */
#include "displayactions.h"

#include <QAction>
#include <QSignalBlocker>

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

// Signals are not blocked here, so an action whose check state changes emits toggled.
void DisplayActions::setState(const DisplaySettings &state) const
{
    setChecked(grid, state.grid);
    setChecked(zeroLine, state.zeroLine);
    setChecked(resolution, state.resolution);
    setChecked(targetLimits, state.targetLimits);
    setChecked(curvesOverlapping, state.curvesOverlapping);
}

// A null action yields the default of DisplaySettings for its field.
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

namespace {

bool uncheck(QAction *action, bool silently)
{
    if (!action || !action->isChecked())
        return false;
    // A blocker on a null object blocks nothing, so one path serves both the silent and the
    // signalling case.
    const QSignalBlocker blocker(silently ? action : nullptr);
    action->setChecked(false);
    return true;
}

void enable(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

} // namespace

bool PlotActions::apply(const PlotActionRules::States &states) const
{
    bool unchecked = false;
    if (states.uncheckResolutionAndTargetLimits) {
        // uncheck stands left of the || so that it runs even when unchecked is already true;
        // swapped, the second action could keep its check mark.
        unchecked = uncheck(resolution, false) || unchecked;
        unchecked = uncheck(targetLimits, false) || unchecked;
    }
    // Unchecked silently, so slots on its toggled signal do not run; the return value tells the
    // caller.
    if (states.uncheckCurvesOverlapping)
        unchecked = uncheck(curvesOverlapping, true) || unchecked;

    enable(print, states.print);
    enable(copy, states.copy);
    enable(copyAll, states.copyAll);
    enable(copyMarked, states.copyMarked);
    enable(append, states.append);
    enable(grid, states.grid);
    enable(zeroLine, states.zeroLine);
    enable(resolution, states.resolution);
    enable(targetLimits, states.targetLimits);
    enable(curvesOverlapping, states.curvesOverlapping);
    enable(zoomIn, states.zoomIn);
    enable(zoomOut, states.zoomOut);
    enable(zoomBasic, states.zoomBasic);
    return unchecked;
}
