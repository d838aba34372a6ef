/*
 * Runs the deletion of marked items and of whole projects on a real folder tree on disk and checks
 * what is left, what was logged, which dialogs appeared and what the operation marker held. The
 * setup writes the files, scans them into the tree model and checks the project. A test then marks
 * items by label, collects the marks into paths and keys, queues the dialog answers and starts the
 * runner. The hooks handed to the runner record its calls in the members, and a message handler
 * records the log. Answers have to be queued before the run, because the dialogs open inside it.
 */
#include "applogger.h"
#include "binloadcache.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "deletetargets.h"
#include "modalanswerer.h"
#include "operationmarker.h"
#include "projecttreemanager.h"
#include "treedeletionmarker.h"
#include "treedeletionrunner.h"
#include "treefixture.h"
#include "undeletablefile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include "teststart.h"

using namespace TreeFixture;

namespace {

// Global because a Qt message handler is a plain function without an object. Emptied at the end of
// init(), so a test sees just the lines logged after its setup and can compare the whole list.
QStringList g_messages;
// The handler found at installation. Messages are passed on to it, which keeps
// QTest::ignoreMessage() working, as the test library matches expected warnings in its own
// handler.
QtMessageHandler g_previous = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category is a C string that may be null, hence the check before it is wrapped for a
    // comparison by content. The filter limits what is recorded, not what is passed on.
    if (context.category && QByteArray(context.category) == "merovan.file")
        g_messages.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

// Gives an empty object when the marker file is missing or does not parse. Callers that expect a
// number of 0 therefore read it with a default of -1, so that a missing value does not pass for
// it.
QJsonObject readMarker()
{
    QFile file(operationMarkerPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Creates the parent folders as needed and overwrites an existing file. The default content is one
// byte, which is where the "bytes 1" in the expected log lines comes from. A failed QVERIFY in
// here records the failure but returns just from this helper, not from the test.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Files below root, relative and sorted, folders with a trailing "/".
QStringList listing(const QString &root)
{
    QStringList entries;
    // A std::function, as the lambda has to call itself by name. A folder's entry comes right
    // before its content, and capitals sort before small letters, so "Photos/" precedes
    // "notes.txt" in the expected lists.
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        // Hidden and system entries are left out by default; with them included, a test also
        // notices when a hidden file was deleted.
        const QFileInfoList inside = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &info : inside) {
            const QString rel = QDir(root).relativeFilePath(info.absoluteFilePath());
            // A link to a folder is listed as one entry and not entered, so nothing outside the
            // root gets into the list and a link cycle cannot recurse forever.
            if (info.isDir() && !info.isSymLink()) {
                entries << rel + QLatin1Char('/');
                walk(info.absoluteFilePath());
            } else {
                entries << rel;
            }
        }
    };
    walk(root);
    return entries;
}

} // namespace

class TestTreeDeletion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void collectTargets_data();
    void collectTargets();
    void countEntries();

    void markedFilesThenEmptyChannelFolder();
    void markedFileLeavesChannelWithOtherMeasurements();
    void markedFileOutsideChannelKeepsItsFolder_data();
    void markedFileOutsideChannelKeepsItsFolder();
    void allChannelsOfDeviceRemoveTheDevice();
    void twoOfThreeChannelsKeepTheDevice();
    void channelFromAnOldCacheFoundByItsKey();
    void canceledRunChangesNothing();
    void markerDuringRunAndGoneAfter();
    void undeletableTargetCountsAsFailed();

    void deletedMeasurementsLeaveTheCache_data();
    void deletedMeasurementsLeaveTheCache();

    void deleteAllKeepsWhatIsNotLayout();
    void deleteAllOfEmptyProject();
    void deleteAllRefusesGeneralFolder();
    void generalFolders_data();
    void generalFolders();

    void progressNeverExceedsMaximum();

