/*
 * Qt Test cases for the context menu of the project tree, run against a real view, a real manager
 * and files on disk. A small project is built anew for each test: its folder is scanned, the scan
 * nodes become model items, and the view shows them. Tests turn an item text into a viewport
 * point, let the menu make a plan for that point, and then run a choice on the plan. Results are
 * read back from item data, the stored colour file, the file system and the count of tree reloads.
 * Dialogs and popups block in their own event loops, so their answers must be prepared before the
 * call that opens them.
 */
#include "appfolders.h"
#include "modalanswerer.h"
#include "operationgate.h"
#include "projecttreecontextmenu.h"
#include "projecttreemanager.h"
#include "treefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include "teststart.h"

using namespace TreeFixture;

class TestTreeContextMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each data row of
    // planAtPoints() too, so no marks or deletions carry over.
    void init();
    void cleanup();

    void planAtPoints_data();
    void planAtPoints();
    void menuEntriesAndChoice();
    void colourChangeColoursTheWholeFolder();
    void colourOfFileWithoutFolderKey();
    void cancelledColourDialogChangesNothing();
    void itemReplacedWhileMenuOpenIsNotUsed();
    void deletionRunsOnlyWhenNoOtherOperationRuns();

private:
    QPoint pointOf(const QString &text) const;

    // Lives as long as the test object; only the project folder inside it is created and removed
    // per test.
    QTemporaryDir m_dir;
    QString m_project;
    // Created in init() and deleted in cleanup(); neither has a parent that would delete it.
    ProjectTreeManager *m_manager = nullptr;
    QTreeView *m_view = nullptr;
    int m_reloads = 0;
};

