/*
 * Gathers the texts and pixel sizes for a printed plot. Each file becomes a table row, read from
 * its header snapshot first and from fallbacks where that yields nothing. The locations filled in
 * there are what the page title is later joined from. The size functions are independent of the
 * rows and work on numbers alone.
 */
#include "printlayout.h"

#include "bindataloader.h"
#include "gsmreaddata.h"
#include "measurementsnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

PrintCurveInfo printCurveInfoForBin(const QString &binPath, const QColor &color)
{
    PrintCurveInfo row;
    row.color = color;
    const QFileInfo info(binPath);
    // Set before the header is tried, so it survives only when the snapshot cannot be loaded.
    row.channelName = QDir(info.absolutePath()).dirName();

    GSM_READ_DATA header;
    if (loadMeasurementSnapshot(binPath, header)) {
        row.placeName = MeasurementSnapshot::placeName(header);
        row.channelCode = QString::number(MeasurementSnapshot::channelCode(header));
        row.channelName = MeasurementSnapshot::channelName(header);
        const QString prefix = row.placeName + QStringLiteral(" | ");
        // The prefix test keeps the place name from appearing twice when the channel name already
        // starts with it.
        if (!row.placeName.isEmpty() && !row.channelName.startsWith(prefix))
            row.channelName = QStringLiteral("%1 | %2").arg(row.placeName, row.channelName);
        row.unit = MeasurementSnapshot::unitFromCode(header);
        const QString number = QString::number(MeasurementSnapshot::placeNumber(header));
        if (!number.isEmpty() && !row.placeName.isEmpty())
            row.location = QStringLiteral("%1 (%2)").arg(number, row.placeName);
        else
            row.location = number.isEmpty() ? row.placeName : number;
    }
    // Reached both when the header could not be loaded and when it gave no unit; a failed load
    // leaves the unit empty.
    if (row.unit.isEmpty()) {
        const BinDataLoader::Result loaded = BinDataLoader::loadBin(binPath, {});
        row.unit = loaded.ok ? loaded.unitText.trimmed() : QString();
    }
    if (row.channelName.isEmpty())
        row.channelName = info.completeBaseName();
    return row;
}

namespace PrintLayout {

int px(double mm, int dpi)
{
    // 10 mm at 300 dpi is 118.11 and becomes 118.
    return int(std::lround(mm * std::max(72, dpi) / 25.4));
}

QString title(const QList<PrintCurveInfo> &rows)
{
    QStringList locations;
    for (const PrintCurveInfo &row : rows) {
        if (!row.location.isEmpty() && !locations.contains(row.location))
            locations << row.location;
    }
    if (locations.isEmpty())
        return QCoreApplication::translate("MainWindow", "Graph");
    return locations.join(QStringLiteral(", "));
}

QSize renderSize(int width, int height, int resolution, const QSize &onScreen)
{
    const int dpi = std::max(72, resolution);
    int pw = width;
    // Both divisions are integer ones: 300 dpi gives the divisor 3, so a width of 4800 becomes
    // 1600.
    if (resolution >= 192)
        pw = width / (dpi / 96);
    pw = std::min(pw, 2400);
    // Applied after the cap, so a plot wider than 2400 on screen keeps its screen width.
    pw = std::max(pw, onScreen.width());
    // Uses the final width: a box of 4800 by 3000 rendered 1600 wide becomes 1000 high. The screen
    // height is a lower limit and can override the proportions.
    const int ph = std::max(onScreen.height(), int(std::lround(double(pw) * height / std::max(1, width))));
    return QSize(pw, ph);
}

} // namespace PrintLayout
