/*
 * Drives the migration of small generated .zul files inside a temporary folder and compares what
 * it leaves: converted files, project list, channel colours, counters, log and summary texts. A
 * test writes its legacy files first, then scans them through makeWizard or runCore, because the
 * scan result is the run's input; it then enters the progress page and the summary page, or calls
 * MigrationRun::run directly. Tests about a second run build a new wizard over the same
 * destination, so the folder contents are the state passed between runs. The environment variables
 * set in init must be in place before any standard path is asked for.
 */
#include "teststart.h"
#include "atomicfile.h"
#include "legacyprojectentry.h"
#include "filesizelimit.h"
#include "legacyzulimporter.h"
#include "migrationrun.h"
#include "migrationwizard.h"
#include "modalanswerer.h"
#include "progresssink.h"
#include "projectlist.h"
#include "projecttreemanager.h"
#include "scannedzulfile.h"
#include "zulfilebuilder.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

using Importer = LegacyZulImporter;

// Describes one generated file. The tests fill it by position, as in {1234, "Hall", 2, 6, 4,
// false, 30000}, so the order of the fields is part of the interface: a new field belongs at the
// end, or existing initialisers change their meaning.
struct ZulSpec
{
    // With placeName it forms the folder of the place: 1234 and "Hall" become "1234 (Hall)".
    quint32 place = 1234;
    QByteArray placeName = "Hall";
    quint32 channel = 2;
    // Day of May 2020 on which the samples start. Day 6 leads to the file name "Data -
    // 06-05-2020_07-08-09", so two specs with one channel and one day compete for the same name.
    int day = 6;
    // Two files with the same start but different sample counts count as different measurements;
    // the tests vary this to tell "already there" from "another one of that start".
    int samples = 4;
    // A block without samples, one day before the others.
    bool emptyEarlierBlock = false;
    // The upper calibration point; 0: the builder's own.
    quint32 upperPoint = 0;
};

// Overwrites a file that is already there, which the tests use to change a legacy file after it
// was scanned or migrated. The channel name is fixed, so the channel folder comes out as "Channel
// 2 (Kanal)" for channel 2.
bool writeZul(const QString &path, const ZulSpec &spec)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZulFileBuilder builder;
    builder.place(spec.place, spec.placeName).channel(spec.channel, "Kanal");
    // Zero leaves the builder's calibration alone. A given value can be found again in the
    // converted header: 20000 appears there as the bytes 00 00 4e 20 at offset 876.
    if (spec.upperPoint != 0)
        builder.calibration(0, spec.upperPoint);
    // Takes the day before, so spec.day has to be at least 2. The block has no ramp and must not
    // name the measurement: with day 6 the empty block starts on the 5th, yet rerun expects files
    // named 06-05-2020.
    if (spec.emptyEarlierBlock)
        builder.block(ZulFileBuilder::Block().reference(2020, 5, spec.day - 1, 7, 8, 9).interval(1, 2));
    // Date and time are the same for equal days, whatever the sample count, which is how two files
    // end up with one start. A count of 0 gives the file without measurements that summaryAndLog
    // expects to fail in the conversion.
    builder.block(ZulFileBuilder::Block().reference(2020, 5, spec.day, 7, 8, 9).interval(1, 2).ramp(spec.samples, 8, 1.0, 0.5));
    return builder.write(path);
}

// Writes a file cut short with truncated(40), which the scan cannot parse. Such a file is counted
// as unprocessed, not as an error of the run.
bool writeBroken(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ZulFileBuilder::writeFile(path, ZulFileBuilder().truncated(40));
}

// Replaces earlier content and reports a short write as false. The file is closed on return, so a
// readAll that follows sees the text.
bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A missing file gives the same empty array as an empty one. A test that compares two reads
// therefore has to know that one of them is not empty, or two missing files would count as equal.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below root, relative, with its content's size and modification time.
QStringList snapshot(const QString &root)
{
    // The entries are meant for comparing a folder before and after a run. The modification time
    // is included so that a file rewritten with the same bytes still shows up as a difference.
    QStringList entries;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries.append(QDir(root).relativeFilePath(it.filePath()) + QLatin1Char(' ')
                       + QString::number(it.fileInfo().size()) + QLatin1Char(' ')
                       + QString::number(it.fileInfo().lastModified().toMSecsSinceEpoch()));
    }
    // The directory iterator promises no order. Sorting makes two snapshots comparable and gives
    // the positions rerun relies on: '.' sorts before '_', so a measurement's .bin and .vek come
    // before its "_1" pair, and DeviceParams.vek comes last.
    entries.sort();
    return entries;
}

// Names without sizes or times, for comparing a folder with a written-out list. Hidden files are
// not listed here, unlike in snapshot.
QStringList relativeFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // Expected lists in the tests have to be written in this sorted order.
    files.sort();
    return files;
}

// What the run reports: its messages, its range and its values.
class RecordingProgress final : public ProgressSink
{
public:
    void setLabelText(const QString &text) override { messages.append(text); }
    void setRange(int minimum, int maximum) override { range = {minimum, maximum}; }
    // Keeps the whole sequence as well as the last value, so that a skipped, repeated or reordered
    // step can be told from a correct one with the same end.
    void setValue(int value) override
    {
        last = value;
        values.append(value);
    }
    // No cancellation, so a run with this sink is expected to go through its whole file list.
    bool wasCanceled() const override { return false; }

    QStringList messages;
    // Starts at a range no run sets, as does last below: a run that reports nothing cannot pass
    // for one that reported 0.
    QPair<int, int> range{-1, -1};
    int last = -1;
    QList<int> values;
};

// Text that is not JSON, or JSON that is not a list, gives an empty array, so a broken project
// list shows up as a wrong size in the comparison.
QJsonArray projectsJson()
{
    return QJsonDocument::fromJson(readAll(projectsFilePath())).array();
}

} // namespace

// Qt Test calls the private slots in order of declaration and pairs a slot with the one of the
// same name ending in _data. init and cleanup surround each data row as well as each plain test,
// so rows share no files.
class TestMigrationRun : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutAndRegistration();
    void takenProjectNamesGetANumber();
    void logPathShownWhenNothingOpensIt();
    void projectFolders_data();
    void projectFolders();
    void legacyColors();
    void rerun_data();
    void rerun();
    void changedFileIsAnError();
    void outcomesInFileOrder_data();
    void outcomesInFileOrder();
    void deviceParamsFromTheDeviceAreKept();
    void deviceParamsFromAnEarlierRunAreReplaced();
    void deviceParamsOfAReception_data();
    void deviceParamsOfAReception();
    void replaceKeepsTheMeasurementUntilItsReplacementIsWhole();
    void skipLooksAtEveryNumberedName();
    void skipOnlyWhatIsThere_data();
    void skipOnlyWhatIsThere();
    void brokenProjectListIsKept();
    void summaryAndLog();
    void namesWithPercentSigns();
    void unwritableLogFolder_data();
    void unwritableLogFolder();

