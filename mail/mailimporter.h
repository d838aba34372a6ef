#pragma once

#include "vekfiling.h"

#include <QString>
#include <QStringList>

class ImportHost;

// Files mailed .vek files into the checked project of the window (ImportHost): the same
// filing as the manual import, without dialogs but the overwrite question, without progress,
// marker or report; errors come back as texts for the caller's summary. Staged files are never
// deleted; what became of each is kept in the staging folder's MailImportLedger.
class MailImporter
{
public:
    using AskOverwrite = VekFilingContext::AskOverwrite;

    // ask: the overwrite question for an existing measurement file; without it the existing
    // measurement is kept.
    MailImporter(ImportHost &host, AskOverwrite ask);

    // The folder the mail sync downloads into: "mail-imports" beside the program's data folder
    // in the per-user data folder. Nothing is created.
    static QString stagingDirectory();

    // Imports files in order; returns the number of new measurement files. Every pointer may
    // be null. errors gets one text per failed file (it is not cleared); updatedCount the
    // number of replaced measurements (left alone when no project is checked); the name lists
    // the file names that became new, or replaced existing, measurements.
    int importDownloadedVekFiles(const QStringList &files, QStringList *errors, int *updatedCount,
                                 QStringList *importedNames, QStringList *updatedNames);

    // The start-up step: the staged files (hidden names too) that never reached a project and
    // whose measurement file is missing in the checked project are imported; status bar and log
    // only. Save temporaries a killed sync left in the staging folder are removed first.
    void importStagingOnStartup();

private:
    ImportHost &m_host;
    AskOverwrite m_ask;
};
