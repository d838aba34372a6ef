/*
 * Tests the questions asked of the project tree: which measurement files and channel folders are
 * checked, which project or item a path belongs to, and how a folder is really spelled. init()
 * builds two projects as items in a new manager, and the tests then set checks, create files where
 * disk content matters, and compare answers. Many tests put the same question to the manager and
 * to ProjectTreeQueries, because the two differ on purpose in scope, repeats and path form. Checks
 * set through checkProject() reach the manager by a signal, while presetChecked() sets them
 * silently, so the project has to be checked first.
 */
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "treefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include "teststart.h"

using namespace TreeFixture;

// Qt Test runs init() and cleanup() around each test function, and around each row of a
// data-driven one, so a test may change the tree and the folder freely.
class TestTreeQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noCheckedProjectScopes();
    void checkedProjectScopes();
    void formsAndDuplicates();
    void oneWalkGivesBothLists_data();
    void oneWalkGivesBothLists();
    void singleCheckedChannelFolder_data();
    void singleCheckedChannelFolder();
    void markedFilesFromChecksAndChannelFolders();
    void markedFilesSkipMissingChannelFolder();
    void projectRootForPath_data();
    void projectRootForPath();
    void findItemByFolderPath_data();
    void findItemByFolderPath();
    void realFolderPathOfMixedCaseFolder();
    void realFolderPathIsNeverACaseVariant();
    void otherModelsGiveEmptyAnswers();
    void binFileWalkMatchesTheList_data();
    void binFileWalkMatchesTheList();

private:
    void checkProject(const QString &text);
    QStandardItemModel *model() const { return m_manager->model(); }

    // Has no parent object; created in init() and deleted in cleanup().
    ProjectTreeManager *m_manager = nullptr;
    // Lives as long as the test object. cleanup() empties it instead of making a new one, so the
    // path stays the same from test to test.
    QTemporaryDir m_dir;
    QString m_root;
};

void TestTreeQueries::init()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
    m_manager = new ProjectTreeManager;
    const QString a = m_root + QStringLiteral("/Alpha");
    const QString aKey = ProjectPaths::folderKey(a);

    QStandardItem *pa = project(QStringLiteral("A"), a);
    QStandardItem *dev = add(pa, folder(QStringLiteral("devA"), a + QStringLiteral("/1 (Hall)"), false));
    // The last argument of folder() tells a channel (true) from a device or other plain folder
    // (false).
    QStandardItem *ch1 = add(dev, folder(QStringLiteral("chA1"), a + QStringLiteral("/1 (Hall)/Channel 1 (Pump)"), true));
    add(ch1, file(QStringLiteral("a1"), a + QStringLiteral("/1 (Hall)/Channel 1 (Pump)/Data - 1.bin")));
    // The capital extension is deliberate: the lists expected below include this file, so the
    // extension has to be matched without regard to case.
    add(ch1, file(QStringLiteral("a2"), a + QStringLiteral("/1 (Hall)/Channel 1 (Pump)/Data - 2.BIN")));
    QStandardItem *ch2 = add(dev, folder(QStringLiteral("chA2"), a + QStringLiteral("/1 (Hall)/Channel 2 (Tank)"), true));
    add(ch2, file(QStringLiteral("a3"), a + QStringLiteral("/1 (Hall)/Channel 2 (Tank)/data - 3.bin")));
    // A second item with the same path. It shows which answers drop repeats and which keep one
    // entry for each item.
    add(ch2, file(QStringLiteral("a3 again"), a + QStringLiteral("/1 (Hall)/Channel 2 (Tank)/data - 3.bin")));
    // A channel item whose stored key kept capitals and an unclean form.
    QStandardItem *odd = add(dev, folder(QStringLiteral("chOdd"), a + QStringLiteral("/1 (Hall)/Channel 9 (Odd)"), true));
    // The doubled slash and the capitals make this stored text differ from what
    // ProjectPaths::folderKey() returns for the same folder; formsAndDuplicates() depends on that
    // difference.
    odd->setData(a + QStringLiteral("/1 (Hall)//Channel 9 (Odd)"), ProjectTreeManager::FolderKeyRole);
    // A measurement file directly under the project, with no channel above it, so file searches
    // may not rely on a channel parent.
    add(pa, file(QStringLiteral("atop"), a + QStringLiteral("/Loose.bin")));
    auto *notes = add(pa, new QStandardItem(QStringLiteral("notes")));
    notes->setCheckable(true);
    // The file role holds a path that does not end in .bin. Having the role is therefore not
    // enough to count as a measurement file.
    notes->setData(a + QStringLiteral("/notes.txt"), ProjectTreeManager::BinPathRole);
    model()->appendRow(pa);
    Q_UNUSED(aKey);

    const QString b = m_root + QStringLiteral("/Beta");
    QStandardItem *pb = project(QStringLiteral("B"), b);
    // This channel hangs directly under its project, without a device level, so the tree depth
    // differs from that of A.
    QStandardItem *chB = add(pb, folder(QStringLiteral("chB1"), b + QStringLiteral("/Channel 1 (Well)"), true));
    add(chB, file(QStringLiteral("b1"), b + QStringLiteral("/Channel 1 (Well)/Data - 4.bin")));
    model()->appendRow(pb);

    // Connected only after both projects are in the model, so building the tree does not run
    // onItemChanged(). From here on a setCheckState() call reaches the manager as a user's click
    // would.
    connect(model(), &QStandardItemModel::itemChanged, m_manager, &ProjectTreeManager::onItemChanged);
}

