/*
 * Encrypts and decrypts short texts with one symmetric key that is read from a file below the
 * user's config location. Both directions get the key through loadKey, which initialises
 * libsodium, opens the key folder and then reaches the key file relative to that folder's
 * descriptor. Encryption may create folder and key, while decryption only uses what is there. The
 * key is not cached, so each call with a text to process reads it from disk again. Failures travel
 * up as false, -1 or an empty string, with the text in the optional error pointer.
 */
#include "passwordcryptor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// First byte of each stored blob. decrypt refuses any other value, so changing it makes texts
// stored earlier unreadable.
constexpr char kFormatVersion = 1;
constexpr const char *kKeyFileName = "merovan.key";
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Callers pass errno as an argument, so it is read before the string work in here can change it.
void setError(QString *error, const char *step, long long code)
{
    if (error)
        *error = QStringLiteral("%1 failed with code %2").arg(QLatin1String(step)).arg(code);
}

// Closes a descriptor when it goes out of scope.
struct Fd
{
    // A negative value means there is nothing to close, so the result of a failed open can be
    // handed straight in.
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same number twice, and by then it may belong to another file.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// The owner must be the effective user and all group and other bits must be clear: 0600 and 0700
// pass, 0640 does not.
bool privateToUser(const struct stat &st)
{
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    // write may take less than it was offered: if 20 of 32 bytes go out, the next round offers the
    // last 12.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file, so a file shorter than size is a failure and not an endless
        // loop.
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Opens the key folder, creating it private to the user; refuses a link or a folder others can enter.
int openKeyFolder(bool create, QString *error)
{
    const QByteArray dir = QFile::encodeName(PasswordCryptor::keyDirectory());
    if (create) {
        // Only the parents are made here, with default permissions. A failure shows up in the
        // mkdir below, which makes the last folder with 0700.
        QDir().mkpath(QFileInfo(PasswordCryptor::keyDirectory()).absolutePath());
        if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
            setError(error, "Creating the key folder", errno);
            return -1;
        }
    }
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "Opening the key folder", errno);
        return -1;
    }
    struct stat st {};
    // The check uses the open descriptor, not the path, so the folder checked is the one the later
    // openat calls work in.
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !privateToUser(st)) {
        ::close(fd);
        setError(error, "Checking the key folder", EACCES);
        return -1;
    }
    // The caller owns the descriptor and must close it.
    return fd;
}

