/*
 * Checks a PlotArea's scroll bars, arrow buttons and labels on a small widget tree built like the
 * main window's plot column. Tests of layout, visibility, arrows and drag flags put the area over
 * a bare Column; the zoom tests use ShownArea, which also records base ranges in the PlotView and
 * shows the frame. There, a test narrows an axis range and replots, which makes the area recompute
 * its bars, or it moves a bar and reads back the axis range. Bars work in fractions of the base
 * range, with 1000000 units for time and 10000 for values, so base ranges must be recorded before
 * a zoom can show a bar.
 */
#include "teststart.h"
#include "plotarea.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The plot column as the main window's form builds it.
struct Column
{
    // Declared first because the widgets below take it as parent while they are initialised. It
    // owns them, so the raw pointers stay valid exactly as long as the frame does.
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    QCustomPlot *plot = new QCustomPlot(frame.get());
    QLabel *date = new QLabel(QStringLiteral("Date"), frame.get());
    QLabel *step = new QLabel(QStringLiteral("TextLabel"), frame.get());
    QVBoxLayout *column = new QVBoxLayout(frame.get());
    // Starts without a parent; addLayout() in the constructor hands it to the column.
    QHBoxLayout *labelRow = new QHBoxLayout;

    Column()
    {
        column->addWidget(plot);
        column->addLayout(labelRow);
        labelRow->addWidget(date);
        labelRow->addWidget(step);
    }
    // Runs before the frame is destroyed, so the parent test still reads a live layout. A row that
    // is still in the column is deleted along with it, and deleting it here too would free it
    // twice.
    ~Column()
    {
        // Taken out of the column, the row belongs to no one.
        if (!labelRow->parent())
            delete labelRow;
    }
};

// A shown area whose plot holds the given number of stacked axis rects, one visible left axis
// each, base key range 0 .. 100 and base value ranges 0 .. 10 (rect i: 0 .. 10 * (i + 1)).
struct ShownArea
{
    // Must come before the area, whose initialiser uses these pointers. Members are destroyed in
    // reverse order, so the area goes while its widgets still exist.
    Column c;
    PlotArea area{c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr};
    int actionUpdates = 0;

    // Needs at least one rect: a new QCustomPlot already has rect 0, and the first loop adds just
    // the ones after it.
    explicit ShownArea(int rects = 1, QSize size = QSize(640, 480))
    {
        QCustomPlot *plot = c.plot;
        for (int i = 1; i < rects; ++i) {
            auto *rect = new QCPAxisRect(plot);
            plot->plotLayout()->addElement(i, 0, rect);
            // Leaves the left axis as the rect's one visible value axis. A visible right axis
            // would count as a further value axis, as valueBarSeveralAxesInOneRect shows.
            rect->axis(QCPAxis::atTop)->setVisible(false);
            rect->axis(QCPAxis::atRight)->setVisible(false);
        }
        for (int i = 0; i < rects; ++i) {
            QCPAxisRect *rect = plot->axisRect(i);
            rect->axis(QCPAxis::atBottom)->setRange(0, 100);
            rect->axis(QCPAxis::atLeft)->setRange(0, 10.0 * (i + 1));
        }
        // The lambda captures this, so the fixture must stay at the address where it was built.
        area.setActionStatesUpdate([this] { ++actionUpdates; });
        // Comes after the axis ranges are set, because the base of a value axis is taken from the
        // axis itself: the stacked tests count on 0 .. 20 for rect 1 although 0 .. 10 is passed
        // here.
        view()->setBaseRanges(QCPRange(0, 100), QCPRange(0, 10));
        c.frame->resize(size);
        c.frame->show();
        // The area starts with the plot hidden, even in a shown frame, so it has to be switched
        // on.
        area.setPlotAreaVisible(true);
    }
    PlotView *view() const { return area.plotView(); }
    QCustomPlot *plot() const { return c.plot; }
    QCPAxis *valueAxis(int rect) const { return c.plot->axisRect(rect)->axis(QCPAxis::atLeft); }
    // The replot is what brings the bars up to date, and it finishes before returning, so a test
    // can read them on the next line.
    void zoomTime(double lower, double upper)
    {
        view()->applyKeyAxisRange(QCPRange(lower, upper));
        c.plot->replot();
    }
    // Sets the one left axis directly, so the other rects keep their ranges and count as not
    // zoomed.
    void zoomValue(int rect, double lower, double upper)
    {
        valueAxis(rect)->setRange(lower, upper);
        c.plot->replot();
    }
};

