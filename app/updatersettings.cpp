/*
 * Moves the update settings between the settings store and a plain struct, trimming the text
 * values and passing the password through PasswordCryptor in both directions.
 */
#include "updatersettings.h"

#include "passwordcryptor.h"

#include <QSettings>

UpdaterSettings UpdaterSettings::load(QString *error)
{
    if (error)
        error->clear();
    QSettings settings;
    UpdaterSettings result;
    result.serviceUrl = QUrl(settings.value(serviceUrlKey()).toString().trimmed());
    result.userName = settings.value(userNameKey()).toString().trimmed();
    result.packageId = settings.value(packageIdKey()).toString().trimmed();
    // The password is not trimmed, since spaces may belong to it. A failure here leaves the other
    // fields filled in.
    result.password = PasswordCryptor::decrypt(settings.value(encryptedPasswordKey()).toString(), error);
    return result;
}

bool UpdaterSettings::storePassword(const QString &password, QString *error)
{
    QString failure;
    const QString encoded = PasswordCryptor::encrypt(password, &failure);
    if (error)
        *error = failure;
    // Success is judged by the failure text, not by the encoded value. Returning before setValue
    // keeps a password stored earlier.
    if (!failure.isEmpty())
        return false;
    QSettings settings;
    settings.setValue(encryptedPasswordKey(), encoded);
    return true;
}

QString UpdaterSettings::publisherKeyText()
{
    return QSettings().value(publisherKeyKey()).toString().trimmed();
}

bool UpdaterSettings::isConfigured() const
{
    return !serviceUrl.isEmpty() && !userName.isEmpty();
}
