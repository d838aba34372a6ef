#pragma once

#include <QCursor>
#include <QPixmap>

// The arrow cursors over the zoom zones beside an axis rect: up below the rect (the key axis),
// right beside it (the value axes).
namespace AxisArrowCursor {

// 16 x 16, transparent but for a red arrow pointing right, or up when up is set.
QPixmap buildAxisArrowPixmap(bool up);
// Made once, on first use; hot spot in the middle.
const QCursor &upAxisArrowCursor();
const QCursor &rightAxisArrowCursor();

} // namespace AxisArrowCursor
