#pragma once

#include <QStringList>

class ImportHost;

// The Append action: the choice between the marked and all measurements, the merge behind an
// application-modal progress dialog, and its closing box.
namespace AppendAction {

// The slot of the action: asks which measurements to merge, then runs the merge.
void chooseAndRun(ImportHost &host);
// The merge of paths with its progress dialog and box.
void run(ImportHost &host, const QStringList &paths);

} // namespace AppendAction
