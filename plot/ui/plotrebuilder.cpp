#include "plotrebuilder.h"

#include "axisconfigurator.h"
#include "curvegraphs.h"
#include "customsecondticker.h"
#include "customyaxisticker.h"
#include "plotbuilder.h"
#include "plotview.h"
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
#include <limits>
#include <memory>

namespace {

// One loaded curve.
struct LoadedGraph
{
    BinDataLoader::Result result;
    QColor color;
};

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

bool ask(const std::function<bool()> &fn)
{
    return fn && fn();
}

bool finiteRange(const QCPRange &range)
{
    return std::isfinite(range.lower) && std::isfinite(range.upper);
}

void setAxisRange(QCPAxis *axis, const QList<ValueAxisRules::CurveFacts> &group, bool several)
{
    if (!axis || group.isEmpty())
        return;
    const ValueAxisRules::AxisRange range = ValueAxisRules::axisRange(group, several);
    auto ticker = QSharedPointer<CustomYAxisTicker>::create();
    ticker->setDataRange(range.lower, range.upper);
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

} // namespace

PlotRebuilder::PlotRebuilder(PlotView *view, PlotRebuildHost host, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_host(std::move(host))
{
}

void PlotRebuilder::rebuild()
{
    m_guard.run(QStringLiteral("rebuild"), [this] { rebuildNow(); });
}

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
    m_shownPaths = paths;
    if (m_host.pruneBinLoadCache)
        m_host.pruneBinLoadCache(paths);

    // The previous view, kept when it still fits.
    const bool hadGraphs = m_view->hasGraphs();
    QCPRange previousKey;
    QList<QCPRange> previousValues;
    QList<QCPRange> previousKeyHistory;
    QList<QCPRange> previousValueHistory;
    if (hadGraphs) {
        previousKey = plot->xAxis->range();
        previousValues = m_view->currentValueAxisRanges();
        previousKeyHistory = m_view->keyHistory();
        previousValueHistory = m_view->valueHistory();
    }

    call(m_host.setAxisInfoVisible, false);
    call(m_host.setPlotAreaVisible, false);
    m_view->clearAll();

    const QStringList channels = m_host.checkedChannels ? m_host.checkedChannels() : QStringList();
    if (paths.isEmpty()) {
        if (!channels.isEmpty())
            call(m_host.updateParametersTable);
        else
            call(m_host.setParametersPanelVisible, false);
        call(m_host.updatePlotActionStates);
        return;
    }

    qint64 total = 0;
    bool showProgress = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists())
            total += info.size();
        if (total >= kProgressThresholdBytes) {
            showProgress = true;
            break;
        }
    }

    const int maximum = std::max(1, 200 * int(paths.size()));
    std::unique_ptr<QProgressDialog> dialog(new QProgressDialog(tr("Loading graph data..."), tr("Cancel"), 0,
                                                                maximum, m_host.dialogParent));
    dialog->setWindowModality(Qt::ApplicationModal);
    PlainText::apply(*dialog); // its label shows file names
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(showProgress ? kProgressDelayMs : 1000000);
    DialogPlacement::centreOverParent(dialog.get());
    m_dialog = dialog.get();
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

    auto cancel = [&] {
        call(m_host.setAxisInfoVisible, false);
        call(m_host.setPlotAreaVisible, false);
        plot->replot(QCustomPlot::rpRefreshHint);
        call(m_host.updatePlotActionStates);
        if (m_host.showStatusMessage)
            m_host.showStatusMessage(tr("Graph loading canceled."), 4000);
    };

    QList<LoadedGraph> graphs;
    double kmin = std::numeric_limits<double>::max();
    double kmax = std::numeric_limits<double>::lowest();
    for (int i = 0; i < paths.size(); ++i) {
        const QString fileName = QFileInfo(paths.at(i)).fileName();
        if (showProgress) {
            dialog->setLabelText(tr("Loading: %1").arg(fileName));
            dialog->setValue(i * 100);
            QCoreApplication::processEvents();
            if (dialog->wasCanceled())
                return cancel();
        }
        QProgressDialog *d = dialog.get();
        const BinDataLoader::ProgressCallback progress = [&, d, i](int percent, const QString &text) {
            if (!showProgress)
                return true;
            d->setValue(std::max(0, std::min(i * 100 + percent, maximum)));
            d->setLabelText(text.isEmpty() ? tr("Loading: %1").arg(fileName) : tr("%1\n%2").arg(fileName, text));
            QCoreApplication::processEvents();
            return !d->wasCanceled();
        };
        BinDataLoader::Result result = m_host.loadBinCached ? m_host.loadBinCached(paths.at(i), progress)
                                                            : BinDataLoader::Result();
        if (showProgress && dialog->wasCanceled())
            return cancel();
        if (!result.ok)
            continue;
        double t0 = result.startSecs;
        double t1 = result.endSecs;
        if (!result.times.isEmpty()) {
            t0 = std::min(t0, result.times.constFirst());
            t1 = std::max(result.times.constLast(), t1);
        }
        if (std::isfinite(t0))
            kmin = std::min(kmin, t0);
        if (std::isfinite(t1))
            kmax = std::max(kmax, t1);
        const QColor color = m_host.binColor ? m_host.binColor(paths.at(i)) : QColor(Qt::blue);
        graphs.append({std::move(result), color});
    }

    const int n = int(graphs.size());
    if (n == 0 || kmin == std::numeric_limits<double>::max() || kmax == std::numeric_limits<double>::lowest()) {
        call(m_host.setAxisInfoVisible, false);
        call(m_host.setPlotAreaVisible, false);
        plot->replot(QCustomPlot::rpRefreshHint);
        call(m_host.updatePlotActionStates);
        return;
    }

    QList<ValueAxisRules::CurveFacts> facts;
    facts.reserve(n);
    for (const LoadedGraph &graph : std::as_const(graphs)) {
        const BinDataLoader::Result &r = graph.result;
        facts.append(ValueAxisRules::factsOf(r.unitText, r.rangeLow, r.rangeHigh, r.values, r.targetLimitsValid,
                                             r.upperTargetLimit, r.lowerTargetLimit));
    }

    const bool stacked = ask(m_host.curvesOverlappingChecked) && n >= 2;
    QList<int> axisIndex;
    QList<QCPAxis *> valueAxes;
    QList<QCPAxis *> timeAxes;
    if (stacked) {
        for (int i = 0; i < n; ++i)
            axisIndex.append(i);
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
            bottom->setTicks(true);
            bottom->setTickLabels(isLast);
            valueAxes.append(rect->axis(QCPAxis::atLeft));
            timeAxes.append(bottom);
            stretch.append(1.0);
        }
        plot->plotLayout()->setRowStretchFactors(stretch);
        plot->plotLayout()->setRowSpacing(4);
        plot->xAxis->setTicks(true);
        plot->xAxis->setTickLabels(rects.size() == 1);
        showValueAxis(plot->yAxis2, false);
    } else {
        int count = 0;
        axisIndex = ValueAxisRules::groupCurves(facts, &count);
        QCPAxisRect *rect = plot->axisRect(0);
        showKeyAxis(plot->xAxis, true, true);
        showKeyAxis(plot->xAxis2, false, false);
        showValueAxis(plot->yAxis, true);
        showValueAxis(plot->yAxis2, count >= 2);
        valueAxes.append(plot->yAxis);
        timeAxes.append(plot->xAxis);
        if (count >= 2) {
            valueAxes.append(plot->yAxis2);
            timeAxes.append(plot->xAxis);
        }
        for (int k = int(valueAxes.size()); k < count; ++k) {
            QCPAxis *axis = rect->addAxis(k % 2 == 0 ? QCPAxis::atLeft : QCPAxis::atRight);
            showValueAxis(axis, true);
            valueAxes.append(axis);
            timeAxes.append(plot->xAxis);
        }
        AxisConfigurator::applyMargins(rect);
        if (count >= 2) {
            QList<QCPAxis *> ordered;
            for (QCPAxis *axis : std::as_const(valueAxes))
                if (axis->axisType() == QCPAxis::atLeft)
                    ordered.append(axis);
            for (QCPAxis *axis : std::as_const(valueAxes))
                if (axis->axisType() != QCPAxis::atLeft)
                    ordered.append(axis);
            QList<QCPAxis *> orderedTime;
            for (QCPAxis *axis : std::as_const(ordered))
                orderedTime.append(timeAxes.at(valueAxes.indexOf(axis)));
            for (int &index : axisIndex)
                index = int(ordered.indexOf(valueAxes.at(index)));
            valueAxes = ordered;
            timeAxes = orderedTime;
        }
    }

    QList<QList<ValueAxisRules::CurveFacts>> groups(valueAxes.size());
    QList<QList<int>> groupCurves(valueAxes.size());
    for (int i = 0; i < n; ++i) {
        const int index = axisIndex.value(i, -1);
        if (index >= 0 && index < groups.size()) {
            groups[index].append(facts.at(i));
            groupCurves[index].append(i);
        }
    }
    for (int a = 0; a < valueAxes.size(); ++a)
        setAxisRange(valueAxes.at(a), groups.at(a), n >= 2);
    QList<QCPRange> baseValues;
    for (int a = 0; a < valueAxes.size(); ++a) {
        const QCPRange current = valueAxes.at(a)->range();
        const ValueAxisRules::Range base = ValueAxisRules::baseRange(groups.at(a), current.lower, current.upper);
        baseValues.append(QCPRange(base.lower, base.upper));
    }

    AxisConfigurator::ApplyXAxis(plot, kmin, kmax, nullptr);
    const QCPRange baseKey = plot->xAxis->range();
    m_view->setBaseRanges(baseKey, baseValues.isEmpty() ? plot->yAxis->range() : baseValues.constFirst());
    m_view->setBaseValueAxisRanges(baseValues);

    const bool keyKept = hadGraphs && finiteRange(previousKey) && previousKey.size() > 1e-9 && finiteRange(baseKey)
        && previousKey.lower >= baseKey.lower - 1e-9 && previousKey.upper <= baseKey.upper + 1e-9;
    if (keyKept)
        m_view->applyKeyAxisRange(previousKey);

    QList<QCPRange> dataRanges;
    for (const auto &group : std::as_const(groups)) {
        const ValueAxisRules::Range data = ValueAxisRules::dataRange(group);
        dataRanges.append(QCPRange(data.lower, data.upper));
    }
    const QList<QCPRange> current = m_view->currentValueAxisRanges();
    bool valuesKept = hadGraphs && !previousValues.isEmpty() && previousValues.size() == current.size()
        && previousValues.size() == dataRanges.size();
    for (int j = 0; valuesKept && j < previousValues.size(); ++j) {
        const QCPRange &p = previousValues.at(j);
        const QCPRange &c = current.at(j);
        const QCPRange &d = dataRanges.at(j);
        valuesKept = finiteRange(p) && p.size() > 1e-9 && c.lower - 1e-6 <= p.lower && p.upper <= c.upper + 1e-6
            && d.lower - 1e-6 <= p.upper && p.lower <= d.upper + 1e-6;
    }
    if (valuesKept) {
        m_view->applyValueAxisRanges(previousValues);
        bool historyKept = keyKept && current.size() <= 1 && !current.isEmpty() && !previousKeyHistory.isEmpty()
            && previousKeyHistory.size() == previousValueHistory.size();
        for (const QCPRange &r : std::as_const(previousKeyHistory))
            historyKept = historyKept && finiteRange(r) && r.lower >= baseKey.lower - 1e-6
                && r.upper <= baseKey.upper + 1e-6;
        for (const QCPRange &r : std::as_const(previousValueHistory))
            historyKept = historyKept && finiteRange(r) && r.lower >= current.constFirst().lower - 1e-6
                && r.upper <= current.constFirst().upper + 1e-6;
        if (historyKept)
            m_view->setHistories(previousKeyHistory, previousValueHistory);
    }
    m_view->setZoomed(keyKept || valuesKept);

    const QCPRange shownKey = plot->xAxis->range();
    m_view->updateBottomTimeAxis(shownKey.lower, shownKey.upper);
    if (auto second = qSharedPointerDynamicCast<CustomSecondTicker>(plot->xAxis->ticker())) {
        if (QCPAxisRect *rect = plot->xAxis->axisRect())
            second->setPixelWidth(rect->rect().width());
    }
    m_view->updateStepLabel();
    m_view->updateDateLabel(shownKey.lower, shownKey.upper);

    if (showProgress) {
        dialog->setLabelText(tr("Preparing graph..."));
        dialog->setValue(100 * int(paths.size()));
        QCoreApplication::processEvents();
        if (dialog->wasCanceled())
            return cancel();
    }
    auto keyAxisOf = [&](int i) { return timeAxes.value(axisIndex.value(i, -1), plot->xAxis); };
    auto valueAxisOf = [&](int i) { return valueAxes.value(axisIndex.value(i, -1), plot->yAxis); };
    for (int i = 0; i < n; ++i)
        CurveGraphs::addZeroLine(plot, keyAxisOf(i), valueAxisOf(i), graphs.at(i).color, kmin, kmax);
    // Both switches replot; set before the segments exist, those replots draw no curve.
    m_view->setGridVisible(ask(m_host.gridChecked), n > 1);
    m_view->setZeroLineVisible(ask(m_host.zeroLineChecked));
    for (int i = 0; i < n; ++i) {
        CurveGraphs::DrawContext context;
        context.curveIndex = i;
        context.curveCount = n;
        context.pathCount = int(paths.size());
        context.progressMaximum = maximum;
        if (showProgress) {
            QProgressDialog *d = dialog.get();
            context.elapsedMs = [&elapsed] { return elapsed.elapsed(); };
            context.progress = [d](int value, const QString &label) {
                if (value >= 0)
                    d->setValue(value);
                d->setLabelText(label);
                QCoreApplication::processEvents();
                return !d->wasCanceled();
            };
        }
        if (!CurveGraphs::addCurveGraphs(plot, keyAxisOf(i), valueAxisOf(i), graphs.at(i).color, graphs.at(i).result,
                                         context))
            return cancel();
    }
    if (!stacked) {
        PlotBuilder::addTimeLabel(plot, kmin, kmax, plot->yAxis->range().lower,
                                  QDateTime::fromSecsSinceEpoch(qint64(std::round(kmin))),
                                  QDateTime::fromSecsSinceEpoch(qint64(std::round(kmax))));
    }

    // Per value axis the unit of its first curve and the colours of its curves.
    QList<QString> units;
    QList<QList<QColor>> colours;
    for (const QList<int> &members : std::as_const(groupCurves)) {
        units.append(members.isEmpty() ? QString() : graphs.at(members.constFirst()).result.unitText);
        QList<QColor> axisColours;
        for (const int i : members)
            axisColours.append(graphs.at(i).color);
        colours.append(axisColours);
    }
    m_view->setAxisDecorations(valueAxes, units, colours);

    if (n == 1) {
        const BinDataLoader::Result &r = graphs.constFirst().result;
        m_view->setTargetLimitsBand(plot->yAxis, r.startSecs, r.endSecs, r.lowerTargetLimit, r.upperTargetLimit,
                                    r.targetLimitsValid);
        m_view->setTargetLimitsVisible(ask(m_host.targetLimitsChecked) && r.targetLimitsValid);
    } else {
        m_view->setTargetLimitsBand(nullptr, 0, 0, 0, 0, false);
        m_view->setTargetLimitsVisible(false);
    }
    call(m_host.setAxisInfoVisible, true);
    call(m_host.setPlotAreaVisible, true);

    const QStringList checkedChannels = m_host.checkedChannels ? m_host.checkedChannels() : QStringList();
    if (showProgress) {
        dialog->setLabelText(tr("Rendering graph..."));
        dialog->setValue(std::max(0, dialog->maximum() - 1));
        QCoreApplication::processEvents();
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    if (showProgress)
        dialog->setValue(dialog->maximum());
    if (!checkedChannels.isEmpty()) {
        call(m_host.setParametersPanelVisible, true);
        call(m_host.updateParametersTable);
    } else {
        call(m_host.clearParametersTable);
        call(m_host.setParametersPanelVisible, false);
    }
    call(m_host.updatePlotActionStates);
}
