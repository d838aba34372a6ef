#pragma once

#include "displaysettings.h"
#include "plotactionrules.h"

class QAction;

// The five checkable display actions of the main window, read and set as one state.
struct DisplayActions
{
    QAction *grid = nullptr;
    QAction *zeroLine = nullptr;
    QAction *resolution = nullptr;
    QAction *targetLimits = nullptr;
    QAction *curvesOverlapping = nullptr;

    // Sets the check states without regard to whether an action is enabled.
    void setState(const DisplaySettings &state) const;
    DisplaySettings state() const;
};

// The actions whose enabled state follows the curves shown and the files checked.
struct PlotActions
{
    QAction *print = nullptr;
    QAction *copy = nullptr;
    QAction *copyAll = nullptr;
    QAction *copyMarked = nullptr;
    QAction *append = nullptr;
    QAction *grid = nullptr;
    QAction *zeroLine = nullptr;
    QAction *resolution = nullptr;
    QAction *targetLimits = nullptr;
    QAction *curvesOverlapping = nullptr;
    QAction *zoomIn = nullptr;
    QAction *zoomOut = nullptr;
    QAction *zoomBasic = nullptr;

    // Takes the check states back first, then enables or disables in a fixed order. True when
    // an action that was checked has been unchecked.
    bool apply(const PlotActionRules::States &states) const;
};
