#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// The file-system and process side of installing an update package:
// unpacking, the installer's signature, the private copy that runs and
// the script that runs it after the program has ended.
class UpdateInstaller
{
public:
    UpdateInstaller() = delete;

    // Names inside a package and beside the executable.
    static QString installerName();     // "Merovan_Setup.run"
    static QString signatureName();     // installerName() + ".sig"
    static QString versionFileName();   // "version.txt"
    static QString scriptName();        // "update.sh"

    // Bounds of one package, so a hostile archive cannot fill the disk.
    static constexpr qint64 kMaxUnpackedBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int kMaxEntries = 10000;

    // A new, empty, private folder inside updateFolder for one package.
    static QString createPackageFolder(const QString &updateFolder, QString *error);
    // Removes what earlier checks left in updateFolder: the package folders and installer
    // copies made by createPackageFolder and writePrivateCopy. Nothing else is touched, and
    // links are not followed. Returns how many folders were removed.
    static int removeEarlierPackages(const QString &updateFolder);

    // Unpacks a ZIP archive into destFolder. Only regular files and folders are
    // accepted; absolute names, ".." components and links refuse the whole archive.
    // A set cancel flag stops the work between blocks.
    static bool extractZip(const QString &archivePath, const QString &destFolder, QString *error,
                           const std::atomic_bool *cancel = nullptr);

    // The publisher key from its stored text (Base64 of the 32-byte Ed25519 key);
    // empty when the text is not such a key.
    static QByteArray decodePublisherKey(const QString &text);

    // Reads the installer and its detached signature (64 raw bytes) and checks
    // them against the key (its stored text). On success the verified bytes are
    // returned in installerBytes; otherwise reason says why.
    static bool verifyInstaller(const QString &installerPath, const QString &publisherKeyText,
                                QByteArray *installerBytes, QString *reason);

    // Writes the verified bytes as an executable private copy in a new folder
    // inside updateFolder; returns its path, or empty with error set.
    static QString writePrivateCopy(const QString &updateFolder, const QByteArray &installerBytes,
                                    QString *error);

    // Wraps text in single quotes for /bin/sh.
    static QString shellQuote(const QString &text);

    // The script's five steps: wait, run the installer and wait for it, start
    // the program again, delete the script.
    static QByteArray updateScript(const QString &installerPath, const QString &executablePath);
};
