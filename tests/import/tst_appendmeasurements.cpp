/*
 * Drives appendMeasurementFiles() on real files in a temporary folder and compares the files left
 * on disk, the returned outcome and its summary text. A fake host records the calls a window would
 * get, and a probe sink turns the cancel query into a hook inside the running merge, from which
 * tests look at the folders and the marker or stop the run. The marker's path does not depend on
 * the temporary folder, so the marker is removed separately before and after each test. The
 * recovery test builds the state a kill leaves by hand and then calls the recovery function.
 */
#include "teststart.h"
#include "filesizelimit.h"

#include "appendmeasurements.h"
#include "applogger.h"
#include "importhost.h"
#include "operationgate.h"
#include "mergerecovery.h"
#include "operationmarker.h"
#include "progresssink.h"
#include "projectfixture.h"
#include "undeletablefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// The window's side of a merge: the loader for the cache, counters for the views.
class FakeHost final : public ImportHost
{
public:
    QWidget *importDialogParent() override { return nullptr; }
    OperationGate *operationGate() override { return &gate; }
    void showStatusMessage(const QString &, int) override {}
    QString checkedProjectKey() const override { return {}; }
    QString checkedProjectFolder() const override { return {}; }
    void updateProjectTree() override { ++reloads; }
    bool restoreCheckedChannelByFolder(const QString &) override { return false; }
    void keepOnlyChannelChecked(const QString &) override {}
    void keepOnlyBinChecked(const QString &) override {}
    QStringList getCheckedBinFiles() const override { return {}; }
    QStringList getAllBinFiles() const override { return {}; }
    QStringList markedMeasurementBinPaths() const override { return {}; }
    QString projectRootForPath(const QString &) const override { return {}; }
    // Decodes the file anew on every call; nothing is kept, so a test never sees a stale result.
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress) override
    {
        return BinDataLoader::loadBin(path, progress);
    }
    // Called right before each source is removed.
    void invalidateBinLoadCache(const QString &path) override
    {
        if (beforeInvalidate)
            beforeInvalidate(path);
        invalidated << path;
        // Deletes the cache file beside the measurement, which write() puts there. A test that
        // finds no .mrvc file left therefore knows that this was called for each source.
        QFile::remove(path + QStringLiteral(".mrvc"));
    }
    void rebuildCheckedBinPlots() override {}
    void clearCheckedBinAndHidePlot() override { ++plotsHidden; }
    void updatePlotActionStates() override {}
    void clearParametersTable() override { ++tablesCleared; }
    void setParametersPanelVisible(bool visible) override { panelVisible = visible; }

    OperationGate gate;
    int reloads = 0;
    int plotsHidden = 0;
    int tablesCleared = 0;
    bool panelVisible = true;
    QStringList invalidated;
    // Optional hook that gets the path before anything is recorded or deleted; left empty, it is
    // skipped.
    std::function<void(const QString &)> beforeInvalidate;
};

// Never shows anything; asks a function whether to cancel.
class ProbeSink final : public ProgressSink
{
public:
    void setLabelText(const QString &) override {}
    void setRange(int, int maximum) override { this->maximum = maximum; }
    void setValue(int value) override { last = value; }
    // An unset function means not canceled; without the first test, calling the empty
    // std::function would throw.
    bool wasCanceled() const override { return cancel && cancel(); }

