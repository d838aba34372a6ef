/*
 * Runs the folder copy on real files in a temporary directory and compares the resulting tree,
 * bytes and messages with what is expected. init() gives each test a new directory, which
 * project(), dest() and measurement() name and fill. The copy() overloads hand entries to
 * copyMeasurementsIntoFolder together with a function that maps a path to its project key, while
 * two tests call addFileForProjectCopy directly to check single files. tree() and readAll() then
 * read the destination back, so stray files show up as well as wrong content.
 */
#include "teststart.h"

#include "appendmeasurements.h"
#include "copyintomap.h"
#include "progresssink.h"
#include "projectfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as an empty array, so a comparison with known non-empty bytes
// fails in the normal way.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below folder, relative to it, sorted.
QStringList tree(const QString &folder)
{
    QStringList out;
    // QDir::Hidden is needed for names that start with a dot, such as the .index folder of a
    // project or a leftover temporary file.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorted by character code, .index comes before 1 (Hall), and
    // the endings .bin and .vek come before _1, as in the expected lists.
    out.sort();
    return out;
}

// Plays a user who cancels during the copy: wasCanceled() answers from the last value that the
// copy reported through setValue().
class CancelSink final : public ProgressSink
{
public:
    void setLabelText(const QString &) override {}
    void setRange(int, int) override {}
    void setValue(int value) override { last = value; }
    bool wasCanceled() const override { return cancelAfter >= 0 && last >= cancelAfter; }

    // A negative value means that the run is not canceled. With 1, a reported 0 goes on and the
    // first setValue(1) cancels.
    int cancelAfter = -1;
    int last = 0;
};

// File names carry this time as day-month-year: hour 0 gives Data - 06-05-2024_08-00-00, hour 1
// gives 09-00-00.
const QDateTime kStart(QDate(2024, 5, 6), QTime(8, 0, 0));
const QString kChannel = QStringLiteral("1 (Hall)/Channel 1 (Pump)");

} // namespace

// Copying measurements with their companion files into a folder.
class TestCopyIntoMap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void oneMeasurementLandsBelowTheDestination();
    void companionsAndIndexOncePerRun();
    void missingMeasurementStillCopiesParameters();
    void mergedMeasurementHasNoSnapshot();
    void entryOutsideEveryProject();
    void projectFolderAsDestinationChangesNothing();
    void existingTargetIsReplaced();
    void failedCopyKeepsTheOldTarget();
    void linkAtTheTargetIsReplacedNotFollowed();
    void cancelStopsAfterTheCurrentFile();
    void relativePathStaysInside();
    void twoProjectsWithTheSamePathsKeepBoth();

