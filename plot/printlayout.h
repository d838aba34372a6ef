#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

// One row of the curve table on the printed page.
struct PrintCurveInfo
{
    QString channelCode;
    QString channelName;
    QString unit;
    QColor color;
    QString placeName;
    QString location;
};

// The row of one measurement file: names from its header snapshot when it has a readable one,
// else the channel folder's name; the unit from the snapshot, else from the decoded file.
PrintCurveInfo printCurveInfoForBin(const QString &binPath, const QColor &color);

namespace PrintLayout {

// Millimetres in printer pixels, half away from zero; dpi is raised to at least 72.
int px(double mm, int dpi);
// The distinct locations of the rows in row order, joined by ", "; "Graph" without any.
QString title(const QList<PrintCurveInfo> &rows);
// The size the plot is rendered at for a plot box of width by height printer pixels: at
// 192 dpi and more the width goes down by whole multiples of 96 dpi, never above 2400 nor
// below the plot's width on screen; the height keeps the box's proportions.
QSize renderSize(int width, int height, int resolution, const QSize &onScreen);

} // namespace PrintLayout