private:
    void buildTree();
    // Takes the model from the current manager, so it has to be called after buildTree(); hooks
    // made before a rebuild would hold a pointer to the deleted model.
    TreeDeletionHooks hooks(int markerIntervalMs = 0);
    // The path as written on disk, for checks of files. keyOf() gives the folder key of the same
    // entry, which the tree and the targets use to identify folders; the two can differ in case
    // and are not interchangeable.
    QString pathOf(const QString &rel) const { return m_project + QLatin1Char('/') + rel; }
    QString keyOf(const QString &rel) const { return ProjectPaths::folderKey(pathOf(rel)); }

    QTemporaryDir m_dir;
    QString m_project;
    ProjectTreeManager *m_manager = nullptr;
    // Measurement paths in the order in which the runner announced their removal.
    QStringList m_invalidated;
    // The marker as read back from disk after each progress write, so the tests check the file
    // itself and not the values passed to the hook.
    QList<QJsonObject> m_markerSeen;
    int m_cleared = 0;
    int m_reloads = 0;
    // Starts as true and is combined with "and", so a single progress step with unblocked model
    // signals turns it false for good. It also stays true when no step was reported at all.
    bool m_blockedDuringRun = true;
    std::unique_ptr<UndeletableFile> m_undeletable;
};

void TestTreeDeletion::initTestCase()
{
    // Set before any other code runs, since QSettings and the application's own folders from
    // QStandardPaths are derived from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    g_previous = qInstallMessageHandler(captureMessages);
}

// Runs before each test function and again before each data row, so every case starts from the
// full folder tree whatever the previous one deleted.
void TestTreeDeletion::init()
{
    QVERIFY(m_dir.isValid());
    m_project = m_dir.path() + QStringLiteral("/Projects/Plant");
    // The counts in the tests depend on this list. "1 (Hall)" has 5 + 2 + 1 = 8 files in three
    // channels, and there are seven measurements: A to F and Loose. Labels are distinct, so a test
    // can mark an item by its name alone. A file added here changes the expected totals.
    const QStringList layout = {
        "1 (Hall)/Channel 1 (Pump)/DeviceParams.vek", "1 (Hall)/Channel 1 (Pump)/Data - A.bin",
        "1 (Hall)/Channel 1 (Pump)/Data - A.vek",     "1 (Hall)/Channel 1 (Pump)/Data - A.bin.mrvc",
        "1 (Hall)/Channel 1 (Pump)/Data - B.bin",     "1 (Hall)/Channel 2 (Tank)/DeviceParams.vek",
        "1 (Hall)/Channel 2 (Tank)/Data - C.bin",     "1 (Hall)/Channel 3 (Air)/Data - D.bin",
        "2 (Yard)/Channel 1 (Well)/Data - E.bin",     "2 (Yard)/Channel 1 (Well)/DeviceParams.vek",
        "2 (Yard)/Channel 2 (Pit)/Data - F.bin",      "Loose.bin"};
    for (const QString &rel : layout) {
        // Parameter files with a real header: the tree's scan reads their channel names.
        if (rel.endsWith(QLatin1String(".vek"))) {
            QDir().mkpath(QFileInfo(pathOf(rel)).absolutePath());
            QVERIFY(GsmReadDataBuilder().writeVek(pathOf(rel)));
        } else {
            touch(pathOf(rel));
        }
    }
    // Not part of the layout.
    touch(pathOf("notes.txt"));
    touch(pathOf(".hidden"));
    // A measurement file in a folder that is no channel: deleting everything has to leave it,
    // while marking it explicitly deletes it.
    touch(pathOf("Photos/x.bin"));
    touch(pathOf("1 (Hall)/readme.txt"));
    // Sits in a subfolder of a channel, so that channel folder survives a deletion of everything
    // while its neighbour "Channel 1 (Well)" disappears.
    touch(pathOf("2 (Yard)/Channel 2 (Pit)/sub/keep.txt"));
    // Comes after all files are written, because the tree is a snapshot of the disk. A file that a
    // test adds later is unknown to the model until the tree is built again.
    buildTree();

    // The records are reset last, so that nothing logged while writing and scanning the files
    // counts for the test.
    m_invalidated.clear();
    m_markerSeen.clear();
    m_cleared = m_reloads = 0;
    m_blockedDuringRun = true;
    g_messages.clear();
}

void TestTreeDeletion::cleanup()
{
    m_undeletable.reset();
    delete m_manager;
    // buildTree() deletes the old manager first, so a stale pointer left here would be deleted
    // twice in the next init().
    m_manager = nullptr;
    // This removes the temporary folder itself along with its content, so it is created again for
    // the next test.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    // A marker left by a test that stopped early would otherwise be found by the next one, and
    // several tests check that no marker exists.
    removeOperationMarkerArtifacts();
}