private:
    // owners runs parallel to files: owners.at(i) is the index in projects of the project that
    // files.at(i) belongs to. It must be at least as long as files.
    std::unique_ptr<MigrationWizard> makeWizard(const QList<LegacyProjectEntry> &projects, const QStringList &files,
                                                const QList<int> &owners);
    // Enters the progress page, which performs the run, and then the summary page, which writes
    // the log and announces the end. The wizard must have its projects, files and options by then.
    static void runAll(MigrationWizard *wizard);
    // The run alone, without a wizard.
    MigrationStats runCore(const QList<LegacyProjectEntry> &projects, const QStringList &files, const QList<int> &owners);
    // What the progress page's log view shows, one entry per displayed line.
    static QStringList logLines(MigrationWizard *wizard);
    // Absolute path of something below the test's temporary folder; usable only between init and
    // cleanup.
    QString path(const QString &rest) const { return m_home->filePath(rest); }

    // Owns the folder on disk: destroying the object removes the legacy files, the results and the
    // settings of the test together.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestMigrationRun::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Project list and log are looked up below these folders. Without the redirection a test would
    // read and change the data of the user who runs it, and would see what an earlier test left.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("xdg-data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("xdg-config")).toLocal8Bit());
}

void TestMigrationRun::cleanup()
{
    // Removes the folder right after the test, before the next init makes a new one.
    m_home.reset();
}

// Scans the files while building the wizard, so they need the content the scan should see before
// this call. Whatever is written to them afterwards is a change after the scan, as in
// changedFileIsAnError.
std::unique_ptr<MigrationWizard> TestMigrationRun::makeWizard(const QList<LegacyProjectEntry> &projects,
                                                              const QStringList &files, const QList<int> &owners)
{
    // No parent widget: the returned pointer is the sole owner.
    auto wizard = std::make_unique<MigrationWizard>(nullptr);
    wizard->projects = projects;
    for (int i = 0; i < files.size(); ++i)
        wizard->scannedFiles.append(scanZulFile(files.at(i), owners.at(i)));
    // The same destination for each wizard, which is what makes a second one in the same test a
    // rerun over the first one's results.
    wizard->destinationPath = path(QStringLiteral("out/Merovan"));
    return wizard;
}

// Suits runs without failing files: it expects one message per file and a closing one, so four
// files must give five messages, and it checks that before handing back the counters.
MigrationStats TestMigrationRun::runCore(const QList<LegacyProjectEntry> &projects, const QStringList &files,
                                         const QList<int> &owners)
{
    MigrationRun::Input input;
    input.projects = projects;
    for (int i = 0; i < files.size(); ++i)
        input.scannedFiles.append(scanZulFile(files.at(i), owners.at(i)));
    input.destinationPath = path(QStringLiteral("out/Merovan"));
    RecordingProgress progress;
    const MigrationStats stats = MigrationRun::run(input, progress);
    const int count = int(files.size());
    // QCOMPARE and QVERIFY leave the enclosing function with a plain return, which does not
    // compile in a function returning a value. The lambda returns nothing, so a failed check is
    // recorded and ends the lambda, while the stats are still returned.
    [&] {
        // An empty file list must still give the range 0 to 1: in Qt progress displays a range of
        // 0 to 0 means "busy", not "done".
        QCOMPARE(progress.range, qMakePair(0, qMax(count, 1)));
        QCOMPARE(progress.last, count);
        QCOMPARE(progress.messages.size(), count + 1);
        QVERIFY(progress.messages.constLast().startsWith(QStringLiteral("Migration completed.")));
    }();
    return stats;
}

// Calls initializePage directly instead of stepping through the wizard. A failed check here
// returns from this helper only; the calling test goes on and meets the consequences in its own
// comparisons.
void TestMigrationRun::runAll(MigrationWizard *wizard)
{
    QWizardPage *progress = wizard->page(MigrationWizard::MigrationProgressPageId);
    // The page must refuse to continue before the run and allow it right after initializePage
    // returns, which shows that the run has finished inside that call.
    QVERIFY(!progress->isComplete());
    progress->initializePage();
    QVERIFY(progress->isComplete());
    // Must come second, since the summary is built from the counters the run has left in the
    // wizard.
    wizard->page(MigrationWizard::SummaryPageId)->initializePage();
}

// A message with line breaks of its own is split too: the closing message appears as several
// entries, among them empty ones.
QStringList TestMigrationRun::logLines(MigrationWizard *wizard)
{
    return wizard->page(MigrationWizard::MigrationProgressPageId)->findChild<QPlainTextEdit *>(QStringLiteral("logView"))->toPlainText().split(QLatin1Char('\n'));
}

// Marks the entry as existing without looking at the disk. An empty name leaves the choice to the
// run; layoutAndRegistration expects such a first project to be registered as "Merovan", after its
// destination folder.
static LegacyProjectEntry project(const QString &name, const QString &path, const QString &description = {})
{
    LegacyProjectEntry entry;
    entry.name = name;
    entry.path = path;
    entry.description = description;
    entry.exists = true;
    return entry;
}

// The first project goes into the destination folder itself, the second beside it under its own
// folder name. The second half checks that a later run recognises both in the project list.
void TestMigrationRun::layoutAndRegistration()
{
    const QString a = path(QStringLiteral("legacy/A"));
    const QString b = path(QStringLiteral("legacy/Plant B"));
    // Colon and slash cannot stay in a folder name: "Hall: 1/2" has to become "Hall_ 1_2". The
    // next file has no place name at all and must still get a folder, "1234 ()".
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall: 1/2", 2}));
    QVERIFY(writeZul(a + QStringLiteral("/two.zul"), {1234, "", 3}));
    QVERIFY(writeZul(b + QStringLiteral("/three.zul"), {77, "Pump", 1}));
    auto wizard = makeWizard({project(QString(), a), project(QStringLiteral("Plant B"), b, QStringLiteral("north"))},
                             {a + QStringLiteral("/one.zul"), a + QStringLiteral("/two.zul"), b + QStringLiteral("/three.zul")},
                             {0, 0, 1});
    runAll(wizard.get());

    const QString dest = path(QStringLiteral("out/Merovan"));
    const QString sibling = path(QStringLiteral("out/Plant B"));
    QCOMPARE(wizard->stats.imported, 3);
    QCOMPARE(wizard->stats.projectLocations, QStringList({dest, sibling}));
    QCOMPARE(wizard->stats.firstImportedChannelFolder, dest + QStringLiteral("/1234 (Hall_ 1_2)/Channel 2 (Kanal)"));
    // A channel with one measurement holds three files: the data, its snapshot and
    // DeviceParams.vek. The place without a name sorts first because ')' comes before 'H'.
    QCOMPARE(relativeFiles(dest), QStringList({
        QStringLiteral("1234 ()/Channel 3 (Kanal)/Data - 06-05-2020_07-08-09.bin"),
        QStringLiteral("1234 ()/Channel 3 (Kanal)/Data - 06-05-2020_07-08-09.vek"),
        QStringLiteral("1234 ()/Channel 3 (Kanal)/DeviceParams.vek"),
        QStringLiteral("1234 (Hall_ 1_2)/Channel 2 (Kanal)/Data - 06-05-2020_07-08-09.bin"),
        QStringLiteral("1234 (Hall_ 1_2)/Channel 2 (Kanal)/Data - 06-05-2020_07-08-09.vek"),
        QStringLiteral("1234 (Hall_ 1_2)/Channel 2 (Kanal)/DeviceParams.vek"),
    }));
    QCOMPARE(relativeFiles(sibling).size(), 3);

    const QJsonArray list = projectsJson();
    // The default project is put in front of the two migrated ones, hence three entries.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Default"));
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("path")).toString(), defaultProjectPath());
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Merovan"));
    // A project without a description gets a standard comment; the one described as "north" keeps
    // its own text.
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("comment")).toString(), QStringLiteral("Migrated from PyxWin III"));
    QCOMPARE(list.at(2).toObject().value(QStringLiteral("path")).toString(), sibling);
    QCOMPARE(list.at(2).toObject().value(QStringLiteral("comment")).toString(), QStringLiteral("north"));
    QCOMPARE(logLines(wizard.get()).constLast(), QStringLiteral("Errors: 0"));

    // A second run finds the projects listed under another spelling and keeps their entries.
    QJsonArray renamed = list;
    // toObject gives a copy, so the changed entry has to be put back into the array before the
    // list is written.
    QJsonObject second = renamed.at(2).toObject();
    // Differs from the registered path in case and by a trailing slash; both must be ignored when
    // the run looks for an entry.
    second.insert(QStringLiteral("path"), path(QStringLiteral("OUT/plant b/")));
    second.insert(QStringLiteral("name"), QStringLiteral("Kept"));
    renamed.replace(2, second);
    QVERIFY(ProjectList::write(renamed));
    // The case-blind comparison matches the earlier entry even where the disk tells the names apart.
    auto again = makeWizard({project(QString(), a), project(QStringLiteral("Plant B"), b)},
                            {b + QStringLiteral("/three.zul")}, {1});
    runAll(again.get());
    // Comparing the whole list shows two things at once: no fourth entry was added, and the name
    // "Kept" was not overwritten.
    QCOMPARE(projectsJson(), renamed);
}

