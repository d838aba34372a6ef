#pragma once

#include "bindataloader.h"

#include <QColor>
#include <QString>

#include <functional>

class QCPAxis;
class QCPGraph;
class QCustomPlot;

// The graphs of one curve: a dotted zero line over the whole time range and one step-line graph
// per gap-free segment.
namespace CurveGraphs {

constexpr int kProgressEveryPoints = 65536;

// Progress of the drawing: value -1 leaves the value alone; returns false when canceled.
using DrawProgress = std::function<bool(int value, const QString &label)>;

struct DrawContext
{
    int curveIndex = 0;
    int curveCount = 1;
    int pathCount = 1;
    int progressMaximum = 200;
    // Milliseconds since the rebuild started; progress is reported only when set.
    std::function<qint64()> elapsedMs;
    DrawProgress progress;
};

QCPGraph *addZeroLine(QCustomPlot *plot, QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &color, double kmin,
                      double kmax);

// Adds the segment graphs of a curve; false when the drawing was canceled. Points that cannot be
// drawn (times or values not finite, times running back) are left out and logged.
bool addCurveGraphs(QCustomPlot *plot, QCPAxis *keyAxis, QCPAxis *valueAxis, const QColor &color,
                    const BinDataLoader::Result &result, const DrawContext &context);

} // namespace CurveGraphs