void TestTreeDeletion::buildTree()
{
    // Does nothing on the first call of a test, when the pointer is null. A test that changes the
    // files and calls this again gets a fresh manager and model, and item pointers from before are
    // invalid.
    delete m_manager;
    m_manager = new ProjectTreeManager;
    QStandardItem *project = TreeFixture::project(QStringLiteral("Plant"), m_project);
    const ProjectScanOutput scan = ProjectTreeManager::scanProject(
        m_project, {ProjectPaths::folderKey(m_project)}, {}, std::make_shared<std::atomic_bool>(false), nullptr, nullptr);
    for (const ScanNode &node : scan.nodes)
        project->appendRow(ProjectTreeManager::materializeNode(node));
    m_manager->model()->appendRow(project);
    // Connected before the project is checked, so that a change of its check state reaches the
    // manager. The comparison at the end confirms that the manager now names this project, which
    // the tests pass on to the runner.
    connect(m_manager->model(), &QStandardItemModel::itemChanged, m_manager, &ProjectTreeManager::onItemChanged);
    project->setCheckState(Qt::Checked);
    QCOMPARE(m_manager->getCheckedProjectPath(), ProjectPaths::folderKey(m_project));
}

TreeDeletionHooks TestTreeDeletion::hooks(int markerIntervalMs)
{
    TreeDeletionHooks result;
    attachOperationMarker(result, markerIntervalMs);
    // A copy of the marker's own function, taken before the hook is replaced below. The new hook
    // calls it first and then reads the file, so each record shows the state after that write.
    const auto write = result.markerProgress;
    QStandardItemModel *model = m_manager->model();
    result.markerProgress = [this, write, model](const QString &op, const QString &details, int processed, int total) {
        write(op, details, processed, total);
        m_markerSeen.append(readMarker());
        m_blockedDuringRun = m_blockedDuringRun && model->signalsBlocked();
    };
    // Called right before each measurement is removed.
    result.invalidateBinCache = [this](const QString &path) {
        m_invalidated << path;
        if (m_undeletable)
            m_undeletable->beforeRemoval(path);
    };
    // The view and reload hooks just count. The tree is not rebuilt after a run, so what a test
    // then finds in the model was left by the runner and the manager.
    result.clearViews = [this]() { ++m_cleared; };
    result.reloadTree = [this]() { ++m_reloads; };
    return result;
}

void TestTreeDeletion::collectTargets_data()
{
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("devices");

    QTest::newRow("nothing marked") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("two files")
        << QStringList{"Data - A", "Data - C"}
        << QStringList{"1 (Hall)/Channel 1 (Pump)/Data - A.bin", "1 (Hall)/Channel 2 (Tank)/Data - C.bin"}
        << QStringList{} << QStringList{};
    // Two of the three channels in "1 (Hall)" are marked, so they stay single channels and no
    // device is collected. Their measurements are not added to the files either.
    QTest::newRow("two of three channels")
        << QStringList{"Channel 1 (Pump)", "Channel 2 (Tank)"} << QStringList{}
        << QStringList{"1 (Hall)/Channel 1 (Pump)", "1 (Hall)/Channel 2 (Tank)"} << QStringList{};
    // With all three channels marked, the device replaces them: the channel set is empty and the
    // device set holds "1 (Hall)". The file marked separately stays in the file set although its
    // folder goes as well.
    QTest::newRow("every channel of a device, and a file in it")
        << QStringList{"Channel 1 (Pump)", "Channel 2 (Tank)", "Channel 3 (Air)", "Data - B"}
        << QStringList{"1 (Hall)/Channel 1 (Pump)/Data - B.bin"} << QStringList{} << QStringList{"1 (Hall)"};
}

void TestTreeDeletion::collectTargets()
{
    QFETCH(QStringList, checks);
    QFETCH(QStringList, files);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, devices);
    presetChecked(m_manager->model(), checks);

    const DeleteTargets targets = DeleteTargets::collect(m_manager->model());
    // Files are collected by their real path, channels and devices by folder key, so the expected
    // sets are built with different helpers.
    QSet<QString> expectedFiles, expectedChannels, expectedDevices;
    for (const QString &rel : files)
        expectedFiles << pathOf(rel);
    for (const QString &rel : channels)
        expectedChannels << keyOf(rel);
    for (const QString &rel : devices)
        expectedDevices << keyOf(rel);
    QCOMPARE(targets.markedFiles, expectedFiles);
    QCOMPARE(targets.markedChannels, expectedChannels);
    QCOMPARE(targets.devices, expectedDevices);
    QCOMPARE(targets.isEmpty(), checks.isEmpty());
    // The key alone does not preserve the spelling on disk, so the targets also map each marked
    // channel's key to its real path.
    for (const QString &rel : channels)
        QCOMPARE(targets.realPaths.value(keyOf(rel)), pathOf(rel));
}

