/*
 * Checks what a PlotRebuilder leaves on a real QCustomPlot after rebuild(): graph order, axis
 * rects, shared value axes, kept zoom, the progress dialog, canceling, and requests made while it
 * runs. The tests fill a FakeWindow with curves and checked paths, call rebuild(), then read the
 * plot, the PlotView and what the callbacks wrote back. The callbacks from FakeWindow::host() read
 * the window's fields when called, so a change made between two rebuilds acts on the next one. The
 * files on disk supply just a path and a size; the curves come from the results table.
 */
#include "teststart.h"
#include "modalanswerer.h"
#include "plotrebuilder.h"
#include "plotview.h"
#include "shownaswritten.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Builds a curve with one sample per second. endSecs lies one interval after the last sample: t0
// 1000 with 20 samples gives times 1000 to 1019 and an end of 1020. low and high go into the range
// fields alone and need not match the samples, so a test can tell which of the two a result was
// taken from.
BinDataLoader::Result curve(double t0, int samples, double low, double high, const QString &unit = QStringLiteral(" mbar"),
                            double firstValue = 10.0, double step = 0.5)
{
    BinDataLoader::Result r;
    r.ok = true;
    r.startSecs = t0;
    r.endSecs = t0 + samples;
    r.sampleInterval = 1.0;
    r.rangeLow = low;
    r.rangeHigh = high;
    r.unitText = unit;
    for (int i = 0; i < samples; ++i) {
        r.times.append(t0 + i);
        r.values.append(firstValue + step * i);
    }
    return r;
}

// The window around the plot as the rebuild sees it; files load from a table.
struct FakeWindow
{
    QStringList checked;
    // A checked path without an entry here loads as a default-constructed result, which is how a
    // broken file is played.
    QHash<QString, BinDataLoader::Result> results;
    QStringList channels;
    // With true the tests expect one axis rect per curve; with false, a single rect in which
    // curves may share axes.
    bool overlapping = false;
    bool areaVisible = false;
    QString status;
    int loads = 0;
    // While set, a load keeps reporting progress until the dialog is canceled or release is set.
    bool holdLoads = false;
    // Ends a hold loop that is already running; holdLoads is looked at only before that loop is
    // entered.
    bool release = false;
    // Runs once, at the start of the next load: the slot is emptied before the call, so later
    // loads do not repeat it.
    std::function<void()> onLoad;

    // The callbacks capture this, so the window must outlive any rebuilder that holds the returned
    // host. The host is returned by value, and tests replace single callbacks in their copy before
    // building a rebuilder with it.
    PlotRebuildHost host()
    {
        PlotRebuildHost h;
        h.checkedBinPaths = [this] { return checked; };
        h.loadBinCached = [this](const QString &path, const BinDataLoader::ProgressCallback &progress) {
            ++loads;
            if (onLoad)
                std::exchange(onLoad, nullptr)();
            if (holdLoads) {
                // Bounds the wait to 20 seconds, so a test whose cancel or release never arrives
                // goes on to its checks instead of hanging.
                const QDeadlineTimer limit(20000);
                // Nothing in the loop itself processes events. Timers and cancel clicks can only
                // come in through the progress callback, which is why it is called over and over;
                // when it returns false, the load gives up with an empty result.
                while (!release && !limit.hasExpired()) {
                    if (progress && !progress(50, QStringLiteral("Reading measurement file...")))
                        return BinDataLoader::Result();
                }
            }
            if (progress)
                progress(100, QStringLiteral("Measurement loaded."));
            return results.value(path);
        };
        h.binColor = [](const QString &) { return QColor(Qt::red); };
        h.checkedChannels = [this] { return channels; };
        h.setPlotAreaVisible = [this](bool v) { areaVisible = v; };
        h.showStatusMessage = [this](const QString &text, int) { status = text; };
        h.curvesOverlappingChecked = [this] { return overlapping; };
        h.zeroLineChecked = [] { return true; };
        return h;
    }
};

} // namespace

class TestPlotRebuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and each data row, so no zoom,
    // history or graph carries over to the next one.
    void init();
    void cleanup();

    void zeroLinesThenSegmentGraphs();
    void singleCurveAxisRanges_data();
    void singleCurveAxisRanges();
    void stackedCurvesGetRectsFourPixelsApart();
    void timeLabelsComeBackAfterTheStackedLayout();
    void overlappingGroupsShareAxes();
    void decorationsFollowTheAxisGroups();
    void brokenFileAmongGoodOnesIsSkipped();
    void largeFilesShowTheDialogAndCancel();
    void fileNamesInTheDialogAreShownAsWritten();
    void smallFilesShowNoDialog();
    void keptTimeRangeTolerance_data();
    void keptTimeRangeTolerance();
    void zoomedValueRangeKeptWhenItStillFits();
    void requestsDuringARebuildRunAfterIt();

private:
    QString file(const QString &name, qint64 size);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QCustomPlot> m_plot;
    std::unique_ptr<PlotView> m_view;
    std::unique_ptr<FakeWindow> m_window;
    std::unique_ptr<PlotRebuilder> m_rebuilder;
};

// A failed check here keeps the test function from running with members that were not made.
// cleanup() copes with that state, since resetting an empty unique_ptr does nothing.
void TestPlotRebuilder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_plot = std::make_unique<QCustomPlot>();
    m_plot->resize(900, 700);
    // The plot is shown and waited for so that the checks on pixel positions and visible items run
    // against an exposed window of known size.
    m_plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    m_window = std::make_unique<FakeWindow>();
    m_rebuilder = std::make_unique<PlotRebuilder>(m_view.get(), m_window->host());
}

void TestPlotRebuilder::cleanup()
{
    // The order follows the raw pointers: the rebuilder was given the view and callbacks into the
    // window, and the view was given the plot. Each user goes before what it uses.
    m_rebuilder.reset();
    m_view.reset();
    m_plot.reset();
    m_window.reset();
    m_dir.reset();
}

// Makes a file of the given size by resizing it, with no content written, because the fake loader
// looks the path up in a table and never opens it. The dialog tests vary the size. Returns an
// empty string if the file cannot be opened or resized.
QString TestPlotRebuilder::file(const QString &name, qint64 size)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
        return QString();
    return path;
}

void TestPlotRebuilder::zeroLinesThenSegmentGraphs()
{
    const QString a = file(QStringLiteral("a.bin"), 100);
    const QString b = file(QStringLiteral("b.bin"), 100);
    BinDataLoader::Result ra = curve(1000, 30, 0, 100);
    // Segments are index pairs with both ends included: 0 to 9 gives 10 points, 15 to 29 gives 15,
    // and samples 10 to 14 belong to no graph. Curve b has no segments set here and comes out as
    // one graph of its 10 samples. With two zero lines that makes 2 + 2 + 1 = 5 graphs.
    ra.segments = {{0, 9}, {15, 29}};
    m_window->results = {{a, ra}, {b, curve(1010, 10, 0, 100)}};
    m_window->checked = {a, b};
    m_rebuilder->rebuild();

    // Two dotted zero lines over the whole time range, then the segments of a, then of b.
    QCOMPARE(m_plot->graphCount(), 5);
    // Both lines run from the earliest start, 1000, to the latest end, 1000 + 30 = 1030, although
    // b itself covers only 1010 to 1020.
    for (int i = 0; i < 2; ++i) {
        QCPGraph *zero = m_plot->graph(i);
        QCOMPARE(zero->pen().style(), Qt::DotLine);
        QCOMPARE(zero->data()->size(), 2);
        QCOMPARE(zero->data()->at(0)->key, 1000.0);
        QCOMPARE(zero->data()->at(1)->key, 1030.0);
        QCOMPARE(zero->data()->at(1)->value, 0.0);
    }
    QCOMPARE(m_plot->graph(2)->data()->size(), 10);
    QCOMPARE(m_plot->graph(3)->data()->size(), 15);
    QCOMPARE(m_plot->graph(3)->data()->at(0)->key, 1015.0);
    QCOMPARE(m_plot->graph(4)->data()->size(), 10);
    for (int i = 2; i < 5; ++i) {
        QCOMPARE(m_plot->graph(i)->lineStyle(), QCPGraph::lsStepLeft);
        QVERIFY(m_plot->graph(i)->adaptiveSampling());
        QCOMPARE(m_plot->graph(i)->pen().style(), Qt::SolidLine);
    }
    QVERIFY(m_window->areaVisible);
}

