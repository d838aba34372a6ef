#include "teststart.h"
#include "leftovers.h"
#include "zulfilebuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIGRATIONKILL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIGRATIONKILL_SANITIZED 1
#endif
#endif

// A migration killed at every file-system step of its writes, then run again: at each stop every
// measurement is whole with its snapshot, a replaced one is still there, a device's
// DeviceParams.vek is untouched; after the second run the folders hold exactly what one
// uninterrupted run leaves.
namespace {

using Tree = QMap<QString, QByteArray>;

struct Legacy
{
    QString name;
    quint32 channel;
    int day;
    int samples;
    quint32 upperPoint;
};

bool writeZul(const QString &path, const Legacy &file)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZulFileBuilder builder;
    builder.place(1234, "Hall").channel(file.channel, "Kanal").calibration(0, file.upperPoint);
    builder.block(ZulFileBuilder::Block().reference(2020, 5, file.day, 7, 8, 9).interval(1, 2).ramp(file.samples, 8, 1.0, 0.5));
    return builder.write(path);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A save temporary that a kill between naming it and its rename leaves: the writer's own
// pattern, which the program's clean-up recognises.
bool isSaveTemporary(const QString &fileName)
{
    constexpr qsizetype kSuffix = 7;
    return fileName.size() > kSuffix && fileName.at(fileName.size() - kSuffix) == QLatin1Char('.')
           && Leftovers::isSaveTemporaryOf(fileName, fileName.chopped(kSuffix));
}

// Every file below root but the save temporaries, which go to *temporaries when given.
Tree readTree(const QString &root, QStringList *temporaries = nullptr)
{
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isSaveTemporary(it.fileName())) {
            if (temporaries)
                temporaries->append(path);
            continue;
        }
        tree.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return tree;
}

bool writeTree(const QString &root, const Tree &tree)
{
    if (!QDir(root).removeRecursively() || !QDir().mkpath(root))
        return false;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// A helper that is not waited for (a failed check) is killed and reaped.
struct Reaper
{
    void operator()(QProcess *child) const
    {
        if (child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished();
        }
        delete child;
    }
};
using Child = std::unique_ptr<QProcess, Reaper>;

QString snapshotName(const QString &bin)
{
    return bin.left(bin.size() - 4) + QStringLiteral(".vek");
}

} // namespace

class TestMigrationKill : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void killedAtEveryStep_data();
    void killedAtEveryStep();

