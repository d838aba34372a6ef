/*
 * Gives a bottom time axis its look: configureTimeAxis reads the pixel width of the axis rect,
 * lets makeTimeAxisTicker choose between the two tickers by span and width, then sets range and
 * tick style.
 */
#include "timeaxis.h"

#include "customsecondticker.h"
#include "datetimeticker.h"
#include "timeaxischoice.h"

#include <qcustomplot.h>

QSharedPointer<QCPAxisTicker> makeTimeAxisTicker(double span, int width, const QFont &labelFont)
{
    if (TimeAxisChoice::useSecondTicker(span)) {
        auto ticker = QSharedPointer<CustomSecondTicker>::create();
        ticker->setPixelWidth(width);
        return ticker;
    }
    auto ticker = QSharedPointer<DateTimeTicker>::create();
    ticker->setTickCount(TimeAxisChoice::dateTimeTickCount(width));
    ticker->setDateTimeFormat(TimeAxisChoice::dateTimeFormat(span));
    ticker->fitLabels(width, labelFont);
    return ticker;
}

void configureTimeAxis(QCPAxis *axis, double t0, double t1, bool showLabels)
{
    if (!axis || !axis->axisRect())
        return;
    const int width = axis->axisRect()->rect().width();
    // The choice holds for this span and width; nothing here repeats it after a resize or a new
    // range.
    axis->setTicker(makeTimeAxisTicker(t1 - t0, width, axis->tickLabelFont()));
    axis->setRange(t0, t1);
    axis->setSubTicks(true);
    // Inward length 0, outward 6: ticks point away from the plot.
    axis->setTickLength(0, 6);
    axis->setSubTickLength(0, 3);
    axis->setVisible(true);
    axis->setTicks(true);
    axis->setTickLabels(showLabels);
    axis->grid()->setVisible(false);
}
