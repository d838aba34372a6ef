#pragma once

#include <QString>
#include <QtGlobal>

// What tells one content of a file on disk from another: a save that replaces the file changes
// its identity, a write in place its size or modification time.
struct FileStamp
{
    bool known = false; // false until taken once: equal to no stamp that was taken
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &path);
};
