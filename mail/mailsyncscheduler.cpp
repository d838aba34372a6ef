/*
 * Runs mailbox syncs on a pool thread and brings their results back to the window through the
 * hooks. configure() loads the stored position and sets the timer, and start() checks the settings
 * and the claim before handing copies to the pool. onSyncFinished() then passes the result to
 * evaluate(), directly or through whenIdle. m_busy covers that whole path, and the cancel flag is
 * the only state shared with the worker. configure() must run before the first start(), which
 * takes the position from memory and would otherwise begin at 0.
 */
#include "mailsyncscheduler.h"

#include "applogger.h"
#include "imapsyncservice.h"
#include "mailsettingsstore.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace {

bool isComplete(const MailAccountSettings &settings)
{
    return !settings.login.isEmpty() && !settings.password.isEmpty() && !settings.host.isEmpty();
}

// The polling interval in milliseconds: at least 1 s, at most what the timer can count.
int pollingIntervalMs(int seconds)
{
    // 2147483647 / 1000 gives 2147483 s, so the product below is at most 2147483000 and fits an
    // int; 0 or a negative interval becomes 1000 ms.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return qBound(1, seconds, kMaxSeconds) * 1000;
}

} // namespace

MailSyncScheduler::MailSyncScheduler(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_synchronizer(&ImapSyncService::synchronize)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MailSyncScheduler::shutdown);
}

// A sync still running stops at its next message, alone; its result is never looked at.
MailSyncScheduler::~MailSyncScheduler()
{
    // The worker holds its own reference to the flag, so it can still read it after this object is
    // gone.
    if (m_cancel)
        m_cancel->store(true);
}

void MailSyncScheduler::setSynchronizer(Synchronizer synchronizer)
{
    // An empty function restores the real mailbox sync, so m_synchronizer can always be called.
    m_synchronizer = synchronizer ? std::move(synchronizer) : Synchronizer(&ImapSyncService::synchronize);
}

void MailSyncScheduler::setSynchronizer(UncancelableSynchronizer synchronizer)
{
    if (!synchronizer) {
        setSynchronizer(Synchronizer());
        return;
    }
    // The cancel check is dropped here, so shutdown() waits until such a synchronizer returns by
    // itself.
    m_synchronizer = [synchronizer](const MailAccountSettings &settings, const std::function<bool()> &) {
        return synchronizer(settings);
    };
}

void MailSyncScheduler::shutdown()
{
    // Set before the wait, so that no new sync starts and onSyncFinished() drops the result of the
    // one ending now.
    m_shutDown = true;
    m_timer.stop();
    if (!m_cancel || !m_watcher.isRunning())
        return;
    qCInfo(logFile) << "Mail sync canceled at shutdown";
    m_cancel->store(true);
    // Blocks the calling thread until the worker has returned.
    m_watcher.waitForFinished();
    qCInfo(logFile) << "Mail sync ended before shutdown";
}

MailAccountSettings MailSyncScheduler::currentMailSettings() const
{
    QString passwordError;
    MailAccountSettings settings = MailSettingsStore::load(&passwordError);
    if (!passwordError.isEmpty()) {
        qWarning().noquote() << "Mail password decrypt failed:" << passwordError;
        // Without a password the settings count as incomplete, so start() does not run a sync with
        // them.
        settings.password.clear();
    }
    // load() leaves these fields at their defaults; the position comes from the members, which
    // evaluate() keeps up to date.
    settings.lastSeenUid = m_lastSeenUid;
    settings.uidValidity = m_uidValidity;
    settings.downloadDirectory = m_hooks.stagingDirectory ? m_hooks.stagingDirectory() : QString();
    return settings;
}

void MailSyncScheduler::configure()
{
    m_lastSeenUid = MailSettingsStore::lastSeenUid();
    m_uidValidity = MailSettingsStore::uidValidity();
    // Stopped first, so that polling stays off when it is disabled or the account is incomplete.
    m_timer.stop();
    const MailAccountSettings settings = currentMailSettings();
    if (settings.autoSyncEnabled && isComplete(settings))
        m_timer.start(pollingIntervalMs(settings.autoSyncIntervalSeconds));
}

void MailSyncScheduler::start(bool automatic)
{
    // One at a time, and not while the previous result is still being dealt with.
    if (m_busy || m_shutDown)
        return;
    const MailAccountSettings settings = currentMailSettings();
    // Checked again at each poll, because the stored settings are read anew and may have changed
    // since configure() started the timer.
    if (automatic && (!settings.autoSyncEnabled || !isComplete(settings)))
        return;
    if (!automatic && !isComplete(settings)) {
        if (m_hooks.showStatus)
            m_hooks.showStatus(tr("Mail settings are incomplete. Fill host, login and password first."), 5000);
        return;
    }
    // Asked only once the settings are known to be complete, so that a start that cannot run does
    // not take the folder.
    if (m_hooks.claimStaging && !m_hooks.claimStaging()) {
        qCInfo(logFile) << "Mail sync left to another running instance";
        if (!automatic && m_hooks.showStatus)
            m_hooks.showStatus(tr("Another running instance fetches the mail."), 5000);
        return;
    }
    m_busy = true;
    m_automatic = automatic;
    const Synchronizer synchronizer = m_synchronizer;
    // A new flag for each sync, so that it never begins with the canceled state of an earlier one.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    // Everything is captured by value: the worker touches no member, and later changes to the
    // settings do not reach a running sync.
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [synchronizer, settings, cancel = m_cancel] {
        return synchronizer(settings, [cancel] { return cancel->load(); });
    }));
    Q_EMIT syncStarted();
}

