// Filing one .vek into a project: folders from its header, the snapshot and the measurement
// file, the overwrite answer, superseded snapshots, and the failures that must keep what is there.
#include "atomicfile.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "teststart.h"
#include "vekfiling.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Files small generated .vek files into a temporary project with fileVekIntoProject() and checks
// the outcome, the folders and the bytes on disk. A test builds a header and a stream(), write()
// joins them in the inbox, and file() runs the import with a fixed answer while m_asked and
// m_invalidated record what the callbacks were given. init() makes a fresh project for each test
// and data row, so a measurement that should already be there is filed first by the test itself.
// Write failures come from AtomicFile's test switches, which must be set back to 0, or from a
// child process. The metatype lets answers travel through data columns.
Q_DECLARE_METATYPE(ExistingFileDecision)

namespace {

// Device 4711 and channel 3 with a fixed start time. Tests that need a different measurement take
// a copy and change the names or the device time, so two unchanged headers stand for the same
// measurement and lead to the same measurement file.
GsmReadDataBuilder measurementHeader()
{
    GsmReadDataBuilder header;
    header.place(4711, QStringLiteral("hall 2")).channel(3, QStringLiteral("Temperature"));
    // Start 05.03.2024 14:07:09 as the device writes it: second, minute, hour, day, weekday,
    // month, year high, year low.
    const quint8 stamp[8] = {0x09, 0x07, 0x0E, 0x05, 0x02, 0x03, 0x07, 0xE8};
    // The eight time bytes sit at offsets 88 to 95. The year is split over the last two, high byte
    // first: 0x07 * 256 + 0xE8 = 2024.
    for (int i = 0; i < 8; ++i)
        header.byteAt(88 + i, stamp[i]);
    return header;
}

// The payload behind a header: a start mark, a ramp and an end mark as many seconds later as there
// are samples. The same count gives the same bytes, so tests call it again to get the expected
// content, and different counts tell an old read-out from a new one.
QByteArray stream(int samples)
{
    // The same moment as in measurementHeader(), so that header and payload agree on when the
    // measurement began.
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9));
    MeasurementStreamBuilder builder;
    builder.start(start).ramp(samples, 1384, 11).end(start.addSecs(samples));
    return builder.data();
}

// A file that cannot be opened yields the marker "<missing>" instead of empty bytes, so a lost
// file does not pass for an empty one when it is compared with expected content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Relative paths of the files in the whole tree, folders not included. Comparing this list, or its
// size, shows that nothing extra was left behind, not only that the wanted files exist.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are listed too, so a leftover temporary with a leading dot would show up in the
    // comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted before it is compared. Capitals come
    // first, which puts "Data - ..." ahead of the lower-case snapshot names in the expected lists.
    files.sort();
    return files;
}

// The folders and the file name that measurementHeader() leads to: number and name of the device,
// then of the channel, and the start time written as day-month-year_hour-minute-second.
const QString kChannel = QStringLiteral("4711 (hall 2)/Channel 3 (Temperature)");
const QString kBin = QStringLiteral("Data - 05-03-2024_14-07-09.bin");

} // namespace

// Qt Test runs the private slots as tests, feeds a slot from the one with the same name plus
// _data, and calls init() and cleanup() around each run. The helpers are therefore not slots.
// Because the class is declared in a .cpp, its moc output has to be included at the end.
class TestVekFiling : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newMeasurementBelowTheRealProjectFolder();
    void namesFromTheHeaderAreSanitised_data();
    void namesFromTheHeaderAreSanitised();
    void foldersOfTheDeviceAreReused_data();
    void foldersOfTheDeviceAreReused();
    void existingMeasurement_data();
    void existingMeasurement();
    void rememberedAnswerIsPassedOnAndKept();
    void otherSnapshotOfTheMeasurementIsReplaced();
    void nameOfAnotherMeasurementGetsANumber();
    void chosenFileInsideTheChannelFolderSurvives_data();
    void chosenFileInsideTheChannelFolderSurvives();
    void headerThatDoesNotLoad();
    void foldersThatCannotBeMade_data();
    void foldersThatCannotBeMade();
    void linkLeadingOutOfTheProjectIsNotFollowed();
    void failedSnapshotCopyKeepsTheOldSnapshot();
    void snapshotLeftByAKillIsReused_data();
    void snapshotLeftByAKillIsReused();
    void failedMeasurementWriteTakesItsNewSnapshotAlong();
    void longNameReplacesTheOldSnapshot_data();
    void longNameReplacesTheOldSnapshot();
    void failedRenameKeepsTheOldSnapshot();
    void unremovableOldSnapshotLeavesTheMeasurement();

