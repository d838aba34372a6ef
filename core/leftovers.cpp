#include "leftovers.h"

#include "savetemporary.h"
#include "mainsettings.h"
#include "startup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTemporarySuffix = 6;
// An empty lock of a shared settings file this old is no other program's lock being created.
constexpr qint64 kSharedEmptyLockAgeSecs = 2;
// A save temporary of another machine unchanged this long belongs to no running write.
constexpr qint64 kForeignTemporarySecs = 3600;

// The files of the data folder and the log folder that are saved atomically.
const char *const kDataFiles[] = {"projects.json", "treecache.json", "colors.json"};
const char *const kLogFiles[] = {"operation-in-progress.json"};

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > 0x7FFFFFFF)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QStringList names(const char *const *first, const char *const *last)
{
    QStringList out;
    for (; first != last; ++first)
        out << QString::fromLatin1(*first);
    return out;
}

} // namespace

bool Leftovers::isSaveTemporaryOf(const QString &fileName, const QString &ownName)
{
    if (ownName.isEmpty() || fileName.size() != ownName.size() + 1 + kTemporarySuffix || !fileName.startsWith(ownName)
        || fileName.at(ownName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = ownName.size() + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

bool Leftovers::isSaveTemporary(QStringView fileName)
{
    return SaveTemporary::parseTemporaryName(fileName);
}

bool Leftovers::removeStaleSaveTemporary(const QString &path)
{
    SaveTemporary::NameParts parts;
    if (!SaveTemporary::parseTemporaryName(QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1), &parts))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool stale = false;
    struct stat info {};
    // A writer holds the lock from the file's creation until its commit closes it.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)
        && (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)) {
        const bool ownMachine = parts.host == SaveTemporary::hostTag();
        const qint64 age = qint64(std::time(nullptr)) - qint64(info.st_mtime);
        stale = (ownMachine && parts.pid != qint64(::getpid()) && !processRuns(parts.pid)) || age > kForeignTemporarySecs;
    }
    // Unlinked while the lock is held: no writer can take the file up meanwhile.
    const bool removed = stale && ::unlink(native.constData()) == 0;
    ::close(fd);
    return removed;
}

QStringList Leftovers::removeStaleSaveTemporaries(const QString &folder)
{
    QStringList removed;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (isSaveTemporary(name) && removeStaleSaveTemporary(path))
            removed << path;
    }
    return removed;
}

bool Leftovers::removeStaleSettingsLock(const QString &settingsFile, qint64 minEmptyAgeSecs)
{
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    const QFileInfo info(lockPath);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return false;
    QFile file(lockPath);
    bool stale = true;
    if (file.open(QIODevice::ReadOnly)) {
        // pid, application name, host name: as the lock's writer puts them.
        const QList<QByteArray> lines = file.read(4096).split('\n');
        file.close();
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        const QString host = QString::fromUtf8(lines.value(2).trimmed());
        if (ok && pid > 0) {
            if (!host.isEmpty() && host != QSysInfo::machineHostName())
                stale = false; // another machine's process: nothing to tell
            else
                stale = !processRuns(pid);
        } else if (minEmptyAgeSecs > 0) {
            const QDateTime changed = info.lastModified();
            stale = changed.isValid() && changed.secsTo(QDateTime::currentDateTime()) >= minEmptyAgeSecs;
        }
    }
    return stale && QFile::remove(lockPath);
}

bool Leftovers::removeOwnSettingsLock(const QString &settingsFile)
{
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    const QFileInfo info(lockPath);
    if (info.isSymLink() || !info.isFile())
        return false;
    return QFile::remove(lockPath);
}

QStringList Leftovers::removeSaveTemporaries(const QString &folder, const QStringList &ownNames)
{
    QStringList removed;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        for (const QString &own : ownNames) {
            if (isSaveTemporaryOf(entry.fileName(), own) && QFile::remove(entry.absoluteFilePath())) {
                removed << entry.absoluteFilePath();
                break;
            }
        }
    }
    return removed;
}

bool Leftovers::removeOldSaveTemporary(const QString &path, const QString &ownName, qint64 maxAgeSecs)
{
    const QFileInfo info(path);
    if (!isSaveTemporaryOf(info.fileName(), ownName) || info.isSymLink() || !info.isFile())
        return false;
    const QDateTime changed = info.lastModified();
    if (!changed.isValid() || changed.secsTo(QDateTime::currentDateTime()) <= maxAgeSecs)
        return false;
    return QFile::remove(path);
}

QStringList Leftovers::settingsFiles()
{
    const QSettings first;
    const QSettings second = secondSettingsStore();
    return {first.fileName(), second.fileName()};
}

QString Leftovers::qtSettingsFile()
{
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

void Leftovers::clearAtStart(bool alone, const QString &dataFolder, const QString &logFolder)
{
    for (const QString &settings : settingsFiles())
        removeStaleSaveTemporaries(QFileInfo(settings).absolutePath());
    removeStaleSaveTemporaries(dataFolder);
    removeStaleSaveTemporaries(logFolder);
    if (!alone)
        return;
    // A kill while a file dialog saved its state leaves an empty lock that stalls the next
    // dialog until Qt gives up on it. Its save temporaries may be another program's: they stay.
    removeStaleSettingsLock(qtSettingsFile(), kSharedEmptyLockAgeSecs);
    // Our own stores: a lock there, young, empty or naming a process that runs or another
    // host, would make the next settings write wait until Qt calls it stale.
    for (const QString &settings : settingsFiles()) {
        removeOwnSettingsLock(settings);
        const QFileInfo info(settings);
        removeSaveTemporaries(info.absolutePath(), {info.fileName()});
    }
    removeSaveTemporaries(dataFolder, names(std::begin(kDataFiles), std::end(kDataFiles)));
    removeSaveTemporaries(logFolder, names(std::begin(kLogFiles), std::end(kLogFiles)));
}
