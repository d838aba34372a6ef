/*
 * Checks how PlotView zooms, through direct calls and through mouse events sent to a shown plot. A
 * left drag marks a rectangle that stays pending. A right click then applies it and puts the
 * former ranges on a history, and a further right click steps back. Most expectations build on the
 * window from init(), 1000 s from kT0 and values from -10 to 110, which is also the base that a
 * full zoom out returns to. Pixel positions are turned into coordinates before the click, because
 * the zoom changes the scale.
 */
#include "teststart.h"
#include "axisarrowcursor.h"
#include "modalanswerer.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QMessageBox>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

const double kT0 = double(QDateTime(QDate(2024, 3, 4), QTime(10, 0)).toSecsSinceEpoch());

// The tolerance is absolute. Near 1.7e9 s neighbouring doubles are about 2.4e-7 apart, so 1e-6
// leaves room for only a few rounding steps. A NaN on either side gives false.
bool near(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

// Zoom steps and the mouse zoom of the plot view, driven by real mouse events on a shown plot.
class TestPlotViewZoom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void zoomInKeepsThePlaceInTheBase();
    void repeatedZoomInStopsAtTheSmallestWidths();
    void zoomOutAndBasicSetting();
    void zoomStepsNeedGraphsAndBases();
    void severalValueAxesZoomTogether();
    void dragWidth_data();
    void dragWidth();
    void axisDrag_data();
    void axisDrag();
    void shortAxisDragMarksNothing();
    void flatRectangleRefusesTheValueZoom();
    void rectangleAtTheRightEdgeEndsAtTheUpperKey();
    void rightClickStepsBack();
    void rightClickWithEmptyHistoryChangesNothing();
    void clickRemovesTheMarkedRectangle();
    void arrowCursorsOverTheAxes();
    void stackedRightClickZoomsThatRectsAxis();

private:
    // Read anew at each call, since a replot can move or resize the rect.
    QRect inner() const { return m_plot->axisRect()->rect(); }
    void drag(const QPoint &from, const QPoint &to);
    void rightClick(const QPoint &at);

    // The view points to the plot, so it is declared second and reset first.
    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<PlotView> m_view;
};

void TestPlotViewZoom::init()
{
    m_plot = std::make_unique<QCustomPlot>();
    m_plot->resize(800, 500);
    m_plot->setInteractions(QCP::iRangeDrag);
    m_plot->setSelectionRectMode(QCP::srmSelect);
    // Moves without a pressed button have to reach the plot, or the cursor over the axes would not
    // change.
    m_plot->setMouseTracking(true);
    m_plot->show();
    // The simulated mouse positions rely on the final geometry, so the test waits until the window
    // is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    QCPGraph *graph = m_plot->addGraph();
    graph->setLineStyle(QCPGraph::lsStepLeft);
    // 101 points, one every 10 s, with values running 0, 15, ... 90 and starting over. They all
    // lie inside the value range set below.
    for (int i = 0; i <= 1000; i += 10)
        graph->addData(kT0 + i, (i / 10) % 7 * 15.0);
    m_plot->xAxis->setRange(kT0, kT0 + 1000);
    m_plot->yAxis->setRange(-10, 110);
    // The bases are a copy of the current window. Without valid bases a zoom out over an empty
    // history would have nothing to return to.
    m_view->setBaseRanges(m_plot->xAxis->range(), m_plot->yAxis->range());
    m_view->syncAxisHelpers();
    // Draws once with the final ranges and margins, so that inner() and pixelToCoord() match what
    // the mouse events will hit.
    m_plot->replot();
}

void TestPlotViewZoom::cleanup()
{
    m_view.reset();
    m_plot.reset();
}

void TestPlotViewZoom::drag(const QPoint &from, const QPoint &to)
{
    QTest::mousePress(m_plot.get(), Qt::LeftButton, {}, from);
    // The stop halfway makes the view see a growing rectangle, as in a real drag, before the end
    // point is reached.
    QTest::mouseMove(m_plot.get(), (from + to) / 2);
    QTest::mouseMove(m_plot.get(), to);
    QTest::mouseRelease(m_plot.get(), Qt::LeftButton, {}, to);
}

