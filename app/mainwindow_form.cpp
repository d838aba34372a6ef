#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char *const kArrowButtonStyle =
    "QToolButton {  background: #e2e2e2;  border: 1px solid #b8b8b8;  padding: 0px;}"
    "QToolButton:pressed {  background: #d2d2d2;}";

const char *const kVerticalScrollBarStyle =
    "QScrollBar:vertical { background: #efefef; width: 10px; margin: 0px; border: 1px solid #c8c8c8; }"
    "QScrollBar::handle:vertical { background: #b5b5b5; min-height: 18px; border: 1px solid #9a9a9a;"
    " border-radius: 2px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: #efefef; }";

const char *const kHorizontalScrollBarStyle =
    "QScrollBar:horizontal { background: #efefef; height: 10px; margin: 0px; border: 1px solid #c8c8c8; }"
    "QScrollBar::handle:horizontal { background: #b5b5b5; min-width: 18px; border: 1px solid #9a9a9a;"
    " border-radius: 2px; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: #efefef; }";

QToolButton *makeArrowButton(Qt::ArrowType arrow, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFixedSize(10, 10);
    button->setStyleSheet(QString::fromLatin1(kArrowButtonStyle));
    return button;
}

} // namespace

void setAxisInfoVisible(Ui::MainWindow *ui, bool visible)
{
    if (!ui)
        return;
    ui->dateLabelGraph->setVisible(visible);
    ui->stepTimeLabel->setVisible(visible);
    QWidget *strip = ui->dateLabelGraph->parentWidget();
    if (strip && strip->objectName() == QLatin1String("axisInfoWidget"))
        strip->setVisible(visible);
}

void MainWindow::setupUi()
{
    m_ui->setupUi(this);
    // The form format of this uic cannot express a demi-bold weight or the hinting preference.
    QFont menuFont = m_ui->menubar->font();
    menuFont.setWeight(QFont::DemiBold);
    menuFont.setStyleStrategy(QFont::PreferDefault);
    menuFont.setHintingPreference(QFont::PreferDefaultHinting);
    m_ui->menubar->setFont(menuFont);

    // The parameter table object drives measurementsTableView once the table subsystem lands.

    m_ui->menubar->setStyleSheet(Style::instance().menuBarStyle());
    setupSerialPortSelector();

    const QString panelStyle = Style::instance().panelStyle();
    m_ui->frameParameters->setStyleSheet(panelStyle);
    m_ui->parametersPanel->setStyleSheet(panelStyle);
    m_ui->projectTreeView->setStyleSheet(panelStyle);

    m_ui->projectTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->projectTreeView, &QWidget::customContextMenuRequested, this, &MainWindow::onProjectTreeContextMenu);

    setAxisInfoVisible(m_ui, false);

    m_ui->horizontalLayout_3->setAlignment(m_ui->parametersPanel, Qt::AlignLeft);
    m_ui->parametersPanel->hide();
    m_ui->parametersPanel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);

    setupPlotArea();

    for (QAction *action : {m_ui->actionGrid, m_ui->actionZero_line, m_ui->actionResolution,
                            m_ui->actionTarget_limits, m_ui->actionCurves_overlapping})
        action->setCheckable(true);
    loadDisplayActionSettings();
    // The plot view takes over the grid, zero line and target band states, and
    // updatePlotActionStates the enabled states, once the plot subsystem lands.
}

