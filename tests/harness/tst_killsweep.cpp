// Kills at every file-system step of the write paths that change a project or write a user's
// file: the child (killsweep_child) is ended before step N for every N, then what the program
// does next (the next start, a repeated run) follows, and what is on disk is checked: no file
// half-written, no measurement without its snapshot, nothing doubled, nothing left over.
#include "teststart.h"

#include "gsmreaddatabuilder.h"
#include "killsweep.h"
#include "killsweepfixture.h"
#include "leftovers.h"
#include "projectfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// An unreadable or absent file gives the same empty array as an empty one, so a comparison with
// the expected, non-empty bytes fails for a lost file too.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so prepare functions can write straight into a project tree
// that does not exist yet. A short write gives false just as a failed open does.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every file below folder (hidden ones too) by its path relative to folder, with its bytes.
// Save temporaries are left out: the project scan and the start-up clean-up remove them.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    // Relative paths make trees below different roots comparable, and the map's sorting by path
    // makes comparing two trees independent of the order in which the iterator finds the files.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        // The last seven characters are taken as the temporary's suffix and the rest as the name
        // of the file being saved: "DeviceParams.vek" plus seven characters is tested against
        // "DeviceParams.vek". A name of seven characters or fewer would leave no target name to
        // test.
        if (name.size() > 7 && Leftovers::isSaveTemporaryOf(name, name.chopped(7)))
            continue;
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// Looks in this one folder only, not below it, and returns the names sorted. A folder that does
// not exist gives an empty list, just as one without a match does.
QStringList namesIn(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A fixed start keeps file names and contents the same in every prepared root. Further
// measurements are placed whole hours after it, so the second one starts at 09:00:00.
const QDateTime kDay(QDate(2024, 5, 6), QTime(8, 0, 0));

} // namespace

// Each test gives sweep() a prepare function, which builds the starting state below a root and
// returns the child's arguments, and a verify function, which checks that root after the child has
// ended and usually runs the child again as the program's next step. The roots lie in one
// temporary folder per test, so nothing carries over between tests.
class TstKillSweep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void appendMerge();
    void receiveMeasurement();
    void transmitParameters();
    void csvExport();
    void copyIntoMap();
    void mailImport();

