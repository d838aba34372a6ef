#pragma once

#include "connectiontestresult.h"
#include "mailaccountsettings.h"
#include "syncresult.h"

// Fetches the .vek attachments of INBOX into the download folder and tests the account.
// Both operations block for the whole run: call them on a worker thread, never the GUI thread.
// They keep no state; every run opens and closes its own IMAP session.
class ImapSyncService
{
public:
    ImapSyncService() = delete;

    static SyncResult synchronize(const MailAccountSettings &settings);
    static ConnectionTestResult testConnection(const MailAccountSettings &settings);
};