void MailSyncScheduler::onSyncFinished()
{
    // The position is not advanced either, so the next run of the program reads on from the last
    // one stored.
    if (m_shutDown) {
        m_busy = false;
        return;
    }
    const QFuture<SyncResult> future = m_watcher.future();
    SyncResult result;
    // A sync that ended by an exception leaves no result, and asking for one would then fail.
    if (future.resultCount() > 0)
        result = future.result();
    else
        result.message = tr("Mail sync ended without a result.");
    const bool automatic = m_automatic;
    // May run much later through whenIdle. m_busy stays true until then, which keeps start() out,
    // and is cleared before the signal so that a connected slot can start the next sync.
    const auto evaluateNow = [this, result, automatic] {
        evaluate(result, automatic);
        m_busy = false;
        Q_EMIT syncFinished();
    };
    if (m_hooks.whenIdle)
        m_hooks.whenIdle(evaluateNow);
    else
        evaluateNow();
}

// The mailbox's English success texts in the window's language, so that the status line reads
// in one language; any other text of the service stays as it came.
QString MailSyncScheduler::statusOf(const SyncResult &result)
{
    if (result.downloadedCount > 0)
        return tr("Downloaded %1 .vek file(s).").arg(result.downloadedCount);
    // Matched by the exact text: if the service words it differently, its own text is shown
    // untranslated.
    if (result.message == QLatin1String("Messages scanned, but no .vek attachments were found."))
        return tr("Messages scanned, but no .vek attachments were found.");
    if (result.message == QLatin1String("No new .vek attachments found."))
        return tr("No new .vek attachments found.");
    return result.message;
}

void MailSyncScheduler::evaluate(const SyncResult &result, bool automatic)
{
    const auto status = [this](const QString &text, int ms) {
        if (m_hooks.showStatus)
            m_hooks.showStatus(text, ms);
    };
    // Returning here leaves the position as it was, so the next sync asks from the same place
    // again.
    if (!result.success) {
        qCWarning(logFile) << "Mail sync failed" << "error" << result.message;
        status(tr("Mail sync failed: %1").arg(result.message), 8000);
        return;
    }

    // The position in the mailbox is kept before, and whatever, the import.
    m_lastSeenUid = result.lastSeenUid;
    m_uidValidity = result.uidValidity;
    MailSettingsStore::setLastSeenUid(m_lastSeenUid);
    MailSettingsStore::setUidValidity(m_uidValidity);

    QStringList errors;
    int updated = 0;
    QStringList importedNames;
    QStringList updatedNames;
    // The name lists and the updated count come back through the pointers; without the hook all of
    // them stay empty and nothing is imported.
    const int imported = m_hooks.importFiles
                             ? m_hooks.importFiles(result.downloadedFiles, &errors, &updated, &importedNames, &updatedNames)
                             : 0;
    for (const QString &error : std::as_const(errors))
        qCWarning(logFile) << "Mail import error" << error;
    if (result.downloadedCount > 0 || !errors.isEmpty())
        qCInfo(logFile) << "Mail sync + import summary" << "downloaded" << result.downloadedCount << "imported"
                        << imported << "updated" << updated << "errors" << errors.size();

    QString text = statusOf(result);
    if (imported > 0)
        text += tr(" Imported into project: %1.").arg(imported);
    // The folder is named only when no measurement was replaced: 2 downloaded and 2 imported names
    // it, 2 downloaded and 1 updated does not.
    if (updated > 0)
        text += tr(" Updated existing measurements: %1.").arg(updated);
    else if (result.downloadedCount > 0)
        text += tr(" Files were downloaded to %1.").arg(m_hooks.stagingDirectory ? m_hooks.stagingDirectory() : QString());

    // A poll that brought nothing finds the same missing project again at every interval: the
    // status bar says so, a box would come back without end.
    const bool quietError = automatic && result.downloadedCount == 0 && imported == 0 && updated == 0;
    // The errors go into the status text here because the box that would list them is left out.
    if (quietError && !errors.isEmpty())
        text += QLatin1Char(' ') + errors.join(QLatin1Char(' '));
    status(text, 8000);
    // With nothing downloaded and one import error, a poll ends here, while a sync started by the
    // user goes on to the box with "Errors: 1".
    if (quietError || (result.downloadedCount == 0 && errors.isEmpty()))
        return;

    MailSyncSummary summary;
    summary.title = tr("Mail import finished");
    summary.text = tr("Downloaded: %1\nImported: %2\nUpdated existing: %3\nErrors: %4")
                       .arg(result.downloadedCount)
                       .arg(imported)
                       .arg(updated)
                       .arg(errors.size());
    summary.warning = !errors.isEmpty();
    QStringList groups;
    // The empty last string ends the group with a line break, and joining the groups adds another,
    // which gives a blank line between "Imported:" with its names and the next heading.
    if (!importedNames.isEmpty())
        groups << (QStringList{tr("Imported:")} + importedNames + QStringList{QString()}).join(QLatin1Char('\n'));
    if (!updatedNames.isEmpty())
        groups << (QStringList{tr("Updated:")} + updatedNames + QStringList{QString()}).join(QLatin1Char('\n'));
    if (!errors.isEmpty())
        groups << (QStringList{tr("Errors:")} + errors).join(QLatin1Char('\n'));
    summary.details = groups.join(QLatin1Char('\n'));
    if (m_hooks.showSummary)
        m_hooks.showSummary(summary);
}