    std::function<bool()> cancel;
    int maximum = 0;
    // Stays -1 until the first setValue(), so a run without progress differs from one that
    // reported 0.
    int last = -1;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so callers compare
// with known content or check existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    // Sorted by name, so that whole lists can be compared; hidden files are left out, and a
    // missing folder gives an empty list.
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

// A folder that the process cannot change, even as root; undone by the guard.
struct Frozen
{
    bool freeze(const QString &folder)
    {
        // Stored before the attempt, so the destructor also restores a folder whose freezing
        // failed halfway.
        path = folder;
        // Root ignores permission bits, so the immutable attribute is set instead. If chattr is
        // absent or the file system refuses it, the result is not 0 and the caller skips the test.
        if (geteuid() == 0)
            return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
        // Without the write bit no entry can be created, renamed or removed in the folder; read
        // and execute stay, so it can still be listed and its files opened.
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Runs when the test function returns, also through a failed check or a skip, and thus before
    // cleanup() deletes the temporary folder, which would fail on a frozen one.
    ~Frozen()
    {
        if (path.isEmpty())
            return;
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path;
};

// A fixed local midnight, so the dates in expected file names can be written out: at(9) appears as
// 06-05-2024_09-00-00 before the samples are added.
const QDateTime kDay(QDate(2024, 5, 6), QTime(0, 0, 0));

QDateTime at(int hour)
{
    return kDay.addSecs(hour * 3600);
}

} // namespace

// Merging the measurement files of each channel folder into one file.
class TestAppendMeasurements : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void formatByteSizeSteps_data();
    void formatByteSizeSteps();
    void cleanNativePathForm();
    void mergesInStartOrderUnderAFreeName();
    void temporaryIsNamedBeforeItExists();
    void mergesEachChannel_data();
    void mergesEachChannel();
    void undecodableFileLeavesNothingToMerge();
    void unwritableFolderKeepsSources();
    void fullDiskNamesTheReason();
    void undeletableSourceEndsWithErrors();
    void cancelDuringSecondChannelKeepsTheFirst();
    void cancelDuringScanChangesNothing();
    void summaryTexts_data();
    void summaryTexts();
    void markerNamesTheChannelBeingMerged();
    void interruptedMergeAtNextStart_data();
    void interruptedMergeAtNextStart();

private:
    // Builds the folder path without creating it; valid only between init() and cleanup(), while
    // m_dir is set.
    QString channel(const QString &name) const { return m_dir->filePath(QStringLiteral("P/1 (Hall)/") + name); }
    // One sample lasts one second in these files: 20 samples from 09:00 end at 09:00:20, which is
    // where the expected merged names get their time. A small cache file is added beside the
    // measurement so that its removal can be checked.
    QString write(const QString &channelName, const QDateTime &start, int samples)
    {
        const QString bin = ProjectFixture::writeMeasurement(channel(channelName), start, samples,
                                                             QStringLiteral("Hall"), channelName);
        GsmReadDataBuilder::writeFile(bin + QStringLiteral(".mrvc"), "cache");
        return bin;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// While a channel is merged the marker names its merged file and its sources with their sizes,
// until the sources are gone.
void TestAppendMeasurements::markerNamesTheChannelBeingMerged()
{
    const QString nine = write(QStringLiteral("Channel 1 (Pump)"), at(9), 20);
    const QString eight = write(QStringLiteral("Channel 1 (Pump)"), at(8), 30);
    const QString target = channel(QStringLiteral("Channel 1 (Pump)")) + QStringLiteral("/Data - 06-05-2024_09-00-20_Merged.bin");
    // Read before the merge, because the sources are gone afterwards.
    const QList<qint64> sizes{QFileInfo(eight).size(), QFileInfo(nine).size()};
    QList<OperationMarkerMerge> seen;
    // Takes a copy of the merge part at each marker write, since the marker is gone or changed by
    // the time the run returns. A write at which no file exists is skipped.
    setOperationMarkerWriteHookForTesting([&](const QStringList &) {
        if (QFileInfo::exists(operationMarkerPath()))
            seen << readOperationMarker(operationMarkerPath()).merge;
    });
    FakeHost host;
    ProbeSink sink;
    // Passed in reverse start order; the marker must still list the sources as they are merged,
    // 08:00 first.
    const AppendOutcome outcome = appendMeasurementFiles(host, {nine, eight}, sink);
    // The hook refers to local variables, so it is cleared before the first check; a failing check
    // returns at once and would leave it pointing at dead objects.
    setOperationMarkerWriteHookForTesting({});
    QCOMPARE(outcome.mergedChannels, 1);
    QVERIFY(seen.size() >= 2);
    // Early writes may name no channel yet, so the search takes the first one with a target.
    const auto named = std::find_if(seen.cbegin(), seen.cend(), [](const OperationMarkerMerge &m) { return !m.target.isEmpty(); });
    QVERIFY(named != seen.cend());
    QCOMPARE(named->target, target);
    QCOMPARE(named->sources, (QStringList{eight, nine}));
    QCOMPARE(named->sizes, sizes);
    // The merged file is the plain concatenation of its sources, with nothing added between them.
    // Recovery relies on this sum to tell a whole file from a cut one.
    QCOMPARE(sizes.at(0) + sizes.at(1), QFileInfo(target).size());
    // The last write, after the sources went, names no channel.
    QVERIFY(seen.last().target.isEmpty() || !QFileInfo::exists(eight));
}

void TestAppendMeasurements::interruptedMergeAtNextStart_data()
{
    QTest::addColumn<int>("mergedBytes");  // of the merged file; -1 none, else how many of its bytes
    QTest::addColumn<int>("sourcesLeft");  // the sources still there, from the first
    QTest::addColumn<bool>("temporaryLeft");
    QTest::addColumn<bool>("sourcesStay");

    // Larger than the test data, so left() returns all of it and the rows need not know the real
    // size.
    const int whole = 1 << 30;
    QTest::newRow("killed while copying") << -1 << 2 << true << true;
    QTest::newRow("killed before the copy began") << -1 << 2 << false << true;
    QTest::newRow("killed after the rename") << whole << 2 << false << false;
    QTest::newRow("killed between the deletions") << whole << 1 << false << false;
    QTest::newRow("killed after the deletions") << whole << 0 << false << false;
    // Just the first 100 bytes exist, less than the recorded sizes add up to, so the sources must
    // win and the merged file must go.
    QTest::newRow("merged file cut short") << 100 << 2 << false << true;
}

// What the next start does with a merge a kill interrupted: a whole merged file keeps only
// itself, one that is not whole goes, and so does the merge's temporary file.
void TestAppendMeasurements::interruptedMergeAtNextStart()
{
    QFETCH(int, mergedBytes);
    QFETCH(int, sourcesLeft);
    QFETCH(bool, temporaryLeft);
    QFETCH(bool, sourcesStay);
    const QString folder = channel(QStringLiteral("Channel 1 (Pump)"));
    // In start order, as a real merge records them; the index also decides which ones a row
    // deletes.
    const QStringList sources{write(QStringLiteral("Channel 1 (Pump)"), at(8), 30), write(QStringLiteral("Channel 1 (Pump)"), at(9), 20)};
    OperationMarkerMerge merge;
    merge.target = folder + QStringLiteral("/Data - 06-05-2024_09-00-20_Merged.bin");
    QByteArray concatenated;
    // Sizes and content must be collected while both sources exist, because the loop further down
    // may delete them.
    for (const QString &source : sources) {
        merge.sources << source;
        merge.sizes << QFileInfo(source).size();
        concatenated += readAll(source);
    }
    const QString temp = merge.target + QStringLiteral(".tmp");
    // Fifty bytes stand for a copy that was broken off.
    if (temporaryLeft)
        QVERIFY(GsmReadDataBuilder::writeFile(temp, concatenated.left(50)));
    if (mergedBytes >= 0)
        QVERIFY(GsmReadDataBuilder::writeFile(merge.target, concatenated.left(mergedBytes)));
    // Deletes from the end: with sourcesLeft 1 the 09:00 file goes and the 08:00 file stays, with
    // 0 both go, and with 2 the loop does nothing.
    for (int i = sourcesLeft; i < sources.size(); ++i)
        QVERIFY(QFile::remove(sources.at(i)));
    // Written last, so that it describes files already in the state a kill would leave. The
    // temporary file is named only in the row that has one.
    writeOperationMarker(QStringLiteral("Append measurements"), temporaryLeft ? QStringList{temp} : QStringList{}, 0,
                         QString(), -1, -1, merge);

    const MergeRecovery recovery = recoverInterruptedMergeAtStart();
    QVERIFY(!QFileInfo::exists(temp));
    if (sourcesStay) {
        QCOMPARE(filesIn(folder, QStringLiteral("*.bin")), (QStringList{QFileInfo(sources.at(0)).fileName(), QFileInfo(sources.at(1)).fileName()}));
        // Undone means that a merged file was removed: true for the one cut to 100 bytes, false
        // where mergedBytes is -1 and there was none.
        QCOMPARE(recovery.undone, mergedBytes >= 0);
    } else {
        QCOMPARE(filesIn(folder, QStringLiteral("*.bin")), QStringList{QFileInfo(merge.target).fileName()});
        // A whole merged file must come through unchanged, even in the row where no source is left
        // to rebuild it from.
        QCOMPARE(readAll(merge.target), concatenated);
        QVERIFY(recovery.finished);
    }
    QVERIFY(recovery.notRemoved.isEmpty());
    // The snapshots stay, and the marker stays for the notice.
    QCOMPARE(filesIn(folder, QStringLiteral("Data - *.vek")).size(), 2);
    QVERIFY(QFileInfo::exists(operationMarkerPath()));
}

// Qt Test calls this before every test function and every data row, so each starts with an empty
// folder and no marker. A failed check here keeps the test itself from running.
void TestAppendMeasurements::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    removeOperationMarkerArtifacts();
}

void TestAppendMeasurements::cleanup()
{
    // Destroying the object deletes the folder with all files; guards inside the tests have
    // already undone their changes by then.
    m_dir.reset();
    removeOperationMarkerArtifacts();
}

void TestAppendMeasurements::formatByteSizeSteps_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("below a KB") << qint64(1023) << "1023 B";
    QTest::newRow("one KB") << qint64(1024) << "1.0 KB";
    // The unit is chosen from the bytes, before rounding: 1048575 is below 1048576 and stays in
    // KB, and 1023.999 then rounds to 1024.0.
    QTest::newRow("below a MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("one MB") << qint64(1048576) << "1.0 MB";
    // From GB on there are two decimals instead of one.
    QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
    // The cast comes first so that the product, about 215 billion, is computed in 64 bits; as int
    // it would overflow.
    QTest::newRow("200 GB") << qint64(200) * 1073741824 << "200.00 GB";
}

void TestAppendMeasurements::formatByteSizeSteps()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatByteSize(bytes), text);
}

