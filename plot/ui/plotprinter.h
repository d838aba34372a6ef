#pragma once

#include "printlayout.h"

#include <QList>
#include <QString>

class PlotView;
class QCPAbstractItem;
class QCustomPlot;
class QPrinter;

// A plot item hidden while the plot is rendered for printing, and its visibility before.
struct HiddenPrintItem
{
    QCPAbstractItem *item = nullptr;
    bool wasVisible = false;
};

namespace PlotPrinter {

// Hides the helper items that belong to the screen (the marked zoom rectangle, lines, text
// boxes with a background, rectangles not clipped to their axis rect) and the selection
// rectangle; selectionWasVisible gets the latter's visibility.
QList<HiddenPrintItem> hideHelperItems(QCustomPlot *plot, const PlotView *view, bool *selectionWasVisible);
void restoreHelperItems(QCustomPlot *plot, const QList<HiddenPrintItem> &hidden, bool selectionWasVisible);

// Composes one page on printer: the title, the curve table, the plot and the footer of the
// two label texts. False when the printer cannot be painted on.
bool printPage(QPrinter &printer, QCustomPlot *plot, PlotView *view, const QList<PrintCurveInfo> &rows,
               const QString &dateText, const QString &stepText);

} // namespace PlotPrinter
