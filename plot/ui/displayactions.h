#pragma once

#include "displaysettings.h"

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