// Writes a fresh key under a temporary name and links it into place, so that no reader
// ever sees a half-written key and a key made meanwhile by another instance is kept.
bool createKeyFile(int dirFd, QString *error)
{
    Key key;
    randombytes_buf(key.data(), key.size());
    std::array<unsigned char, 8> tag;
    randombytes_buf(tag.data(), tag.size());
    const QByteArray tmpName = QByteArray(".") + kKeyFileName + '.'
        + QByteArray(reinterpret_cast<const char *>(tag.data()), int(tag.size())).toHex();

    // linkat fails when the name is taken, where a rename would replace the existing key and make
    // everything encrypted with it unreadable. EEXIST therefore counts as success, and loadKey
    // opens the key that is already there.
    bool ok = false;
    {
        // O_EXCL makes a name clash fail instead of overwriting. The umask can clear bits of the
        // mode given here, so fchmod sets exactly 0600, and fsync comes before the link so that
        // the final name refers to data already flushed.
        Fd tmp(::openat(dirFd, tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (tmp.fd < 0) {
            setError(error, "Creating the key file", errno);
        } else if (::fchmod(tmp.fd, 0600) != 0 || !writeAll(tmp.fd, key.data(), key.size()) || ::fsync(tmp.fd) != 0) {
            setError(error, "Writing the key file", errno);
        } else if (::linkat(dirFd, tmpName.constData(), dirFd, kKeyFileName, 0) != 0 && errno != EEXIST) {
            setError(error, "Creating the key file", errno);
        } else {
            ok = true;
        }
    }
    // loadKey reads the key back from disk, so this copy is no longer needed. Removing the
    // temporary name leaves a linked key file in place.
    sodium_memzero(key.data(), key.size());
    ::unlinkat(dirFd, tmpName.constData(), 0);
    return ok;
}

bool loadKey(Key &key, bool create, QString *error)
{
    // A repeated call returns 1, so only a negative result is an error. It must come before the
    // random bytes drawn in createKeyFile.
    if (sodium_init() < 0) {
        setError(error, "sodium_init", -1);
        return false;
    }
    Fd dir(openKeyFolder(create, error));
    if (dir.fd < 0)
        return false;

    int fd = ::openat(dir.fd, kKeyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file leads to a new key; any other error, such as denied access, is reported
    // below.
    if (fd < 0 && errno == ENOENT && create) {
        if (!createKeyFile(dir.fd, error))
            return false;
        fd = ::openat(dir.fd, kKeyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        setError(error, "Opening the key file", errno);
        return false;
    }
    Fd file(fd);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || !privateToUser(st)) {
        setError(error, "Checking the key file", EACCES);
        return false;
    }
    // The size must match exactly, so a longer file is refused just like a shorter one.
    if (st.st_size != off_t(key.size()) || !readAll(file.fd, key.data(), key.size())) {
        setError(error, "Reading the key file", EINVAL);
        return false;
    }
    return true;
}

} // namespace

QString PasswordCryptor::keyDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TalvencoInstruments/keys");
}

QString PasswordCryptor::keyFilePath()
{
    return keyDirectory() + QLatin1Char('/') + QLatin1String(kKeyFileName);
}

QString PasswordCryptor::encrypt(const QString &plainText, QString *error)
{
    if (error)
        error->clear();
    if (plainText.isEmpty())
        return QString();

    Key key;
    if (!loadKey(key, true, error))
        return QString();

    QByteArray plain = plainText.toUtf8();
    // Stored form: version byte, nonce, then the authenticated cipher text.
    QByteArray blob(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    // With a 24-byte nonce and a 16-byte tag, a 10-byte password gives 1 + 24 + 16 + 10 = 51
    // bytes, or 68 Base64 characters.
    auto *out = reinterpret_cast<unsigned char *>(blob.data());
    out[0] = kFormatVersion;
    unsigned char *nonce = out + 1;
    // A nonce must not repeat under the same key. As it is drawn anew, equal passwords give
    // different texts, so stored forms cannot be compared.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    const int rc = crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                                         reinterpret_cast<const unsigned char *>(plain.constData()),
                                         size_t(plain.size()), nonce, key.data());
    // Both buffers are wiped before rc is looked at, so the failure path is covered too.
    sodium_memzero(plain.data(), size_t(plain.size()));
    sodium_memzero(key.data(), key.size());
    if (rc != 0) {
        setError(error, "Encryption", rc);
        return QString();
    }
    return QString::fromLatin1(blob.toBase64());
}

QString PasswordCryptor::decrypt(const QString &encoded, QString *error)
{
    if (error)
        error->clear();
    if (encoded.isEmpty())
        return QString();

    const QByteArray blob = QByteArray::fromBase64(encoded.toLatin1());
    if (blob.isEmpty()) {
        if (error)
            *error = QStringLiteral("Encrypted password is not valid Base64.");
        return QString();
    }
    constexpr qsizetype headerSize = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length test keeps the subtractions below from wrapping around. The shortest blob
    // accepted has 41 bytes, which leaves a 16-byte cipher text and an empty plain text.
    if (blob.size() < headerSize || blob.at(0) != kFormatVersion) {
        setError(error, "Decryption", -1);
        return QString();
    }

    Key key;
    // No key is created here, because a fresh one could not open an existing text.
    if (!loadKey(key, false, error))
        return QString();

    const auto *in = reinterpret_cast<const unsigned char *>(blob.constData());
    const unsigned char *nonce = in + 1;
    const unsigned char *cipher = nonce + crypto_secretbox_NONCEBYTES;
    const size_t cipherSize = size_t(blob.size()) - 1 - crypto_secretbox_NONCEBYTES;
    QByteArray plain(qsizetype(cipherSize - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The tag is verified first, so a wrong key or a changed byte gives a nonzero result instead
    // of garbled text.
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher, cipherSize,
                                              nonce, key.data());
    sodium_memzero(key.data(), key.size());
    if (rc != 0) {
        setError(error, "Decryption", rc);
        return QString();
    }
    const QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return result;
}
