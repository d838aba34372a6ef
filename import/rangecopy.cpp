/*
 * Copies the tail of a file into a device and compares two files by content. copyFileRange() first
 * tries the kernel's copy_file_range() on the two descriptors; it turns to a read and write loop
 * when a descriptor is missing, the target is not at 0, or the first copy is refused as
 * unsupported. Both loops count in done, report it through afterChunk and finish at the end of the
 * source.
 */
#include "rangecopy.h"

#include "atomicfiledevice.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

qint64 copyFileRange(QFile &source, qint64 offset, QIODevice &target, qint64 chunkSize,
                     const std::function<void(qint64 done)> &afterChunk, bool *readFailed)
{
    *readFailed = false;
    qint64 done = 0;
    auto *targetFile = qobject_cast<QFileDevice *>(&target);
    auto *atomicTarget = dynamic_cast<AtomicFileDevice *>(&target);
    const int in = source.handle();
    const int out = targetFile ? targetFile->handle() : atomicTarget ? atomicTarget->handle() : -1;
    if (atomicTarget && atomicTarget->failure() != 0)
        return -1;
    // The position must be 0 because done also serves below as the offset in the target when a
    // chunk is handed to sync_file_range().
    if (in >= 0 && out >= 0 && target.pos() == 0) {
        loff_t from = offset;
        for (;;) {
            const int injected = atomicTarget ? AtomicFileDevice::injectedFailure() : 0;
            // An injected failure replaces the system call and sets errno, so it passes through
            // the same branches as a real one.
            const ssize_t copied = injected != 0 ? (errno = injected, -1)
                                                 : ::copy_file_range(in, &from, out, nullptr, size_t(chunkSize), 0);
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0) {
                // Nothing copied yet and the file system cannot: fall back to reading and writing.
                if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                    break;
                // A full disk, a size limit or an I/O error: the target's data is incomplete.
                if (atomicTarget)
                    atomicTarget->setFailure(errno);
                return -1;
            }
            if (copied == 0)
                return done;
            // Starts writing the chunk to disk now, so that the sync before the commit has
            // little left to wait for.
            ::sync_file_range(out, done, copied, SYNC_FILE_RANGE_WRITE);
            done += copied;
            if (afterChunk)
                afterChunk(done);
        }
    }

    if (!source.seek(offset)) {
        *readFailed = true;
        return -1;
    }
    QByteArray chunk(int(chunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(chunk.data(), chunkSize);
        // Reading 0 bytes means the end only when the file reports no error; otherwise a broken
        // read would pass for a complete copy.
        if (read < 0 || (read == 0 && source.error() != QFileDevice::NoError)) {
            *readFailed = true;
            return -1;
        }
        if (read == 0)
            return done;
        if (target.write(chunk.constData(), read) != read)
            return -1;
        done += read;
        if (afterChunk)
            afterChunk(done);
    }
}

bool sameFileBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Different sizes settle the answer before either file is opened.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(kChunk);
        // An empty chunk before the end is a failed read and must not count as equal.
        if (chunk.isEmpty() || chunk != fb.read(kChunk))
            return false;
    }
    return fb.atEnd();
}
