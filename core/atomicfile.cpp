#include "atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AtomicFile", text);
}

std::atomic<int> g_failWrites{0};

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The writer's device: buffers and writes the temporary file's descriptor itself, so that a
// failure keeps the system's reason (Qt's buffered flush only knows "Unknown error").
class ReasonKeepingDevice final : public QIODevice
{
public:
    explicit ReasonKeepingDevice(int fd)
        : m_fd(fd)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    // False with the reason kept when the buffered bytes could not all be written.
    bool flushBuffer()
    {
        if (m_failure != 0)
            return false;
        const bool ok = writeOut(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

    int failure() const { return m_failure; }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failure != 0)
            return -1;
        if (m_buffer.size() + size <= kBufferSize) {
            m_buffer.append(data, size);
            return size;
        }
        if (!flushBuffer() || !writeOut(data, size))
            return -1;
        return size;
    }

private:
    static constexpr qsizetype kBufferSize = 256 * 1024;

    bool writeOut(const char *data, qint64 size)
    {
        while (size > 0) {
            const int injected = g_failWrites.load();
            const ssize_t written = injected != 0 ? (errno = injected, -1) : ::write(m_fd, data, size_t(size));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_failure = written < 0 ? errno : EIO;
                setErrorString(systemReason(m_failure));
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    int m_fd;
    QByteArray m_buffer;
    int m_failure = 0;
};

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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    const int fd = file.handle();
    ReasonKeepingDevice device(fd);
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
    if (fd >= 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        result.error = systemReason(errno);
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
    g_failWrites.store(errorNumber);
}