void TestPlotRebuilder::singleCurveAxisRanges_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    // The margin is 5 % of the span below and 7.5 % above, so a span of 100 turns 0 to 100 into -5
    // to 107.5.
    QTest::newRow("0 to 100") << 0.0 << 100.0 << -5.0 << 107.5;
    // A span of zero must still give an axis with some height. The expected limits are what the
    // same margins make of 18 to 22: the span of 4 adds 0.2 below and 0.3 above.
    QTest::newRow("zero span at 20") << 20.0 << 20.0 << 17.8 << 22.3;
    QTest::newRow("-20 to 80") << -20.0 << 80.0 << -25.0 << 87.5;
}

void TestPlotRebuilder::singleCurveAxisRanges()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, lower);
    QFETCH(double, upper);
    const QString a = file(QStringLiteral("a.bin"), 100);
    // The samples run from 10 to 10 + 5 * 19 = 105 in each row, so the expected limits can only
    // come from rangeLow and rangeHigh.
    m_window->results = {{a, curve(1000, 20, low, high, QStringLiteral(" mbar"), 10.0, 5.0)}};
    m_window->checked = {a};
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->axisRectCount(), 1);
    QVERIFY(qAbs(m_plot->yAxis->range().lower - lower) < 1e-9);
    QVERIFY(qAbs(m_plot->yAxis->range().upper - upper) < 1e-9);
    QVERIFY(!m_plot->yAxis2->visible());
    QCOMPARE(m_plot->xAxis->range().lower, 1000.0);
    QCOMPARE(m_plot->xAxis->range().upper, 1020.0);
}

void TestPlotRebuilder::stackedCurvesGetRectsFourPixelsApart()
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = file(QStringLiteral("s%1.bin").arg(i), 100);
        m_window->results.insert(path, curve(1000 + i, 20, 0, 100 * (i + 1)));
        paths.append(path);
    }
    m_window->checked = paths;
    m_window->overlapping = true;
    m_rebuilder->rebuild();

    QCOMPARE(m_plot->axisRectCount(), 3);
    // QCustomPlot lays out its rects during a replot; without it the pixel positions read below
    // would be stale.
    m_plot->replot();
    const QList<QCPAxisRect *> rects = m_plot->axisRects();
    // QRect::bottom() is the last pixel row inside the rect, so a gap of 4 pixels shows as a
    // difference of 5: with a bottom at 99 and the next top at 104, rows 100 to 103 are free.
    for (int i = 0; i + 1 < rects.size(); ++i)
        QCOMPARE(rects.at(i + 1)->outerRect().top() - rects.at(i)->outerRect().bottom(), 4 + 1);
    for (int i = 0; i < rects.size(); ++i) {
        // The lowest rect alone carries the time labels for the whole stack. The left and right
        // edges must agree, or the time axes would not line up under one another.
        QCOMPARE(rects.at(i)->axis(QCPAxis::atBottom)->tickLabels(), i == 2);
        QCOMPARE(rects.at(i)->rect().left(), rects.at(0)->rect().left());
        QCOMPARE(rects.at(i)->rect().right(), rects.at(0)->rect().right());
        // Each curve (zero line and segment) sits on its own rect.
        QCOMPARE(m_plot->graph(i)->valueAxis(), rects.at(i)->axis(QCPAxis::atLeft));
        // The three zero lines come first in the graph list, so the samples of curve i are at 3 +
        // i.
        QCOMPARE(m_plot->graph(3 + i)->valueAxis(), rects.at(i)->axis(QCPAxis::atLeft));
    }
    QCOMPARE(m_view->visibleValueAxes().size(), 3);
}