// Projects of the same name stand apart in the tree: a name already listed (in any case) is
// registered with the first free number.
void TestMigrationRun::takenProjectNamesGetANumber()
{
    // The legacy folders all end in "Plant", so the registered names can come only from the names
    // given to the projects.
    QStringList folders;
    QStringList files;
    QList<LegacyProjectEntry> projects;
    QList<int> owners;
    const QStringList names{QStringLiteral("Plant A"), QStringLiteral("Plant A"), QStringLiteral("plant a"),
                            QStringLiteral("Plant B")};
    for (int i = 0; i < names.size(); ++i) {
        const QString folder = path(QStringLiteral("legacy/%1/Plant").arg(i));
        QVERIFY(writeZul(folder + QStringLiteral("/m.zul"), {1234, "Hall", 1}));
        projects << project(names.at(i), folder);
        files << folder + QStringLiteral("/m.zul");
        owners << i;
    }
    runCore(projects, files, owners);

    QStringList registered;
    for (const QJsonValue &value : projectsJson())
        registered << value.toObject().value(QStringLiteral("name")).toString();
    // The second "Plant A" finds the name taken and gets (2). "plant a" matches regardless of
    // case, finds the plain name and (2) taken and gets (3), but keeps its own spelling. "Plant B"
    // is free and stays as it is.
    QCOMPARE(registered, (QStringList{QStringLiteral("Default"), QStringLiteral("Plant A"), QStringLiteral("Plant A (2)"),
                                      QStringLiteral("plant a (3)"), QStringLiteral("Plant B")}));
}

// Without a program for text files (the offscreen platform opens nothing) the log's path is
// shown in a box whose button copies it.
void TestMigrationRun::logPathShownWhenNothingOpensIt()
{
    const QString a = path(QStringLiteral("legacy/A"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 1}));
    auto wizard = makeWizard({project(QString(), a)}, {a + QStringLiteral("/one.zul")}, {0});
    runAll(wizard.get());
    // The log's name contains the time, so it is searched for by pattern below the redirected data
    // folder.
    QDirIterator it(path(QStringLiteral("xdg-data")), {QStringLiteral("pyxwin-migration-log-*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    const QString logFile = it.next();
    auto *button = wizard->page(MigrationWizard::SummaryPageId)->findChild<QPushButton *>(QStringLiteral("openLogButton"));
    QVERIFY(button->isEnabled());

    // Emptied first, so that text left from before cannot pass for the copied path.
    QGuiApplication::clipboard()->clear();
    ModalAnswerer answerer;
    // The answer has to be set up before the click, because the box is modal and click() does not
    // return while it is open.
    answerer.answer(QStringLiteral("Copy Path"));
    button->click();
    // No answer left over means the box did appear and its button was pressed.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{"Open Migration Log\nNo program is set up to open the migration log. "
                                          "It is saved as:\n" + logFile});
    QCOMPARE(QGuiApplication::clipboard()->text(), logFile);
}

// The first project of a row takes the destination itself, which is why "Merovan" leads each
// expected list.
void TestMigrationRun::projectFolders_data()
{
    QTest::addColumn<QStringList>("legacy");   // folders below legacy/, one project each
    QTest::addColumn<QStringList>("expected"); // destinations below out/
    // Names are compared without case but kept as spelled: "MEROVAN" collides with "Merovan" and
    // "Merovan_1" and becomes "MEROVAN_2", and "merovan" then becomes "merovan_3".
    QTest::newRow("same name as the destination")
        << QStringList{"first", "x/Merovan", "y/MEROVAN", "z/merovan"}
        << QStringList{"Merovan", "Merovan_1", "MEROVAN_2", "merovan_3"};
    // A project inside another one stays inside it at the destination, also over two levels,
    // instead of becoming a sibling.
    QTest::newRow("nested project keeps its place")
        << QStringList{"A", "A/Sub", "A/Sub/Deep"} << QStringList{"Merovan", "Merovan/Sub", "Merovan/Sub/Deep"};
    QTest::newRow("nested below a sibling") << QStringList{"A", "B", "B/Sub"}
                                            << QStringList{"Merovan", "B", "B/Sub"};
    QTest::newRow("colon in the folder name") << QStringList{"A", "Site:1"} << QStringList{"Merovan", "Site_1"};
}

void TestMigrationRun::projectFolders()
{
    QFETCH(QStringList, legacy);
    QFETCH(QStringList, expected);
    QList<LegacyProjectEntry> projects;
    QStringList files;
    QList<int> owners;
    for (int i = 0; i < legacy.size(); ++i) {
        const QString folder = path(QStringLiteral("legacy/") + legacy.at(i));
        projects.append(project(QString(), folder));
        files.append(folder + QStringLiteral("/m.zul"));
        owners.append(i);
        // The place number tells the projects apart: the file of project 2 can be found only below
        // "102 (P)", so a file that landed in another project's folder is noticed below.
        QVERIFY(writeZul(files.constLast(), {quint32(100 + i), "P", 1}));
    }
    const MigrationStats stats = runCore(projects, files, owners);
    QStringList got;
    for (const QString &location : stats.projectLocations)
        got.append(QDir(path(QStringLiteral("out"))).relativeFilePath(location));
    QCOMPARE(got, expected);
    // The returned locations alone would not prove that files went there. For "A/Sub/Deep", index
    // 2, this looks for out/Merovan/Sub/Deep/102 (P)/Channel 1 (Kanal)/DeviceParams.vek.
    for (int i = 0; i < legacy.size(); ++i)
        QVERIFY2(QFileInfo::exists(path(QStringLiteral("out/%1/%2 (P)/Channel 1 (Kanal)/DeviceParams.vek")
                                            .arg(expected.at(i)).arg(100 + i))),
                 qPrintable(expected.at(i)));
}

