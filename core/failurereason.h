#pragma once

#include <QIODevice>
#include <QString>

// A failure text followed by the system's reason for it ("No space left on device"), as the
// user needs both to act on it; the text alone when there is no reason to give.
inline QString withFailureReason(const QString &text, const QString &reason)
{
    const QString trimmed = reason.trimmed();
    return trimmed.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, trimmed);
}

// Writes all size bytes of data; false when that failed. A file that fills up takes part of a
// write without an error, so the rest is written again: that write fails and leaves the
// system's reason in device.errorString().
inline bool writeFully(QIODevice &device, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}
