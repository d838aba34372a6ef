/*
 * Maps a snapshot of plot and file facts to action flags in one pass, keeping no state between
 * calls. Three cases worked out first (curves, one file, several files) drive the plot flags,
 * while the tree flags depend on the tree inputs alone.
 */
#include "plotactionrules.h"

namespace PlotActionRules {

States plotActionStates(const Inputs &in)
{
    States s;
    const bool curves = in.hasGraphs && in.checkedFiles > 0;
    const bool single = curves && in.checkedFiles == 1;
    const bool several = curves && in.checkedFiles >= 2;

    s.print = curves;
    s.grid = curves;
    s.zeroLine = curves;
    s.zoomIn = curves;
    // Copy needs one checked file, whether or not it is drawn.
    s.copy = in.checkedFiles == 1;
    s.resolution = single;
    s.targetLimits = single;
    s.uncheckResolutionAndTargetLimits = several;
    s.curvesOverlapping = several;
    // Also true when no curves are shown, unlike the flag for resolution and target limits, which
    // needs two checked files.
    s.uncheckCurvesOverlapping = !several;
    s.zoomOut = curves && in.canZoomOut;
    s.zoomBasic = curves && in.hasBaseRanges;

    s.copyAll = in.hasTreeManager && in.anyMeasurementFile;
    s.copyMarked = in.hasTreeManager && in.anyMarkedMeasurement;
    s.append = in.hasTreeManager && in.appendCandidates;
    return s;
}

} // namespace PlotActionRules