void TestPlotViewZoom::rightClick(const QPoint &at)
{
    QTest::mouseClick(m_plot.get(), Qt::RightButton, {}, at);
}

void TestPlotViewZoom::zoomInKeepsThePlaceInTheBase()
{
    // The whole base: to its right end, half as wide; values around their middle.
    m_view->zoomInStep();
    // The full base leaves no free space to take a relative place from, so the right end is kept.
    // The values halve around 50: a width of 120 becomes 60, which gives 20 to 80.
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0 + 500, kT0 + 1000));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(20, 80));
    QVERIFY(m_view->isZoomed());
    QCOMPARE(m_view->keyHistory(), QList<QCPRange>{QCPRange(kT0, kT0 + 1000)});
    QCOMPARE(m_view->valueHistory(), QList<QCPRange>{QCPRange(-10, 110)});

    // A window in the middle keeps its relative place.
    m_plot->xAxis->setRange(kT0 + 200, kT0 + 600);
    m_view->zoomInStep();
    // The window of 400 s began 200 s into 600 s of free space, one third of the way. At 200 s
    // wide there are 800 s of free space, and a third of that is 266.67 s.
    QVERIFY(near(m_plot->xAxis->range().lower, kT0 + 800.0 / 3));
    QVERIFY(near(m_plot->xAxis->range().size(), 200));
}

void TestPlotViewZoom::repeatedZoomInStopsAtTheSmallestWidths()
{
    // 60 halvings go far past both limits: 1000 s drops below 0.001 s after 20 steps, the value
    // width of 120 below 1e-6 after 27.
    for (int i = 0; i < 60; ++i)
        m_view->zoomInStep();
    QVERIFY(near(m_plot->xAxis->range().size(), 0.001, 1e-6));
    // The default tolerance is as large as the expected width and would accept zero, so a finer
    // one is passed.
    QVERIFY(near(m_plot->yAxis->range().size(), 1e-6, 1e-9));
    // Still at the right end of the base.
    QVERIFY(near(m_plot->xAxis->range().upper, kT0 + 1000));
    // Steps that no longer narrow the window are recorded too, so as many steps out are needed as
    // were made in.
    QCOMPARE(m_view->keyHistory().size(), 60);
}

void TestPlotViewZoom::zoomOutAndBasicSetting()
{
    m_view->zoomInStep();
    m_view->zoomInStep();
    m_view->zoomOutStep();
    // Two steps in and one out lead to the window after the first step, not to the base.
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0 + 500, kT0 + 1000));
    QVERIFY(m_view->isZoomed());
    m_view->zoomOutStep();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    QVERIFY(!m_view->isZoomed());

    // Empty history: back to the bases, and zooming out stays possible.
    m_plot->xAxis->setRange(kT0 + 100, kT0 + 200);
    m_plot->yAxis->setRange(0, 1);
    m_view->zoomOutStep();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    // The history is empty here, so it is the valid bases alone that keep zooming out possible.
    QVERIFY(m_view->canZoomOut());

    m_view->zoomInStep();
    m_view->zoomInStep();
    m_view->restoreBaseZoom();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    // Going back to the basic setting drops both histories at once, however many steps were
    // recorded.
    QVERIFY(m_view->keyHistory().isEmpty());
    QVERIFY(m_view->valueHistory().isEmpty());
    QVERIFY(!m_view->isZoomed());
}

void TestPlotViewZoom::zoomStepsNeedGraphsAndBases()
{
    // Invalid bases: zooming out with an empty history and the basic setting do nothing.
    m_view->setBaseRanges(QCPRange(0, qQNaN()), QCPRange(0, 1));
    m_plot->xAxis->setRange(kT0 + 100, kT0 + 200);
    m_view->zoomOutStep();
    m_view->restoreBaseZoom();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0 + 100, kT0 + 200));
    QVERIFY(!m_view->canZoomOut());

    // Without graphs zooming in is refused before anything is recorded, so the history stays empty
    // too.
    m_plot->clearGraphs();
    m_view->zoomInStep();
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0 + 100, kT0 + 200));
    QVERIFY(m_view->keyHistory().isEmpty());
}

