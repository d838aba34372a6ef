/*
 * Checks which lock files and half-written save files a starting program may delete, and which it
 * must leave. An InstanceLock tells whether another instance runs; beside that answer, the pid and
 * host in a file's text or name, its age, an flock and the form of its name count. The file cases
 * lay out their files with a set content and time, run a Leftovers call and then look at what
 * still exists. For settings locks, a QLockFile probe that does not wait confirms whether the path
 * is free. The target of a link must survive with its content.
 */
#include "teststart.h"
#include "instancelock.h"
#include "leftovers.h"
#include "savetemporary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class TestLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void instanceLockSeesOtherInstances();
    void staleSettingsLock_data();
    void staleSettingsLock();
    void qtSettingsLock_data();
    void qtSettingsLock();
    void ownSettingsLocksAtStart_data();
    void ownSettingsLocksAtStart();
    void saveTemporaries_data();
    void saveTemporaries();
    void oldCacheTemporary_data();
    void oldCacheTemporary();
    void staleSaveTemporary_data();
    void staleSaveTemporary();
    void saveTemporaryNames_data();
    void saveTemporaryNames();
};

namespace {

// A short write counts as failure too. The file is closed on return, so callers can change its
// time or lock it afterwards.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The id of a process that has ended.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("/bin/true"));
    if (!process.waitForStarted())
        return -1;
    // Read while the process is still known to QProcess: after it has finished, processId() gives
    // 0.
    const qint64 pid = process.processId();
    // Waiting also collects the child. Left as a zombie, its pid would still look alive to a
    // check.
    process.waitForFinished();
    return pid;
}

QByteArray lockContent(qint64 pid)
{
    // As the settings layer's lock writes it: pid, program name, host name.
    return QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

void TestLeftovers::instanceLockSeesOtherInstances()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Merovan.instance"));
    {
        // The inner block sets the lifetime: at its end all three locks are destroyed, which
        // stands for the instances ending.
        InstanceLock first(path);
        QVERIFY(first.acquire());
        QVERIFY(first.isAlone());
        // The first instance gives up being the sole holder but stays counted, so later ones can
        // still acquire and learn that they are not alone.
        first.share();
        // A second instance starts while the first runs, and a third while both run.
        InstanceLock second(path);
        QVERIFY(second.acquire());
        QVERIFY(!second.isAlone());
        InstanceLock third(path);
        QVERIFY(third.acquire());
        QVERIFY(!third.isAlone());
    }
    // All ended, however they ended: the next one is alone again.
    InstanceLock next(path);
    QVERIFY(next.acquire());
    QVERIFY(next.isAlone());
}

void TestLeftovers::staleSettingsLock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("otherInstance");
    QTest::addColumn<bool>("removed");

    QTest::newRow("empty, killed while locking") << QByteArray() << false << true;
    // An empty lock names no writer, so the answer of the instance lock is all there is to go by;
    // the same content goes in the row above.
    QTest::newRow("empty, another instance runs") << QByteArray() << true << false;
    QTest::newRow("writer has ended") << lockContent(endedProcessId()) << false << true;
    QTest::newRow("writer still runs") << lockContent(qint64(::getpid())) << false << false;
    // Pid 1 runs on this machine as well, but the host name differs, so nothing here can tell
    // whether the writer has ended. The lock stays.
    QTest::newRow("another host's writer") << QByteArray("1\nmerovan\nsome-other-host.invalid\n") << false << false;
}

void TestLeftovers::staleSettingsLock()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, otherInstance);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("Merovan.conf"));
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    // The existing key is there to show later that the write after the cleanup merges with the
    // file and does not replace it.
    QVERIFY(writeFile(settingsFile, "[General]\nkept=1\n"));
    QVERIFY(writeFile(lockPath, content));

    InstanceLock running(dir.filePath(QStringLiteral("Merovan.instance")));
    if (otherInstance) {
        QVERIFY(running.acquire());
        running.share();
    }
    InstanceLock self(dir.filePath(QStringLiteral("Merovan.instance")));
    QVERIFY(self.acquire());
    QCOMPARE(self.isAlone(), !otherInstance);
    // The removal has to happen between acquire() and share(), while this instance still holds the
    // lock alone. After share() another one could start and take a settings lock of its own.
    if (self.isAlone())
        Leftovers::removeStaleSettingsLock(settingsFile);
    self.share();

    QCOMPARE(QFile::exists(lockPath), !removed);
    // The settings layer's own lock on the file can be taken at once: a write waits for nothing.
    QLockFile probe(lockPath);
    // A timeout of 0 gives up at once. It succeeds just where the leftover was removed, and fails
    // where the file still stands.
    QCOMPARE(probe.tryLock(0), removed);
    if (!removed)
        return;
    // QSettings takes a lock at this same path when it writes, so the probe has to let go first.
    probe.unlock();

    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("written"), 42);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("written=42"));
    QVERIFY(text.contains("kept=1"));
}

