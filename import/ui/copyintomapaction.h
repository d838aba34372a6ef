#pragma once

#include <QStringList>

class ImportHost;

// "Copy into map": the folder chooser, the copy behind an application-modal progress dialog
// with Cancel, and the closing box.
namespace CopyIntoMapAction {

void run(ImportHost &host, const QStringList &paths);

} // namespace CopyIntoMapAction