void TestTreeQueries::cleanup()
{
    delete m_manager;
    m_manager = nullptr;
    // removeRecursively() also deletes the root folder itself, so it has to be made again for the
    // next test.
    QDir(m_root).removeRecursively();
    QDir().mkpath(m_root);
}

// Checks a project through the signal, so that the manager records it as the checked project. The
// comparison confirms that it did, and that what it records is the item's stored folder key.
void TestTreeQueries::checkProject(const QString &text)
{
    find(model(), text)->setCheckState(Qt::Checked);
    QCOMPARE(m_manager->getCheckedProjectPath(), find(model(), text)->data(ProjectTreeManager::FolderKeyRole).toString());
}

void TestTreeQueries::noCheckedProjectScopes()
{
    presetChecked(model(), {"a1", "chA2", "b1", "chB1"});
    // Without a checked project the manager answers with nothing, although four items are checked.
    // The query functions below take the same state as "search the whole tree".
    QVERIFY(m_manager->getCheckedBinFiles().isEmpty());
    QVERIFY(m_manager->getCheckedChannels().isEmpty());

    const QString a1 = find(model(), "a1")->data(Qt::UserRole).toString();
    const QString b1 = find(model(), "b1")->data(Qt::UserRole).toString();
    // Results come in tree order: a1 from the first project, then b1 from the second.
    QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath()), (QStringList{a1, b1}));
    QCOMPARE(ProjectTreeQueries::checkedChannelFolders(model(), QString()),
             (QStringList{ProjectPaths::folderKey(m_root + "/Alpha/1 (Hall)/Channel 2 (Tank)"),
                          ProjectPaths::folderKey(m_root + "/Beta/Channel 1 (Well)")}));
    // chA2 and chB1, one from each project.
    QCOMPARE(ProjectTreeQueries::checkedChannelCount(model()), 2);
    // A checked project that no item carries falls back to the whole tree as well.
    QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), "/nowhere").size(), 2);
}

