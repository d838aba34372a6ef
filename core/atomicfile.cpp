/*
 * Writes files through temporaries that take the target's name only once their content is whole
 * and synced. A single write fills a SaveTemporary through an AtomicFileDevice, flushes and syncs
 * it, runs the hook, commits it, and then syncs the folder or leaves that to the caller. A Batch
 * splits the same path: add writes the temporaries of a group, commit syncs them all on several
 * threads, renames them in order and syncs the folders, and result reports on a committed group.
 * The order of content sync, rename and folder sync must stay, or a crash could leave a name
 * without its content.
 */
#include "atomicfile.h"

#include "atomicfiledevice.h"
#include "filenames.h"
#include "savetemporary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counts attempts, the target's own name included: the last one tries number 99999.
constexpr int kFreeNameTries = 100000;
// Syncs issued at once by a commit: the file system and the disk serve the waiting ones with
// one journal commit and one flush.
constexpr size_t kSyncThreads = 16;

QString systemReason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Puts the whole temporary in place as options ask; *path gets the name it took.
bool commitTemporary(SaveTemporary &temporary, const QString &target, AtomicWriteOptions::Existing existing, QString *path)
{
    if (existing == AtomicWriteOptions::Existing::Replace) {
        if (!temporary.commit())
            return false;
        *path = target;
        return true;
    }
    QString candidate = target;
    for (int n = 1; n <= kFreeNameTries; ++n) {
        if (temporary.commitNew(candidate)) {
            *path = candidate;
            return true;
        }
        // Only a taken name is worth another try, and only for NextFreeName. Any other error ends
        // the search, and the temporary keeps the reason for the caller.
        if (temporary.errorNumber() != EEXIST || existing == AtomicWriteOptions::Existing::Keep)
            return false;
        candidate = FileNames::numberedFileName(target, n);
    }
    return false;
}

