#pragma once

#include "bindataloader.h"
#include "rebuildguard.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class PlotView;
class QProgressDialog;
class QWidget;

// What the rebuild needs of the window around the plot: the checked files, the measurement
// cache, the curve colours, the switches and the panels it shows or hides.
struct PlotRebuildHost
{
    std::function<QStringList()> checkedBinPaths;
    std::function<void(const QStringList &)> pruneBinLoadCache;
    std::function<BinDataLoader::Result(const QString &, const BinDataLoader::ProgressCallback &)> loadBinCached;
    std::function<QColor(const QString &)> binColor;
    std::function<QStringList()> checkedChannels;
    std::function<void(bool)> setAxisInfoVisible;
    std::function<void(bool)> setPlotAreaVisible;
    std::function<void()> updateParametersTable;
    std::function<void()> clearParametersTable;
    std::function<void(bool)> setParametersPanelVisible;
    std::function<void()> updatePlotActionStates;
    std::function<void(const QString &, int)> showStatusMessage;
    std::function<bool()> gridChecked;
    std::function<bool()> zeroLineChecked;
    std::function<bool()> targetLimitsChecked;
    std::function<bool()> curvesOverlappingChecked;
    QWidget *dialogParent = nullptr;
};

// Turns the checked measurement files into the curves and axes of the plot. The rebuild
// processes events behind its progress dialog; a rebuild asked for meanwhile runs once after it,
// and clears asked for meanwhile wait for its end.
class PlotRebuilder : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kProgressThresholdBytes = 8 * 1024 * 1024;
    static constexpr int kProgressDelayMs = 300;

    PlotRebuilder(PlotView *view, PlotRebuildHost host, QObject *parent = nullptr);

    void rebuild();
    // Runs fn now, or after the running rebuild.
    void runAfterRebuild(const QString &key, const std::function<void()> &fn);
    bool isRebuilding() const { return m_guard.isRunning(); }

    // The checked files the last rebuild was made from.
    QStringList shownPaths() const { return m_shownPaths; }

    // The dialog of the running rebuild, null when none runs.
    QProgressDialog *progressDialog() const { return m_dialog; }

private:
    void rebuildNow();

    QPointer<PlotView> m_view;
    PlotRebuildHost m_host;
    RebuildGuard m_guard;
    QPointer<QProgressDialog> m_dialog;
    QStringList m_shownPaths;
};
