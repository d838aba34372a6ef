#pragma once

#include "mailaccountsettings.h"
#include "syncresult.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// The summary box after a sync that downloaded files or met import errors.
struct MailSyncSummary
{
    QString title;
    QString text;
    // Empty when there is nothing to list.
    QString details;
    bool warning = false;
};

// When the mailbox is read and what becomes of the result: the polling timer, the
// one-at-a-time guard, the sync on the global thread pool with its own copy of the settings,
// the remembered position in the mailbox, and the import, status text and summary box after
// it. The window gives it what it needs of itself as hooks.
class MailSyncScheduler : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // The folder the sync downloads into.
        std::function<QString()> stagingDirectory;
        // Files the downloaded files into the checked project; returns the number imported.
        std::function<int(const QStringList &files, QStringList *errors, int *updatedCount,
                          QStringList *importedNames, QStringList *updatedNames)>
            importFiles;
        std::function<void(const QString &text, int milliseconds)> showStatus;
        // A modal box over the window.
        std::function<void(const MailSyncSummary &summary)> showSummary;
        // Runs fn once no other user operation runs (at once when none does).
        std::function<void(std::function<void()> fn)> whenIdle;
        // Whether this instance may use the staging folder now (another running instance may
        // hold it); no hook: always.
        std::function<bool()> claimStaging;
    };
    // The sync run on the pool; canceled() turns true when the program quits.
    using Synchronizer = std::function<SyncResult(const MailAccountSettings &settings,
                                                  const std::function<bool()> &canceled)>;
    using UncancelableSynchronizer = std::function<SyncResult(const MailAccountSettings &settings)>;

    explicit MailSyncScheduler(Hooks hooks, QObject *parent = nullptr);
    ~MailSyncScheduler() override;

    // The account as stored, with the staging folder and the remembered position.
    MailAccountSettings currentMailSettings() const;
    // Reloads the remembered position and restarts or stops the polling timer.
    void configure();
    // Starts one sync unless one is under way; automatic starts are silent when the settings
    // are incomplete or polling is off.
    void start(bool automatic);

    // Deals with the result of the sync that ended: connect the watcher's finished() here.
    void onSyncFinished();

    // From the start of a sync until its result has been dealt with (box included).
    bool isBusy() const { return m_busy; }
    // Its timeout is to call start(true).
    QTimer &timer() { return m_timer; }
    const QTimer &timer() const { return m_timer; }
    const QFutureWatcher<SyncResult> &watcher() const { return m_watcher; }
    quint64 lastSeenUid() const { return m_lastSeenUid; }

    // The sync run on the pool; ImapSyncService::synchronize unless a test sets another.
    void setSynchronizer(Synchronizer synchronizer);
    void setSynchronizer(UncancelableSynchronizer synchronizer);

    // The program quits (connected to the application's aboutToQuit): polling stops, a sync
    // under way is canceled between two messages and waited for, so that all of it is logged
    // before the log closes. Its result is not dealt with: what it staged is in the ledger
    // and is filed by the next start.
    void shutdown();

Q_SIGNALS:
    void syncStarted();
    // After the result of a sync has been dealt with.
    void syncFinished();

private:
    void evaluate(const SyncResult &result, bool automatic);
    static QString statusOf(const SyncResult &result);

    Hooks m_hooks;
    Synchronizer m_synchronizer;
    QFutureWatcher<SyncResult> m_watcher;
    QTimer m_timer;
    quint64 m_lastSeenUid = 0;
    quint64 m_uidValidity = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    bool m_busy = false;
    bool m_automatic = false;
    bool m_shutDown = false;
};
