/*
 * Rebuilds the plot from the checked files. rebuildNow remembers the old view, clears the plot,
 * loads the curves, lays out the axes, sets the ranges, puts the old view back where it fits and
 * then draws the segments and decorations. Curves are addressed by their index in the list of
 * loaded graphs, and AxisLayout maps that index to an axis. Settings and reactions of the
 * surrounding window come through the optional callbacks of PlotRebuildHost. Events are processed
 * during loading and drawing so the user can cancel, hence rebuild and runAfterRebuild go through
 * m_guard.
 */
#include "plotrebuilder.h"

#include "axisconfigurator.h"
#include "curvegraphs.h"
#include "customsecondticker.h"
#include "customyaxisticker.h"
#include "plotbuilder.h"
#include "plotview.h"
#include "rebuildrules.h"
#include "timeaxis.h"
#include "valueaxisrules.h"
#include "dialogplacement.h"
#include "plaintext.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using RebuildRules::Range;

// One loaded curve.
struct LoadedGraph
{
    BinDataLoader::Result result;
    QColor color;
};

// The axes of a layout: the value axes, their time axes at the same positions, and the value
// axis of each curve.
struct AxisLayout
{
    // One entry per curve: the position of its axis in valueAxes and timeAxes. With {1, 0, 1} the
    // first and third curves share the second axis. Both axis lists have the same length and
    // order.
    QList<int> axisIndex;
    QList<QCPAxis *> valueAxes;
    QList<QCPAxis *> timeAxes;
};

// The view before the rebuild; empty when the plot had no curves.
struct PreviousView
{
    // The ranges and histories below hold values only when this is true; keepPreviousView checks
    // it before it uses them.
    bool hadGraphs = false;
    QCPRange key;
    QList<QCPRange> values;
    QList<QCPRange> keyHistory;
    QList<QCPRange> valueHistory;
};

// Host callbacks are optional; one that is not set is skipped.
void call(const std::function<void()> &fn)
{
    if (fn)
        fn();
}

void call(const std::function<void(bool)> &fn, bool value)
{
    if (fn)
        fn(value);
}

// A question without a callback counts as no.
bool ask(const std::function<bool()> &fn)
{
    return fn && fn();
}

Range rangeOf(const QCPRange &range)
{
    return {range.lower, range.upper};
}

QList<Range> rangesOf(const QList<QCPRange> &ranges)
{
    QList<Range> out(ranges.size());
    std::transform(ranges.cbegin(), ranges.cend(), out.begin(), rangeOf);
    return out;
}

// Gives the axis a new ticker and a range computed from the curves it carries. Ticker and axis get
// the same bounds, while the labels have limits of their own. An axis without curves is left as it
// is.
void setAxisRange(QCPAxis *axis, const QList<ValueAxisRules::CurveFacts> &group, bool several)
{
    if (!axis || group.isEmpty())
        return;
    const ValueAxisRules::AxisRange range = ValueAxisRules::axisRange(group, several);
    auto ticker = QSharedPointer<CustomYAxisTicker>::create();
    ticker->setDataRange(range.lower, range.upper);
    // The ticker gets the height in pixels; 500 stands in when the axis has no rect.
    ticker->setPixelHeight(axis->axisRect() ? axis->axisRect()->rect().height() : 500);
    ticker->setLabelLimits(range.labelLower, range.labelUpper);
    ticker->setLowerLabelLimitActive(true);
    axis->setTicker(ticker);
    axis->setRange(range.lower, range.upper);
    axis->setNumberFormat(QStringLiteral("f"));
    axis->setNumberPrecision(4);
    axis->setSubTicks(true);
    axis->setLabel(QString());
}

// Hiding covers the line, the ticks and the labels together. The grid is turned off in either
// case; rebuildNow turns it on later through setGridVisible.
void showValueAxis(QCPAxis *axis, bool visible)
{
    axis->setVisible(visible);
    axis->setTicks(visible);
    axis->setTickLabels(visible);
    axis->grid()->setVisible(false);
}