void TestAppendMeasurements::cleanNativePathForm()
{
    QCOMPARE(cleanNativePath(QString()), QString());
    // Double slashes, the dot and A/.. disappear, the trailing slash is dropped and the letters
    // become lower case, which makes the result a key for comparison rather than a path to open on
    // a case-sensitive disk.
    QCOMPARE(cleanNativePath(QStringLiteral("/Data//P/./A/../B/")), QStringLiteral("/data/p/b"));
}

void TestAppendMeasurements::mergesInStartOrderUnderAFreeName()
{
    const QString folder = channel(QStringLiteral("Channel 1 (Pump)"));
    // The 08:00 measurement runs longest; the name follows the end of the one that starts last.
    const QString ten = write(QStringLiteral("Channel 1 (Pump)"), at(10), 5);
    // 9000 seconds from 08:00 end at 10:30:00, later than the 10:00:05 of the last start. A name
    // built from the latest end would differ from the expected one.
    const QString eight = write(QStringLiteral("Channel 1 (Pump)"), at(8), 9000);
    const QString nine = write(QStringLiteral("Channel 1 (Pump)"), at(9), 7);
    const QByteArray expected = readAll(eight) + readAll(nine) + readAll(ten);
    const QString taken = folder + QStringLiteral("/Data - 06-05-2024_10-00-05_Merged.bin");
    // Occupies the expected name, so the merge must move on to the suffix _1 and leave this file's
    // content alone.
    QVERIFY(GsmReadDataBuilder::writeFile(taken, "older merge"));
    const QString target = folder + QStringLiteral("/Data - 06-05-2024_10-00-05_Merged_1.bin");

    FakeHost host;
    ProbeSink sink;
    QStringList markerTemps;
    // Uses the cancel query as a look into the running merge. It never cancels, and it keeps the
    // last list read while a marker existed.
    sink.cancel = [&] {
        if (QFileInfo::exists(operationMarkerPath()))
            markerTemps = readOperationMarker(operationMarkerPath()).temporaryFiles;
        return false;
    };
    // The 10:00 file is passed twice; three merged sources and the exact bytes show that it is
    // copied once.
    const AppendOutcome outcome = appendMeasurementFiles(host, {ten, eight, nine, ten}, sink);

    QCOMPARE(outcome.ending, AppendOutcome::Ran);
    QCOMPARE(outcome.mergedChannels, 1);
    QCOMPARE(outcome.mergedSources, 3);
    QVERIFY(outcome.errors.isEmpty());
    QCOMPARE(markerTemps, QStringList{target + QStringLiteral(".tmp")});
    QCOMPARE(readAll(target), expected);
    QCOMPARE(outcome.copiedBytes, qint64(expected.size()));
    QCOMPARE(readAll(taken), QByteArray("older merge"));
    QCOMPARE(filesIn(folder, QStringLiteral("*.bin")),
             (QStringList{QFileInfo(taken).fileName(), QFileInfo(target).fileName()}));
    QVERIFY(filesIn(folder, QStringLiteral("*.mrvc")).isEmpty());
    QVERIFY(filesIn(folder, QStringLiteral("*.tmp")).isEmpty());
    // One snapshot for each of the three sources plus DeviceParams.vek: merging removes the .bin
    // files but not their .vek files.
    QCOMPARE(filesIn(folder, QStringLiteral("*.vek")).size(), 4);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/DeviceParams.vek")));
    // The new file's own path is invalidated too, not just those of the sources.
    QVERIFY(host.invalidated.contains(target));
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
    // The progress scale ends at 1000, reached only when the run completes; the canceled run
    // checks for the opposite.
    QCOMPARE(sink.last, 1000);
    QCOMPARE(host.reloads, 1);
    QCOMPARE(host.plotsHidden, 1);
    QCOMPARE(host.tablesCleared, 1);
    QVERIFY(!host.panelVisible);
    QVERIFY(!host.gate.isBusy());
    QCOMPARE(appendSummary(outcome).text,
             "Append completed successfully.\n3 selected measurements were combined into 1 merged "
             "measurements.\n\n" + logFileMessage());
}

