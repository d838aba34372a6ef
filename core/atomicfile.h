#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

struct AtomicWriteOptions
{
    // What the commit does with a file under the target's name, also one that appeared while
    // the content was written.
    enum class Existing {
        Replace,      // replaced (a link is followed, the target's mode kept)
        Keep,         // kept: the write fails with the system's "File exists"
        NextFreeName, // kept: the content takes the first free numberedFileName of the target
    };
    Existing existing = Existing::Replace;
    // When not empty, the temporary is a new file of this name (none may be there) instead of
    // an unnamed or own-named one: for a write whose temporary others must know by name.
    QString temporaryPath;
    // Creates the target's folder first.
    bool createFolder = false;
    // When not empty and the target exists, its previous content is kept under this
    // path (written the same way) before the new content replaces it.
    QString backupPath;
    // Runs once the new content is on disk, just before it replaces the target; returning
    // false cancels the write (the temporary file goes, the target stays). *error may be set.
    std::function<bool(QString *error)> beforeCommit;
    // When set, the target's folder is not synced after the rename but added here, for the
    // caller to sync each folder once (AtomicFile::syncFolder) after a run of writes. The file
    // is whole on disk before its rename either way.
    QSet<QString> *deferredFolderSyncs = nullptr;
};

// Writes a whole file so that readers see either the old or the new content: a temporary
// file beside it is written, flushed, synced to disk and renamed over the target.
class AtomicFile
{
public:
    using Options = AtomicWriteOptions;

    struct Result
    {
        bool ok = false;
        QString error;
        // Where the content went: the target, or the free name it took.
        QString path;
        explicit operator bool() const { return ok; }
    };

    // Fills the open device; false (and no commit) when writing failed. *error may be set.
    using Writer = std::function<bool(QIODevice &device, QString *error)>;

    static Result write(const QString &path, const QByteArray &bytes, const Options &options = {});
    static Result write(const QString &path, const Writer &writer, const Options &options = {});
    struct Entry
    {
        QString path;
        QByteArray bytes;
    };
    // Writes the files as one step with the outcome of writing them one after another: the
    // files before a failed one are in place, that one and those after it are untouched.
    // Every content is written out first and each file then synced and renamed in turn, so
    // that the syncs share the file system's commits. *written (when set) is the count in
    // place; the error is the failed file's. Only options.deferredFolderSyncs is used.
    static Result writeInOrder(const QList<Entry> &files, const Options &options = {}, qsizetype *written = nullptr);
    // Makes the renames inside folder durable.
    static void syncFolder(const QString &folder);
    // The same for several folders, synced together so that they share the disk's flushes.
    static void syncFolders(const QSet<QString> &folders);

    // Groups of files written now and put in place by one commit later: each group ends as
    // writeInOrder would write it, and the syncs of all groups go to the disk together, so
    // that its flush is paid once per commit instead of once per file. Contents go to
    // temporaries when a group is added (nothing of them is kept in memory); what is not
    // committed goes with the batch.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        // Writes the group's temporaries; the group's index for result.
        qsizetype add(const QList<Entry> &files);
        qsizetype groupCount() const;
        // Bytes written into temporaries not yet committed.
        qint64 pendingBytes() const;
        // Syncs every temporary, then renames the groups' files, group after group and each
        // group's in its order. Only options.deferredFolderSyncs is used.
        void commit(const Options &options = {});
        // A committed group's outcome as writeInOrder gives it; *written the count in place.
        Result result(qsizetype group, qsizetype *written = nullptr) const;

    private:
        struct Private;
        std::unique_ptr<Private> d;
    };

    // Tests only: every following write to disk fails with errorNumber (ENOSPC, EIO, ...) as
    // its system reason; 0 ends that.
    static void failWritesForTesting(int errorNumber);
    // Tests only: every following rename of a whole temporary over its target fails with
    // errorNumber; 0 ends that.
    static void failCommitsForTesting(int errorNumber);
};
