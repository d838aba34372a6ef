/*
 * Draws one arrow shape for both cursors, turned for the upward one, and hands out each finished
 * cursor from a shared instance.
 */
#include "axisarrowcursor.h"

#include <QPainter>
#include <QPolygonF>

namespace AxisArrowCursor {

QPixmap buildAxisArrowPixmap(bool up)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (up) {
        // Turns about the centre (8, 8) instead of the corner: the tip at (14.72, 8) lands at (8,
        // 1.28).
        painter.translate(8, 8);
        painter.rotate(-90);
        painter.translate(-8, -8);
    }
    const QPolygonF arrow({QPointF(1.28, 5.76), QPointF(8.8, 5.76), QPointF(8.8, 3.2), QPointF(14.72, 8),
                           QPointF(8.8, 12.8), QPointF(8.8, 10.24), QPointF(1.28, 10.24)});
    painter.setPen(QPen(QColor(140, 30, 30), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(200, 55, 55));
    painter.drawPolygon(arrow, Qt::OddEvenFill);
    return pixmap;
}

// Kept to the end of the process: a cursor must not outlive the application in a destructor.
const QCursor &upAxisArrowCursor()
{
    // Built on the first call, which must come after the GUI application object exists, since
    // pixmaps need it.
    static const QCursor *cursor = new QCursor(buildAxisArrowPixmap(true), 8, 8);
    return *cursor;
}

const QCursor &rightAxisArrowCursor()
{
    static const QCursor *cursor = new QCursor(buildAxisArrowPixmap(false), 8, 8);
    return *cursor;
}

} // namespace AxisArrowCursor
