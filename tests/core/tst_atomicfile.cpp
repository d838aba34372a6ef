/*
 * Checks that an atomic write puts the whole new content in place or leaves the target as it was,
 * and that no temporary stays behind. Each test works in a temporary folder of its own: put lays
 * down the old content, AtomicFile writes, then contentOf and a folder listing show the outcome.
 * Killed and stopped writes run in a helper process, since SIGKILL would end the test program too.
 * The forced write error and the file size limit hold for the whole process, so a test that sets
 * one must lift it before its first check on the outcome.
 */
#include "teststart.h"
#include "atomicfile.h"
#include "leftovers.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// A file that cannot be opened gives the marker "<missing>" and not an empty array. Otherwise the
// row that expects empty content would also pass with no file there.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly cuts an existing file to nothing first. The bytes may still be in the
// buffer when the count is compared; the file's destructor flushes and closes it, so they can be
// read through another handle once put has returned.
bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesAndReplaces_data();
    void writesAndReplaces();
    void failedWriterKeepsTheOldFile();
    void unwritableFolderReportsAnError();
    void fullDiskReportsAnError();
    void failedWriteNamesTheSystemReason_data();
    void failedWriteNamesTheSystemReason();
    void backupKeepsThePreviousContent();
    void noBackupWhenNothingWasThere();
    void stepBeforeCommit_data();
    void stepBeforeCommit();
    void keepsTheTargetsPermissions();
    void writesThroughALink();
    void fileAlreadyThere_data();
    void fileAlreadyThere();
    void temporaryOfAGivenName();
    void writeInOrder_data();
    void writeInOrder();
    void batch_data();
    void batch();
    void longNames_data();
    void longNames();
    void killedWrite_data();
    void killedWrite();
    void runningWriteKeepsItsTemporary();
};

void TestAtomicFile::writesAndReplaces_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("createFolder");
    QTest::newRow("new file") << QByteArray() << QByteArray("{\"a\":1}\n") << false;
    // Written over in place without cutting the file, the single byte would be followed by 4095
    // old ones.
    QTest::newRow("replace longer by shorter") << QByteArray(4096, 'x') << QByteArray("y") << false;
    QTest::newRow("empty content") << QByteArray("old") << QByteArray() << false;
    // The length 4 is given because the constructor would otherwise stop at the NUL and keep only
    // the first two bytes.
    QTest::newRow("binary with NUL") << QByteArray("old") << QByteArray("\xff\x02\x00\x01", 4) << false;
    QTest::newRow("folder made on demand") << QByteArray() << QByteArray("z") << true;
}

void TestAtomicFile::writesAndReplaces()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, createFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two folder levels are missing in the on-demand row, so making just the last one would not be
    // enough.
    const QString path = dir.filePath(createFolder ? QStringLiteral("a/b/data.json") : QStringLiteral("data.json"));
    // An empty "before" stands for no file at all, not for an empty one.
    if (!before.isEmpty())
        QVERIFY(put(path, before));
    AtomicFile::Options options;
    options.createFolder = createFolder;
    const AtomicFile::Result result = AtomicFile::write(path, after, options);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(contentOf(path), after);
    // Nothing of the temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("data.json")});
}

// The writer has already passed bytes to the device when it returns false. That return value alone
// must drop them, and the text it put in error must arrive in the result unchanged.
void TestAtomicFile::failedWriterKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.bin"));
    QVERIFY(put(path, "previous"));
    const AtomicFile::Result result = AtomicFile::write(path, [](QIODevice &device, QString *error) {
        device.write("half of the new");
        *error = QStringLiteral("stream failed");
        return false;
    });
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("stream failed"));
    QCOMPARE(contentOf(path), QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("cache.bin")});
}

void TestAtomicFile::fullDiskReportsAnError()
{
    // A file size limit fails the buffered write at its flush, as a full disk does; Qt's own
    // commit would still rename the cut file into place.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    QVERIFY(put(path, "previous"));
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the result is compared with below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit goes down. The hard one stays as it was, so the process may raise the
    // soft limit again without privileges.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const AtomicFile::Result result = AtomicFile::write(path, QByteArray(6000, 'x'));
    // Put back before the result is checked: a failing QCOMPARE returns from the function, and the
    // limit of 1000 bytes would then stay for the tests that follow.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(contentOf(path), QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("projects.json")});
}