void TestLeftovers::qtSettingsLock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("removed");

    // Younger than Qt's 30 s after which it stops waiting for an empty lock.
    QTest::newRow("empty, a file dialog killed while saving") << QByteArray() << 10 << true << true;
    QTest::newRow("empty, another instance runs") << QByteArray() << 10 << false << false;
    // Being alone only rules out our own instances. Another program may have created this file a
    // moment ago and not yet written its pid, so at age 0 it stays, while at 10 seconds the first
    // row lets it go.
    QTest::newRow("empty, another program locking this moment") << QByteArray() << 0 << true << false;
    QTest::newRow("writer has ended") << lockContent(endedProcessId()) << 10 << true << true;
    // The test's own pid stands in for a live writer. A running pid protects the lock here, even
    // at 10 seconds and with no other instance.
    QTest::newRow("another program's writer runs") << lockContent(qint64(::getpid())) << 10 << true << false;
}

void TestLeftovers::qtSettingsLock()
{
    QFETCH(QByteArray, content);
    QFETCH(int, ageSecs);
    QFETCH(bool, alone);
    QFETCH(bool, removed);

    // The file dialogs keep their state in Qt's own settings file, shared by every Qt program.
    const QString qtSettings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QVERIFY(qtSettings.startsWith(QDir::homePath()) || qtSettings.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QVERIFY(QDir().mkpath(QFileInfo(qtSettings).absolutePath()));
    const QString lockPath = qtSettings + QStringLiteral(".lock");
    const QString temporary = qtSettings + QStringLiteral(".Ab12Cd");
    QVERIFY(writeFile(lockPath, content));
    QVERIFY(writeFile(temporary, "another program's save"));
    QFile lock(lockPath);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file and turn each row
    // into the empty case. An open file is needed to set its time.
    QVERIFY(lock.open(QIODevice::ReadWrite));
    // The age is subtracted from now: 10 gives a lock last changed ten seconds ago, 0 one changed
    // this moment.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    lock.close();

    // Both folders are empty, so the sweep for save temporaries finds nothing there and only the
    // settings locks matter.
    QTemporaryDir data;
    QTemporaryDir logs;
    Leftovers::clearAtStart(alone, data.path(), logs.path());

    QCOMPARE(QFile::exists(lockPath), !removed);
    // Its save temporaries may belong to a program that runs: they stay.
    QVERIFY(QFile::exists(temporary));
    QVERIFY(QFile::remove(temporary));
    QLockFile probe(lockPath);
    QCOMPARE(probe.tryLock(0), removed);
    if (removed)
        probe.unlock();
    // The path is the same for every row, so a lock that rightly stayed must not reach the next
    // one.
    QFile::remove(lockPath);
}

void TestLeftovers::ownSettingsLocksAtStart_data()
{
    QTest::addColumn<int>("store");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("alone");

    // The number is an index into settingsFiles(). Two stores with five rows each give ten cases,
    // and the prefix keeps their names apart.
    for (int store : {0, 1}) {
        const QByteArray name = store == 0 ? "main store" : "second store";
        // Unlike the lock of Qt's shared file, an empty one goes here even at age 0, since no
        // other program writes these files.
        QTest::newRow(name + ", empty, created this moment") << store << QByteArray() << true;
        // A live pid does not save the lock either: the number may since have passed to an
        // unrelated process, or even to this one.
        QTest::newRow(name + ", a running process's pid") << store << lockContent(qint64(::getpid())) << true;
        QTest::newRow(name + ", another host's writer") << store << QByteArray("1\nmerovan\nsome-other-host.invalid\n") << true;
        QTest::newRow(name + ", writer has ended") << store << lockContent(endedProcessId()) << true;
        QTest::newRow(name + ", another instance runs") << store << lockContent(qint64(::getpid())) << false;
    }
}

void TestLeftovers::ownSettingsLocksAtStart()
{
    QFETCH(int, store);
    QFETCH(QByteArray, content);
    QFETCH(bool, alone);

    // Only our own instances write these files, and the instance lock says none other runs:
    // whatever lock lies beside them is a leftover that would stall the next write.
    const QString settingsFile = Leftovers::settingsFiles().at(store);
    QVERIFY(settingsFile.startsWith(QDir::homePath()) || settingsFile.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    QVERIFY(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
    const QString lockPath = settingsFile + QStringLiteral(".lock");
    QVERIFY(writeFile(lockPath, content));

    QTemporaryDir data;
    QTemporaryDir logs;
    Leftovers::clearAtStart(alone, data.path(), logs.path());

    QCOMPARE(QFile::exists(lockPath), !alone);
    QLockFile probe(lockPath);
    QCOMPARE(probe.tryLock(0), alone);
    if (!alone) {
        // Removed by hand, or the next row would start with this row's lock.
        QFile::remove(lockPath);
        return;
    }
    probe.unlock();
    QSettings settings(settingsFile, QSettings::NativeFormat);
    settings.setValue(QStringLiteral("written"), 42);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    // The write created or changed the settings file at its usual path, so it is taken away again
    // for the rows that follow.
    QVERIFY(QFile::remove(settingsFile));
}

void TestLeftovers::saveTemporaries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");

    QTest::newRow("projects temporary") << "projects.json.AbC123" << "file" << true;
    QTest::newRow("tree cache temporary") << "treecache.json.x1Y2z3" << "file" << true;
    // Digits alone are a valid suffix: what counts is six letters or digits after the last dot,
    // which "bak1" with four and "abcdefg" with seven miss.
    QTest::newRow("colours temporary") << "colors.json.000000" << "file" << true;
    QTest::newRow("the file itself") << "projects.json" << "file" << false;
    QTest::newRow("backup") << "projects.json.bak1" << "file" << false;
    QTest::newRow("seven characters") << "projects.json.abcdefg" << "file" << false;
    QTest::newRow("not a letter") << "projects.json.abc-12" << "file" << false;
    QTest::newRow("someone else's file") << "notes.json.abcdef" << "file" << false;
    // With nothing before the dot there is no name to match against the list, although the suffix
    // itself is well formed.
    QTest::newRow("suffix only") << ".AbC123" << "file" << false;
    QTest::newRow("link") << "treecache.json.Lnk123" << "link" << false;
    QTest::newRow("folder") << "colors.json.Dir123" << "folder" << false;
}

void TestLeftovers::saveTemporaries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    // Lies outside the swept folder and is the target in the link row. If the cleanup followed
    // links, its content would suffer.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeFile(outside, "user data"));
    const QString path = data + QLatin1Char('/') + name;
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(path, "partial"));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(outside, path));
    else
        QVERIFY(QDir().mkpath(path));
    const QString own = data + QStringLiteral("/projects.json");
    // In the row that tests projects.json itself, the file is already there with its own content.
    if (name != QLatin1String("projects.json"))
        QVERIFY(writeFile(own, "{}"));

    // Another instance runs: it may be writing any of them, so nothing goes.
    Leftovers::clearAtStart(false, data, data);
    QVERIFY(QFileInfo::exists(path));

    const QStringList gone
        = Leftovers::removeSaveTemporaries(data, {QStringLiteral("projects.json"), QStringLiteral("treecache.json"),
                                                  QStringLiteral("colors.json")});
    // The return value lists the absolute paths of what was removed, so a kept file has to give an
    // empty list.
    QCOMPARE(gone, removed ? QStringList{QFileInfo(path).absoluteFilePath()} : QStringList());
    // exists() follows a link to its target, so isSymLink() is asked as well: a link whose target
    // had vanished still counts as present.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    QVERIFY(QFile::exists(own));
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("user data"));
}

