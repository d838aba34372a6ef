/*
 * Prints one page from the top down, with y as the next free pixel row, and gives the plot the
 * height left between table and footer. printPage calls renderPlot for the picture, which hides
 * the helper items, renders to a pixmap and puts the screen state back. hideHelperItems and
 * restoreHelperItems form a pair: the list and the selection flag returned by the first must go to
 * the second.
 */
#include "plotprinter.h"

#include "applogger.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPrinter>

// The printed page is composed by hand in printer pixels: title, curve table, the plot
// rendered at a fixed logical size and drawn scaled into its box, and the footer.

namespace {

// Size and weight are both set because the base may be the painter's current font: the table font
// is derived while the bold title font is active.
QFont sized(const QFont &base, int points, bool bold)
{
    QFont font(base);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Text in the box from (left, top) to (right, bottom) inclusive, elided to fit width pixels.
void drawCell(QPainter &painter, const QFontMetrics &metrics, const QRect &box, const QString &text, int width,
              Qt::TextElideMode elide, Qt::Alignment align)
{
    painter.drawText(box, int(align | Qt::AlignVCenter), metrics.elidedText(text, elide, std::max(1, width)));
}

// Renders the plot at the render size with the screen's helpers hidden, and restores them.
QPixmap renderPlot(QCustomPlot *plot, PlotView *view, const QSize &size)
{
    bool selectionWasVisible = false;
    const QList<HiddenPrintItem> hidden = PlotPrinter::hideHelperItems(plot, view, &selectionWasVisible);
    QMetaObject::Connection follow;
    // Rendering at another size moves the axis rects, so the helpers placed by the view have to be
    // refreshed after that layout too.
    if (view)
        follow = QObject::connect(plot, &QCustomPlot::afterLayout, view, &PlotView::refreshAxisHelpers);
    // The scale of 2.0 gives a pixmap with twice the logical size in each direction, while fonts
    // and lines keep their proportions to the plot.
    const QPixmap pixmap = plot->toPixmap(size.width(), size.height(), 2.0);
    QObject::disconnect(follow);

    PlotPrinter::restoreHelperItems(plot, hidden, selectionWasVisible);
    // The immediate replot lays the plot out at its screen size again, and the helpers must follow
    // once more. The connection lasts for this replot only.
    if (view)
        follow = QObject::connect(plot, &QCustomPlot::afterLayout, view, &PlotView::refreshAxisHelpers);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    QObject::disconnect(follow);
    return pixmap;
}

} // namespace

namespace PlotPrinter {

QList<HiddenPrintItem> hideHelperItems(QCustomPlot *plot, const PlotView *view, bool *selectionWasVisible)
{
    QList<HiddenPrintItem> hidden;
    const QCPItemRect *preview = view ? view->zoomPreviewItem() : nullptr;
    for (int i = 0; i < plot->itemCount(); ++i) {
        QCPAbstractItem *item = plot->item(i);
        // Items that are already invisible are left out of the list, so restoring cannot make them
        // appear.
        if (!item->visible())
            continue;
        bool helper = item == preview || qobject_cast<QCPItemStraightLine *>(item) || qobject_cast<QCPItemLine *>(item);
        if (auto *text = qobject_cast<QCPItemText *>(item))
            helper = helper || text->brush().style() != Qt::NoBrush;
        if (qobject_cast<QCPItemRect *>(item))
            helper = helper || !item->clipToAxisRect();
        if (!helper)
            continue;
        hidden.append({item, true});
        item->setVisible(false);
    }
    if (selectionWasVisible)
        *selectionWasVisible = false;
    // The selection rectangle is a layerable and not an item, so the loop above does not reach it.
    if (QCPSelectionRect *selection = plot->selectionRect()) {
        if (selectionWasVisible)
            *selectionWasVisible = selection->visible();
        selection->setVisible(false);
    }
    return hidden;
}

void restoreHelperItems(QCustomPlot *plot, const QList<HiddenPrintItem> &hidden, bool selectionWasVisible)
{
    for (const HiddenPrintItem &entry : hidden) {
        // An item may have been removed since it was hidden. hasItem only looks for the pointer in
        // the plot's list, so it can be asked before the item is touched.
        if (entry.item && plot->hasItem(entry.item))
            entry.item->setVisible(entry.wasVisible);
    }
    if (QCPSelectionRect *selection = plot->selectionRect())
        selection->setVisible(selectionWasVisible);
}

bool printPage(QPrinter &printer, QCustomPlot *plot, PlotView *view, const QList<PrintCurveInfo> &rows,
               const QString &dateText, const QString &stepText)
{
    QCPPainter painter;
    if (!painter.begin(&printer)) {
        qCWarning(logGraph) << "Print failed: the printer cannot be painted on" << printer.outputFileName();
        return false;
    }
    const int resolution = printer.resolution();
    const int dpi = std::max(72, resolution);
    // Only the size of this rectangle is used; the painter's origin is the top left corner of the
    // printable area.
    const QRect paper = printer.pageLayout().paintRectPixels(resolution);
    const int m = std::max(1, PrintLayout::px(2.0, dpi));
    const int g = std::max(1, PrintLayout::px(1.5, dpi));
    const int W = paper.width() - 2 * m;
    // B is the last row inside the bottom margin: a height of 1000 with m at 10 gives 989.
    const int B = paper.height() - 1 - m;
    painter.setPen(Qt::black);

    // Title.
    const QFont titleFont = sized(painter.font(), 10, true);
    painter.setFont(titleFont);
    // Measured against the printer, so heights and widths come in printer pixels and not in screen
    // pixels.
    const int titleHeight = QFontMetrics(titleFont, &printer).height();
    painter.drawText(QRect(m, m, W, titleHeight), int(Qt::AlignLeft | Qt::AlignVCenter), PrintLayout::title(rows));
    int y = m + titleHeight + g;

    // Curve table.
    const QFont tableFont = sized(painter.font(), 8, false);
    painter.setFont(tableFont);
    const QFontMetrics metrics(tableFont, &printer);
    const int h = metrics.height() + std::max(3, PrintLayout::px(0.8, dpi));
    // The headers are looked up in the MainWindow translation context; changing a text or the
    // context loses its translation.
    const QString headers[4] = {QCoreApplication::translate("MainWindow", "Channel code"), QCoreApplication::translate("MainWindow", "Channel name"), QCoreApplication::translate("MainWindow", "Unit"), QCoreApplication::translate("MainWindow", "Color")};
    // Each width is the larger of a fixed size and, except for the name column, the translated
    // header plus 12 pixels.
    const int widths[4] = {std::max(metrics.horizontalAdvance(headers[0]) + 12, PrintLayout::px(30, dpi)),
                           PrintLayout::px(105, dpi),
                           std::max(metrics.horizontalAdvance(headers[2]) + 12, PrintLayout::px(22, dpi)),
                           std::max(metrics.horizontalAdvance(headers[3]) + 12, PrintLayout::px(18, dpi))};
    int lefts[4];
    int tableWidth = 0;
    for (int c = 0; c < 4; ++c) {
        lefts[c] = m + tableWidth;
        tableWidth += widths[c];
    }
    auto cell = [&](int column, const QString &text) {
        // QRect built from two points includes both. A column at 10 with width 100 gives 12 to
        // 107, which is 96 pixels and matches the eliding width of widths - 4.
        const QRect box(QPoint(lefts[column] + 2, y), QPoint(lefts[column] + widths[column] - 3, y + h - 1));
        drawCell(painter, metrics, box, text, widths[column] - 4, Qt::ElideRight, Qt::AlignLeft);
    };
    for (int c = 0; c < 4; ++c)
        cell(c, headers[c]);
    // The line stops at the right margin when the columns together are wider than the page area.
    painter.drawLine(QPoint(m, y + h - 1), QPoint(m + std::min(W, tableWidth), y + h - 1));
    y += h;
    const int swatch = std::max(3, PrintLayout::px(2.8, dpi));
    for (const PrintCurveInfo &row : rows) {
        cell(0, row.channelCode);
        cell(1, row.channelName);
        cell(2, row.unit);
        // Centred in the row: a height of 20 and a swatch of 7 leave 6 pixels above.
        painter.fillRect(QRect(lefts[3] + 4, y + (h - swatch) / 2, swatch, swatch), row.color);
        y += h;
    }
    y += m + g;

    // Footer and plot box.
    const QString date = dateText.trimmed();
    const QString step = stepText.trimmed();
    const bool footer = !date.isEmpty() || !step.isEmpty();
    // The footer row takes h pixels ending just above B, and g keeps the plot clear of it. With B
    // 989, h 20 and g 5 the plot ends at 964 and the footer starts at 969.
    const int plotEnd = footer ? B - h - g : B - g;
    const int H = plotEnd - y + 1;
    // A table that leaves no row for the plot, or a null plot, gives a page without the picture;
    // the result is still true.
    if (H >= 1 && plot) {
        const QSize size = PrintLayout::renderSize(W, H, resolution, plot->size());
        const QPixmap pixmap = renderPlot(plot, view, size);
        painter.drawPixmap(QRect(m, y, W, H), pixmap, pixmap.rect());
    }
    if (footer) {
        painter.setFont(tableFont);
        painter.setPen(Qt::black);
        // The date gets 75 percent of the width: with m 10 and W 1000 it covers 10 to 759 and the
        // step text 760 to 1009.
        const int split = m + W * 75 / 100;
        const QRect left(QPoint(m, B - h), QPoint(split - 1, B - 1));
        const QRect right(QPoint(split, B - h), QPoint(m + W - 1, B - 1));
        drawCell(painter, metrics, left, date, left.width(), Qt::ElideRight, Qt::AlignLeft);
        drawCell(painter, metrics, right, step, right.width(), Qt::ElideLeft, Qt::AlignRight);
    }
    painter.end();
    return true;
}

} // namespace PlotPrinter