void TestAtomicFile::failedWriteNamesTheSystemReason_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<int>("size");
    QTest::newRow("disk full, small file") << ENOSPC << 10;
    // 3 << 20 is 3 MiB, which the streamed writer below passes on in 768 chunks of 4096 bytes. The
    // other two sizes fit in one chunk.
    QTest::newRow("disk full, several chunks") << ENOSPC << (3 << 20);
    QTest::newRow("input/output error") << EIO << 100;
}

void TestAtomicFile::failedWriteNamesTheSystemReason()
{
    QFETCH(int, errorNumber);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DeviceParams.vek"));
    QVERIFY(put(path, "previous"));
    // The error stays in force over several writes, so the plain and the streamed one both meet
    // it.
    AtomicFile::failWritesForTesting(errorNumber);
    const AtomicFile::Result plain = AtomicFile::write(path, QByteArray(size, 'x'));
    const AtomicFile::Result streamed = AtomicFile::write(path, [size](QIODevice &device, QString *error) {
        for (int i = 0; i < size; i += 4096) {
            // A small chunk may only be buffered here, so the failure can show in this call or
            // after the writer has returned true. The result must give the same reason in both
            // cases.
            if (device.write(QByteArray(qMin(4096, size - i), 'y')) < 0) {
                *error = device.errorString();
                return false;
            }
        }
        return true;
    });
    // Lifted before the checks, as one that fails leaves the function and later tests would
    // inherit the error.
    AtomicFile::failWritesForTesting(0);
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    for (const AtomicFile::Result &result : {plain, streamed}) {
        QVERIFY(!result.ok);
        QCOMPARE(result.error, reason);
    }
    QCOMPARE(contentOf(path), QByteArray("previous"));
    // Hidden files are listed too, so that a temporary with a leading dot would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("DeviceParams.vek")});
    // Writes work again once the failure is lifted.
    QVERIFY(AtomicFile::write(path, QByteArray("next")).ok);
    QCOMPARE(contentOf(path), QByteArray("next"));
}

void TestAtomicFile::unwritableFolderReportsAnError()
{
    QTemporaryDir dir;
    // A regular file where the folder should be: neither the folder nor the file can be made.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QVERIFY(put(blocker, "x"));
    const QString path = blocker + QStringLiteral("/inner/file.json");

    // Without createFolder the missing folder is itself the reason to fail.
    const AtomicFile::Result plain = AtomicFile::write(path, QByteArray("data"));
    QVERIFY(!plain.ok);
    QVERIFY(!plain.error.isEmpty());

    AtomicFile::Options options;
    options.createFolder = true;
    const AtomicFile::Result withFolder = AtomicFile::write(path, QByteArray("data"), options);
    QVERIFY(!withFolder.ok);
    // With createFolder the attempt to make the folder fails, and the message has to name that
    // folder.
    QVERIFY(withFolder.error.contains(QStringLiteral("inner")));
    QCOMPARE(contentOf(blocker), QByteArray("x"));
}

void TestAtomicFile::backupKeepsThePreviousContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    const QString backup = path + QStringLiteral(".bak");
    QVERIFY(put(path, "first"));
    // A backup from an earlier write must not stop the new one. It is replaced, so the backup is
    // one write behind the target: "first" beside "second".
    QVERIFY(put(backup, "stale backup"));
    AtomicFile::Options options;
    options.backupPath = backup;
    QVERIFY(AtomicFile::write(path, QByteArray("second"), options).ok);
    QCOMPARE(contentOf(path), QByteArray("second"));
    QCOMPARE(contentOf(backup), QByteArray("first"));
}

void TestAtomicFile::noBackupWhenNothingWasThere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("colors.json"));
    AtomicFile::Options options;
    options.backupPath = path + QStringLiteral(".bak");
    QVERIFY(AtomicFile::write(path, QByteArray("{}"), options).ok);
    // With no earlier content there is nothing to keep, and an empty backup must not appear in its
    // place.
    QVERIFY(!QFile::exists(options.backupPath));
}