void TestAppendMeasurements::temporaryIsNamedBeforeItExists()
{
    // At every marker write and every progress step (the moments a kill may come) each
    // temporary file in the channel folders is named by the marker on disk.
    const QString pump = channel(QStringLiteral("Channel 1 (Pump)"));
    const QString fan = channel(QStringLiteral("Channel 2 (Fan)"));
    const QStringList sources{write(QStringLiteral("Channel 1 (Pump)"), at(8), 300),
                              write(QStringLiteral("Channel 1 (Pump)"), at(9), 300),
                              write(QStringLiteral("Channel 2 (Fan)"), at(8), 300),
                              write(QStringLiteral("Channel 2 (Fan)"), at(9), 300)};
    QStringList unnamed;
    int checks = 0;
    // Compares full paths, since the marker stores them that way. Without a marker the list of
    // names is empty, so a temporary file found then counts as unnamed.
    const auto check = [&] {
        ++checks;
        const QStringList named = QFileInfo::exists(operationMarkerPath())
                                      ? readOperationMarker(operationMarkerPath()).temporaryFiles
                                      : QStringList();
        for (const QString &folder : {pump, fan}) {
            // Hidden files are included, so a temporary name starting with a dot would not escape
            // the check.
            for (const QString &name : QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden)) {
                if (!named.contains(folder + QLatin1Char('/') + name))
                    unnamed << name;
            }
        }
    };
    setOperationMarkerWriteHookForTesting([&](const QStringList &) { check(); });
    FakeHost host;
    ProbeSink sink;
    sink.cancel = [&] {
        check();
        return false;
    };
    const AppendOutcome outcome = appendMeasurementFiles(host, sources, sink);
    setOperationMarkerWriteHookForTesting({});
    QCOMPARE(outcome.mergedChannels, 2);
    // Without this lower bound the test would also pass if neither hook were ever called, because
    // the list of unnamed files would stay empty.
    QVERIFY(checks > 8);
    QCOMPARE(unnamed, QStringList());
}