void TestLeftovers::oldCacheTemporary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<bool>("removed");

    QTest::newRow("two hours old") << "Data.bin.mrvc.Q7x2Ab" << 7200 << true;
    QTest::newRow("ten minutes old: a save may still run") << "Data.bin.mrvc.Q7x2Ab" << 600 << false;
    // A negative age puts the time two hours ahead. Such a file is not older than the limit, so it
    // stays.
    QTest::newRow("from the future") << "Data.bin.mrvc.Q7x2Ab" << -7200 << false;
    QTest::newRow("the cache file itself") << "Data.bin.mrvc" << 7200 << false;
    // The six characters are right, but they follow Data.bin and not Data.bin.mrvc, the name
    // passed to the call.
    QTest::newRow("the measurement's own temporary") << "Data.bin.Q7x2Ab" << 7200 << false;
}

void TestLeftovers::oldCacheTemporary()
{
    QFETCH(QString, name);
    QFETCH(int, ageSecs);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, "partial"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    }
    // The limit is 3600 seconds: 7200 is past it and goes, 600 is not and stays.
    QCOMPARE(Leftovers::removeOldSaveTemporary(path, QStringLiteral("Data.bin.mrvc"), 3600), removed);
    QCOMPARE(QFile::exists(path), !removed);
}

