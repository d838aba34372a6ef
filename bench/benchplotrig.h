#pragma once

// The fixture of the plot benchmarks: a shown plot, its view and a rebuilder whose one checked
// file is held in memory, as on a cache hit.

#include "bindataloader.h"
#include "plotrebuilder.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct BenchPlotRig
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Data - 01-01-2025_00-00-00.bin"));
    BinDataLoader::Result result;
    QCustomPlot plot;
    PlotView view{&plot, nullptr, nullptr};
    std::unique_ptr<PlotRebuilder> rebuilder;

    // beforeShow sets the plot up further before it is shown.
    explicit BenchPlotRig(BinDataLoader::Result r, const std::function<void(QCustomPlot &)> &beforeShow = {})
        : result(std::move(r))
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        plot.resize(1200, 700);
        if (beforeShow)
            beforeShow(plot);
        plot.show();
        PlotRebuildHost host;
        host.checkedBinPaths = [this] { return QStringList{path}; };
        host.loadBinCached = [this](const QString &, const BinDataLoader::ProgressCallback &progress) {
            if (progress)
                progress(100, QStringLiteral("Measurement loaded."));
            return result;
        };
        host.zeroLineChecked = [] { return true; };
        rebuilder = std::make_unique<PlotRebuilder>(&view, host);
    }
};
