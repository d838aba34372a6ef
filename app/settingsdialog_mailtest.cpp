#include "settingsdialog.h"

#include <QCoreApplication>

ConnectionTestResult SettingsDialog::runConnectionTest(const MailAccountSettings &settings)
{
    ConnectionTestResult result;
    if (settings.login.trimmed().isEmpty() || settings.password.isEmpty() || settings.host.trimmed().isEmpty()) {
        result.message = QCoreApplication::translate("ImapSyncService", "Login, password and host are required.");
        return result;
    }
    if (settings.port < 1) {
        result.message = QCoreApplication::translate("ImapSyncService", "Incoming port is invalid.");
        return result;
    }
    // Hook for the IMAP client: return ImapSyncService::testConnection(settings) here.
    result.message = QCoreApplication::translate("SettingsDialog", "The IMAP connection test is not available in this build.");
    return result;
}
