/*
 * Builds the widgets around the plot and wires the scroll bars to it. The constructor moves the
 * given plot and labels into new containers, hides them, creates the PlotView and connects the
 * signals last. Afterwards control runs in a circle: an arrow button steps a bar, the bar's
 * valueChanged calls a scroll handler, and every replot calls updatePlotScrollBars, which brings
 * the bars back in line. Stacked bars are made on demand and get the same event filter as the two
 * fixed ones.
 */
#include "plotarea.h"

#include "plotview.h"

#include <qcustomplot.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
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

const char *const kAxisInfoName = "axisInfoWidget";

// Auto-repeat makes a held button keep emitting clicked, so the plot goes on scrolling. The 10
// pixel size matches the thickness of the bars.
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

// The plot, both labels, column and labelRow are used unchecked and must exist. The order matters:
// the plot container is the parent of the vertical column, and the labels must be in the strip
// before anything shows or hides them.
PlotArea::PlotArea(QCustomPlot *plot, QLabel *dateLabel, QLabel *stepLabel, QVBoxLayout *column,
                   QLayout *labelRow, QWidget *frame, QObject *parent)
    : QObject(parent)
    , m_plot(plot)
{
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_plotContainer = new QWidget(frame);
    m_plotContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *grid = new QGridLayout(m_plotContainer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    // No stretch for the scroll column: it keeps its fixed width and the plot takes the rest.
    grid->setColumnStretch(1, 0);

    // The label row stays empty and out of the column from now on.
    column->removeWidget(plot);
    // removeItem takes the row out without deleting it, and buildAxisInfoStrip still needs it to
    // release the labels.
    column->removeItem(labelRow);
    grid->addWidget(plot, 0, 0);

    buildVerticalColumn();
    grid->addWidget(m_verticalScrollContainer, 0, 1);
    buildHorizontalRow(frame);
    QWidget *strip = buildAxisInfoStrip(frame, dateLabel, stepLabel, labelRow);

    // The container goes to the top and the other two to the end, so anything else the form has in
    // this column stays between them.
    column->insertWidget(0, m_plotContainer);
    column->addWidget(strip);
    column->addWidget(m_horizontalScrollContainer);

    dateLabel->setStyleSheet(QStringLiteral("padding-left: 6px;"));
    stepLabel->setStyleSheet(QStringLiteral("padding-right: 6px;"));

    // Hides the container and the scroll widgets before the first show, so no empty plot appears.
    setPlotAreaVisible(false);
    configurePlot();
    // The view lives as long as the window that holds the area.
    m_plotView = new PlotView(plot, stepLabel, parent ? parent : this);
    m_plotView->setStepLabel(stepLabel);
    m_plotView->setDateLabel(dateLabel);
    // Connected last, so no handler can run before the bars and the view exist.
    connectScrolling();
}

void PlotArea::buildVerticalColumn()
{
    m_verticalScrollContainer = new QWidget(m_plotContainer);
    m_verticalScrollContainer->setFixedWidth(10);
    auto *column = new QVBoxLayout(m_verticalScrollContainer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scrollUpButton = makeArrowButton(Qt::UpArrow, m_verticalScrollContainer);
    m_verticalPlotScrollBar = new QScrollBar(Qt::Vertical, m_verticalScrollContainer);
    // The bar is hidden by itself as well as through its container, so showing the container alone
    // does not reveal it.
    m_verticalPlotScrollBar->hide();
    m_verticalPlotScrollBar->setFixedWidth(10);
    // A plain vertical bar has its minimum at the top. Inverted, larger values lie higher, as on
    // an upright value axis.
    m_verticalPlotScrollBar->setInvertedAppearance(true);
    m_verticalPlotScrollBar->setStyleSheet(QString::fromLatin1(kVerticalScrollBarStyle));
    m_scrollDownButton = makeArrowButton(Qt::DownArrow, m_verticalScrollContainer);
    column->addWidget(m_scrollUpButton);
    column->addWidget(m_verticalPlotScrollBar);
    column->addWidget(m_scrollDownButton);
    m_verticalScrollContainer->hide();
}

void PlotArea::buildHorizontalRow(QWidget *frame)
{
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
    // A square as wide as the vertical column, at the right end of the row, which fills the corner
    // where the two meet.
    m_scrollCorner = new QWidget(m_horizontalScrollContainer);
    m_scrollCorner->setFixedSize(10, 10);
    m_scrollCorner->setStyleSheet(QStringLiteral("background: #efefef; border: 1px solid #c8c8c8;"));
    m_scrollCorner->hide();
    row->addWidget(m_scrollLeftButton);
    row->addWidget(m_horizontalPlotScrollBar);
    row->addWidget(m_scrollRightButton);
    row->addWidget(m_scrollCorner);
    m_horizontalScrollContainer->hide();
}

QWidget *PlotArea::buildAxisInfoStrip(QWidget *frame, QLabel *dateLabel, QLabel *stepLabel, QLayout *labelRow)
{
    auto *strip = new QWidget(frame);
    // setAxisInfoVisible is static and recognises the strip by this name, so both must use the
    // same constant.
    strip->setObjectName(QLatin1String(kAxisInfoName));
    strip->setStyleSheet(QStringLiteral("background-color: white;"));
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(7);
    // The labels leave their old layout first; adding them to the new one makes the strip their
    // parent, which setAxisInfoVisible relies on.
    labelRow->removeWidget(dateLabel);
    labelRow->removeWidget(stepLabel);
    layout->addWidget(dateLabel);
    layout->addWidget(stepLabel);
    strip->hide();
    return strip;
}

void PlotArea::configurePlot()
{
    m_plot->setInteractions(QCP::iRangeDrag);
    m_plot->setSelectionRectMode(QCP::srmSelect);
    m_plot->setNoAntialiasingOnDrag(true);
    // Curves are drawn without antialiasing at rest too, not just while dragging, which keeps long
    // ones quick to draw.
    m_plot->setNotAntialiasedElements(QCP::aePlottables);
    // Mouse moves reach the plot even with no button pressed.
    m_plot->setAttribute(Qt::WA_MouseTracking);
}

void PlotArea::connectScrolling()
{
    // The buttons go through the bar instead of the axis, so a click takes the same valueChanged
    // path as the handle and stops at the ends of the bar's range.
    connect(m_scrollLeftButton, &QToolButton::clicked, this,
            [this] { m_horizontalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    connect(m_scrollRightButton, &QToolButton::clicked, this,
            [this] { m_horizontalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    // Inverted appearance: a forward step moves the handle up.
    connect(m_scrollUpButton, &QToolButton::clicked, this,
            [this] { m_verticalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
    connect(m_scrollDownButton, &QToolButton::clicked, this,
            [this] { m_verticalPlotScrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub); });
    // The flags last from press to release of the handle; arrow buttons do not set them.
    connect(m_horizontalPlotScrollBar, &QScrollBar::sliderPressed, this,
            [this] { m_horizontalScrollDragging = true; });
    connect(m_verticalPlotScrollBar, &QScrollBar::sliderPressed, this, [this] { m_verticalScrollDragging = true; });
    connect(m_horizontalPlotScrollBar, &QScrollBar::sliderReleased, this, [this] {
        // Cleared before the update, so that the update already sees the drag as finished.
        m_horizontalScrollDragging = false;
        updatePlotScrollBars();
    });
    connect(m_verticalPlotScrollBar, &QScrollBar::sliderReleased, this, [this] {
        m_verticalScrollDragging = false;
        updatePlotScrollBars();
    });
    // valueChanged also fires when code sets a new value, not only when the user moves the bar.
    connect(m_horizontalPlotScrollBar, &QScrollBar::valueChanged, this, &PlotArea::onHorizontalPlotScroll);
    connect(m_verticalPlotScrollBar, &QScrollBar::valueChanged, this, &PlotArea::onVerticalPlotScroll);
    // This closes the circle from bar to replot and back; m_updatingPlotScroll marks the replots
    // that a scroll handler causes.
    connect(m_plot, &QCustomPlot::afterReplot, this, &PlotArea::updatePlotScrollBars);
}

void PlotArea::setAxisInfoVisible(QLabel *dateLabel, QLabel *stepLabel, bool visible)
{
    if (dateLabel) {
        // The strip is found through the label's parent. If the label sits in some other widget,
        // the name does not match and that widget is left alone.
        QWidget *strip = dateLabel->parentWidget();
        if (strip && strip->objectName() == QLatin1String(kAxisInfoName))
            strip->setVisible(visible);
        dateLabel->setVisible(visible);
    }
    if (stepLabel)
        stepLabel->setVisible(visible);
}

void PlotArea::setPlotAreaVisible(bool visible)
{
    if (m_plotContainer)
        m_plotContainer->setVisible(visible);
    else if (m_plot)
        m_plot->setVisible(visible);
    // The scroll widgets stay as they are on showing, because whether they are needed depends on
    // the zoom. The axis strip is not touched here either way.
    if (visible)
        return;
    // The corner lies inside the horizontal row but is hidden separately, so it does not come back
    // together with the row.
    for (QWidget *widget : {m_horizontalScrollContainer, m_verticalScrollContainer, m_scrollCorner}) {
        if (widget)
            widget->hide();
    }
}

// Makes a hidden bar that looks like the fixed vertical one. It is neither added to a layout nor
// to m_axisScrollBars here; both are left to the caller.
QScrollBar *PlotArea::makeStackedBar()
{
    auto *bar = new QScrollBar(Qt::Vertical, m_verticalScrollContainer);
    bar->hide();
    bar->setFixedWidth(10);
    bar->setInvertedAppearance(true);
    bar->setStyleSheet(QString::fromLatin1(kVerticalScrollBarStyle));
    // Bars made after setScrollBarEventFilter get the filter here, the earlier ones there.
    if (m_barEventFilter)
        bar->installEventFilter(m_barEventFilter);
    // The axis index is read from the property at each signal, so a bar can be given another axis
    // without reconnecting. While the property is unset the index reads as 0, so it has to be set
    // before the value first changes.
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { onStackedVerticalPlotScroll(bar->property("axisIndex").toInt(), value); });
    return bar;
}

void PlotArea::setScrollBarEventFilter(QObject *filter)
{
    // Stored even when null: bars made later then get no filter, while existing ones keep theirs.
    m_barEventFilter = filter;
    if (!filter)
        return;
    m_horizontalPlotScrollBar->installEventFilter(filter);
    m_verticalPlotScrollBar->installEventFilter(filter);
    for (QScrollBar *bar : std::as_const(m_axisScrollBars))
        bar->installEventFilter(filter);
}

// Compares addresses only, so an event filter can pass in whatever object it receives, including
// null.
bool PlotArea::isPlotScrollBar(const QObject *object) const
{
    if (!object)
        return false;
    if (object == m_horizontalPlotScrollBar || object == m_verticalPlotScrollBar)
        return true;
    for (const QScrollBar *bar : m_axisScrollBars) {
        if (bar == object)
            return true;
    }
    return false;
}