void TestAtomicFile::stepBeforeCommit_data()
{
    QTest::addColumn<bool>("proceed");
    QTest::newRow("step succeeds") << true;
    QTest::newRow("step refuses") << false;
}

void TestAtomicFile::stepBeforeCommit()
{
    QFETCH(bool, proceed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.vek"));
    const QString superseded = dir.filePath(QStringLiteral("old.vek"));
    QVERIFY(put(path, "previous"));
    QVERIFY(put(superseded, "older"));
    QStringList seen;
    AtomicFile::Options options;
    // The step runs between the writing of the content and the replacing of the target, and its
    // return value decides whether the target is replaced. It records what it finds there; the
    // checks wait until the write has returned, because QCOMPARE cannot leave the test from inside
    // the lambda.
    options.beforeCommit = [&](QString *error) {
        // The new content is written, but the target still holds the old one.
        seen = QDir(dir.path()).entryList({QStringLiteral("*.vek")}, QDir::Files);
        seen << QString::fromLatin1(contentOf(path));
        if (!proceed) {
            *error = QStringLiteral("refused");
            return false;
        }
        // Reached only when the step proceeds, so a refusal leaves old.vek in the folder as well
        // as the old content of the target.
        return QFile::remove(superseded);
    };
    const AtomicFile::Result result = AtomicFile::write(path, QByteArray("replacement"), options);
    QCOMPARE(result.ok, proceed);
    // Two names and then the content: both files were still there when the step ran, and new.vek
    // still read "previous".
    QCOMPARE(seen, (QStringList{QStringLiteral("new.vek"), QStringLiteral("old.vek"), QStringLiteral("previous")}));
    QCOMPARE(contentOf(path), proceed ? QByteArray("replacement") : QByteArray("previous"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             proceed ? QStringList{QStringLiteral("new.vek")}
                     : (QStringList{QStringLiteral("new.vek"), QStringLiteral("old.vek")}));
    if (!proceed)
        QCOMPARE(result.error, QStringLiteral("refused"));
}

void TestAtomicFile::keepsTheTargetsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DeviceParams.vek"));
    QVERIFY(put(path, "old"));
    // Mode 0640, which differs from what a new file gets under the common umask 022, so
    // permissions that were not carried over would show.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, mode));
    // Read back rather than compared with mode, because Qt also reports the flags of the current
    // user, which mode does not contain.
    const QFile::Permissions before = QFile::permissions(path);
    QVERIFY(AtomicFile::write(path, QByteArray("new")).ok);
    QCOMPARE(contentOf(path), QByteArray("new"));
    QCOMPARE(QFile::permissions(path), before);

    // A new file gets what the umask leaves of read and write for all.
    const QString fresh = dir.filePath(QStringLiteral("fresh.json"));
    QVERIFY(AtomicFile::write(fresh, QByteArray("{}")).ok);
    // A file made by plain QFile serves as the measure, so the test need not know the umask it
    // runs under.
    QVERIFY(put(dir.filePath(QStringLiteral("plain")), "x"));
    QCOMPARE(QFile::permissions(fresh), QFile::permissions(dir.filePath(QStringLiteral("plain"))));
}

void TestAtomicFile::writesThroughALink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/colors.json"));
    const QString link = dir.filePath(QStringLiteral("colors.json"));
    QVERIFY(put(real, "old"));
    QVERIFY(QFile::link(real, link));
    QVERIFY(AtomicFile::write(link, QByteArray("new")).ok);
    // A rename onto the link's own path would put a regular file in place of the link and leave
    // the real file old. The write has to follow the link first.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentOf(real), QByteArray("new"));
    // The folder the link points to is the one listed here, since the target itself lies there.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("colors.json")});
}