void TestTreeQueries::checkedProjectScopes()
{
    checkProject("A");
    // Checks left in B (set silently) are outside the scope of the checked project.
    presetChecked(model(), {"a1", "a2", "chA1", "atop", "notes", "b1", "chB1"});

    const QString base = m_root + "/Alpha";
    // Of the seven checks three files remain: notes is no .bin file, b1 lies in the other project,
    // and chA1 and chB1 are channels. Loose.bin comes last because its item follows the device
    // folder.
    QCOMPARE(m_manager->getCheckedBinFiles(),
             (QStringList{base + "/1 (Hall)/Channel 1 (Pump)/Data - 1.bin", base + "/1 (Hall)/Channel 1 (Pump)/Data - 2.BIN",
                          base + "/Loose.bin"}));
    QCOMPARE(m_manager->getCheckedChannels(), QStringList{ProjectPaths::folderKey(base + "/1 (Hall)/Channel 1 (Pump)")});
    // The project is found from an upper-case path too, so it is compared by folder key and not as
    // plain text.
    QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath().toUpper()),
             m_manager->getCheckedBinFiles());
    QCOMPARE(ProjectTreeQueries::checkedChannelFolders(model(), m_manager->getCheckedProjectPath()),
             m_manager->getCheckedChannels());
    // The count looks at the whole model.
    QCOMPARE(ProjectTreeQueries::checkedChannelCount(model()), 2);

    QStringList all = m_manager->getAllBinFiles();
    // Six items carry a .bin path, but a3 and "a3 again" share one, which leaves five: a1, a2, a3,
    // atop and b1. Neither the checks nor the checked project limit this list.
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.first(), base + "/1 (Hall)/Channel 1 (Pump)/Data - 1.bin");
    QCOMPARE(all.last(), m_root + "/Beta/Channel 1 (Well)/Data - 4.bin");
}

void TestTreeQueries::formsAndDuplicates()
{
    checkProject("A");
    presetChecked(model(), {"a3", "a3 again", "chOdd", "chA2"});
    const QString a3 = find(model(), "a3")->data(Qt::UserRole).toString();
    QCOMPARE(m_manager->getCheckedBinFiles(), QStringList{a3});
    // The manager lists a path once, the query once for each checked item. A caller that needs
    // distinct files must remove the repeats itself.
    QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath()), (QStringList{a3, a3}));

    const QString oddStored = find(model(), "chOdd")->data(ProjectTreeManager::FolderKeyRole).toString();
    const QString tank = ProjectPaths::folderKey(m_root + "/Alpha/1 (Hall)/Channel 2 (Tank)");
    // The manager hands back the key as the item stores it, while the query below returns it in
    // the form of folderKey(). The two texts differ for chOdd, so they cannot be compared as plain
    // strings.
    QCOMPARE(m_manager->getCheckedChannels(), (QStringList{tank, oddStored}));
    QCOMPARE(ProjectTreeQueries::checkedChannelFolders(model(), m_manager->getCheckedProjectPath()),
             (QStringList{tank, ProjectPaths::folderKey(m_root + "/Alpha/1 (Hall)/Channel 9 (Odd)")}));
}

// The first three rows repeat the checks of the tests above; the last has every check outside the
// checked project, so both lists must come out empty.
void TestTreeQueries::oneWalkGivesBothLists_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("no checked project") << QString() << QStringList{"a1", "chA2", "b1", "chB1"};
    QTest::newRow("checks inside and outside") << "A" << QStringList{"a1", "a2", "chA1", "atop", "notes", "b1", "chB1"};
    QTest::newRow("forms and repeats") << "A" << QStringList{"a3", "a3 again", "chOdd", "chA2"};
    QTest::newRow("nothing checked inside") << "B" << QStringList{"a1", "chA1"};
}

