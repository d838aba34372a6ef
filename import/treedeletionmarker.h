#pragma once

struct TreeDeletionHooks;

// Lets the tree's deletion runs keep the operation marker: rewritten at most once per
// interval while they run (plus their last state), removed when they end.
void attachOperationMarker(TreeDeletionHooks &hooks, int intervalMs = 250);