// Runs sync(i) for every i below count, several at a time.
void syncTogether(size_t count, const std::function<void(size_t)> &sync)
{
    // fetch_add hands out each index once, so no two threads sync the same item and a slow one
    // does not hold up the rest.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            sync(i);
    };
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread works too: 5 items get 4 helpers, 40 items get 15,
    // and 0 or 1 item gets none.
    for (size_t t = 1; t < std::min(count, kSyncThreads); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            // With no helper at all the caller's own work() still goes through every item.
            break; // fewer at once, all the same
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

// Best effort: a folder that cannot be opened is passed over, since the renames in it are already
// done and there is nothing to undo.
void AtomicFile::syncFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

AtomicFile::Result AtomicFile::write(const QString &path, const QByteArray &bytes, const Options &options)
{
    return write(
        path,
        [&bytes](QIODevice &device, QString *error) {
            if (device.write(bytes) == bytes.size())
                return true;
            *error = device.errorString();
            return false;
        },
        options);
}

AtomicFile::Result AtomicFile::write(const QString &path, const Writer &writer, const Options &options)
{
    Result result;
    const QString folder = QFileInfo(path).absolutePath();
    if (options.createFolder && !QDir().mkpath(folder)) {
        result.error = QCoreApplication::translate("AtomicFile", "Cannot create folder %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }

    // Runs before the temporary is opened, so a failed backup leaves the target untouched. A
    // target that does not exist yet, or is not a regular file, gets no backup.
    if (!options.backupPath.isEmpty() && QFileInfo(path).isFile()) {
        QFile previous(path);
        if (!previous.open(QIODevice::ReadOnly)) {
            result.error = previous.errorString();
            return result;
        }
        // Default options have no backupPath, so this recursion ends after one level, and an older
        // backup is replaced.
        const Result backup = write(options.backupPath, previous.readAll());
        if (!backup.ok)
            return backup;
    }

    SaveTemporary temporary(path);
    if (!options.temporaryPath.isEmpty())
        temporary.setName(options.temporaryPath);
    temporary.setKeepExisting(options.existing != Options::Existing::Replace);
    if (!temporary.open()) {
        result.error = temporary.errorString();
        return result;
    }
    AtomicFileDevice device(temporary.handle());
    QString writeError;
    const bool written = writer && writer(device, &writeError);
    // The device holds back a tail of the content in its buffer; without this flush the sync and
    // the commit would miss it. An empty writer counts as a failed write.
    if (!written || !device.flushBuffer()) {
        // The writer's own message comes first, then the device's first system error, and EIO when
        // neither gave a reason.
        if (!writeError.isEmpty())
            result.error = writeError;
        else
            result.error = systemReason(device.failure() != 0 ? device.failure() : EIO);
        return result;
    }
    // The one sync: the content is durable before the rename makes it the target's.
    if (!temporary.sync()) {
        result.error = temporary.errorString();
        return result;
    }
    // The last point where the write can be called off: the content is already synced, the target
    // not yet changed.
    if (options.beforeCommit) {
        QString hookError;
        if (!options.beforeCommit(&hookError)) {
            result.error = hookError;
            return result;
        }
    }
    if (!commitTemporary(temporary, path, options.existing, &result.path)) {
        result.error = temporary.errorString();
        return result;
    }
    // After the rename the folder entry is what must reach the disk.
    if (options.deferredFolderSyncs)
        options.deferredFolderSyncs->insert(folder);
    else
        syncFolder(folder);
    result.ok = true;
    return result;
}

void AtomicFile::syncFolders(const QSet<QString> &folders)
{
    const QStringList list(folders.cbegin(), folders.cend());
    syncTogether(size_t(list.size()), [&list](size_t i) { syncFolder(list.at(qsizetype(i))); });
}

AtomicFile::Result AtomicFile::writeInOrder(const QList<Entry> &files, const Options &options, qsizetype *written)
{
    // A batch of one group, whose index is therefore 0.
    Batch batch;
    batch.add(files);
    batch.commit(options);
    return batch.result(0, written);
}

// What a batch keeps between add and commit. Groups are never removed, so an index from add stays
// valid; only their files go at the commit.
struct AtomicFile::Batch::Private
{
    struct Pending
    {
        QString path;
        std::unique_ptr<SaveTemporary> temporary;
        QString error;
    };
    struct Group
    {
        // Up to and with the first that could not be written.
        std::vector<Pending> files;
        // The number of files asked for, not of those in files. If the third of 5 cannot be
        // written, files holds 3, count stays 5 and inPlace reaches at most 2, so result is not
        // ok.
        qsizetype count = 0;
        qsizetype inPlace = 0;
        QString error;
        bool committed = false;
    };
    std::vector<Group> groups;
    qint64 pendingBytes = 0;
};

AtomicFile::Batch::Batch() : d(std::make_unique<Private>()) {}

AtomicFile::Batch::~Batch() = default;

qsizetype AtomicFile::Batch::add(const QList<Entry> &files)
{
    Private::Group group;
    group.count = files.size();
    for (const Entry &entry : files) {
        Private::Pending &p = group.files.emplace_back();
        p.path = entry.path;
        p.temporary = std::make_unique<SaveTemporary>(entry.path);
        if (!p.temporary->open()) {
            p.error = p.temporary->errorString();
            break;
        }
        const QByteArray &bytes = entry.bytes;
        qsizetype done = 0;
        while (done < bytes.size()) {
            // write may take only part of the bytes, so done moves on by what was taken and the
            // loop goes on from there.
            const ssize_t n = ::write(p.temporary->handle(), bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing sets no errno, so it is reported as a full disk.
                p.error = systemReason(n < 0 ? errno : ENOSPC);
                break;
            }
            done += n;
        }
        if (!p.error.isEmpty())
            break;
        // Starts the write-back now, while the caller goes on.
        ::sync_file_range(p.temporary->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        d->pendingBytes += bytes.size();
    }
    // A group with a failed file is added as well: its earlier files are still to be put in place,
    // and its error shows in result after the commit.
    d->groups.push_back(std::move(group));
    return qsizetype(d->groups.size()) - 1;
}

qsizetype AtomicFile::Batch::groupCount() const
{
    return qsizetype(d->groups.size());
}

qint64 AtomicFile::Batch::pendingBytes() const
{
    return d->pendingBytes;
}

void AtomicFile::Batch::commit(const Options &options)
{
    // The pointers stay valid because no group or file list changes until syncTogether has joined
    // its threads. Each thread sets the error of its own entry only, so no lock is needed.
    std::vector<Private::Pending *> toSync;
    for (Private::Group &group : d->groups) {
        if (group.committed)
            continue;
        for (Private::Pending &p : group.files) {
            if (p.error.isEmpty())
                toSync.push_back(&p);
        }
    }
    // Every content is durable before any of them is renamed.
    syncTogether(toSync.size(), [&toSync](size_t i) {
        Private::Pending &p = *toSync.at(i);
        if (!p.temporary->sync())
            p.error = p.temporary->errorString();
    });

    QSet<QString> folders;
    // With deferredFolderSyncs the names go to the caller's set, folders stays empty and the
    // syncFolders call at the end does nothing.
    QSet<QString> &renamedIn = options.deferredFolderSyncs ? *options.deferredFolderSyncs : folders;
    for (Private::Group &group : d->groups) {
        if (group.committed)
            continue;
        // Makes a later commit pass over this group, so a batch can be filled and committed again.
        group.committed = true;
        for (Private::Pending &p : group.files) {
            // An error from add or from the sync stops this group here, so its later files are not
            // renamed; the other groups go on.
            if (!p.error.isEmpty()) {
                group.error = p.error;
                break;
            }
            if (!p.temporary->commit()) {
                group.error = p.temporary->errorString();
                break;
            }
            renamedIn.insert(QFileInfo(p.path).absolutePath());
            ++group.inPlace;
        }
        // The temporaries that were not put in place go now.
        group.files.clear();
    }
    d->pendingBytes = 0;
    syncFolders(folders);
}

AtomicFile::Result AtomicFile::Batch::result(qsizetype group, qsizetype *written) const
{
    Result result;
    // An index out of range or a group not yet committed gives ok false, a count of 0 and no error
    // text.
    const bool known = group >= 0 && group < groupCount() && d->groups.at(size_t(group)).committed;
    const Private::Group *g = known ? &d->groups.at(size_t(group)) : nullptr;
    if (written)
        *written = g ? g->inPlace : 0;
    // An empty group is ok once committed, as 0 equals 0.
    result.ok = g && g->inPlace == g->count;
    if (g)
        result.error = g->error;
    return result;
}

void AtomicFile::failWritesForTesting(int errorNumber)
{
    AtomicFileDevice::setInjectedFailure(errorNumber);
}

void AtomicFile::failCommitsForTesting(int errorNumber)
{
    SaveTemporary::setInjectedCommitFailure(errorNumber);
}
