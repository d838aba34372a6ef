#pragma once

// Which plot and file actions of the main window are enabled, and which check states are taken
// back, for the curves shown and the files checked.
namespace PlotActionRules {

struct Inputs
{
    int checkedFiles = 0;
    // Graphs in a visible plot.
    bool hasGraphs = false;
    bool canZoomOut = false;
    bool hasBaseRanges = false;
    // The project tree's side; all false without a tree manager.
    bool hasTreeManager = false;
    bool anyMeasurementFile = false;
    bool anyMarkedMeasurement = false;
    bool appendCandidates = false;
};

struct States
{
    bool print = false;
    bool copy = false;
    bool copyAll = false;
    bool copyMarked = false;
    bool append = false;
    bool grid = false;
    bool zeroLine = false;
    bool resolution = false;
    bool targetLimits = false;
    bool curvesOverlapping = false;
    bool zoomIn = false;
    bool zoomOut = false;
    bool zoomBasic = false;
    // Resolution and target limits are unchecked through their normal reactions.
    bool uncheckResolutionAndTargetLimits = false;
    // Curves overlapping is unchecked with its signals blocked.
    bool uncheckCurvesOverlapping = false;

    bool operator==(const States &) const = default;
};

States plotActionStates(const Inputs &in);

} // namespace PlotActionRules
