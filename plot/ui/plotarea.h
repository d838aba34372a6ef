#pragma once

#include "plotzoomsteps.h"

#include <QList>
#include <QObject>

#include <functional>

class PlotView;
class QCustomPlot;
class QLabel;
class QLayout;
class QScrollBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets around the plot: its container, the scroll bars with their arrow buttons, the
// axis-information strip under it, and the plot view that drives the plot widget.
class PlotArea : public QObject
{
    Q_OBJECT
public:
    // Rebuilds the plot column of the form: the plot moves into a container with the vertical
    // scroll column beside it, the two labels leave labelRow for the axis strip, and the
    // horizontal scroll row goes below. Everything starts hidden.
    PlotArea(QCustomPlot *plot, QLabel *dateLabel, QLabel *stepLabel, QVBoxLayout *column, QLayout *labelRow,
             QWidget *frame, QObject *parent);

    // Shows or hides the date and step labels and their strip when the date label sits in it.
    static void setAxisInfoVisible(QLabel *dateLabel, QLabel *stepLabel, bool visible);

    // Showing leaves the scroll rows to the scroll-bar update.
    void setPlotAreaVisible(bool visible);

    bool isPlotScrollBar(const QObject *object) const;
    // Installed on every plot scroll bar, the stacked ones as they are made.
    void setScrollBarEventFilter(QObject *filter);
    // Called after a scroll bar has moved the plot.
    void setActionStatesUpdate(std::function<void()> update) { m_updateActionStates = std::move(update); }
    void setZoomSteps(PlotZoomSteps steps) { m_zoomSteps = std::move(steps); }
    const PlotZoomSteps &zoomSteps() const { return m_zoomSteps; }

    // Visibility, range, page and value of every plot scroll bar from the zoomed and the base
    // ranges; runs after every replot.
    void updatePlotScrollBars();
    // Bar moved: the visible window follows without changing its size.
    void onHorizontalPlotScroll(int value);
    void onVerticalPlotScroll(int value);
    void onStackedVerticalPlotScroll(int axisIndex, int value);
    bool updatingPlotScroll() const { return m_updatingPlotScroll; }

    QCustomPlot *plot() const { return m_plot; }
    PlotView *plotView() const { return m_plotView; }
    QWidget *plotContainer() const { return m_plotContainer; }
    QWidget *verticalScrollContainer() const { return m_verticalScrollContainer; }
    QWidget *horizontalScrollContainer() const { return m_horizontalScrollContainer; }
    QWidget *scrollCorner() const { return m_scrollCorner; }
    QScrollBar *horizontalPlotScrollBar() const { return m_horizontalPlotScrollBar; }
    QScrollBar *verticalPlotScrollBar() const { return m_verticalPlotScrollBar; }
    const QList<QScrollBar *> &axisScrollBars() const { return m_axisScrollBars; }
    bool horizontalScrollDragging() const { return m_horizontalScrollDragging; }
    bool verticalScrollDragging() const { return m_verticalScrollDragging; }

private:
    void buildVerticalColumn();
    void buildHorizontalRow(QWidget *frame);
    QWidget *buildAxisInfoStrip(QWidget *frame, QLabel *dateLabel, QLabel *stepLabel, QLayout *labelRow);
    void configurePlot();
    void connectScrolling();
    void updateHorizontalBar(bool needed);
    void updateStackedBars(bool horizontal);
    void updateVerticalBar(bool needed, bool horizontal);
    QScrollBar *makeStackedBar();
    // Refreshes the axis helpers, replots and updates the action states.
    void finishScroll();

    QCustomPlot *m_plot = nullptr;
    PlotView *m_plotView = nullptr;

    QWidget *m_plotContainer = nullptr;
    QWidget *m_verticalScrollContainer = nullptr;
    QWidget *m_horizontalScrollContainer = nullptr;
    QWidget *m_scrollCorner = nullptr;
    QScrollBar *m_horizontalPlotScrollBar = nullptr;
    QScrollBar *m_verticalPlotScrollBar = nullptr;
    QToolButton *m_scrollLeftButton = nullptr;
    QToolButton *m_scrollRightButton = nullptr;
    QToolButton *m_scrollUpButton = nullptr;
    QToolButton *m_scrollDownButton = nullptr;
    // One vertical bar per stacked axis rect, made by the scroll-bar update.
    QList<QScrollBar *> m_axisScrollBars;

    bool m_horizontalScrollDragging = false;
    bool m_verticalScrollDragging = false;
    // Set while a scroll handler applies ranges: its replot must not recompute the bars.
    bool m_updatingPlotScroll = false;
    QObject *m_barEventFilter = nullptr;
    std::function<void()> m_updateActionStates;
    PlotZoomSteps m_zoomSteps;
};
