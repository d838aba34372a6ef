/*
 * Checks how PlotView sets up a QCustomPlot, resets it, and drives its grid, target band, zero
 * lines, axis ranges and base ranges. Apart from the null-plot test, every test builds its own
 * Fixture, so no plot or view state passes from one test to the next. Tests that need a crowded
 * plot call fill() first, act through the view, and then read the result back from the plot's own
 * axes, graphs and items. Where the number of redraws matters, a signal spy on afterReplot is
 * created after the preparation, so that it counts only what the view call causes.
 */
#include "teststart.h"
#include "plotview.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// NaN compares false with every number, itself included, so it serves here only as input and never
// as an expected value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Members are destroyed in reverse order of declaration, so the view goes before the plot it works
// on. Keep the plot first.
struct Fixture
{
    // The initialiser of the view below reads this pointer, so the plot has to be constructed
    // before it.
    std::unique_ptr<QCustomPlot> plot = std::make_unique<QCustomPlot>();
    std::unique_ptr<PlotView> view = std::make_unique<PlotView>(plot.get(), nullptr, nullptr);

    // Three stacked rects, extra value axes on the first, curves, zero lines and a foreign item.
    void fill()
    {
        // A new plot comes with one rect that holds the default axes. With the three added here it
        // has three left axes and two right ones.
        QCPAxisRect *first = plot->axisRect();
        first->addAxis(QCPAxis::atLeft);
        first->addAxis(QCPAxis::atLeft);
        first->addAxis(QCPAxis::atRight);
        for (int row = 1; row < 3; ++row) {
            // Built with its default axes, which the graph in this loop needs. The layout owns the
            // rect once it has been added.
            auto *rect = new QCPAxisRect(plot.get());
            plot->plotLayout()->addElement(row, 0, rect);
            plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        }
        plot->plotLayout()->setRowSpacing(7);
        // Without arguments the graph goes onto xAxis and yAxis, the default axes of the first
        // rect.
        plot->addGraph();
        // Index 0 among the left axes is yAxis, so index 1 is the first of the axes added above.
        plot->addGraph(plot->xAxis, first->axes(QCPAxis::atLeft).at(1));
        plot->yAxis2->setVisible(true);
        plot->yAxis2->setLabel(QStringLiteral("mbar"));
        // Items register with the plot in their constructor and belong to it, so neither this one
        // nor the rectangle below is deleted here.
        auto *foreign = new QCPItemText(plot.get());
        foreign->setText(QStringLiteral("foreign"));
        new QCPItemRect(plot.get());
    }
};

// The dotted pen is all that sets such a graph apart from a curve in these tests. It holds no
// data, because only its visibility is checked.
QCPGraph *addZeroLine(QCustomPlot *plot)
{
    QCPGraph *graph = plot->addGraph();
    graph->setPen(QPen(Qt::black, 1, Qt::DotLine));
    return graph;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test of its own: it fills the table for the slot of the same name, which then runs once
// per row.
class TestPlotView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void layerOrder();
    void helperItems();
    void nullPlot();
    void clearAll();
    void clearAllKeepsHelpersReusable();
    void band_data();
    void band();
    void bandReturnsToItsLastPlace();
    void grid_data();
    void grid();
    void zeroLines();
    void keyAndValueAxes();
    void valueRanges();
    void baseRanges_data();
    void baseRanges();
};

void TestPlotView::layerOrder()
{
    Fixture f;
    QStringList names;
    // The layer index is the drawing order: index 0 is painted first and lies at the bottom.
    for (int i = 0; i < f.plot->layerCount(); ++i)
        names << f.plot->layer(i)->name();
    // The view puts axisMesh between main and axes, so what is drawn there covers the curves but
    // stays below the axis lines and tick labels.
    const QStringList expected = {"background", "grid", "main", "axisMesh", "axes", "legend", "overlay"};
    QCOMPARE(names, expected);
    // The crosshair and the hover mark share the overlay: a replot fills no more buffers than
    // it does for a bare plot.
    const auto bufferedLayers = [](const QCustomPlot &plot) {
        // A buffered layer gets a paint buffer of its own and can be redrawn alone, but each one
        // more is another buffer to fill in a full replot.
        int count = 0;
        for (int i = 0; i < plot.layerCount(); ++i)
            count += plot.layer(i)->mode() == QCPLayer::lmBuffered ? 1 : 0;
        return count;
    };
    const QCustomPlot bare;
    QCOMPARE(bufferedLayers(*f.plot), bufferedLayers(bare));
    // A second view on the same plot finds the layer and adds none.
    PlotView second(f.plot.get(), nullptr, nullptr);
    QCOMPARE(f.plot->layerCount(), expected.size());
}

