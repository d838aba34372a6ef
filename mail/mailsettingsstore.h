#pragma once

#include "mailaccountsettings.h"

#include <QString>
#include <QtGlobal>

// The mail keys of the settings store ("mail/..."), read and written only here. The password
// is stored only in its protected form.
class MailSettingsStore
{
public:
    static QString loginKey() { return QStringLiteral("mail/login"); }
    static QString hostKey() { return QStringLiteral("mail/host"); }
    static QString securityModeKey() { return QStringLiteral("mail/securityMode"); }
    static QString autoSyncEnabledKey() { return QStringLiteral("mail/autoSyncEnabled"); }
    static QString autoSyncIntervalKey() { return QStringLiteral("mail/autoSyncIntervalSeconds"); }
    static QString encryptedPasswordKey() { return QStringLiteral("mail/encryptedPassword"); }
    static QString lastSeenUidKey() { return QStringLiteral("mail/lastSeenUid"); }
    static QString uidValidityKey() { return QStringLiteral("mail/uidValidity"); }

    // The account as stored: texts trimmed, the security mode 1 exactly when stored as 1 (with
    // its port), the interval as stored. A password that cannot be unprotected is left empty
    // and *passwordError says why. downloadDirectory and lastSeenUid stay at their defaults.
    static MailAccountSettings load(QString *passwordError = nullptr);

    // Writes login, host (both trimmed), security mode, polling and interval. The protected
    // password replaces the stored one unless protecting a non-empty password fails: then the
    // stored one stays, *passwordError is set and the result is false.
    static bool save(const MailAccountSettings &settings, QString *passwordError = nullptr);

    // Highest UID handled by the last successful sync; written only by the mail scheduling.
    static quint64 lastSeenUid();
    static void setLastSeenUid(quint64 uid);
    // UIDVALIDITY of INBOX that goes with lastSeenUid; 0 when none is stored.
    static quint64 uidValidity();
    static void setUidValidity(quint64 value);
};
