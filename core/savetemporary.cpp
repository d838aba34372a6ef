/*
 * Writes new content into a temporary and puts it in place in one step. open settles the final
 * path and mode, then takes the given name, an unnamed O_TMPFILE file or a random name, in that
 * order; the caller writes through handle, and commit or commitNew finishes. Two fields carry the
 * state: m_fd is the open descriptor or -1, and m_named is the path still to be removed, empty
 * while the file has no name. The destructor acts on both, so failure paths need only return.
 */
#include "savetemporary.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTries = 100;
constexpr char kNamePrefix[] = ".mrvsave.";
constexpr qsizetype kHostDigits = 8;
constexpr qsizetype kRandomLetters = 6;
// Shared by all instances; a nonzero value stays in force until it is set back to 0.
std::atomic<int> g_injectedCommitFailure{0};

bool procFdAvailable()
{
    // An unnamed file gets its name through /proc/self/fd, so without that folder O_TMPFILE is not
    // tried: the content could never be committed.
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

} // namespace

SaveTemporary::SaveTemporary(const QString &target)
    : m_target(target)
{
}

SaveTemporary::~SaveTemporary()
{
    // Closing frees an unnamed file; a named one must be unlinked too. After a successful commit
    // both fields are empty and nothing happens.
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
}

bool SaveTemporary::fail(int error)
{
    // The errno arrives by value, before later calls can change it.
    m_errorNumber = error;
    m_error = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

QByteArray SaveTemporary::hostTag()
{
    static const QByteArray tag = QCryptographicHash::hash(QSysInfo::machineUniqueId() + '/'
                                                               + QSysInfo::machineHostName().toUtf8(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()
                                      .left(kHostDigits);
    return tag;
}

bool SaveTemporary::parseTemporaryName(QStringView name, NameParts *parts)
{
    const QLatin1String prefix(kNamePrefix);
    if (!name.startsWith(prefix))
        return false;
    const QStringView rest = name.mid(prefix.size());
    const qsizetype pidAt = kHostDigits + 1;
    // For "0a1b2c3d.412.Ab3xY9" (19 characters) pidAt is 9 and lettersAt 13, which is 19 - 6, so
    // the digits are the 3 characters from 9: "412".
    const qsizetype lettersAt = rest.lastIndexOf(QLatin1Char('.')) + 1;
    if (rest.size() < pidAt + 2 + kRandomLetters || rest.at(kHostDigits) != QLatin1Char('.')
        || lettersAt != rest.size() - kRandomLetters || lettersAt - 1 <= pidAt)
        return false;
    const auto isHex = [](QChar c) { return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f')); };
    const auto isLetter = [](QChar c) {
        return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    for (qsizetype i = 0; i < kHostDigits; ++i) {
        if (!isHex(rest.at(i)))
            return false;
    }
    for (qsizetype i = lettersAt; i < rest.size(); ++i) {
        if (!isLetter(rest.at(i)))
            return false;
    }
    const QStringView digits = rest.mid(pidAt, lettersAt - 1 - pidAt);
    // At most ten digits, so the number fits a qint64.
    if (digits.size() > 10)
        return false;
    for (const QChar c : digits) {
        if (!c.isDigit())
            return false;
    }
    const qint64 pid = digits.toLongLong();
    if (pid <= 0)
        return false;
    if (parts) {
        parts->host = rest.left(kHostDigits).toLatin1();
        parts->pid = pid;
    }
    return true;
}

QByteArray SaveTemporary::randomName() const
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = m_folder + '/' + kNamePrefix + hostTag() + '.' + QByteArray::number(qint64(::getpid())) + '.';
    // The array size counts the closing null; without it 62 characters remain, and bounded yields
    // 0 to 61.
    for (qsizetype i = 0; i < kRandomLetters; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return name;
}

void SaveTemporary::setName(const QString &path)
{
    m_givenName = QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

bool SaveTemporary::open()
{
    // A link is followed: its target gets the new content and the link stays.
    const QFileInfo info(m_target);
    QString finalPath = info.absoluteFilePath();
    // A dangling link has no canonical path, so its direct target is used and gets created by the
    // commit.
    if (info.isSymLink() && !m_keepExisting) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            finalPath = resolved;
    }
    m_final = QFile::encodeName(finalPath);
    // Temporaries named here lie in the final file's folder, as rename and link cannot cross file
    // systems.
    m_folder = QFile::encodeName(QFileInfo(finalPath).absolutePath());

    bool keepMode = false;
    unsigned mode = 0666;
    struct stat existing {};
    if (m_keepExisting) {
        // Whatever is there stays; the commit then fails or takes another name.
    } else if (::stat(m_final.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return fail(EISDIR);
        // A rename asks only for write permission on the folder, so a read-only target would be
        // replaced without this check.
        if (::access(m_final.constData(), W_OK) != 0)
            return fail(errno);
        mode = existing.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    if (!m_givenName.isEmpty()) {
        // With a mode to keep, the file starts as 0600, so nobody else can open it by name before
        // fchmod sets the real mode.
        m_fd = ::open(m_givenName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keepMode ? 0600 : 0666);
        if (m_fd < 0)
            return fail(errno);
        m_named = m_givenName;
    }
#ifdef O_TMPFILE
    if (m_fd < 0 && procFdAvailable())
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    // Also reached when O_TMPFILE was refused, for instance by a file system that lacks it.
    if (m_fd < 0 && !openNamed(keepMode))
        return false;
    // Held until the commit closes the file; a file system without locks has none.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // fchmod ignores the umask, so the target's mode is carried over exactly; a new file keeps
    // 0666 less the umask.
    if (keepMode && ::fchmod(m_fd, mode) != 0)
        return fail(errno);
    return true;
}

bool SaveTemporary::openNamed(bool private_)
{
    // Only a name clash is worth another random name; any other error would come again.
    for (int i = 0; i < kNameTries; ++i) {
        const QByteArray name = randomName();
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_ ? 0600 : 0666);
        if (m_fd >= 0) {
            m_named = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

void SaveTemporary::setInjectedCommitFailure(int errorNumber)
{
    g_injectedCommitFailure.store(errorNumber);
}

bool SaveTemporary::sync()
{
    // Call this before the commit, which closes the descriptor and does not sync by itself.
    if (m_fd < 0)
        return fail(EBADF);
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    return true;
}

bool SaveTemporary::commit()
{
    if (m_fd < 0)
        return fail(EBADF);
    // Linking cannot replace a file, so an unnamed temporary first gets a name that rename can
    // move over the target.
    if (m_named.isEmpty() && !nameUnnamed())
        return false;
    const int fd = m_fd;
    // Cleared before the close, so the destructor cannot close the number twice. Since close can
    // report a late write error, it comes before the rename, while the target is still untouched.
    // After any failure from here on, a second commit ends in EBADF.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (const int injected = g_injectedCommitFailure.load(); injected != 0)
        return fail(injected);
    if (::rename(m_named.constData(), m_final.constData()) != 0)
        return fail(errno);
    m_named.clear();
    return true;
}

bool SaveTemporary::commitNew(const QString &target)
{
    // A closed but still named temporary is accepted: that is the state after a named attempt
    // failed, and the caller may try another target.
    if (m_fd < 0 && m_named.isEmpty())
        return fail(EBADF);
    if (const int injected = g_injectedCommitFailure.load(); injected != 0)
        return fail(injected);
    const QByteArray to = QFile::encodeName(QFileInfo(target).absoluteFilePath());
    if (m_named.isEmpty()) {
        // Unnamed: linked under the target, which fails when anything is there.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        // The /proc entry is a symbolic link, so it must be followed to link the file itself. On
        // failure the descriptor stays open for another try.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(errno);
    } else {
        if (m_fd >= 0) {
            const int fd = m_fd;
            m_fd = -1;
            if (::close(fd) != 0)
                return fail(errno);
        }
        if (::renameat2(AT_FDCWD, m_named.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return fail(errno);
            // A file system without the flag: a link never replaces either.
            if (::link(m_named.constData(), to.constData()) != 0)
                return fail(errno);
            ::unlink(m_named.constData());
        }
        // The path is no longer ours, so the destructor must not unlink it.
        m_named.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return true;
}

bool SaveTemporary::nameUnnamed()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int i = 0; i < kNameTries; ++i) {
        const QByteArray name = randomName();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_named = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}