// The rebuild sets every axis it uses, whatever the previous layout left on them.
void showKeyAxis(QCPAxis *axis, bool visible, bool labels)
{
    if (!axis)
        return;
    axis->setVisible(visible);
    axis->setTicks(visible);
    axis->setTickLabels(visible && labels);
}

// Must run before clearAll, which drops the curves it asks about.
PreviousView previousViewOf(const PlotView &view)
{
    PreviousView previous;
    previous.hadGraphs = view.hasGraphs();
    if (previous.hadGraphs) {
        previous.key = view.plot()->xAxis->range();
        previous.values = view.currentValueAxisRanges();
        previous.keyHistory = view.keyHistory();
        previous.valueHistory = view.valueHistory();
    }
    return previous;
}

// Whether the checked files together reach the size that shows the progress dialog.
bool reachesProgressThreshold(const QStringList &paths)
{
    qint64 total = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // A file that does not exist adds nothing, and the sum stops as soon as the threshold is
        // reached.
        if (info.exists())
            total += info.size();
        if (total >= PlotRebuilder::kProgressThresholdBytes)
            return true;
    }
    return false;
}

// The dialog of a rebuild; it appears only with showProgress, after a delay.
std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget *parent, int maximum, bool showProgress)
{
    // The dialog is made in either case, since loadCurves and drawCurves read its maximum; without
    // progress it just never gets a value.
    std::unique_ptr<QProgressDialog> dialog(new QProgressDialog(PlotRebuilder::tr("Loading graph data..."),
                                                                PlotRebuilder::tr("Cancel"), 0, maximum, parent));
    dialog->setWindowModality(Qt::ApplicationModal);
    PlainText::apply(*dialog); // its label shows file names
    // Without these two, reaching the maximum would reset and hide the dialog while the rebuild
    // still uses it.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    // Without progress the delay of 1000000 ms, over 16 minutes, keeps the dialog from appearing
    // by itself.
    dialog->setMinimumDuration(showProgress ? PlotRebuilder::kProgressDelayMs : 1000000);
    DialogPlacement::centreOverParent(dialog.get());
    return dialog;
}

// Loads the checked files; false when the user canceled. Files that do not load are left out.
bool loadCurves(const PlotRebuildHost &host, const QStringList &paths, QProgressDialog *dialog, bool showProgress,
                QList<LoadedGraph> *graphs, RebuildRules::TimeRange *time)
{
    const int maximum = dialog->maximum();
    for (int i = 0; i < paths.size(); ++i) {
        const QString fileName = QFileInfo(paths.at(i)).fileName();
        if (showProgress) {
            dialog->setLabelText(PlotRebuilder::tr("Loading: %1").arg(fileName));
            // Each file owns 100 steps, so the third file, i = 2, starts at 200.
            dialog->setValue(i * 100);
            QCoreApplication::processEvents();
            if (dialog->wasCanceled())
                return false;
        }
        const BinDataLoader::ProgressCallback progress = [&, i](int percent, const QString &text) {
            if (!showProgress)
                return true;
            // The percentage is added to the file's own start: 40 percent of the third file gives
            // 240. The clamp keeps odd percentages inside the dialog's range.
            dialog->setValue(std::max(0, std::min(i * 100 + percent, maximum)));
            dialog->setLabelText(text.isEmpty() ? PlotRebuilder::tr("Loading: %1").arg(fileName)
                                                : PlotRebuilder::tr("%1\n%2").arg(fileName, text));
            QCoreApplication::processEvents();
            // False tells the loader that the user has canceled.
            return !dialog->wasCanceled();
        };
        BinDataLoader::Result result =
            host.loadBinCached ? host.loadBinCached(paths.at(i), progress) : BinDataLoader::Result();
        // Checked before the result, so a canceled load ends the whole run and is not taken for a
        // file that failed.
        if (showProgress && dialog->wasCanceled())
            return false;
        // A skipped file leaves no gap, so from here on an index into graphs need not match an
        // index into paths.
        if (!result.ok)
            continue;
        // The times are read before the result is moved into the list below.
        time->widen(result.startSecs, result.endSecs, result.times);
        const QColor color = host.binColor ? host.binColor(paths.at(i)) : QColor(Qt::blue);
        graphs->append({std::move(result), color});
    }
    return true;
}