void TestAppendMeasurements::mergesEachChannel_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("two channels") << "Channel 1 (Pump)" << "Channel 2 (Fan)";
    // Folders differing only in case are two channels on this file system.
    QTest::newRow("names differing in case") << "Channel 1 (Pump)" << "channel 1 (pump)";
}

void TestAppendMeasurements::mergesEachChannel()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QStringList paths;
    QByteArray firstBytes;
    QByteArray secondBytes;
    // The later hour comes first, so the paths arrive in the wrong order, while prepend() builds
    // the expected bytes in start order: after 11 and then 9, the 09:00 content stands in front.
    for (int hour : {11, 9}) {
        paths << write(first, at(hour), 4) << write(second, at(hour), 6);
        // Each round adds two paths, so the second to last belongs to the first channel and the
        // last to the second.
        firstBytes.prepend(readAll(paths.at(paths.size() - 2)));
        secondBytes.prepend(readAll(paths.last()));
    }
    FakeHost host;
    ProbeSink sink;
    const AppendOutcome outcome = appendMeasurementFiles(host, paths, sink);
    QCOMPARE(outcome.mergedChannels, 2);
    QCOMPARE(outcome.mergedSources, 4);
    const QStringList firstBins = filesIn(channel(first), QStringLiteral("*.bin"));
    const QStringList secondBins = filesIn(channel(second), QStringLiteral("*.bin"));
    // Both last measurements start at 11:00; 4 and 6 samples give the endings 04 and 06, so a
    // mix-up of the channels would show in the name.
    QCOMPARE(firstBins, QStringList{QStringLiteral("Data - 06-05-2024_11-00-04_Merged.bin")});
    QCOMPARE(secondBins, QStringList{QStringLiteral("Data - 06-05-2024_11-00-06_Merged.bin")});
    QCOMPARE(readAll(channel(first) + QLatin1Char('/') + firstBins.first()), firstBytes);
    QCOMPARE(readAll(channel(second) + QLatin1Char('/') + secondBins.first()), secondBytes);
    QVERIFY(appendSummary(outcome).text.startsWith(
        QStringLiteral("Append completed successfully.\n4 selected measurements were combined into 2 merged")));
}