// Counts the wheel events it swallows.
class WheelEater : public QObject
{
public:
    int eaten = 0;

protected:
    // Returning true stops delivery, so the watched bar never sees the wheel and keeps its value.
    // Other events go to the base class, which lets them pass.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        ++eaten;
        // Marks the event as not accepted, so the widget that was filtered does not claim it.
        event->ignore();
        return true;
    }
};

// Sends one wheel notch downwards, 120 units of angle and no pixel distance. sendEvent() delivers
// at once, so filters have run when this returns.
void sendWheel(QWidget *target)
{
    QWheelEvent wheel(QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. Each builds its own column or
// ShownArea, so no widget state passes from one test to the next.
class TestPlotArea : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnIsRebuilt();
    void visibility();
    void axisInfo();
    void arrowsStepTheBars();
    void draggingFlags();

    void barsHiddenWithoutZoom();
    void timeBarAtHalfZoom();
    void timeBarMovesTheWindow();
    void draggedBarIsLeftAlone();
    void valueBarSingleAxis();
    void valueBarSeveralAxesInOneRect();
    void stackedBarsFollowTheirRects();
    void stackedBarMovesItsAxisOnly();
    void stackedBarsAtLeast16High();
    void stackedBarsTakeTheEventFilter();
};

void TestPlotArea::columnIsRebuilt()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    // The column started with two entries, the plot and the label row. Now it holds the plot
    // container, the info strip and the horizontal scroll row, in that order.
    QCOMPARE(c.column->count(), 3);
    QCOMPARE(c.column->itemAt(0)->widget(), area.plotContainer());
    QWidget *strip = c.column->itemAt(1)->widget();
    QCOMPARE(strip->objectName(), QStringLiteral("axisInfoWidget"));
    QCOMPARE(c.column->itemAt(2)->widget(), area.horizontalScrollContainer());
    // The labels have moved to the strip, which leaves the row empty.
    QCOMPARE(c.labelRow->count(), 0);
    QCOMPARE(c.date->parentWidget(), strip);
    QCOMPARE(c.plot->parentWidget(), area.plotContainer());
    QCOMPARE(area.verticalScrollContainer()->parentWidget(), area.plotContainer());
    QCOMPARE(area.horizontalPlotScrollBar()->parentWidget(), area.horizontalScrollContainer());
    QCOMPARE(area.scrollCorner()->parentWidget(), area.horizontalScrollContainer());
    // Compares the whole flag set, so an extra interaction such as wheel zoom would fail here as
    // well as a missing drag.
    QCOMPARE(c.plot->interactions(), QCP::Interactions(QCP::iRangeDrag));
    QCOMPARE(c.plot->selectionRectMode(), QCP::srmSelect);
    QVERIFY(c.plot->testAttribute(Qt::WA_MouseTracking));

    QVERIFY(area.isPlotScrollBar(area.horizontalPlotScrollBar()));
    QVERIFY(area.isPlotScrollBar(area.verticalPlotScrollBar()));
    QVERIFY(!area.isPlotScrollBar(c.plot));
    QVERIFY(!area.isPlotScrollBar(nullptr));
    // Per-axis bars are not there from the start; they appear once a plot with several axis rects
    // is updated.
    QVERIFY(area.axisScrollBars().isEmpty());
}