void TestPlotRebuilder::timeLabelsComeBackAfterTheStackedLayout()
{
    const QString a = file(QStringLiteral("mbar.bin"), 100);
    const QString b = file(QStringLiteral("volt.bin"), 100);
    m_window->results = {{a, curve(1000, 600, 0, 100, QStringLiteral(" mbar"))},
                         {b, curve(1000, 600, 0, 10, QStringLiteral(" V"))}};
    m_window->checked = {a, b};
    // The main time axis shows its tick labels, drawn with text, in every single-rect layout.
    auto labelled = [this] {
        // The tick label texts are made during a replot, so they have to be refreshed before they
        // are read.
        m_plot->replot();
        QCPAxis *x = m_plot->xAxis;
        if (!x->visible() || !x->ticks() || !x->tickLabels() || x->tickVectorLabels().isEmpty())
            return false;
        // A filled list can still hold blank strings, so at least one real text is asked for.
        for (const QString &label : x->tickVectorLabels()) {
            if (!label.isEmpty())
                return true;
        }
        return false;
    };
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->axisRectCount(), 1);
    QVERIFY(labelled());

    m_window->overlapping = true;
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->axisRectCount(), 2);
    // In the stack the main time axis gives its labels up to the lower rect. This is the state the
    // next rebuild has to undo.
    QVERIFY(!m_plot->xAxis->tickLabels());
    QVERIFY(m_plot->axisRect(1)->axis(QCPAxis::atBottom)->tickLabels());

    m_window->overlapping = false;
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->axisRectCount(), 1);
    QVERIFY(labelled());
    QVERIFY(!m_plot->xAxis2->visible());
    // A single curve after the stacked layout, too.
    m_window->overlapping = true;
    m_rebuilder->rebuild();
    // Here the stack ends because one curve is left, while the overlapping flag stays true. That
    // is a second way back to a single rect, besides clearing the flag.
    m_window->checked = {a};
    m_rebuilder->rebuild();
    QVERIFY(labelled());
}

void TestPlotRebuilder::overlappingGroupsShareAxes()
{
    // Curves share an axis when unit and range agree, and units match regardless of case and outer
    // spaces. The first two therefore go together; the third has the same unit but an upper limit
    // of 200 and gets its own axis, as does the V curve. Four curves need three axes.
    const QList<BinDataLoader::Result> curves = {curve(1000, 10, 0, 100, QStringLiteral(" mbar")),
                                                 curve(1000, 10, 0, 100, QStringLiteral("MBAR ")),
                                                 curve(1000, 10, 0, 200, QStringLiteral(" mbar")),
                                                 curve(1000, 10, 0, 10, QStringLiteral(" V"))};
    for (int i = 0; i < curves.size(); ++i) {
        const QString path = file(QStringLiteral("o%1.bin").arg(i), 100);
        m_window->results.insert(path, curves.at(i));
        m_window->checked.append(path);
    }
    // Afterwards graphs 0 to 3 are the zero lines and curve i is graph 4 + i.
    m_rebuilder->rebuild();

    QCOMPARE(m_plot->axisRectCount(), 1);
    const QList<QCPAxis *> axes = m_view->visibleValueAxes();
    QCOMPARE(axes.size(), 3);
    // The list is not in the order in which groups get their axes: the added left axis, used by
    // the third group, stands before yAxis2, used by the second.
    QCOMPARE(axes.at(0), m_plot->yAxis);
    QCOMPARE(axes.at(1)->axisType(), QCPAxis::atLeft);
    QCOMPARE(axes.at(2), m_plot->yAxis2);
    // Curves 0 and 1 share yAxis, curve 2 has yAxis2, curve 3 the added left axis.
    QCOMPARE(m_plot->graph(4)->valueAxis(), m_plot->yAxis);
    QCOMPARE(m_plot->graph(5)->valueAxis(), m_plot->yAxis);
    QCOMPARE(m_plot->graph(6)->valueAxis(), m_plot->yAxis2);
    QCOMPARE(m_plot->graph(7)->valueAxis(), axes.at(1));
    // One base range is kept per axis, not per curve.
    QCOMPARE(m_view->baseValueAxisRanges().size(), 3);
}

