/*
 * Moves the mouse over a shown plot and checks what the view makes of it: the crosshair lines, the
 * read-out and the highlighted piece of a step curve. init() builds the plot, the view, a dotted
 * zero line and one step curve anew for every test and data row, and cleanup() takes them down.
 * The path is the same throughout: work out a pixel, send a move with moveTo(), then read the
 * view's items. Pixels depend on the current axis ranges, so a test that changes a range does so
 * before it moves the pointer.
 */
#include "teststart.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Built from local date and time, so the clock time expected in the read-out does not depend on
// the machine's time zone.
const double kT0 = double(QDateTime(QDate(2024, 3, 4), QTime(10, 0)).toSecsSinceEpoch());

// The x values of the points are seconds after kT0. With this line style a value holds until the
// key of the next point and the line jumps there: (100, 10) and (200, 50) give a flat piece from
// 100 to 200 at 10, then a vertical one at 200.
QCPGraph *addSteps(QCustomPlot *plot, QCPAxis *key, QCPAxis *value, const QList<QPointF> &points)
{
    QCPGraph *graph = plot->addGraph(key, value);
    graph->setLineStyle(QCPGraph::lsStepLeft);
    for (const QPointF &p : points)
        graph->addData(kT0 + p.x(), p.y());
    return graph;
}

// Shifts the axis so that the pixel shows exactly the coordinate.
void pin(QCPAxis *axis, int pixel, double coord)
{
    // Both ends move by the same amount, so the scale stays the same. If the pixel shows 4 and
    // should show 10, the shift is 6 and a range of 0 to 8 becomes 6 to 14.
    const double shift = coord - axis->pixelToCoord(pixel);
    axis->setRange(axis->range().lower + shift, axis->range().upper + shift);
}

} // namespace

// The crosshair with its read-out and the highlight of the hovered step piece.
class TestPlotViewCrosshair : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readOut();
    void crosshairHidesOverAxesAndStaysOffThePlot();
    void crosshairWithoutGraphs();
    void readOutStaysInsideTheRect_data();
    void readOutStaysInsideTheRect();
    void leavingThePlotHidesTheCrosshair();
    void hoveredPiece_data();
    void hoveredPiece();
    void equallyNearCurvesLowerIndexWins();
    void hiddenAxesAndSinglePointsAreSkipped();

private:
    QPoint pixelOf(double dt, double value) const;
    void moveTo(const QPoint &pos);

    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<PlotView> m_view;
    QCPGraph *m_curve = nullptr;
    // Counts paint events that pass through eventFilter(), which sees the plot only after a test
    // has installed it.
    int m_paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        // The base class returns false, so the event is counted and still reaches the plot.
        return QObject::eventFilter(watched, event);
    }
};

// Qt Test calls this before every test function and before every data row, so ranges and graphs
// changed by one test do not reach the next.
void TestPlotViewCrosshair::init()
{
    m_plot = std::make_unique<QCustomPlot>();
    m_plot->resize(800, 500);
    m_plot->setSelectionRectMode(QCP::srmSelect);
    // Without tracking, a widget gets move events only while a button is held down.
    m_plot->setMouseTracking(true);
    // Fixed margins: the pixels of the rect stay where they are whatever the tick labels say.
    m_plot->axisRect()->setAutoMargins(QCP::msNone);
    // In a window of 800 by 500 this leaves a rect 660 pixels wide and 440 high.
    m_plot->axisRect()->setMargins(QMargins(70, 20, 70, 40));
    m_plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    // A dotted zero line first, as the rebuild draws them, then the steps 10, 10, 50, 50.
    QCPGraph *zero = addSteps(m_plot.get(), m_plot->xAxis, m_plot->yAxis, {{0, 0}, {400, 0}});
    zero->setPen(QPen(Qt::black, 1, Qt::DotLine));
    // The second graph of the plot, at index 1; the zero line has index 0.
    m_curve = addSteps(m_plot.get(), m_plot->xAxis, m_plot->yAxis, {{0, 10}, {100, 10}, {200, 50}, {300, 50}});
    m_plot->xAxis->setRange(kT0 - 20, kT0 + 400);
    // Zero, 10 and 50 all lie inside the range, so the pointer can be put on each piece of both
    // graphs.
    m_plot->yAxis->setRange(-10, 60);
    m_plot->replot();
}

void TestPlotViewCrosshair::cleanup()
{
    // The plot owns the curve, so the pointer is only cleared. The view is released before the
    // plot it works on.
    m_curve = nullptr;
    m_view.reset();
    m_plot.reset();
}

