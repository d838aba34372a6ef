/*
 * Moves the mail account between MailAccountSettings and the main settings store, passing the
 * password through PasswordCryptor in both directions. Each method obtains the store anew and
 * keeps nothing between calls. save() leaves the UID and its validity value alone, as these have
 * their own setters.
 */
#include "mailsettingsstore.h"

#include "mainsettings.h"
#include "passwordcryptor.h"

MailAccountSettings MailSettingsStore::load(QString *passwordError)
{
    // Emptied first, so that a text left from an earlier call is not taken for a failure of this
    // one.
    if (passwordError)
        passwordError->clear();
    QSettings store = mainSettingsStore();
    MailAccountSettings settings;
    settings.login = store.value(loginKey()).toString().trimmed();
    settings.host = store.value(hostKey()).toString().trimmed();
    settings.setSecurityMode(store.value(securityModeKey(), 0).toInt());
    settings.autoSyncEnabled = store.value(autoSyncEnabledKey(), false).toBool();
    settings.autoSyncIntervalSeconds
        = store.value(autoSyncIntervalKey(), MailAccountSettings::kDefaultIntervalSeconds).toInt();
    settings.password = PasswordCryptor::decrypt(store.value(encryptedPasswordKey()).toString(), passwordError);
    return settings;
}

bool MailSettingsStore::save(const MailAccountSettings &settings, QString *passwordError)
{
    QSettings store = mainSettingsStore();
    store.setValue(loginKey(), settings.login.trimmed());
    store.setValue(hostKey(), settings.host.trimmed());
    store.setValue(securityModeKey(), settings.securityMode);
    store.setValue(autoSyncEnabledKey(), settings.autoSyncEnabled);
    store.setValue(autoSyncIntervalKey(), settings.autoSyncIntervalSeconds);

    QString error;
    const QString protectedText = PasswordCryptor::encrypt(settings.password, &error);
    // An empty password counts as stored even if encrypting it reports an error, so that a user
    // can always clear the password.
    const bool stored = error.isEmpty() || settings.password.isEmpty();
    if (stored)
        store.setValue(encryptedPasswordKey(), protectedText);
    if (passwordError)
        *passwordError = stored ? QString() : error;
    // Hands the values to the storage now instead of when the event loop or the destructor gets to
    // it.
    store.sync();
    return stored;
}

quint64 MailSettingsStore::lastSeenUid()
{
    return mainSettingsStore().value(lastSeenUidKey(), 0).toULongLong();
}

void MailSettingsStore::setLastSeenUid(quint64 uid)
{
    mainSettingsStore().setValue(lastSeenUidKey(), uid);
}

quint64 MailSettingsStore::uidValidity()
{
    return mainSettingsStore().value(uidValidityKey(), 0).toULongLong();
}

void MailSettingsStore::setUidValidity(quint64 value)
{
    mainSettingsStore().setValue(uidValidityKey(), value);
}
