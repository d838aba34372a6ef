#pragma once

#include <QPointF>
#include <QString>

class QDateTime;

// The text that names the plotted period, and where it sits in plot coordinates.
namespace PeriodLabel {

QString text(const QDateTime &start, const QDateTime &end);
QPointF position(double x0, double x1, double y);

} // namespace PeriodLabel
