/*
 * Formats the period as two bracketed lines and centres the label between x0 and x1, at y minus
 * 50.
 */
#include "periodlabel.h"

#include <QDateTime>

namespace PeriodLabel {

QString text(const QDateTime &start, const QDateTime &end)
{
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    return QStringLiteral("[%1]\n[%2]").arg(start.toString(format), end.toString(format));
}

QPointF position(double x0, double x1, double y)
{
    return {x0 + (x1 - x0) * 0.5, y - 50.0};
}

} // namespace PeriodLabel
