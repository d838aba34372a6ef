/*
 * Checks how the tree reacts when a project, channel or file is checked: which refresh calls go
 * out, in what order, and which checks remain. build() makes a small fixed tree, and attach()
 * gives the reactions hooks that write words to m_log instead of refreshing a window. A typical
 * test presets some checks, changes one item and compares the log and the remaining checks. File
 * checks start a timer, so their rebuild needs a running event loop, while channel and project
 * changes act within the call. The last test swaps the fixture for a project on disk to follow
 * checks through a reload.
 */
#include "operationgate.h"
#include "projectlist.h"
#include "projecttreecheckreactions.h"
#include "projecttreequeries.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "treefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include "teststart.h"

using namespace TreeFixture;

// The main window's reactions to checks, seen through the refresh calls they make and
// the check states they leave.
class TestCheckReactions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void channelCheck_data();
    void channelCheck();
    void binCheck_data();
    void binCheck();
    void burstOfFileChecksGivesOneRebuild();
    void checksDuringRebuildAreIgnored();
    void rebuildWaitsForTheRunningOperation();
    void rebuildHoldsTheGate();
    void projectSwitchClearsPlotAndTable();
    void selectReceivedMeasurementBins_data();
    void selectReceivedMeasurementBins();
    void restoreCheckedChannelByFolder();
    void checkChannelsForDevice();
    void checksSetAfterReloadSurviveTheScan();

private:
    void build(ProjectTreeManager *manager);
    void attach();
    QStandardItem *item(const QString &text) const { return find(m_manager->model(), text); }
    // This and bin() read straight from the found item, so the text must name an item in the tree.
    QString key(const QString &text) const { return item(text)->data(ProjectTreeManager::FolderKeyRole).toString(); }
    QString bin(const QString &text) const { return item(text)->data(ProjectTreeManager::BinPathRole).toString(); }
    QStringList checkedFilesAndChannels() const;

    ProjectTreeManager *m_manager = nullptr;
    QTreeView *m_view = nullptr;
    ProjectTreeCheckReactions *m_reactions = nullptr;
    // Hook calls in the order they came. Tests compare the whole list, so an extra refresh fails
    // just as a missing one does.
    QStringList m_log;
    // Called inside the rebuild hook, to play events that arrive while plots are loading.
    std::function<void()> m_duringRebuild;
};

