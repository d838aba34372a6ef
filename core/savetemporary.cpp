#include "savetemporary.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameTries = 100;

bool procFdAvailable()
{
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
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
}

bool SaveTemporary::fail(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

QByteArray SaveTemporary::randomName() const
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = m_final + '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters) - 1))];
    return name;
}

bool SaveTemporary::open()
{
    // A link is followed: its target gets the new content and the link stays.
    const QFileInfo info(m_target);
    QString finalPath = info.absoluteFilePath();
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            finalPath = resolved;
    }
    m_final = QFile::encodeName(finalPath);

    bool keepMode = false;
    unsigned mode = 0666;
    struct stat existing {};
    if (::stat(m_final.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            return fail(EISDIR);
        if (::access(m_final.constData(), W_OK) != 0)
            return fail(errno);
        mode = existing.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return fail(errno);
    }

#ifdef O_TMPFILE
    if (procFdAvailable()) {
        const QByteArray folder = QFile::encodeName(QFileInfo(finalPath).absolutePath());
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
#endif
    if (m_fd < 0 && !openNamed(keepMode))
        return false;
    if (keepMode && ::fchmod(m_fd, mode) != 0)
        return fail(errno);
    return true;
}

bool SaveTemporary::openNamed(bool private_)
{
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

bool SaveTemporary::sync()
{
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
    if (m_named.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int i = 0; i < kNameTries && m_named.isEmpty(); ++i) {
            const QByteArray name = randomName();
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_named = name;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (m_named.isEmpty())
            return fail(EEXIST);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(m_named.constData(), m_final.constData()) != 0)
        return fail(errno);
    m_named.clear();
    return true;
}
