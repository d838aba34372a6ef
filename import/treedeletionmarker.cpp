/*
 * Ties the two marker hooks of a deletion run to one shared OperationMarkerThrottle, which lives
 * from the first progress call until the run finishes.
 */
#include "treedeletionmarker.h"

#include "operationmarker.h"
#include "operationmarkerthrottle.h"
#include "treedeletionhooks.h"

#include <memory>
#include <optional>

void attachOperationMarker(TreeDeletionHooks &hooks, int intervalMs)
{
    // Both hooks share this slot. It starts empty because operation and details arrive with the
    // first progress call; later values of these two are ignored until markerFinished empties the
    // slot for the next run.
    auto throttle = std::make_shared<std::optional<OperationMarkerThrottle>>();
    hooks.markerProgress = [throttle, intervalMs](const QString &operation, const QString &details, int processed,
                                                  int total) {
        if (!throttle->has_value())
            throttle->emplace(operation, details, intervalMs);
        (*throttle)->update(processed, total);
    };
    hooks.markerFinished = [throttle]() {
        // The last state stays on disk should the removal fail.
        if (throttle->has_value())
            (*throttle)->flush();
        throttle->reset();
        removeOperationMarkerArtifacts();
    };
}
