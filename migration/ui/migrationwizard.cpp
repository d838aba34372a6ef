/*
 * Builds the wizard by registering its pages under their ids and setting the first one. The pages
 * get the wizard as parent, which deletes them with it.
 */
#include "migrationwizard.h"

#include "migrationprogresspage.h"
#include "summarypage.h"

#include "optionspage.h"
#include "projectselectpage.h"
#include "scanpreviewpage.h"
#include "sourcepage.h"
#include "welcomepage.h"

MigrationWizard::MigrationWizard(ProjectTreeManager *manager, QWidget *parent)
    : QWizard(parent), projectTreeManager(manager)
{
    setWindowTitle(tr("PyxWin III Migration"));
    setWizardStyle(QWizard::ModernStyle);
    resize(760, 560);

    // No nextId() is set here: by default QWizard moves to the next higher id, so the ids, not the
    // order of these calls, decide the sequence.
    setPage(WelcomePageId, new WelcomePage(this));
    setPage(SourcePageId, new SourcePage(this));
    setPage(ProjectSelectPageId, new ProjectSelectPage(this));
    setPage(ScanPreviewPageId, new ScanPreviewPage(this));
    setPage(OptionsPageId, new OptionsPage(this));
    setPage(MigrationProgressPageId, new MigrationProgressPage(this));
    setPage(SummaryPageId, new SummaryPage(this));
    setStartId(WelcomePageId);
}

MigrationWizard::~MigrationWizard() = default;