void TestPlotViewZoom::severalValueAxesZoomTogether()
{
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setRange(0, 8);
    // A second visible value axis moves the view to histories that hold one list of ranges per
    // step. The bases for those lists are emptied here to see where they come from.
    m_view->setBaseValueAxisRanges({});
    m_view->zoomInStep();
    QCOMPARE(m_plot->yAxis->range(), QCPRange(20, 80));
    // Each axis halves around its own middle: 0 to 8 has the middle 4 and becomes 2 to 6.
    QCOMPARE(m_plot->yAxis2->range(), QCPRange(2, 6));
    const QList<QCPRange> before = {QCPRange(-10, 110), QCPRange(0, 8)};
    // One step is one list, in the order left axis, then right axis. The history for a single
    // value axis stays empty.
    QCOMPARE(m_view->valueAxesHistory(), QList<QList<QCPRange>>{before});
    QVERIFY(m_view->valueHistory().isEmpty());
    // The first list stands in for the missing bases.
    QCOMPARE(m_view->baseValueAxisRanges(), before);

    m_view->zoomInStep();
    m_view->zoomOutStep();
    QCOMPARE(m_plot->yAxis2->range(), QCPRange(2, 6));
    m_view->zoomOutStep();
    QCOMPARE(m_plot->yAxis2->range(), QCPRange(0, 8));
    // A range set by hand is not in any history, so the 0 to 8 expected below can only come from
    // the stored bases.
    m_plot->yAxis2->setRange(1, 2);
    m_view->restoreBaseZoom();
    QCOMPARE(m_plot->yAxis2->range(), QCPRange(0, 8));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
}

void TestPlotViewZoom::dragWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("marked");
    // The width is right minus left. QRect::width() would be one larger, 5 for this row and 6 for
    // the next, so a limit tested with it would be off by one.
    QTest::newRow("right - left = 4") << 4 << false;
    QTest::newRow("right - left = 5") << 5 << true;
    QTest::newRow("wide") << 200 << true;
}

void TestPlotViewZoom::dragWidth()
{
    QFETCH(int, width);
    QFETCH(bool, marked);
    // The height is 120 px in all rows, so the width alone decides. Starting up and left of the
    // centre keeps even the 200 px inside the rect.
    const QPoint from = inner().center() - QPoint(100, 60);
    const QPoint to = from + QPoint(width, 120);
    const QCPRange key(m_plot->xAxis->pixelToCoord(from.x()), m_plot->xAxis->pixelToCoord(to.x()));
    // Pixel rows grow downward while values grow upward, so the end point of the drag gives the
    // lower value.
    const QCPRange value(m_plot->yAxis->pixelToCoord(to.y()), m_plot->yAxis->pixelToCoord(from.y()));
    drag(from, to);
    QCOMPARE(m_view->isZoomPending(), marked);
    QCOMPARE(m_view->zoomPreviewItem() != nullptr, marked);
    // The plot's own selection rectangle must stay hidden, as the view draws a preview item of its
    // own.
    QVERIFY(!m_plot->selectionRect()->visible());
    if (!marked) {
        QCOMPARE(m_view->previewPixelRect(), QRect());
        // With nothing pending the right click is a step back, and over an empty history it leaves
        // the window alone.
        rightClick(inner().center());
        QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
        return;
    }
    QCOMPARE(m_view->previewPixelRect(), QRect(from, to));
    QCPItemRect *preview = m_view->zoomPreviewItem();
    QVERIFY(preview->visible());
    QCOMPARE(preview->pen(), QPen(QBrush(Qt::blue), 1.0, Qt::DashLine));
    QCOMPARE(preview->brush(), QBrush(QColor(0, 0, 255, 40)));
    // The item is anchored in axis coordinates, so its corners can be held against the expected
    // time range directly.
    QVERIFY(near(preview->topLeft->coords().x(), key.lower));
    QVERIFY(near(preview->bottomRight->coords().x(), key.upper));

    rightClick(inner().center());
    QVERIFY(near(m_plot->xAxis->range().lower, key.lower));
    QVERIFY(near(m_plot->xAxis->range().upper, key.upper));
    QVERIFY(near(m_plot->yAxis->range().lower, value.lower));
    QVERIFY(near(m_plot->yAxis->range().upper, value.upper));
    QVERIFY(m_view->isZoomed());
    QVERIFY(!m_view->isZoomPending());
    QCOMPARE(m_view->zoomPreviewItem(), nullptr);
    // The histories hold the windows from before the zoom, not the new ones.
    QCOMPARE(m_view->keyHistory(), QList<QCPRange>{QCPRange(kT0, kT0 + 1000)});
    QCOMPARE(m_view->valueHistory(), QList<QCPRange>{QCPRange(-10, 110)});
}