void TestPlotArea::visibility()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    c.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.frame.get()));
    QVERIFY(!c.plot->isVisible());

    // Shown by hand so that hiding them below is a real change; without a zoom they would be
    // hidden anyway.
    area.horizontalScrollContainer()->show();
    area.verticalScrollContainer()->show();
    area.scrollCorner()->show();
    area.setPlotAreaVisible(true);
    QVERIFY(c.plot->isVisible());
    area.setPlotAreaVisible(false);
    QVERIFY(!c.plot->isVisible());
    // isHidden() reads the widget's own flag. isVisible() would be no proof, since it is false for
    // any child of a hidden parent.
    for (QWidget *w : {area.horizontalScrollContainer(), area.verticalScrollContainer(), area.scrollCorner()})
        QVERIFY(w->isHidden());

    // Showing again leaves the scroll rows to the scroll-bar update.
    area.setPlotAreaVisible(true);
    QVERIFY(c.plot->isVisible());
    for (QWidget *w : {area.horizontalScrollContainer(), area.verticalScrollContainer(), area.scrollCorner()})
        QVERIFY(w->isHidden());
}

void TestPlotArea::axisInfo()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    QWidget *strip = c.date->parentWidget();
    // The frame is never shown in this test, so isVisible() would be false throughout; isHidden()
    // tells whether the widget itself was switched off.
    QVERIFY(strip->isHidden());
    PlotArea::setAxisInfoVisible(c.date, c.step, true);
    QVERIFY(!strip->isHidden() && !c.date->isHidden() && !c.step->isHidden());
    PlotArea::setAxisInfoVisible(c.date, c.step, false);
    QVERIFY(strip->isHidden() && c.date->isHidden() && c.step->isHidden());

    // A date label outside the strip leaves its parent alone; missing labels are skipped.
    QWidget other;
    // Declared after its parent so that it is destroyed first and leaves the parent's child list;
    // otherwise the parent would delete an object on the stack.
    QLabel loose(&other);
    other.show();
    PlotArea::setAxisInfoVisible(&loose, nullptr, false);
    QVERIFY(loose.isHidden());
    QVERIFY(other.isVisible());
    // Passes if it returns without touching a null label.
    PlotArea::setAxisInfoVisible(nullptr, nullptr, true);
}

void TestPlotArea::arrowsStepTheBars()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    QScrollBar *h = area.horizontalPlotScrollBar();
    QScrollBar *v = area.verticalPlotScrollBar();
    // No base ranges are recorded here, so the bars get a range and step by hand. The buttons work
    // on the bar alone and need no zoom.
    for (QScrollBar *bar : {h, v}) {
        bar->setRange(0, 100);
        bar->setSingleStep(5);
        bar->setValue(50);
    }
    // findChildren() lists children in the order they were added, so index 0 is the button that
    // steps left, or up in the column. click() works on an enabled button even when its window is
    // not shown.
    const auto rowButtons = area.horizontalScrollContainer()->findChildren<QToolButton *>();
    const auto columnButtons = area.verticalScrollContainer()->findChildren<QToolButton *>();
    QCOMPARE(rowButtons.size(), 2);
    QCOMPARE(columnButtons.size(), 2);
    // One step back from 50 gives 45; the two steps forward that follow give 55.
    rowButtons.at(0)->click();
    QCOMPARE(h->value(), 45);
    rowButtons.at(1)->click();
    rowButtons.at(1)->click();
    QCOMPARE(h->value(), 55);
    // Up moves the inverted bar forward, down back.
    columnButtons.at(0)->click();
    QCOMPARE(v->value(), 55);
    // Two steps back from 55 end at 45.
    columnButtons.at(1)->click();
    columnButtons.at(1)->click();
    QCOMPARE(v->value(), 45);
}

