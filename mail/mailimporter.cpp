/*
 * Files downloaded .vek files into the host's current project and keeps a ledger of what became of
 * those lying in the staging folder. importDownloadedVekFiles hands each file to
 * fileVekIntoProject and sorts the outcome into counts, names, errors and ledger records, then
 * refreshes the project tree once. importStagingOnStartup gathers staged files that an earlier run
 * left unfiled and sends them through that same method. Both need a project key and a project
 * folder from the host, and file nothing without them.
 */
#include "mailimporter.h"

#include "appfolders.h"
#include "applogger.h"
#include "failurereason.h"
#include "gsmreaddata.h"
#include "importhost.h"
#include "importvek.h"
#include "leftovers.h"
#include "mailimportledger.h"
#include "mailstagingclaim.h"
#include "operationgate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// Gives two spellings of one folder the same text, with symbolic links resolved. canonicalFilePath
// is empty for a path that does not exist, so the cleaned absolute path stands in. Both sides of a
// comparison must come from here.
QString sameFolderForm(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

MailImporter::MailImporter(ImportHost &host, AskOverwrite ask)
    : m_host(host)
    , m_ask(std::move(ask))
{
}

// The staging folder is a sibling of the data folder, not inside it: for /a/data, absolutePath
// gives /a and the result is /a/mail-imports.
QString MailImporter::stagingDirectory()
{
    return QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports");
}

// Returns the number of newly imported files only; replaced measurements are counted in
// updatedCount. Each out pointer may be null, and the lists are appended to, not cleared. A file
// that fails adds an error and the loop goes on with the next. Without a project the method
// returns before updatedCount is written, so callers set it beforehand.
int MailImporter::importDownloadedVekFiles(const QStringList &files, QStringList *errors, int *updatedCount,
                                           QStringList *importedNames, QStringList *updatedNames)
{
    const QString projectKey = m_host.checkedProjectKey();
    // The folder is asked for only when there is a key, so an empty folder stands for either one
    // missing and a single test covers both.
    const QString projectFolder = projectKey.isEmpty() ? QString() : m_host.checkedProjectFolder();
    if (projectFolder.isEmpty()) {
        if (errors)
            errors->append(QCoreApplication::translate("MailImport", "No project selected for mail import."));
        qCWarning(logFile) << "Mail import aborted: no project selected";
        return 0;
    }

    // Optional for two reasons: the host may have no gate, and the scope has to end before this
    // method does.
    std::optional<OperationGate::Scope> scope;
    if (OperationGate *gate = m_host.operationGate())
        scope.emplace(*gate, QCoreApplication::translate("MailImport", "Mail import"));

    const QString staging = sameFolderForm(stagingDirectory());
    MailImportLedger ledger(stagingDirectory());
    ledger.load();
    // Each filing is recorded as it happens: a run that ends early leaves the ledger true to
    // what reached the project.
    const auto note = [&](const QString &file, MailImportLedger::Outcome outcome) {
        // The ledger knows files by bare name. Recording a file from another folder would mark a
        // staged file of the same name as done, and the next start would skip it.
        if (sameFolderForm(QFileInfo(file).absolutePath()) != staging)
            return;
        ledger.record({QFileInfo(file).fileName(), outcome, projectKey});
        QString error;
        // A failed save does not undo the filing or count as an import error. The next successful
        // save in this run can still write the record, since the ledger object keeps it.
        if (!ledger.save(&error))
            qCWarning(logFile) << "Mail import ledger not written" << "path" << ledger.path() << "error" << error;
    };
    const auto fail = [&](const QString &text) {
        if (errors)
            errors->append(text);
    };

    VekFilingContext context;
    context.projectFolder = projectFolder;
    context.askOverwrite = m_ask;
    context.invalidateBinCache = [this](const QString &bin) { m_host.invalidateBinLoadCache(bin); };

    int imported = 0;
    int updated = 0;
    for (const QString &file : files) {
        const VekFilingOutcome outcome = fileVekIntoProject(file, context);
        const QString name = QFileInfo(file).fileName();
        // Only Kept, Updated and Imported reach the ledger. The failures stay unrecorded, so a
        // staged file that failed can be tried again at the next start.
        switch (outcome.result) {
        case VekFilingOutcome::HeaderFailed:
            fail(QCoreApplication::translate("MailImport", "Failed to read downloaded VEK: %1").arg(file));
            qCWarning(logFile) << "Mail import failed to read header" << "file" << file;
            break;
        case VekFilingOutcome::DeviceFolderFailed:
            fail(QCoreApplication::translate("MailImport", "Failed to create device folder: %1").arg(outcome.failedPath));
            qCWarning(logFile) << "Mail import failed to create device folder" << "file" << file << "folder"
                               << outcome.failedPath;
            break;
        case VekFilingOutcome::ChannelFolderFailed:
            fail(QCoreApplication::translate("MailImport", "Failed to create channel folder: %1").arg(outcome.failedPath));
            qCWarning(logFile) << "Mail import failed to create channel folder" << "file" << file << "folder"
                               << outcome.failedPath;
            break;
        // Neither a success to count nor an error, but recorded all the same: without the record
        // the startup import could take the file up again.
        case VekFilingOutcome::KeptExisting:
            note(file, MailImportLedger::Kept);
            break;
        case VekFilingOutcome::ReplaceFailed:
            fail(QCoreApplication::translate("MailImport", "Failed to replace existing VEK: %1").arg(outcome.failedPath));
            qCWarning(logFile) << "Mail import failed to replace existing VEK" << "file" << file << "existing"
                               << outcome.failedPath;
            break;
        case VekFilingOutcome::CopyFailed:
            fail(withFailureReason(QCoreApplication::translate("MailImport", "Failed to copy VEK to: %1").arg(outcome.failedPath),
                                   outcome.error));
            qCWarning(logFile) << "Mail import failed to copy VEK" << "file" << file << "target" << outcome.failedPath;
            break;
        case VekFilingOutcome::BinWriteFailed: {
            // The outcome's error text is preferred; detail fills in when that is empty.
            const QString error = outcome.error.isEmpty() ? outcome.detail : outcome.error;
            fail(error);
            qCWarning(logFile) << (outcome.binExisted ? "Mail import failed to update measurement"
                                                      : "Mail import failed to import measurement")
                               << "file" << file << "target" << outcome.binPath << "error" << error;
            break;
        }
        case VekFilingOutcome::Updated:
            ++updated;
            if (updatedNames)
                updatedNames->append(name);
            note(file, MailImportLedger::Updated);
            qCInfo(logFile) << "Mail import updated measurement" << "file" << file << "target" << outcome.binPath;
            break;
        case VekFilingOutcome::Imported:
            ++imported;
            if (importedNames)
                importedNames->append(name);
            note(file, MailImportLedger::Imported);
            qCInfo(logFile) << "Mail import imported measurement" << "file" << file << "target" << outcome.binPath;
            break;
        }
    }

    // The gate ends before the tree reloads.
    scope.reset();
    // One reload serves the whole batch, and a batch that imported and updated nothing goes
    // without.
    if (imported + updated > 0)
        m_host.updateProjectTree();
    if (updatedCount)
        *updatedCount = updated;
    const qsizetype errorCount = errors ? errors->size() : 0;
    if (imported + updated > 0 || errorCount > 0)
        qCInfo(logFile) << "Mail import finished" << "imported" << imported << "updated" << updated << "errors"
                        << errorCount;
    return imported;
}

// Picks up staged files whose import never finished, for example when the program ended between
// download and filing. The claim comes first because the next step deletes temporaries, which
// another instance might still be writing. That cleanup also runs when no project is selected.
void MailImporter::importStagingOnStartup()
{
    // Another running instance downloads into the folder and files from it: it is left to that one.
    if (!MailStagingClaim::claim(stagingDirectory())) {
        qCInfo(logFile) << "Mail staging import left to another running instance" << "folder" << stagingDirectory();
        return;
    }
    const QDir staging(stagingDirectory());
    if (!staging.exists())
        return;
    // What a sync killed while it saved an attachment left; the ledger never named it.
    for (const QString &removed : Leftovers::removeStaleSaveTemporaries(staging.absolutePath()))
        qCInfo(logFile) << "Removed an unfinished mail download" << "file" << removed;
    const QString projectKey = m_host.checkedProjectKey();
    const QString projectFolder = projectKey.isEmpty() ? QString() : m_host.checkedProjectFolder();
    if (projectFolder.isEmpty())
        return;
    // Hidden names too: earlier versions staged names that begin with a dot.
    const QStringList names = staging.entryList({QStringLiteral("*.vek")},
                                                QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (names.isEmpty())
        return;

    // Used here only to choose files; importDownloadedVekFiles loads its own ledger and writes the
    // new records.
    MailImportLedger ledger(staging.absolutePath());
    ledger.load();
    QStringList pending;
    for (const QString &name : names) {
        // Files that reached a project, or were kept out by the user, are done with.
        if (ledger.contains(name))
            continue;
        const QString path = staging.filePath(name);
        GSM_READ_DATA header;
        header.clear();
        // A file with an unreadable header is passed over without an error or a record, so each
        // later start looks at it again.
        if (!ImportVek().LoadHeader(path, header))
            continue;
        // The ledger may lack a file that was filed, as when a run ended before saving it. The
        // measurement's bin in the project then shows that the file is done, and it is not filed
        // twice.
        if (!QFileInfo::exists(vekFilingPlace(QDir::cleanPath(projectFolder), header).binPath))
            pending.append(path);
    }
    if (pending.isEmpty())
        return;

    // No caller waits for the errors here, so they are collected and written to the log; the name
    // lists are not needed.
    QStringList errors;
    int updated = 0;
    const int imported = importDownloadedVekFiles(pending, &errors, &updated, nullptr, nullptr);
    for (const QString &error : std::as_const(errors))
        qWarning().noquote() << "Startup mail import:" << error;
    // New and replaced measurements are added together: 2 imported and 1 updated are shown as 3.
    if (imported + updated > 0)
        m_host.showStatusMessage(QCoreApplication::translate("MailImport", "Recovered mail imports on startup: %1.").arg(imported + updated), 8000);
}
