/*
 * Gathers small writes in a buffer and passes them to a file descriptor, keeping the first system
 * error. writeData fills the buffer or goes past it, writeOut does the system calls, and after a
 * failure all further writes are refused. The owner must call flushBuffer at the end to get the
 * last bytes out.
 */
#include "atomicfiledevice.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
constexpr qsizetype kBufferSize = 256 * 1024;
std::atomic<int> g_injectedFailure{0};
} // namespace

AtomicFileDevice::AtomicFileDevice(int fd)
    : m_fd(fd)
{
    // Unbuffered turns off QIODevice's own buffer, so m_buffer is the only place where bytes wait.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

int AtomicFileDevice::handle()
{
    // Flushes first, so that whoever uses the descriptor finds all earlier bytes in the file.
    return flushBuffer() ? m_fd : -1;
}

bool AtomicFileDevice::flushBuffer()
{
    if (m_failure != 0)
        return false;
    const bool ok = writeOut(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return ok;
}

void AtomicFileDevice::setFailure(int errorNumber)
{
    // The first failure is the cause; later ones must not hide it.
    if (m_failure != 0)
        return;
    m_failure = errorNumber != 0 ? errorNumber : EIO;
    setErrorString(QString::fromLocal8Bit(std::strerror(m_failure)));
}

int AtomicFileDevice::injectedFailure()
{
    return g_injectedFailure.load();
}

void AtomicFileDevice::setInjectedFailure(int errorNumber)
{
    g_injectedFailure.store(errorNumber);
}

qint64 AtomicFileDevice::writeData(const char *data, qint64 size)
{
    if (m_failure != 0)
        return -1;
    if (m_buffer.size() + size <= kBufferSize) {
        m_buffer.append(data, size);
        return size;
    }
    // With 100 KiB waiting, a write of 200 KiB exceeds 256 KiB: the buffer goes out first to keep
    // the order, then the new data directly.
    if (!flushBuffer() || !writeOut(data, size))
        return -1;
    return size;
}

bool AtomicFileDevice::writeOut(const char *data, qint64 size)
{
    while (size > 0) {
        if (const int injected = injectedFailure(); injected != 0) {
            setFailure(injected);
            return false;
        }
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            setFailure(written < 0 ? errno : EIO);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}