void TestPlotArea::draggingFlags()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    // The signals are emitted by hand, without a mouse, so the bar itself does not count as
    // pressed. The flags therefore have to follow the signals, one flag for each bar.
    Q_EMIT area.horizontalPlotScrollBar()->sliderPressed();
    QVERIFY(area.horizontalScrollDragging());
    QVERIFY(!area.verticalScrollDragging());
    Q_EMIT area.verticalPlotScrollBar()->sliderPressed();
    QVERIFY(area.verticalScrollDragging());
    Q_EMIT area.horizontalPlotScrollBar()->sliderReleased();
    QVERIFY(!area.horizontalScrollDragging());
    Q_EMIT area.verticalPlotScrollBar()->sliderReleased();
    QVERIFY(!area.verticalScrollDragging());
}

void TestPlotArea::barsHiddenWithoutZoom()
{
    ShownArea a;
    // Visibility and layout are only settled once the window is on screen, so the zoom tests wait
    // here before they read anything.
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    // The axes still show their whole base ranges, so there is nothing to scroll.
    a.plot()->replot();
    QVERIFY(a.area.horizontalScrollContainer()->isHidden());
    QVERIFY(a.area.verticalScrollContainer()->isHidden());
    QVERIFY(a.area.scrollCorner()->isHidden());

    // Zoomed, but without base ranges or with the plot hidden: nothing shows.
    a.zoomTime(0, 50);
    QVERIFY(!a.area.horizontalScrollContainer()->isHidden());
    // The time range is still 0 .. 50, so the hidden plot is what keeps the bar away during this
    // replot. Showing the area again does not bring it back by itself.
    a.area.setPlotAreaVisible(false);
    a.plot()->replot();
    a.area.setPlotAreaVisible(true);
    QVERIFY(a.area.horizontalScrollContainer()->isHidden());
    // Drops the base ranges, and without a full range to measure against, a zoom to 0 .. 50 gives
    // no bar.
    a.view()->clearAll();
    a.zoomTime(0, 50);
    QVERIFY(a.area.horizontalScrollContainer()->isHidden());
}

void TestPlotArea::timeBarAtHalfZoom()
{
    ShownArea a;
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    // Set up before the first zoom, so a valueChanged caused by the area's own updates would be
    // counted.
    QSignalSpy moved(a.area.horizontalPlotScrollBar(), &QScrollBar::valueChanged);
    a.zoomTime(0, 50);
    QScrollBar *bar = a.area.horizontalPlotScrollBar();
    QVERIFY(bar->isVisible());
    // Half of the base is on view: 50 / 100 of 1000000 gives a page of 500000, and the maximum is
    // the rest, 1000000 - 500000. The single step is a tenth of the page.
    QCOMPARE(bar->pageStep(), 500000);
    QCOMPARE(bar->maximum(), 500000);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->singleStep(), 50000);
    // Only the time axis is zoomed: no vertical bar, no corner.
    QVERIFY(a.area.verticalScrollContainer()->isHidden());
    QVERIFY(a.area.scrollCorner()->isHidden());

    a.zoomTime(50, 100);
    // The lower end sits at 50 of 100, so the value is 500000, which is also the maximum: the
    // window touches the right end.
    QCOMPARE(bar->value(), 500000);
    // Setting the bars is no user move.
    QCOMPARE(moved.count(), 0);
    QCOMPARE(a.actionUpdates, 0);

    // Back at the full base range, the page would fill the bar, so the row is hidden.
    a.zoomTime(0, 100);
    QVERIFY(a.area.horizontalScrollContainer()->isHidden());
}