void TestAtomicFile::fileAlreadyThere_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QStringList>("before");  // files there before the write
    QTest::addColumn<QString>("appears");     // a file made while the content is written
    QTest::addColumn<QString>("taken");       // where the content goes; empty: nowhere
    using Existing = AtomicFile::Options::Existing;
    const QStringList none;
    QTest::newRow("keep, nothing there") << int(Existing::Keep) << none << QString() << "data.csv";
    // An empty "taken" means that the write must fail and that the file there keeps its content.
    QTest::newRow("keep, a file there") << int(Existing::Keep) << QStringList{"data.csv"} << QString() << QString();
    QTest::newRow("keep, a file appears meanwhile") << int(Existing::Keep) << none << "data.csv" << QString();
    QTest::newRow("free name, nothing there") << int(Existing::NextFreeName) << none << QString() << "data.csv";
    QTest::newRow("free name, two taken") << int(Existing::NextFreeName) << QStringList{"data.csv", "data_1.csv"} << QString()
                                          << "data_2.csv";
    // The name data_1.csv is free when the write starts and taken when it ends. A name chosen once
    // at the start would overwrite that file, so the search has to go on to data_2.csv.
    QTest::newRow("free name, one appears meanwhile") << int(Existing::NextFreeName) << QStringList{"data.csv"} << "data_1.csv"
                                                      << "data_2.csv";
    QTest::newRow("replace, a file appears meanwhile") << int(Existing::Replace) << none << "data.csv" << "data.csv";
}

