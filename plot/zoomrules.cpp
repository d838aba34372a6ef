/*
 * Computes zoom windows and pointer geometry from plain numbers, without touching the plot. zoneOf
 * tells what a point aims at; for an axis drag, axisDragRect builds the marked rectangle and
 * markedExtent measures it along the dragged axis. markedKeyWindow settles the key range of a
 * marking, while zoomInKey and zoomInValue narrow a range by one step.
 */
#include "zoomrules.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace ZoomRules {

bool Span::isFinite() const
{
    return std::isfinite(lower) && std::isfinite(upper);
}

int zoneOf(const QRect &rect, const QPoint &p, bool hasRect)
{
    if (!hasRect || rect.contains(p))
        return RectangleZone;
    // Only the strip directly below counts as key axis and only those directly beside as value
    // axis; the corners and the area above fall through to the rectangle zone.
    if (p.y() > rect.bottom() && p.x() >= rect.left() && p.x() <= rect.right())
        return KeyAxisZone;
    if ((p.x() < rect.left() || p.x() > rect.right()) && p.y() >= rect.top() && p.y() <= rect.bottom())
        return ValueAxisZone;
    return RectangleZone;
}

Span zoomInKey(const Span &k, bool baseValid, const Span &b)
{
    const double centre = (k.lower + k.upper) / 2.0;
    // One factor halves the width, the other turns it into a half width: a width of 100 gives 25,
    // hence a new window of 50.
    const double half = std::max(k.width() * 0.5 * 0.5, kMinKeyHalfWidth);
    const Span candidate{centre - half, centre + half};
    const double d = candidate.width();
    const double a = b.width();
    // The negated comparisons also hold for NaN, so a broken width ends here too.
    if (!baseValid || !b.isFinite() || !(a > kMinWidth) || !(d > kMinWidth))
        return candidate;
    if (d >= a)
        return b;
    // The tolerance grows with the window, so rounding does not loosen it from its end. With base
    // 0 to 100, the window 60 to 100 becomes 80 to 100.
    const double tolerance = std::max(1e-6, k.width() * 1e-6);
    if (std::abs(b.upper - k.upper) <= tolerance)
        return {b.upper - d, b.upper};
    if (std::abs(k.lower - b.lower) <= tolerance)
        return {b.lower, b.lower + d};
    const double room = a - k.width();
    if (room > 0.0 && a - d > 0.0 && room > kMinWidth && a - d > kMinWidth) {
        // f is the window's relative place in the base: for base 0 to 100 and window 20 to 60 it
        // is 20 / 60, so the new window of 20 starts at 80 / 3, about 26.7.
        const double f = std::clamp((k.lower - b.lower) / room, 0.0, 1.0);
        double lower = b.lower + (a - d) * f;
        lower = std::min(b.upper - d, lower);
        lower = std::max(b.lower, lower);
        return {lower, lower + d};
    }
    return candidate;
}

Span zoomInValue(const Span &v)
{
    const double middle = (v.lower + v.upper) / 2.0;
    const double half = std::max(v.width() * 0.5 * 0.5, kMinValueHalfWidth);
    return {middle - half, middle + half};
}

Span markedKeyWindow(double lo, double hi, const Span &axisRange, const QRect &rect, const QRect &marked)
{
    const double width = hi - lo;
    if (!(width > kMinWidth))
        return {lo, hi};
    // The width is kept and only the position moves. The right edge is tested first, so a marking
    // that touches both edges ends at the upper end of the axis.
    if (rect.right() - marked.right() < kEdgeSnap)
        return {axisRange.upper - width, axisRange.upper};
    if (marked.left() - rect.left() < kEdgeSnap)
        return {axisRange.lower, axisRange.lower + width};
    return {lo, hi};
}

QRect axisDragRect(int zone, const QRect &rect, const QPoint &press, const QPoint &now)
{
    if (zone == KeyAxisZone) {
        const int a = std::clamp(press.x(), rect.left(), rect.right());
        const int b = std::clamp(now.x(), rect.left(), rect.right());
        return QRect(QPoint(std::min(a, b), rect.top()), QPoint(std::max(a, b), rect.bottom()));
    }
    const int a = std::clamp(press.y(), rect.top(), rect.bottom());
    const int b = std::clamp(now.y(), rect.top(), rect.bottom());
    return QRect(QPoint(rect.left(), std::min(a, b)), QPoint(rect.right(), std::max(a, b)));
}

int markedExtent(int zone, const QRect &marked)
{
    // QRect edges are inclusive, so this is one less than the pixel height or width.
    return zone == ValueAxisZone ? marked.bottom() - marked.top() : marked.right() - marked.left();
}

double distanceToSegmentPx(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double length = d.x() * d.x() + d.y() * d.y();
    // Both ends coincide, so the distance to a is the answer and the division below is avoided.
    if (length <= 1e-12)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // t is the foot of the perpendicular, clamped to the segment: from (0,0) to (10,0) the point
    // (13,4) gives t = 1 and a distance of 5.
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * d.x()), p.y() - (a.y() + t * d.y()));
}

QString crosshairText(double x, double y)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(std::trunc(x)));
    return QStringLiteral("X: %1\nY: %2").arg(at.toString(QStringLiteral("hh:mm:ss")), QString::number(y, 'f', 3));
}

} // namespace ZoomRules