// The facts keep the order of the graphs, so one curve index serves both lists.
QList<ValueAxisRules::CurveFacts> factsOf(const QList<LoadedGraph> &graphs)
{
    QList<ValueAxisRules::CurveFacts> facts;
    facts.reserve(graphs.size());
    for (const LoadedGraph &graph : graphs) {
        const BinDataLoader::Result &r = graph.result;
        facts.append(ValueAxisRules::factsOf(r.unitText, r.rangeLow, r.rangeHigh, r.values, r.targetLimitsValid,
                                             r.upperTargetLimit, r.lowerTargetLimit));
    }
    return facts;
}

// The facts of the curves of each value axis, in curve order.
QList<QList<ValueAxisRules::CurveFacts>> factsPerAxis(const QList<QList<int>> &curvesPerAxis,
                                                      const QList<ValueAxisRules::CurveFacts> &facts)
{
    QList<QList<ValueAxisRules::CurveFacts>> groups;
    for (const QList<int> &members : curvesPerAxis) {
        QList<ValueAxisRules::CurveFacts> group;
        for (const int i : members)
            group.append(facts.at(i));
        groups.append(group);
    }
    return groups;
}

// One axis rect per curve, from top to bottom, sharing their left and right margins.
AxisLayout layOutStacked(QCustomPlot *plot, int n, double kmin, double kmax)
{
    // Expects the plot with a single axis rect in row 0, which becomes the place of the first
    // curve; the loop adds the rects from row 1 on.
    AxisLayout layout;
    for (int i = 0; i < n; ++i)
        layout.axisIndex.append(i);
    // The margin group makes the rects use common left and right margins, so equal times stand
    // exactly below each other even when the value labels differ in width.
    auto *group = new QCPMarginGroup(plot);
    for (int row = 1; row < n; ++row)
        plot->plotLayout()->addElement(row, 0, new QCPAxisRect(plot, true));
    const QList<QCPAxisRect *> rects = plot->axisRects();
    QList<double> stretch;
    for (int r = 0; r < rects.size(); ++r) {
        QCPAxisRect *rect = rects.at(r);
        const bool isLast = r == rects.size() - 1;
        AxisConfigurator::applyMargins(rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, group);
        showValueAxis(rect->axis(QCPAxis::atLeft), true);
        showValueAxis(rect->axis(QCPAxis::atRight), false);
        QCPAxis *top = rect->axis(QCPAxis::atTop);
        top->setVisible(false);
        top->setTicks(false);
        top->setTickLabels(false);
        QCPAxis *bottom = rect->axis(QCPAxis::atBottom);
        configureTimeAxis(bottom, kmin, kmax, isLast);
        // Set after configureTimeAxis so that these choices win: every rect keeps its ticks, but
        // only the lowest one carries time labels.
        bottom->setTicks(true);
        bottom->setTickLabels(isLast);
        layout.valueAxes.append(rect->axis(QCPAxis::atLeft));
        layout.timeAxes.append(bottom);
        stretch.append(1.0);
    }
    // The list must have one factor per row, as QCustomPlot rejects a list of another length.
    // Equal factors give the rects equal shares of the height.
    plot->plotLayout()->setRowStretchFactors(stretch);
    plot->plotLayout()->setRowSpacing(4);
    plot->xAxis->setTicks(true);
    // plot->xAxis is the bottom axis of the first rect, so it has labels only when that rect is
    // also the last.
    plot->xAxis->setTickLabels(rects.size() == 1);
    showValueAxis(plot->yAxis2, false);
    return layout;
}