void TestPlotArea::timeBarMovesTheWindow()
{
    ShownArea a;
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomTime(0, 50);
    QScrollBar *bar = a.area.horizontalPlotScrollBar();
    // The handler's own replot does not recompute the bars.
    QList<bool> guarded;
    // Records, for each replot, whether the area's update guard is up at that moment.
    connect(a.plot(), &QCustomPlot::afterReplot, this, [&] { guarded << a.area.updatingPlotScroll(); });

    bar->setValue(bar->maximum());
    // The value 500000 of 1000000 puts the lower end at 50, and the window keeps its width of 50.
    QCOMPARE(a.plot()->xAxis->range().lower, 50.0);
    QCOMPARE(a.plot()->xAxis->range().upper, 100.0);
    // One entry means one replot per move, with the guard up. The guard has to be down again
    // afterwards, or later zooms would no longer update the bars.
    QCOMPARE(guarded, QList<bool>{true});
    QVERIFY(!a.area.updatingPlotScroll());
    QCOMPARE(a.actionUpdates, 1);

    // A value of 100000 gives a lower end of 10. The width must not drift while scrolling.
    bar->setValue(bar->maximum() / 5);
    QCOMPARE(a.plot()->xAxis->range().lower, 10.0);
    QCOMPARE(a.plot()->xAxis->range().size(), 50.0);
    // The arrow buttons step the bar and with it the window.
    const auto buttons = a.area.horizontalScrollContainer()->findChildren<QToolButton *>();
    buttons.at(0)->click();
    // 100000 less one step of 50000 is 50000, which moves the lower end to 5.
    QCOMPARE(bar->value(), bar->maximum() / 5 - bar->singleStep());
    QCOMPARE(a.plot()->xAxis->range().lower, 5.0);
    // One update for each user move: to the end, to a fifth, and the arrow click.
    QCOMPARE(a.actionUpdates, 3);
}

void TestPlotArea::draggedBarIsLeftAlone()
{
    ShownArea a;
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomTime(0, 50);
    QScrollBar *bar = a.area.horizontalPlotScrollBar();
    Q_EMIT bar->sliderPressed();
    // Would halve the page, but changing a bar while the user holds its slider would pull it from
    // under the mouse.
    a.zoomTime(0, 25);
    QCOMPARE(bar->pageStep(), 500000);
    // Released: the bar catches up at once.
    Q_EMIT bar->sliderReleased();
    // No replot comes in between, so the release itself recomputes the bar: 25 of 100 gives a page
    // of 250000 and leaves 750000.
    QCOMPARE(bar->pageStep(), 250000);
    QCOMPARE(bar->maximum(), 750000);
}

void TestPlotArea::valueBarSingleAxis()
{
    ShownArea a;
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomValue(0, 2, 7);
    QScrollBar *bar = a.area.verticalPlotScrollBar();
    QVERIFY(bar->isVisible());
    // Showing 2 .. 7 of 0 .. 10 is half the base, so page and maximum are both 5000, and the lower
    // end 2 gives the value 2000.
    QCOMPARE(bar->pageStep(), 5000);
    QCOMPARE(bar->maximum(), 5000);
    QCOMPARE(bar->value(), 2000);
    const auto buttons = a.area.verticalScrollContainer()->findChildren<QToolButton *>();
    for (QToolButton *button : buttons)
        QVERIFY(button->isVisible());
    QVERIFY(a.area.horizontalScrollContainer()->isHidden());
    QVERIFY(a.area.scrollCorner()->isHidden());

    a.zoomTime(20, 60);
    // The corner fills the gap between the two bars, so it shows only when both are there.
    QVERIFY(!a.area.scrollCorner()->isHidden());

    // The value 5000 of 10000 puts the lower end at 5, and the width of 5 is kept.
    bar->setValue(bar->maximum());
    QCOMPARE(a.valueAxis(0)->range().lower, 5.0);
    QCOMPARE(a.valueAxis(0)->range().upper, 10.0);
    bar->setValue(0);
    QCOMPARE(a.valueAxis(0)->range().lower, 0.0);
    QCOMPARE(a.actionUpdates, 2);
}