void TestPlotViewZoom::axisDrag_data()
{
    QTest::addColumn<bool>("keyAxis");
    QTest::newRow("below the rect: time only") << true;
    QTest::newRow("beside the rect: values only") << false;
}

void TestPlotViewZoom::axisDrag()
{
    QFETCH(bool, keyAxis);
    const QRect r = inner();
    // The drag starts outside the rect, 12 px below it or 20 px to its left, where the axes are.
    // That place decides which direction is zoomed.
    const QPoint from = keyAxis ? QPoint(r.left() + 100, r.bottom() + 12) : QPoint(r.left() - 20, r.top() + 50);
    // Dragged past the rect's end: the marked rectangle stops there.
    const QPoint to = keyAxis ? QPoint(r.right() + 40, r.bottom() + 12) : QPoint(r.left() - 20, r.top() + 200);
    QTest::mousePress(m_plot.get(), Qt::LeftButton, {}, from);
    // The preview exists from the press on, before any movement. Whether it is kept is settled on
    // release.
    QVERIFY(m_view->zoomPreviewItem());
    QTest::mouseMove(m_plot.get(), to);
    // Across the dragged direction the marked area fills the whole rect. Along the key axis it is
    // cut off at r.right(), although the mouse goes 40 px further.
    const QRect marked = keyAxis ? QRect(QPoint(from.x(), r.top()), QPoint(r.right(), r.bottom()))
                                 : QRect(QPoint(r.left(), from.y()), QPoint(r.right(), to.y()));
    QCOMPARE(m_view->previewPixelRect(), marked);
    QTest::mouseRelease(m_plot.get(), Qt::LeftButton, {}, to);
    QVERIFY(m_view->isZoomPending());

    const double keyWidth = m_plot->xAxis->pixelToCoord(marked.right()) - m_plot->xAxis->pixelToCoord(marked.left());
    const QCPRange values(m_plot->yAxis->pixelToCoord(marked.bottom()), m_plot->yAxis->pixelToCoord(marked.top()));
    rightClick(r.center());
    if (keyAxis) {
        // Marked up to the right edge: the window ends at the upper key.
        QCOMPARE(m_plot->xAxis->range().upper, kT0 + 1000);
        // r.right() is the last pixel inside the rect, one short of the upper key. The marked
        // width is kept and the window moves right by that pixel.
        QVERIFY(near(m_plot->xAxis->range().size(), keyWidth));
        QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
        // Only the direction that was zoomed gets an entry, and one of the two is enough for
        // isZoomed().
        QCOMPARE(m_view->keyHistory().size(), 1);
        QVERIFY(m_view->valueHistory().isEmpty());
    } else {
        QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
        QVERIFY(near(m_plot->yAxis->range().lower, values.lower));
        QVERIFY(near(m_plot->yAxis->range().upper, values.upper));
        QVERIFY(m_view->keyHistory().isEmpty());
        QCOMPARE(m_view->valueHistory().size(), 1);
    }
    QVERIFY(m_view->isZoomed());
}

