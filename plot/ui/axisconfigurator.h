#pragma once

class QCPAxisRect;
class QCustomPlot;
class QLabel;

// Helpers of the plot rebuild for the margins of an axis rect and the plot's main time axis.
class AxisConfigurator
{
public:
    AxisConfigurator() = delete;

    // Room above and below the rect and at least 60 pixels beside it; the same when repeated.
    static void applyMargins(QCPAxisRect *rect);
    // The plot's bottom axis gets the ticker, range and tick lengths for t0 .. t1. The label is
    // not used.
    static void ApplyXAxis(QCustomPlot *plot, double t0, double t1, QLabel *label);
};