void TestTreeContextMenu::init()
{
    // The colour map lies outside the temporary project folder, so it has to be removed
    // separately. Two tests take its absence at the end as proof that nothing was stored.
    QFile::remove(AppFolders::dataFile(QStringLiteral("colors.json")));
    m_project = m_dir.path() + QStringLiteral("/Plant");
    // Two files share Channel 1 and one lies alone in Channel 2, so a test can tell a change to
    // one folder from a change to the whole project. The file stamped 01-02-2024_10-20-30 appears
    // in the tree as "Data - 01/02/2024 10:20:30", and "Data - B.bin" as "Data - B".
    for (const QString rel : {"1 (Hall)/Channel 1 (Pump)/Data - 01-02-2024_10-20-30.bin", "1 (Hall)/Channel 1 (Pump)/Data - B.bin",
                              "1 (Hall)/Channel 2 (Tank)/Data - C.bin"}) {
        QDir().mkpath(QFileInfo(m_project + "/" + rel).absolutePath());
        QFile file(m_project + "/" + rel);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_manager = new ProjectTreeManager;
    QStandardItem *project = TreeFixture::project(QStringLiteral("Plant"), m_project);
    // The empty third argument is the colour map, so this scan starts without stored colours.
    const ProjectScanOutput scan = ProjectTreeManager::scanProject(
        m_project, {ProjectPaths::folderKey(m_project)}, {}, std::make_shared<std::atomic_bool>(false), nullptr, nullptr);
    for (const ScanNode &node : scan.nodes)
        project->appendRow(ProjectTreeManager::materializeNode(node));
    m_manager->model()->appendRow(project);
    // A project with an empty folder key, for which no menu may appear.
    m_manager->model()->appendRow(TreeFixture::project(QStringLiteral("Keyless"), QString()));
    // Connected after the rows are in place but before the check state is set, so the manager
    // handles that change as it would handle a click.
    connect(m_manager->model(), &QStandardItemModel::itemChanged, m_manager, &ProjectTreeManager::onItemChanged);
    project->setCheckState(Qt::Checked);

    m_view = new QTreeView;
    m_view->setModel(m_manager->model());
    // A row inside a collapsed parent has no visual rectangle, so pointOf() needs the whole tree
    // expanded.
    m_view->expandAll();
    m_view->resize(400, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_reloads = 0;
}

void TestTreeContextMenu::cleanup()
{
    // The view goes first because it displays the manager's model.
    delete m_view;
    delete m_manager;
    // Deleting null does nothing, so a cleanup after an init() that stopped before creating new
    // objects stays harmless.
    m_view = nullptr;
    m_manager = nullptr;
    QDir(m_project).removeRecursively();
}

// Gives viewport coordinates. An unknown text yields the point (0, 0), which lies on the first row
// rather than in empty space, so texts must match the tree exactly.
QPoint TestTreeContextMenu::pointOf(const QString &text) const
{
    if (text.isEmpty())
        return QPoint(5, m_view->viewport()->height() - 5); // empty space below the items
    QStandardItem *item = find(m_manager->model(), text);
    return item ? m_view->visualRect(item->index()).center() : QPoint();
}

void TestTreeContextMenu::planAtPoints_data()
{
    // Input: the text to point at, where an empty one means the space below the items, and the
    // texts to mark. Expected: whether a menu appears, whether the point is on a measurement file,
    // and whether there are marked targets to delete.
    QTest::addColumn<QString>("at");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("deleteMarked");

    QTest::newRow("empty space") << QString() << QStringList{} << false << false << false;
    QTest::newRow("project without key") << "Keyless" << QStringList{} << false << false << false;
    QTest::newRow("measurement file, nothing marked")
        << "Data - 01/02/2024 10:20:30" << QStringList{} << true << true << false;
    // The marked file lies below the clicked folder. The next row marks a channel folder instead,
    // which must give targets as well.
    QTest::newRow("channel folder, a file marked") << "Channel 1 (Pump)" << QStringList{"Data - B"} << true << false << true;
    QTest::newRow("device folder, a channel marked") << "1 (Hall)" << QStringList{"Channel 2 (Tank)"} << true << false << true;
    QTest::newRow("project") << "Plant" << QStringList{} << true << false << false;
}

void TestTreeContextMenu::planAtPoints()
{
    QFETCH(QString, at);
    QFETCH(QStringList, marked);
    QFETCH(bool, shown);
    QFETCH(bool, colour);
    QFETCH(bool, deleteMarked);
    presetChecked(m_manager->model(), marked);
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, {});
    const auto plan = menu.plan(pointOf(at));
    QCOMPARE(plan.shown, shown);
    QCOMPARE(plan.isMeasurementFile, colour);
    QCOMPARE(!plan.targets.isEmpty(), deleteMarked);
    // Whichever level was clicked, the plan must carry the key of the project at the top.
    if (shown)
        QCOMPARE(plan.projectKey, ProjectPaths::folderKey(m_project));
}

void TestTreeContextMenu::menuEntriesAndChoice()
{
    TreeDeletionHooks hooks;
    hooks.reloadTree = [this]() { ++m_reloads; };
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, hooks);

    QStringList entries;
    QTimer poll;
    poll.setInterval(10);
    // exec() blocks until the popup closes, so the popup can only be read and operated from a
    // timer that fires inside its event loop.
    connect(&poll, &QTimer::timeout, this, [&]() {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        // Stopped before the key press, as another tick would add the entries a second time.
        poll.stop();
        QAction *all = nullptr;
        for (QAction *action : popup->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-")
                                              : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
            if (action->text() == QLatin1String("Delete all measurement"))
                all = action;
        }
        // Return triggers the active action, so the wanted entry is made active first.
        popup->setActiveAction(all);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    poll.start();

    // Choosing "Delete all measurement" asks first; "No" leaves everything.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("No"));
    menu.exec(pointOf(QStringLiteral("Data - B")));
    QCOMPARE(entries, (QStringList{"Change color...", "Delete marked measurement (off)", "-", "Delete all measurement"}));
    // The answerer records the dialog title, a line break and then the text.
    QCOMPARE(answerer.seen(), QStringList{"Delete all\nDelete ALL measurements in project?\n\n" + ProjectPaths::folderKey(m_project)});
    QCOMPARE(m_reloads, 0);
    QVERIFY(QFileInfo::exists(m_project + "/1 (Hall)/Channel 1 (Pump)/Data - B.bin"));
}

void TestTreeContextMenu::colourChangeColoursTheWholeFolder()
{
    presetChecked(m_manager->model(), {"Data - B"});
    QSignalSpy binChecks(m_manager, &ProjectTreeManager::binCheckChanged);
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, {});
    QColor offered;
    // Stands in for the colour dialog and keeps the colour it was offered, which must be the
    // file's present one.
    menu.setColorPicker([&](const QColor &current, QWidget *) {
        offered = current;
        return QColor(QStringLiteral("#123456"));
    });
    QStandardItem *file = find(m_manager->model(), QStringLiteral("Data - B"));
    const QColor before = file->data(ProjectTreeManager::ColorRole).value<QColor>();
    // Data - C lies in the other channel and serves as the control: its colour must stay as it
    // was.
    const QColor tank = find(m_manager->model(), QStringLiteral("Data - C"))->data(ProjectTreeManager::ColorRole).value<QColor>();
    menu.run(menu.plan(pointOf(QStringLiteral("Data - B"))), ProjectTreeContextMenu::Choice::ChangeColor);

    QCOMPARE(offered, before);
    QStandardItem *channel = file->parent();
    for (int row = 0; row < channel->rowCount(); ++row)
        QCOMPARE(channel->child(row)->data(ProjectTreeManager::ColorRole).value<QColor>(), QColor("#123456"));
    QCOMPARE(find(m_manager->model(), QStringLiteral("Data - C"))->data(ProjectTreeManager::ColorRole).value<QColor>(), tank);
    // Each coloured item reaches the check rules, which report its check state again.
    QCOMPARE(binChecks.size(), 2);
    // A set, since the order of the reports does not matter. The count is compared beforehand
    // because a set would hide duplicates.
    QSet<QString> reported;
    for (const QList<QVariant> &args : std::as_const(binChecks))
        reported << QFileInfo(args.at(0).toString()).fileName() + (args.at(1).toBool() ? " on" : " off");
    QCOMPARE(reported, (QSet<QString>{"Data - B.bin on", "Data - 01-02-2024_10-20-30.bin off"}));

    // The colour is stored once under the folder's key, not per file.
    const QString channelKey = channel->data(ProjectTreeManager::FolderKeyRole).toString();
    QFile stored(AppFolders::dataFile(QStringLiteral("colors.json")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(stored.readAll()).object().value(channelKey).toString(), QStringLiteral("#123456"));

    // A new scan takes the stored colour for every file of the folder.
    const ProjectScanOutput rescan = ProjectTreeManager::scanProject(
        m_project, {ProjectPaths::folderKey(m_project)}, ProjectTreeManager::loadColorMap(),
        std::make_shared<std::atomic_bool>(false), nullptr, nullptr);
    // First device, first channel; the path comparison below confirms that this is the pump
    // folder.
    const ScanNode &pump = rescan.nodes.first().children.first();
    QCOMPARE(pump.path, channelKey);
    QCOMPARE(pump.children.size(), 2);
    for (const ScanNode &node : pump.children)
        QCOMPARE(node.color, QColor("#123456"));
}

// Without a parent folder the colour is stored under the file's own path in lower case:
// "/Somewhere/Loose.BIN" becomes "/somewhere/loose.bin". View and manager are null here, so
// changeColor() must manage without them for such an item.
void TestTreeContextMenu::colourOfFileWithoutFolderKey()
{
    QStandardItemModel model;
    QStandardItem *loose = file(QStringLiteral("loose"), QStringLiteral("/Somewhere/Loose.BIN"));
    model.appendRow(loose);
    ProjectTreeContextMenu menu(nullptr, nullptr, nullptr, {});
    menu.setColorPicker([](const QColor &, QWidget *) { return QColor(Qt::green); });
    QVERIFY(menu.changeColor(loose));
    QCOMPARE(loose->data(ProjectTreeManager::ColorRole).value<QColor>(), QColor(Qt::green));
    QCOMPARE(ProjectTreeManager::loadColorMap().value(QStringLiteral("/somewhere/loose.bin")), QColor(Qt::green));
}

void TestTreeContextMenu::cancelledColourDialogChangesNothing()
{
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, {});
    QStandardItem *file = find(m_manager->model(), QStringLiteral("Data - B"));
    const QColor before = file->data(ProjectTreeManager::ColorRole).value<QColor>();
    ModalAnswerer answerer;
    // No colour picker is set in this test, so the real dialog opens and has to be cancelled.
    answerer.answer(QStringLiteral("Cancel"));
    QVERIFY(!menu.changeColor(file));
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Select color")});
    QCOMPARE(file->data(ProjectTreeManager::ColorRole).value<QColor>(), before);
    QVERIFY(!QFileInfo::exists(AppFolders::dataFile(QStringLiteral("colors.json"))));
}

void TestTreeContextMenu::itemReplacedWhileMenuOpenIsNotUsed()
{
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, {});
    bool asked = false;
    menu.setColorPicker([&asked](const QColor &, QWidget *) {
        asked = true;
        return QColor(Qt::blue);
    });
    const auto plan = menu.plan(pointOf(QStringLiteral("Data - B")));
    QVERIFY(plan.isMeasurementFile);
    // A scan result replaces the project's children, as it may while the menu is open.
    QStandardItem *project = m_manager->model()->item(0);
    // This destroys the item the plan was made for, so run() has to notice that it is gone before
    // it asks for a colour.
    project->removeRows(0, project->rowCount());
    menu.run(plan, ProjectTreeContextMenu::Choice::ChangeColor);
    QVERIFY(!asked);
    QVERIFY(!QFileInfo::exists(AppFolders::dataFile(QStringLiteral("colors.json"))));
}