void TestPlotRebuilder::decorationsFollowTheAxisGroups()
{
    const QList<BinDataLoader::Result> curves = {curve(1000, 10, 0, 100, QStringLiteral("mbar")),
                                                 curve(1000, 10, 0, 100, QStringLiteral("MBAR")),
                                                 curve(1000, 10, 0, 10, QStringLiteral("V"))};
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    QHash<QString, QColor> colourOf;
    for (int i = 0; i < curves.size(); ++i) {
        const QString path = file(QStringLiteral("d%1.bin").arg(i), 100);
        m_window->results.insert(path, curves.at(i));
        m_window->checked.append(path);
        colourOf.insert(path, colours.at(i));
    }
    // A separate host is needed because the fake window paints every path red, which could not
    // show whose colour a swatch has. The callback refers to colourOf, which is declared before
    // the rebuilder and so outlives it.
    PlotRebuildHost host = m_window->host();
    host.binColor = [&colourOf](const QString &path) { return colourOf.value(path); };
    PlotRebuilder rebuilder(m_view.get(), host);
    rebuilder.rebuild();

    // The shared axis is named by its first curve and carries both colours, bottom first.
    QCOMPARE(m_view->decoratedAxes(), (QList<QCPAxis *>{m_plot->yAxis, m_plot->yAxis2}));
    QCOMPARE(m_view->axisUnitLabels().at(0)->text(), QStringLiteral("[mbar]"));
    QCOMPARE(m_view->axisUnitLabels().at(1)->text(), QStringLiteral("[V]"));
    QCOMPARE(m_view->axisSwatches().at(0).size(), 2);
    QCOMPARE(m_view->axisSwatches().at(1).size(), 1);
    // The swatches are filled with a texture brush, so the colour is read from a pixel of its
    // image.
    QCOMPARE(m_view->axisSwatches().at(0).at(0)->brush().textureImage().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(m_view->axisSwatches().at(0).at(1)->brush().textureImage().pixelColor(0, 0), QColor(Qt::green));
    QCOMPARE(m_view->axisSwatches().at(1).at(0)->brush().textureImage().pixelColor(0, 0), QColor(Qt::blue));
    // The swatch may become visible only once events are processed, so this check polls instead of
    // reading the flag once.
    QTRY_VERIFY(m_view->axisSwatches().at(1).at(0)->visible());
    QVERIFY(m_view->axisUnitLabels().at(0)->visible());
}

void TestPlotRebuilder::brokenFileAmongGoodOnesIsSkipped()
{
    const QString a = file(QStringLiteral("a.bin"), 100);
    const QString broken = file(QStringLiteral("broken.bin"), 100);
    const QString b = file(QStringLiteral("b.bin"), 100);
    m_window->results = {{a, curve(1000, 10, 0, 100)}, {b, curve(1000, 10, 0, 100)}};
    // The broken path sits between the good ones to show that loading goes on after it. It gets
    // neither a zero line nor a segment, which leaves 2 + 2 = 4 graphs.
    m_window->checked = {a, broken, b};
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->graphCount(), 4);
    // Skipping is silent: no status text is set, and the loop below finds no visible message box.
    QVERIFY(m_window->status.isEmpty());
    QVERIFY(m_window->areaVisible);
    QVERIFY(QApplication::topLevelWidgets().size() >= 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox *>(w) || !w->isVisible());
}

void TestPlotRebuilder::largeFilesShowTheDialogAndCancel()
{
    const QString a = file(QStringLiteral("five.bin"), 5 * 1024 * 1024);
    const QString b = file(QStringLiteral("four.bin"), 4 * 1024 * 1024);
    m_window->results = {{a, curve(1000, 10, 0, 100)}, {b, curve(1000, 10, 0, 100)}};
    m_window->checked = {a, b};
    m_window->holdLoads = true;

    QString firstLabel;
    int firstMaximum = -1;
    // Neither -1 is a value expected from the dialog, so it gives away a timer that found none.
    int delay = -1;
    // rebuild() blocks, so this timer can fire only while the rebuild lets events through, which
    // is when the dialog exists. Once rebuild() has returned, progressDialog() is null again.
    QTimer::singleShot(0, this, [&] {
        if (QProgressDialog *dialog = m_rebuilder->progressDialog()) {
            firstLabel = dialog->labelText();
            firstMaximum = dialog->maximum();
            delay = dialog->minimumDuration();
        }
    });
    ModalAnswerer answerer;
    answerer.cancelProgress();
    // holdLoads keeps the first load waiting until the cancel makes its progress callback return
    // false. The second file is then never asked for, so loads stays at 1.
    m_rebuilder->rebuild();

    QCOMPARE(firstLabel, QStringLiteral("Loading graph data..."));
    QCOMPARE(firstMaximum, 400);
    QCOMPARE(delay, 300);
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(m_window->status, QStringLiteral("Graph loading canceled."));
    QVERIFY(!m_window->areaVisible);
    QCOMPARE(m_window->loads, 1);
    QVERIFY(!m_rebuilder->progressDialog());
}