// A file under the target's name is replaced, kept, or kept with the content under the next
// free name, also when it appears while the content is written.
void TestAtomicFile::fileAlreadyThere()
{
    QFETCH(int, existing);
    QFETCH(QStringList, before);
    QFETCH(QString, appears);
    QFETCH(QString, taken);
    QTemporaryDir dir;
    for (const QString &name : std::as_const(before))
        QVERIFY(put(dir.filePath(name), "earlier " + name.toUtf8()));
    AtomicFile::Options options;
    options.existing = AtomicFile::Options::Existing(existing);
    const QString path = dir.filePath(QStringLiteral("data.csv"));
    const AtomicFile::Result result = AtomicFile::write(
        path,
        [&](QIODevice &device, QString *) {
            // Making the file from inside the writer places it after the start of the write and
            // before the content gets its name, which is the moment these rows are about.
            if (!appears.isEmpty() && !put(dir.filePath(appears), "earlier " + appears.toUtf8()))
                return false;
            return device.write("new") == 3;
        },
        options);
    QCOMPARE(result.ok, !taken.isEmpty());
    // The path in the result tells the caller which name was used; it is empty when nothing was
    // written.
    QCOMPARE(result.path, taken.isEmpty() ? QString() : dir.filePath(taken));
    if (taken.isEmpty())
        QCOMPARE(result.error, QString::fromLocal8Bit(std::strerror(EEXIST)));
    QStringList expected = before;
    if (!appears.isEmpty())
        expected << appears;
    for (const QString &name : std::as_const(expected)) {
        // Only the file that took the new content may have changed. In the replace row that is the
        // very file that appeared.
        if (name != taken)
            QCOMPARE(contentOf(dir.filePath(name)), "earlier " + name.toUtf8());
    }
    if (!taken.isEmpty()) {
        QCOMPARE(contentOf(dir.filePath(taken)), QByteArray("new"));
        expected << taken;
    }
    // In the replace row data.csv is in the list twice, once as the file that appeared and once as
    // the one taken, while the folder holds it once.
    expected.removeDuplicates();
    expected.sort();
    // Nothing of the temporary is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// A temporary that others must know by name lies under that name while the content is written,
// is not made over a file of that name, and is gone afterwards.
void TestAtomicFile::temporaryOfAGivenName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Merged.bin"));
    const QString temporary = path + QStringLiteral(".tmp");
    AtomicFile::Options options;
    options.temporaryPath = temporary;
    bool seen = false;
    const auto writer = [&](QIODevice &device, QString *) {
        // Looked up while the writer runs, since the temporary no longer exists when write
        // returns.
        seen = QFileInfo::exists(temporary);
        return device.write("merged") == 6;
    };
    QVERIFY(AtomicFile::write(path, writer, options).ok);
    QVERIFY(seen);
    QCOMPARE(contentOf(path), QByteArray("merged"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Merged.bin")});

    QVERIFY(put(temporary, "someone else's"));
    // Reset because the first write set it. The foreign file exists now, so a writer that ran
    // would set it to true again; that it stays false shows the writer was not called.
    seen = false;
    const AtomicFile::Result refused = AtomicFile::write(path, writer, options);
    QVERIFY(!refused.ok);
    QVERIFY(!seen);
    QCOMPARE(refused.error, QString::fromLocal8Bit(std::strerror(EEXIST)));
    // The refused write did not make this file, so it must not remove it in clearing up.
    QCOMPARE(contentOf(temporary), QByteArray("someone else's"));
    QCOMPARE(contentOf(path), QByteArray("merged"));

    // A failed write takes its temporary with it.
    QVERIFY(QFile::remove(temporary));
    QVERIFY(!AtomicFile::write(path, [](QIODevice &, QString *) { return false; }, options).ok);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Merged.bin")});
}

void TestAtomicFile::writeInOrder_data()
{
    QTest::addColumn<int>("blocked");
    QTest::addColumn<bool>("deferred");
    QTest::newRow("all written") << -1 << false;
    QTest::newRow("all written, folder synced later") << -1 << true;
    QTest::newRow("first blocked") << 0 << false;
    QTest::newRow("second blocked") << 1 << false;
    // Two files are in place before the blocked one, so there is a folder to sync even though the
    // write fails.
    QTest::newRow("last blocked") << 2 << true;
}

void TestAtomicFile::writeInOrder()
{
    QFETCH(int, blocked);
    QFETCH(bool, deferred);
    QTemporaryDir dir;
    const QStringList names{QStringLiteral("DeviceParams.vek"), QStringLiteral("Data.bin"), QStringLiteral("Data.vek")};
    QList<AtomicFile::Entry> files;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names.at(i));
        QVERIFY(put(path, "old"));
        files.append({path, QByteArray("new ") + QByteArray::number(i)});
    }
    if (blocked >= 0) {
        // A folder where the file is cannot be replaced.
        QVERIFY(QFile::remove(files.at(blocked).path));
        QVERIFY(QDir(dir.path()).mkdir(names.at(blocked)));
    }
    QSet<QString> folders;
    AtomicFile::Options options;
    if (deferred)
        options.deferredFolderSyncs = &folders;
    // Starts at a value no outcome can have, so a count that was never set would not pass.
    qsizetype written = -1;
    const AtomicFile::Result result = AtomicFile::writeInOrder(files, options, &written);
    QCOMPARE(result.ok, blocked < 0);
    QCOMPARE(result.error.isEmpty(), blocked < 0);
    // The count of files in place is also the index of the one that failed. With 1 blocked it is
    // 1: the first file is new, the second is the folder, and the third still holds "old" although
    // nothing blocked it.
    QCOMPARE(written, blocked < 0 ? files.size() : qsizetype(blocked));
    for (int i = 0; i < names.size(); ++i) {
        if (i == blocked)
            QVERIFY(QFileInfo(files.at(i).path).isDir());
        else
            QCOMPARE(contentOf(files.at(i).path), i < written ? files.at(i).bytes : QByteArray("old"));
    }
    // A folder is handed to the caller only if deferral was asked for and at least one file was
    // put in place.
    QCOMPARE(folders.isEmpty(), !deferred || written == 0);
    // Nothing of the temporaries is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), names.size());
}

void TestAtomicFile::batch_data()
{
    QTest::addColumn<int>("group");        // the group with a file that cannot be replaced, -1: none
    QTest::addColumn<int>("file");         // that file in its group
    QTest::addColumn<bool>("whenWritten"); // found blocked when added, else only at the rename
    QTest::addColumn<bool>("committed");
    QTest::newRow("all committed") << -1 << 0 << false << true;
    QTest::newRow("not committed") << -1 << 0 << false << false;
    QTest::newRow("middle group, first file, when written") << 1 << 0 << true << true;
    QTest::newRow("middle group, second file, when written") << 1 << 1 << true << true;
    QTest::newRow("first group, second file, at the rename") << 0 << 1 << false << true;
    QTest::newRow("last group, first file, at the rename") << 2 << 0 << false << true;
}