void TestPlotView::helperItems()
{
    Fixture f;
    // The view creates its five helpers in its constructor; a plain plot has no items.
    QCOMPARE(f.plot->itemCount(), 5);
    const QList<QCPAbstractItem *> helpers = {f.view->crosshairHLine(), f.view->crosshairVLine(),
                                              f.view->crosshairLabel(), f.view->hoverLine(), f.view->targetBand()};
    for (int i = 0; i < helpers.size(); ++i) {
        // The item index follows the order of creation, so this also fixes the order in which the
        // view makes its helpers.
        QCOMPARE(f.plot->item(i), helpers.at(i));
        QVERIFY(!helpers.at(i)->visible());
        QVERIFY(helpers.at(i)->clipToAxisRect());
    }
    QCOMPARE(f.view->targetBand()->layer()->name(), QStringLiteral("background"));
    QCOMPARE(f.view->targetBand()->brush().color(), QColor(170, 245, 180, 110));
    QCOMPARE(f.view->targetBand()->pen().style(), Qt::NoPen);
    // Anchored in plot coordinates, the band follows its axes when they are zoomed or moved.
    QCOMPARE(f.view->targetBand()->topLeft->type(), QCPItemPosition::ptPlotCoords);
    QCOMPARE(f.view->hoverLine()->layer()->name(), QStringLiteral("overlay"));
    QCOMPARE(f.view->crosshairHLine()->layer()->name(), QStringLiteral("overlay"));
    QCOMPARE(f.view->crosshairHLine()->layer()->mode(), QCPLayer::lmBuffered);
    QCOMPARE(f.view->crosshairHLine()->pen().style(), Qt::DashLine);
    QCOMPARE(f.view->crosshairLabel()->color(), QColor(Qt::yellow));
    QVERIFY(!f.view->hasGraphs());
    QVERIFY(!f.view->canZoomOut());
}

// A view without a plot has to answer each getter with an empty, null or default result and ignore
// each setter.
void TestPlotView::nullPlot()
{
    PlotView view(nullptr, nullptr, nullptr);
    // A default QCPRange runs from 0 to 0.
    QCOMPARE(view.currentXRange(), QCPRange());
    QCOMPARE(view.currentYRange(), QCPRange());
    QVERIFY(view.visibleKeyAxes().isEmpty());
    QVERIFY(view.visibleValueAxes().isEmpty());
    QVERIFY(view.visibleValueAxisRanges().isEmpty());
    QVERIFY(!view.hasGraphs());
    QVERIFY(!view.hasMultipleValueAxes());
    QVERIFY(!view.valueAxisForRect(nullptr));
    QVERIFY(!view.targetBand());
    // These calls give no result to compare. They pass by returning without touching the missing
    // plot.
    view.applyKeyAxisRange(QCPRange(1, 2));
    view.applyValueAxisRanges({QCPRange(1, 2)});
    view.clearAll();
    view.setGridVisible(true, false);
    view.setZeroLineVisible(false);
    view.setTargetLimitsVisible(true);
    view.setTargetLimitsBand(nullptr, 0, 1, 0, 1, true);
    QVERIFY(!view.hasBaseRanges());
}

