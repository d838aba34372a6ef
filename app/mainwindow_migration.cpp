#include "mainwindow.h"

#include "migrationwizard.h"

void MainWindow::actionMigratePyxWin_triggered()
{
    // Nothing of a run is kept for the next one.
    MigrationWizard wizard(m_projectTreeManager, this);
    connect(&wizard, &MigrationWizard::migrationCompleted, this,
            [this](const QString &, const QString &) { updateProjectTree(); });
    wizard.exec();
}
