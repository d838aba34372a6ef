#pragma once

#include <QByteArray>
#include <QString>

#include <QStringView>

// A temporary file beside a target that replaces the target when committed. It is unnamed
// where the file system allows (nothing is left when the program dies while writing), else
// created exclusively under a name of its own (see temporaryName), short enough for a target
// of any length. It is locked (flock) from its creation until the commit closes it, so that a
// clean-up can tell a running write from a dead one's leftover. Until the commit the target is
// untouched; an uncommitted temporary is removed.
class SaveTemporary
{
public:
    // The one name pattern of save temporaries: ".mrvsave.<host>.<pid>.<six letters or digits>",
    // host the writer's machine (eight hex digits), pid its process.
    struct NameParts
    {
        QByteArray host;
        qint64 pid = 0;
    };
    // The parts of a save temporary's file name; false when name is none.
    static bool parseTemporaryName(QStringView name, NameParts *parts = nullptr);
    // This machine's tag in the names.
    static QByteArray hostTag();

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

    // The errno every commit is made to fail with before its rename (tests), 0 normally.
    static void setInjectedCommitFailure(int errorNumber);

private:
    bool fail(int error);
    // private_: made for the existing target's mode, set afterwards.
    bool openNamed(bool private_);
    QByteArray randomName() const;
    QByteArray m_folder;

    QString m_target;
    QByteArray m_final;
    QByteArray m_named;
    int m_fd = -1;
    QString m_error;
};