// One value axis per unit and range in the single axis rect, alternately left and right, then
// listed left axes first.
AxisLayout layOutOverlapping(QCustomPlot *plot, const QList<ValueAxisRules::CurveFacts> &facts)
{
    AxisLayout layout;
    int count = 0;
    // groupCurves fills in the number of axes and returns the axis of each curve.
    layout.axisIndex = ValueAxisRules::groupCurves(facts, &count);
    QCPAxisRect *rect = plot->axisRect(0);
    showKeyAxis(plot->xAxis, true, true);
    showKeyAxis(plot->xAxis2, false, false);
    showValueAxis(plot->yAxis, true);
    showValueAxis(plot->yAxis2, count >= 2);
    QList<QCPAxis *> axes{plot->yAxis};
    if (count >= 2)
        axes.append(plot->yAxis2);
    // The plot's own yAxis and yAxis2 serve as axes 0 and 1, so new ones start at 2: even numbers
    // go left and odd ones right, and axis 2 is a second left axis.
    for (int k = int(axes.size()); k < count; ++k) {
        QCPAxis *axis = rect->addAxis(k % 2 == 0 ? QCPAxis::atLeft : QCPAxis::atRight);
        showValueAxis(axis, true);
        axes.append(axis);
    }
    AxisConfigurator::applyMargins(rect);
    if (count >= 2) {
        QList<bool> onLeft;
        for (QCPAxis *axis : std::as_const(axes))
            onLeft.append(axis->axisType() == QCPAxis::atLeft);
        // The order of the axes changes here, so axisIndex is passed along to be renumbered with
        // it. With four axes the left ones, 0 and 2, come before 1 and 3, and a curve of axis 2
        // must then point to position 1.
        for (const int k : RebuildRules::leftAxesFirst(onLeft, &layout.axisIndex))
            layout.valueAxes.append(axes.at(k));
    } else {
        layout.valueAxes = axes;
    }
    // All value axes share the one time axis, repeated so that the same index works in both lists.
    for (int k = 0; k < layout.valueAxes.size(); ++k)
        layout.timeAxes.append(plot->xAxis);
    return layout;
}

// Puts back the previous time range, value ranges and zoom steps where they fit the new curves.
void keepPreviousView(PlotView &view, const PreviousView &previous, const QCPRange &baseKey,
                      const QList<QList<ValueAxisRules::CurveFacts>> &groups)
{
    const bool keyKept = previous.hadGraphs && RebuildRules::keepsKeyRange(rangeOf(previous.key), rangeOf(baseKey));
    if (keyKept)
        view.applyKeyAxisRange(previous.key);

    QList<Range> dataRanges;
    for (const auto &group : groups)
        dataRanges.append(ValueAxisRules::dataRange(group));
    // Read before the old values are applied, so these are the fresh ranges of the new layout; the
    // history check below needs them too.
    const QList<Range> current = rangesOf(view.currentValueAxisRanges());
    const bool valuesKept =
        previous.hadGraphs && RebuildRules::keepsValueRanges(rangesOf(previous.values), current, dataRanges);
    if (valuesKept) {
        view.applyValueAxisRanges(previous.values);
        // The zoom steps pair time ranges with value ranges, so they return only when both parts
        // of the view were kept.
        if (keyKept
            && RebuildRules::keepsZoomHistory(rangesOf(previous.keyHistory), rangesOf(previous.valueHistory),
                                              rangeOf(baseKey), current))
            view.setHistories(previous.keyHistory, previous.valueHistory);
    }
    // Either restored range is enough to mark the view as zoomed.
    view.setZoomed(keyKept || valuesKept);
}

// The date axis, the seconds ticker's width and the date and step labels for the shown range.
void updateTimeAxisHelpers(PlotView &view, QCustomPlot *plot)
{
    // The range shown now, which may be a restored one and not the full time of the curves; this
    // is why the call comes after keepPreviousView.
    const QCPRange shownKey = plot->xAxis->range();
    view.updateBottomTimeAxis(shownKey.lower, shownKey.upper);
    // The cast gives null for another kind of ticker, and the width is then not needed.
    if (auto second = qSharedPointerDynamicCast<CustomSecondTicker>(plot->xAxis->ticker())) {
        if (QCPAxisRect *rect = plot->xAxis->axisRect())
            second->setPixelWidth(rect->rect().width());
    }
    view.updateStepLabel();
    view.updateDateLabel(shownKey.lower, shownKey.upper);
}

