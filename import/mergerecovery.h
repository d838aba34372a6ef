#pragma once

#include "operationmarker.h"

#include <QStringList>

// What the next start did about a merge that a crash interrupted.
struct MergeRecovery
{
    bool finished = false;     // the merged file was whole: its remaining sources were deleted
    bool undone = false;       // the merged file was not whole: it was removed, the sources kept
    QStringList removed;       // every file removed, temporaries included
    QStringList notRemoved;    // files that should have gone and could not
};

// Finishes the channel an interrupted merge was working on, as its marker names it: a merged
// file that holds exactly its sources' bytes loses the sources that are left; one that does
// not is removed and the sources stay. The merge's temporary files go in both cases. Call only
// while no other instance runs (the marker may be another instance's running merge).
MergeRecovery recoverInterruptedMerge(const OperationMarkerContent &marker);

// The same for the marker left in the log folder, if any; the marker itself stays for the
// start-up notice.
MergeRecovery recoverInterruptedMergeAtStart();