void TestPlotArea::valueBarSeveralAxesInOneRect()
{
    ShownArea a;
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    QCustomPlot *plot = a.plot();
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setRange(0, 100);
    // Recorded again because the right axis was not visible the first time; now both value axes
    // have a base range.
    a.view()->setBaseRanges(QCPRange(0, 100), QCPRange(0, 10));
    QCOMPARE(a.view()->baseValueAxisRanges().size(), 2);

    // Only the right axis is zoomed, to a quarter, three quarters up.
    plot->yAxis2->setRange(75, 100);
    plot->replot();
    QScrollBar *bar = a.area.verticalPlotScrollBar();
    QVERIFY(bar->isVisible());
    // The figures come from the zoomed axis: 25 of 100 gives a page of 2500, and the lower end 75
    // gives the value 7500. The left axis shows its whole base and would give no bar.
    QCOMPARE(bar->pageStep(), 2500);
    QCOMPARE(bar->maximum(), 7500);
    QCOMPARE(bar->value(), 7500);

    bar->setValue(0);
    QCOMPARE(plot->yAxis2->range().lower, 0.0);
    QCOMPARE(plot->yAxis2->range().upper, 25.0);
    // The axis that shows its whole base stays.
    QCOMPARE(plot->yAxis->range().lower, 0.0);
    QCOMPARE(plot->yAxis->range().upper, 10.0);
}

void TestPlotArea::stackedBarsFollowTheirRects()
{
    ShownArea a(3);
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomValue(1, 5, 10);
    const QList<QScrollBar *> bars = a.area.axisScrollBars();
    // There is one bar for each rect, and those of rects that are not zoomed are hidden rather
    // than left out, so the index in the list matches the rect.
    QCOMPARE(bars.size(), 3);
    QVERIFY(bars.at(0)->isHidden());
    QVERIFY(!bars.at(1)->isHidden());
    QVERIFY(bars.at(2)->isHidden());
    // Stacked bars replace the shared bar and its arrow buttons but sit in the same container,
    // which therefore stays visible.
    QVERIFY(a.area.verticalPlotScrollBar()->isHidden());
    QVERIFY(!a.area.verticalScrollContainer()->isHidden());
    for (QToolButton *button : a.area.verticalScrollContainer()->findChildren<QToolButton *>())
        QVERIFY(button->isHidden());
    QVERIFY(a.area.scrollCorner()->isHidden());

    for (int i = 0; i < 3; ++i) {
        QCOMPARE(bars.at(i)->property("axisIndex").toInt(), i);
        const QRect inner = a.plot()->axisRect(i)->rect();
        // Bar and plot have different parents, so both tops are mapped to the frame before they
        // are compared.
        const QPoint top = a.plot()->mapTo(a.c.frame.get(), inner.topLeft());
        QCOMPARE(bars.at(i)->mapTo(a.c.frame.get(), QPoint(0, 0)).y(), top.y());
        QCOMPARE(bars.at(i)->height(), std::max(16, inner.height()));
        QCOMPARE(bars.at(i)->width(), 10);
    }
    // Rect 1 runs 0 .. 20; showing 5 .. 10 is a quarter, a third of the way up.
    QCOMPARE(bars.at(1)->pageStep(), 2500);
    QCOMPARE(bars.at(1)->maximum(), 7500);
    // The lower end 5 of 20 gives 2500 of 10000 units.
    QCOMPARE(bars.at(1)->value(), 2500);

    a.zoomTime(0, 50);
    QVERIFY(!a.area.scrollCorner()->isHidden());
    // Rect 1 is back at its full range, so no value bar is left and the corner goes too, although
    // the time axis is still zoomed.
    a.zoomValue(1, 0, 20);
    QVERIFY(a.area.verticalScrollContainer()->isHidden());
    QVERIFY(a.area.scrollCorner()->isHidden());

    // Fewer rects: the surplus bars go.
    a.view()->clearAll();
    a.view()->setBaseRanges(QCPRange(0, 100), QCPRange(0, 10));
    a.zoomTime(0, 50);
    // With one rect the area uses the shared bar and does not touch the stacked ones, so the old
    // three stay in the list until there are several rects again.
    QCOMPARE(a.area.axisScrollBars().size(), 3);
    auto *second = new QCPAxisRect(a.plot());
    a.plot()->plotLayout()->addElement(1, 0, second);
    second->axis(QCPAxis::atRight)->setVisible(false);
    // The new rect needs base ranges of its own, so they are recorded again after it is added.
    a.view()->setBaseRanges(QCPRange(0, 100), QCPRange(0, 10));
    a.zoomValue(0, 0, 1);
    QCOMPARE(a.area.axisScrollBars().size(), 2);
    QVERIFY(!a.area.axisScrollBars().at(0)->isHidden());
}