void TestTreeQueries::oneWalkGivesBothLists()
{
    QFETCH(QString, project);
    QFETCH(QStringList, checked);
    // The project goes first: checking it runs the manager's own handling, and the silent checks
    // are then set on top of the result.
    if (!project.isEmpty())
        checkProject(project);
    presetChecked(model(), checked);
    // Starts with an entry in each list, so the comparisons fail if the call appends to the lists
    // instead of replacing their content.
    QStringList files{"left over"};
    QStringList channels{"left over"};
    m_manager->getCheckedBinFilesAndChannels(&files, &channels);
    QCOMPARE(files, m_manager->getCheckedBinFiles());
    QCOMPARE(channels, m_manager->getCheckedChannels());
    const QStringList paths = ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath());

    // Read once: the same answers from one walk, also the window's list of checked files.
    {
        const ProjectTreeManager::ChecksReadOnce once(m_manager);
        // A second reader inside the first: while both exist the answers must be the same as
        // without them.
        const ProjectTreeManager::ChecksReadOnce nested(m_manager);
        QStringList onceFiles, onceChannels;
        m_manager->getCheckedBinFilesAndChannels(&onceFiles, &onceChannels);
        QCOMPARE(onceFiles, files);
        QCOMPARE(onceChannels, channels);
        QCOMPARE(m_manager->getCheckedChannels(), channels);
        QCOMPARE(m_manager->getCheckedBinFiles(), files);
        // With the manager as third argument the query may use the manager's walk, and it must
        // still keep repeated paths as the plain call does.
        QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath(), m_manager), paths);
    }
    // The walk ends with the last of them: a check after it is seen, also by the next one after
    // a walk of its own.
    QCOMPARE(m_manager->getCheckedBinFiles(), files);
    QStandardItem *a2 = find(model(), "a2");
    // Flips the state instead of setting it, so that every row sees a real change: a2 is checked
    // in the "inside and outside" row and unchecked in the others.
    a2->setCheckState(a2->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    // Read without the manager, so this list comes from the model itself and shows whether the
    // next reader starts from the new state.
    const QStringList after = ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath());
    const ProjectTreeManager::ChecksReadOnce once(m_manager);
    QCOMPARE(ProjectTreeQueries::checkedBinPaths(model(), m_manager->getCheckedProjectPath(), m_manager), after);
    // a2 belongs to project A, so the manager's list changes only when A is the checked project.
    // In the other rows it lies outside the scope.
    if (project == "A")
        QVERIFY(m_manager->getCheckedBinFiles() != files);
}

void TestTreeQueries::singleCheckedChannelFolder_data()
{
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << QString();
    // The answer is the folder with its capitals and a single slash, neither the key as stored nor
    // its folded form.
    QTest::newRow("one") << QStringList{"chOdd"} << QString(m_root + "/Alpha/1 (Hall)/Channel 9 (Odd)");
    // Only exactly one checked channel gives a folder; with two there is no single answer, so the
    // result is empty, as it is for none.
    QTest::newRow("two") << QStringList{"chA1", "chA2"} << QString();
}

void TestTreeQueries::singleCheckedChannelFolder()
{
    QFETCH(QStringList, checks);
    QFETCH(QString, expected);
    checkProject("A");
    presetChecked(model(), checks);
    QCOMPARE(ProjectTreeQueries::singleCheckedChannelFolder(m_manager), expected);
    // Entries are counted, not distinct folders: the same channel listed twice gives an empty
    // answer too.
    QCOMPARE(ProjectTreeQueries::singleCheckedChannelFolder(QStringList{"/x/channel 1", "/x/channel 1"}), QString());
}

