/*
 * Takes an exclusive lock on a file beside the staging folder and remembers its descriptor for the
 * whole process, so that a repeated claim succeeds at once.
 */
#include "mailstagingclaim.h"

#include "applogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Held through the whole claim: two threads opening the same file would get separate locks, and
// one would be refused by its own process.
QMutex g_mutex;
// The lock files held, by path. Never closed: the claim lasts as long as the process.
QHash<QString, int> g_held;

} // namespace

bool MailStagingClaim::claim(const QString &stagingFolder)
{
    const QString lockPath = QFileInfo(stagingFolder).absoluteFilePath() + QStringLiteral(".lock");
    QMutexLocker lock(&g_mutex);
    if (g_held.contains(lockPath))
        return true;
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(logFile) << "Cannot open the mail staging lock" << lockPath << std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting; only an interruption by a signal
    // is tried again.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    g_held.insert(lockPath, fd);
    return true;
}
