/*
 * Declares the wizard that serves as the shared state of its pages: each page reaches it through
 * wizard() and reads or fills the public members.
 */
#pragma once

#include "legacyprojectentry.h"
#include "migrationrun.h"
#include "scannedzulfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWizard>

class ProjectTreeManager;

// Seven-page wizard that moves the earlier software's measurements into projects. The pages
// hand their results on through the members below.
class MigrationWizard : public QWizard
{
    Q_OBJECT
public:
    // The values give the page order under QWizard's default navigation, so a new page needs a
    // number at its place.
    enum PageId {
        WelcomePageId = 0,
        SourcePageId = 1,
        ProjectSelectPageId = 2,
        ScanPreviewPageId = 3,
        OptionsPageId = 4,
        MigrationProgressPageId = 5,
        SummaryPageId = 6,
    };

    MigrationWizard(ProjectTreeManager *manager, QWidget *parent = nullptr);
    ~MigrationWizard() override;

    QStringList roots;
    QList<LegacyProjectEntry> projects;
    // Each entry's projectIndex is a position in projects, so that list must not be reordered once
    // files are attributed.
    QList<ScannedZulFile> scannedFiles;
    QString destinationPath;
    bool importColors = true;
    bool includeBackups = false;
    bool skipPreviouslyMigrated = true;
    MigrationStats stats;
    ProjectTreeManager *projectTreeManager = nullptr;

signals:
    void migrationCompleted(const QString &destinationProjectPath, const QString &firstImportedChannelFolder);
};
