// Helper process for the interruption test: runs the migration of the legacy files given as
// arguments, all of one project, into a destination folder.
//   migrationrun_child <legacy project folder> <destination> skip|replace <file.zul>...
#include "legacyprojectentry.h"
#include "migrationwizard.h"
#include "scannedzulfile.h"

#include <QApplication>
#include <QWizardPage>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    MigrationWizard wizard(nullptr);
    LegacyProjectEntry project;
    project.path = args.at(1);
    project.exists = true;
    wizard.projects = {project};
    for (qsizetype i = 4; i < args.size(); ++i)
        wizard.scannedFiles.append(scanZulFile(args.at(i), 0));
    wizard.destinationPath = args.at(2);
    wizard.skipPreviouslyMigrated = args.at(3) == QLatin1String("skip");
    wizard.page(MigrationWizard::MigrationProgressPageId)->initializePage();
    return wizard.page(MigrationWizard::MigrationProgressPageId)->isComplete() ? 0 : 1;
}