// A has one device with two channels and one device without any; B is empty. Paths have mixed case
// and f3 ends in .BIN, so a stored path can be told from its lower-case folder key.
void TestCheckReactions::build(ProjectTreeManager *manager)
{
    QStandardItem *a = project(QStringLiteral("A"), QStringLiteral("/t/Alpha"));
    QStandardItem *dev = add(a, folder(QStringLiteral("dev"), QStringLiteral("/t/Alpha/1 (Hall)"), false));
    QStandardItem *ch1 = add(dev, folder(QStringLiteral("ch1"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 1 (P)"), true));
    add(ch1, file(QStringLiteral("f1"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 1 (P)/Data - 1.bin")));
    add(ch1, file(QStringLiteral("f2"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 1 (P)/Data - 2.bin")));
    QStandardItem *ch2 = add(dev, folder(QStringLiteral("ch2"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 2 (Q)"), true));
    add(ch2, file(QStringLiteral("f3"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 2 (Q)/Data - 3.BIN")));
    add(a, folder(QStringLiteral("empty dev"), QStringLiteral("/t/Alpha/2 (Yard)"), false));
    manager->model()->appendRow(a);
    manager->model()->appendRow(project(QStringLiteral("B"), QStringLiteral("/t/Beta")));
}

// The hooks use m_reactions although it is assigned after them. This works because they capture
// this and read the member when called.
void TestCheckReactions::attach()
{
    m_view = new QTreeView;
    m_view->setModel(m_manager->model());
    TreeReactionHooks hooks;
    hooks.updateParametersTable = [this]() { m_log << QStringLiteral("table"); };
    hooks.updateSingleChannelActions = [this]() { m_log << QStringLiteral("actions"); };
    // This hook really unchecks the files, which is why the expected rows with "clear" have no
    // file left.
    hooks.clearCheckedBinAndHidePlot = [this]() {
        m_reactions->uncheckAllBins();
        m_log << QStringLiteral("clear");
    };
    // The logged word tells how the rebuild was reached: flagged while isRebuildingPlots() is
    // true, plain when the hook is called without that flag.
    hooks.rebuildCheckedBinPlots = [this]() {
        m_log << (m_reactions->isRebuildingPlots() ? QStringLiteral("rebuild (flagged)") : QStringLiteral("rebuild"));
        if (m_duringRebuild)
            m_duringRebuild();
    };
    hooks.updatePlotActionStates = [this]() { m_log << QStringLiteral("plot actions"); };
    hooks.collapseInactiveProjects = [this](const QString &k) { m_log << QStringLiteral("collapse ") + k; };
    hooks.clearPlotAndTable = [this]() { m_log << QStringLiteral("clear plot and table"); };
    m_reactions = new ProjectTreeCheckReactions(m_view, m_manager, hooks);
    m_reactions->connectToManager();
}

void TestCheckReactions::init()
{
    // Settings outlast a test, and the reload test stores a last checked project.
    QSettings().clear();
    m_manager = new ProjectTreeManager;
    build(m_manager);
    connect(m_manager->model(), &QStandardItemModel::itemChanged, m_manager, &ProjectTreeManager::onItemChanged);
    // A is checked after the manager is connected but before attach(), so the manager sees the
    // change and the reactions do not.
    item(QStringLiteral("A"))->setCheckState(Qt::Checked);
    attach();
    m_log.clear();
    // The function may refer to locals of the test that set it.
    m_duringRebuild = nullptr;
}

// The reactions hold pointers to the view and the manager, so they go first. The members are set
// to null because the reload test calls cleanup() itself and QtTest calls it again afterwards.
void TestCheckReactions::cleanup()
{
    delete m_reactions;
    delete m_view;
    delete m_manager;
    m_reactions = nullptr;
    m_view = nullptr;
    m_manager = nullptr;
}

// A is checked from init() on and would appear in the lists, so projects are left out. The rest
// comes in tree order, not in the order of checking: f3 preset before f1 still gives f1, f3.
QStringList TestCheckReactions::checkedFilesAndChannels() const
{
    QStringList texts = checkedTexts(m_manager->model());
    texts.removeAll(QStringLiteral("A"));
    texts.removeAll(QStringLiteral("B"));
    return texts;
}

// Checking a lone channel keeps at most one file, the first that lies in it. From f1 and f3,
// checking ch1 drops f3, and the plot is rebuilt for f1. With f1 alone nothing changes in the
// plot, so no rebuild follows. When no file is left, the plot is cleared instead.
void TestCheckReactions::channelCheck_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedChecked");

    QTest::newRow("one file of that channel stays, no rebuild")
        << QStringList{"f1"} << "ch1" << true << QStringList{"table", "actions"} << QStringList{"ch1", "f1"};
    QTest::newRow("file of another channel: plot cleared")
        << QStringList{"f3"} << "ch1" << true << QStringList{"table", "actions", "clear"} << QStringList{"ch1"};
    QTest::newRow("two files, one in the channel: kept, rebuilt at once")
        << QStringList{"f1", "f3"} << "ch1" << true
        << QStringList{"table", "actions", "rebuild (flagged)", "plot actions"} << QStringList{"ch1", "f1"};
    QTest::newRow("two files of the channel: the first stays")
        << QStringList{"f1", "f2"} << "ch1" << true
        << QStringList{"table", "actions", "rebuild (flagged)", "plot actions"} << QStringList{"ch1", "f1"};
    // Two checked channels leave no file checked, not even f1 from the channel that was checked
    // first.
    QTest::newRow("second channel clears the files and the plot")
        << QStringList{"ch1", "f1"} << "ch2" << true << QStringList{"table", "actions", "clear"} << QStringList{"ch1", "ch2"};
    QTest::newRow("no file checked: plot cleared")
        << QStringList{} << "ch2" << true << QStringList{"table", "actions", "clear"} << QStringList{"ch2"};
    QTest::newRow("unchecking one of two channels brings no curves back")
        << QStringList{"ch1", "ch2"} << "ch2" << false << QStringList{"table", "actions", "clear"} << QStringList{"ch1"};
    // The file outlives its channel's check, so its curve can stay and just the table and the
    // actions are refreshed.
    QTest::newRow("unchecking a channel keeps the plot")
        << QStringList{"ch1", "f1"} << "ch1" << false << QStringList{"table", "actions"} << QStringList{"f1"};
}

// The log is not cleared after the preset, so presetting must cause no reaction; expectedLog then
// holds just what the one change brings about.
void TestCheckReactions::channelCheck()
{
    QFETCH(QStringList, preset);
    QFETCH(QString, channel);
    QFETCH(bool, check);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedChecked);
    presetChecked(m_manager->model(), preset);
    item(channel)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(m_log, expectedLog);
    QCOMPARE(checkedFilesAndChannels(), expectedChecked);
    // A channel change rebuilds within the call or not at all; no delayed rebuild may be left
    // behind.
    QVERIFY(!m_reactions->plotRebuildTimer()->isActive());
}

// Table and actions are refreshed when a file check alters the channel checks, and the log stays
// empty otherwise. With ch1 and ch2 checked, f1 unchecks ch2. With ch1 and f1 checked, f2 makes
// two files, so ch1 is unchecked and both files stay. With ch1 alone, f2 fits and nothing needs
// correcting.
void TestCheckReactions::binCheck_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<QStringList>("expectedChecked");

    QTest::newRow("file in one of two checked channels narrows to it")
        << QStringList{"ch1", "ch2"} << "f1" << QStringList{"table", "actions"} << QStringList{"ch1", "f1"};
    QTest::newRow("file outside every checked channel unchecks them")
        << QStringList{"ch2"} << "f1" << QStringList{"table", "actions"} << QStringList{"f1"};
    QTest::newRow("second file while a channel is checked unchecks the channels")
        << QStringList{"ch1", "f1"} << "f2" << QStringList{"table", "actions"} << QStringList{"f1", "f2"};
    QTest::newRow("file of the one checked channel")
        << QStringList{"ch1"} << "f2" << QStringList{} << QStringList{"ch1", "f2"};
    QTest::newRow("no channel checked") << QStringList{"f3"} << "f1" << QStringList{} << QStringList{"f1", "f3"};
}

void TestCheckReactions::binCheck()
{
    QFETCH(QStringList, preset);
    QFETCH(QString, file);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedChecked);
    presetChecked(m_manager->model(), preset);
    item(file)->setCheckState(Qt::Checked);
    // No event loop has run yet, so the rebuild is not in the log; the running timer below stands
    // for it.
    QCOMPARE(m_log, expectedLog);
    QCOMPARE(checkedFilesAndChannels(), expectedChecked);
    QVERIFY(m_reactions->plotRebuildTimer()->isActive());
    QCOMPARE(m_reactions->plotRebuildTimer()->interval(), 150);
    QVERIFY(m_reactions->plotRebuildTimer()->isSingleShot());
}

// The four changes come without a return to the event loop, so the timer cannot fire between them.
// No channel is checked, so neither table nor actions appear in the log.
void TestCheckReactions::burstOfFileChecksGivesOneRebuild()
{
    item(QStringLiteral("f1"))->setCheckState(Qt::Checked);
    item(QStringLiteral("f3"))->setCheckState(Qt::Checked);
    item(QStringLiteral("f2"))->setCheckState(Qt::Checked);
    item(QStringLiteral("f3"))->setCheckState(Qt::Unchecked);
    QTRY_VERIFY(!m_reactions->plotRebuildTimer()->isActive());
    QCOMPARE(m_log, (QStringList{"rebuild (flagged)", "plot actions"}));
}

// The click made during the rebuild keeps its check on f3 but starts no timer, so no second
// rebuild follows.
void TestCheckReactions::checksDuringRebuildAreIgnored()
{
    m_duringRebuild = [this]() {
        // The loading progress dialog processes events: a click lands here.
        item(QStringLiteral("f3"))->setCheckState(Qt::Checked);
    };
    item(QStringLiteral("f1"))->setCheckState(Qt::Checked);
    // Waits for the log, because a single-shot timer is already inactive when its handler begins.
    QTRY_COMPARE(m_log.count(QStringLiteral("rebuild (flagged)")), 1);
    QVERIFY(!m_reactions->plotRebuildTimer()->isActive());
    QCOMPARE(item(QStringLiteral("f3"))->checkState(), Qt::Checked);
    QCOMPARE(m_log, (QStringList{"rebuild (flagged)", "plot actions"}));
}

// The timer fires twice while the gate is taken, and both requests end up under the one name "plot
// rebuild", so a single run follows. end() performs it before returning, as the log is compared
// with no event loop in between, and the gate is free afterwards.
void TestCheckReactions::rebuildWaitsForTheRunningOperation()
{
    OperationGate gate;
    m_reactions->setOperationGate(&gate);
    QVERIFY(gate.tryBegin(QStringLiteral("receive measurement data")));
    item(QStringLiteral("f1"))->setCheckState(Qt::Checked);
    // The operation pumps events while it runs; the timer fires meanwhile.
    QTRY_VERIFY(!m_reactions->plotRebuildTimer()->isActive());
    item(QStringLiteral("f1"))->setCheckState(Qt::Unchecked);
    item(QStringLiteral("f1"))->setCheckState(Qt::Checked);
    QTRY_VERIFY(!m_reactions->plotRebuildTimer()->isActive());
    QVERIFY(m_log.isEmpty());
    QVERIFY(gate.hasDeferred(QStringLiteral("plot rebuild")));
    gate.end();
    QCOMPARE(m_log, (QStringList{"rebuild (flagged)", "plot actions"}));
    QVERIFY(!gate.isBusy());
}

// The rebuild takes the gate under its own name. Work queued from inside it runs after the plot
// actions are updated too, so a reload cannot replace the tree halfway through.
void TestCheckReactions::rebuildHoldsTheGate()
{
    OperationGate gate;
    m_reactions->setOperationGate(&gate);
    QStringList during;
    m_duringRebuild = [&]() {
        during << gate.currentOperation();
        // A reload asked for by the rebuild's own event pumping waits for its end.
        gate.runAfter(QStringLiteral("tree reload"), [this]() { m_log << QStringLiteral("reload"); });
    };
    item(QStringLiteral("f1"))->setCheckState(Qt::Checked);
    QTRY_COMPARE(m_log.size(), 3);
    QCOMPARE(during, QStringList{QStringLiteral("plot rebuild")});
    QCOMPARE(m_log, (QStringList{"rebuild (flagged)", "plot actions", "reload"}));
    QVERIFY(!gate.isBusy());
}

// The project reaches the collapse hook as its folder key: "/t/Beta" arrives as "/t/beta". Plot
// and table are cleared before the action states are brought up to date.
void TestCheckReactions::projectSwitchClearsPlotAndTable()
{
    item(QStringLiteral("B"))->setCheckState(Qt::Checked);
    QCOMPARE(m_log, (QStringList{"collapse /t/beta", "clear plot and table", "actions", "plot actions"}));
}

void TestCheckReactions::selectReceivedMeasurementBins_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("checkChannels");
    QTest::addColumn<QStringList>("expectedChecked");
    // Two files together with their channel is a state that single clicks do not leave, as
    // binCheck_data() shows; here it is set directly.
    QTest::newRow("one folder with its channel") << QStringList{"f1", "f2"} << true << QStringList{"ch1", "f1", "f2"};
    QTest::newRow("one folder, channels not asked") << QStringList{"f1"} << false << QStringList{"f1"};
    QTest::newRow("two folders: no channel") << QStringList{"f1", "f3"} << true << QStringList{"f1", "f3"};
}

void TestCheckReactions::selectReceivedMeasurementBins()
{
    QFETCH(QStringList, files);
    QFETCH(bool, checkChannels);
    QFETCH(QStringList, expectedChecked);
    // These checks must give way to the received files. In the last data row f3 is itself among
    // them and so ends up checked.
    presetChecked(m_manager->model(), {"ch2", "f3"});
    QStringList paths;
    for (const QString &text : files)
        paths << bin(text).toUpper(); // compared in folder-key form
    QSignalSpy bins(m_manager, &ProjectTreeManager::binCheckChanged);
    m_reactions->selectReceivedMeasurementBins(paths, checkChannels);
    QCOMPARE(checkedFilesAndChannels(), expectedChecked);
    // The plain "rebuild" shows that the hook is called at once and without the rebuild flag, not
    // through the timer.
    QCOMPARE(m_log, (QStringList{"table", "rebuild", "actions"}));
    // The checks are set without the manager's file signal, so the rules for single file checks
    // cannot undo them.
    QCOMPARE(bins.size(), 0);
    m_log.clear();
    // An empty list changes nothing: it does not even refresh the table.
    m_reactions->selectReceivedMeasurementBins({}, true);
    QVERIFY(m_log.isEmpty());
}

// An empty path, an unknown folder and a path not in key form each return false and leave checks
// and log untouched.
void TestCheckReactions::restoreCheckedChannelByFolder()
{
    QVERIFY(!m_reactions->restoreCheckedChannelByFolder(QString()));
    QVERIFY(!m_reactions->restoreCheckedChannelByFolder(QStringLiteral("/t/alpha/none")));
    // Not in folder-key form: no folder item matches.
    QVERIFY(!m_reactions->restoreCheckedChannelByFolder(QStringLiteral("/t/Alpha/1 (Hall)/Channel 2 (Q)")));
    QVERIFY(m_log.isEmpty());
    QVERIFY(checkedFilesAndChannels().isEmpty());

    // A trailing slash on the key is accepted.
    QVERIFY(m_reactions->restoreCheckedChannelByFolder(key(QStringLiteral("ch2")) + QStringLiteral("/")));
    QCOMPARE(checkedFilesAndChannels(), QStringList{"ch2"});
    QCOMPARE(m_view->currentIndex(), item(QStringLiteral("ch2"))->index());
    QVERIFY(m_view->isExpanded(item(QStringLiteral("dev"))->index()));
    // The same three calls as for a click on a channel with no file checked, so the restored check
    // takes the normal path.
    QCOMPARE(m_log, (QStringList{"table", "actions", "clear"}));
}

// The device folder is found from project path, number and name, so "1" and "Hall" lead to "1
// (Hall)". The answer is true when channels were checked.
void TestCheckReactions::checkChannelsForDevice()
{
    presetChecked(m_manager->model(), {"f3"});
    // A device without channels gives false and is not expanded, though its folder exists.
    QVERIFY(!m_reactions->checkChannelsForDevice(QStringLiteral("/t/Alpha"), QStringLiteral("2"), QStringLiteral("Yard")));
    QVERIFY(!m_view->isExpanded(item(QStringLiteral("empty dev"))->index()));
    QVERIFY(!m_reactions->checkChannelsForDevice(QStringLiteral("/t/Alpha"), QStringLiteral("9"), QStringLiteral("None")));
    QVERIFY(m_reactions->checkChannelsForDevice(QStringLiteral("/T/ALPHA"), QStringLiteral("1"), QStringLiteral("Hall")));
    QCOMPARE(checkedFilesAndChannels(), (QStringList{"ch1", "ch2", "f3"}));
    QVERIFY(m_view->isExpanded(item(QStringLiteral("dev"))->index()));
    // Both channels are now checked and f3 has stayed, yet no hook was called: this call changes
    // checks without refreshing, unlike a click.
    QVERIFY(m_log.isEmpty());
}

void TestCheckReactions::checksSetAfterReloadSurviveTheScan()
{
    // Drops the tree made by init(), since this test needs a manager that scans real folders.
    cleanup();
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Plant");
    const QString channel = root + QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
    QVERIFY(QDir().mkpath(channel));
    // Empty files are enough, because the rebuild hook only writes to the log.
    for (const QString name : {"Data - 01-02-2024_10-20-30.bin", "Data - 02-02-2024_10-20-30.bin"}) {
        QFile f(channel + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QJsonArray list = defaultProjectsArray();
    list.append(QJsonObject{{"name", "Plant"}, {"path", root}, {"comment", ""}});
    QVERIFY(ProjectList::write(list));
    // Stored as a folder key; the project is then expected to be checked after loading.
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(root));

    m_manager = new ProjectTreeManager;
    attach();
    // The spy must exist before loading starts so that no signal is missed.
    QSignalSpy finished(m_manager, &ProjectTreeManager::allScansFinished);
    ProjectTreeViewController::bindView(m_view, m_manager);
    m_manager->loadProjectsToTree();
    // wait() succeeds on a signal that arrives while it waits; the size covers one that came
    // earlier.
    QVERIFY(finished.wait(10000) || finished.size() > 0);
    QCOMPARE(m_manager->getCheckedProjectPath(), ProjectPaths::folderKey(root));

    // A workflow reloads and checks the file it wrote; the cached items get the checks,
    // then the scan takes them over.
    finished.clear();
    m_log.clear();
    ProjectTreeViewController::bindView(m_view, m_manager);
    m_manager->loadProjectsToTree();
    // The scan must still be pending here, or the checks would land on finished items and the
    // takeover would go untested. Nothing between the load and the selection may run the event
    // loop.
    QVERIFY(m_manager->pendingScans() > 0);
    const QString wanted = channel + QStringLiteral("/Data - 02-02-2024_10-20-30.bin");
    m_reactions->selectReceivedMeasurementBins({wanted}, true);
    // The checks are remembered until the scan is over; the end of the test expects them to be
    // gone.
    QVERIFY(m_reactions->hasKeptChecks());
    QStandardItem *cached = ProjectTreeQueries::findItemByFolderPath(m_manager->model(), channel);
    QVERIFY(cached);
    QCOMPARE(cached->checkState(), Qt::Checked);

    QVERIFY(finished.wait(10000) || finished.size() > 0);
    // Looked up again because the scan may have replaced the item, which would leave the earlier
    // pointer dangling.
    QStandardItem *fresh = ProjectTreeQueries::findItemByFolderPath(m_manager->model(), channel);
    QVERIFY(fresh);
    QCOMPARE(fresh->checkState(), Qt::Checked);
    QStringList checkedFiles;
    for (int row = 0; row < fresh->rowCount(); ++row) {
        if (fresh->child(row)->checkState() == Qt::Checked)
            checkedFiles << fresh->child(row)->data(ProjectTreeManager::BinPathRole).toString();
    }
    QCOMPARE(checkedFiles, QStringList{wanted});
    // Refreshed once, for the request: the scan took the cached items over with their checks.
    QCOMPARE(m_log, (QStringList{"table", "rebuild", "actions"}));
    QVERIFY(!m_reactions->hasKeptChecks());
}

MEROVAN_TEST_MAIN(TestCheckReactions)
#include "tst_checkrules_reactions.moc"