// Makes an empty file and the folders above it. The file is closed when the QFile goes out of
// scope.
static void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A checked channel stands for the .bin files in its folder on disk, a checked file item for its
// own path. Both sources are merged here, and a1 is reached through both but may appear once.
void TestTreeQueries::markedFilesFromChecksAndChannelFolders()
{
    const QString pump = m_root + "/Alpha/1 (Hall)/Channel 1 (Pump)";
    touch(pump + "/Data - 1.bin");
    touch(pump + "/Data - 2.BIN");
    touch(pump + "/data - 0.bin");   // on disk only, no item
    // This and the next two entries must stay out of the result: a hidden file, another extension,
    // and a folder whose name ends in .bin.
    touch(pump + "/.hidden.bin");
    touch(pump + "/Data - 1.vek");
    QDir().mkpath(pump + "/folder.bin");
    touch(m_root + "/Alpha/Loose.bin");

    checkProject("A");
    presetChecked(model(), {"chA1", "a1", "atop"});
    const QStringList marked = ProjectTreeQueries::markedMeasurementBinPaths(m_manager);
    // Each file once, sorted without regard to case; real paths, so they can be opened.
    QCOMPARE(marked, (QStringList{m_root + "/Alpha/1 (Hall)/Channel 1 (Pump)/data - 0.bin",
                                  m_root + "/Alpha/1 (Hall)/Channel 1 (Pump)/Data - 1.bin",
                                  m_root + "/Alpha/1 (Hall)/Channel 1 (Pump)/Data - 2.BIN",
                                  m_root + "/Alpha/Loose.bin"}));
    // A folded key would fail here on a case-sensitive file system, where only the real spelling
    // opens the file.
    for (const QString &path : marked)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

// A channel folder that is gone adds no files and does not stop the others from being listed.
void TestTreeQueries::markedFilesSkipMissingChannelFolder()
{
    checkProject("A");
    presetChecked(model(), {"chA2", "a1"});
    // Neither the folder of chA2 nor the file of a1 exists: the checked file is still listed.
    QCOMPARE(ProjectTreeQueries::markedMeasurementBinPaths(m_manager),
             QStringList{m_root + "/Alpha/1 (Hall)/Channel 1 (Pump)/Data - 1.bin"});
    QVERIFY(ProjectTreeQueries::markedMeasurementBinPaths(nullptr).isEmpty());
}

void TestTreeQueries::projectRootForPath_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Holds one project inside another and two names where one begins with the other, so neither
    // the first match nor a plain text prefix gives the right owner.
    const QStringList nested{"/data/outer", "/data/outer/inner", "/data/b", "/data/bc"};
    QTest::newRow("inner project wins") << nested << "/data/outer/inner/Channel 1/x.bin" << "/data/outer/inner";
    QTest::newRow("outer project") << nested << "/data/outer/dev/x.bin" << "/data/outer";
    QTest::newRow("project folder itself") << nested << "/DATA/Outer/" << "/data/outer";
    // The path cleans to /data/outer/x.bin, so the inner project must not win although its folder
    // appears in the text.
    QTest::newRow("unclean path") << nested << "/data/outer/inner/../x.bin" << "/data/outer";
    QTest::newRow("sibling with longer name") << nested << "/data/bc/x.bin" << "/data/bc";
    // The text "/data/b" begins "/data/bc/x.bin", but the next character is 'c' and not a slash,
    // so the file lies outside the project.
    QTest::newRow("prefix is no folder boundary") << QStringList{"/data/b"} << "/data/bc/x.bin" << QString();
    QTest::newRow("outside every project") << nested << "/elsewhere/x.bin" << QString();
    QTest::newRow("empty path") << nested << QString() << QString();
    // Both keys match equally well; the first in tree order is kept, and it is returned as stored.
    QTest::newRow("equal keys: earlier stays") << QStringList{"/data/b", "/DATA/B"} << "/data/b/x" << "/data/b";
}

void TestTreeQueries::projectRootForPath()
{
    QFETCH(QStringList, projects);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QStandardItemModel tree;
    for (const QString &folder : projects) {
        auto *item = project(folder, folder);
        // Writes the spelling from the row over whatever key the fixture made, so the expected
        // text can be compared literally.
        item->setData(folder, ProjectTreeManager::FolderKeyRole); // as stored
        tree.appendRow(item);
    }
    // An item without a key must be passed over. Its empty key must not match the empty path of
    // one row either.
    tree.appendRow(new QStandardItem(QStringLiteral("no key")));
    QCOMPARE(ProjectTreeQueries::projectRootForPath(&tree, path), expected);
}

