/*
 * Creates the period label as a text item anchored in plot coordinates, with its position and text
 * taken from PeriodLabel.
 */
#include "plotbuilder.h"

#include "periodlabel.h"

#include <qcustomplot.h>

QCPItemText *PlotBuilder::addTimeLabel(QCustomPlot *plot, double x0, double x1, double y, const QDateTime &start,
                                       const QDateTime &end)
{
    if (!plot)
        return nullptr;
    auto *label = new QCPItemText(plot);
    label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Plot coordinates tie the label to the data, so it moves with the axes.
    label->position->setType(QCPItemPosition::ptPlotCoords);
    const QPointF at = PeriodLabel::position(x0, x1, y);
    label->position->setCoords(at.x(), at.y());
    label->setText(PeriodLabel::text(start, end));
    label->setFont(QFont(QStringLiteral("Segoe UI"), 8));
    return label;
}