private:
    // The capitals make this path differ from the lower-cased key in copy(), so the expected trees
    // also check that targets keep the spelling on disk.
    QString project() const { return m_dir->filePath(QStringLiteral("MixedCase/Plant")); }
    QString dest() const { return m_dir->filePath(QStringLiteral("Dest")); }
    // Returns the path of the .bin. A .vek snapshot of the same name and the folder's
    // DeviceParams.vek are written with it, as the trees below show.
    QString measurement(int hour)
    {
        return ProjectFixture::writeMeasurement(project() + QLatin1Char('/') + kChannel, kStart.addSecs(hour * 3600),
                                                4, QStringLiteral("Hall"), QStringLiteral("Pump"));
    }
    CopyIntoMapOutcome copy(const QStringList &entries, const QString &destination, ProgressSink &sink)
    {
        // The tree hands out lower-cased project keys.
        const QString key = cleanNativePath(project());
        return copyMeasurementsIntoFolder(entries, destination, [key](const QString &path) {
            // The slash after the key keeps a neighbour such as Plant2 from counting as part of
            // Plant. An empty key means that no project holds the path.
            return cleanNativePath(path).startsWith(key + QLatin1Char('/')) ? key : QString();
        }, sink);
    }
    CopyIntoMapOutcome copy(const QStringList &entries)
    {
        NullProgressSink sink;
        return copy(entries, dest(), sink);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// "Copy all" of two projects with the same device, channel and stamps: nothing of the first is
// replaced by the second; the second's files go under numbered names, each snapshot beside its
// measurement, and the outcome lists them. A repeated run reuses those names.
void TestCopyIntoMap::twoProjectsWithTheSamePathsKeepBoth()
{
    const QStringList projects{m_dir->filePath(QStringLiteral("North")), m_dir->filePath(QStringLiteral("South"))};
    QStringList entries;
    QList<QByteArray> bytes;
    for (int p = 0; p < 2; ++p) {
        for (int hour = 0; hour < 2; ++hour) {
            // 4 + 3 * p + hour gives 4, 5, 7 and 8, so no two measurements are written with the
            // same value and a mix-up shows in the byte comparisons.
            const QString bin = ProjectFixture::writeMeasurement(projects.at(p) + QLatin1Char('/') + kChannel,
                                                                 kStart.addSecs(hour * 3600), 4 + 3 * p + hour,
                                                                 QStringLiteral("Hall"), QStringLiteral("Pump"));
            entries << bin;
            bytes << readAll(bin);
        }
    }
    // The same parameters in both projects are one file.
    QVERIFY(QFile::remove(projects.at(1) + "/" + kChannel + "/DeviceParams.vek"));
    // QFile::copy does not overwrite, hence the removal before it. With equal bytes the parameters
    // need no numbered name, so the tree below has one DeviceParams.vek.
    QVERIFY(QFile::copy(projects.at(0) + "/" + kChannel + "/DeviceParams.vek", projects.at(1) + "/" + kChannel + "/DeviceParams.vek"));
    const auto root = [&projects](const QString &path) {
        for (const QString &project : projects)
            if (path.startsWith(project + QLatin1Char('/')))
                return cleanNativePath(project);
        return QString();
    };

    // The second run meets the files of the first. It must find the numbered names again and leave
    // nine files, not add names with _2.
    for (int run = 0; run < 2; ++run) {
        NullProgressSink sink;
        const CopyIntoMapOutcome outcome = copyMeasurementsIntoFolder(entries, dest(), root, sink);
        QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join('\n')));
        const QString folder = dest() + "/" + kChannel;
        QCOMPARE(tree(dest()), (QStringList{kChannel + "/Data - 06-05-2024_08-00-00.bin", kChannel + "/Data - 06-05-2024_08-00-00.vek",
                                            kChannel + "/Data - 06-05-2024_08-00-00_1.bin", kChannel + "/Data - 06-05-2024_08-00-00_1.vek",
                                            kChannel + "/Data - 06-05-2024_09-00-00.bin", kChannel + "/Data - 06-05-2024_09-00-00.vek",
                                            kChannel + "/Data - 06-05-2024_09-00-00_1.bin", kChannel + "/Data - 06-05-2024_09-00-00_1.vek",
                                            kChannel + "/DeviceParams.vek"}));
        QCOMPARE(readAll(folder + "/Data - 06-05-2024_08-00-00.bin"), bytes.at(0));
        QCOMPARE(readAll(folder + "/Data - 06-05-2024_09-00-00.bin"), bytes.at(1));
        QCOMPARE(readAll(folder + "/Data - 06-05-2024_08-00-00_1.bin"), bytes.at(2));
        QCOMPARE(readAll(folder + "/Data - 06-05-2024_09-00-00_1.bin"), bytes.at(3));
        QCOMPARE(readAll(folder + "/Data - 06-05-2024_08-00-00_1.vek"),
                 readAll(projects.at(1) + "/" + kChannel + "/Data - 06-05-2024_08-00-00.vek"));
        // Two measurements of the second project, each with its .bin and .vek. The repeated run
        // lists them again, although the names exist by then.
        QCOMPARE(outcome.renamed.size(), 4);
        QVERIFY2(outcome.renamed.first().endsWith(QDir::toNativeSeparators(folder + "/Data - 06-05-2024_08-00-00_1.bin")),
                 qPrintable(outcome.renamed.first()));
    }
}

// Qt Test calls this before each test function. The destination is made here; the project folders
// appear when a test writes into them.
void TestCopyIntoMap::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir().mkpath(dest());
}

void TestCopyIntoMap::oneMeasurementLandsBelowTheDestination()
{
    const QString bin = measurement(0);
    measurement(1);
    const CopyIntoMapOutcome outcome = copy({bin});
    QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join('\n')));
    QCOMPARE(tree(dest()), (QStringList{kChannel + "/Data - 06-05-2024_08-00-00.bin",
                                        kChannel + "/Data - 06-05-2024_08-00-00.vek", kChannel + "/DeviceParams.vek"}));
    QCOMPARE(readAll(dest() + "/" + kChannel + "/Data - 06-05-2024_08-00-00.bin"), readAll(bin));
}