void TestMigrationRun::legacyColors()
{
    const QString a = path(QStringLiteral("legacy/A"));
    // Mixes usable lines with ones to be passed over: a line without an equals sign must not stop
    // the reading, spaces around key and value must be dropped, -1 must still give a colour, and
    // "x" is no number and must give none.
    QVERIFY(writeText(a + QStringLiteral("/pyxchannelcolors"),
                      "1234#Kanal#2=3\n_old=1\nno equals sign\n  1234#Kanal#3 = 17  \n1234#Kanal#4=-1\n"
                      "1234#Kanal#5=x\n"));
    QStringList files;
    for (quint32 channel : {2, 3, 4, 5}) {
        files.append(a + QStringLiteral("/c%1.zul").arg(channel));
        QVERIFY(writeZul(files.constLast(), {1234, "Hall", channel}));
    }
    auto wizard = makeWizard({project(QString(), a)}, files, {0, 0, 0, 0});
    runAll(wizard.get());

    const QMap<QString, QColor> colors = ProjectTreeManager::loadColorMap();
    // The colour map's keys are cleaned paths in lower case, so the expected keys are built the
    // same way, including the "(kanal)" part.
    const QString device = QDir::cleanPath(path(QStringLiteral("out/Merovan/1234 (Hall)"))).toLower();
    // A missing key would give an invalid colour, whose name is "#000000", so these comparisons
    // also prove that the entries exist.
    QCOMPARE(colors.value(device + QStringLiteral("/channel 2 (kanal)")).name(), QStringLiteral("#606060"));
    QCOMPARE(colors.value(device + QStringLiteral("/channel 3 (kanal)")).name(), QStringLiteral("#00ff00"));
    QCOMPARE(colors.value(device + QStringLiteral("/channel 4 (kanal)")).name(), QStringLiteral("#ff8040"));
    // Checked with contains, since looking up the value would not tell a missing entry from a
    // black one.
    QVERIFY(!colors.contains(device + QStringLiteral("/channel 5 (kanal)")));
}

// Both modes, each with and without an empty first block: a rerun must find the earlier result in
// either case, so the empty block must not disturb the start it searches by.
void TestMigrationRun::rerun_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<bool>("emptyEarlierBlock");
    QTest::newRow("skip") << true << false;
    QTest::newRow("skip, earliest block without samples") << true << true;
    QTest::newRow("replace") << false << false;
    QTest::newRow("replace, earliest block without samples") << false << true;
}

void TestMigrationRun::rerun()
{
    QFETCH(bool, skip);
    QFETCH(bool, emptyEarlierBlock);
    const QString a = path(QStringLiteral("legacy/A"));
    // Two files of one channel with the same start: the second of one run is kept beside the first.
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2, 6, 4, emptyEarlierBlock}));
    // One sample more than the first file: the same start but other content, so it needs a name of
    // its own.
    QVERIFY(writeZul(a + QStringLiteral("/two.zul"), {1234, "Hall", 2, 6, 5, emptyEarlierBlock}));
    const QStringList files{a + QStringLiteral("/one.zul"), a + QStringLiteral("/two.zul")};
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    // In sorted order, because the positions are used below: index 1 is the snapshot that gets
    // removed.
    const QStringList written{
        QStringLiteral("Data - 06-05-2020_07-08-09.bin"), QStringLiteral("Data - 06-05-2020_07-08-09.vek"),
        QStringLiteral("Data - 06-05-2020_07-08-09_1.bin"), QStringLiteral("Data - 06-05-2020_07-08-09_1.vek"),
        QStringLiteral("DeviceParams.vek")};

    auto first = makeWizard({project(QString(), a)}, files, {0, 0});
    first->skipPreviouslyMigrated = skip;
    runAll(first.get());
    // The second file is another measurement of the same start: migrated under the next name
    // in either mode, never taken for the first one.
    QCOMPARE(first->stats.imported, 2);
    QCOMPARE(first->stats.skipped, 0);
    QCOMPARE(relativeFiles(channel), written);
    const QByteArray firstBin = readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin"));

    const QByteArray firstVek = readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.vek"));
    // Taken before the snapshot file is removed, so it describes the complete result of the first
    // run.
    const QStringList before = snapshot(channel);
    // As a run stopped between the measurement and its snapshot left it.
    QFile::remove(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.vek"));
    auto second = makeWizard({project(QString(), a)}, files, {0, 0});
    second->skipPreviouslyMigrated = skip;
    runAll(second.get());
    if (skip) {
        // The first measurement stood without its snapshot: only that is written again.
        QCOMPARE(second->stats.skipped, 1);
        QCOMPARE(second->stats.imported, 1);
        // A detail row holds outcome, source file and reason; a skipped file has no reason. The
        // row belongs to the second file, as the first one counts as imported for its restored
        // snapshot.
        QCOMPARE(second->stats.details.constFirst(),
                 QStringList({QStringLiteral("Skipped (already imported)"), files.at(1), QString()}));
        QCOMPARE(relativeFiles(channel), written);
        QCOMPARE(readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.vek")), firstVek);
        // Leaves out index 1, the rewritten snapshot, whose time is new. The other four entries
        // must agree in size and time, so the skipping run has not touched the data files or
        // DeviceParams.vek.
        const QStringList after = snapshot(channel);
        QCOMPARE(after.mid(0, 1) + after.mid(2), before.mid(0, 1) + before.mid(2));
    } else {
        // Both replaced under their names, the snapshot written anew, no third copy.
        QCOMPARE(second->stats.imported, 2);
        QCOMPARE(relativeFiles(channel), written);
        QCOMPARE(readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin")), firstBin);
    }
}

void TestMigrationRun::changedFileIsAnError()
{
    const QString a = path(QStringLiteral("legacy/A"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2}));
    auto wizard = makeWizard({project(QString(), a)}, {a + QStringLiteral("/one.zul")}, {0});
    // Written after makeWizard has scanned the file: 9 samples now, where the scan saw 4.
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2, 6, 9}));
    runAll(wizard.get());
    QCOMPARE(wizard->stats.errors, 1);
    QCOMPARE(wizard->stats.details, QList<QStringList>({{QStringLiteral("Error"), a + QStringLiteral("/one.zul"),
                                                          QStringLiteral("File changed since the scan.")}}));
    QVERIFY(logLines(wizard.get()).contains(QStringLiteral("ERROR: File changed since the scan.")));
    // The whole place folder must be absent: a refused file leaves no empty folders behind.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out/Merovan/1234 (Hall)"))));
}

// The number of files written together must not show in the result, so each row is held to the
// same expectations.
void TestMigrationRun::outcomesInFileOrder_data()
{
    QTest::addColumn<int>("batchFiles");
    QTest::newRow("one commit") << 0;
    QTest::newRow("a commit a file") << 1;
    QTest::newRow("commits of two") << 2;
}