void TestPlotView::clearAll()
{
    Fixture f;
    f.fill();
    // Base ranges, histories, the zoom flag and two visible helpers are set, so that every reset
    // checked below has something to undo.
    f.view->setBaseRanges(QCPRange(0, 10), QCPRange(-1, 1));
    f.view->setHistories({QCPRange(0, 5)}, {QCPRange(0, 1)});
    f.view->setZoomed(true);
    f.view->crosshairHLine()->setVisible(true);
    f.view->targetBand()->setVisible(true);
    QVERIFY(f.view->canZoomOut());
    QSignalSpy replots(f.plot.get(), &QCustomPlot::afterReplot);

    f.view->clearAll();

    QCOMPARE(f.plot->axisRectCount(), 1);
    QCPAxisRect *rect = f.plot->axisRect();
    // On the left only yAxis may remain, so all axes added by fill() have to be gone.
    QVERIFY(rect->axes(QCPAxis::atLeft).size() <= 1);
    QVERIFY(rect->axes(QCPAxis::atRight).size() <= 1);
    QCOMPARE(f.plot->graphCount(), 0);
    QVERIFY(!f.plot->yAxis2->visible());
    QVERIFY(!f.plot->yAxis2->ticks());
    QVERIFY(!f.plot->yAxis2->tickLabels());
    QCOMPARE(f.plot->yAxis2->label(), QString());
    QCOMPARE(f.plot->plotLayout()->rowCount(), 1);
    QCOMPARE(f.plot->plotLayout()->rowSpacing(), 0);
    // One row with factor 1 means that nothing is left of the three stacked rows.
    QCOMPARE(f.plot->plotLayout()->rowStretchFactors(), QList<double>({1.0}));

    // Only the helper items are left, hidden and on the remaining axes.
    QCOMPARE(f.plot->itemCount(), 5);
    for (int i = 0; i < f.plot->itemCount(); ++i) {
        QCPAbstractItem *item = f.plot->item(i);
        QVERIFY(!item->visible());
        // An item that still clipped to a removed rect would be cut off against a rect that no
        // longer exists.
        QCOMPARE(item->clipAxisRect(), rect);
        // An item can have several positions, each with its own pair of axes. All of them must be
        // moved to the remaining axes, not just the first.
        for (QCPItemPosition *position : item->positions()) {
            QCOMPARE(position->keyAxis(), f.plot->xAxis);
            QCOMPARE(position->valueAxis(), f.plot->yAxis);
        }
    }
    QVERIFY(!f.view->canZoomOut());
    QVERIFY(!f.view->hasBaseRanges());
    QVERIFY(!f.view->isZoomed());
    QVERIFY(f.view->keyHistory().isEmpty());
    QVERIFY(f.view->valueHistory().isEmpty());
    QVERIFY(f.view->baseValueAxisRanges().isEmpty());
    QVERIFY(!f.view->zoomPreviewItem());
    // The base ranges themselves keep their values.
    QCOMPARE(f.view->baseKeyRange(), QCPRange(0, 10));
    // The whole reset costs a single replot, however many rects, graphs and items it removes.
    QCOMPARE(replots.count(), 1);
}

// Goes through filling and clearing twice, because helpers that were damaged by the first clearing
// would only show it when they are used again.
void TestPlotView::clearAllKeepsHelpersReusable()
{
    Fixture f;
    f.fill();
    f.view->clearAll();
    f.fill();
    f.view->clearAll();
    QCOMPARE(f.plot->itemCount(), 5);
    QCOMPARE(f.plot->axisRectCount(), 1);
    // Showing the band and replotting makes the plot work with the band's axes, which must be
    // living ones after two resets.
    f.view->setTargetLimitsBand(f.plot->yAxis, 0, 10, 1, 2, true);
    QVERIFY(f.view->targetBand()->visible());
    f.plot->replot();
}