void TestCopyIntoMap::companionsAndIndexOncePerRun()
{
    const QStringList bins{measurement(0), measurement(1), measurement(2)};
    QDir().mkpath(project() + "/.index/sub");
    QVERIFY(GsmReadDataBuilder::writeFile(project() + "/.index/tree.idx", "index"));
    QVERIFY(GsmReadDataBuilder::writeFile(project() + "/.index/sub/deep.idx", "deep"));
    QVERIFY(GsmReadDataBuilder::writeFile(project() + "/.index/.hidden", "hidden"));

    QSet<QString> copied;
    QStringList errors;
    const QString params = project() + "/" + kChannel + "/DeviceParams.vek";
    addFileForProjectCopy(params, cleanNativePath(project()), dest(), copied, errors);
    const QString target = dest() + "/" + kChannel + "/DeviceParams.vek";
    QVERIFY(QFile::remove(target));
    // Once handled in a run, a file is not copied again.
    addFileForProjectCopy(params, cleanNativePath(project()), dest(), copied, errors);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(errors.isEmpty());

    // This run keeps its own record of handled files, so the parameters removed above are copied
    // again. From .index just tree.idx arrives: the subfolder and the hidden file are left out.
    const CopyIntoMapOutcome outcome = copy(bins);
    QVERIFY(outcome.errors.isEmpty());
    QCOMPARE(tree(dest()),
             (QStringList{".index/tree.idx", kChannel + "/Data - 06-05-2024_08-00-00.bin",
                          kChannel + "/Data - 06-05-2024_08-00-00.vek", kChannel + "/Data - 06-05-2024_09-00-00.bin",
                          kChannel + "/Data - 06-05-2024_09-00-00.vek", kChannel + "/Data - 06-05-2024_10-00-00.bin",
                          kChannel + "/Data - 06-05-2024_10-00-00.vek", kChannel + "/DeviceParams.vek"}));
}

void TestCopyIntoMap::missingMeasurementStillCopiesParameters()
{
    const QString bin = measurement(0);
    // The .bin goes but its .vek stays: the run reports the missing file and still copies the
    // snapshot and the parameters.
    QVERIFY(QFile::remove(bin));
    const CopyIntoMapOutcome outcome = copy({bin});
    QCOMPARE(outcome.errors, QStringList{"Missing file: " + bin});
    QCOMPARE(tree(dest()), (QStringList{kChannel + "/Data - 06-05-2024_08-00-00.vek", kChannel + "/DeviceParams.vek"}));
}

void TestCopyIntoMap::mergedMeasurementHasNoSnapshot()
{
    measurement(0);
    const QString merged = project() + "/" + kChannel + "/Data - 06-05-2024_09-00-04_Merged.bin";
    QVERIFY(GsmReadDataBuilder::writeFile(merged, "merged"));
    const CopyIntoMapOutcome outcome = copy({merged});
    QVERIFY(outcome.errors.isEmpty());
    // A merged file without a .vek of its own name is no error, and the snapshot of the
    // neighbouring measurement is not taken instead.
    QCOMPARE(tree(dest()),
             (QStringList{kChannel + "/Data - 06-05-2024_09-00-04_Merged.bin", kChannel + "/DeviceParams.vek"}));
}

void TestCopyIntoMap::entryOutsideEveryProject()
{
    // Outside the project folder, so the path function returns an empty key. The entry then gives
    // one error and copies nothing.
    const QString stray = m_dir->filePath("Elsewhere/Data - x.bin");
    QDir().mkpath(QFileInfo(stray).absolutePath());
    QVERIFY(GsmReadDataBuilder::writeFile(stray, "x"));
    const CopyIntoMapOutcome outcome = copy({stray});
    QCOMPARE(outcome.errors, QStringList{"Cannot determine project root for: " + stray});
    QVERIFY(tree(dest()).isEmpty());
}

void TestCopyIntoMap::projectFolderAsDestinationChangesNothing()
{
    const QStringList bins{measurement(0), measurement(1)};
    QDir().mkpath(project() + "/.index");
    QVERIFY(GsmReadDataBuilder::writeFile(project() + "/.index/tree.idx", "index"));
    const QStringList before = tree(project());
    // Source and target are the same files here. The bytes are saved first, since a target emptied
    // for writing would take its own source with it.
    QByteArrayList contents;
    for (const QString &file : before)
        contents << readAll(project() + "/" + file);
    NullProgressSink sink;
    const CopyIntoMapOutcome outcome = copy(bins, project(), sink);
    QVERIFY2(outcome.errors.isEmpty(), qPrintable(outcome.errors.join('\n')));
    QCOMPARE(tree(project()), before);
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(readAll(project() + "/" + before.at(i)), contents.at(i));
}