// The segment graphs of every curve; false when the user canceled.
bool drawCurves(QCustomPlot *plot, const AxisLayout &layout, const QList<LoadedGraph> &graphs, int pathCount,
                QProgressDialog *dialog, bool showProgress, const QElapsedTimer &elapsed)
{
    const int n = int(graphs.size());
    for (int i = 0; i < n; ++i) {
        CurveGraphs::DrawContext context;
        context.curveIndex = i;
        context.curveCount = n;
        context.pathCount = pathCount;
        context.progressMaximum = dialog->maximum();
        // Without progress both callbacks stay empty, so the drawing neither reports nor processes
        // events.
        if (showProgress) {
            context.elapsedMs = [&elapsed] { return elapsed.elapsed(); };
            context.progress = [dialog](int value, const QString &label) {
                // A negative value changes only the label and leaves the bar where it is.
                if (value >= 0)
                    dialog->setValue(value);
                dialog->setLabelText(label);
                QCoreApplication::processEvents();
                return !dialog->wasCanceled();
            };
        }
        // A curve without an entry gets -1, and value() then falls back to the plot's main axes.
        const int index = layout.axisIndex.value(i, -1);
        if (!CurveGraphs::addCurveGraphs(plot, layout.timeAxes.value(index, plot->xAxis),
                                         layout.valueAxes.value(index, plot->yAxis), graphs.at(i).color,
                                         graphs.at(i).result, context))
            return false;
    }
    return true;
}

// Per value axis the unit of its first curve and the colours of its curves.
void decorateAxes(PlotView &view, const QList<QCPAxis *> &valueAxes, const QList<QList<int>> &curvesPerAxis,
                  const QList<LoadedGraph> &graphs)
{
    // Both lists run parallel to valueAxes. An axis without curves gets an empty unit and no
    // colours, which keeps the positions aligned.
    QList<QString> units;
    QList<QList<QColor>> colours;
    for (const QList<int> &members : curvesPerAxis) {
        units.append(members.isEmpty() ? QString() : graphs.at(members.constFirst()).result.unitText);
        QList<QColor> axisColours;
        for (const int i : members)
            axisColours.append(graphs.at(i).color);
        colours.append(axisColours);
    }
    view.setAxisDecorations(valueAxes, units, colours);
}

// The target band of a single curve; with several curves none.
void showTargetBand(PlotView &view, const QList<LoadedGraph> &graphs, bool checked)
{
    // A single curve is never stacked and its axis is the plot's yAxis, so the band can be placed
    // there directly.
    if (graphs.size() == 1) {
        const BinDataLoader::Result &r = graphs.constFirst().result;
        view.setTargetLimitsBand(view.plot()->yAxis, r.startSecs, r.endSecs, r.lowerTargetLimit, r.upperTargetLimit,
                                 r.targetLimitsValid);
        // The switch alone does not show the band; the curve must also carry valid limits.
        view.setTargetLimitsVisible(checked && r.targetLimitsValid);
    } else {
        // The null axis with invalid limits replaces any band of an earlier rebuild.
        view.setTargetLimitsBand(nullptr, 0, 0, 0, 0, false);
        view.setTargetLimitsVisible(false);
    }
}

} // namespace