void TestPlotView::band_data()
{
    QTest::addColumn<bool>("withAxis");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("shown");

    // The only row in which the band is shown. Each row below breaks one condition of it.
    QTest::newRow("valid") << true << 0.0 << 10.0 << 1.0 << 2.0 << true << true;
    QTest::newRow("not asked") << true << 0.0 << 10.0 << 1.0 << 2.0 << false << false;
    QTest::newRow("no axis") << false << 0.0 << 10.0 << 1.0 << 2.0 << true << false;
    QTest::newRow("low equals high") << true << 0.0 << 10.0 << 2.0 << 2.0 << true << false;
    QTest::newRow("low above high") << true << 0.0 << 10.0 << 3.0 << 2.0 << true << false;
    QTest::newRow("x0 equals x1") << true << 5.0 << 5.0 << 1.0 << 2.0 << true << false;
    // A test such as low >= high would let this row through, since comparing NaN with 2 gives
    // false. The limits need a check of their own.
    QTest::newRow("NaN limit") << true << 0.0 << 10.0 << kNaN << 2.0 << true << false;
    // The order 0 < infinity is correct, so only a check for finite values keeps this band hidden.
    QTest::newRow("infinite end") << true << 0.0 << std::numeric_limits<double>::infinity() << 1.0 << 2.0 << true
                                  << false;
}

void TestPlotView::band()
{
    QFETCH(bool, withAxis);
    QFETCH(double, x0);
    QFETCH(double, x1);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, show);
    QFETCH(bool, shown);

    Fixture f;
    // An added axis instead of yAxis, so that the corners have to be moved to the axis that is
    // passed in.
    QCPAxis *value = f.plot->axisRect()->addAxis(QCPAxis::atLeft);
    // Starts from the opposite of the expected state, so a call that does nothing fails in every
    // row.
    f.view->targetBand()->setVisible(!shown);
    f.view->setTargetLimitsBand(withAxis ? value : nullptr, x0, x1, low, high, show);
    QCOMPARE(f.view->targetBand()->visible(), shown);
    if (!shown)
        return;
    QCPItemRect *band = f.view->targetBand();
    // The top left corner takes the upper limit: the valid row gives (0, 2) here and (10, 1) for
    // the bottom right.
    QCOMPARE(band->topLeft->coords(), QPointF(x0, high));
    QCOMPARE(band->bottomRight->coords(), QPointF(x1, low));
    QCOMPARE(band->topLeft->valueAxis(), value);
    QCOMPARE(band->bottomRight->keyAxis(), f.plot->xAxis);
}

void TestPlotView::bandReturnsToItsLastPlace()
{
    Fixture f;
    f.view->setTargetLimitsBand(f.plot->yAxis, 0, 10, 1, 2, true);
    // The two ends are equal, so the call hides the band. It must not store 7 and 8 as the new
    // corners, which the checks after showing it again confirm.
    f.view->setTargetLimitsBand(f.plot->yAxis, 5, 5, 7, 8, true);
    QVERIFY(!f.view->targetBand()->visible());
    f.view->setTargetLimitsVisible(true);
    QVERIFY(f.view->targetBand()->visible());
    QCOMPARE(f.view->targetBand()->topLeft->coords(), QPointF(0, 2));
    QCOMPARE(f.view->targetBand()->bottomRight->coords(), QPointF(10, 1));
    f.view->setTargetLimitsVisible(false);
    QVERIFY(!f.view->targetBand()->visible());
}

// The key grid follows visible alone. The value grid also needs keyAxesOnly to be false, so true
// with true gives a key grid without a value grid.
void TestPlotView::grid_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("keyAxesOnly");
    QTest::addColumn<bool>("keyGrid");
    QTest::addColumn<bool>("valueGrid");
    QTest::newRow("all") << true << false << true << true;
    QTest::newRow("key axes only") << true << true << true << false;
    QTest::newRow("off") << false << false << false << false;
    QTest::newRow("off, key axes only") << false << true << false << false;
}