private:
    // The helper migrating files into <out>/Merovan; it dies before step killAt (0: never).
    // batchFiles: the files it commits together (0: its own number).
    Child startChild(const QString &out, const QStringList &files, bool skip, int killAt, int batchFiles = 0);
    // The number of steps of a helper that ran through; -1 when it did not, *killed when killed.
    int finishChild(QProcess &child, const QString &out, bool *killed);
    int runChild(const QString &out, const QStringList &files, bool skip, int killAt, bool *killed)
    {
        const Child child = startChild(out, files, skip, killAt);
        return finishChild(*child, out, killed);
    }
    QString out(int worker) const { return m_root + QStringLiteral("/out%1").arg(worker); }
    static QString destination(const QString &out) { return out + QStringLiteral("/Merovan"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_legacy;
};

void TestMigrationKill::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QFileInfo(m_dir->path()).canonicalFilePath();
    m_legacy = m_root + QStringLiteral("/legacy/A");
    qputenv("XDG_DATA_HOME", (m_root + QStringLiteral("/xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_root + QStringLiteral("/xdg-config")).toLocal8Bit());
}

Child TestMigrationKill::startChild(const QString &out, const QStringList &files, bool skip, int killAt, int batchFiles)
{
    Child child(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILLSTEP_SHIM));
    env.insert(QStringLiteral("MEROVAN_KILL_ROOT"), out);
    env.insert(QStringLiteral("MEROVAN_KILL_AT"), QString::number(killAt));
    const QString count = out + QStringLiteral(".steps");
    QFile::remove(count);
    env.insert(QStringLiteral("MEROVAN_KILL_COUNT"), count);
    env.insert(QStringLiteral("MIGRATIONRUN_BATCH_FILES"), QString::number(batchFiles));
    child->setProcessEnvironment(env);
    child->start(QStringLiteral(MIGRATIONRUN_CHILD),
                 QStringList{m_legacy, destination(out), skip ? QStringLiteral("skip") : QStringLiteral("replace")} + files);
    return child;
}

int TestMigrationKill::finishChild(QProcess &child, const QString &out, bool *killed)
{
    *killed = false;
    if (!child.waitForFinished(60000))
        return -1;
    *killed = child.exitStatus() == QProcess::CrashExit;
    if (*killed || child.exitCode() != 0)
        return -1;
    return readAll(out + QStringLiteral(".steps")).trimmed().toInt();
}

void TestMigrationKill::killedAtEveryStep_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("earlier");   // an earlier run migrated one.zul and two.zul
    QTest::addColumn<bool>("reception"); // then a reception was filed into their channel
    QTest::addColumn<bool>("changed");   // then the legacy files were calibrated anew
    QTest::addColumn<bool>("apart");     // each file in a channel of its own
    QTest::addColumn<int>("batchFiles"); // files committed together (0: the run's own number)
    QTest::newRow("new folders, skip") << true << false << false << false << false << 0;
    QTest::newRow("after a reception, skip") << true << true << true << false << false << 0;
    QTest::newRow("replacing changed files") << false << true << false << true << false << 0;
    // Several files' writes in one commit, and a commit behind the next file's conversion.
    QTest::newRow("channels apart, one commit") << true << false << false << false << true << 0;
    QTest::newRow("channels apart, a commit a file") << true << false << false << false << true << 1;
    QTest::newRow("channels apart, replacing, a commit a file") << false << true << false << true << true << 1;
}

void TestMigrationKill::killedAtEveryStep()
{
#ifdef MIGRATIONKILL_SANITIZED
    QSKIP("The step counter is preloaded in front of the sanitizer's runtime.");
#endif
    QFETCH(bool, skip);
    QFETCH(bool, earlier);
    QFETCH(bool, reception);
    QFETCH(bool, changed);
    QFETCH(bool, apart);
    QFETCH(int, batchFiles);

    // Two files of one start in one channel (so a numbered name) and a later one; apart, the
    // same in three channels.
    const QList<Legacy> legacy{{QStringLiteral("one.zul"), 2, 6, 4, 30000},
                               {QStringLiteral("two.zul"), apart ? 3u : 2u, 6, 5, 30000},
                               {QStringLiteral("later.zul"), apart ? 4u : 2u, 8, 3, 30000}};
    QStringList files;
    for (const Legacy &file : legacy) {
        files.append(m_legacy + QLatin1Char('/') + file.name);
        QVERIFY(writeZul(files.constLast(), file));
    }
    const QString channel = QStringLiteral("1234 (Hall)/Channel 2 (Kanal)/");
    const QString first = destination(out(0));
    bool killed = false;
    if (earlier) {
        QVERIFY(runChild(out(0), files.mid(0, 2), true, 0, &killed) > 0);
        QCOMPARE(readTree(first).size(), apart ? 6 : 5);
    }
    if (reception) {
        QByteArray device = readAll(first + QLatin1Char('/') + channel + QStringLiteral("DeviceParams.vek"));
        device.replace(876, 4, QByteArray::fromHex("000061a8"));
        Tree tree = readTree(first);
        tree.insert(channel + QStringLiteral("DeviceParams.vek"), device);
        tree.insert(channel + QStringLiteral("Data - 01-06-2021_09-30-00.vek"), device);
        tree.insert(channel + QStringLiteral("Data - 01-06-2021_09-30-00.bin"), QByteArray::fromHex("f001001c"));
        QVERIFY(writeTree(first, tree));
    }
    if (changed) {
        for (int i = 0; i < legacy.size(); ++i) {
            Legacy file = legacy.at(i);
            file.upperPoint = 20000;
            QVERIFY(writeZul(files.at(i), file));
        }
    }
    const Tree base = readTree(first);

    QVERIFY(writeTree(first, base));
    const Child whole = startChild(out(0), files, skip, 0, batchFiles);
    const int steps = finishChild(*whole, out(0), &killed);
    QVERIFY2(steps > 0, "the helper did not run through");
    QStringList temporaries;
    const Tree reference = readTree(first, &temporaries);
    QVERIFY(temporaries.isEmpty());
    QVERIFY(reference != base);
    QByteArrayList headers;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (it.key().endsWith(QLatin1String(".vek")))
            headers.append(it.value());
    }

    // A few helpers at a time, each in a folder of its own.
    constexpr int kWorkers = 6;
    for (int from = 1; from <= steps; from += kWorkers) {
        const int count = qMin(kWorkers, steps - from + 1);
        std::vector<Child> children;
        for (int w = 0; w < count; ++w) {
            QVERIFY(writeTree(destination(out(w)), base));
            children.push_back(startChild(out(w), files, skip, from + w, batchFiles));
        }
        for (int w = 0; w < count; ++w) {
            const int step = from + w;
            const QString at = QStringLiteral("stopped before step %1 of %2: ").arg(step).arg(steps);
            QCOMPARE(finishChild(*children.at(size_t(w)), out(w), &killed), -1);
            QVERIFY2(killed, qPrintable(at + QStringLiteral("not reached")));
            temporaries.clear();
            const Tree stopped = readTree(destination(out(w)), &temporaries);
            // At most the one being renamed when the kill came.
            QVERIFY2(temporaries.size() <= 1, qPrintable(at + temporaries.join(QLatin1Char(','))));
            for (auto it = stopped.cbegin(); it != stopped.cend(); ++it) {
                const QString &name = it.key();
                if (name.endsWith(QLatin1String("/DeviceParams.vek"))) {
                    // The device's stays; one the migration writes is one of its headers.
                    const bool fromBase = base.contains(name) && base.value(name) == it.value();
                    const bool device = reception && name.startsWith(channel);
                    QVERIFY2(fromBase || (!device && headers.contains(it.value())), qPrintable(at + name));
                    continue;
                }
                // Whole: as before the run or as after it, under a name one of the two has.
                QVERIFY2((base.contains(name) && base.value(name) == it.value())
                             || (reference.contains(name) && reference.value(name) == it.value()),
                         qPrintable(at + name));
                if (name.endsWith(QLatin1String(".bin")))
                    QVERIFY2(stopped.contains(snapshotName(name)), qPrintable(at + name + QStringLiteral(" has no snapshot")));
            }
            for (auto it = base.cbegin(); it != base.cend(); ++it) {
                if (it.key().endsWith(QLatin1String(".bin")))
                    QVERIFY2(stopped.contains(it.key()), qPrintable(at + it.key() + QStringLiteral(" is gone")));
            }
            children.at(size_t(w)) = startChild(out(w), files, skip, 0);
        }
        // Run again: what one uninterrupted run leaves, nothing doubled, nothing left over
        // but the save temporary a kill may leave for the program's clean-up.
        for (int w = 0; w < count; ++w) {
            const QString at = QStringLiteral("run again after step %1 of %2: ").arg(from + w).arg(steps);
            QVERIFY2(finishChild(*children.at(size_t(w)), out(w), &killed) > 0, qPrintable(at + QStringLiteral("failed")));
            const Tree after = readTree(destination(out(w)));
            QCOMPARE(after.keys(), reference.keys());
            QVERIFY2(after == reference, qPrintable(at + QStringLiteral("other contents")));
        }
    }
}

MEROVAN_TEST_MAIN(TestMigrationKill)
#include "tst_migrationkill.moc"