void TestLeftovers::staleSaveTemporary_data()
{
    QTest::addColumn<QString>("writer"); // here, ended, running, self, elsewhere
    QTest::addColumn<int>("ageSecs");
    QTest::addColumn<QString>("kind"); // file, locked, link, folder
    QTest::addColumn<bool>("removed");

    QTest::newRow("writer ended") << "ended" << 0 << "file" << true;
    // The lock outranks both other signs: the writer's pid has ended and the file is two hours
    // old, yet it stays.
    QTest::newRow("writer ended, still locked") << "ended" << 7200 << "locked" << false;
    QTest::newRow("writer runs") << "running" << 0 << "file" << false;
    // Age outranks a running pid, because after two hours the number may belong to some other
    // process.
    QTest::newRow("writer runs, two hours old") << "running" << 7200 << "file" << true;
    QTest::newRow("this process") << "self" << 0 << "file" << false;
    // A pid from another machine says nothing here, so only age is left: 600 seconds stays, 7200
    // goes.
    QTest::newRow("another machine, recent") << "elsewhere" << 600 << "file" << false;
    QTest::newRow("another machine, two hours old") << "elsewhere" << 7200 << "file" << true;
    QTest::newRow("link") << "ended" << 7200 << "link" << false;
    QTest::newRow("folder") << "ended" << 7200 << "folder" << false;
}

void TestLeftovers::staleSaveTemporary()
{
    QFETCH(QString, writer);
    QFETCH(int, ageSecs);
    QFETCH(QString, kind);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray host = SaveTemporary::hostTag();
    // Picks a tag that surely differs from this machine's, even if that happens to be the first
    // choice.
    if (writer == QLatin1String("elsewhere"))
        host = host == "0badc0de" ? "deadbeef" : "0badc0de";
    // pid 1 always runs.
    const qint64 pid = writer == QLatin1String("ended") || writer == QLatin1String("elsewhere") ? endedProcessId()
                       : writer == QLatin1String("running")                                      ? 1
                                                                                                : qint64(::getpid());
    QVERIFY(pid > 0);
    const QString name = QStringLiteral(".mrvsave.%1.%2.aB3dE9").arg(QString::fromLatin1(host)).arg(pid);
    // Guards the test itself: a name that is not recognised would be left alone, and the rows that
    // expect a kept file would pass for the wrong reason.
    QVERIFY(Leftovers::isSaveTemporary(name));
    const QString path = dir.filePath(name);
    const QString outside = dir.filePath(QStringLiteral("outside.vek"));
    QVERIFY(writeFile(outside, "user data"));
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(outside, path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(path, "whole content"));
    if (kind != QLatin1String("folder")) {
        // Opening a link opens its target, so the age is set there. A folder cannot be opened for
        // writing and keeps its present time.
        QFile file(kind == QLatin1String("link") ? outside : path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    }
    // A writer that is still at work holds the lock.
    int lockFd = -1;
    if (kind == QLatin1String("locked")) {
        lockFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lockFd >= 0);
        // An flock belongs to the opened file, not to the process, so the cleanup meets it even
        // though it runs in this same process and opens the path anew.
        QCOMPARE(::flock(lockFd, LOCK_EX), 0);
    }

    // Whether another instance runs does not matter: the file's own marks decide.
    Leftovers::clearAtStart(false, dir.path(), dir.path());
    // Closing gives the lock up, so it has to wait until the cleanup has run.
    if (lockFd >= 0)
        ::close(lockFd);
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("user data"));
}

void TestLeftovers::saveTemporaryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("temporary");
    QTest::newRow("as written") << ".mrvsave.0badc0de.4711.aB3dE9" << true;
    // This form is recognised only together with a list of base names, as in
    // removeSaveTemporaries(); alone it could be a user's file.
    QTest::newRow("old form") << "projects.json.aB3dE9" << false;
    QTest::newRow("not hidden") << "mrvsave.0badc0de.4711.aB3dE9" << false;
    QTest::newRow("host not hex") << ".mrvsave.0badc0dx.4711.aB3dE9" << false;
    QTest::newRow("host too short") << ".mrvsave.0badc0d.4711.aB3dE9" << false;
    QTest::newRow("no pid") << ".mrvsave.0badc0de..aB3dE9" << false;
    // No writer has pid 0, so the field has to be a number above zero and not just digits.
    QTest::newRow("pid 0") << ".mrvsave.0badc0de.0.aB3dE9" << false;
    QTest::newRow("pid not a number") << ".mrvsave.0badc0de.47a1.aB3dE9" << false;
    QTest::newRow("five letters") << ".mrvsave.0badc0de.4711.aB3dE" << false;
    QTest::newRow("letters not alphanumeric") << ".mrvsave.0badc0de.4711.aB-dE9" << false;
    // The whole name has to match, so a valid beginning with more after it is refused.
    QTest::newRow("a suffix after it") << ".mrvsave.0badc0de.4711.aB3dE9.vek" << false;
}

void TestLeftovers::saveTemporaryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, temporary);
    QCOMPARE(Leftovers::isSaveTemporary(name), temporary);
}

MEROVAN_TEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
