/*
 * Unpacks an update package, checks the signature of its installer and builds the script that runs
 * it. The functions keep no state between calls: extractZip fills an existing folder such as
 * createPackageFolder makes, verifyInstaller hands back the very bytes it checked,
 * writePrivateCopy turns those bytes into a new executable file, and updateScript produces the
 * text that starts it. They are meant to run in that order. A failed step returns false or an
 * empty value; error pointers may be null, but reason pointers are written without a test and must
 * not be.
 */
#include "updateinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <memory>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The text belongs to the archive handle, so call this while the handle is still open; the
// returned string is a copy.
QString archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QCoreApplication::translate("UpdateInstaller", "unknown archive error");
}

// Refuses names that could leave the destination folder.
bool isSafeEntryName(const QString &name, QString *reason)
{
    if (name.isEmpty()) {
        *reason = QCoreApplication::translate("UpdateInstaller", "entry without a name");
        return false;
    }
    // The colon test catches drive prefixes such as "C:x", and refuses any other name whose second
    // character is a colon.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':'))) {
        *reason = QCoreApplication::translate("UpdateInstaller", "absolute entry %1").arg(name);
        return false;
    }
    // Backslashes count as separators here because extractZip turns them into slashes later. So
    // "a\..\b" splits into "a", ".." and "b" and is refused, while "a..b" is a single part and
    // passes.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String("..")) {
            *reason = QCoreApplication::translate("UpdateInstaller", "entry %1 leaves the package folder").arg(name);
            return false;
        }
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            *reason = QCoreApplication::translate("UpdateInstaller", "entry name with control characters");
            return false;
        }
    }
    return true;
}

// The deleters free the libarchive handles on every early return of extractZip.
struct ReadCloser {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive *a) const { archive_write_free(a); }
};

} // namespace

QString UpdateInstaller::installerName()
{
    return QStringLiteral("Merovan_Setup.run");
}

QString UpdateInstaller::signatureName()
{
    // verifyInstaller appends the same ".sig" suffix itself, so both places must change together.
    return installerName() + QStringLiteral(".sig");
}

QString UpdateInstaller::versionFileName()
{
    return QStringLiteral("version.txt");
}

QString UpdateInstaller::scriptName()
{
    return QStringLiteral("update.sh");
}

QString UpdateInstaller::createPackageFolder(const QString &updateFolder, QString *error)
{
    // The prefix and the six placeholder characters must stay in step with the pattern in
    // removeEarlierPackages, or old folders would no longer be found.
    QTemporaryDir dir(updateFolder + QStringLiteral("/package-XXXXXX"));
    if (!dir.isValid()) {
        setError(error, dir.errorString());
        return {};
    }
    // Without this the destructor would delete the folder on return, and the caller would get a
    // path to nothing.
    dir.setAutoRemove(false);
    return dir.path();
}

int UpdateInstaller::removeEarlierPackages(const QString &updateFolder)
{
    // The names QTemporaryDir gives: the prefix and six letters or digits.
    static const QRegularExpression ours(QStringLiteral("^(package|installer)-[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QFileInfoList entries
        = QDir(updateFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // The whole name must match: "package-a1B2c3" is removed, "package-old" stays.
        if (entry.isSymLink() || !ours.match(entry.fileName()).hasMatch())
            continue;
        // A folder that could be removed only in part is not counted, and the loop goes on with
        // the next one.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

// Checks and writes one entry at a time, so a refusal can come after earlier entries are already
// on disk. Nothing is rolled back here: on false the caller has to discard destFolder.
bool UpdateInstaller::extractZip(const QString &archivePath, const QString &destFolder, QString *error,
                                 const std::atomic_bool *cancel)
{
    // Links are refused below, so the canonical destination cannot be redirected
    // while we write; the disk writer checks the same once more.
    const QString root = QFileInfo(destFolder).canonicalFilePath();
    if (root.isEmpty()) {
        setError(error, QCoreApplication::translate("UpdateInstaller", "destination folder %1 does not exist").arg(destFolder));
        return false;
    }

    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!in || !out) {
        setError(error, QCoreApplication::translate("UpdateInstaller", "out of memory"));
        return false;
    }
    // ZIP is the one format enabled, so libarchive reports an error for other archive types.
    archive_read_support_format_zip(in.get());
    // The option that forbids absolute paths is left out on purpose: every target is built below
    // as an absolute path under root, and absolute names in the package are refused before that.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in.get(), path.constData(), 64 * 1024) != ARCHIVE_OK) {
        setError(error, archiveError(in.get()));
        return false;
    }

    int entries = 0;
    qint64 written = 0;
    for (;;) {
        if (cancel && cancel->load()) {
            setError(error, QCoreApplication::translate("UpdateInstaller", "canceled"));
            return false;
        }
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable entry, so reading goes on. The writing calls below
        // accept nothing but ARCHIVE_OK.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            setError(error, archiveError(in.get()));
            return false;
        }
        // Folders count as well as files. With a limit of 10000, entry 10000 is still taken and
        // entry 10001 ends the unpacking.
        if (++entries > kMaxEntries) {
            setError(error, QCoreApplication::translate("UpdateInstaller", "too many entries"));
            return false;
        }

        // The UTF-8 form is null when the stored name cannot be converted, hence the raw fallback.
        // If both are null, the name becomes empty and isSafeEntryName refuses it.
        const char *rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        QString reason;
        if (!isSafeEntryName(name, &reason)) {
            setError(error, reason);
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        // Link targets are tested apart from the type, because a hard link entry can also carry
        // the type of a regular file.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR)) {
            setError(error, QCoreApplication::translate("UpdateInstaller", "entry %1 is not a regular file or folder").arg(name));
            return false;
        }

        // This uses the same backslash replacement as isSafeEntryName, so the path written is the
        // path that was checked: "a\b.txt" becomes root plus "/a/b.txt".
        const QString target = root + QLatin1Char('/') + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QByteArray targetBytes = QFile::encodeName(target);
        archive_entry_set_pathname(entry, targetBytes.constData());
        // Permissions stored in the package are dropped. Folders need the execute bit so that
        // their contents can be written; files get none, and only writePrivateCopy makes the
        // installer executable.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
            setError(error, QCoreApplication::translate("UpdateInstaller", "cannot write %1: %2").arg(name, archiveError(out.get())));
            return false;
        }
        if (type == AE_IFREG) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                if (cancel && cancel->load()) {
                    setError(error, QCoreApplication::translate("UpdateInstaller", "canceled"));
                    return false;
                }
                const int rd = archive_read_data_block(in.get(), &buffer, &size, &offset);
                if (rd == ARCHIVE_EOF)
                    break;
                if (rd != ARCHIVE_OK) {
                    setError(error, archiveError(in.get()));
                    return false;
                }
                // Counts the bytes really unpacked, over all entries together, instead of relying
                // on sizes stated in headers. The test comes before the write: exactly 2 GiB
                // passes, one byte more is refused.
                written += qint64(size);
                if (written > kMaxUnpackedBytes) {
                    setError(error, QCoreApplication::translate("UpdateInstaller", "package is too large"));
                    return false;
                }
                if (archive_write_data_block(out.get(), buffer, size, offset) != ARCHIVE_OK) {
                    setError(error, QCoreApplication::translate("UpdateInstaller", "cannot write %1: %2").arg(name, archiveError(out.get())));
                    return false;
                }
            }
        }
        // Some write errors show up only when the entry is finished, so this result matters as
        // much as those of the data blocks.
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
            setError(error, QCoreApplication::translate("UpdateInstaller", "cannot write %1: %2").arg(name, archiveError(out.get())));
            return false;
        }
    }
    // Closed explicitly because the deleter ignores errors, and libarchive does its postponed work
    // on folders at this point.
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        setError(error, archiveError(out.get()));
        return false;
    }
    return true;
}

