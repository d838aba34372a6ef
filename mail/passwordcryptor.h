#pragma once

#include <QString>

// Protects a password for the current user: libsodium secretbox with a random per-user key
// kept in a private file below the user's config folder; the stored form is Base64 text.
class PasswordCryptor
{
public:
    PasswordCryptor() = delete;

    // Empty text gives an empty result without error; on failure the result is empty and
    // *error (when given) reads "%1 failed with code %2".
    static QString encrypt(const QString &plainText, QString *error = nullptr);
    // Empty text gives an empty result without error; a text without any Base64 byte gives
    // "Encrypted password is not valid Base64."; damaged or foreign data fails like encrypt.
    static QString decrypt(const QString &encoded, QString *error = nullptr);

    // The folder holding the key (0700) and the key file (0600) inside it.
    static QString keyDirectory();
    static QString keyFilePath();
};