void TestTreeDeletion::countEntries()
{
    QCOMPARE(TreeDeletionRunner::countEntriesForDelete(QFileInfo(pathOf("missing"))), 0);
    QCOMPARE(TreeDeletionRunner::countEntriesForDelete(QFileInfo(pathOf("Loose.bin"))), 1);
    // Folder, 5 files.
    QCOMPARE(TreeDeletionRunner::countEntriesForDelete(QFileInfo(pathOf("1 (Hall)/Channel 1 (Pump)"))), 6);
    // A link to a folder counts as one entry. Following it would give 13 for "1 (Hall)": the
    // folder, its readme, three channel folders and their 8 files.
    QVERIFY(QFile::link(pathOf("1 (Hall)"), pathOf("link")));
    QCOMPARE(TreeDeletionRunner::countEntriesForDelete(QFileInfo(pathOf("link"))), 1);
}

void TestTreeDeletion::markedFilesThenEmptyChannelFolder()
{
    presetChecked(m_manager->model(), {"Data - A", "Data - B"});
    ModalAnswerer answerer;
    // The first answer confirms the question, the second closes the report at the end. Both are
    // queued now, since deleteMarked() does not return before its dialogs are closed.
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const auto outcome = runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model()));

    QVERIFY(outcome.ran);
    QVERIFY(outcome.allSucceeded);
    QCOMPARE(answerer.seen(), (QStringList{"Delete marked\nDelete marked measurements, channels and device folders?",
                                           "Done\nMarked items deleted.\n\n" + logFileMessage()}));
    // Both files, then the channel folder that no measurement is left in (with its .vek and cache files).
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)")));
    QVERIFY(QFileInfo::exists(pathOf("1 (Hall)/Channel 2 (Tank)/Data - C.bin")));
    // The marked files are held in a QSet, which has no defined order, yet this compares ordered
    // lists: the runner has to take A before B on each run.
    QCOMPARE(m_invalidated, (QStringList{pathOf("1 (Hall)/Channel 1 (Pump)/Data - A.bin"),
                                         pathOf("1 (Hall)/Channel 1 (Pump)/Data - B.bin")}));
    QVERIFY(g_messages.contains("Deleted empty channel folder after BIN removal \"" + pathOf("1 (Hall)/Channel 1 (Pump)") + "\""));
    QVERIFY(g_messages.contains("Deleted BIN \"" + pathOf("1 (Hall)/Channel 1 (Pump)/Data - A.bin") + "\" bytes 1"));
    QCOMPARE(m_cleared, 1);
    QCOMPARE(m_reloads, 1);
    QVERIFY(m_blockedDuringRun);
    QVERIFY(!m_manager->model()->signalsBlocked());
    // A finished run leaves no project checked. The reload hook is a mere counter here, so this
    // does not come from a reload.
    QCOMPARE(m_manager->getCheckedProjectPath(), QString());
}

void TestTreeDeletion::markedFileLeavesChannelWithOtherMeasurements()
{
    presetChecked(m_manager->model(), {"Data - A"});
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    QTreeView view;
    view.setModel(m_manager->model());
    bool paintedDuringRun = false;
    // The recording hooks are wrapped once more to look at the view at each progress step. The
    // flag is combined with "or", so one step with painting enabled is enough to fail the check
    // after the run.
    TreeDeletionHooks watched = hooks();
    const auto write = watched.markerProgress;
    watched.markerProgress = [&](const QString &op, const QString &details, int processed, int total) {
        write(op, details, processed, total);
        paintedDuringRun = paintedDuringRun || view.updatesEnabled();
    };
    TreeDeletionRunner runner(nullptr, m_manager, watched);
    runner.setTreeView(&view);
    QVERIFY(runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).allSucceeded);
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)/Data - A.bin")));
    QVERIFY(QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)/Data - B.bin")));
    QVERIFY(QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)/DeviceParams.vek")));
    // The view does not paint from a model that changes unannounced during the run.
    QVERIFY(!paintedDuringRun);
    QVERIFY(view.updatesEnabled());
}

