#pragma once

#include "connectiontestresult.h"
#include "mailaccountsettings.h"
#include "syncresult.h"

#include <functional>

// Fetches the .vek attachments of INBOX into the download folder and tests the account.
// Both operations block for the whole run: call them on a worker thread, never the GUI thread.
// They keep no state; every run opens and closes its own IMAP session.
class ImapSyncService
{
public:
    ImapSyncService() = delete;

    // canceled (when given) is asked before the connection, between two messages and during
    // every wait for the server's answer; once it says true the run ends there, the connection
    // dropped without a logout, unsuccessful, with "Mail sync canceled." and the ledger
    // holding every message handled so far.
    static SyncResult synchronize(const MailAccountSettings &settings, const std::function<bool()> &canceled = {});
    static ConnectionTestResult testConnection(const MailAccountSettings &settings);
};