private:
    // Returns the path of the written file, or an empty string if writing failed. Writing the same
    // name again replaces the file in the inbox, which the tests use for a later read-out under an
    // old name.
    QString write(const QString &name, const GsmReadDataBuilder &header, const QByteArray &payload);
    // The default answer overwrites, so a test that never expects the question must check m_asked
    // itself.
    VekFilingOutcome file(const QString &vek, ExistingFileDecision answer = ExistingFileDecision::Overwrite);

    // Held by pointer so that cleanup() can delete the folder at a set time and init() can put a
    // new one in its place.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_project;
    // Lies beside the project, not in it, so the source files do not appear in
    // filesBelow(m_project).
    QString m_inbox;
    // Measurement files the overwrite question was asked for, in order. It gathers over all file()
    // calls of a test until it is cleared.
    QStringList m_asked;
    // Measurement files whose cached data the import asked to be dropped, gathered in the same
    // way.
    QStringList m_invalidated;
};

// Runs before each test and each data row. If a check in here fails, Qt Test does not run the test
// itself, so the tests may rely on both folders being there.
void TestVekFiling::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The capitals and the space are wanted: the first test checks that the folder is used exactly
    // as it is spelled.
    m_project = m_dir->filePath(QStringLiteral("Site North"));
    m_inbox = m_dir->filePath(QStringLiteral("inbox"));
    QVERIFY(QDir().mkpath(m_project));
    QVERIFY(QDir().mkpath(m_inbox));
    m_asked.clear();
    m_invalidated.clear();
}

void TestVekFiling::cleanup()
{
    // Destroying the QTemporaryDir removes the project, the inbox and whatever else a test put
    // beside them.
    m_dir.reset();
}

QString TestVekFiling::write(const QString &name, const GsmReadDataBuilder &header, const QByteArray &payload)
{
    const QString path = QDir(m_inbox).filePath(name);
    return header.writeVek(path, payload) ? path : QString();
}

// Makes a new context for each call, so a remembered answer does not carry over from one call to
// the next. Tests that need it kept, or that pass a progress callback, build their own context.
VekFilingOutcome TestVekFiling::file(const QString &vek, ExistingFileDecision answer)
{
    VekFilingContext context;
    context.projectFolder = m_project;
    // The answer remembered so far arrives as the second argument and is ignored here; the fixed
    // answer of the test counts.
    context.askOverwrite = [this, answer](const QString &bin, ExistingFileDecision) {
        m_asked << bin;
        return answer;
    };
    context.invalidateBinCache = [this](const QString &bin) { m_invalidated << bin; };
    return fileVekIntoProject(vek, context);
}

void TestVekFiling::newMeasurementBelowTheRealProjectFolder()
{
    const QByteArray payload = stream(50);
    const QString vek = write(QStringLiteral("mailed 1.vek"), measurementHeader(), payload);
    QList<QPair<qint64, qint64>> progress;
    VekFilingContext context;
    context.projectFolder = m_project;
    context.askOverwrite = [this](const QString &bin, ExistingFileDecision) {
        m_asked << bin;
        return ExistingFileDecision::Overwrite;
    };
    // Called directly because file() has no way to pass a progress callback.
    const VekFilingOutcome outcome =
        fileVekIntoProject(vek, context, [&progress](qint64 done, qint64 total) { progress.append({done, total}); });

    QCOMPARE(outcome.result, VekFilingOutcome::Imported);
    QCOMPARE(outcome.counter, VekFilingOutcome::ImportedCounter);
    QVERIFY(outcome.category.isEmpty() && outcome.detail.isEmpty());
    const QString channel = m_project + QLatin1Char('/') + kChannel;
    QCOMPARE(outcome.channelFolder, channel);
    // The measurement file holds the payload alone, while the snapshot is a copy of the whole .vek
    // under its own name.
    QCOMPARE(outcome.binPath, channel + QLatin1Char('/') + kBin);
    QCOMPARE(outcome.snapshotPath, channel + QStringLiteral("/mailed 1.vek"));
    QVERIFY(outcome.snapshotCopied && !outcome.binExisted);
    QCOMPARE(outcome.binBytes, qint64(payload.size()));
    // A .vek is its 2386 header bytes followed by the payload, so the snapshot is that much larger
    // than the measurement file.
    QCOMPARE(outcome.snapshotBytes, qint64(2386 + payload.size()));
    QVERIFY(readAll(outcome.binPath) == payload);
    QVERIFY(readAll(outcome.snapshotPath) == readAll(vek));
    // Progress counts the payload bytes of the measurement file, without the header, and ends with
    // done equal to total.
    QCOMPARE(progress.last(), qMakePair(qint64(payload.size()), qint64(payload.size())));
    // Nothing was there before, so the question must not come up.
    QVERIFY(m_asked.isEmpty());
    // The project folder's capitals are kept: no lower-case twin appears beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("Site North"), QStringLiteral("inbox")}));
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/mailed 1.vek")}));

    VekImportStats stats;
    // addTo() turns the outcome into the counts of an import run; a plain import raises one
    // counter and gives no warning.
    outcome.addTo(stats);
    QCOMPARE(stats.imported, 1);
    QVERIFY(!stats.hasWarnings());
}

