#pragma once

#include <QByteArray>
#include <QString>

// A temporary file beside a target that replaces the target when committed. It is unnamed
// where the file system allows (nothing is left when the program dies while writing), else
// created exclusively as the target's name, a dot and six letters or digits. Until the
// commit the target is untouched; an uncommitted temporary is removed.
class SaveTemporary
{
public:
    explicit SaveTemporary(const QString &target);
    ~SaveTemporary();
    SaveTemporary(const SaveTemporary &) = delete;
    SaveTemporary &operator=(const SaveTemporary &) = delete;

    bool open();
    int handle() const { return m_fd; }
    // Data and size to the disk; a file system that cannot sync is no error.
    bool sync();
    // Names the file, closes it and renames it over the target.
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool fail(int error);
    // private_: made for the existing target's mode, set afterwards.
    bool openNamed(bool private_);
    QByteArray randomName() const;

    QString m_target;
    QByteArray m_final;
    QByteArray m_named;
    int m_fd = -1;
    QString m_error;
};