void TestPlotRebuilder::fileNamesInTheDialogAreShownAsWritten()
{
    // The name contains markup that a label with automatic text format could take for rich text,
    // hiding the tags and thus part of the name.
    const QString a = file(QStringLiteral("<b>x<img src=a>.bin"), 9 * 1024 * 1024);
    m_window->results = {{a, curve(1000, 10, 0, 100)}};
    m_window->checked = {a};
    QString label;
    bool asWritten = false;
    PlotRebuildHost host = m_window->host();
    auto load = host.loadBinCached;
    // A rebuilder gets its host when it is constructed, so a changed callback needs a new
    // rebuilder. The lambda looks m_rebuilder up when it is called and therefore reaches the new
    // one.
    host.loadBinCached = [&, load](const QString &path, const BinDataLoader::ProgressCallback &progress) {
        const QList<QLabel *> labels = m_rebuilder->progressDialog()->findChildren<QLabel *>();
        // With no label or several, both variables keep their start values and the checks at the
        // end fail.
        if (labels.size() == 1) {
            label = labels.first()->text();
            asWritten = ShownAsWritten::label(labels.first());
        }
        return load(path, progress);
    };
    m_rebuilder = std::make_unique<PlotRebuilder>(m_view.get(), host);
    m_rebuilder->rebuild();
    QCOMPARE(label, QStringLiteral("Loading: <b>x<img src=a>.bin"));
    QVERIFY(asWritten);
}

void TestPlotRebuilder::smallFilesShowNoDialog()
{
    const QString a = file(QStringLiteral("one.bin"), 1024 * 1024);
    m_window->results = {{a, curve(1000, 10, 0, 100)}};
    m_window->checked = {a};
    int delay = -1;
    m_window->results[a].targetLimitsValid = true;
    m_window->results[a].upperTargetLimit = 60;
    m_window->results[a].lowerTargetLimit = 40;
    PlotRebuildHost host = m_window->host();
    auto load = host.loadBinCached;
    host.loadBinCached = [&, load](const QString &path, const BinDataLoader::ProgressCallback &progress) {
        delay = m_rebuilder->progressDialog()->minimumDuration();
        return load(path, progress);
    };
    m_rebuilder = std::make_unique<PlotRebuilder>(m_view.get(), host);
    m_rebuilder->rebuild();
    // The dialog object exists for small files too. A minimum duration of 1000000 ms, almost 17
    // minutes, keeps it from appearing during a short load; large files use 300 ms.
    QCOMPARE(delay, 1000000);
    QCOMPARE(m_plot->graphCount(), 2);
    // The band spans the curve from start to end, 1000 to 1000 + 10, and takes the upper limit as
    // its top and the lower one as its bottom.
    QCOMPARE(m_view->targetBand()->topLeft->coords(), QPointF(1000, 60));
    QCOMPARE(m_view->targetBand()->bottomRight->coords(), QPointF(1010, 40));
}

void TestPlotRebuilder::keptTimeRangeTolerance_data()
{
    QTest::addColumn<double>("beyond");
    QTest::addColumn<bool>("kept");
    // The curve ends at 1100, and a kept range may pass that end by a rounding error but not by
    // 2e-9. Doubles near 1100 are about 2e-13 apart, so both offsets survive the addition.
    QTest::newRow("1e-10 beyond") << 1e-10 << true;
    QTest::newRow("2e-9 beyond") << 2e-9 << false;
}

void TestPlotRebuilder::keptTimeRangeTolerance()
{
    QFETCH(double, beyond);
    QFETCH(bool, kept);
    const QString a = file(QStringLiteral("a.bin"), 100);
    m_window->results = {{a, curve(1000, 100, 0, 100)}};
    m_window->checked = {a};
    m_rebuilder->rebuild();
    const QCPRange zoomed(1050, 1100 + beyond);
    m_view->applyKeyAxisRange(zoomed);
    m_rebuilder->rebuild();
    // QCPRange compares exactly, so a kept range must come back with its tiny overshoot and not
    // clipped to 1100.
    QCOMPARE(m_plot->xAxis->range() == zoomed, kept);
    QCOMPARE(m_view->baseKeyRange(), QCPRange(1000, 1100));
}

