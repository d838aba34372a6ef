/*
 * Sets axis rect margins through AxisMarginRules and prepares the bottom time axis from the shown
 * span; both helpers return without a change when an object they need is null.
 */
#include "axisconfigurator.h"

#include "axismarginrules.h"
#include "timeaxis.h"

#include <qcustomplot.h>

void AxisConfigurator::applyMargins(QCPAxisRect *rect)
{
    if (!rect)
        return;
    rect->setMargins(AxisMarginRules::margins(rect->margins()));
    rect->setMinimumMargins(AxisMarginRules::minimumMargins(rect->minimumMargins()));
}

void AxisConfigurator::ApplyXAxis(QCustomPlot *plot, double t0, double t1, QLabel *label)
{
    Q_UNUSED(label)
    if (!plot || !plot->axisRect() || !plot->xAxis)
        return;
    const int width = plot->axisRect()->rect().width();
    QCPAxis *axis = plot->xAxis;
    axis->setTicker(makeTimeAxisTicker(t1 - t0, width, axis->tickLabelFont()));
    axis->setRange(t0, t1);
    axis->setSubTicks(true);
    // Zero inward and 6 pixels outward: the ticks stay clear of the curves.
    axis->setTickLength(0, 6);
    axis->setSubTickLength(0, 3);
}