PlotRebuilder::PlotRebuilder(PlotView *view, PlotRebuildHost host, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_host(std::move(host))
{
}

// rebuildNow processes events while it works, so calling it directly could start one rebuild
// inside another. All requests go through m_guard instead.
void PlotRebuilder::rebuild()
{
    m_guard.run(QStringLiteral("rebuild"), [this] { rebuildNow(); });
}

// Hands the function to the same guard under a key, so the guard can set it against a running
// rebuild.
void PlotRebuilder::runAfterRebuild(const QString &key, const std::function<void()> &fn)
{
    m_guard.runAfter(key, fn);
}

void PlotRebuilder::rebuildNow()
{
    if (!m_view || !m_view->plot())
        return;
    QCustomPlot *plot = m_view->plot();
    // The plot shows no legend; legend items of thousands of segment graphs would make adding
    // and removing graphs quadratic.
    plot->setAutoAddPlottableToLegend(false);
    const QStringList paths = m_host.checkedBinPaths ? m_host.checkedBinPaths() : QStringList();
    // Holds the files asked for, recorded before loading; files that fail or a canceled run do not
    // change it.
    m_shownPaths = paths;
    if (m_host.pruneBinLoadCache)
        m_host.pruneBinLoadCache(paths);

    // The previous view, kept when it still fits.
    const PreviousView previous = previousViewOf(*m_view);

    // The plot stays hidden from here until all curves are drawn; the early ends below leave it
    // hidden.
    call(m_host.setAxisInfoVisible, false);
    call(m_host.setPlotAreaVisible, false);
    m_view->clearAll();

    const QStringList channels = m_host.checkedChannels ? m_host.checkedChannels() : QStringList();
    // No files to draw. Checked channels still get their parameters table, otherwise the panel is
    // hidden.
    if (paths.isEmpty()) {
        if (!channels.isEmpty())
            call(m_host.updateParametersTable);
        else
            call(m_host.setParametersPanelVisible, false);
        call(m_host.updatePlotActionStates);
        return;
    }

    const bool showProgress = reachesProgressThreshold(paths);
    // 200 steps per file: the first 100 for loading, the rest for drawing. Three files give 600,
    // with loading ending at 300.
    const int maximum = std::max(1, 200 * int(paths.size()));
    const std::unique_ptr<QProgressDialog> dialog = makeProgressDialog(m_host.dialogParent, maximum, showProgress);
    m_dialog = dialog.get();
    // Clears m_dialog on every way out of the function. It is declared after the dialog and so
    // destroyed before it, which means m_dialog is empty by the time the dialog is deleted.
    struct DialogReset
    {
        QPointer<QProgressDialog> &dialog;
        ~DialogReset() { dialog = nullptr; }
    } dialogReset{m_dialog};
    if (showProgress) {
        dialog->setValue(0);
        QCoreApplication::processEvents();
    }
    QElapsedTimer elapsed;
    elapsed.start();

    // Common end of a canceled run at any stage: the plot area stays hidden, the actions are
    // updated and the user gets a message.
    auto cancel = [&] {
        call(m_host.setAxisInfoVisible, false);
        call(m_host.setPlotAreaVisible, false);
        plot->replot(QCustomPlot::rpRefreshHint);
        call(m_host.updatePlotActionStates);
        if (m_host.showStatusMessage)
            m_host.showStatusMessage(tr("Graph loading canceled."), 4000);
    };

    QList<LoadedGraph> graphs;
    RebuildRules::TimeRange time;
    if (!loadCurves(m_host, paths, dialog.get(), showProgress, &graphs, &time))
        return cancel();
    const int n = int(graphs.size());
    // Nothing could be loaded, or the curves have no time range. It ends like a cancel but without
    // the message.
    if (n == 0 || !time.isSet()) {
        call(m_host.setAxisInfoVisible, false);
        call(m_host.setPlotAreaVisible, false);
        plot->replot(QCustomPlot::rpRefreshHint);
        call(m_host.updatePlotActionStates);
        return;
    }
    const double kmin = time.lower;
    const double kmax = time.upper;

    const QList<ValueAxisRules::CurveFacts> facts = factsOf(graphs);

    // A true answer selects one axis rect per curve, and only from two curves on; otherwise all
    // curves share one rect.
    const bool stacked = ask(m_host.curvesOverlappingChecked) && n >= 2;
    const AxisLayout layout = stacked ? layOutStacked(plot, n, kmin, kmax) : layOutOverlapping(plot, facts);
    const QList<QCPAxis *> &valueAxes = layout.valueAxes;

    // The reverse of axisIndex: for each axis the curves on it, in the final axis order.
    const QList<QList<int>> curvesPerAxis = RebuildRules::curvesPerAxis(layout.axisIndex, int(valueAxes.size()));
    const QList<QList<ValueAxisRules::CurveFacts>> groups = factsPerAxis(curvesPerAxis, facts);
    for (int a = 0; a < valueAxes.size(); ++a)
        setAxisRange(valueAxes.at(a), groups.at(a), n >= 2);
    QList<QCPRange> baseValues;
    for (int a = 0; a < valueAxes.size(); ++a) {
        // The range has just been set by setAxisRange, and baseRange starts from it, so this loop
        // must follow the one above.
        const QCPRange current = valueAxes.at(a)->range();
        const ValueAxisRules::Range base = ValueAxisRules::baseRange(groups.at(a), current.lower, current.upper);
        baseValues.append(QCPRange(base.lower, base.upper));
    }

    AxisConfigurator::ApplyXAxis(plot, kmin, kmax, nullptr);
    // Read back from the axis after ApplyXAxis, so the base is the range the axis really got and
    // not the bare kmin to kmax.
    const QCPRange baseKey = plot->xAxis->range();
    // The base must be in place before keepPreviousView. The single-axis base is that of the first
    // value axis, or the Y range when there is none.
    m_view->setBaseRanges(baseKey, baseValues.isEmpty() ? plot->yAxis->range() : baseValues.constFirst());
    m_view->setBaseValueAxisRanges(baseValues);
    keepPreviousView(*m_view, previous, baseKey, groups);
    updateTimeAxisHelpers(*m_view, plot);

    if (showProgress) {
        dialog->setLabelText(tr("Preparing graph..."));
        // The halfway point: for three files 300 of 600, where loading ended.
        dialog->setValue(100 * int(paths.size()));
        QCoreApplication::processEvents();
        if (dialog->wasCanceled())
            return cancel();
    }
    for (int i = 0; i < n; ++i) {
        const int index = layout.axisIndex.value(i, -1);
        // Drawn over the full time of all curves, not over the shown range, so the line is still
        // there after zooming out.
        CurveGraphs::addZeroLine(plot, layout.timeAxes.value(index, plot->xAxis),
                                 valueAxes.value(index, plot->yAxis), graphs.at(i).color, kmin, kmax);
    }
    // Both switches replot; set before the segments exist, those replots draw no curve.
    m_view->setGridVisible(ask(m_host.gridChecked), n > 1);
    m_view->setZeroLineVisible(ask(m_host.zeroLineChecked));
    if (!drawCurves(plot, layout, graphs, int(paths.size()), dialog.get(), showProgress, elapsed))
        return cancel();
    // The stacked layout gets no period label. The label sits at the lower edge of the value range
    // shown now, which keepPreviousView may have restored. Times are rounded to whole seconds, so
    // 99.6 becomes 100.
    if (!stacked) {
        PlotBuilder::addTimeLabel(plot, kmin, kmax, plot->yAxis->range().lower,
                                  QDateTime::fromSecsSinceEpoch(qint64(std::round(kmin))),
                                  QDateTime::fromSecsSinceEpoch(qint64(std::round(kmax))));
    }
    decorateAxes(*m_view, valueAxes, curvesPerAxis, graphs);

    showTargetBand(*m_view, graphs, ask(m_host.targetLimitsChecked));
    call(m_host.setAxisInfoVisible, true);
    call(m_host.setPlotAreaVisible, true);

    // Asked again after loading and drawing; the list read at the start served only the case
    // without files.
    const QStringList checkedChannels = m_host.checkedChannels ? m_host.checkedChannels() : QStringList();
    if (showProgress) {
        dialog->setLabelText(tr("Rendering graph..."));
        // One step short of the maximum, so the bar is full only after the replot. Canceling is no
        // longer checked here, as all curves are already drawn.
        dialog->setValue(std::max(0, dialog->maximum() - 1));
        QCoreApplication::processEvents();
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    if (showProgress)
        dialog->setValue(dialog->maximum());
    // The parameters panel follows the checked channels, not the loaded curves: without channels
    // the table is emptied and the panel hidden even though the plot is shown.
    if (!checkedChannels.isEmpty()) {
        call(m_host.setParametersPanelVisible, true);
        call(m_host.updateParametersTable);
    } else {
        call(m_host.clearParametersTable);
        call(m_host.setParametersPanelVisible, false);
    }
    call(m_host.updatePlotActionStates);
}
