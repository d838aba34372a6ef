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

    // Before open: the temporary is a new file of this name (none may be there yet), for a
    // caller whose temporary others must know by name.
    void setName(const QString &path);
    // Before open: the commit goes through commitNew, which never replaces a file; the target
    // is then taken as named (a link is not followed, an existing file's mode not kept).
    void setKeepExisting(bool keep) { m_keepExisting = keep; }

    bool open();
    int handle() const { return m_fd; }
    // Data and size to the disk; a file system that cannot sync is no error.
    bool sync();
    // Names the file, closes it and renames it over the target.
    bool commit();
    // Puts the file in place under target only when nothing is there and closes it; false with
    // "File exists" when something is, and then another target may be tried.
    bool commitNew(const QString &target);
    QString errorString() const { return m_error; }
    // errno of the last failure.
    int errorNumber() const { return m_errorNumber; }

    // The errno every commit is made to fail with before its rename (tests), 0 normally.
    static void setInjectedCommitFailure(int errorNumber);

private:
    bool fail(int error);
    // private_: made for the existing target's mode, set afterwards.
    bool openNamed(bool private_);
    // Gives the unnamed file a name of its own beside the target.
    bool nameUnnamed();
    QByteArray randomName() const;
    QByteArray m_folder;

    QString m_target;
    QByteArray m_final;
    QByteArray m_named;
    QByteArray m_givenName;
    bool m_keepExisting = false;
    int m_fd = -1;
    QString m_error;
    int m_errorNumber = 0;
};