void TestCopyIntoMap::existingTargetIsReplaced()
{
    const QString bin = measurement(0);
    const QString target = dest() + "/" + kChannel + "/Data - 06-05-2024_08-00-00.bin";
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The file at the target is overwritten under the same name. Numbered names serve the clash of
    // two projects within one run.
    QVERIFY(GsmReadDataBuilder::writeFile(target, "old"));
    QVERIFY(copy({bin}).errors.isEmpty());
    QCOMPARE(readAll(target), readAll(bin));
}

void TestCopyIntoMap::failedCopyKeepsTheOldTarget()
{
    // A disk that fills up during the copy (a file size limit fails the write as ENOSPC does).
    const QString bin = measurement(0);
    QVERIFY(GsmReadDataBuilder::writeFile(bin, QByteArray(6000, 'n')));
    const QStringList names{"Data - 06-05-2024_08-00-00.bin", "Data - 06-05-2024_08-00-00.vek", "DeviceParams.vek"};
    const QString folder = dest() + "/" + kChannel;
    QDir().mkpath(folder);
    for (const QString &name : names)
        QVERIFY(GsmReadDataBuilder::writeFile(folder + "/" + name, "old " + name.toUtf8()));

    // Without this the signal sent at the size limit would end the test process. When it is
    // ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CopyIntoMapOutcome outcome = copy({bin});
    // Lifted before the checks: a failing QCOMPARE returns from the test, and later writes would
    // still be limited.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    // One error for each of the three names: the run goes on after a file that failed.
    QCOMPARE(outcome.errors.size(), 3);
    // The system's reason follows the text: the user sees why.
    QCOMPARE(outcome.errors.first(), "Cannot copy " + bin + " to " + folder + "/" + names.first() + ": "
                                         + QString::fromLocal8Bit(std::strerror(EFBIG)));
    for (const QString &name : names)
        QCOMPARE(readAll(folder + "/" + name), "old " + name.toUtf8());
    // No temporary file is left beside the targets.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
}

void TestCopyIntoMap::linkAtTheTargetIsReplacedNotFollowed()
{
    const QString bin = measurement(0);
    const QString outside = m_dir->filePath("outside.bin");
    QVERIFY(GsmReadDataBuilder::writeFile(outside, "not part of the copy"));
    const QString target = dest() + "/" + kChannel + "/Data - 06-05-2024_08-00-00.bin";
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The first argument is the file linked to, the second the link itself. Writing through the
    // link would change outside.bin, which the last check rules out.
    QVERIFY(QFile::link(outside, target));
    QVERIFY(copy({bin}).errors.isEmpty());
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readAll(target), readAll(bin));
    QCOMPARE(readAll(outside), QByteArray("not part of the copy"));
}

void TestCopyIntoMap::cancelStopsAfterTheCurrentFile()
{
    const QStringList bins{measurement(0), measurement(1), measurement(2)};
    CancelSink sink;
    // The sink cancels once 1 is reported, before the second measurement. The first one is
    // complete with its snapshot and parameters.
    sink.cancelAfter = 1;
    const CopyIntoMapOutcome outcome = copy(bins, dest(), sink);
    QVERIFY(outcome.canceled);
    QCOMPARE(outcome.done, 1);
    QCOMPARE(tree(dest()), (QStringList{kChannel + "/Data - 06-05-2024_08-00-00.bin",
                                        kChannel + "/Data - 06-05-2024_08-00-00.vek", kChannel + "/DeviceParams.vek"}));
}

void TestCopyIntoMap::relativePathStaysInside()
{
    // A source named with ".." that resolves inside the project lands at its real place.
    const QString bin = measurement(0);
    // Leaves the channel folder and enters it again. The expected tree has no .. in it, and no
    // snapshot either, as this call copies a single file.
    const QString winding = project() + "/" + kChannel + "/../Channel 1 (Pump)/" + QFileInfo(bin).fileName();
    QSet<QString> copied;
    QStringList errors;
    addFileForProjectCopy(winding, cleanNativePath(project()), dest(), copied, errors);
    QVERIFY(errors.isEmpty());
    QCOMPARE(tree(dest()), QStringList{kChannel + "/" + QFileInfo(bin).fileName()});
    // A path that climbs out of the project is no part of it.
    addFileForProjectCopy(project() + "/../Plant2/x.bin", cleanNativePath(project()), dest(), copied, errors);
    // Plant2 begins with the same letters as Plant, so a test of the bare prefix would let it in.
    // The path is passed over without a copy or a message.
    QVERIFY(errors.isEmpty());
    QCOMPARE(tree(dest()).size(), 1);
}

MEROVAN_TEST_GUILESS_MAIN(TestCopyIntoMap)
#include "tst_copyintomap.moc"
