/*
 * Builds the window from its form and brings styles, plot area and display actions to their
 * starting state. setupUi fixes the order: first the form's widgets, then the plot area, then the
 * saved display settings, whose check states are passed on to the plot view. The plot view comes
 * from m_plotArea and is null until setupPlotArea has run. Loading and saving the settings share
 * the same set of actions from displayActions.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "plotarea.h"
#include "plotview.h"
#include "style.h"

#include <QHeaderView>
#include <QLabel>

void setAxisInfoVisible(Ui::MainWindow *ui, bool visible)
{
    if (ui)
        PlotArea::setAxisInfoVisible(ui->dateLabelGraph, ui->stepTimeLabel, visible);
}

void MainWindow::setupUi()
{
    // Creates the widgets and actions that all later steps use, so it has to come first.
    m_ui->setupUi(this);
    // The form format of this uic cannot express a demi-bold weight or the hinting preference.
    QFont menuFont = m_ui->menubar->font();
    menuFont.setWeight(QFont::DemiBold);
    menuFont.setStyleStrategy(QFont::PreferDefault);
    menuFont.setHintingPreference(QFont::PreferDefaultHinting);
    m_ui->menubar->setFont(menuFont);

    setupParametersTable();

    m_ui->menubar->setStyleSheet(Style::instance().menuBarStyle());
    setupSerialPortSelector();

    const QString panelStyle = Style::instance().panelStyle();
    m_ui->frameParameters->setStyleSheet(panelStyle);
    m_ui->parametersPanel->setStyleSheet(panelStyle);
    m_ui->projectTreeView->setStyleSheet(panelStyle);

    // Without this policy the tree would not emit customContextMenuRequested, and the handler
    // connected below would stay silent.
    m_ui->projectTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Long names widen the column and the tree scrolls sideways instead of cutting them: the
    // column follows its contents once the window is shown (showEvent).
    m_ui->projectTreeView->header()->setStretchLastSection(false);
    m_ui->projectTreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_ui->projectTreeView, &QWidget::customContextMenuRequested, this, &MainWindow::onProjectTreeContextMenu);

    setAxisInfoVisible(m_ui, false);

    m_ui->horizontalLayout_3->setAlignment(m_ui->parametersPanel, Qt::AlignLeft);
    m_ui->parametersPanel->hide();
    m_ui->parametersPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    setupPlotArea();

    // Only a checkable action has a usable check state, so this precedes loading the saved
    // settings.
    for (QAction *action : {m_ui->actionGrid, m_ui->actionZero_line, m_ui->actionResolution,
                            m_ui->actionTarget_limits, m_ui->actionCurves_overlapping})
        action->setCheckable(true);
    loadDisplayActionSettings();
    // The tree is not loaded yet, so no file counts as checked here.
    plotView()->setGridVisible(m_ui->actionGrid->isChecked(), checkedBinPaths().size() > 1);
    plotView()->setZeroLineVisible(m_ui->actionZero_line->isChecked());
    plotView()->setTargetLimitsVisible(m_ui->actionTarget_limits->isChecked());
    updatePlotActionStates();
}

// Must run before setupUi passes the display settings on, since it creates the plot area that
// supplies the view.
void MainWindow::setupPlotArea()
{
    m_plotArea = new PlotArea(m_ui->widgetGraphicView, m_ui->dateLabelGraph, m_ui->stepTimeLabel, m_ui->verticalLayout,
                              m_ui->horizontalLayout_2, m_ui->frameParameters, this);
    m_ui->widgetGraphicView->installEventFilter(this);
    m_plotArea->setScrollBarEventFilter(this);
    m_plotArea->setActionStatesUpdate([this] { updatePlotActionStates(); });
    PlotView *view = m_plotArea->plotView();
    // The zoom steps hold the view as a plain pointer, so they are valid only as long as that view
    // exists.
    m_plotArea->setZoomSteps({[view] { view->zoomInStep(); }, [view] { view->zoomOutStep(); },
                              [view] { view->restoreBaseZoom(); }});
    createPlotRebuilder();
}

PlotView *MainWindow::plotView() const
{
    return m_plotArea ? m_plotArea->plotView() : nullptr;
}

// Before the plot area exists, the form's graphic widget is shown or hidden directly.
void MainWindow::setPlotAreaVisible(bool visible)
{
    if (m_plotArea)
        m_plotArea->setPlotAreaVisible(visible);
    else if (m_ui)
        m_ui->widgetGraphicView->setVisible(visible);
}

DisplayActions MainWindow::displayActions() const
{
    return {m_ui->actionGrid, m_ui->actionZero_line, m_ui->actionResolution, m_ui->actionTarget_limits,
            m_ui->actionCurves_overlapping};
}

void MainWindow::loadDisplayActionSettings()
{
    // The returned object is temporary but holds pointers, so setting its state changes the
    // window's own actions.
    displayActions().setState(DisplaySettings::load());
}

void MainWindow::saveDisplayActionSettings()
{
    displayActions().state().save();
}