void TestTreeContextMenu::deletionRunsOnlyWhenNoOtherOperationRuns()
{
    OperationGate gate;
    QString heldBy;
    TreeDeletionHooks hooks;
    hooks.reloadTree = [&]() {
        // Read from inside the reload hook, which shows who holds the gate in the middle of the
        // deletion rather than after it.
        heldBy = gate.currentOperation();
        ++m_reloads;
    };
    ProjectTreeContextMenu menu(m_view, m_view, m_manager, hooks);
    menu.setOperationGate(&gate);
    const QString file = m_project + "/1 (Hall)/Channel 1 (Pump)/Data - B.bin";

    // Another operation runs (and pumps events): the choice does nothing, not even ask.
    QVERIFY(gate.tryBegin(QStringLiteral("receive measurement data")));
    // No answerer exists yet, so a question asked here would leave the test waiting.
    menu.run(menu.plan(pointOf(QStringLiteral("Data - B"))), ProjectTreeContextMenu::Choice::DeleteAll);
    QCOMPARE(m_reloads, 0);
    QVERIFY(QFileInfo::exists(file));
    // A refused run must leave the gate with its holder, not release what it never took.
    QCOMPARE(gate.currentOperation(), QStringLiteral("receive measurement data"));
    gate.end();

    // Free: the run asks, deletes and holds the gate while it runs.
    ModalAnswerer answerer;
    // Two dialogs are expected, the question and then one closed with OK; pending() at 0 shows
    // that both came up.
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    menu.run(menu.plan(pointOf(QStringLiteral("Data - B"))), ProjectTreeContextMenu::Choice::DeleteAll);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(m_reloads, 1);
    QCOMPARE(heldBy, QStringLiteral("delete measurements"));
    QVERIFY(!gate.isBusy());
}

// The class with Q_OBJECT is defined in this source file, so its moc output is included at the
// end, after the definition it needs.
MEROVAN_TEST_MAIN(TestTreeContextMenu)
#include "tst_treedeletion_contextmenu.moc"
