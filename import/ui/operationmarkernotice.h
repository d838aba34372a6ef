#pragma once

class QWidget;

// Start-up notice: tells about a marker left by an interrupted operation, then removes
// every marker file. Shows nothing when there is no marker.
void showInterruptedOperationDialog(QWidget *parent);
