#include "atomicfile.h"

#include "atomicfiledevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// After the rename the folder entry is what must reach the disk.
void syncFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicFile::Result AtomicFile::write(const QString &path, const QByteArray &bytes, const Options &options)
{
    return write(
        path,
        [&bytes](QIODevice &device, QString *error) {
            if (device.write(bytes) == bytes.size())
                return true;
            *error = device.errorString();
            return false;
        },
        options);
}

AtomicFile::Result AtomicFile::write(const QString &path, const Writer &writer, const Options &options)
{
    Result result;
    const QString folder = QFileInfo(path).absolutePath();
    if (options.createFolder && !QDir().mkpath(folder)) {
        result.error = QCoreApplication::translate("AtomicFile", "Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }

    if (!options.backupPath.isEmpty() && QFileInfo(path).isFile()) {
        QFile previous(path);
        if (!previous.open(QIODevice::ReadOnly)) {
            result.error = previous.errorString();
            return result;
        }
        const Result backup = write(options.backupPath, previous.readAll());
        if (!backup.ok)
            return backup;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    AtomicFileDevice device(file.handle());
    QString writeError;
    const bool written = writer && writer(device, &writeError);
    if (!written || !device.flushBuffer()) {
        if (!writeError.isEmpty())
            result.error = writeError;
        else
            result.error = device.failure() != 0 ? systemReason(device.failure()) : file.errorString();
        file.cancelWriting();
        return result;
    }
    if (!file.flush()) {
        result.error = file.errorString();
        file.cancelWriting();
        return result;
    }
    const int fd = file.handle();
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return result;
    }
    if (options.beforeCommit) {
        QString hookError;
        if (!options.beforeCommit(&hookError)) {
            result.error = hookError;
            file.cancelWriting();
            return result;
        }
    }
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    syncFolder(folder);
    result.ok = true;
    return result;
}

void AtomicFile::failWritesForTesting(int errorNumber)
{
    AtomicFileDevice::setInjectedFailure(errorNumber);
}