// Place and channel names are free text from the device and end up inside folder names. A
// separator left in them would make one folder into two: "4711 (hall/2)" would be "2)" below "4711
// (hall".
void TestVekFiling::namesFromTheHeaderAreSanitised_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("folders");
    QTest::newRow("slash") << "hall/2" << "Temp" << "4711 (hall_2)/Channel 3 (Temp)";
    QTest::newRow("backslash") << "hall\\2" << "a\\b" << "4711 (hall_2)/Channel 3 (a_b)";
    // The literals are split because a hex escape takes in every hex digit that follows: "\x012"
    // and "\x7fe" would each be read as one longer escape.
    QTest::newRow("control characters") << QStringLiteral("hall\x01" "2") << QStringLiteral("T\x7f" "emp")
                                        << "4711 (hall_2)/Channel 3 (T_emp)";
    // Dots may stay, since the name always stands in brackets behind the number and so can never
    // be a path step of its own. Only the slash in "../x" is replaced, giving ".._x".
    QTest::newRow("dots") << ".." << "../x" << "4711 (..)/Channel 3 (.._x)";
    QTest::newRow("dots inside names") << ".." << "a..b" << "4711 (..)/Channel 3 (a..b)";
    // Empty names keep their brackets, so the folder name has the same shape as with a name.
    QTest::newRow("empty names") << "" << "" << "4711 ()/Channel 3 ()";
}

void TestVekFiling::namesFromTheHeaderAreSanitised()
{
    QFETCH(QString, place);
    QFETCH(QString, channel);
    QFETCH(QString, folders);
    GsmReadDataBuilder header = measurementHeader();
    header.place(4711, place).channel(3, channel);
    const VekFilingOutcome outcome = file(write(QStringLiteral("m.vek"), header, stream(3)));
    QCOMPARE(outcome.result, VekFilingOutcome::Imported);
    QCOMPARE(outcome.channelFolder, m_project + QLatin1Char('/') + folders);
    // Exactly the measurement file and the snapshot: neither may have landed in another folder
    // because of a character in the names.
    QCOMPARE(filesBelow(m_project).size(), 2);
    QVERIFY(QFile::exists(m_project + QLatin1Char('/') + folders + QLatin1Char('/') + kBin));
}

// An existing folder is recognised by its number, not by the text in the brackets. The header in
// these rows says "Pump: North" and "Flow: a", which is also what a newly made folder is called.
void TestVekFiling::foldersOfTheDeviceAreReused_data()
{
    QTest::addColumn<QStringList>("existing"); // folders below the project before the import
    QTest::addColumn<QString>("folders");      // where the measurement goes
    QTest::newRow("reception's names") << QStringList{"4711 (Pump_ North)/Channel 3 (Flow_ a)"}
                                       << "4711 (Pump_ North)/Channel 3 (Flow_ a)";
    // Each level is looked up by itself: the device folder is reused with its old spelling, and
    // the missing channel folder is made from the header's name.
    QTest::newRow("device folder only") << QStringList{"4711 (Pump_ North)"} << "4711 (Pump_ North)/Channel 3 (Flow: a)";
    // The number has to match as a whole. 47110 begins with 4711 and even carries the right name,
    // but the device goes to "4711 (x)"; there "Channel 30" is not channel 3, so a new channel
    // folder is made.
    QTest::newRow("longer numbers are others")
        << QStringList{"47110 (Pump: North)/Channel 3 (Flow: a)", "4711 (x)/Channel 30 (Flow: a)"}
        << "4711 (x)/Channel 3 (Flow: a)";
    // Neither the space before the bracket nor the case of the word is needed for a match, and the
    // folder keeps the spelling it has.
    QTest::newRow("bracket right after the number") << QStringList{"4711(Old)/CHANNEL 3(old)"} << "4711(Old)/CHANNEL 3(old)";
}

void TestVekFiling::foldersOfTheDeviceAreReused()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, folders);
    // as_const keeps the range loop from detaching the shared Qt list.
    for (const QString &folder : std::as_const(existing))
        QVERIFY(QDir().mkpath(m_project + QLatin1Char('/') + folder));
    GsmReadDataBuilder header = measurementHeader();
    header.place(4711, QStringLiteral("Pump: North")).channel(3, QStringLiteral("Flow: a"));
    const VekFilingOutcome outcome = file(write(QStringLiteral("m.vek"), header, stream(3)));
    QCOMPARE(outcome.result, VekFilingOutcome::Imported);
    QCOMPARE(outcome.channelFolder, m_project + QLatin1Char('/') + folders);
    QVERIFY(QFile::exists(m_project + QLatin1Char('/') + folders + QLatin1Char('/') + kBin));
    // Only the new pair is counted, because the prepared folders are empty and filesBelow() lists
    // no folders.
    QCOMPARE(filesBelow(m_project).size(), 2);
}

// For a single file the "All" answers act like the plain ones; what they change for the next file
// is checked in rememberedAnswerIsPassedOnAndKept().
void TestVekFiling::existingMeasurement_data()
{
    QTest::addColumn<ExistingFileDecision>("answer");
    QTest::addColumn<bool>("overwritten");
    QTest::newRow("Yes") << ExistingFileDecision::Overwrite << true;
    QTest::newRow("Yes All") << ExistingFileDecision::OverwriteAll << true;
    QTest::newRow("No") << ExistingFileDecision::Skip << false;
    QTest::newRow("No All") << ExistingFileDecision::SkipAll << false;
}