void TestPlotView::grid()
{
    QFETCH(bool, visible);
    QFETCH(bool, keyAxesOnly);
    QFETCH(bool, keyGrid);
    QFETCH(bool, valueGrid);

    Fixture f;
    f.fill();
    for (QCPAxisRect *rect : f.plot->axisRects()) {
        // Sub-grids are switched on beforehand, so finding them off later proves that the view did
        // it.
        for (QCPAxis *axis : rect->axes())
            axis->grid()->setSubGridVisible(true);
    }
    QSignalSpy replots(f.plot.get(), &QCustomPlot::afterReplot);
    f.view->setGridVisible(visible, keyAxesOnly);
    // After fill() there are 7 axes on the first rect and 4 on each of the other two. All 15 grids
    // change with one replot.
    QCOMPARE(replots.count(), 1);
    for (QCPAxisRect *rect : f.plot->axisRects()) {
        for (QCPAxis *axis : rect->axes()) {
            // Bottom and top axes count as key axes, left and right ones as value axes.
            const bool key = axis->axisType() == QCPAxis::atBottom || axis->axisType() == QCPAxis::atTop;
            QCOMPARE(axis->grid()->visible(), key ? keyGrid : valueGrid);
            QVERIFY(!axis->grid()->subGridVisible());
            QCOMPARE(axis->grid()->pen().color(), QColor(145, 145, 145));
            QCOMPARE(axis->grid()->pen().widthF(), 0.5);
            // A cosmetic pen keeps its width in pixels under any painter scaling.
            QVERIFY(axis->grid()->pen().isCosmetic());
            // With equal pens the grid line at zero does not stand out from the others.
            QCOMPARE(axis->grid()->zeroLinePen(), axis->grid()->pen());
        }
    }
}

void TestPlotView::zeroLines()
{
    Fixture f;
    QCPGraph *curve = f.plot->addGraph();
    QCPGraph *zeroA = addZeroLine(f.plot.get());
    QCPGraph *zeroB = addZeroLine(f.plot.get());
    // One line starts hidden, so switching off meets a mixed state: only zeroA changes, and that
    // still has to cause one replot.
    zeroB->setVisible(false);
    QVERIFY(f.view->hasGraphs());

    QSignalSpy replots(f.plot.get(), &QCustomPlot::afterReplot);
    f.view->setZeroLineVisible(false);
    QCOMPARE(replots.count(), 1);
    QVERIFY(curve->visible());
    QVERIFY(!zeroA->visible());
    QVERIFY(!zeroB->visible());

    // Nothing changes, nothing is replotted.
    f.view->setZeroLineVisible(false);
    QCOMPARE(replots.count(), 1);

    f.view->setZeroLineVisible(true);
    QCOMPARE(replots.count(), 2);
    QVERIFY(zeroA->visible() && zeroB->visible());
    QVERIFY(curve->visible());
}

void TestPlotView::keyAndValueAxes()
{
    Fixture f;
    // A second rect with only a top axis and hidden value axes.
    auto *topOnly = new QCPAxisRect(f.plot.get(), false);
    // The rect goes into row 1, after the default one, and the lists below follow that order.
    f.plot->plotLayout()->addElement(1, 0, topOnly);
    QCPAxis *top = topOnly->addAxis(QCPAxis::atTop);
    QCPAxis *hiddenLeft = topOnly->addAxis(QCPAxis::atLeft);
    QCPAxis *hiddenRight = topOnly->addAxis(QCPAxis::atRight);
    hiddenLeft->setVisible(false);
    hiddenRight->setVisible(false);

    // A new plot shows only its bottom and left axes, so xAxis2 and yAxis2 are missing from both
    // lists.
    QCOMPARE(f.view->visibleKeyAxes(), QList<QCPAxis *>({f.plot->xAxis, top}));
    QCOMPARE(f.view->visibleValueAxes(), QList<QCPAxis *>({f.plot->yAxis}));
    QVERIFY(!f.view->hasMultipleValueAxes());
    // With no visible value axis in the rect, a hidden one is returned instead of null.
    QCOMPARE(f.view->valueAxisForRect(topOnly), hiddenLeft);
    QCOMPARE(f.view->valueAxisForRect(f.plot->axisRect()), f.plot->yAxis);
    QVERIFY(!f.view->valueAxisForRect(nullptr));

    f.plot->yAxis2->setVisible(true);
    hiddenRight->setVisible(true);
    QCOMPARE(f.view->visibleValueAxes(), QList<QCPAxis *>({f.plot->yAxis, f.plot->yAxis2, hiddenRight}));
    QVERIFY(f.view->hasMultipleValueAxes());
    // A visible axis wins over a hidden one, even though the hidden left axis was the answer
    // before.
    QCOMPARE(f.view->valueAxisForRect(topOnly), hiddenRight);

    // One range is applied to the visible key axes of both rects, which keeps stacked rects on the
    // same stretch.
    f.view->applyKeyAxisRange(QCPRange(100, 200));
    QCOMPARE(f.plot->xAxis->range(), QCPRange(100, 200));
    QCOMPARE(top->range(), QCPRange(100, 200));
    QCOMPARE(f.view->currentXRange(), QCPRange(100, 200));
}

