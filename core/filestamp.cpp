/*
 * Takes the stamp with one stat() call, which follows links; when that fails, for whatever reason,
 * the stamp is known but not existing, so two failures compare equal.
 */
#include "filestamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString &path)
{
    FileStamp result;
    result.known = true;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return result;
    result.exists = true;
    result.device = quint64(info.st_dev);
    result.inode = quint64(info.st_ino);
    result.size = qint64(info.st_size);
    result.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    return result;
}
