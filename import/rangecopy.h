#pragma once

#include <QtGlobal>

#include <functional>

class QFile;
class QIODevice;
class QString;

// Streams the bytes of source from offset to its end into target, in chunks of chunkSize;
// after each chunk afterChunk (when set) gets the bytes copied so far. Where both are plain
// files the kernel copies the chunks (no trip through this process's memory); otherwise, or
// when the file system cannot, they are read and written. target must be open and unwritten
// so far. Result: the bytes copied, or -1 on failure (*readFailed says which side failed).
qint64 copyFileRange(QFile &source, qint64 offset, QIODevice &target, qint64 chunkSize,
                     const std::function<void(qint64 done)> &afterChunk, bool *readFailed);

// Whether the files at a and b hold the same bytes (read a slice at a time, stopping at the
// first difference); false when either cannot be read.
bool sameFileBytes(const QString &a, const QString &b);
