#pragma once

#include "operationmarker.h"

class QWidget;

// A marker left by an interrupted operation of an earlier run.
struct LeftOperationMarker
{
    bool found = false;
    OperationMarkerContent content;
};

// Reads the marker an earlier run left; call it before this run can write one of its own.
LeftOperationMarker readLeftOperationMarker();

// Start-up notice: tells about a marker left by an interrupted operation, then removes
// every marker file. Shows nothing when there is no marker.
void showInterruptedOperationDialog(QWidget *parent);

// The same for a marker read earlier. While an operation of this run is going on, the marker
// files are its own: they are left alone.
void showInterruptedOperationDialog(QWidget *parent, const LeftOperationMarker &left, bool ownOperationRunning);
