#pragma once

#include <QString>
#include <QUrl>

// The update service's settings in the main settings store. The password is
// kept only in its protected form.
struct UpdaterSettings
{
    static QString serviceUrlKey() { return QStringLiteral("update/serviceUrl"); }
    static QString userNameKey() { return QStringLiteral("update/userName"); }
    static QString encryptedPasswordKey() { return QStringLiteral("update/encryptedPassword"); }
    static QString packageIdKey() { return QStringLiteral("update/packageId"); }
    // Base64 of the publisher's 32-byte Ed25519 public key.
    static QString publisherKeyKey() { return QStringLiteral("update/publisherKey"); }

    QUrl serviceUrl;
    QString userName;
    QString password;
    QString packageId;

    // Reads the settings and unprotects the password; a password that cannot be
    // unprotected leaves it empty and sets *error.
    static UpdaterSettings load(QString *error = nullptr);
    // Protects and stores the password; false (nothing stored) when protection fails.
    static bool storePassword(const QString &password, QString *error = nullptr);
    static QString publisherKeyText();

    // Address and account are set (an empty package ends a check after the login).
    bool isConfigured() const;
};