void TestPlotView::valueRanges()
{
    Fixture f;
    f.plot->yAxis2->setVisible(true);
    // Ranges are matched to the visible value axes by position: yAxis, yAxis2, then this one.
    QCPAxis *third = f.plot->axisRect()->addAxis(QCPAxis::atRight);
    f.plot->yAxis->setRange(0, 1);
    f.plot->yAxis2->setRange(0, 1);
    third->setRange(0, 1);

    // Fewer ranges than axes set only the first ones.
    f.view->applyValueAxisRanges({QCPRange(-5, 5)});
    QCOMPARE(f.view->visibleValueAxisRanges(), QList<QCPRange>({QCPRange(-5, 5), QCPRange(0, 1), QCPRange(0, 1)}));
    // Extra ranges are ignored.
    f.view->applyValueAxisRanges({QCPRange(1, 2), QCPRange(3, 4), QCPRange(5, 6), QCPRange(7, 8)});
    QCOMPARE(f.view->currentValueAxisRanges(), QList<QCPRange>({QCPRange(1, 2), QCPRange(3, 4), QCPRange(5, 6)}));
    // The single Y range is that of the first axis, yAxis.
    QCOMPARE(f.view->currentYRange(), QCPRange(1, 2));
}

void TestPlotView::baseRanges_data()
{
    QTest::addColumn<QCPRange>("key");
    QTest::addColumn<QCPRange>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("finite") << QCPRange(0, 10) << QCPRange(-1, 1) << true;
    // A default range has zero width, yet both ends are finite, and that is all that validity asks
    // for.
    QTest::newRow("empty but finite") << QCPRange() << QCPRange() << true;
    // The QCPRange constructor swaps its ends only if lower > upper. That is false for NaN, so the
    // NaN stays in the lower end.
    QTest::newRow("NaN key") << QCPRange(kNaN, 10) << QCPRange(-1, 1) << false;
    QTest::newRow("infinite value") << QCPRange(0, 10) << QCPRange(-1, std::numeric_limits<double>::infinity())
                                    << false;
}

void TestPlotView::baseRanges()
{
    QFETCH(QCPRange, key);
    QFETCH(QCPRange, value);
    QFETCH(bool, valid);

    Fixture f;
    // Differs from every value range in the table, so the check below shows that the per-axis base
    // ranges are read from the axes and not from the argument.
    f.plot->yAxis->setRange(2, 3);
    f.view->setHistories({QCPRange(1, 2)}, {});
    f.view->setBaseRanges(key, value);
    QCOMPARE(f.view->hasBaseRanges(), valid);
    // Holds for the invalid rows as well: the per-axis ranges are stored even when hasBaseRanges()
    // is false.
    QCOMPARE(f.view->baseValueAxisRanges(), QList<QCPRange>({QCPRange(2, 3)}));
    // The histories are not touched; a history alone allows zooming out.
    QCOMPARE(f.view->keyHistory(), QList<QCPRange>({QCPRange(1, 2)}));
    QVERIFY(f.view->canZoomOut());
    // Two ranges are kept although only one value axis is visible, so the list is not cut to the
    // number of axes.
    f.view->setBaseValueAxisRanges({QCPRange(4, 5), QCPRange(6, 7)});
    QCOMPARE(f.view->baseValueAxisRanges().size(), 2);
}

MEROVAN_TEST_MAIN(TestPlotView)
#include "tst_plotview.moc"