// Rounds to whole pixels, so the result can be up to half a pixel away from the exact place. Tests
// that need an exact match pin the axes to this pixel afterwards.
QPoint TestPlotViewCrosshair::pixelOf(double dt, double value) const
{
    return QPoint(int(std::lround(m_plot->xAxis->coordToPixel(kT0 + dt))),
                  int(std::lround(m_plot->yAxis->coordToPixel(value))));
}

void TestPlotViewCrosshair::moveTo(const QPoint &pos)
{
    // A move to where the pointer already is would not be delivered.
    QTest::mouseMove(m_plot.get(), pos + QPoint(0, 3));
    QTest::mouseMove(m_plot.get(), pos);
}

void TestPlotViewCrosshair::readOut()
{
    const QPoint pos = m_plot->axisRect()->rect().center();
    // 1.9 s past a whole second, and a value of exactly -0.5 under the pointer.
    pin(m_plot->xAxis, pos.x(), kT0 + 61.9);
    pin(m_plot->yAxis, pos.y(), -0.5);
    m_plot->replot();
    // The follow-up replots of the axis helpers run out first.
    for (int i = 0; i < 10 && m_view->followUpReplots() != 0; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Created only after the follow-up replots are done, so a replot counted here would come from
    // moving the pointer.
    QSignalSpy replots(m_plot.get(), &QCustomPlot::afterReplot);
    moveTo(pos);
    // Counting starts here, so paints from showing the window and from earlier replots do not
    // satisfy the wait at the end.
    m_paints = 0;
    m_plot->installEventFilter(this);

    QCPItemText *label = m_view->crosshairLabel();
    QVERIFY(label->visible());
    // 61.9 s after 10:00:00 reads 10:01:01: the fraction is cut off, as rounding would give
    // 10:01:02. The value has three decimals.
    QCOMPARE(label->text(), QStringLiteral("X: 10:01:01\nY: -0.500"));
    QVERIFY((label->position->pixelPosition() - QPointF(pos)).manhattanLength() < 1e-6);
    QCOMPARE(label->positionAlignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(label->font().family(), QStringLiteral("Segoe UI"));
    QCPItemStraightLine *h = m_view->crosshairHLine();
    QCPItemStraightLine *v = m_view->crosshairVLine();
    QVERIFY(h->visible() && v->visible());
    // Both points of the line share the pointer's row, which makes the line horizontal. The loop
    // after this one checks the columns of the vertical line in the same way.
    for (QCPItemPosition *p : {h->point1, h->point2})
        QVERIFY(std::abs(p->pixelPosition().y() - pos.y()) < 1e-6);
    for (QCPItemPosition *p : {v->point1, v->point2})
        QVERIFY(std::abs(p->pixelPosition().x() - pos.x()) < 1e-6);
    // The points that fix the lines sit on the ends of the visible ranges.
    QCOMPARE(h->point1->coords().x(), m_plot->xAxis->range().lower);
    QCOMPARE(v->point2->coords().y(), m_plot->yAxis->range().upper);
    QCOMPARE(h->point1->keyAxis(), m_plot->xAxis);
    QCOMPARE(h->point1->valueAxis(), m_plot->yAxis);
    // The pointer's items are redrawn on a buffered layer above the curves; the curves are not
    // drawn again.
    for (QCPAbstractItem *item : {static_cast<QCPAbstractItem *>(h), static_cast<QCPAbstractItem *>(v),
                                  static_cast<QCPAbstractItem *>(label),
                                  static_cast<QCPAbstractItem *>(m_view->hoverLine())}) {
        QVERIFY(item->layer());
        QCOMPARE(item->layer()->mode(), QCPLayer::lmBuffered);
        QVERIFY(item->layer() != m_curve->layer());
        // A higher index is drawn later, so these items lie on top of the curves.
        QVERIFY(item->layer()->index() > m_curve->layer()->index());
    }
    // Painting is left to the event loop, which this macro keeps running until a paint arrives or
    // the time is up.
    QTRY_VERIFY(m_paints > 0);
    // A paint without a replot shows that the pointer's layer was redrawn alone.
    QCOMPARE(replots.size(), 0);
}

void TestPlotViewCrosshair::crosshairHidesOverAxesAndStaysOffThePlot()
{
    const QRect r = m_plot->axisRect()->rect();
    moveTo(r.center());
    QVERIFY(m_view->crosshairLabel()->visible());
    // Kept to show that the direct call below, with a point outside the widget, leaves the label
    // where it is.
    const QPointF at = m_view->crosshairLabel()->position->coords();

    // Over no axis rect at all: left as it was.
    m_view->updateCrosshair(QPoint(-40, -40));
    QVERIFY(m_view->crosshairLabel()->visible());
    QCOMPARE(m_view->crosshairLabel()->position->coords(), at);

    // Over the tick labels of the left axis: hidden.
    moveTo(QPoint(r.left() - 15, r.center().y()));
    QVERIFY(!m_view->crosshairLabel()->visible());
    QVERIFY(!m_view->crosshairHLine()->visible());
    QVERIFY(!m_view->crosshairVLine()->visible());
}

void TestPlotViewCrosshair::crosshairWithoutGraphs()
{
    moveTo(m_plot->axisRect()->rect().center());
    QVERIFY(m_view->crosshairLabel()->visible());
    // This also deletes the graph behind m_curve, so that pointer must not be used for the rest of
    // the test.
    m_plot->clearGraphs();
    // The items are hidden by the next move, not by removing the graphs, so the pointer has to go
    // to a new place.
    moveTo(m_plot->axisRect()->rect().center() + QPoint(5, 5));
    QVERIFY(!m_view->crosshairLabel()->visible());
    QVERIFY(!m_view->hoverLine()->visible());
}

void TestPlotViewCrosshair::readOutStaysInsideTheRect_data()
{
    QTest::addColumn<QPoint>("offset");
    // The flags are stored as a plain int, so the column needs no type of its own for the
    // combination.
    QTest::addColumn<int>("alignment");
    // The offset from the rect's centre; negative values count from the right or bottom edge.
    QTest::newRow("middle") << QPoint(0, 0) << int(Qt::AlignLeft | Qt::AlignTop);
    // Three pixels from the right edge there is no room for the text, so the box flips to the left
    // of the pointer.
    QTest::newRow("near the right edge") << QPoint(-3, 0) << int(Qt::AlignRight | Qt::AlignTop);
    QTest::newRow("near the bottom edge") << QPoint(0, -3) << int(Qt::AlignLeft | Qt::AlignBottom);
    QTest::newRow("bottom right corner") << QPoint(-3, -3) << int(Qt::AlignRight | Qt::AlignBottom);
}

void TestPlotViewCrosshair::readOutStaysInsideTheRect()
{
    QFETCH(QPoint, offset);
    QFETCH(int, alignment);
    const QRect r = m_plot->axisRect()->rect();
    QPoint pos = r.center();
    // Zero keeps the centre. With the right edge at 729, an offset of -3 puts the pointer at 726.
    if (offset.x() < 0)
        pos.setX(r.right() + offset.x());
    if (offset.y() < 0)
        pos.setY(r.bottom() + offset.y());
    moveTo(pos);
    QCPItemText *label = m_view->crosshairLabel();
    QVERIFY(label->visible());
    QCOMPARE(int(label->positionAlignment()), alignment);
    m_plot->replot();
    const QPointF topLeft = label->topLeft->pixelPosition();
    const QPointF bottomRight = label->bottomRight->pixelPosition();
    // If two opposite corners are inside, the whole box is.
    QVERIFY2(QRectF(r).contains(topLeft) && QRectF(r).contains(bottomRight),
             qPrintable(QStringLiteral("%1,%2 to %3,%4").arg(topLeft.x()).arg(topLeft.y()).arg(bottomRight.x()).arg(bottomRight.y())));
    // The box still touches the pointer with one corner.
    QVERIFY(std::abs(label->position->pixelPosition().x() - pos.x()) < 1e-6);
}

void TestPlotViewCrosshair::leavingThePlotHidesTheCrosshair()
{
    moveTo(m_plot->axisRect()->rect().center());
    QVERIFY(m_view->crosshairLabel()->visible());
    // Sent directly to the plot, so the reaction to leaving is tested without moving the pointer
    // off the window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_plot.get(), &leave);
    QVERIFY(!m_view->crosshairLabel()->visible());
    QVERIFY(!m_view->crosshairHLine()->visible());
    QVERIFY(!m_view->crosshairVLine()->visible());
    QVERIFY(!m_view->hoverLine()->visible());
    // Back on the plot, it follows the pointer again.
    moveTo(m_plot->axisRect()->rect().center() + QPoint(7, 7));
    QVERIFY(m_view->crosshairLabel()->visible());
}

// dt and value name a place in plot coordinates and offset moves the pointer down from it in
// pixels. start and end are the expected ends of the highlighted piece, in seconds after kT0 and
// value.
void TestPlotViewCrosshair::hoveredPiece_data()
{
    QTest::addColumn<double>("dt");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("end");
    // The curve jumps from 10 to 50 at 200 s, and 30 is halfway up that jump.
    QTest::newRow("on the vertical step") << 200.0 << 30.0 << 0 << true << QPointF(200, 10) << QPointF(200, 50);
    QTest::newRow("on a flat stretch") << 150.0 << 10.0 << 0 << true << QPointF(100, 10) << QPointF(200, 10);
    QTest::newRow("one pixel off the stretch") << 150.0 << 10.0 << 1 << false << QPointF() << QPointF();
    // Equal values: no vertical piece between the first two points.
    QTest::newRow("first stretch") << 30.0 << 10.0 << 0 << true << QPointF(0, 10) << QPointF(100, 10);
    // The curve is at 10 here, far from the pointer. The dotted line under the pointer must not be
    // highlighted.
    QTest::newRow("on the zero line only") << 50.0 << 0.0 << 0 << false << QPointF() << QPointF();
    // The last point is at 300 s and no piece leads on from it, even though the axis reaches 400.
    QTest::newRow("beyond the last point") << 350.0 << 50.0 << 0 << false << QPointF() << QPointF();
}

void TestPlotViewCrosshair::hoveredPiece()
{
    QFETCH(double, dt);
    QFETCH(double, value);
    QFETCH(int, offset);
    QFETCH(bool, hovered);
    QFETCH(QPointF, start);
    QFETCH(QPointF, end);
    // The pixel is fixed first and the axes are then shifted to fit it. Taken after the shift, it
    // would no longer be the pixel the axes are pinned to.
    QPoint pos = pixelOf(dt, value);
    // The pointer's row shows the value exactly, so "off" means whole pixels.
    pin(m_plot->yAxis, pos.y(), value);
    pin(m_plot->xAxis, pos.x(), kT0 + dt);
    m_plot->replot();
    // Pixel rows grow downwards, so a positive offset moves the pointer below the curve.
    pos.ry() += offset;
    moveTo(pos);
    QCPItemLine *line = m_view->hoverLine();
    QCOMPARE(line->visible(), hovered);
    if (!hovered)
        return;
    // The table holds seconds after kT0, so the flat stretch is expected from kT0 + 100 to kT0 +
    // 200, both at 10.
    QCOMPARE(line->start->coords(), QPointF(kT0 + start.x(), start.y()));
    QCOMPARE(line->end->coords(), QPointF(kT0 + end.x(), end.y()));
    QCOMPARE(line->start->valueAxis(), m_plot->yAxis);
    QCOMPARE(line->layer()->name(), QLatin1String(PlotView::kPointerLayer));
    QCOMPARE(line->pen(), QPen(QColor(0, 220, 255), 2));
}

void TestPlotViewCrosshair::equallyNearCurvesLowerIndexWins()
{
    // The same steps once more on the right axis, drawn before the left-axis copy.
    m_plot->clearGraphs();
    m_plot->yAxis2->setVisible(true);
    // Equal ranges put both copies on the same pixels, so their distances to the pointer are the
    // same.
    m_plot->yAxis2->setRange(m_plot->yAxis->range());
    const QList<QPointF> steps = {{0, 10}, {100, 10}, {200, 50}, {300, 50}};
    // Added first, this copy gets index 0, and the highlight has to end up on its axis.
    addSteps(m_plot.get(), m_plot->xAxis, m_plot->yAxis2, steps);
    addSteps(m_plot.get(), m_plot->xAxis, m_plot->yAxis, steps);
    m_plot->replot();
    moveTo(pixelOf(150, 10));
    QVERIFY(m_view->hoverLine()->visible());
    QCOMPARE(m_view->hoverLine()->start->valueAxis(), m_plot->yAxis2);
}

void TestPlotViewCrosshair::hiddenAxesAndSinglePointsAreSkipped()
{
    m_plot->clearGraphs();
    QCPAxis *hidden = m_plot->axisRect()->addAxis(QCPAxis::atLeft);
    // With the range of yAxis the curve would lie right under the pointer, so only the hidden axis
    // can be the reason for skipping it.
    hidden->setRange(m_plot->yAxis->range());
    hidden->setVisible(false);
    addSteps(m_plot.get(), m_plot->xAxis, hidden, {{0, 10}, {100, 10}, {200, 50}});
    // One point makes no piece to highlight, although the pointer is exactly on it.
    addSteps(m_plot.get(), m_plot->xAxis, m_plot->yAxis, {{150, 10}});
    m_plot->replot();
    moveTo(pixelOf(150, 10));
    QVERIFY(!m_view->hoverLine()->visible());
    // The crosshair still follows.
    QVERIFY(m_view->crosshairLabel()->visible());
}

MEROVAN_TEST_MAIN(TestPlotViewCrosshair)
#include "tst_plotviewcrosshair.moc"