void TestTreeDeletion::markedFileOutsideChannelKeepsItsFolder_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("beside");
    QTest::newRow("file in the project folder") << "Loose" << "Loose.bin" << "";
    // The extra file is written after the tree was built, so just the disk listing knows it. The
    // marked file is the last measurement in "Photos", the situation in which a channel folder
    // would be removed.
    QTest::newRow("file in a folder that is no channel") << "x" << "Photos/x.bin" << "Photos/y.jpg";
}

// Only a channel folder goes with its last measurement; the project folder or any
// other folder keeps what it holds.
void TestTreeDeletion::markedFileOutsideChannelKeepsItsFolder()
{
    QFETCH(QString, mark);
    QFETCH(QString, file);
    QFETCH(QString, beside);
    if (!beside.isEmpty())
        touch(pathOf(beside));
    presetChecked(m_manager->model(), {mark});
    // Taken after the extra file is written and before the run. With the one marked file removed
    // from it, the list has to match the disk exactly, so any other deletion shows, hidden files
    // included.
    QStringList expected = listing(m_project);
    expected.removeOne(file);
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    QVERIFY(runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).allSucceeded);
    QCOMPARE(listing(m_project), expected);
    QVERIFY(g_messages.filter("Deleted empty channel folder").isEmpty());
}

void TestTreeDeletion::allChannelsOfDeviceRemoveTheDevice()
{
    presetChecked(m_manager->model(), {"Channel 1 (Pump)", "Channel 2 (Tank)", "Channel 3 (Air)"});
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const auto outcome = runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model()));
    QVERIFY(outcome.allSucceeded);
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)")));
    QVERIFY(QFileInfo::exists(pathOf("2 (Yard)/Channel 1 (Well)/Data - E.bin")));
    QCOMPARE(g_messages.filter("Deleted device folder").size(), 1);
    // The device is logged by its folder key, whereas the lines for measurements show the real
    // path. The channels inside it get no line of their own.
    QVERIFY(g_messages.contains("Deleted device folder \"" + keyOf("1 (Hall)") + "\""));
    QVERIFY(g_messages.filter("Deleted channel folder").isEmpty());
    // Device folder, readme, three channel folders and their 8 files.
    QCOMPARE(outcome.total, 13);
    QCOMPARE(outcome.processed, 13);
}

void TestTreeDeletion::twoOfThreeChannelsKeepTheDevice()
{
    presetChecked(m_manager->model(), {"Channel 1 (Pump)", "Channel 3 (Air)"});
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    QVERIFY(runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).allSucceeded);
    QCOMPARE(listing(pathOf("1 (Hall)")), (QStringList{"Channel 2 (Tank)/", "Channel 2 (Tank)/Data - C.bin",
                                                       "Channel 2 (Tank)/DeviceParams.vek", "readme.txt"}));
    QCOMPARE(g_messages.filter("Deleted channel folder").size(), 2);
}

// Items built from a tree cache written before real paths were stored carry the
// lower-case key as their path: the folder is found whatever the case of its name.
void TestTreeDeletion::channelFromAnOldCacheFoundByItsKey()
{
    QStandardItem *channel = find(m_manager->model(), QStringLiteral("Channel 2 (Tank)"));
    QVERIFY(channel);
    // Just the real path is replaced by the key. The label and the key role stay as they are, so
    // the item can still be marked by its name and only the search on disk has to cope with the
    // different case.
    channel->setData(keyOf("1 (Hall)/Channel 2 (Tank)"), ProjectTreeManager::RealPathRole);
    presetChecked(m_manager->model(), {"Channel 2 (Tank)"});
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    QVERIFY(runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).allSucceeded);
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)/Channel 2 (Tank)")));
    QVERIFY(QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)")));
}

void TestTreeDeletion::canceledRunChangesNothing()
{
    presetChecked(m_manager->model(), {"Data - A", "Channel 2 (Tank)"});
    const QStringList before = listing(m_project);
    ModalAnswerer answerer;
    answerer.answer("No");
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    QVERIFY(!runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).ran);
    // Each run asks once, and the same runner serves both. This answer is for the question of
    // deleteAll(), which follows.
    answerer.answer("No");
    QVERIFY(!runner.deleteAll(m_manager->getCheckedProjectPath()).ran);
    QCOMPARE(listing(m_project), before);
    // Compares the whole log, so a canceled run may write its one line and nothing else. The
    // counts come from the marks: one file, and one channel out of three, which does not make a
    // device.
    QCOMPARE(g_messages, (QStringList{"Delete marked canceled bins 1 channels 1 devices 0",
                                      "Delete all canceled project \"" + m_manager->getCheckedProjectPath() + "\""}));
    QCOMPARE(m_reloads, 0);
    // The question comes before the first marker write, so declining it leaves neither a record
    // nor a file.
    QVERIFY(m_markerSeen.isEmpty());
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
}