QByteArray UpdateInstaller::decodePublisherKey(const QString &text)
{
    // By default Qt skips characters that are not Base64; the option makes a damaged text fail
    // instead. Surrounding white space is allowed. A 32-byte key takes 44 characters, and any
    // other decoded length gives an empty result.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != int(crypto_sign_PUBLICKEYBYTES))
        return {};
    return decoded.decoded;
}

// The key is checked before any file is opened. installerBytes is set only after the signature has
// matched and keeps its old value on failure.
bool UpdateInstaller::verifyInstaller(const QString &installerPath, const QString &publisherKeyText,
                                      QByteArray *installerBytes, QString *reason)
{
    if (publisherKeyText.trimmed().isEmpty()) {
        *reason = QCoreApplication::translate("UpdateInstaller", "no publisher key is set");
        return false;
    }
    const QByteArray publisherKey = decodePublisherKey(publisherKeyText);
    if (publisherKey.isEmpty()) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the publisher key is not valid");
        return false;
    }
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the signature library cannot be started");
        return false;
    }
    QFile installer(installerPath);
    if (!installer.open(QIODevice::ReadOnly)) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the installer is missing or unreadable");
        return false;
    }
    // The file is read once, and this same buffer is verified and returned. A later change to the
    // file on disk therefore cannot reach the caller.
    const QByteArray bytes = installer.readAll();
    QFile signatureFile(installerPath + QStringLiteral(".sig"));
    if (!signatureFile.open(QIODevice::ReadOnly)) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the signature file is missing");
        return false;
    }
    // Asks for 65 bytes where 64 are expected: a longer file yields 65 and fails the size test
    // without being read whole.
    const QByteArray signature = signatureFile.read(crypto_sign_BYTES + 1);
    if (signature.size() != int(crypto_sign_BYTES)) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the signature file is not a detached signature");
        return false;
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(bytes.constData()),
                                    quint64(bytes.size()),
                                    reinterpret_cast<const unsigned char *>(publisherKey.constData()))
        != 0) {
        *reason = QCoreApplication::translate("UpdateInstaller", "the signature does not match the publisher key");
        return false;
    }
    *installerBytes = bytes;
    return true;
}

QString UpdateInstaller::writePrivateCopy(const QString &updateFolder, const QByteArray &installerBytes,
                                          QString *error)
{
    // Until auto-removal is switched off at the end, each early return deletes the folder along
    // with a half-written copy.
    QTemporaryDir dir(updateFolder + QStringLiteral("/installer-XXXXXX"));
    if (!dir.isValid()) {
        setError(error, dir.errorString());
        return {};
    }
    const QString path = dir.filePath(installerName());
    QFile file(path);
    // A fresh 0700 folder; the file is created new, never opened through a link.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || file.write(installerBytes) != installerBytes.size() || !file.flush()) {
        setError(error, file.errorString());
        return {};
    }
    // The file has to be closed before it is run, since Linux refuses to execute a file that is
    // open for writing.
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        setError(error, file.errorString());
        return {};
    }
    dir.setAutoRemove(false);
    return path;
}

QString UpdateInstaller::shellQuote(const QString &text)
{
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QByteArray UpdateInstaller::updateScript(const QString &installerPath, const QString &executablePath)
{
    // The installer runs in the foreground, so the program starts again only after it has ended,
    // whatever its exit status. The program itself goes to the background, which lets the script
    // reach its last line and delete itself.
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("sleep 2"),
        shellQuote(installerPath),
        shellQuote(executablePath) + QStringLiteral(" >/dev/null 2>&1 &"),
        QStringLiteral("rm -f -- \"$0\""),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
