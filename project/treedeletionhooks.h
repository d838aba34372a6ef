#pragma once

#include <QString>

#include <functional>

// What a deletion run needs from the main window and the subsystems above the tree.
struct TreeDeletionHooks
{
    // Drops the measurement-cache entries of a .bin file (memory entry and cache file).
    std::function<void(const QString &binPath)> invalidateBinCache;
    // Writes the operation marker with the run's progress (may be rate-limited).
    std::function<void(const QString &operation, const QString &details, int processed, int total)> markerProgress;
    // The run has ended: the marker goes.
    std::function<void()> markerFinished;
    // Clears the parameter table and the plot and hides their panels.
    std::function<void()> clearViews;
    // Reloads the whole project tree.
    std::function<void()> reloadTree;
};