void TestTreeDeletion::markerDuringRunAndGoneAfter()
{
    presetChecked(m_manager->model(), {"Channel 1 (Pump)", "Data - C"});
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    // The total is 7: the folder "Channel 1 (Pump)" with its 5 files, plus Data - C. That file is
    // the last measurement in "Channel 2 (Tank)", so its folder and parameter file go too, which
    // is work the total did not include.
    const auto outcome = runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model()));

    QVERIFY(m_markerSeen.size() >= 3);
    const QJsonObject first = m_markerSeen.first();
    QCOMPARE(first.value("operation").toString(), QStringLiteral("Delete marked measurements"));
    QCOMPARE(first.value("details").toString(), QDir::toNativeSeparators(m_manager->model()->item(0)->data(ProjectTreeManager::FolderKeyRole).toString()));
    // The first marker is written before anything is removed, so an interruption right at the
    // start is already recorded with its full total.
    QCOMPARE(first.value("processedItems").toInt(-1), 0);
    QCOMPARE(first.value("totalItems").toInt(-1), outcome.total);
    const QString started = first.value("started").toString();
    for (const QJsonObject &seen : std::as_const(m_markerSeen)) {
        // The start time belongs to the run: later writes change the progress but have to keep it.
        QCOMPARE(seen.value("started").toString(), started);
        QVERIFY(seen.value("processedItems").toInt() <= seen.value("totalItems").toInt());
    }
    // The empty channel folder step adds to the progress range but not to the marker's total.
    QVERIFY(outcome.processed > outcome.total);
    QCOMPARE(m_markerSeen.last().value("processedItems").toInt(), outcome.total);
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
}

void TestTreeDeletion::undeletableTargetCountsAsFailed()
{
    m_undeletable = std::make_unique<UndeletableFile>();
    QString why;
    // Whether a file can be made undeletable depends on the system and the rights of the user, so
    // the test is skipped where that does not work.
    if (!m_undeletable->make(pathOf("1 (Hall)/Channel 1 (Pump)/Data - B.bin"), &why))
        QSKIP(qPrintable("cannot make a file undeletable here: " + why));
    presetChecked(m_manager->model(), {"Data - A", "Data - B", "Channel 3 (Air)"});
    // Expected warnings are registered before the run, and one that does not occur fails the test.
    // The log list still receives them, because the capturing handler records a message before
    // passing it on. The second one is a pattern, as the elapsed time varies.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Delete BIN failed \"" + pathOf("1 (Hall)/Channel 1 (Pump)/Data - B.bin") + "\""));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Delete marked finished with errors elapsedMs \\d+$"));
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const auto outcome = runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model()));
    QVERIFY(!outcome.allSucceeded);
    // The second dialog is the report. value() gives an empty string if there was none, so a
    // missing dialog fails the comparison instead of stopping the program.
    QCOMPARE(answerer.seen().value(1), "Warning\nSome items could not be deleted.\n\n" + logFileMessage());
    QVERIFY(g_messages.contains("Delete BIN failed \"" + pathOf("1 (Hall)/Channel 1 (Pump)/Data - B.bin") + "\""));
    // The rest is still done; the channel keeps its folder because a measurement is left.
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)/Data - A.bin")));
    QVERIFY(!QFileInfo::exists(pathOf("1 (Hall)/Channel 3 (Air)")));
    QVERIFY(QFileInfo::exists(pathOf("1 (Hall)/Channel 1 (Pump)/DeviceParams.vek")));
    QCOMPARE(m_reloads, 1);
}

void TestTreeDeletion::deletedMeasurementsLeaveTheCache_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("marked") << false;
    QTest::newRow("all") << true;
}