void TestPlotRebuilder::zoomedValueRangeKeptWhenItStillFits()
{
    const QString a = file(QStringLiteral("a.bin"), 100);
    const QString b = file(QStringLiteral("b.bin"), 100);
    m_window->results = {{a, curve(1000, 100, 0, 100, QStringLiteral(" mbar"), 10.0, 0.5)},
                         {b, curve(1000, 200, 0, 100, QStringLiteral(" mbar"), 10.0, 0.2)}};
    m_window->checked = {a};
    m_rebuilder->rebuild();
    // Between these times curve a runs from 10 + 0.5 * 20 = 20 to 10 + 0.5 * 40 = 40, so the value
    // window below fits it exactly.
    const QCPRange keys(1020, 1060);
    const QCPRange values(20, 40);
    m_view->applyKeyAxisRange(keys);
    m_view->applyValueAxisRanges({values});
    // One history step with the unzoomed ranges; it has to survive the rebuild together with the
    // zoom.
    m_view->setHistories({QCPRange(1000, 1100)}, {QCPRange(-5, 107.5)});

    m_window->checked = {a, b};
    m_rebuilder->rebuild();
    QCOMPARE(m_plot->xAxis->range(), keys);
    QCOMPARE(m_plot->yAxis->range(), values);
    QVERIFY(m_view->isZoomed());
    QCOMPARE(m_view->keyHistory().size(), 1);

    // A value range the new data does not reach is dropped.
    m_view->applyValueAxisRanges({QCPRange(95, 100)});
    // 95 to 100 lies within the full axis range of -5 to 107.5, but the samples of b stop at 10 +
    // 0.2 * 199 = 49.8. The decision therefore cannot rest on the axis range alone.
    m_window->checked = {b};
    m_rebuilder->rebuild();
    QVERIFY(m_plot->yAxis->range() != QCPRange(95, 100));
}

void TestPlotRebuilder::requestsDuringARebuildRunAfterIt()
{
    QStringList big;
    for (int i = 0; i < 3; ++i) {
        const QString path = file(QStringLiteral("big%1.bin").arg(i), 3 * 1024 * 1024);
        m_window->results.insert(path, curve(1000 + i, 50, 0, 100 * (i + 1)));
        big.append(path);
    }
    const QString small = file(QStringLiteral("small.bin"), 100);
    m_window->results.insert(small, curve(5000, 40, 0, 10, QStringLiteral(" V")));
    m_window->checked = big;
    m_window->overlapping = true;
    m_window->holdLoads = true;

    int clears = 0;
    bool clearedDuring = false;
    // A timer inside the progress loop: a check change asks for a rebuild and a clear.
    m_window->onLoad = [&] { QTimer::singleShot(0, this, [&] {
        QVERIFY(m_rebuilder->isRebuilding());
        // The list changes while the rebuild of the big files is still inside its first load.
        m_window->checked = {small};
        m_rebuilder->rebuild();
        // The clear stands between two rebuild requests. It must run once, after the running
        // rebuild has ended, and the small curve must still be on the plot at the end.
        m_rebuilder->runAfterRebuild(QStringLiteral("clear"), [&] {
            ++clears;
            clearedDuring = m_rebuilder->isRebuilding();
            m_view->clearAll();
        });
        m_rebuilder->rebuild();
        // This keeps the loads still to come from waiting; release ends the one that is waiting
        // now.
        m_window->holdLoads = false;
        m_window->release = true;
    }); };
    // The put-off clear and rebuild are finished too when this call returns, so the checks follow
    // without waiting for events.
    m_rebuilder->rebuild();

    QCOMPARE(clears, 1);
    QVERIFY(!clearedDuring);
    QVERIFY(!m_rebuilder->isRebuilding());
    // The last request wins: the small file alone, on one axis rect.
    QCOMPARE(m_plot->axisRectCount(), 1);
    QCOMPARE(m_plot->graphCount(), 2);
    QCOMPARE(m_plot->xAxis->range(), QCPRange(5000, 5040));
    // No graph may still refer to an axis of the stacked layout.
    for (int i = 0; i < m_plot->graphCount(); ++i)
        QCOMPARE(m_plot->graph(i)->valueAxis(), m_plot->yAxis);
    m_plot->replot();
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
MEROVAN_TEST_MAIN(TestPlotRebuilder)
#include "tst_plotrebuilder.moc"