// Writes are committed for several files at once, behind the next files' conversion: what
// the run shows still comes file after file, and a file sees the ones before it in its folder.
void TestMigrationRun::outcomesInFileOrder()
{
    QFETCH(int, batchFiles);
    MigrationRun::setBatchFilesForTesting(batchFiles);
    // The setting is static and outlives the test. The guard resets it even when a failed check
    // returns early; otherwise later tests would run with this row's number.
    const auto restore = qScopeGuard([] { MigrationRun::setBatchFilesForTesting(0); });
    const QString a = path(QStringLiteral("legacy/A"));
    // Channel 1 twice with one start: the second takes the next number.
    const QList<ZulSpec> specs{{1234, "Hall", 1, 6, 4}, {1234, "Hall", 1, 6, 5}, {1234, "Hall", 2, 6, 4},
                               {1234, "Hall", 3, 6, 4}, {1234, "Hall", 4, 6, 4}, {1234, "Hall", 5, 6, 4}};
    QStringList files;
    MigrationRun::Input input;
    input.projects = {project(QString(), a)};
    // Builds the input itself instead of using runCore, whose message count does not allow for
    // failing files.
    for (int i = 0; i < specs.size(); ++i) {
        files.append(a + QStringLiteral("/f%1.zul").arg(i));
        QVERIFY(writeZul(files.constLast(), specs.at(i)));
        input.scannedFiles.append(scanZulFile(files.constLast(), 0));
    }
    // Changed after the scan: the fourth and the last.
    QVERIFY(writeZul(files.at(3), {1234, "Hall", 3, 6, 9}));
    QVERIFY(writeZul(files.at(5), {1234, "Hall", 5, 6, 9}));
    input.destinationPath = path(QStringLiteral("out/Merovan"));
    RecordingProgress progress;
    const MigrationStats stats = MigrationRun::run(input, progress);

    QCOMPARE(stats.imported, 4);
    QCOMPARE(stats.errors, 2);
    const QString changed = QStringLiteral("File changed since the scan.");
    // Six files less two changed ones gives four imports. The rows must follow the order of the
    // files, however the writes were grouped.
    QCOMPARE(stats.details, QList<QStringList>({{QStringLiteral("Error"), files.at(3), changed},
                                                {QStringLiteral("Error"), files.at(5), changed}}));
    // Six files give seven values, 0 to 6: a failed file moves the progress on like a converted
    // one.
    QCOMPARE(progress.values, QList<int>({0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(progress.messages.filter(QStringLiteral("ERROR: ")).size(), 2);
    QVERIFY(progress.messages.constLast().startsWith(QStringLiteral("Migration completed.")));
    const QString place = path(QStringLiteral("out/Merovan/1234 (Hall)"));
    const QStringList pair{QStringLiteral("Data - 06-05-2020_07-08-09.bin"), QStringLiteral("Data - 06-05-2020_07-08-09.vek")};
    const QStringList numbered{QStringLiteral("Data - 06-05-2020_07-08-09_1.bin"), QStringLiteral("Data - 06-05-2020_07-08-09_1.vek")};
    QCOMPARE(relativeFiles(place + QStringLiteral("/Channel 1 (Kanal)")), pair + numbered + QStringList{QStringLiteral("DeviceParams.vek")});
    // Both names hold different data, 4 and 5 samples, so the numbered file is not a second copy
    // of the first.
    QVERIFY(readAll(place + QStringLiteral("/Channel 1 (Kanal)/") + pair.at(0)) != readAll(place + QStringLiteral("/Channel 1 (Kanal)/") + numbered.at(0)));
    for (const int channel : {2, 4})
        QCOMPARE(relativeFiles(place + QStringLiteral("/Channel %1 (Kanal)").arg(channel)), pair + QStringList{QStringLiteral("DeviceParams.vek")});
    // Channels 3 and 5 belong to the files changed after the scan, f3 and f5; not even their
    // folders may exist.
    for (const int channel : {3, 5})
        QVERIFY(!QFileInfo::exists(place + QStringLiteral("/Channel %1 (Kanal)").arg(channel)));
    // Nothing of the temporaries is left.
    QDirIterator it(place, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Includes hidden files, which relativeFiles would pass over.
    while (it.hasNext())
        QVERIFY2(!it.next().contains(QStringLiteral(".mrvsave.")), qPrintable(it.filePath()));
}

void TestMigrationRun::deviceParamsFromTheDeviceAreKept()
{
    const QString a = path(QStringLiteral("legacy/A"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2, 6}));
    QVERIFY(writeZul(a + QStringLiteral("/two.zul"), {1234, "Hall", 2, 7}));
    QVERIFY(writeZul(a + QStringLiteral("/other.zul"), {1234, "Hall", 3, 7}));
    QVERIFY(writeZul(a + QStringLiteral("/later.zul"), {1234, "Hall", 3, 8, 6}));
    const QString kept = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)/DeviceParams.vek"));
    // Put there before the run: a DeviceParams.vek with no earlier migration behind it counts as
    // the device's and must keep these exact bytes.
    QVERIFY(writeText(kept, "from the device"));
    auto wizard = makeWizard({project(QString(), a)},
                             {a + QStringLiteral("/one.zul"), a + QStringLiteral("/two.zul"), a + QStringLiteral("/other.zul"),
                              a + QStringLiteral("/later.zul")},
                             {0, 0, 0, 0});
    runAll(wizard.get());
    QCOMPARE(wizard->stats.imported, 4);
    QCOMPARE(readAll(kept), QByteArray("from the device"));
    // The legacy header lives on in each snapshot; a channel the run created has the last one.
    const QString other = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 3 (Kanal)"));
    // Channel 3 had no such file, so the run writes one and updates it file by file: it must equal
    // the snapshot of 8 May, the last file, and differ from that of 7 May.
    QCOMPARE(readAll(other + QStringLiteral("/DeviceParams.vek")), readAll(other + QStringLiteral("/Data - 08-05-2020_07-08-09.vek")));
    QVERIFY(readAll(other + QStringLiteral("/DeviceParams.vek")) != readAll(other + QStringLiteral("/Data - 07-05-2020_07-08-09.vek")));
    // section drops the last path component and leaves the folder of channel 2. Keeping the
    // device's file must not cost that channel its snapshots.
    QVERIFY(!readAll(kept.section(QLatin1Char('/'), 0, -2) + QStringLiteral("/Data - 07-05-2020_07-08-09.vek")).isEmpty());
}

void TestMigrationRun::deviceParamsFromAnEarlierRunAreReplaced()
{
    const QString a = path(QStringLiteral("legacy/A"));
    const QString file = a + QStringLiteral("/one.zul");
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    QVERIFY(writeZul(file, {1234, "Hall", 2, 6, 4, false, 30000}));
    auto first = makeWizard({project(QString(), a)}, {file}, {0});
    runAll(first.get());
    QCOMPARE(first->stats.imported, 1);

    // The calibration changed in the legacy store; migrated again with "Replace".
    QVERIFY(writeZul(file, {1234, "Hall", 2, 6, 4, false, 20000}));
    auto second = makeWizard({project(QString(), a)}, {file}, {0});
    // Skipping is the default and has to be turned off before the run.
    second->skipPreviouslyMigrated = false;
    runAll(second.get());
    QCOMPARE(second->stats.imported, 1);
    const QByteArray snapshot = readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.vek"));
    // Bytes 876 to 879 hold the upper calibration point, most significant byte first: 0x4e20 is
    // 20000, so the snapshot comes from the changed file and not from the run with 30000.
    QCOMPARE(snapshot.mid(876, 4).toHex(), QByteArray("00004e20"));
    // The earlier run's header came from a file, not from the device: it is replaced.
    QCOMPARE(readAll(channel + QStringLiteral("/DeviceParams.vek")), snapshot);
}

void TestMigrationRun::deviceParamsOfAReception_data()
{
    QTest::addColumn<bool>("reception");
    QTest::addColumn<bool>("skip");
    QTest::newRow("reception, skip") << true << true;
    QTest::newRow("reception, replace") << true << false;
    QTest::newRow("earlier run only, skip") << false << true;
    QTest::newRow("earlier run only, replace") << false << false;
}

// A reception whose re-read failed leaves a DeviceParams.vek equal to its snapshot: that header
// is the device's and stays through later runs. One an earlier run wrote takes the last file's.
void TestMigrationRun::deviceParamsOfAReception()
{
    QFETCH(bool, reception);
    QFETCH(bool, skip);
    const QString a = path(QStringLiteral("legacy/A"));
    const QString one = a + QStringLiteral("/one.zul");
    const QString later = a + QStringLiteral("/later.zul");
    QVERIFY(writeZul(one, {1234, "Hall", 2, 6}));
    // A later start and an upper point of 20000, so its header can be told from the one the first
    // run wrote and from the device's.
    QVERIFY(writeZul(later, {1234, "Hall", 2, 8, 4, false, 20000}));
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    auto first = makeWizard({project(QString(), a)}, {one}, {0});
    runAll(first.get());
    QCOMPARE(first->stats.imported, 1);

    QByteArray device = readAll(channel + QStringLiteral("/DeviceParams.vek"));
    // The replacement below works at a fixed offset, so the header must have its full size first.
    QCOMPARE(device.size(), GSM_READ_DATA::Size);
    if (reception) {
        // Four bytes replace four, so the size stays the same. 0x61a8 is 25000, a value different
        // from the 20000 of later.zul.
        device.replace(876, 4, QByteArray::fromHex("000061a8")); // calibrated up to 25000
        // Lays out a reception as three files: data and snapshot under a start that no legacy file
        // has, and DeviceParams.vek with the same bytes as that snapshot.
        QVERIFY(writeText(channel + QStringLiteral("/Data - 01-06-2021_09-30-00.bin"),
                          readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin"))));
        QVERIFY(writeText(channel + QStringLiteral("/Data - 01-06-2021_09-30-00.vek"), device));
        QVERIFY(writeText(channel + QStringLiteral("/DeviceParams.vek"), device));
    }

    auto second = makeWizard({project(QString(), a)}, {one, later}, {0, 0});
    second->skipPreviouslyMigrated = skip;
    runAll(second.get());
    // With skipping, one.zul is already there and only later.zul is imported; with replacing, both
    // are.
    QCOMPARE(second->stats.imported, skip ? 1 : 2);
    const QByteArray lastSnapshot = readAll(channel + QStringLiteral("/Data - 08-05-2020_07-08-09.vek"));
    QCOMPARE(lastSnapshot.mid(876, 4).toHex(), QByteArray("00004e20"));
    // The mode makes no difference here: after a reception the device's header stays, without one
    // the last file's header takes its place.
    QCOMPARE(readAll(channel + QStringLiteral("/DeviceParams.vek")), reception ? device : lastSnapshot);
}

// Replaced files go only once their replacements are whole: a conversion that fails on the way
// leaves the earlier measurement as it was.
void TestMigrationRun::replaceKeepsTheMeasurementUntilItsReplacementIsWhole()
{
    const QString a = path(QStringLiteral("legacy/A"));
    const QString file = a + QStringLiteral("/one.zul");
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    const QString bin = channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin");
    const QString vek = channel + QStringLiteral("/Data - 06-05-2020_07-08-09.vek");
    QVERIFY(writeZul(file, {1234, "Hall", 2, 6, 4, false, 30000}));
    auto first = makeWizard({project(QString(), a)}, {file}, {0});
    runAll(first.get());
    const QByteArray oldBin = readAll(bin);
    const QByteArray oldVek = readAll(vek);
    // readAll gives an empty array for a missing file; without this check the comparisons after
    // the failed run could hold for files that were never there.
    QVERIFY(!oldBin.isEmpty() && !oldVek.isEmpty());

    QVERIFY(writeZul(file, {1234, "Hall", 2, 6, 4, false, 20000}));
    auto full = makeWizard({project(QString(), a)}, {file}, {0});
    full->skipPreviouslyMigrated = false;
    {
        // Limits file sizes only while the run writes: the scan took place before, and the limit
        // ends with the block, so the reads below and the next run are not affected.
        const FileSizeLimit diskFull(1000);
        runAll(full.get());
    }
    // The failure has to be counted, and both old files must still have their old bytes: neither
    // may be removed or replaced on its own.
    QCOMPARE(full->stats.errors, 1);
    QCOMPARE(readAll(bin), oldBin);
    QCOMPARE(readAll(vek), oldVek);

    auto again = makeWizard({project(QString(), a)}, {file}, {0});
    again->skipPreviouslyMigrated = false;
    runAll(again.get());
    QCOMPARE(again->stats.imported, 1);
    // The successful run takes over the old names: no numbered copy and no remains of the failed
    // attempt.
    QCOMPARE(relativeFiles(channel), QStringList({QFileInfo(bin).fileName(), QFileInfo(vek).fileName(),
                                                  QStringLiteral("DeviceParams.vek")}));
    QVERIFY(readAll(bin) != oldBin);
    QCOMPARE(readAll(vek).mid(876, 4).toHex(), QByteArray("00004e20"));
}

// A numbered name the user deleted does not hide the names after it.
void TestMigrationRun::skipLooksAtEveryNumberedName()
{
    const QString a = path(QStringLiteral("legacy/A"));
    const QStringList files{a + QStringLiteral("/one.zul"), a + QStringLiteral("/two.zul"), a + QStringLiteral("/three.zul")};
    // Sample counts 4, 5 and 6 with one start, so the three files take the plain name, "_1" and
    // "_2".
    for (int i = 0; i < files.size(); ++i)
        QVERIFY(writeZul(files.at(i), {1234, "Hall", 2, 6, 4 + i}));
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    auto first = makeWizard({project(QString(), a)}, files, {0, 0, 0});
    runAll(first.get());
    QCOMPARE(first->stats.imported, 3);
    QVERIFY(QFile::remove(channel + QStringLiteral("/Data - 06-05-2020_07-08-09_1.bin")));
    QVERIFY(QFile::remove(channel + QStringLiteral("/Data - 06-05-2020_07-08-09_1.vek")));
    const QStringList before = snapshot(channel);

    // two.zul is left out because its result was deleted and it would be imported again. three.zul
    // has to be found under "_2" although "_1" is missing; a search that stopped at the gap would
    // import it a second time.
    auto second = makeWizard({project(QString(), a)}, {files.at(0), files.at(2)}, {0, 0});
    runAll(second.get());
    QCOMPARE(second->stats.skipped, 2);
    QCOMPARE(second->stats.imported, 0);
    // Times are compared too, so a skipped file must not be rewritten even with the same content.
    QCOMPARE(snapshot(channel), before);
}

// The first file has 4 samples. A second one with 4 is the same measurement and is skipped; one
// with 5 is another and gets the next name. Start and file name alone must not decide.
void TestMigrationRun::skipOnlyWhatIsThere_data()
{
    QTest::addColumn<int>("secondSamples"); // samples of the second file with the same start
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("skipped");
    QTest::newRow("the same file again") << 4 << QStringList{"Data - 06-05-2020_07-08-09.bin", "Data - 06-05-2020_07-08-09.vek",
                                                              "DeviceParams.vek"} << 1;
    QTest::newRow("another file of that start")
        << 5
        << QStringList{"Data - 06-05-2020_07-08-09.bin", "Data - 06-05-2020_07-08-09.vek", "Data - 06-05-2020_07-08-09_1.bin",
                       "Data - 06-05-2020_07-08-09_1.vek", "DeviceParams.vek"}
        << 0;
}

void TestMigrationRun::skipOnlyWhatIsThere()
{
    QFETCH(int, secondSamples);
    QFETCH(QStringList, files);
    QFETCH(int, skipped);
    const QString a = path(QStringLiteral("legacy/A"));
    const QString b = path(QStringLiteral("legacy/B"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2, 6, 4}));
    // Same file name in another folder, so the source path cannot be what a rerun recognises a
    // measurement by.
    QVERIFY(writeZul(b + QStringLiteral("/one.zul"), {1234, "Hall", 2, 6, secondSamples}));
    const QString channel = path(QStringLiteral("out/Merovan/1234 (Hall)/Channel 2 (Kanal)"));
    auto first = makeWizard({project(QString(), a)}, {a + QStringLiteral("/one.zul")}, {0});
    runAll(first.get());
    const QByteArray firstBin = readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin"));

    // A later run in the default mode with the other store's file of the same start.
    auto second = makeWizard({project(QString(), a)}, {b + QStringLiteral("/one.zul")}, {0});
    // Fixes the default: several tests rely on skipping without setting it.
    QVERIFY(second->skipPreviouslyMigrated);
    runAll(second.get());
    QCOMPARE(second->stats.skipped, skipped);
    QCOMPARE(second->stats.imported, 1 - skipped);
    QCOMPARE(relativeFiles(channel), files);
    QCOMPARE(readAll(channel + QStringLiteral("/Data - 06-05-2020_07-08-09.bin")), firstBin);
}

void TestMigrationRun::brokenProjectListIsKept()
{
    QVERIFY(ensureProjectsDirectory());
    // Valid JSON but an object instead of a list, so the text can be parsed and is still no
    // project list.
    QVERIFY(writeText(projectsFilePath(), "{\"not\": \"a list\"}"));
    const QString a = path(QStringLiteral("legacy/A"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 2}));
    auto wizard = makeWizard({project(QString(), a)}, {a + QStringLiteral("/one.zul")}, {0});
    runAll(wizard.get());
    QCOMPARE(readAll(projectsFilePath() + QStringLiteral(".bak")), QByteArray("{\"not\": \"a list\"}"));
    // A new list has been started with the default project and the migrated one, while the old
    // text stands unchanged in the .bak file.
    QCOMPARE(projectsJson().size(), 2);
    QVERIFY(logLines(wizard.get()).contains(
        QStringLiteral("The project list could not be read and was kept as \"%1.bak\".").arg(projectsFilePath())));
}

void TestMigrationRun::summaryAndLog()
{
    const QString a = path(QStringLiteral("legacy/A"));
    const QString b = path(QStringLiteral("legacy/B"));
    QVERIFY(writeZul(a + QStringLiteral("/one.zul"), {1234, "Hall", 1}));
    QVERIFY(writeZul(a + QStringLiteral("/two.zul"), {1234, "Hall", 2}));
    QVERIFY(writeZul(b + QStringLiteral("/three.zul"), {55, "Pump", 1}));
    QVERIFY(writeZul(b + QStringLiteral("/old.zul"), {55, "Pump", 2}));
    // No samples: the scan accepts the file and its conversion fails, which makes it the one error
    // of this test. The two broken files fail in the scan already and count as unprocessed.
    QVERIFY(writeZul(b + QStringLiteral("/empty.zul"), {55, "Pump", 3, 6, 0}));
    QVERIFY(writeBroken(a + QStringLiteral("/bad1.zul")));
    QVERIFY(writeBroken(b + QStringLiteral("/bad2.zul")));
    // old.zul's own conversion is there already: it is skipped.
    const Importer::ConvertResult earlier = Importer::convertToNativeFormat(
        Importer::parseZulFile(b + QStringLiteral("/old.zul")), path(QStringLiteral("scratch")));
    QVERIFY(earlier.ok);
    // The conversion made in the scratch folder is copied to the place the run will look in, so
    // old.zul meets its own result without an earlier run.
    QVERIFY(writeText(path(QStringLiteral("out/B/55 (Pump)/Channel 2 (Kanal)/Data - 06-05-2020_07-08-09.bin")),
                      readAll(earlier.binPath)));
    QVERIFY(writeText(path(QStringLiteral("out/B/55 (Pump)/Channel 2 (Kanal)/Data - 06-05-2020_07-08-09.vek")),
                      readAll(earlier.vekPath)));
    const QStringList files{a + QStringLiteral("/one.zul"), a + QStringLiteral("/bad1.zul"), a + QStringLiteral("/two.zul"),
                            b + QStringLiteral("/three.zul"), b + QStringLiteral("/old.zul"), b + QStringLiteral("/empty.zul"),
                            b + QStringLiteral("/bad2.zul")};
    auto wizard = makeWizard({project(QString(), a), project(QString(), b)}, files, {0, 0, 0, 1, 1, 1, 1});
    wizard->scannedFiles[6].selected = false; // counted as unreadable all the same
    // Has to be connected before runAll, as the signal comes while the summary page is being
    // entered.
    QSignalSpy completed(wizard.get(), &MigrationWizard::migrationCompleted);
    runAll(wizard.get());

    const QString dest = path(QStringLiteral("out/Merovan"));
    const QString second = path(QStringLiteral("out/B"));
    // The reason is taken from the result, not spelled out here; what matters is that it is not
    // empty and reads the same in the table and in the log.
    const QString error = wizard->stats.details.at(1).value(2);
    QVERIFY(!error.isEmpty());
    // Outcomes of the run come first in file order, then the files the scan could not read. With
    // the three imports, which get no row, this accounts for the seven files: 3 + 1 + 1 + 2.
    const QList<QStringList> rows{
        {QStringLiteral("Skipped (already imported)"), files.at(4), QString()},
        {QStringLiteral("Error"), files.at(5), error},
        {QStringLiteral("Unprocessed"), files.at(1), wizard->scannedFiles.at(1).parse.error},
        {QStringLiteral("Unprocessed"), files.at(6), wizard->scannedFiles.at(6).parse.error},
    };
    QCOMPARE(wizard->stats.details, rows);
    // The progress page counts what the summary counts, under its words.
    QCOMPARE(logLines(wizard.get()).mid(logLines(wizard.get()).size() - 9),
             QStringList({QStringLiteral("Migration completed."), QString(), QStringLiteral("Imported: 3"), QString(),
                          QStringLiteral("Skipped (already imported): 1"), QString(), QStringLiteral("Unprocessed: 2"),
                          QString(), QStringLiteral("Errors: 1")}));

    const QString label = wizard->page(MigrationWizard::SummaryPageId)->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    // Both paths are passed to a single arg call, so a percent sign in the first could not be
    // filled with the second.
    QCOMPARE(label, QStringLiteral("Migration completed with errors.\n\nImported files: 3\n\nProjects created: 2\n\n"
                                   "Project locations:\n\n%1\n%2\n\nSkipped (already imported): 1\n\n"
                                   "Unprocessed: 2\n\nErrors: 1").arg(dest, second));
    const QTreeWidget *tree = wizard->page(MigrationWizard::SummaryPageId)->findChild<QTreeWidget *>(QStringLiteral("detailsTree"));
    QCOMPARE(tree->topLevelItemCount(), int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        for (int column = 0; column < 3; ++column)
            QCOMPARE(tree->topLevelItem(i)->text(column), rows.at(i).at(column));
    }

    QCOMPARE(completed.size(), 1);
    // The signal carries the destination and the channel folder of the first imported file, here
    // that of one.zul.
    QCOMPARE(completed.at(0).at(0).toString(), dest);
    QCOMPARE(completed.at(0).at(1).toString(), dest + QStringLiteral("/1234 (Hall)/Channel 1 (Kanal)"));
    QVERIFY(wizard->page(MigrationWizard::SummaryPageId)->findChild<QPushButton *>(QStringLiteral("openLogButton"))->isEnabled());

    QDirIterator it(path(QStringLiteral("xdg-data")), {QStringLiteral("pyxwin-migration-log-*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QVERIFY(it.hasNext());
    const QString logFile = it.next();
    // A single log for a single visit to the summary page.
    QVERIFY(!it.hasNext());
    QVERIFY(QFileInfo(logFile).fileName().contains(QRegularExpression(QStringLiteral("^pyxwin-migration-log-\\d{8}-\\d{6}\\.txt$"))));
    const QByteArray text = readAll(logFile);
    // readAll opens the file without text translation, so a carriage return in the file would be
    // seen here.
    QVERIFY(!text.contains('\r'));
    QVERIFY(text.endsWith('\n'));
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("Merovan - PyxWin III Migration Log"));
    QVERIFY2(lines.at(1).contains(QRegularExpression(QStringLiteral("^Created: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))),
             qPrintable(lines.at(1)));
    // A detail line is outcome, file and reason separated by tabs; the tab stays when the reason
    // is empty. The empty last entry results from splitting at the closing line break.
    QCOMPARE(lines.mid(2), QStringList({
        QString(), QStringLiteral("Imported files: 3"), QStringLiteral("Project locations:"),
        QStringLiteral("  ") + dest, QStringLiteral("  ") + second,
        QStringLiteral("Skipped (already imported): 1"), QStringLiteral("Unprocessed: 2"), QStringLiteral("Errors: 1"),
        QString(),
        QStringLiteral("Skipped (already imported)\t%1\t").arg(files.at(4)),
        QStringLiteral("Error\t%1\t%2").arg(files.at(5), error),
        QStringLiteral("Unprocessed\t%1\t%2").arg(files.at(1), rows.at(2).at(2)),
        QStringLiteral("Unprocessed\t%1\t%2").arg(files.at(6), rows.at(3).at(2)),
        QString()}));

    // Entered again: rebuilt, not added to, and announced again.
    wizard->page(MigrationWizard::SummaryPageId)->initializePage();
    // The table pointer still serves, as the page keeps its widgets and refills them: the rows
    // must not double, while the signal comes a second time.
    QCOMPARE(tree->topLevelItemCount(), int(rows.size()));
    QCOMPARE(completed.size(), 2);
}

void TestMigrationRun::namesWithPercentSigns()
{
    // Folder and file names go into the texts as they are, never as placeholders.
    const QString a = path(QStringLiteral("legacy/A"));
    // With successive arg calls, text inserted by one call is searched again by the next, so a
    // folder named like this would be filled with other values.
    const QString b = path(QStringLiteral("legacy/%1 %2 %5"));
    QVERIFY(writeZul(a + QStringLiteral("/%1 %2 %3.zul"), {1234, "Hall", 1}));
    QVERIFY(writeZul(b + QStringLiteral("/two.zul"), {55, "Pump", 1}));
    auto wizard = makeWizard({project(QString(), a), project(QString(), b)},
                             {a + QStringLiteral("/%1 %2 %3.zul"), b + QStringLiteral("/two.zul")}, {0, 1});
    // Overrides the destination makeWizard has set; the second project's folder then stands beside
    // this one.
    wizard->destinationPath = path(QStringLiteral("out/Rate %5"));
    runAll(wizard.get());
    QCOMPARE(wizard->stats.imported, 2);
    QVERIFY(logLines(wizard.get()).contains(QStringLiteral("[1/2] %1 %2 %3.zul")));
    const QString label = wizard->page(MigrationWizard::SummaryPageId)->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
    // Joined with + instead of arg, since the paths themselves contain placeholders and would be
    // altered in the expected text too.
    QCOMPARE(label, QStringLiteral("Migration completed successfully.\n\nImported files: 2\n\nProjects created: 2\n\n"
                                   "Project locations:\n\n") + path(QStringLiteral("out/Rate %5")) + QLatin1Char('\n')
                        + path(QStringLiteral("out/%1 %2 %5"))
                        + QStringLiteral("\n\nSkipped (already imported): 0\n\nUnprocessed: 0\n\nErrors: 0"));
}

// Two ways to fail: the folder cannot be created, or it can and the write into it fails. The
// reason in the warning has to tell them apart.
void TestMigrationRun::unwritableLogFolder_data()
{
    QTest::addColumn<bool>("fileAsFolder"); // a file where the log folder belongs
    QTest::addColumn<int>("writeError");    // else every write fails with this
    QTest::addColumn<QString>("reason");
    QTest::newRow("no folder can be made") << true << 0 << QStringLiteral("Cannot create folder");
    QTest::newRow("disk full") << false << int(ENOSPC) << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

void TestMigrationRun::unwritableLogFolder()
{
    QFETCH(bool, fileAsFolder);
    QFETCH(int, writeError);
    QFETCH(QString, reason);
    auto wizard = makeWizard({project(QString(), path(QStringLiteral("legacy/A")))}, {}, {});
    // Asked for after init has redirected the data folder, so this lies inside the temporary
    // folder.
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
    // A plain file named "logs" blocks the creation of a folder of that name.
    if (fileAsFolder)
        QVERIFY(writeText(logs, "x"));
    QSignalSpy completed(wizard.get(), &MigrationWizard::migrationCompleted);
    // Entered by itself instead of through runAll, so that the failing writes can be switched on
    // between the two pages and hit the log, not the run.
    wizard->page(MigrationWizard::MigrationProgressPageId)->initializePage();
    // The warning names the log file and the reason.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Migration log not written.*")
                                                          + QRegularExpression::escape(logs + QStringLiteral("/pyxwin-migration-log-"))
                                                          + QStringLiteral(".*") + QRegularExpression::escape(reason)));
    // 0 switches the failure off, which is what the blocked-folder row passes. It is reset right
    // after the page is entered, before a check can return, since the setting would carry over to
    // later tests.
    AtomicFile::failWritesForTesting(writeError);
    wizard->page(MigrationWizard::SummaryPageId)->initializePage();
    AtomicFile::failWritesForTesting(0);
    // A log that cannot be written must not hold up the end of the migration: the signal still
    // comes and the summary is shown, only the button for opening the log stays disabled.
    QCOMPARE(completed.size(), 1);
    QVERIFY(wizard->page(MigrationWizard::SummaryPageId)->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text().startsWith(QStringLiteral("Nothing was migrated.")));
    QVERIFY(!wizard->page(MigrationWizard::SummaryPageId)->findChild<QPushButton *>(QStringLiteral("openLogButton"))->isEnabled());
    // Nothing half-written is left beside it.
    if (!fileAsFolder)
        QCOMPARE(QDir(logs).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The test class is declared with Q_OBJECT in a source file, so its generated moc code has to be
// included after it in the same file.
MEROVAN_TEST_MAIN(TestMigrationRun)
#include "tst_migrationrun.moc"
