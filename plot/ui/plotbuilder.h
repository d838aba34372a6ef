#pragma once

class QCPItemText;
class QCustomPlot;
class QDateTime;

// Items the plot rebuild places on the plot.
class PlotBuilder
{
public:
    PlotBuilder() = delete;

    // A text with the start and end of the plotted period, centred above y in plot coordinates;
    // owned by the plot. Null for a null plot.
    static QCPItemText *addTimeLabel(QCustomPlot *plot, double x0, double x1, double y, const QDateTime &start,
                                     const QDateTime &end);
};