void MainWindow::setupPlotArea()
{
    QCustomPlot *plot = m_ui->widgetGraphicView;
    QFrame *frame = m_ui->frameParameters;
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_plotContainer = new QWidget(frame);
    m_plotContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *grid = new QGridLayout(m_plotContainer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);

    m_ui->verticalLayout->removeWidget(plot);
    m_ui->verticalLayout->removeItem(m_ui->horizontalLayout_2);
    grid->addWidget(plot, 0, 0);

    m_verticalScrollContainer = new QWidget(m_plotContainer);
    m_verticalScrollContainer->setFixedWidth(10);
    auto *column = new QVBoxLayout(m_verticalScrollContainer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scrollUpButton = makeArrowButton(Qt::UpArrow, m_verticalScrollContainer);
    m_verticalPlotScrollBar = new QScrollBar(Qt::Vertical, m_verticalScrollContainer);
    m_verticalPlotScrollBar->hide();
    m_verticalPlotScrollBar->setFixedWidth(10);
    m_verticalPlotScrollBar->setInvertedAppearance(true);
    m_verticalPlotScrollBar->setStyleSheet(QString::fromLatin1(kVerticalScrollBarStyle));
    m_scrollDownButton = makeArrowButton(Qt::DownArrow, m_verticalScrollContainer);
    column->addWidget(m_scrollUpButton);
    column->addWidget(m_verticalPlotScrollBar);
    column->addWidget(m_scrollDownButton);
    m_verticalScrollContainer->hide();
    grid->addWidget(m_verticalScrollContainer, 0, 1);

    m_horizontalScrollContainer = new QWidget(frame);
    auto *row = new QHBoxLayout(m_horizontalScrollContainer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_scrollLeftButton = makeArrowButton(Qt::LeftArrow, m_horizontalScrollContainer);
    m_horizontalPlotScrollBar = new QScrollBar(Qt::Horizontal, m_horizontalScrollContainer);
    m_horizontalPlotScrollBar->hide();
    m_horizontalPlotScrollBar->setFixedHeight(10);
    m_horizontalPlotScrollBar->setStyleSheet(QString::fromLatin1(kHorizontalScrollBarStyle));
    m_scrollRightButton = makeArrowButton(Qt::RightArrow, m_horizontalScrollContainer);
    m_scrollCorner = new QWidget(m_horizontalScrollContainer);
    m_scrollCorner->setFixedSize(10, 10);
    m_scrollCorner->setStyleSheet(QStringLiteral("background: #efefef; border: 1px solid #c8c8c8;"));
    m_scrollCorner->hide();
    row->addWidget(m_scrollLeftButton);
    row->addWidget(m_horizontalPlotScrollBar);
    row->addWidget(m_scrollRightButton);
    row->addWidget(m_scrollCorner);
    m_horizontalScrollContainer->hide();

    auto *axisInfoWidget = new QWidget(frame);
    axisInfoWidget->setObjectName(QStringLiteral("axisInfoWidget"));
    axisInfoWidget->setStyleSheet(QStringLiteral("background-color: white;"));
    auto *strip = new QHBoxLayout(axisInfoWidget);
    strip->setContentsMargins(6, 0, 6, 0);
    strip->setSpacing(7);
    m_ui->horizontalLayout_2->removeWidget(m_ui->dateLabelGraph);
    m_ui->horizontalLayout_2->removeWidget(m_ui->stepTimeLabel);
    strip->addWidget(m_ui->dateLabelGraph);
    strip->addWidget(m_ui->stepTimeLabel);
    axisInfoWidget->hide();

    m_ui->verticalLayout->insertWidget(0, m_plotContainer);
    m_ui->verticalLayout->addWidget(axisInfoWidget);
    m_ui->verticalLayout->addWidget(m_horizontalScrollContainer);

    m_ui->dateLabelGraph->setStyleSheet(QStringLiteral("padding-left: 6px;"));
    m_ui->stepTimeLabel->setStyleSheet(QStringLiteral("padding-right: 6px;"));

    setPlotAreaVisible(false);

    plot->setInteractions(QCP::iRangeDrag);
    plot->setSelectionRectMode(QCP::srmSelect);
    plot->setNoAntialiasingOnDrag(true);
    plot->setNotAntialiasedElements(QCP::aePlottables);
    plot->setAttribute(Qt::WA_MouseTracking);
    plot->installEventFilter(this);

    // The plot view (PlotView on this plot and stepTimeLabel, with the date label) is created
    // here once the plot subsystem lands, and with it the connections of afterReplot() to
    // updatePlotScrollBars and of both bars' valueChanged(int) to onHorizontalPlotScroll and
    // onVerticalPlotScroll.
    connect(m_scrollLeftButton, &QToolButton::clicked, this, [this] {
        m_horizontalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    });
    connect(m_scrollRightButton, &QToolButton::clicked, this, [this] {
        m_horizontalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    connect(m_scrollUpButton, &QToolButton::clicked, this, [this] {
        m_verticalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    connect(m_scrollDownButton, &QToolButton::clicked, this, [this] {
        m_verticalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    });
    connect(m_horizontalPlotScrollBar, &QScrollBar::sliderPressed, this,
            [this] { m_horizontalScrollDragging = true; });
    connect(m_verticalPlotScrollBar, &QScrollBar::sliderPressed, this,
            [this] { m_verticalScrollDragging = true; });
    // The release slots also refresh the scroll bars (updatePlotScrollBars) once the plot lands.
    connect(m_horizontalPlotScrollBar, &QScrollBar::sliderReleased, this,
            [this] { m_horizontalScrollDragging = false; });
    connect(m_verticalPlotScrollBar, &QScrollBar::sliderReleased, this,
            [this] { m_verticalScrollDragging = false; });

    m_horizontalPlotScrollBar->installEventFilter(this);
    m_verticalPlotScrollBar->installEventFilter(this);
}

void MainWindow::setPlotAreaVisible(bool visible)
{
    if (m_plotContainer)
        m_plotContainer->setVisible(visible);
    else if (m_ui)
        m_ui->widgetGraphicView->setVisible(visible);
    if (visible)
        return;
    for (QWidget *widget : {m_horizontalScrollContainer, m_verticalScrollContainer, m_scrollCorner}) {
        if (widget)
            widget->hide();
    }
}

void MainWindow::loadDisplayActionSettings()
{
    QSettings settings;
    m_ui->actionGrid->setChecked(settings.value(QStringLiteral("Display/Grid"), false).toBool());
    m_ui->actionZero_line->setChecked(settings.value(QStringLiteral("Display/ZeroLine"), true).toBool());
    m_ui->actionResolution->setChecked(settings.value(QStringLiteral("Display/Resolution"), false).toBool());
    m_ui->actionTarget_limits->setChecked(
        settings.value(QStringLiteral("Display/TargetLimits"), false).toBool());
    m_ui->actionCurves_overlapping->setChecked(
        settings.value(QStringLiteral("Display/CurvesOverlapping"), false).toBool());
}

void MainWindow::saveDisplayActionSettings()
{
    QSettings settings;
    settings.setValue(QStringLiteral("Display/Grid"), m_ui->actionGrid->isChecked());
    settings.setValue(QStringLiteral("Display/ZeroLine"), m_ui->actionZero_line->isChecked());
    settings.setValue(QStringLiteral("Display/Resolution"), m_ui->actionResolution->isChecked());
    settings.setValue(QStringLiteral("Display/TargetLimits"), m_ui->actionTarget_limits->isChecked());
    settings.setValue(QStringLiteral("Display/CurvesOverlapping"), m_ui->actionCurves_overlapping->isChecked());
}