private:
    using Prepare = std::function<QStringList(const QString &root)>;
    using Verify = std::function<void(const QString &root, bool killed)>;
    // Runs the child as prepare sets it up, killed before step 1, 2, ... and once to its end;
    // verify checks each outcome. The number of steps, or -1 after a failure.
    int sweep(const char *name, const Prepare &prepare, const Verify &verify);
    // Runs the child without a kill, as step 0 asks for none. The verify functions use it for what
    // follows a kill: the next start or the repeated operation.
    KillSweep::Run child(const QString &root, const QStringList &args)
    {
        return KillSweep::run(QStringLiteral(KILLSWEEP_CHILD), args, root, 0);
    }
    // Removes what an earlier use of the same name left behind before creating the folder, so a
    // root starts empty.
    QString freshRoot(const QString &name)
    {
        const QString root = m_dir->filePath(name);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        return root;
    }
    // The mail test puts its mail files here and reads the ledger from here. The path lies below
    // the root, so each killed run has a staging folder and a ledger of its own.
    static QString stagingFolder(const QString &root)
    {
        return root + QStringLiteral("/.env/data/TalvencoInstruments/Merovan/mail-imports");
    }
    // Collects the marker files of operations that have not been closed. After recovery the list
    // has to be empty; a root without the .env folder gives an empty list as well.
    static QStringList markersBelow(const QString &root)
    {
        QStringList found;
        QDirIterator it(root + QStringLiteral("/.env"), {QStringLiteral("operation-in-progress.*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstKillSweep::initTestCase()
{
    // A skip in initTestCase() skips all tests of the class, so a platform on which the child
    // cannot be killed at a step reports a skip and no failures.
    const QString reason = KillSweep::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TstKillSweep::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstKillSweep::cleanup()
{
    // Runs after a failed test too, so the roots that a broken-off sweep did not remove go away
    // with the temporary folder.
    m_dir.reset();
}

// Works in two passes. One run to the end yields the list of steps and the state without a kill;
// then each step n from 1 to the total gets a fresh root, a run killed before step n, and a check.
// With 12 steps the child runs 13 times here, not counting the runs that verify starts itself.
int TstKillSweep::sweep(const char *name, const Prepare &prepare, const Verify &verify)
{
    // The counting run must end normally, since its step list sets the range of the loop below and
    // names the steps in messages.
    const QString countRoot = freshRoot(QStringLiteral("count"));
    const KillSweep::Run counted = KillSweep::run(QStringLiteral(KILLSWEEP_CHILD), prepare(countRoot), countRoot, 0, true);
    if (!counted.started || counted.killed || counted.exitCode != 0) {
        // QVERIFY cannot be used in this function: on failure it returns without a value, and
        // callers need the -1. The failure is therefore recorded by hand before returning.
        QTest::qFail(qPrintable(QStringLiteral("%1: the run to the end failed: %2 %3")
                                    .arg(QLatin1String(name), QString::fromUtf8(counted.output),
                                         QString::fromUtf8(counted.errors))),
                     __FILE__, __LINE__);
        return -1;
    }
    // A failed check inside verify leaves only the verify function, so the state of the test has
    // to be asked for after each call. Without that the sweep would go on after a failure.
    verify(countRoot, false);
    if (QTest::currentTestFailed())
        return -1;
    const int total = int(counted.steps.size());
    // Without this check a child whose steps are not seen would pass with an empty loop, having
    // tested no kill at all.
    if (total == 0) {
        QTest::qFail("no file-system step was seen", __FILE__, __LINE__);
        return -1;
    }
    for (int n = 1; n <= total; ++n) {
        // prepare runs again for every root, so a prepare function has to give the same state each
        // time and must reset what it collects in captured variables.
        const QString root = freshRoot(QString::number(n));
        const KillSweep::Run run = KillSweep::run(QStringLiteral(KILLSWEEP_CHILD), prepare(root), root, n);
        // n counts from 1 and the list from 0, so the kill before step 1 is named by steps.at(0).
        const QString where = QStringLiteral("%1: killed before step %2 of %3 (%4)")
                                  .arg(QLatin1String(name)).arg(n).arg(total).arg(counted.steps.at(n - 1));
        // A child that came to its end here took fewer steps than the counting run. Its root would
        // then show a finished operation and say nothing about the kill, so this is a failure.
        if (!run.killed) {
            QTest::qFail(qPrintable(where + QStringLiteral(": the child was not killed")), __FILE__, __LINE__);
            return -1;
        }
        verify(root, true);
        if (QTest::currentTestFailed()) {
            // The failed check inside verify does not know the step, so the step is printed here,
            // next to its message.
            qWarning().noquote() << where;
            return -1;
        }
        // Only roots that passed are removed at once, which keeps the disk use of a long sweep to
        // about one project at a time.
        QDir(root).removeRecursively();
    }
    qInfo().noquote() << name << "steps" << total << "(each killed before and after, all recovered)";
    return total;
}

// Merging two channels: after a kill and the next start each channel holds its sources or
// its merged file, never both and never a part; merging again then doubles nothing.
void TstKillSweep::appendMerge()
{
    const QStringList channels{QStringLiteral("Channel 1 (Pump)"), QStringLiteral("Channel 2 (Fan)")};
    QMap<QString, QMap<QString, QByteArray>> sources;
    QMap<QString, QByteArray> merged;
    const auto prepare = [&](const QString &root) {
        // prepare runs once per step. Without the clearing, merged would grow by appending the
        // same sources again, and the comparison would expect doubled content.
        sources.clear();
        merged.clear();
        for (int c = 0; c < channels.size(); ++c) {
            const QString folder = root + QStringLiteral("/P/1 (Hall)/") + channels.at(c);
            for (int m = 0; m < 2; ++m) {
                // The third argument is 40 and 70 for the first channel and 41 and 71 for the
                // second. No two sources get the same value, so a file of the wrong channel or
                // hour does not pass for the right one.
                const QString bin = ProjectFixture::writeMeasurement(folder, kDay.addSecs(3600 * m), 40 + 30 * m + c,
                                                                     QStringLiteral("Hall"), channels.at(c));
                sources[channels.at(c)].insert(QFileInfo(bin).fileName(), readAll(bin));
                // The merged file is expected to be the plain joining of its sources' bytes, in
                // the order of their start times.
                merged[channels.at(c)] += readAll(bin);
            }
        }
        return QStringList{QStringLiteral("append"), root + QStringLiteral("/P")};
    };
    // With rerun false a channel may be in either state, each channel for itself, as the kill can
    // fall between the two. With rerun true the merge has been repeated, and untouched sources are
    // no longer accepted.
    const auto check = [&](const QString &root, bool rerun) {
        for (const QString &channel : channels) {
            const QString folder = root + QStringLiteral("/P/1 (Hall)/") + channel;
            QVERIFY2(namesIn(folder, QStringLiteral("*.tmp")).isEmpty(), qPrintable(folder));
            const QStringList bins = namesIn(folder, QStringLiteral("*.bin"));
            // Only the complete set of sources counts as not merged. One source missing, or a
            // merged file beside the sources, fails this comparison and then the count of one
            // below.
            if (!rerun && bins == sources.value(channel).keys()) {
                for (const QString &bin : bins)
                    QCOMPARE(readAll(folder + QLatin1Char('/') + bin), sources.value(channel).value(bin));
                continue;
            }
            QCOMPARE(bins.size(), 1);
            QVERIFY2(bins.first().endsWith(QStringLiteral("_Merged.bin")), qPrintable(bins.first()));
            QCOMPARE(readAll(folder + QLatin1Char('/') + bins.first()), merged.value(channel));
            // The snapshots of the merged sources stay.
            QCOMPARE(namesIn(folder, QStringLiteral("Data - *.vek")).size(), 2);
        }
        // Checked once per root after all channels: recovery must also have closed the operation's
        // marker, or a later start would find it again.
        QVERIFY2(markersBelow(root).isEmpty(), qPrintable(markersBelow(root).join(QLatin1Char(' '))));
    };
    // The killed flag is not needed: the uninterrupted run goes through the same start and second
    // merge, which shows that merging an already merged channel changes nothing.
    const int steps = sweep("append", prepare, [&](const QString &root, bool) {
        // The start has to come before the check, since the state right after the kill may still
        // be unfinished and it is the next start that puts it in order.
        QCOMPARE(child(root, {QStringLiteral("start")}).exitCode, 0);
        check(root, false);
        // A failure in check() returns from check() only, so it is asked for here before more
        // child runs change the evidence.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(child(root, {QStringLiteral("append"), root + QStringLiteral("/P")}).exitCode, 0);
        // Another start after the repeated merge must find nothing to undo; the check that follows
        // expects the merged files to be still in place.
        QCOMPARE(child(root, {QStringLiteral("start")}).exitCode, 0);
        check(root, true);
    });
    QVERIFY(steps > 0);
}

// Storing a received measurement: a measurement file is never without its snapshot, and
// the reception repeated after a kill stores the measurement once.
void TstKillSweep::receiveMeasurement()
{
    const QByteArray oldParams = GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).channel(1, QStringLiteral("Flow")).bytes();
    const QByteArray params = KillSweepFixture::receivedParams().toByteArray();
    const QByteArray snapshot = KillSweepFixture::receivedSnapshot().toByteArray();
    const QByteArray stream = KillSweepFixture::receivedStream();
    const auto folderOf = [](const QString &root) { return root + QStringLiteral("/Site/12 (Boiler room)/Channel 1 (Flow)"); };
    const auto prepare = [&](const QString &root) {
        // Older parameters are in place before the reception, so a kill can show whether replacing
        // them leaves the old file or the new one, whole in both cases.
        writeFile(folderOf(root) + QStringLiteral("/DeviceParams.vek"), oldParams);
        return QStringList{QStringLiteral("receive"), folderOf(root), QStringLiteral("01-02-2025_10-00-00")};
    };
    const int steps = sweep("receive", prepare, [&](const QString &root, bool killed) {
        const QString folder = folderOf(root);
        QMap<QString, QByteArray> files = filesBelow(folder);
        // take() removes the parameters from the map, so the loop below sees only files of the
        // measurement. A lost parameter file comes back as empty bytes and fails the next check.
        const QByteArray paramsNow = files.take(QStringLiteral("DeviceParams.vek"));
        QVERIFY(paramsNow == oldParams || paramsNow == params);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // A measurement needs its snapshot, but a snapshot without a measurement is accepted:
            // it is what a kill between the two writes leaves behind, with the snapshot written
            // first.
            if (it.key().endsWith(QStringLiteral(".bin"))) {
                QCOMPARE(it.value(), stream);
                QVERIFY2(files.contains(it.key().chopped(4) + QStringLiteral(".vek")), qPrintable(it.key()));
            } else {
                QVERIFY2(it.key().endsWith(QStringLiteral(".vek")), qPrintable(it.key()));
                QCOMPARE(it.value(), snapshot);
            }
        }
        // Both files in place: the reception had stored the measurement (only a folder sync was
        // left), and receiving again would store it again, as any repeated reception does.
        const bool stored = std::any_of(files.keyBegin(), files.keyEnd(), [&](const QString &name) {
            return name.endsWith(QStringLiteral(".bin")) && files.contains(name.chopped(4) + QStringLiteral(".vek"));
        });
        // The uninterrupted run ends here as well, because it has stored both files.
        if (!killed || stored)
            return;
        // Received again, seven seconds later.
        const KillSweep::Run again = child(root, {QStringLiteral("receive"), folder, QStringLiteral("01-02-2025_10-00-07")});
        QCOMPARE(again.exitCode, 0);
        files = filesBelow(folder);
        QCOMPARE(files.take(QStringLiteral("DeviceParams.vek")), params);
        // Exactly one measurement and one snapshot may remain. A snapshot left by the killed run
        // under 10-00-00 beside a new pair under 10-00-07 would make three files and fail.
        QCOMPARE(files.size(), 2);
        // The measurement's name is taken from the folder and not assumed, so either time stamp is
        // accepted as long as measurement and snapshot share it.
        const QString bin = files.firstKey().endsWith(QStringLiteral(".bin")) ? files.firstKey() : files.lastKey();
        QCOMPARE(files.value(bin), stream);
        QCOMPARE(files.value(bin.chopped(4) + QStringLiteral(".vek")), snapshot);
        // The child prints the path of the stored measurement, which has to be the file found on
        // disk; trimmed() drops the line end.
        QCOMPARE(QString::fromUtf8(again.output).trimmed(), folder + QLatin1Char('/') + bin);
    });
    QVERIFY(steps > 0);
}

// Storing what the device reports after a transmission that renamed place and channel: the
// previous parameters are never lost, and the transmission repeated after a kill ends with the
// new parameters, the backup of the old ones and the measurement in the renamed folders.
void TstKillSweep::transmitParameters()
{
    const QByteArray stored = KillSweepFixture::storedRecord().toByteArray();
    const QByteArray sent = KillSweepFixture::transmittedRecord().toByteArray();
    // The starting channel folder has the old parameters and one measurement, whose short text is
    // enough, as only its survival and its place are checked.
    const auto prepare = [&](const QString &root) {
        const QString channel = root + QStringLiteral("/Site/12 (Boiler room)/Channel 1 (Inlet)");
        writeFile(channel + QStringLiteral("/DeviceParams.vek"), stored);
        writeFile(channel + QStringLiteral("/Data - 01-02-2025_10-00-00.bin"), "measurement");
        return QStringList{QStringLiteral("transmit"), channel};
    };
    const int steps = sweep("transmit", prepare, [&](const QString &root, bool killed) {
        const QString project = root + QStringLiteral("/Site");
        // The whole project is read because a kill may leave the files below the old or the new
        // folder names; at this point only the file names and contents are checked.
        const QMap<QString, QByteArray> files = filesBelow(project);
        QString params;
        bool oldKept = false;
        int measurements = 0;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString name = QFileInfo(it.key()).fileName();
            if (name == QLatin1String("DeviceParams.vek")) {
                // A path already noted means a second DeviceParams.vek somewhere in the project,
                // for example one in the old folder and one in the new.
                QVERIFY2(params.isEmpty(), qPrintable(it.key()));
                params = it.key();
                QVERIFY(it.value() == stored || it.value() == sent);
                // The old parameters count as kept if they are still the current file or if the
                // backup holds them. New parameters in place without a backup would fail the check
                // below the loop.
                oldKept = oldKept || it.value() == stored;
            } else if (name == QLatin1String("DeviceParams_Inlet.vek")) {
                QCOMPARE(it.value(), stored);
                oldKept = true;
            } else {
                QCOMPARE(name, QStringLiteral("Data - 01-02-2025_10-00-00.bin"));
                QCOMPARE(it.value(), QByteArray("measurement"));
                ++measurements;
            }
        }
        QVERIFY2(oldKept, "the previous parameters are lost");
        QVERIFY(!params.isEmpty());
        QCOMPARE(measurements, 1);
        if (killed) {
            // The repeated transmission starts from the folder where the parameters are now, since
            // the path given to the killed run may no longer exist once a folder has been renamed.
            const QString channel = QFileInfo(project + QLatin1Char('/') + params).absolutePath();
            QCOMPARE(child(root, {QStringLiteral("transmit"), channel}).exitCode, 0);
        }
        // The same end state is required of the uninterrupted run and of each repeated one.
        // Comparing the whole map also catches a file left in the old folders or a second backup.
        const QMap<QString, QByteArray> expected{
            {QStringLiteral("12 (Cellar)/Channel 1 (Outlet)/DeviceParams.vek"), sent},
            {QStringLiteral("12 (Cellar)/Channel 1 (Outlet)/DeviceParams_Inlet.vek"), stored},
            {QStringLiteral("12 (Cellar)/Channel 1 (Outlet)/Data - 01-02-2025_10-00-00.bin"), QByteArray("measurement")}};
        QCOMPARE(filesBelow(project), expected);
    });
    QVERIFY(steps > 0);
}

// Exporting to CSV: the export folder holds whole exports only, and one made again never
// replaces the first.
void TstKillSweep::csvExport()
{
    // The project lies beside the roots and is built once, as the export only reads it. Only the
    // export folder belongs to a root.
    const QString project = m_dir->filePath(QStringLiteral("project"));
    for (int m = 0; m < 2; ++m) {
        // One value a second.
        const QDateTime start = kDay.addSecs(3600 * m);
        const QString base = project + QStringLiteral("/1 (Hall)/Channel 1 (Pump)/Data - ")
                             + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
        QDir().mkpath(QFileInfo(base).absolutePath());
        QVERIFY(GsmReadDataBuilder().place(1, QStringLiteral("Hall")).channel(1, QStringLiteral("Pump")).rate(1, 1)
                    .writeVek(base + QStringLiteral(".vek")));
        MeasurementStreamBuilder stream;
        // 50 values at one a second fill 50 seconds, so the first measurement runs from 08:00:00
        // to 08:00:50 and its end agrees with its number of values.
        stream.start(start).ramp(50, 1384, 37).end(start.addSecs(50));
        QVERIFY(writeFile(base + QStringLiteral(".bin"), stream.data()));
    }
    const QString referenceRoot = freshRoot(QStringLiteral("reference"));
    const KillSweep::Run exported = child(referenceRoot, {QStringLiteral("csv"), project, referenceRoot + QStringLiteral("/out")});
    QVERIFY2(exported.exitCode == 0, exported.output.constData());
    const QMap<QString, QByteArray> reference = filesBelow(referenceRoot + QStringLiteral("/out"));
    // Both measurements of the channel go into a single export file, and its bytes are the measure
    // for every export made later.
    QCOMPARE(reference.size(), 1);
    const QByteArray whole = reference.first();

    const auto prepare = [&](const QString &root) {
        return QStringList{QStringLiteral("csv"), project, root + QStringLiteral("/out")};
    };
    const int steps = sweep("csv", prepare, [&](const QString &root, bool killed) {
        const QString out = root + QStringLiteral("/out");
        const QMap<QString, QByteArray> left = filesBelow(out);
        // A kill leaves either no export or one complete export; a partial file under a final name
        // would fail the comparison with the reference.
        QVERIFY(left.size() <= 1);
        for (const QByteArray &bytes : left)
            QCOMPARE(bytes, whole);
        if (!killed)
            return;
        QCOMPARE(child(root, prepare(root)).exitCode, 0);
        const QMap<QString, QByteArray> after = filesBelow(out);
        // The repeated export adds exactly one file. Killed before its file was in place, the
        // count goes from 0 to 1; killed afterwards, from 1 to 2, which shows that the first
        // export was not overwritten.
        QCOMPARE(after.size(), left.size() + 1);
        for (const QByteArray &bytes : after)
            QCOMPARE(bytes, whole);
    });
    QVERIFY(steps > 0);
}

// Copying the measurements of two projects whose files have the same paths into one folder:
// every file there is whole, and the copy repeated after a kill ends as one uninterrupted
// copy does, with both projects' files.
void TstKillSweep::copyIntoMap()
{
    QStringList projects;
    for (int p = 0; p < 2; ++p) {
        const QString project = m_dir->filePath(QStringLiteral("project%1").arg(p + 1));
        projects << project;
        // Both projects use the same start, place and channel, so their relative paths are equal.
        // The values 40 and 65 make the measurements differ, so they cannot be taken for one and
        // the same file.
        ProjectFixture::writeMeasurement(project + QStringLiteral("/1 (Hall)/Channel 1 (Pump)"), kDay, 40 + 25 * p,
                                         QStringLiteral("Hall"), QStringLiteral("Pump"));
    }
    const QString referenceRoot = freshRoot(QStringLiteral("reference"));
    QCOMPARE(child(referenceRoot, QStringList{QStringLiteral("copy"), referenceRoot + QStringLiteral("/out")} + projects).exitCode, 0);
    const QMap<QString, QByteArray> reference = filesBelow(referenceRoot + QStringLiteral("/out"));
    // Both measurements and both snapshots; the two projects' parameter files are the same.
    QCOMPARE(reference.size(), 5);

    const auto prepare = [&](const QString &root) {
        return QStringList{QStringLiteral("copy"), root + QStringLiteral("/out")} + projects;
    };
    const int steps = sweep("copy", prepare, [&](const QString &root, bool killed) {
        const QString out = root + QStringLiteral("/out");
        const QMap<QString, QByteArray> left = filesBelow(out);
        // What a kill leaves may be any part of the reference, from no file to all five, but each
        // file needs its final name and its full content.
        for (auto it = left.cbegin(); it != left.cend(); ++it) {
            QVERIFY2(reference.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(it.value(), reference.value(it.key()));
        }
        if (!killed)
            return;
        QCOMPARE(child(root, prepare(root)).exitCode, 0);
        // Equality with the reference means that the repeated copy adds what is missing and
        // recognises what is there; a file copied again under another name would be an additional
        // key.
        QCOMPARE(filesBelow(out), reference);
    });
    QVERIFY(steps > 0);
}

// Filing three mailed measurements: the ledger records each one as it reaches the project, so
// that at most the one being filed at the kill is missing from it; the next start files what
// is left, and nothing is filed twice or recorded as updated.
void TstKillSweep::mailImport()
{
    // Three mails let a kill fall before, between and after finished ones.
    const int mails = 3;
    const auto prepare = [&](const QString &root) {
        QStringList args{QStringLiteral("mail"), root + QStringLiteral("/Site")};
        QDir().mkpath(root + QStringLiteral("/Site"));
        for (int m = 0; m < mails; ++m) {
            const QDateTime start = kDay.addSecs(3600 * m);
            GsmReadDataBuilder header;
            header.place(7, QStringLiteral("Yard")).channel(2, QStringLiteral("Gate"))
                .deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                                start.time().minute(), start.time().second());
            MeasurementStreamBuilder stream;
            stream.start(start).ramp(30 + m, 1000, 11).end(start.addSecs(30 + m));
            // The mail files go straight into the staging folder, and their paths are also passed
            // to the child. The starts are 08:00, 09:00 and 10:00, so the three measurements are
            // distinct.
            const QString path = stagingFolder(root) + QStringLiteral("/mail%1.vek").arg(m + 1);
            QDir().mkpath(stagingFolder(root));
            header.writeVek(path, stream.data());
            args << path;
        }
        return args;
    };
    const auto measurementsIn = [](const QString &project) {
        QStringList bins;
        QDirIterator it(project, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            bins << it.next();
        return bins;
    };
    // Maps each recorded file to its outcome. A missing or unreadable ledger gives an empty map,
    // so it counts as nothing recorded.
    const auto ledger = [&](const QString &root) {
        QMap<QString, QString> entries;
        const QJsonArray files = QJsonDocument::fromJson(readAll(stagingFolder(root) + QStringLiteral("/import-ledger.json")))
                                     .object().value(QStringLiteral("files")).toArray();
        for (const QJsonValue &v : files)
            entries.insert(v.toObject().value(QStringLiteral("file")).toString(),
                           v.toObject().value(QStringLiteral("outcome")).toString());
        return entries;
    };
    const int steps = sweep("mail", prepare, [&](const QString &root, bool killed) {
        const QString project = root + QStringLiteral("/Site");
        const QStringList filed = measurementsIn(project);
        const QMap<QString, QString> recorded = ledger(root);
        for (const QString &outcome : recorded)
            QCOMPARE(outcome, QStringLiteral("imported"));
        // Killed after the second measurement was stored but before it was recorded, there are 2
        // filed and 1 recorded, which is allowed. With 2 filed and none recorded, the ledger would
        // not have been written mail by mail, and the check fails.
        QVERIFY2(filed.size() - recorded.size() <= 1,
                 qPrintable(QStringLiteral("%1 filed, %2 recorded").arg(filed.size()).arg(recorded.size())));
        // The snapshot may have the measurement's base name, with or without an addition, or the
        // name of the mail file; one of them must lie in the same folder.
        for (const QString &bin : filed)
            QVERIFY2(!namesIn(QFileInfo(bin).absolutePath(), QFileInfo(bin).completeBaseName() + QStringLiteral("*.vek")).isEmpty()
                         || !namesIn(QFileInfo(bin).absolutePath(), QStringLiteral("mail*.vek")).isEmpty(),
                     qPrintable(bin));
        // This run gets only the project and no mail paths, so it has to find the remaining mails
        // in the staging folder by itself.
        if (killed)
            QCOMPARE(child(root, {QStringLiteral("mailstart"), project}).exitCode, 0);
        const QStringList after = measurementsIn(project);
        QCOMPARE(after.size(), mails);
        // The count alone would not notice one measurement stored twice while another is lost, so
        // names with the _1 ending of a second copy are refused too.
        for (const QString &bin : after)
            QVERIFY2(!QFileInfo(bin).completeBaseName().endsWith(QStringLiteral("_1")), qPrintable(bin));
        for (const QString &outcome : ledger(root))
            QCOMPARE(outcome, QStringLiteral("imported"));
    });
    QVERIFY(steps > 0);
}

MEROVAN_TEST_GUILESS_MAIN(TstKillSweep)
#include "tst_killsweep.moc"
