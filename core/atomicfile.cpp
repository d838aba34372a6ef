#include "atomicfile.h"

#include "atomicfiledevice.h"
#include "filenames.h"
#include "savetemporary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFreeNameTries = 100000;

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Puts the whole temporary in place as options ask; *path gets the name it took.
bool commitTemporary(SaveTemporary &temporary, const QString &target, AtomicWriteOptions::Existing existing, QString *path)
{
    if (existing == AtomicWriteOptions::Existing::Replace) {
        if (!temporary.commit())
            return false;
        *path = target;
        return true;
    }
    QString candidate = target;
    for (int n = 1; n <= kFreeNameTries; ++n) {
        if (temporary.commitNew(candidate)) {
            *path = candidate;
            return true;
        }
        if (temporary.errorNumber() != EEXIST || existing == AtomicWriteOptions::Existing::Keep)
            return false;
        candidate = FileNames::numberedFileName(target, n);
    }
    return false;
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

    SaveTemporary temporary(path);
    if (!options.temporaryPath.isEmpty())
        temporary.setName(options.temporaryPath);
    temporary.setKeepExisting(options.existing != Options::Existing::Replace);
    if (!temporary.open()) {
        result.error = temporary.errorString();
        return result;
    }
    AtomicFileDevice device(temporary.handle());
    QString writeError;
    const bool written = writer && writer(device, &writeError);
    if (!written || !device.flushBuffer()) {
        if (!writeError.isEmpty())
            result.error = writeError;
        else
            result.error = systemReason(device.failure() != 0 ? device.failure() : EIO);
        return result;
    }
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
    if (!commitTemporary(temporary, path, options.existing, &result.path)) {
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

AtomicFile::Result AtomicFile::writeInOrder(const QList<Entry> &files, const Options &options, qsizetype *written)
{
    struct Pending
    {
        std::unique_ptr<SaveTemporary> temporary;
        QString error;
    };
    std::vector<Pending> pending(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        Pending &p = pending[size_t(i)];
        p.temporary = std::make_unique<SaveTemporary>(files.at(i).path);
        if (!p.temporary->open()) {
            p.error = p.temporary->errorString();
            break;
        }
        const QByteArray &bytes = files.at(i).bytes;
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(p.temporary->handle(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                p.error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
                break;
            }
            done += n;
        }
        if (!p.error.isEmpty())
            break;
        // Starts the write-back now: the first sync below then commits the others' data too.
        ::sync_file_range(p.temporary->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }

    Result result;
    QSet<QString> folders;
    QSet<QString> &renamedIn = options.deferredFolderSyncs ? *options.deferredFolderSyncs : folders;
    qsizetype inPlace = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        Pending &p = pending[size_t(i)];
        if (!p.error.isEmpty() || !p.temporary) {
            result.error = p.error;
            break;
        }
        if (!p.temporary->sync() || !p.temporary->commit()) {
            result.error = p.temporary->errorString();
            break;
        }
        renamedIn.insert(QFileInfo(files.at(i).path).absolutePath());
        ++inPlace;
    }
    for (const QString &folder : std::as_const(folders))
        syncFolder(folder);
    if (written)
        *written = inPlace;
    result.ok = inPlace == files.size();
    return result;
}

void AtomicFile::failWritesForTesting(int errorNumber)
{
    AtomicFileDevice::setInjectedFailure(errorNumber);
}

void AtomicFile::failCommitsForTesting(int errorNumber)
{
    SaveTemporary::setInjectedCommitFailure(errorNumber);
}
