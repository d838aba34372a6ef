#include "atomicfile.h"

#include "savetemporary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AtomicFile", text);
}

} // namespace

void AtomicFile::syncFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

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
        result.error = tr("Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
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

    SaveTemporary temporary(path);
    if (!temporary.open()) {
        result.error = temporary.errorString();
        return result;
    }
    QFile file;
    if (!file.open(temporary.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        result.error = file.errorString();
        return result;
    }
    QString writeError;
    if (!writer || !writer(file, &writeError)) {
        result.error = writeError.isEmpty() ? file.errorString() : writeError;
        return result;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    file.close();
    // The one sync: the content is durable before the rename makes it the target's.
    if (!temporary.sync()) {
        result.error = temporary.errorString();
        return result;
    }
    if (options.beforeCommit) {
        QString hookError;
        if (!options.beforeCommit(&hookError)) {
            result.error = hookError;
            return result;
        }
    }
    if (!temporary.commit()) {
        result.error = temporary.errorString();
        return result;
    }
    // After the rename the folder entry is what must reach the disk.
    if (options.deferredFolderSyncs)
        options.deferredFolderSyncs->insert(folder);
    else
        syncFolder(folder);
    result.ok = true;
    return result;
}
