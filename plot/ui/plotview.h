#pragma once

#include <qcustomplot.h>

#include <QList>
#include <QObject>
#include <QPointer>

class QLabel;
class QMouseEvent;

// Drives the plot widget: the helper items on top of the curves, the base ranges a zoom reset
// returns to, the zoom histories, the grid, the zero lines and the target band. The curves, axes
// and axis rects themselves are built by the plot rebuild. Without a plot every operation does
// nothing and every query is empty.
class PlotView : public QObject
{
    Q_OBJECT
public:
    // The label argument is not used; the labels are handed over by setStepLabel and setDateLabel.
    PlotView(QCustomPlot *plot, QLabel *label, QObject *parent);
    ~PlotView() override;

    QCustomPlot *plot() const { return m_plot; }
    // The step label is filled at once, the date label at the next synchronisation.
    void setStepLabel(QLabel *label);
    void setDateLabel(QLabel *label) { m_dateLabel = label; }

    // Brings the key axes, the second bottom axis and the labels up to date with the visible
    // range; true when something visible changed that needs another replot.
    bool syncAxisHelpers();
    bool refreshAxisHelpers() { return syncAxisHelpers(); }
    // The minutes or the midnights of short and medium spans on a second bottom axis, single
    // axis rect only.
    void updateBottomTimeAxis(double lower, double upper);
    void updateStepLabel();
    void updateDateLabel(double lower, double upper);
    QCPAxis *bottomDateAxis() const { return m_bottomDateAxis; }
    int followUpReplots() const { return m_followUpReplots; }
    QLabel *stepLabel() const { return m_stepLabel; }
    QLabel *dateLabel() const { return m_dateLabel; }

    // Per value axis its unit (shown as "[unit]" above it) and the colours of its curves (hatched
    // swatches beside it); missing entries count as empty. Replots queued.
    void setAxisDecorations(const QList<QCPAxis *> &axes, const QList<QString> &units,
                            const QList<QList<QColor>> &colours);
    QList<QCPItemText *> axisUnitLabels() const { return m_axisUnitLabels; }
    QList<QList<QCPItemRect *>> axisSwatches() const { return m_axisSwatches; }
    QList<QCPItemText *> overlayTickLabels() const { return m_overlayTickLabels; }
    QList<QCPAxis *> decoratedAxes() const;

    bool hasGraphs() const;
    // Per axis rect its first bottom axis, else its first top axis; visibility is not checked.
    QList<QCPAxis *> visibleKeyAxes() const;
    // Per axis rect its visible left and then right axes.
    QList<QCPAxis *> visibleValueAxes() const;
    QList<QCPRange> visibleValueAxisRanges() const;
    QList<QCPRange> currentValueAxisRanges() const { return visibleValueAxisRanges(); }
    bool hasMultipleValueAxes() const;
    QCPRange currentXRange() const;
    QCPRange currentYRange() const;
    // The first visible value axis of the rect, else its first left axis (maybe null).
    QCPAxis *valueAxisForRect(QCPAxisRect *rect) const;
    // Range setters do not replot; their callers replot once after a batch.
    void applyKeyAxisRange(const QCPRange &range);
    void applyValueAxisRanges(const QList<QCPRange> &ranges);

    void setBaseRanges(const QCPRange &key, const QCPRange &value);
    void setBaseValueAxisRanges(const QList<QCPRange> &ranges) { m_valueAxisBases = ranges; }
    void setZoomed(bool zoomed) { m_zoomed = zoomed; }
    bool isZoomed() const { return m_zoomed; }
    bool hasBaseRanges() const { return m_baseValid; }
    QCPRange baseKeyRange() const { return m_keyBase; }
    QCPRange baseValueRange() const { return m_valueBase; }
    QList<QCPRange> baseValueAxisRanges() const { return m_valueAxisBases; }
    bool canZoomOut() const;

    QList<QCPRange> keyHistory() const { return m_keyZoomHistory; }
    QList<QCPRange> valueHistory() const { return m_valueZoomHistory; }
    void setHistories(const QList<QCPRange> &key, const QList<QCPRange> &value);

    QCPItemRect *zoomPreviewItem() const { return m_zoomPreview; }

