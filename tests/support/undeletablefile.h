#pragma once

#include <QFileDevice>
#include <QString>

// Makes one file impossible to delete while its neighbours stay writable. Root gets the
// immutable attribute (root ignores permissions). Anyone else cannot make a single file of a
// writable folder undeletable: the folder turns read-only exactly while the code under test
// removes that file, announced through beforeRemoval() from the hook that runs right before
// each removal (the measurement cache's invalidation), and writable again for any other path.
class UndeletableFile
{
public:
    UndeletableFile() = default;
    ~UndeletableFile();
    UndeletableFile(const UndeletableFile &) = delete;
    UndeletableFile &operator=(const UndeletableFile &) = delete;

    // False, with the reason in `why`, when this machine and user cannot do it.
    bool make(const QString &path, QString *why);
    // The code under test is about to remove `path`.
    void beforeRemoval(const QString &path);

private:
    void setFolderWritable(bool writable);

    QString m_path;
    QString m_folder;
    bool m_immutable = false;
    QFileDevice::Permissions m_folderPermissions;
};