void TestTreeQueries::findItemByFolderPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("project") << QString(m_root + "/ALPHA/") << "A";
    QTest::newRow("device folder") << QString(m_root + "/Alpha/1 (Hall)") << "devA";
    QTest::newRow("channel folder") << QString(m_root + "/Beta/./Channel 1 (Well)") << "chB1";
    // An item for this path exists, but it carries the path in the file role and not as a folder
    // key.
    QTest::newRow("file path is no folder") << QString(m_root + "/Alpha/Loose.bin") << QString();
    QTest::newRow("colour text is no folder") << QString("#ffff0000") << QString();
    // Items without a folder key must not be taken as a match for an empty path.
    QTest::newRow("empty") << QString() << QString();
}

void TestTreeQueries::findItemByFolderPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QStandardItem *item = ProjectTreeQueries::findItemByFolderPath(model(), path);
    // A missing item turns into an empty text, which is how the rows say "not found".
    QCOMPARE(item ? item->text() : QString(), expected);
}

void TestTreeQueries::realFolderPathOfMixedCaseFolder()
{
    const QString north = m_root + "/Beta/Site North";
    QVERIFY(QDir().mkpath(north));
    auto *pb = find(model(), "B");
    auto *site = add(pb, folder(QStringLiteral("site"), north, false));
    const QString key = ProjectPaths::folderKey(north);
    QCOMPARE(site->data(ProjectTreeManager::FolderKeyRole).toString(), key);
    // The key has lost the capitals of "Site North", so the real spelling has to come from
    // somewhere else: the item or the disk.
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), key), north);

    // An item of an older tree cache carries only the key; a key without an item has nothing.
    site->setData(key, ProjectTreeManager::RealPathRole);
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), key), north);
    // removeRow() deletes the item, so site must not be used after this line.
    pb->removeRow(site->row());
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), key), north);
    // A null model is accepted, and the disk alone then gives the answer.
    QCOMPARE(ProjectTreeQueries::realFolderPath(nullptr, key), north);
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), ProjectPaths::folderKey(m_root + "/Beta/Site South")),
             QString());
}

// A project whose folder is not made yet, and a folder gone since the scan, beside folders
// whose names differ only in case (a source checkout "merovan" beside the Default project).
void TestTreeQueries::realFolderPathIsNeverACaseVariant()
{
    const QString home = m_root + "/home";
    const QString defaultProject = home + "/Merovan";
    // Only the lower-case folder exists. Its key is the same as that of the project, so a search
    // of the disk by key alone would find the wrong folder.
    QVERIFY(QDir().mkpath(home + "/merovan/Channel 1 (Well)"));
    auto *pd = project(QStringLiteral("Default"), defaultProject);
    model()->appendRow(pd);
    const QString key = ProjectPaths::folderKey(defaultProject);
    // The path in the item wins over the existing folder that differs in case, even though the
    // project's own folder is not there yet.
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), key), defaultProject);

    auto *gone = add(pd, folder(QStringLiteral("gone"), defaultProject + "/Channel 1 (Well)", true));
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), gone->data(ProjectTreeManager::FolderKeyRole).toString()),
             defaultProject + "/Channel 1 (Well)");

    // Once made, the folder itself.
    QVERIFY(QDir().mkpath(defaultProject));
    QCOMPARE(ProjectTreeQueries::realFolderPath(model(), key), defaultProject);
}

void TestTreeQueries::otherModelsGiveEmptyAnswers()
{
    // A list model is no QStandardItemModel and has none of the tree's items. The queries must
    // notice this and answer with empty results, as they do for a null model.
    QStringListModel other(QStringList{"x.bin"});
    QVERIFY(ProjectTreeQueries::checkedBinPaths(&other, QString()).isEmpty());
    QVERIFY(ProjectTreeQueries::checkedChannelFolders(&other, QString()).isEmpty());
    QCOMPARE(ProjectTreeQueries::checkedChannelCount(&other), 0);
    QCOMPARE(ProjectTreeQueries::projectRootForPath(&other, "/x"), QString());
    QVERIFY(!ProjectTreeQueries::findItemByFolderPath(&other, "/x"));
    QVERIFY(!ProjectTreeQueries::findItemByFolderPath(nullptr, "/x"));
}