void TestAppendMeasurements::undecodableFileLeavesNothingToMerge()
{
    // The pattern matches every message that is not empty, because the decoder's wording is not
    // what this test is about.
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral(".")));
    const QString good = write(QStringLiteral("Channel 1 (Pump)"), at(8), 4);
    const QString bad = channel(QStringLiteral("Channel 1 (Pump)")) + QStringLiteral("/Data - broken.bin");
    QVERIFY(GsmReadDataBuilder::writeFile(bad, QByteArray(64, '\xF7')));
    FakeHost host;
    ProbeSink sink;
    // Of the three paths one is readable, one cannot be decoded and one does not exist. That
    // leaves a single measurement, too few for a merge, and the missing file is not reported as
    // unreadable.
    const AppendOutcome outcome = appendMeasurementFiles(host, {good, bad, good + QStringLiteral(".missing.bin")}, sink);
    QCOMPARE(outcome.ending, AppendOutcome::NothingToMerge);
    QCOMPARE(outcome.unreadable, QStringList{"Cannot read measurement: " + bad});
    // The marker is not touched when there is nothing to merge, so no recovery could be triggered
    // by such a run.
    QCOMPARE(outcome.markerWrites, 0);
    QVERIFY(QFileInfo::exists(good) && QFileInfo::exists(bad));
    QCOMPARE(host.reloads, 0);
    const AppendSummary summary = appendSummary(outcome);
    QVERIFY(summary.warning);
    QCOMPARE(summary.text, "Nothing to append.\nSkipped unreadable measurements: 1.\n\n" + logFileMessage());
}

void TestAppendMeasurements::unwritableFolderKeepsSources()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Append create target failed")));
    const QStringList paths{write(QStringLiteral("Channel 1 (Pump)"), at(8), 4),
                            write(QStringLiteral("Channel 1 (Pump)"), at(9), 4)};
    const QString folder = channel(QStringLiteral("Channel 1 (Pump)"));
    const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Declared after the measurements are written, since nothing can be added once the folder is
    // frozen.
    Frozen frozen;
    if (!frozen.freeze(folder))
        QSKIP("cannot make a folder read-only here");
    FakeHost host;
    ProbeSink sink;
    const AppendOutcome outcome = appendMeasurementFiles(host, paths, sink);
    QCOMPARE(outcome.errors,
             QStringList{"Cannot create merged file: " + folder + "/Data - 06-05-2024_09-00-04_Merged.bin"});
    QCOMPARE(outcome.mergedChannels, 0);
    // The full listing is compared, so a leftover temporary file would show up as well as a lost
    // source.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), before);
    QCOMPARE(host.reloads, 0);
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
    QVERIFY(appendSummary(outcome).text.startsWith(QStringLiteral("Append finished with errors:\nCannot create")));
}

