#pragma once

#include <functional>

// The three zoom steps behind the plot's zoom actions, supplied by the plot view's zoom. A step
// left empty does nothing.
struct PlotZoomSteps
{
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> restoreBase;
};