void TestVekFiling::existingMeasurement()
{
    QFETCH(ExistingFileDecision, answer);
    QFETCH(bool, overwritten);
    const QString vek = write(QStringLiteral("m.vek"), measurementHeader(), stream(10));
    const VekFilingOutcome first = file(vek);
    QCOMPARE(first.result, VekFilingOutcome::Imported);
    const QByteArray oldSnapshot = readAll(first.snapshotPath);
    // The same measurement, read out again later with more data.
    QVERIFY(measurementHeader().writeVek(vek, stream(30)));

    const VekFilingOutcome second = file(vek, answer);
    // One entry after two imports: the question came for the second import only, with the full
    // path of the measurement file.
    QCOMPARE(m_asked, QStringList{first.binPath});
    QCOMPARE(second.binPath, first.binPath);
    QVERIFY(second.binExisted);
    VekImportStats stats;
    second.addTo(stats);
    if (overwritten) {
        QCOMPARE(second.result, VekFilingOutcome::Updated);
        QCOMPARE(stats.updatedExisting, 1);
        QVERIFY(readAll(first.binPath) == stream(30));
        // The name is held by this measurement's own snapshot, so it is replaced in place and gets
        // no number.
        QCOMPARE(second.snapshotPath, first.snapshotPath);
        QVERIFY(readAll(second.snapshotPath) == readAll(vek));
        // The cache is dropped once, for the overwrite. The first import made a new file and did
        // not ask for it.
        QCOMPARE(m_invalidated, QStringList{first.binPath});
    } else {
        // A refusal is an outcome with a category and a text for the report, but it raises no
        // counter, so handled() stays 0.
        QCOMPARE(second.result, VekFilingOutcome::KeptExisting);
        QCOMPARE(second.counter, VekFilingOutcome::NoCounter);
        QCOMPARE(second.category, QStringLiteral("Skipped existing"));
        QCOMPARE(second.detail, QStringLiteral("Existing measurement was not overwritten: %1").arg(first.binPath));
        QCOMPARE(stats.handled(), 0);
        // A "No" holds for both files: taking only the new snapshot would leave it beside data
        // from the older read-out.
        QVERIFY(readAll(first.binPath) == stream(10));
        QVERIFY(readAll(first.snapshotPath) == oldSnapshot);
        QVERIFY(m_invalidated.isEmpty());
    }
    QCOMPARE(filesBelow(m_project).size(), 2);
}

// One context is used for two imports here. The first asks with NoDecision and gets SkipAll, which
// the context keeps; the second hands that SkipAll to the callback, which returns it unchanged.
void TestVekFiling::rememberedAnswerIsPassedOnAndKept()
{
    const QString vek = write(QStringLiteral("m.vek"), measurementHeader(), stream(10));
    QCOMPARE(file(vek).result, VekFilingOutcome::Imported);

    VekFilingContext context;
    context.projectFolder = m_project;
    QList<ExistingFileDecision> passed;
    context.askOverwrite = [&passed](const QString &, ExistingFileDecision remembered) {
        passed << remembered;
        return remembered == ExistingFileDecision::NoDecision ? ExistingFileDecision::SkipAll : remembered;
    };
    QCOMPARE(fileVekIntoProject(vek, context).result, VekFilingOutcome::KeptExisting);
    QCOMPARE(fileVekIntoProject(vek, context).result, VekFilingOutcome::KeptExisting);
    // The callback is called the second time as well. The import passes the remembered answer on
    // and leaves it to the callback whether to ask again.
    QCOMPARE(passed, (QList<ExistingFileDecision>{ExistingFileDecision::NoDecision, ExistingFileDecision::SkipAll}));
    QCOMPARE(context.remembered, ExistingFileDecision::SkipAll);

    // Without a way to ask, an existing measurement is kept.
    VekFilingContext silent;
    silent.projectFolder = m_project;
    QCOMPARE(fileVekIntoProject(vek, silent).result, VekFilingOutcome::KeptExisting);
}