// Each group of a batch ends as writeInOrder would write it, whatever the others do; an
// uncommitted batch leaves every file as it was.
void TestAtomicFile::batch()
{
    QFETCH(int, group);
    QFETCH(int, file);
    QFETCH(bool, whenWritten);
    QFETCH(bool, committed);
    QTemporaryDir dir;
    constexpr int kGroups = 3;
    constexpr int kFiles = 2;
    QList<QList<AtomicFile::Entry>> groups;
    for (int g = 0; g < kGroups; ++g) {
        QList<AtomicFile::Entry> entries;
        for (int f = 0; f < kFiles; ++f) {
            const QString path = dir.filePath(QStringLiteral("g%1f%2.bin").arg(g).arg(f));
            QVERIFY(put(path, "old"));
            entries.append({path, QStringLiteral("new %1 %2").arg(g).arg(f).toLatin1()});
        }
        groups.append(entries);
    }
    // Call it only for a row with a group: the value -1 is no index into the list.
    const auto block = [&] {
        // A folder where the file is cannot be replaced.
        const QString blocked = groups.at(group).at(file).path;
        return QFile::remove(blocked) && QDir().mkdir(blocked);
    };
    QSet<QString> folders;
    {
        // The inner block ends the batch before the folder is looked at, since an uncommitted
        // batch has to be gone without a trace by then.
        AtomicFile::Batch batch;
        if (group >= 0 && whenWritten)
            QVERIFY(block());
        // The number that add returns is the one result takes later. It is given to a group with a
        // blocked file as well, so the numbering does not shift.
        for (int g = 0; g < kGroups; ++g)
            QCOMPARE(batch.add(groups.at(g)), qsizetype(g));
        // Blocked only now, after the group was taken in without trouble, so the obstacle is first
        // met during the commit.
        if (group >= 0 && !whenWritten)
            QVERIFY(block());
        if (committed) {
            AtomicFile::Options options;
            options.deferredFolderSyncs = &folders;
            batch.commit(options);
        }
        for (int g = 0; g < kGroups; ++g) {
            qsizetype written = -1;
            const AtomicFile::Result result = batch.result(g, &written);
            // The files of a group in place: none without a commit, those before the blocked file
            // in its group, and both in the others. With group 1 and file 1 the counts are 2, 1
            // and 2.
            const qsizetype expected = !committed ? 0 : g == group ? file : kFiles;
            QCOMPARE(written, expected);
            QCOMPARE(result.ok, committed && g != group);
            // A group that was never committed is not ok but has no error text either, so an empty
            // error alone does not mean success.
            QCOMPARE(result.error.isEmpty(), !committed || g != group);
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        for (int f = 0; f < kFiles; ++f) {
            const AtomicFile::Entry &entry = groups.at(g).at(f);
            // In the row with group 1 and file 1, g1f0.bin has its new content, g1f1.bin is a
            // folder, and the four files of the other groups are new.
            const bool inPlace = committed && (g != group || f < file);
            if (g == group && f == file)
                QVERIFY(QFileInfo(entry.path).isDir());
            else
                QCOMPARE(contentOf(entry.path), inPlace ? entry.bytes : QByteArray("old"));
        }
    }
    // Any committed row puts the groups that are not blocked in place, so it has at least one
    // folder to sync.
    QCOMPARE(folders.isEmpty(), !committed);
    // Nothing of the temporaries is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), kGroups * kFiles);
}

// Linux file systems commonly allow 255 bytes in a name. A temporary named after its target with
// something added would pass that limit here, although the target itself fits.
void TestAtomicFile::longNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    const QString vek = QStringLiteral(".vek");
    QTest::newRow("249 bytes") << QString(245, QLatin1Char('m')) + vek << false;
    QTest::newRow("250 bytes, replaced") << QString(246, QLatin1Char('m')) + vek << true;
    QTest::newRow("255 bytes") << QString(251, QLatin1Char('m')) + vek << false;
    // Counted in bytes, not characters: 1 for the m, 125 times 2 for the umlaut and 4 for the
    // ending make 255, with only 130 characters.
    QTest::newRow("255 bytes of UTF-8, replaced") << QStringLiteral("m") + QString(125, QChar(0x00e4)) + vek << true;
}