// Trees as lines "<depth> <kind> <path>": kind p project, f folder, c channel, b measurement
// file, n an item with a path in the file role that is not a measurement file.
void TestTreeQueries::binFileWalkMatchesTheList_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::newRow("empty model") << QStringList{};
    QTest::newRow("projects without files") << QStringList{"0 p /P", "1 f /P/dev", "2 c /P/dev/Channel 1", "0 p /Q"};
    // The second name contains .bin but does not end in it, so it does not count as a measurement
    // file.
    QTest::newRow("only other files") << QStringList{"0 p /P", "1 n /P/notes.txt", "1 n /P/a.bin.txt"};
    QTest::newRow("one deep file") << QStringList{"0 p /P", "1 f /P/dev", "2 c /P/dev/Channel 1", "3 b /P/dev/Channel 1/a.bin"};
    QTest::newRow("files in the second project only")
        << QStringList{"0 p /P", "1 f /P/dev", "0 p /Q", "1 c /Q/Channel 1", "2 b /Q/Channel 1/a.BIN", "2 b /Q/Channel 1/b.bin"};
    // Four visits but two distinct paths, top.bin and a.bin, in that order.
    QTest::newRow("repeats and a project listed twice")
        << QStringList{"0 p /P", "1 b /P/top.bin", "1 c /P/Channel 1", "2 b /P/Channel 1/a.bin", "2 b /P/Channel 1/a.bin",
                       "0 p /P", "1 b /P/top.bin", "1 n /P/x.vek"};
}

void TestTreeQueries::binFileWalkMatchesTheList()
{
    QFETCH(QStringList, tree);
    // Drops the projects from init(), so the tree consists of the row's lines alone.
    model()->clear();
    // The open branch: the entry at position i is the latest item of depth i.
    QList<QStandardItem *> parents;
    for (const QString &line : std::as_const(tree)) {
        const qsizetype depth = line.section(QLatin1Char(' '), 0, 0).toInt();
        const QString kind = line.section(QLatin1Char(' '), 1, 1);
        // Takes everything after the second space, so a path with spaces such as "/P/dev/Channel
        // 1" stays whole.
        const QString path = line.section(QLatin1Char(' '), 2);
        QStandardItem *item = nullptr;
        if (kind == QLatin1String("p"))
            item = project(path, path);
        else if (kind == QLatin1String("f") || kind == QLatin1String("c"))
            item = folder(path, path, kind == QLatin1String("c"));
        else if (kind == QLatin1String("b"))
            item = file(path, path);
        else {
            // The file role with a path that is not a measurement file; both the walk and the list
            // must skip it.
            item = new QStandardItem(path);
            item->setData(path, ProjectTreeManager::BinPathRole);
        }
        // Cuts the branch back to the ancestors of this line: after a line of depth 2 it holds
        // three items, and a following "0 p /Q" leaves none. A line may be at most one level
        // deeper than the one before, otherwise resize() would fill the gap with null parents.
        parents.resize(depth);
        if (depth == 0)
            model()->appendRow(item);
        else
            parents.at(depth - 1)->appendRow(item);
        parents.append(item);
    }

    const QStringList all = m_manager->getAllBinFiles();
    QStringList walked;
    m_manager->forEachBinFile([&walked](const QString &path) {
        walked.append(path);
        return true;
    });
    // The walk reports a path once for each item, the list once in all. removeDuplicates() keeps
    // the first of each, so the order is compared as well.
    walked.removeDuplicates();
    QCOMPARE(walked, all);
    QCOMPARE(m_manager->hasAnyBinFile(), !all.isEmpty());
    // The walk stops where the visitor says so.
    int visits = 0;
    // ++visits < 1 is false on the first call, so the walk has to end after one file, however many
    // there are.
    m_manager->forEachBinFile([&visits](const QString &) { return ++visits < 1; });
    QCOMPARE(visits, all.isEmpty() ? 0 : 1);
}

MEROVAN_TEST_MAIN(TestTreeQueries)
#include "tst_treequeries.moc"