    // The menu's zoom steps; each ends with the helpers synchronised and one replot.
    void zoomInStep();
    void zoomOutStep();
    void restoreBaseZoom();
    // 0 rectangle inside the rect (also above it, in its corners or without a rect), 1 below the
    // rect (key axis only), 2 beside it (value axes only).
    int classifyZoomMode(QCPAxisRect *rect, const QPoint &pos) const;
    // Moves the marked rectangle of an axis drag to the pointer.
    void updateAxisDragPreview(const QPoint &pos);
    // A marked rectangle waits for the right button.
    bool isZoomPending() const { return m_zoomPending; }
    QRect previewPixelRect() const { return m_previewPixelRect; }
    QList<QList<QCPRange>> valueAxesHistory() const { return m_valueAxesZoomHistory; }

    // Follow the pointer: the crosshair with its read-out, and the step piece under it.
    void updateCrosshair(const QPoint &pos);
    void updateHoveredSegment(const QPoint &pos);
    // Hides the crosshair, its read-out and the hover mark (the pointer left the plot).
    void hidePointerItems();
    // The layer of the crosshair and the hover mark, QCustomPlot's buffered overlay, redrawn
    // alone on a mouse move.
    static constexpr const char *kPointerLayer = "overlay";

    // Empties the plot down to one axis rect with at most one left and one right axis; the
    // helper items stay, hidden, for reuse.
    void clearAll();
    // keyAxesOnly: only the grids of bottom and top axes; never a sub-grid.
    void setGridVisible(bool visible, bool keyAxesOnly);
    // Replots only when a zero line changed.
    void setZeroLineVisible(bool visible);
    // No replot; the caller replots.
    void setTargetLimitsVisible(bool visible);
    // Places and shows the band when it can be placed; otherwise hides it where it is.
    void setTargetLimitsBand(QCPAxis *valueAxis, double x0, double x1, double low, double high, bool show);

    // The helper items, for the parts of the view that move them.
    QCPItemStraightLine *crosshairHLine() const { return m_crosshairHLine; }
    QCPItemStraightLine *crosshairVLine() const { return m_crosshairVLine; }
    QCPItemText *crosshairLabel() const { return m_crosshairLabel; }
    QCPItemLine *hoverLine() const { return m_hoverLine; }
    QCPItemRect *targetBand() const { return m_targetBand; }

public Q_SLOTS:
    // Zoom, crosshair and axis helpers land here with their own changes.
    void handleMousePress(QMouseEvent *ev);
    void handleMouseMove(QMouseEvent *ev);
    void handleMouseRelease(QMouseEvent *ev);
    void handleAfterReplot();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createHelperItems();
    void replotPointerLayer();
    bool isKeptItem(QCPAbstractItem *item) const;
    void resetHelperItems(QCPAxisRect *rect);
    void resetLayout(QCPAxisRect *first);
    // Steps of the synchronisation; true when something visible changed.
    bool formatValueAxes(QCPAxisRect *rect);
    bool layoutAxisDecorations();
    void pressForZoom(QMouseEvent *ev);
    void releaseLeft(QMouseEvent *ev);
    void applyMarkedZoom();
    void stepBack();
    void clearMarkedState();
    void removeZoomPreview();
    QCPItemRect *newZoomPreview();

    QCustomPlot *m_plot = nullptr;
    QCPItemStraightLine *m_crosshairHLine = nullptr;
    QCPItemStraightLine *m_crosshairVLine = nullptr;
    QCPItemText *m_crosshairLabel = nullptr;
    QCPItemLine *m_hoverLine = nullptr;
    QCPItemRect *m_targetBand = nullptr;
    QList<QCPItemText *> m_axisUnitLabels;
    QList<QList<QCPItemRect *>> m_axisSwatches;
    QList<QCPItemText *> m_overlayTickLabels;
    QList<QPointer<QCPAxis>> m_decoratedAxes;
    QPointer<QCPAxisRect> m_pressedAxisRect;
    QPointer<QCPAxis> m_pressedKeyAxis;
    QPointer<QCPAxis> m_pressedValueAxis;
    int m_zoomMode = 0;
    bool m_axisDragActive = false;
    QPoint m_pressPos;
    QCPItemRect *m_zoomPreview = nullptr;
    bool m_zoomPending = false;
    double m_previewKeyLower = 0.0;
    double m_previewKeyUpper = 0.0;
    QRect m_previewPixelRect;
    QList<QCPRange> m_keyZoomHistory;
    QList<QCPRange> m_valueZoomHistory;
    QList<QList<QCPRange>> m_valueAxesZoomHistory;
    bool m_zoomed = false;
    bool m_baseValid = false;
    QCPAxis *m_bottomDateAxis = nullptr;
    QCPRange m_keyBase;
    QCPRange m_valueBase;
    QList<QCPRange> m_valueAxisBases;
    QLabel *m_stepLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    int m_followUpReplots = 0;
    bool m_pointerReplotPending = false;
};