void TestPlotArea::stackedBarMovesItsAxisOnly()
{
    ShownArea a(3);
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomValue(1, 5, 10);
    QScrollBar *bar = a.area.axisScrollBars().at(1);
    bar->setValue(bar->maximum());
    // The value 7500 of 10000 is 15 on the 0 .. 20 base, and the width of 5 gives 15 .. 20. Rects
    // 0 and 2 keep their full ranges.
    QCOMPARE(a.valueAxis(1)->range().lower, 15.0);
    QCOMPARE(a.valueAxis(1)->range().upper, 20.0);
    QCOMPARE(a.valueAxis(0)->range().upper, 10.0);
    QCOMPARE(a.valueAxis(2)->range().upper, 30.0);
    QCOMPARE(a.actionUpdates, 1);

    // Indexes outside the bars, or an axis showing its whole base, move nothing.
    a.area.onStackedVerticalPlotScroll(3, 100);
    a.area.onStackedVerticalPlotScroll(-1, 100);
    // Index 0 is valid, but its axis shows 0 .. 10 in full and has no room to move. The update
    // count stays at 1, so a call that moves nothing reports nothing.
    a.area.onStackedVerticalPlotScroll(0, 5000);
    QCOMPARE(a.valueAxis(0)->range().lower, 0.0);
    QCOMPARE(a.actionUpdates, 1);
}

void TestPlotArea::stackedBarsAtLeast16High()
{
    ShownArea a(3, QSize(400, 150));
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    for (int i = 0; i < 3; ++i)
        a.valueAxis(i)->setTickLabels(true);
    a.zoomValue(2, 0, 15);
    const QRect inner = a.plot()->axisRect(2)->rect();
    // Makes sure the window really is small enough; with a taller rect the height check below
    // would not reach the minimum.
    QVERIFY2(inner.height() < 16, qPrintable(QString::number(inner.height())));
    QCOMPARE(a.area.axisScrollBars().at(2)->height(), 16);
}

void TestPlotArea::stackedBarsTakeTheEventFilter()
{
    // Declared before the fixture so that it outlives the bars it filters.
    WheelEater eater;
    ShownArea a(2);
    // Given before the zoom that brings up the stacked bar, which has to get the filter as well as
    // the two fixed bars.
    a.area.setScrollBarEventFilter(&eater);
    QVERIFY(QTest::qWaitForWindowExposed(a.c.frame.get()));
    a.zoomValue(0, 0, 5);
    QScrollBar *stacked = a.area.axisScrollBars().at(0);
    QVERIFY(a.area.isPlotScrollBar(stacked));
    const int before = stacked->value();
    for (QWidget *bar : {static_cast<QWidget *>(stacked), static_cast<QWidget *>(a.area.horizontalPlotScrollBar()),
                         static_cast<QWidget *>(a.area.verticalPlotScrollBar())})
        sendWheel(bar);
    // Three bars and one event each. A bar without the filter would lower the count.
    QCOMPARE(eater.eaten, 3);
    QCOMPARE(stacked->value(), before);
}

MEROVAN_TEST_MAIN(TestPlotArea)
#include "tst_plotarea.moc"