void TestPlotViewZoom::shortAxisDragMarksNothing()
{
    const QRect r = inner();
    // 4 px along the axis, one below the 5 px that dragWidth() finds sufficient. The preview made
    // on the press has to be gone again.
    drag(QPoint(r.left() + 100, r.bottom() + 12), QPoint(r.left() + 104, r.bottom() + 12));
    QVERIFY(!m_view->isZoomPending());
    QCOMPARE(m_view->zoomPreviewItem(), nullptr);
    QCOMPARE(m_view->previewPixelRect(), QRect());
}

void TestPlotViewZoom::flatRectangleRefusesTheValueZoom()
{
    // 100 px wide, no height: the time zoom is applied, the values are kept, and the box says so.
    const QPoint from = inner().center();
    const QPoint to = from + QPoint(100, 0);
    const double lower = m_plot->xAxis->pixelToCoord(from.x());
    drag(from, to);
    QVERIFY(m_view->isZoomPending());
    ModalAnswerer answerer;
    // The answer has to be in place before the click that brings up the box.
    answerer.answer(QStringLiteral("OK"));
    rightClick(inner().center());
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Zoom too deep.\nThe Y zoom will not be applied.")});
    QVERIFY(near(m_plot->xAxis->range().lower, lower));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    // The refused value zoom still gets its entry, so both histories have the same length and a
    // step back undoes the pair.
    QCOMPARE(m_view->valueHistory(), QList<QCPRange>{QCPRange(-10, 110)});
    QVERIFY(m_view->isZoomed());
}

void TestPlotViewZoom::rectangleAtTheRightEdgeEndsAtTheUpperKey()
{
    // The window is smaller than the base, which tells the two right ends apart: the zoom has to
    // end at kT0 + 900, the visible end, and not at kT0 + 1000.
    m_plot->xAxis->setRange(kT0 + 100, kT0 + 900);
    m_plot->replot();
    const QRect r = inner();
    const QPoint from(r.right() - 200, r.top() + 20);
    // Two pixels short of the edge still count as marked up to the edge. The width stays as drawn,
    // and only the position shifts.
    drag(from, QPoint(r.right() - 2, r.top() + 200));
    const double width = m_plot->xAxis->pixelToCoord(r.right() - 2) - m_plot->xAxis->pixelToCoord(from.x());
    rightClick(r.center());
    QCOMPARE(m_plot->xAxis->range().upper, kT0 + 900);
    QVERIFY(near(m_plot->xAxis->range().size(), width));
}

void TestPlotViewZoom::rightClickStepsBack()
{
    const QPoint from = inner().center() - QPoint(100, 60);
    drag(from, from + QPoint(150, 100));
    rightClick(inner().center());
    QVERIFY(m_view->isZoomed());
    // The same click at the same place now means something else: the first one used up the pending
    // rectangle, so this one steps back.
    rightClick(inner().center());
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    QVERIFY(!m_view->isZoomed());
    QVERIFY(m_view->keyHistory().isEmpty());
}

void TestPlotViewZoom::rightClickWithEmptyHistoryChangesNothing()
{
    // This differs from zoomOutStep(), which goes to the bases when the history is empty. The
    // right click leaves a window that was set directly as it is.
    m_plot->xAxis->setRange(kT0 + 100, kT0 + 300);
    rightClick(inner().center());
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0 + 100, kT0 + 300));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    QVERIFY(!m_view->isZoomed());
}

void TestPlotViewZoom::clickRemovesTheMarkedRectangle()
{
    const QPoint from = inner().center() - QPoint(100, 60);
    drag(from, from + QPoint(150, 100));
    QVERIFY(m_view->zoomPreviewItem());
    const int items = m_plot->itemCount();
    QTest::mouseClick(m_plot.get(), Qt::LeftButton, {}, inner().center());
    QVERIFY(!m_view->isZoomPending());
    QCOMPARE(m_view->zoomPreviewItem(), nullptr);
    // One item fewer shows that the preview is taken out of the plot and not just hidden.
    QCOMPARE(m_plot->itemCount(), items - 1);
    // Nothing is applied by the next right click but a step back over an empty history.
    rightClick(inner().center());
    QCOMPARE(m_plot->xAxis->range(), QCPRange(kT0, kT0 + 1000));
}