void TestTreeDeletion::deletedMeasurementsLeaveTheCache()
{
    QFETCH(bool, all);
    const QString folder = pathOf("1 (Hall)/Channel 2 (Tank)");
    GsmReadDataBuilder().writeDeviceParams(folder);
    const QString bin = folder + "/Data - C.bin";
    // The one-byte file from the setup is replaced by a real measurement that loads successfully,
    // so that there is a cache entry to lose.
    MeasurementStreamBuilder stream;
    stream.start(QDateTime(QDate(2024, 5, 1), QTime(8, 0)), 10, 1).ramp(5, 2000, 10).end(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    QVERIFY(GsmReadDataBuilder::writeFile(bin, stream.data()));
    BinLoadCache cache;
    QVERIFY(cache.loadBinCached(bin, {}).ok);
    // The entry in memory and the cache file on disk are both confirmed before the run; without
    // this, their absence afterwards would prove nothing.
    QVERIFY(cache.entries().contains(binLoadCacheKey(bin)));
    QVERIFY(QFileInfo::exists(persistentBinCachePath(bin)));
    touch(folder + "/Data - Z.bin"); // keeps the channel folder in the marked run

    // Data - Z was created after the first scan, so the tree has to be built again to show it. The
    // hooks are made after this, for the new model.
    buildTree();
    presetChecked(m_manager->model(), {"Data - C"});
    TreeDeletionHooks withCache = hooks();
    // Replaces the recording hook with the real invalidation, so m_invalidated stays empty in this
    // test. The cache is captured by reference and has to outlive the run.
    withCache.invalidateBinCache = [&cache](const QString &path) { cache.invalidateBinLoadCache(path); };
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, withCache);
    if (all)
        QVERIFY(runner.deleteAll(m_manager->getCheckedProjectPath()).allSucceeded);
    else
        QVERIFY(runner.deleteMarked(m_manager->getCheckedProjectPath(), DeleteTargets::collect(m_manager->model())).allSucceeded);
    QVERIFY(!QFileInfo::exists(bin));
    QVERIFY(!cache.entries().contains(binLoadCacheKey(bin)));
    QVERIFY(!QFileInfo::exists(persistentBinCachePath(bin)));
    QCOMPARE(QFileInfo::exists(folder + "/Data - Z.bin"), !all);
}

void TestTreeDeletion::deleteAllKeepsWhatIsNotLayout()
{
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const QString key = m_manager->getCheckedProjectPath();
    const auto outcome = runner.deleteAll(key);
    QVERIFY(outcome.allSucceeded);
    QCOMPARE(answerer.seen(), (QStringList{"Delete all\nDelete ALL measurements in project?\n\n" + key,
                                           "Done\nAll measurements deleted.\n\n" + logFileMessage()}));
    // Parameter and cache files go with the measurements, and folders that become empty go too. "1
    // (Hall)" stays for its readme, and "Channel 2 (Pit)" for the file in its subfolder.
    QCOMPARE(listing(m_project), (QStringList{".hidden", "1 (Hall)/", "1 (Hall)/readme.txt", "2 (Yard)/",
                                              "2 (Yard)/Channel 2 (Pit)/", "2 (Yard)/Channel 2 (Pit)/sub/",
                                              "2 (Yard)/Channel 2 (Pit)/sub/keep.txt", "Photos/", "Photos/x.bin",
                                              "notes.txt"}));
    // A to F and Loose. Photos/x.bin lies outside the layout, so it is neither deleted nor
    // announced to the cache.
    QCOMPARE(m_invalidated.size(), 7);
    QVERIFY(m_invalidated.contains(pathOf("Loose.bin")));
    QVERIFY(g_messages.contains("Deleted project file \"" + pathOf("Loose.bin") + "\" bytes 1"));
    QVERIFY(g_messages.contains("Kept project directory with files outside the project layout \"" + pathOf("1 (Hall)") + "\""));
    QCOMPARE(m_markerSeen.first().value("operation").toString(), QStringLiteral("Delete all measurements"));
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
    QCOMPARE(m_reloads, 1);
}

void TestTreeDeletion::deleteAllOfEmptyProject()
{
    // The folder is emptied behind the model's back: the tree still lists all measurements, but
    // the total of 0 shows that deleteAll() counts what is on disk. The hidden file is neither
    // counted nor removed.
    QDir(m_project).removeRecursively();
    QVERIFY(QDir().mkpath(m_project));
    touch(pathOf(".only-hidden"));
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const auto outcome = runner.deleteAll(m_manager->getCheckedProjectPath());
    QCOMPARE(outcome.total, 0);
    QCOMPARE(answerer.seen().value(1), "Done\nAll measurements deleted.\n\n" + logFileMessage());
    QCOMPARE(listing(m_project), QStringList{".only-hidden"});
}

