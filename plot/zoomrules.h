#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

// The arithmetic of zooming the plot and of following the pointer: zoom zones around an axis
// rect, the zoom-in step, the window of a marked zoom, the crosshair read-out and the distance
// of the pointer to a piece of a step line.
namespace ZoomRules {

struct Span
{
    double lower = 0.0;
    double upper = 0.0;
    double width() const { return upper - lower; }
    bool isFinite() const;
};

constexpr double kMinKeyHalfWidth = 5e-4;
constexpr double kMinValueHalfWidth = 5e-7;
constexpr double kMinWidth = 1e-9;
constexpr double kMinValueSpan = 1e-4;
// A marked rectangle must be wider (or, dragged along a value axis, higher) than this.
constexpr int kMinMarkedExtent = 4;
// A marked rectangle closer than this to an edge of its rect snaps its window to that end.
constexpr int kEdgeSnap = 4;
// Pixels either side of the pointer within which a piece of a curve counts as hovered.
constexpr double kHoverReach = 0.75;

enum Zone { RectangleZone = 0, KeyAxisZone = 1, ValueAxisZone = 2 };

// rect: inclusive pixel bounds of the axis rect; without one everything is the rectangle zone.
int zoneOf(const QRect &rect, const QPoint &p, bool hasRect);

// Half the width around the centre (never narrower than 0.001 s), kept inside a valid base: at
// an end of the base it stays at that end, elsewhere it keeps its relative place.
Span zoomInKey(const Span &current, bool baseValid, const Span &base);
// Half the width around the centre, never narrower than 1e-6.
Span zoomInValue(const Span &current);

// The key window lo .. hi of a marked rectangle; marked at the right (left) edge of its rect it
// ends (starts) where the key axis does now.
Span markedKeyWindow(double lo, double hi, const Span &axisRange, const QRect &rect, const QRect &marked);

// The marked pixel rectangle of an axis drag from press to now: along the key axis the full
// height, along a value axis the full width, both ends kept inside rect.
QRect axisDragRect(int zone, const QRect &rect, const QPoint &press, const QPoint &now);
// right - left of an axis drag along the key axis, bottom - top along a value axis.
int markedExtent(int zone, const QRect &marked);

double distanceToSegmentPx(const QPointF &p, const QPointF &a, const QPointF &b);

// "X: hh:mm:ss\nY: value" with the local time of x seconds since the epoch, truncated.
QString crosshairText(double x, double y);

} // namespace ZoomRules