void TestPlotViewZoom::arrowCursorsOverTheAxes()
{
    const QRect r = inner();
    const QImage up = AxisArrowCursor::buildAxisArrowPixmap(true).toImage();
    const QImage right = AxisArrowCursor::buildAxisArrowPixmap(false).toImage();
    // Below the rect is the key axis with the arrow up, beside it a value axis with the arrow to
    // the right. Back inside, the normal cursor returns.
    QTest::mouseMove(m_plot.get(), QPoint(r.center().x(), r.bottom() + 10));
    QCOMPARE(m_plot->cursor().pixmap().toImage(), up);
    // The hot spot is the middle of the 16 px image, so both directions share it.
    QCOMPARE(m_plot->cursor().hotSpot(), QPoint(8, 8));
    QTest::mouseMove(m_plot.get(), QPoint(r.right() + 10, r.center().y()));
    QCOMPARE(m_plot->cursor().pixmap().toImage(), right);
    QTest::mouseMove(m_plot.get(), r.center());
    QCOMPARE(m_plot->cursor().shape(), Qt::ArrowCursor);

    // The arrow: pointing right, turned up for the key axis.
    QCOMPARE(right.size(), QSize(16, 16));
    QCOMPARE(right.pixelColor(4, 8), QColor(200, 55, 55));
    QCOMPARE(right.pixelColor(8, 1).alpha(), 0);
    // The same point after a quarter turn to the left: (4, 8) in a 16 px square goes to (8, 15 -
    // 4), which is (8, 11).
    QCOMPARE(up.pixelColor(8, 11), QColor(200, 55, 55));
    QCOMPARE(up.pixelColor(1, 8).alpha(), 0);
}

void TestPlotViewZoom::stackedRightClickZoomsThatRectsAxis()
{
    auto *lower = new QCPAxisRect(m_plot.get());
    m_plot->plotLayout()->addElement(1, 0, lower);
    lower->axis(QCPAxis::atBottom)->setRange(kT0, kT0 + 1000);
    lower->axis(QCPAxis::atLeft)->setRange(0, 10);
    m_plot->addGraph(lower->axis(QCPAxis::atBottom), lower->axis(QCPAxis::atLeft))->addData(kT0, 1);
    // The new row makes the upper rect smaller, so inner() may only be read after this.
    m_plot->replot();

    // Marked in the upper rect, applied by a right click in the lower one: its rows, its axis.
    const QRect r = inner();
    const QPoint from(r.left() + 50, r.top() + 20);
    const QPoint to(r.left() + 250, r.top() + 60);
    drag(from, to);
    QCPAxis *lowerValues = lower->axis(QCPAxis::atLeft);
    // The rows marked in the upper rect are read on the lower axis. They lie above the lower rect,
    // so the expected values are larger than 10, outside its present range.
    const QCPRange expected(lowerValues->pixelToCoord(to.y()), lowerValues->pixelToCoord(from.y()));
    rightClick(lower->rect().center());
    QVERIFY(near(lowerValues->range().lower, expected.lower));
    QVERIFY(near(lowerValues->range().upper, expected.upper));
    QCOMPARE(m_plot->yAxis->range(), QCPRange(-10, 110));
    // Both key axes follow.
    QCOMPARE(lower->axis(QCPAxis::atBottom)->range(), m_plot->xAxis->range());
    // With two rects the value ranges are recorded as one list per step, as with several axes in
    // one rect.
    QCOMPARE(m_view->valueAxesHistory().size(), 1);
}

MEROVAN_TEST_MAIN(TestPlotViewZoom)
#include "tst_plotviewzoom.moc"