void TestAppendMeasurements::fullDiskNamesTheReason()
{
    // Buffered data may hit the limit while writing or only on commit, so a warning from either
    // step is accepted.
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Append (write|commit) target failed")));
    // The 9000 samples make the merged file larger than the 8192 bytes allowed below; both sources
    // are written before the limit applies.
    const QStringList paths{write(QStringLiteral("Channel 1 (Pump)"), at(8), 9000),
                            write(QStringLiteral("Channel 1 (Pump)"), at(9), 4)};
    const QString folder = channel(QStringLiteral("Channel 1 (Pump)"));
    const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
    FakeHost host;
    ProbeSink sink;
    // Declared outside the block so that the result outlives the limit and the checks run without
    // it.
    AppendOutcome outcome;
    {
        // Room for the marker, not for the merged file.
        FileSizeLimit limit(8192);
        QVERIFY(limit.isValid());
        outcome = appendMeasurementFiles(host, paths, sink);
    }
    // The system's reason follows the path, so the user learns why the write failed and not just
    // where.
    QCOMPARE(outcome.errors, QStringList{"Cannot write merged file: " + folder + "/Data - 06-05-2024_09-00-04_Merged.bin: "
                                         + QString::fromLocal8Bit(FileSizeLimit::reason())});
    QCOMPARE(outcome.mergedChannels, 0);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), before);
    QVERIFY(appendSummary(outcome).text.contains(QString::fromLocal8Bit(FileSizeLimit::reason())));
}

void TestAppendMeasurements::undeletableSourceEndsWithErrors()
{
    MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^Append delete source failed")));
    const QString keep = write(QStringLiteral("Channel 1 (Pump)"), at(8), 4);
    const QString gone = write(QStringLiteral("Channel 1 (Pump)"), at(9), 4);
    UndeletableFile undeletable;
    QString why;
    if (!undeletable.make(keep, &why))
        QSKIP(qPrintable("cannot make a file undeletable here: " + why));
    FakeHost host;
    // The host calls this right before a source is removed, which gives the helper its moment to
    // act on that path.
    host.beforeInvalidate = [&](const QString &path) { undeletable.beforeRemoval(path); };
    ProbeSink sink;
    const AppendOutcome outcome = appendMeasurementFiles(host, {keep, gone}, sink);
    // The channel counts as merged although a source remains: the merged file is complete, and
    // only the clean-up failed.
    QCOMPARE(outcome.mergedChannels, 1);
    QCOMPARE(outcome.errors, QStringList{"Cannot delete source measurement: " + keep});
    QVERIFY(QFileInfo::exists(keep));
    // One failed deletion does not stop the run; the other source is still removed.
    QVERIFY(!QFileInfo::exists(gone));
    QCOMPARE(host.reloads, 1);
    const AppendSummary summary = appendSummary(outcome);
    QVERIFY(summary.warning);
    QVERIFY(summary.text.startsWith(QStringLiteral("Append finished with errors:\n")));
}

void TestAppendMeasurements::cancelDuringSecondChannelKeepsTheFirst()
{
    const QStringList first{write(QStringLiteral("Channel 1 (Pump)"), at(8), 4),
                            write(QStringLiteral("Channel 1 (Pump)"), at(9), 4)};
    const QStringList second{write(QStringLiteral("Channel 2 (Fan)"), at(8), 4),
                             write(QStringLiteral("Channel 2 (Fan)"), at(9), 4)};
    const QString secondFolder = channel(QStringLiteral("Channel 2 (Fan)"));
    FakeHost host;
    ProbeSink sink;
    bool sawTemp = false;
    // Cancels from the moment a temporary file shows up in the second channel's folder. The flag
    // latches, so the answer stays true after the merge has deleted that file.
    sink.cancel = [&] {
        sawTemp = sawTemp || !filesIn(secondFolder, QStringLiteral("*.tmp")).isEmpty();
        return sawTemp;
    };
    // The second channel's files are passed first, yet Channel 1 must be the one completed: the
    // order of channels does not follow the order of the arguments.
    const AppendOutcome outcome = appendMeasurementFiles(host, second + first, sink);
    QVERIFY(sawTemp);
    QVERIFY(outcome.canceled);
    QCOMPARE(outcome.mergedChannels, 1);
    QCOMPARE(filesIn(channel(QStringLiteral("Channel 1 (Pump)")), QStringLiteral("*.bin")).size(), 1);
    QVERIFY(!QFileInfo::exists(first.first()));
    QVERIFY(filesIn(secondFolder, QStringLiteral("*.tmp")).isEmpty());
    // A canceled copy must cost nothing: sources are deleted only after their merged file is in
    // place.
    QVERIFY(QFileInfo::exists(second.first()) && QFileInfo::exists(second.last()));
    QVERIFY(filesIn(secondFolder, QStringLiteral("*Merged*")).isEmpty());
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
    QVERIFY(sink.last != 1000);
    QCOMPARE(host.reloads, 1);
    QCOMPARE(appendSummary(outcome).text,
             "Append canceled.\n1 merged measurements were completed before cancellation.\n\n" + logFileMessage());
}

