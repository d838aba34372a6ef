/*
 * Keeps one flock() on a descriptor that stays open until destruction: acquire() takes it
 * exclusively or shared, and share() later downgrades an exclusive one.
 */
#include "instancelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

InstanceLock::InstanceLock(const QString &path)
    : m_path(path)
{
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::acquire()
{
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_alone = true;
        return true;
    }
    do {
        // Without LOCK_NB this waits while the first instance holds its exclusive lock, until that
        // one calls share() or exits.
        rc = ::flock(m_fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

void InstanceLock::share()
{
    if (m_fd < 0 || !m_alone)
        return;
    // m_alone stays set, so isAlone() still tells what acquire() found.
    while (::flock(m_fd, LOCK_SH) != 0 && errno == EINTR) {
    }
}