// A snapshot belongs to a measurement by its header, not by its file name. "mailed later.vek" has
// the same device, channel and start time as "first read.vek" and so takes its place.
void TestVekFiling::otherSnapshotOfTheMeasurementIsReplaced()
{
    const VekFilingOutcome first = file(write(QStringLiteral("first read.vek"), measurementHeader(), stream(10)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);
    // Another measurement's snapshot in the same folder stays.
    GsmReadDataBuilder other = measurementHeader();
    // A start one day later makes it another measurement with a "Data - 06-03-2024_08-00-00.bin"
    // of its own in the same channel folder.
    other.deviceDateTime(2024, 3, 6, 8, 0, 0);
    QCOMPARE(file(write(QStringLiteral("other.vek"), other, stream(5))).result, VekFilingOutcome::Imported);

    const QString vek = write(QStringLiteral("mailed later.vek"), measurementHeader(), stream(20));
    const VekFilingOutcome second = file(vek);
    QCOMPARE(second.result, VekFilingOutcome::Updated);
    QCOMPARE(second.snapshotPath, first.channelFolder + QStringLiteral("/mailed later.vek"));
    // Two measurements, two pairs: "first read.vek" is gone, and "other.vek" was not touched by
    // the update.
    QCOMPARE(filesBelow(m_project),
             (QStringList{kChannel + QStringLiteral("/Data - 05-03-2024_14-07-09.bin"),
                          kChannel + QStringLiteral("/Data - 06-03-2024_08-00-00.bin"),
                          kChannel + QStringLiteral("/mailed later.vek"), kChannel + QStringLiteral("/other.vek")}));
    QVERIFY(readAll(second.binPath) == stream(20));
}

// A snapshot name held by another measurement is never overwritten; a number is added to the new
// one instead.
void TestVekFiling::nameOfAnotherMeasurementGetsANumber()
{
    GsmReadDataBuilder other = measurementHeader();
    other.deviceDateTime(2024, 3, 6, 8, 0, 0);
    const VekFilingOutcome first = file(write(QStringLiteral("export.vek"), other, stream(5)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);

    // A new measurement under the taken name, and then an update of it under that name again.
    const QString vek = write(QStringLiteral("export.vek"), measurementHeader(), stream(8));
    const VekFilingOutcome second = file(vek);
    QCOMPARE(second.result, VekFilingOutcome::Imported);
    QCOMPARE(second.snapshotPath, first.channelFolder + QStringLiteral("/export_1.vek"));
    // The snapshot that had the name first still holds its own header and payload.
    QVERIFY(readAll(first.snapshotPath) == other.bytes() + stream(5));

    const VekFilingOutcome third = file(vek);
    QCOMPARE(third.result, VekFilingOutcome::Updated);
    // At this point "export.vek" belongs to the other measurement and "export_1.vek" is the old
    // snapshot of this one, so the new copy becomes "export_2.vek". Only then is "export_1.vek"
    // superseded and removed, which leaves the gap in the numbers.
    QCOMPARE(third.snapshotPath, first.channelFolder + QStringLiteral("/export_2.vek"));
    QCOMPARE(filesBelow(m_project),
             (QStringList{kChannel + QStringLiteral("/Data - 05-03-2024_14-07-09.bin"),
                          kChannel + QStringLiteral("/Data - 06-03-2024_08-00-00.bin"),
                          kChannel + QStringLiteral("/export.vek"), kChannel + QStringLiteral("/export_2.vek")}));
}

// The chosen .vek may itself be the snapshot in the project. It must then be neither copied onto
// itself nor removed as a superseded snapshot, as it is the only copy there.
void TestVekFiling::chosenFileInsideTheChannelFolderSurvives_data()
{
    QTest::addColumn<bool>("binExists");
    QTest::newRow("measurement file there, answered Yes") << true;
    QTest::newRow("measurement file deleted") << false;
}

void TestVekFiling::chosenFileInsideTheChannelFolderSurvives()
{
    QFETCH(bool, binExists);
    // A second snapshot of the measurement, then the first one re-imported from the project.
    const VekFilingOutcome first = file(write(QStringLiteral("a.vek"), measurementHeader(), stream(12)));
    // This update removes "a.vek", so "b.vek" is the one snapshot left in the channel folder.
    QCOMPARE(file(write(QStringLiteral("b.vek"), measurementHeader(), stream(12))).result, VekFilingOutcome::Updated);
    const QString inside = first.channelFolder + QStringLiteral("/b.vek");
    const QByteArray content = readAll(inside);
    // Wrong content on purpose: the check for stream(12) below can pass only if the import wrote
    // the measurement file again.
    QVERIFY(GsmReadDataBuilder::writeFile(first.binPath, "stale"));
    if (!binExists)
        QVERIFY(QFile::remove(first.binPath));

    // Filing "b.vek" has already asked once; without clearing, that entry would be counted below.
    m_asked.clear();
    const VekFilingOutcome again = file(inside);
    // Whether the measurement file exists decides between update and new import, even though a
    // snapshot of the measurement is there in both rows.
    QCOMPARE(again.result, binExists ? VekFilingOutcome::Updated : VekFilingOutcome::Imported);
    QCOMPARE(m_asked.size(), binExists ? 1 : 0);
    QCOMPARE(again.snapshotPath, inside);
    QVERIFY(!again.snapshotCopied);
    QVERIFY(readAll(inside) == content);
    QVERIFY(readAll(first.binPath) == stream(12));
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/b.vek")}));
}

// A file cut to 2000 bytes is shorter than the 2386-byte header. The failure must come before
// folders are made.
void TestVekFiling::headerThatDoesNotLoad()
{
    const QString vek = QDir(m_inbox).filePath(QStringLiteral("short.vek"));
    QVERIFY(GsmReadDataBuilder::writeFile(vek, measurementHeader().bytes().left(2000)));
    // Has to be registered before the import runs. It also makes the warning compulsory: Qt Test
    // fails the test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^File is too small to contain a valid header \\(2000\\) file ")));
    const VekFilingOutcome outcome = file(vek);
    QCOMPARE(outcome.result, VekFilingOutcome::HeaderFailed);
    QCOMPARE(outcome.counter, VekFilingOutcome::ErrorCounter);
    QCOMPARE(outcome.category, QStringLiteral("Header read failed"));
    QCOMPARE(outcome.detail,
             QStringLiteral("Current VEK signature was detected, but the measurement header could not be loaded."));
    QVERIFY(filesBelow(m_project).isEmpty());
    // filesBelow() does not see empty folders, so the project is listed once more with folders
    // included.
    QCOMPARE(QDir(m_project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The result travels as int, which needs no metatype of its own. A plain file under the folder's
// name is what keeps the folder from being made.
void TestVekFiling::foldersThatCannotBeMade_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("detail");
    QTest::newRow("device folder taken by a file")
        << "4711 (hall 2)" << int(VekFilingOutcome::DeviceFolderFailed) << "Failed to create device folder: %1";
    QTest::newRow("channel folder taken by a file")
        << kChannel << int(VekFilingOutcome::ChannelFolderFailed) << "Failed to create channel folder: %1";
}

void TestVekFiling::foldersThatCannotBeMade()
{
    QFETCH(QString, blocked);
    QFETCH(int, result);
    QFETCH(QString, detail);
    const QString path = m_project + QLatin1Char('/') + blocked;
    // For the channel row this makes the device folder, so that the import gets past the first
    // level and fails at the second. For the device row it is the project folder, which exists
    // already.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(GsmReadDataBuilder::writeFile(path, "x"));
    const VekFilingOutcome outcome = file(write(QStringLiteral("m.vek"), measurementHeader(), stream(3)));
    QCOMPARE(int(outcome.result), result);
    QCOMPARE(outcome.category, QStringLiteral("Create folder failed"));
    QCOMPARE(outcome.detail, detail.arg(path));
    QCOMPARE(outcome.failedPath, path);
    // The blocking file is still the only one: it was not replaced, and no half of a pair was left
    // somewhere else.
    QCOMPARE(filesBelow(m_project), QStringList{blocked});
}

// The link has exactly the name the device folder would get and leads to a folder that exists, so
// following it would work and write outside the project. The import has to refuse it instead.
void TestVekFiling::linkLeadingOutOfTheProjectIsNotFollowed()
{
    const QString outside = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QFile::link(outside, m_project + QStringLiteral("/4711 (hall 2)")));
    const VekFilingOutcome outcome = file(write(QStringLiteral("m.vek"), measurementHeader(), stream(3)));
    QCOMPARE(outcome.result, VekFilingOutcome::DeviceFolderFailed);
    QVERIFY(filesBelow(outside).isEmpty());
    // Also lists folders, since a channel folder made behind the link would hold no file that
    // filesBelow() could show.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestVekFiling::failedSnapshotCopyKeepsTheOldSnapshot()
{
    // The measurement is there with its snapshot; a longer read-out of it does not fit on the disk.
    const VekFilingOutcome first = file(write(QStringLiteral("a.vek"), measurementHeader(), stream(10)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);
    const QByteArray snapshot = readAll(first.snapshotPath);
    const QByteArray bin = readAll(first.binPath);
    // With its header the snapshot would take 202386 bytes, well over the 100000 given to the
    // child.
    const QString vek = write(QStringLiteral("b.vek"), measurementHeader(), QByteArray(200000, '\x11'));

    // The import runs in a child process, so the size limit holds for that process and not for the
    // test, which still has to write its own files.
    QProcess child;
    child.start(QStringLiteral(VEKIMPORT_CHILD),
                {QStringLiteral("--fsize"), QStringLiteral("100000"), QStringLiteral("file"), vek, m_project});
    QVERIFY(child.waitForFinished(60000));
    // The child ends with 0 although the filing failed; the outcome is in its output, as result
    // number, category and text with tabs between them.
    QCOMPARE(child.exitCode(), 0);
    const QString target = first.channelFolder + QStringLiteral("/b.vek");
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
             QStringLiteral("%1\tCopy failed\tFailed to copy VEK to: %2: %3")
                 .arg(int(VekFilingOutcome::CopyFailed))
                 .arg(target, QString::fromLocal8Bit(std::strerror(EFBIG))));
    QVERIFY(readAll(first.snapshotPath) == snapshot);
    QVERIFY(readAll(first.binPath) == bin);
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/a.vek")}));
}

// The snapshot is written before the measurement file, so a kill between the two leaves a snapshot
// alone. The next import has to take it over instead of adding a second copy.
void TestVekFiling::snapshotLeftByAKillIsReused_data()
{
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<QString>("snapshot");
    QTest::newRow("under the file's name") << false << "mailed.vek";
    QTest::newRow("under a numbered name, the name was taken") << true << "mailed_1.vek";
}

void TestVekFiling::snapshotLeftByAKillIsReused()
{
    QFETCH(bool, nameTaken);
    QFETCH(QString, snapshot);
    // The pair that must be there in the end. With the name taken, the other measurement's pair is
    // added and the list sorted again to match filesBelow().
    QStringList expected{kChannel + QLatin1Char('/') + kBin, kChannel + QLatin1Char('/') + snapshot};
    if (nameTaken) {
        // Another measurement's snapshot holds the name.
        GsmReadDataBuilder other = measurementHeader();
        other.deviceDateTime(2024, 3, 6, 8, 0, 0);
        QCOMPARE(file(write(QStringLiteral("mailed.vek"), other, stream(5))).result, VekFilingOutcome::Imported);
        expected << kChannel + QStringLiteral("/Data - 06-03-2024_08-00-00.bin") << kChannel + QStringLiteral("/mailed.vek");
        expected.sort();
    }
    const QString vek = write(QStringLiteral("mailed.vek"), measurementHeader(), stream(30));
    // Killed after the snapshot was written, before the measurement file was.
    QProcess child;
    child.start(QStringLiteral(VEKIMPORT_CHILD), {QStringLiteral("--kill-in-payload"), QStringLiteral("file"), vek, m_project});
    QVERIFY(child.waitForFinished(60000));
    // The child has to die by the kill. A normal end would mean it finished the import and left
    // nothing to take up again.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString channel = m_project + QLatin1Char('/') + kChannel;
    QVERIFY(QFileInfo::exists(channel + QLatin1Char('/') + snapshot));
    QVERIFY(!QFileInfo::exists(channel + QLatin1Char('/') + kBin));
    // The measurement file's temporary had no name yet: nothing of it is left.
    QCOMPARE(QDir(channel).entryList(QDir::Files | QDir::Hidden).size(), nameTaken ? 3 : 1);

    const VekFilingOutcome outcome = file(vek);
    QCOMPARE(outcome.result, VekFilingOutcome::Imported);
    QCOMPARE(outcome.snapshotPath, channel + QLatin1Char('/') + snapshot);
    // The bytes are the same as in the chosen file, so the snapshot is used as it stands, under
    // the numbered name too.
    QVERIFY(!outcome.snapshotCopied);
    // The measurement file is missing, so this is a new import and there is nothing to ask about.
    QVERIFY(m_asked.isEmpty());
    QVERIFY(readAll(outcome.binPath) == stream(30));
    QVERIFY(readAll(outcome.snapshotPath) == readAll(vek));
    QCOMPARE(filesBelow(m_project), expected);

    // A snapshot of other bytes under the name stays, and the new one gets a name of its own.
    QVERIFY(QFile::remove(outcome.binPath));
    const QString longer = write(QStringLiteral("mailed.vek"), measurementHeader(), stream(40));
    const VekFilingOutcome other = file(longer);
    QCOMPARE(other.result, VekFilingOutcome::Imported);
    // The first free number is taken: "mailed_1.vek" when only "mailed.vek" is there,
    // "mailed_2.vek" when the kill left "mailed_1.vek" as well.
    QCOMPARE(other.snapshotPath, channel + (nameTaken ? QStringLiteral("/mailed_2.vek") : QStringLiteral("/mailed_1.vek")));
    QVERIFY(readAll(other.binPath) == stream(40));
}

void TestVekFiling::failedMeasurementWriteTakesItsNewSnapshotAlong()
{
    // The disk fills up while the measurement file is written, after its snapshot was.
    const QString vek = write(QStringLiteral("mailed.vek"), measurementHeader(), stream(30));
    VekFilingContext context;
    context.projectFolder = m_project;
    // The progress callback is first called when the payload is being written. Turning the failure
    // on from there lets the snapshot through and hits only the measurement file.
    const VekFilingOutcome outcome = fileVekIntoProject(
        vek, context, [](qint64, qint64) { AtomicFile::failWritesForTesting(ENOSPC); });
    // Set back before the first check: a failing QCOMPARE leaves the function at once, and the
    // switch would still be on for the tests after it.
    AtomicFile::failWritesForTesting(0);
    QCOMPARE(outcome.result, VekFilingOutcome::BinWriteFailed);
    const QString channel = m_project + QLatin1Char('/') + kChannel;
    QCOMPARE(outcome.detail, QStringLiteral("Failed to write all data to: %1").arg(channel + QLatin1Char('/') + kBin));
    // Both or neither: the snapshot written for it is gone again.
    QCOMPARE(QDir(channel).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

    // Filed again once there is room, the pair is complete.
    QCOMPARE(file(vek).result, VekFilingOutcome::Imported);
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/mailed.vek")}));
}

// 255 bytes is the usual limit for one file name on Linux. At that length no suffix can be added
// to the name, so a step that needed a longer temporary name would fail.
void TestVekFiling::longNameReplacesTheOldSnapshot_data()
{
    QTest::addColumn<int>("nameBytes");
    QTest::addColumn<ExistingFileDecision>("answer");
    QTest::newRow("250 bytes, Yes All") << 250 << ExistingFileDecision::OverwriteAll;
    QTest::newRow("255 bytes, Yes") << 255 << ExistingFileDecision::Overwrite;
}

void TestVekFiling::longNameReplacesTheOldSnapshot()
{
    QFETCH(int, nameBytes);
    QFETCH(ExistingFileDecision, answer);
    const VekFilingOutcome first = file(write(QStringLiteral("a.vek"), measurementHeader(), stream(10)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);

    // A name as long as a file name can be: its snapshot still fits beside the old one.
    const QString name = QString(nameBytes - 4, QLatin1Char('L')) + QStringLiteral(".vek");
    const QString vek = write(name, measurementHeader(), stream(20));
    // An empty path means the inbox itself did not take the name, which should not be mistaken for
    // a failed import.
    QVERIFY(!vek.isEmpty());
    const VekFilingOutcome second = file(vek, answer);
    // Compared before the result, so that a failure prints the import's own text and not just a
    // number.
    QCOMPARE(second.detail, QString());
    QCOMPARE(second.result, VekFilingOutcome::Updated);
    QCOMPARE(second.snapshotPath, first.channelFolder + QLatin1Char('/') + name);
    QVERIFY(readAll(second.snapshotPath) == readAll(vek));
    QVERIFY(readAll(first.binPath) == stream(20));
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QLatin1Char('/') + name}));
}

void TestVekFiling::failedRenameKeepsTheOldSnapshot()
{
    // The new snapshot is whole on disk but cannot be renamed into place: the old one stays,
    // and with it the measurement's calibration.
    const VekFilingOutcome first = file(write(QStringLiteral("a.vek"), measurementHeader(), stream(10)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);
    const QByteArray snapshot = readAll(first.snapshotPath);
    const QByteArray bin = readAll(first.binPath);
    const QString vek = write(QStringLiteral("b.vek"), measurementHeader(), stream(20));

    AtomicFile::failCommitsForTesting(EIO);
    const VekFilingOutcome second = file(vek, ExistingFileDecision::OverwriteAll);
    // Set back before the checks, as a check that fails returns from the function.
    AtomicFile::failCommitsForTesting(0);
    QCOMPARE(second.result, VekFilingOutcome::CopyFailed);
    // The text names the system's reason after the path.
    QCOMPARE(second.detail, QStringLiteral("Failed to copy VEK to: %1: %2")
                                .arg(first.channelFolder + QStringLiteral("/b.vek"), QString::fromLocal8Bit(std::strerror(EIO))));
    QVERIFY(readAll(first.snapshotPath) == snapshot);
    QVERIFY(readAll(first.binPath) == bin);
    // Hidden files count here too, so the finished but unrenamed snapshot must not be left behind
    // under a temporary name.
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/a.vek")}));
}

void TestVekFiling::unremovableOldSnapshotLeavesTheMeasurement()
{
    // A shared channel folder (sticky, writable for all) where another user's snapshot cannot
    // be removed: the new snapshot is in place by then and goes again, so the measurement is
    // left as it was instead of with two snapshots and its old data.
    if (::geteuid() != 0)
        QSKIP("needs root, to file as another user than the snapshot's owner");
    const VekFilingOutcome first = file(write(QStringLiteral("a.vek"), measurementHeader(), stream(10)));
    QCOMPARE(first.result, VekFilingOutcome::Imported);
    const QByteArray snapshot = readAll(first.snapshotPath);
    const QByteArray bin = readAll(first.binPath);
    const QString vek = write(QStringLiteral("b.vek"), measurementHeader(), stream(20));
    // QTemporaryDir makes its folder for the owner alone; without this the unprivileged child
    // could not reach the project or the inbox.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    // In a sticky folder a file can be removed only by its owner, the folder's owner or root. The
    // child may therefore add "b.vek" but not delete "a.vek".
    QVERIFY(::chmod(QFile::encodeName(first.channelFolder).constData(), 01777) == 0);

    QProcess child;
    child.start(QStringLiteral(VEKIMPORT_CHILD), {QStringLiteral("--unprivileged"), QStringLiteral("file"), vek, m_project});
    QVERIFY(child.waitForFinished(60000));
    ::chmod(QFile::encodeName(first.channelFolder).constData(), 0755);
    // Exit code 4 is how the child says that it could not change user, so the case cannot be tried
    // and the test is skipped, not failed.
    if (child.exitCode() == 4)
        QSKIP("cannot give up root rights here");
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
             QStringLiteral("%1\tReplace failed\tFailed to replace existing VEK: %2")
                 .arg(int(VekFilingOutcome::ReplaceFailed))
                 .arg(first.snapshotPath));
    QVERIFY(readAll(first.snapshotPath) == snapshot);
    QVERIFY(readAll(first.binPath) == bin);
    // "b.vek" was taken back after the old snapshot could not be removed, so the first pair is all
    // there is.
    QCOMPARE(filesBelow(m_project), (QStringList{kChannel + QLatin1Char('/') + kBin, kChannel + QStringLiteral("/a.vek")}));
}

MEROVAN_TEST_MAIN(TestVekFiling)
#include "tst_vekfiling.moc"