void TestAtomicFile::longNames()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (existing)
        QVERIFY(put(path, "old"));
    const AtomicFile::Result one = AtomicFile::write(path, QByteArray("single"));
    QVERIFY2(one.ok, qPrintable(one.error));
    QCOMPARE(contentOf(path), QByteArray("single"));

    const QString second = dir.filePath(QStringLiteral("second.vek"));
    qsizetype written = 0;
    // The long name now exists from the write above, so here it is replaced in all rows, also in
    // those that began without a file.
    const AtomicFile::Result both = AtomicFile::writeInOrder({{path, "first of two"}, {second, "second"}}, {}, &written);
    QVERIFY2(both.ok, qPrintable(both.error));
    QCOMPARE(written, qsizetype(2));
    QCOMPARE(contentOf(path), QByteArray("first of two"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{name, QStringLiteral("second.vek")}));
}

void TestAtomicFile::killedWrite_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("leftover");
    // The child dies before its temporary has a name, so nothing of it can be listed afterwards.
    QTest::newRow("while writing") << "mid-write" << false;
    QTest::newRow("named, before the rename") << "before-rename" << true;
}

void TestAtomicFile::killedWrite()
{
    QFETCH(QString, step);
    QFETCH(bool, leftover);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DeviceParams.vek"));
    QVERIFY(put(path, "old"));
    // 2 MiB, so the half written before the kill is 1 MiB and the child's minimum of 512 KiB for
    // this step is met.
    constexpr int bytes = 2 << 20;
    QProcess child;
    child.start(QStringLiteral(ATOMICWRITE_CHILD), {step, path, QString::number(bytes)});
    QVERIFY(child.waitForFinished(60000));
    // Shows that the signal did end the child. One that finished its write or rejected its
    // arguments would have exited normally, and the checks below would mean nothing.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The target is the old one, never half of the new.
    QCOMPARE(contentOf(path), QByteArray("old"));
    QStringList others = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    others.removeOne(QStringLiteral("DeviceParams.vek"));
    QCOMPARE(others.size(), leftover ? 1 : 0);
    if (!leftover)
        return;
    // A whole copy under the temporaries' own short name; the next look removes it.
    QVERIFY2(Leftovers::isSaveTemporary(others.first()), qPrintable(others.first()));
    // The full size shows that the temporary gets its name only after the content is complete.
    QCOMPARE(QFileInfo(dir.filePath(others.first())).size(), qint64(bytes));
    // The child that made it has ended, so the file counts as stale; the function returns the
    // paths it removed.
    QCOMPARE(Leftovers::removeStaleSaveTemporaries(dir.path()), QStringList{dir.filePath(others.first())});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("DeviceParams.vek")});
}

void TestAtomicFile::runningWriteKeepsItsTemporary()
{
    // A writer stopped between naming its temporary and the rename, as another instance may be.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    QProcess child;
    child.start(QStringLiteral(ATOMICWRITE_CHILD), {QStringLiteral("hold"), path, QStringLiteral("100")});
    QVERIFY(child.waitForStarted());
    // The held child waits without end, so it must be killed also when a check below fails and
    // leaves the test early.
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(60000);
    });
    QByteArray said;
    // The output is added up over the tries because it may arrive in pieces. Only after "linked"
    // is the temporary sure to have its name.
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("linked"), 60000);
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The target did not exist before and is not in place yet, so the one name in the folder is
    // the temporary.
    QCOMPARE(names.size(), 1);
    QVERIFY(Leftovers::isSaveTemporary(names.first()));
    // The same function removes the file in killedWrite; here its writer is still alive, so it
    // must leave it and return an empty list.
    QCOMPARE(Leftovers::removeStaleSaveTemporaries(dir.path()), QStringList());
    Leftovers::clearAtStart(true, dir.path(), dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), names);

    child.kill();
    // kill only sends the signal. The temporary counts as abandoned once the process has really
    // ended, so the wait has to come before the next clearing.
    QVERIFY(child.waitForFinished(60000));
    Leftovers::clearAtStart(false, dir.path(), dir.path());
    // The rename never took place, so with the temporary gone the folder is empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

MEROVAN_TEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
