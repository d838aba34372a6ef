// Helper process for the interruption test: runs the migration of the legacy files given as
// arguments, all of one project, into a destination folder.
//   migrationrun_child <legacy project folder> <destination> skip|replace <file.zul>...
// MIGRATIONRUN_BATCH_FILES, when set, is the number of files committed together.
#include "legacyprojectentry.h"
#include "migrationrun.h"
#include "progresssink.h"
#include "scannedzulfile.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    MigrationRun::Input input;
    LegacyProjectEntry project;
    project.path = args.at(1);
    project.exists = true;
    input.projects = {project};
    for (qsizetype i = 4; i < args.size(); ++i)
        input.scannedFiles.append(scanZulFile(args.at(i), 0));
    input.destinationPath = args.at(2);
    input.skipPreviouslyMigrated = args.at(3) == QLatin1String("skip");
    MigrationRun::setBatchFilesForTesting(qEnvironmentVariableIntValue("MIGRATIONRUN_BATCH_FILES"));
    NullProgressSink progress;
    MigrationRun::run(input, progress);
    return 0;
}
