/*
 * Collects counts from the project tree and the plot, lets the plot library's rules turn them into
 * action states, and applies those to the form's actions. User input takes the opposite path: a
 * toggle changes the plot view or triggers a rebuild and then saves the settings, and a zoom step
 * runs and then refreshes the states. Printing and copying take the checked measurements as their
 * input. Gathering and applying are separate steps so that the tree code can gather inside its own
 * single read of the checks.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appendcandidates.h"
#include "measurementclipboard.h"
#include "plotactionrules.h"
#include "plotarea.h"
#include "plotprinter.h"
#include "plotview.h"
#include "projecttreemanager.h"
#include "prompts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>

// The actions around the plot: their enabled and checked states, the display toggles, the zoom
// actions and the scroll bars. The rules live in the plot library; the window supplies the
// counts of its tree.

bool MainWindow::hasAppendCandidates(const QList<QString> &paths) const
{
    // The leading colons are needed: without them the member would find its own name and call
    // itself forever.
    return ::hasAppendCandidates(paths);
}

// Bundles the form's actions as plain pointers on each call. The form keeps owning them, so the
// bundle must not outlive it.
PlotActions MainWindow::plotActions() const
{
    PlotActions actions;
    actions.print = m_ui->actionPrint;
    actions.copy = m_ui->actionCopy;
    actions.copyAll = m_ui->actionCopy_all_measurements;
    actions.copyMarked = m_ui->actionCopy_marked_measurements;
    actions.append = m_ui->actionAppend;
    actions.grid = m_ui->actionGrid;
    actions.zeroLine = m_ui->actionZero_line;
    actions.resolution = m_ui->actionResolution;
    actions.targetLimits = m_ui->actionTarget_limits;
    actions.curvesOverlapping = m_ui->actionCurves_overlapping;
    actions.zoomIn = m_ui->actionZoom_in;
    actions.zoomOut = m_ui->actionZoom_out;
    actions.zoomBasic = m_ui->actionZoom_basic_setting;
    return actions;
}

void MainWindow::updatePlotActionStates()
{
    if (!m_ui)
        return;
    applyPlotActionStates(plotActionInputs());
}

PlotActionRules::Inputs MainWindow::plotActionInputs() const
{
    // The checked files are asked for twice below: one walk of the tree serves both.
    const ProjectTreeManager::ChecksReadOnce once(m_projectTreeManager);
    PlotView *view = plotView();
    PlotActionRules::Inputs in;
    in.checkedFiles = int(checkedBinPaths().size());
    // A hidden plot counts as having no graphs, even if the view still holds curves. Code that
    // hides the plot should therefore refresh the action states afterwards.
    in.hasGraphs = m_ui->widgetGraphicView && view && m_ui->widgetGraphicView->isVisible() && view->hasGraphs();
    in.canZoomOut = view && view->canZoomOut();
    in.hasBaseRanges = view && view->hasBaseRanges();
    // Without a tree manager the fields set in this block keep their default values.
    if (m_projectTreeManager) {
        in.hasTreeManager = true;
        const QStringList marked = markedMeasurementBinPaths();
        in.anyMeasurementFile = m_projectTreeManager->hasAnyBinFile();
        in.anyMarkedMeasurement = !marked.isEmpty();
        in.appendCandidates = hasAppendCandidates(marked);
        // The marked measurements are tried first because they are already at hand. The walk over
        // the tree follows only when they give no candidates and the tree has measurement files at
        // all.
        if (!in.appendCandidates && in.anyMeasurementFile) {
            // The tree's files until the first two of one folder, not all of them.
            AppendCandidateFinder finder;
            m_projectTreeManager->forEachBinFile([&](const QString &path) {
                in.appendCandidates = finder.add(path);
                // Returning false stops the walk. For files a/1, b/1, a/2 it ends at the third,
                // the second one from folder a.
                return !in.appendCandidates;
            });
        }
    }
    return in;
}

void MainWindow::applyPlotActionStates(const PlotActionRules::Inputs &inputs)
{
    // The settings are written only when apply() reports true, not at each refresh.
    if (plotActions().apply(PlotActionRules::plotActionStates(inputs)))
        saveDisplayActionSettings();
}

void MainWindow::connectPlotActions()
{
    // Every display toggle ends by saving all five states.
    connect(m_ui->actionGrid, &QAction::toggled, this, [this](bool checked) {
        // The second argument tells the view whether more than one measurement is checked.
        if (PlotView *view = plotView())
            view->setGridVisible(checked, checkedBinPaths().size() > 1);
    });
    connect(m_ui->actionZero_line, &QAction::toggled, this, [this](bool checked) {
        if (PlotView *view = plotView())
            view->setZeroLineVisible(checked);
    });
    connect(m_ui->actionTarget_limits, &QAction::toggled, this, [this](bool checked) {
        if (PlotView *view = plotView())
            view->setTargetLimitsVisible(checked);
        // Hiding or showing the limits is followed by an explicit replot here, which the grid and
        // zero line slots do not ask for.
        if (m_ui->widgetGraphicView)
            m_ui->widgetGraphicView->replot(QCustomPlot::rpRefreshHint);
    });
    // Checked, several curves are stacked one axis rect each.
    connect(m_ui->actionCurves_overlapping, &QAction::toggled, this, [this] {
        // Stacking makes no difference to a single curve, so the costly rebuild is left for two or
        // more checked measurements.
        if (checkedBinPaths().size() > 1)
            rebuildCheckedBinPlots();
        updatePlotActionStates();
    });
    // Connected after the slots above. Qt calls slots in the order of their connection, so the
    // save comes after the toggle has taken effect.
    for (QAction *action : {m_ui->actionGrid, m_ui->actionZero_line, m_ui->actionResolution,
                            m_ui->actionTarget_limits, m_ui->actionCurves_overlapping})
        connect(action, &QAction::toggled, this, [this] { saveDisplayActionSettings(); });

    connect(m_ui->actionZoom_in, &QAction::triggered, this, &MainWindow::onZoomInTriggered);
    connect(m_ui->actionZoom_out, &QAction::triggered, this, &MainWindow::onZoomOutTriggered);
    connect(m_ui->actionZoom_basic_setting, &QAction::triggered, this, &MainWindow::onZoomBasicSettingTriggered);
    connect(m_ui->actionPrint, &QAction::triggered, this, &MainWindow::printCurrentPlot);
    connect(m_ui->actionCopy, &QAction::triggered, this, &MainWindow::onCopy);
}

namespace {

// A zoom step may be unset, and calling an empty std::function would throw.
void runStep(const std::function<void()> &step)
{
    if (step)
        step();
}

} // namespace

void MainWindow::onZoomInTriggered()
{
    // The plot area is used without a test of its own, so a non-null plotView() has to imply that
    // it exists. The other two zoom slots rely on the same rule.
    if (plotView())
        runStep(m_plotArea->zoomSteps().zoomIn);
    // Refreshed after the step, because a zoom can change whether zooming out is possible.
    updatePlotActionStates();
}

void MainWindow::onZoomOutTriggered()
{
    if (plotView())
        runStep(m_plotArea->zoomSteps().zoomOut);
    updatePlotActionStates();
}

void MainWindow::onZoomBasicSettingTriggered()
{
    if (plotView())
        runStep(m_plotArea->zoomSteps().restoreBase);
    updatePlotActionStates();
}

void MainWindow::updatePlotScrollBars()
{
    // This member and the three scroll handlers below do nothing while there is no plot area.
    if (m_plotArea)
        m_plotArea->updatePlotScrollBars();
}

void MainWindow::onHorizontalPlotScroll(int value)
{
    if (m_plotArea)
        m_plotArea->onHorizontalPlotScroll(value);
}

void MainWindow::onVerticalPlotScroll(int value)
{
    if (m_plotArea)
        m_plotArea->onVerticalPlotScroll(value);
}

void MainWindow::onStackedVerticalPlotScroll(int axisIndex, int value)
{
    if (m_plotArea)
        m_plotArea->onStackedVerticalPlotScroll(axisIndex, value);
}

void MainWindow::printCurrentPlot()
{
    PlotView *view = plotView();
    // With nothing to print the user is not even shown the print dialog.
    if (!view || !view->hasGraphs())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // With full page off, Qt places the painter's origin at the printable area, so the margins are
    // respected.
    printer.setFullPage(false);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print graph"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    printPlotTo(printer);
}

void MainWindow::printPlotTo(QPrinter &printer)
{
    PlotView *view = plotView();
    // Checked again because this function can be called with a printer directly, and because the
    // plot may have changed while the print dialog ran its event loop.
    if (!view || !view->hasGraphs())
        return;
    QList<PrintCurveInfo> rows;
    // The rows follow the order of the checked measurements, each with the colour its tree item
    // carries.
    for (const QString &path : checkedBinPaths())
        rows << printCurveInfoForBin(path, getBinColor(path));
    // A label that does not exist is printed as empty text.
    const QString date = m_ui->dateLabelGraph ? m_ui->dateLabelGraph->text() : QString();
    const QString step = m_ui->stepTimeLabel ? m_ui->stepTimeLabel->text() : QString();
    PlotPrinter::printPage(printer, m_ui->widgetGraphicView, view, rows, date, step);
}

void MainWindow::onCopy()
{
    // The clipboard is passed as a function, so it is fetched only if and when the copying code
    // asks for it.
    copyMeasurementToClipboard(checkedBinPaths(), *prompts(), [] { return QGuiApplication::clipboard(); });
}