void TestTreeDeletion::deleteAllRefusesGeneralFolder()
{
    const QString home = QDir::homePath();
    // Content that matches the project layout, so that there is something to delete and its
    // survival shows the refusal worked.
    touch(home + "/Data - 01-01-2024_00-00-00.bin");
    QDir().mkpath(home + "/1 (Hall)/Channel 1 (x)");
    auto *item = TreeFixture::project("Home", home);
    m_manager->model()->appendRow(item);

    QTest::ignoreMessage(QtWarningMsg, qPrintable("Delete all refused for a general folder project \"" + ProjectPaths::folderKey(home) + "\""));
    ModalAnswerer answerer;
    // A single answer is enough: the refusal is one message to close, and no question whether to
    // delete comes before it.
    answerer.answer("OK");
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    QVERIFY(!runner.deleteAll(ProjectPaths::folderKey(home)).ran);
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(answerer.seen().first().startsWith("Delete all\n"));
    QVERIFY(QFileInfo::exists(home + "/Data - 01-01-2024_00-00-00.bin"));
    QVERIFY(QFileInfo::exists(home + "/1 (Hall)/Channel 1 (x)"));
    // The home folder is not below the test's temporary folder, so cleanup() does not reach these
    // entries and they are removed here.
    QDir(home + "/1 (Hall)").removeRecursively();
    QFile::remove(home + "/Data - 01-01-2024_00-00-00.bin");
}

void TestTreeDeletion::generalFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("general");
    QTest::newRow("root") << "/" << true;
    // An empty path is refused like the root, so a missing project path never starts a deletion.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("home") << QDir::homePath() << true;
    QTest::newRow("home with slash") << QDir::homePath() + "/" << true;
    // The parent of the home folder contains it, so it is refused as well. The last two rows mark
    // the other side: a folder below the home or temporary folder is an ordinary project.
    QTest::newRow("above home") << QFileInfo(QDir::homePath()).absolutePath() << true;
    QTest::newRow("documents") << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) << true;
    QTest::newRow("temp") << QDir::tempPath() << true;
    QTest::newRow("project below home") << QDir::homePath() + "/Merovan" << false;
    QTest::newRow("project in temp") << m_dir.path() + "/Projects/Plant" << false;
}

void TestTreeDeletion::generalFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, general);
    QCOMPARE(TreeDeletionRunner::isGeneralFolder(path), general);
}

void TestTreeDeletion::progressNeverExceedsMaximum()
{
    // A file counted once as marked and once inside its marked channel only makes the estimate too large.
    presetChecked(m_manager->model(), {"Channel 2 (Tank)"});
    DeleteTargets targets = DeleteTargets::collect(m_manager->model());
    // Added by hand, because marking a channel does not put its files into the file set. The total
    // is then 3 for the channel folder with its two files plus 1 for the file, so 4, but just 3
    // entries exist to be removed.
    targets.markedFiles.insert(pathOf("1 (Hall)/Channel 2 (Tank)/Data - C.bin"));
    ModalAnswerer answerer;
    answerer.answerAll({"Yes", "OK"});
    TreeDeletionRunner runner(nullptr, m_manager, hooks());
    const auto outcome = runner.deleteMarked(m_manager->getCheckedProjectPath(), targets);
    QVERIFY(outcome.allSucceeded);
    QCOMPARE(outcome.total, 4);
    QCOMPARE(outcome.processed, 3);
    for (const QJsonObject &seen : std::as_const(m_markerSeen))
        QVERIFY(seen.value("processedItems").toInt() <= 4);

    QProgressDialog progress;
    // By default the dialog resets itself on reaching its maximum, and the value checked below
    // would be lost.
    progress.setAutoReset(false);
    progress.setRange(0, 1);
    // Already past the maximum of 1. The removal raises the counter from 5 to 6, while the dialog
    // has to stay at 1.
    int processed = 5;
    QVERIFY(TreeDeletionRunner::deleteEntryWithProgress(QFileInfo(pathOf("Loose.bin")), progress, processed, "step"));
    QCOMPARE(progress.value(), 1);
    QCOMPARE(processed, 6);
    // The file is gone by now. A missing entry counts as success and adds nothing, so the counter
    // stays at 6.
    QVERIFY(TreeDeletionRunner::deleteEntryWithProgress(QFileInfo(pathOf("Loose.bin")), progress, processed, "step"));
    QCOMPARE(processed, 6);
}

MEROVAN_TEST_MAIN(TestTreeDeletion)
#include "tst_treedeletion.moc"
