#pragma once

#include <QtGlobal>

class ProjectTreeManager;
class Prompts;
class QWidget;

// The "Export to CSV" action: the options dialog, the measurement files of the tree, the
// export behind a progress dialog and the closing box.
namespace CsvExportAction {

// Beyond this many rows the user is asked first.
constexpr qint64 kRowsAskedAbout = 10000000;

void run(QWidget *parent, const ProjectTreeManager *tree, Prompts &prompts);

} // namespace CsvExportAction
