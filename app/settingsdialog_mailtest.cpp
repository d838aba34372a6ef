#include "settingsdialog.h"

#include "imapsyncservice.h"

// Runs on a worker thread of the pool (see onMailTestClicked): it blocks for the whole test.
ConnectionTestResult SettingsDialog::runConnectionTest(const MailAccountSettings &settings)
{
    return ImapSyncService::testConnection(settings);
}