void TestAppendMeasurements::cancelDuringScanChangesNothing()
{
    const QStringList paths{write(QStringLiteral("Channel 1 (Pump)"), at(8), 4),
                            write(QStringLiteral("Channel 1 (Pump)"), at(9), 4)};
    FakeHost host;
    ProbeSink sink;
    // Says yes at the first query, so the run ends before a channel is begun.
    sink.cancel = [] { return true; };
    bool closed = false;
    // The last argument is a callback that must run on this early exit too, not only after a
    // merge.
    const AppendOutcome outcome = appendMeasurementFiles(host, paths, sink, [&] { closed = true; });
    QCOMPARE(outcome.ending, AppendOutcome::CanceledDuringScan);
    QVERIFY(closed);
    QVERIFY(QFileInfo::exists(paths.first()) && QFileInfo::exists(paths.last()));
    QCOMPARE(outcome.markerWrites, 0);
    QCOMPARE(host.reloads, 0);
    QVERIFY(!host.gate.isBusy());
    QCOMPARE(appendSummary(outcome).text, "Append canceled.\n\n" + logFileMessage());
}

void TestAppendMeasurements::summaryTexts_data()
{
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("error %1").arg(i);
    // The text lists the first 20 errors and counts the rest: 25 gives 5 more.
    QTest::newRow("25 errors") << 25 << 0 << true
                               << "Append finished with errors:\n" + twenty.join('\n') +
                                      "\n...and 5 more errors. See the log for details.\n\n"
                               << QString();
    // Exactly at the limit, so there must be no line about further errors.
    QTest::newRow("20 errors") << 20 << 0 << true << "Append finished with errors:\n" + twenty.join('\n') + "\n\n"
                               << QString();
    // Unreadable files alone change the wording but leave the warning flag false; their messages
    // go to the detailed text instead of the main one.
    QTest::newRow("unreadable beside merged") << 0 << 2 << false
                                              << "Append completed with warnings.\n5 selected measurements were "
                                                 "combined into 2 merged measurements.\nSkipped unreadable "
                                                 "measurements: 2.\n\n"
                                              << "unreadable 1\nunreadable 2";
}

void TestAppendMeasurements::summaryTexts()
{
    QFETCH(int, errors);
    QFETCH(int, unreadable);
    QFETCH(bool, warning);
    QFETCH(QString, text);
    QFETCH(QString, details);
    AppendOutcome outcome;
    outcome.ending = AppendOutcome::Ran;
    // These two numbers appear in the text of the row without errors and must match it; with
    // errors the text leaves them out.
    outcome.mergedChannels = 2;
    outcome.mergedSources = 5;
    for (int i = 1; i <= errors; ++i)
        outcome.errors << QStringLiteral("error %1").arg(i);
    for (int i = 1; i <= unreadable; ++i)
        outcome.unreadable << QStringLiteral("unreadable %1").arg(i);
    const AppendSummary summary = appendSummary(outcome);
    QCOMPARE(summary.warning, warning);
    // The rows end before the log file notice, which is added here because it is obtained at run
    // time.
    QCOMPARE(summary.text, text + logFileMessage());
    QCOMPARE(summary.detailedText, details);
}

MEROVAN_TEST_GUILESS_MAIN(TestAppendMeasurements)
#include "tst_appendmeasurements.moc"
