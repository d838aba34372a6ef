/*
 * Tests the project tree from the folder scan through the model to the view, together with the
 * cache, colour and settings files it keeps. Some slots call the scan directly and compare the
 * returned nodes; others write a project list, let a manager load it and wait for its signals.
 * Scans run on the global thread pool and their results enter the model through the event loop, so
 * a test that waits for the pool without running the loop gets them in one burst. Where the order
 * of events matters, a replaced file source, a pipe in place of the cache file or an operation
 * gate holds one side back.
 */
#include "appfolders.h"
#include "colormap.h"
#include "gsmreaddatabuilder.h"
#include "operationgate.h"
#include "projectlist.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "scanfilesource.h"
#include "scanorder.h"
#include "treecache.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "filestamp.h"
#include "teststart.h"

// A manager with its view and controller, wired as the main window wires them; counts the
// view's refreshes.
struct ViewedTree
{
    ProjectTreeManager manager;
    QTreeView view;
    // Declared after the manager and the view because it is built from the addresses of both;
    // members are destroyed in reverse order, so the controller also goes before them.
    ProjectTreeViewController controller{&view, &manager};
    int refreshes = 0;
    ViewedTree()
    {
        view.resize(300, 400);
        view.show();
        QObject::connect(&manager, &ProjectTreeManager::projectTreeReady, &controller,
                         &ProjectTreeViewController::onProjectTreeReady);
        // The callback keeps this, which stays valid because the QObject members prevent the
        // struct from being copied or moved.
        controller.setUpdateSingleChannelActions([this]() { ++refreshes; });
    }
};

// The project folder layout, built on disk, and scans of it.
class TestProjectScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void channelTexts_data();
    void channelTexts();
    void measurementTexts_data();
    void measurementTexts();
    void stampLikeQDateTime_data();
    void stampLikeQDateTime();
    void hiddenEntriesAndLinksSkipped();
    void treeInMemoryScansLikeDisk();
    void oldCacheTemporariesRemoved();
    void killedSaveLeftoversRemoved();
    void nestedListedProjectShownOnce();
    void depthCut();
    void mixedCaseNamesOnLinux();
    void fileKeysAndTexts_data();
    void fileKeysAndTexts();
    void coloursPerFolder();
    void newChannelTakesTheFarthestColour();
    void nestedProjectCountsItsOwnColours();
    void channelsOfANewDeviceLookApart();
    void naturalOrder_data();
    void naturalOrder();
    void treeInReadingOrder();
    void cancelStopsTheScan();

    void placeholderThenScannedContent();
    void cachedContentShownAtOnce_data();
    void cachedContentShownAtOnce();
    void cachedContentInTheBackground();
    void scannedFolderBeforeTheCache();
    void unchangedTreeLeavesTheCacheFile_data();
    void unchangedTreeLeavesTheCacheFile();
    void scannedFoldersTakeOverCachedOnes_data();
    void scannedFoldersTakeOverCachedOnes();
    void takenOverTextsToldOncePerFolder_data();
    void takenOverTextsToldOncePerFolder();
    void folderThatDoesNotAnswerHoldsUpOnlyItself();
    void emptyProjectFolder();
    void settingsWritten();
    void unknownRememberedKeyChecksDefault();
    void unreadableListFallsBack();
    void preparedRowsServeTheNextLoad_data();
    void preparedRowsServeTheNextLoad();
    void longListsKeepTheirOrder_data();
    void longListsKeepTheirOrder();
    void cappedProgress();
    void reloadDropsOldResults();
    void viewFollowsReload();
    void destroyedWhileScanning();
    void resultsWaitForTheRunningOperation();
    void colourMapWrittenOncePerBurst();
    void coloursOnDiskAfterTheScans_data();
    void coloursOnDiskAfterTheScans();
    void viewRefreshedOncePerBurst();
    void viewRefreshesTheRowsThatChanged();
    void cachedProjectOpensWithTheCachesCount();
    void projectListedManyTimes();

private:
    QString mk(const QString &relative);
    void touch(const QString &relative, const QByteArray &content = QByteArray("x"));
    void writeProjects(const QList<QPair<QString, QString>> &projects); // name, path
    QList<ScanNode> scan(const QString &dir, const QSet<QString> &keys = {});
    // count projects "P<n>", each with one channel folder holding one measurement file.
    QList<QPair<QString, QString>> channelProjects(int count);
    // Channel folder key -> colour ("#rrggbb") of its measurement files, as the tree shows them.
    static QMap<QString, QString> shownColours(const QStandardItemModel *model, const QSet<int> &rows);
    // The colour map file in the same form.
    static QMap<QString, QString> storedColours();
    static QStringList texts(const QList<ScanNode> &nodes);
    static QStringList texts(QStandardItem *item);
    // Every level: text and key (folders) or path (files), indented by depth.
    static QStringList outline(const QList<ScanNode> &nodes, int depth = 0);
    static QStringList outline(const QStandardItem *item, int depth = 0);
    // A cached file in the first channel of the first folder that is gone from p1, and a gone
    // top-level folder at row.
    void addStaleNodes(QList<ScanNode> &cached, int row);

    // The working directory of the test program, which cleanup returns to before the temporary
    // folder is removed.
    QString m_previousDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Cleaned and without a trailing slash, so that m_root + "/name" is letter for letter what a
    // scan reports as a real path.
    QString m_root;
};

// A QSettings made without arguments finds its store by these two names. QtTest runs this slot
// before the first init, which already clears that store.
void TestProjectScan::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

// Gives each test, and each row of a table, an empty folder that is both the working directory and
// the home of application data, so no project list, cache or colour map is carried over.
void TestProjectScan::init()
{
    m_previousDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QDir::cleanPath(m_dir->path());
    QVERIFY(QDir::setCurrent(m_root));
    // On Linux, Qt's standard data location follows this variable. It belongs to the whole process
    // and keeps its value until the next init points it to a new folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root + QStringLiteral("/xdg-data")));
    // Both stores are emptied, since the project remembered in one test would otherwise decide
    // which project is checked in the next. settingsWritten shows what goes into each of them.
    QSettings().clear();
    QSettings(QStringLiteral("Talvenco"), QStringLiteral("Merovan")).clear();
}

// The order matters: the process leaves the folder first, then tasks still running on the pool are
// waited for, and only then is the folder deleted under their paths.
void TestProjectScan::cleanup()
{
    QDir::setCurrent(m_previousDir);
    QThreadPool::globalInstance()->waitForDone();
    m_dir.reset();
}

// Makes the folder with its missing parents and returns the absolute path, so a call can be used
// directly as the start of a file name.
QString TestProjectScan::mk(const QString &relative)
{
    const QString path = m_root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

// Creates the missing parent folders as well, so tests name a file deep in a tree without calling
// mk first. An existing file is overwritten; closing is left to the QFile's destructor.
void TestProjectScan::touch(const QString &relative, const QByteArray &content)
{
    const QString path = m_root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed check in a helper returns from the helper alone: the test is marked as failed, but
    // its body goes on after the call.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Writes the list file that the manager loads, replacing an earlier one. Called between two loads,
// it plays the part of a user changing the list.
void TestProjectScan::writeProjects(const QList<QPair<QString, QString>> &projects)
{
    QJsonArray list;
    for (const auto &p : projects)
        list.append(QJsonObject{{"name", p.first}, {"path", p.second}, {"comment", ""}});
    // QFile creates files but no folders, so the data folder has to exist before the list is
    // opened for writing.
    AppFolders::ensureDataFolder();
    QFile f(projectsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}

// Scans one folder on the calling thread, with no stored colours, a cancel flag that is never set
// and no callbacks. New colours, seen file keys and the count are dropped; tests that need them
// call scanChildren themselves. The keys are those of listed projects, which the scan leaves out
// when it meets them below dir.
QList<ScanNode> TestProjectScan::scan(const QString &dir, const QSet<QString> &keys)
{
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    return ProjectTreeManager::scanChildren(dir, keys, {}, newColors, seen, 0,
                                            std::make_shared<std::atomic_bool>(false), processed, {}, {});
}

// The first project is listed as "Default" although its folder is P0. Each project has exactly one
// channel folder with a file, so it adds exactly one entry to the colour map, and tests can count
// colours by counting projects.
QList<QPair<QString, QString>> TestProjectScan::channelProjects(int count)
{
    QList<QPair<QString, QString>> projects;
    for (int p = 0; p < count; ++p) {
        const QString name = QStringLiteral("P%1").arg(p);
        touch(name + QStringLiteral("/dev/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin"));
        projects.append({p == 0 ? QStringLiteral("Default") : name, m_root + QLatin1Char('/') + name});
    }
    return projects;
}

QMap<QString, QString> TestProjectScan::shownColours(const QStandardItemModel *model, const QSet<int> &rows)
{
    QMap<QString, QString> colours;
    // A std::function, because the lambda has to call itself for the levels below.
    const std::function<void(const QStandardItem *)> walk = [&](const QStandardItem *item) {
        for (int r = 0; r < item->rowCount(); ++r) {
            const QStandardItem *child = item->child(r);
            // Items with children are only walked through. A leaf without a file path, such as the
            // "Loading..." placeholder or an empty folder, gives no entry. Files of one folder
            // share its key, so a later file replaces the colour of an earlier one in the map.
            if (child->hasChildren())
                walk(child);
            else if (!child->data(ProjectTreeManager::BinPathRole).toString().isEmpty())
                colours.insert(item->data(ProjectTreeManager::FolderKeyRole).toString(),
                               child->data(ProjectTreeManager::ColorRole).value<QColor>().name());
        }
    };
    for (const int row : rows)
        walk(model->item(row));
    return colours;
}

// Goes through QColor::name() like shownColours, so that both maps hold plain strings and can be
// compared directly.
QMap<QString, QString> TestProjectScan::storedColours()
{
    QMap<QString, QString> colours;
    const QMap<QString, QColor> stored = ColorMap::load();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        colours.insert(it.key(), it.value().name());
    return colours;
}

QStringList TestProjectScan::texts(const QList<ScanNode> &nodes)
{
    QStringList out;
    for (const ScanNode &n : nodes)
        out << n.name;
    return out;
}

// A null item gives an empty list, so a row missing from the model shows up as a failed comparison
// and not as a crash.
QStringList TestProjectScan::texts(QStandardItem *item)
{
    QStringList out;
    for (int r = 0; item && r < item->rowCount(); ++r)
        out << item->child(r)->text();
    return out;
}

QStringList TestProjectScan::outline(const QList<ScanNode> &nodes, int depth)
{
    QStringList out;
    for (const ScanNode &n : nodes) {
        out << QString(depth, QLatin1Char(' ')) + n.name + QLatin1Char('|') + (n.isFile ? n.binPath : n.path);
        out << outline(n.children, depth + 1);
    }
    return out;
}

// Builds the same lines from the model that the other overload builds from scan nodes, which is
// what lets a test compare a project item with a list of nodes. An item counts as a file when it
// carries a file path; otherwise its folder key is written.
QStringList TestProjectScan::outline(const QStandardItem *item, int depth)
{
    QStringList out;
    for (int r = 0; item && r < item->rowCount(); ++r) {
        const QStandardItem *child = item->child(r);
        const QVariant binPath = child->data(ProjectTreeManager::BinPathRole);
        out << QString(depth, QLatin1Char(' ')) + child->text() + QLatin1Char('|')
                + (binPath.isValid() ? binPath.toString() : child->data(ProjectTreeManager::FolderKeyRole).toString());
        out << outline(child, depth + 1);
    }
    return out;
}

// Expects a first folder with a channel that holds at least one file. The stale file is a copy of
// that first file with another name and path, put in front of it. Lists share their data until
// written to, so the list that cached was copied from keeps its nodes.
void TestProjectScan::addStaleNodes(QList<ScanNode> &cached, int row)
{
    ScanNode stale = cached[0].children[0].children[0];
    stale.name = "stale file";
    stale.binPath = m_root + "/p1/a/Channel 1 (A)/Data - 1.bin";
    cached[0].children[0].children.prepend(stale);
    ScanNode gone;
    gone.name = "gone";
    gone.path = (m_root + "/p1").toLower() + "/gone";
    cached.insert(row, gone);
}

void TestProjectScan::channelTexts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("paramNames"); // file name = channel name stored; "!" = unreadable
    QTest::addColumn<QString>("expected");

    // Three files store Pump, Tank and pump. The last differs from the first only in case, so it
    // is dropped and the first spelling stays, giving "Pump, Tank".
    QTest::newRow("names from several parameter files")
        << "Channel 3 (Pump)" << QStringList{"DeviceParams.vek=Pump", "DeviceParams_2.vek=Tank", "DeviceParams_3.vek=pump"}
        << "Channel 3 (Pump, Tank)";
    QTest::newRow("lower case, no files") << "channel 5 (Pump)" << QStringList{} << "Channel 5 (Pump)";
    // Without a number in the folder name the text has a question mark in its place, and without a
    // name the brackets stay empty.
    QTest::newRow("unreadable code, no files") << "Channel X" << QStringList{} << "Channel ? ()";
    QTest::newRow("unreadable parameter file") << "Channel 7 (Old)" << QStringList{"DeviceParams.vek=!"}
                                               << "Channel 7 (Old)";
    QTest::newRow("stored name wins over folder name") << "Channel 2 (Old name)" << QStringList{"deviceparams.VEK=New"}
                                                       << "Channel 2 (New)";
    // The stored name is trimmed to nothing, and the folder's own brackets hold only a blank, so
    // nothing is left to show between them.
    QTest::newRow("blank stored name") << "Channel 4 ( )" << QStringList{"DeviceParams.vek=  "} << "Channel 4 ()";
    QTest::newRow("other vek files ignored") << "CHANNEL 12" << QStringList{"Data - x.vek=Ignored"} << "Channel 12 ()";
}

// Each spec is split at its first equals sign into a file name and the channel name to store. All
// files are written with channel number 3, yet the rows expect 2, 4 or 7: the number shown comes
// from the folder name, only the name from the files.
void TestProjectScan::channelTexts()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, paramNames);
    QFETCH(QString, expected);
    const QString dir = mk("proj/" + folder);
    for (const QString &spec : paramNames) {
        const QString file = spec.section('=', 0, 0);
        const QString name = spec.section('=', 1);
        if (name == "!") {
            // A hundred bytes are too few for a header, so reading the file warns and the folder
            // name is used. ignoreMessage also fails the test if the announced warning does not
            // come.
            touch("proj/" + folder + "/" + file, QByteArray(100, '\xff'));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too small"));
        } else {
            QVERIFY(GsmReadDataBuilder().channel(3, name).writeVek(dir + "/" + file));
        }
    }
    const QList<ScanNode> nodes = scan(m_root + "/proj");
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes.at(0).name, expected);
    QVERIFY(nodes.at(0).isChannel);
    // A node carries its folder twice: path is the lower-cased key used for comparing, realPath is
    // the spelling on disk needed to open it.
    QCOMPARE(nodes.at(0).path, QDir::cleanPath(dir).toLower());
    QCOMPARE(nodes.at(0).realPath, QDir::cleanPath(dir));
}

void TestProjectScan::measurementTexts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stamp") << "Data - 01-02-2024_10-20-30.bin" << "Data - 01/02/2024 10:20:30";
    // A merged or numbered file reads like the others, its addition after the stamp.
    QTest::newRow("merged") << "Data - 01-02-2024_10-20-30_Merged.bin" << "Data - 01/02/2024 10:20:30_Merged";
    QTest::newRow("merged twice") << "Data - 01-02-2024_10-20-30_Merged_2.bin" << "Data - 01/02/2024 10:20:30_Merged_2";
    // An addition is only accepted when it begins with an underscore. Here an x follows the
    // seconds directly, so the whole name is shown as it is.
    QTest::newRow("stamp and more") << "Data - 01-02-2024_10-20-30x.bin" << "Data - 01-02-2024_10-20-30x";
    QTest::newRow("lower-case prefix") << "data - 01-02-2024_10-20-30.bin" << "data - 01-02-2024_10-20-30";
    QTest::newRow("numbered") << "Data - 01-02-2024_10-20-30_1.bin" << "Data - 01/02/2024 10:20:30_1";
    // The pattern fits but February has no 31st, so the name is left unchanged and not moved to a
    // neighbouring date.
    QTest::newRow("invalid date") << "Data - 31-02-2024_10-20-30.bin" << "Data - 31-02-2024_10-20-30";
    QTest::newRow("suffix in capitals") << "Other.BIN" << "Other";
    QTest::newRow("two suffixes") << "a.b.bin" << "a.b";
}

// The suffix is cut in any case, and only the last one: "Other.BIN" shows as "Other", "a.b.bin" as
// "a.b". The path kept in the node has the full name, as the text could not be turned back into a
// file name.
void TestProjectScan::measurementTexts()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    touch("proj/" + file);
    touch("proj/Data - 01-02-2024_10-20-30.vek"); // not a measurement file
    const QList<ScanNode> nodes = scan(m_root + "/proj");
    QCOMPARE(texts(nodes), QStringList{expected});
    QVERIFY(nodes.at(0).isFile);
    QCOMPARE(nodes.at(0).binPath, m_root + "/proj/" + file);
}

// The rows gather the borders of a calendar check: 1900 and 2100 are no leap years but 2000 is,
// April ends at 30, and day, month and year 0, hour 24, minute 60 and second 60 all occur. Others
// have one wrong separator, digit or length.
void TestProjectScan::stampLikeQDateTime_data()
{
    QTest::addColumn<QString>("stamp");
    for (const char *stamp : {"01-02-2024_10-20-30", "29-02-2024_23-59-59", "29-02-2023_10-20-30", "1-02-2024_10-20-30",
                              "01-13-2024_10-20-30", "01-02-2024_24-00-00", "01-02-2024_10-60-00", "01-02-2024 10-20-30",
                              "01-02-2024_10-20-3x", "00-01-2024_10-20-30", "31-12-0999_00-00-00", "01-02-2024_10-20-30 ",
                              "29-02-1900_10-20-30", "29-02-2000_10-20-30", "29-02-2100_00-00-00", "01-01-0000_00-00-00",
                              "31-04-2024_10-20-30", "30-04-2024_10-20-30", "31-12-9999_23-59-59", "01-00-2024_10-20-30",
                              "01-02-2024_10-20-60"})
        QTest::newRow(stamp) << QString::fromLatin1(stamp);
}

// The scan reads the stamp by hand; it must agree with QDateTime::fromString.
void TestProjectScan::stampLikeQDateTime()
{
    QFETCH(QString, stamp);
    touch("proj/Data - " + stamp + ".bin");
    // The rows hold no verdict of their own. Qt parses the stamp, and its answer decides whether
    // the expected text has slashes and colons or repeats the file name.
    const QDateTime reference = QDateTime::fromString(stamp, "dd-MM-yyyy_hh-mm-ss");
    const QString expected = reference.isValid() ? "Data - " + reference.toString("dd/MM/yyyy hh:mm:ss")
                                                 : "Data - " + stamp;
    QCOMPARE(texts(scan(m_root + "/proj")), QStringList{expected});
}

// A dot at the start hides a folder with its content and hides a file. The linked folder is not
// followed either, so b.bin, which lies outside the project, cannot appear in the tree through it.
void TestProjectScan::hiddenEntriesAndLinksSkipped()
{
    mk("proj/.hidden folder");
    touch("proj/.hidden folder/Data - 01-02-2024_10-20-30.bin");
    touch("proj/.hidden.bin");
    mk("proj/visible");
    touch("proj/visible/a.bin");
    mk("outside/target");
    touch("outside/target/b.bin");
    QVERIFY(QFile::link(m_root + "/outside/target", m_root + "/proj/linked folder"));
    const QList<ScanNode> nodes = scan(m_root + "/proj");
    QCOMPARE(texts(nodes), QStringList{"visible"});
    QCOMPARE(texts(nodes.at(0).children), QStringList{"a"});
}

namespace {

// A copy of a folder tree on disk, taken once; the scan then reads only the copy.
class SnapshotSource final : public ScanFileSource
{
public:
    explicit SnapshotSource(const QString &root) { take(root); }

    // Answers for exactly the folder spellings met while copying, without cleaning or ignoring
    // case. A folder that was not copied gives false and leaves entries untouched, whereas an
    // empty folder gives true and an empty list.
    bool list(const QString &folder, QList<Entry> &entries) const override
    {
        const auto it = m_folders.constFind(folder);
        if (it == m_folders.constEnd())
            return false;
        entries = it.value();
        return true;
    }
    // Refuses content shorter than the record as well as unknown paths, so a parameter file that
    // is too short fails here as it does when read from disk.
    bool readHeader(const QString &path, GSM_READ_DATA &record) const override
    {
        const auto it = m_headers.constFind(path);
        if (it == m_headers.constEnd() || it->size() < GSM_READ_DATA::Size)
            return false;
        record.assign(it.value());
        return true;
    }

private:
    void take(const QString &folder)
    {
        QList<Entry> &entries = m_folders[folder];
        // Hidden entries are copied too, and with System also links whose target is missing.
        // Leaving them out thus remains the work of the scan, for the copy as for the disk.
        const QFileInfoList infos =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &info : infos) {
            Kind kind = Kind::Other;
            // Links are asked about first, because isDir and isFile follow a link and would report
            // its target's kind. A link to a folder gets a kind of its own, a link to a file
            // counts as a file, and one without a target is Other.
            if (info.isSymLink())
                kind = !info.exists() ? Kind::Other : info.isDir() ? Kind::LinkedFolder : Kind::File;
            else if (info.isDir())
                kind = Kind::Folder;
            else if (info.isFile())
                kind = Kind::File;
            entries.append({info.fileName(), kind});
            if (kind == Kind::Folder)
                take(info.filePath());
            // Only the content of .vek files is kept, whatever the case of the suffix, so
            // readHeader knows nothing about other files. A file that cannot be opened is left out
            // and later reads as unreadable.
            if (kind == Kind::File && info.fileName().endsWith(QLatin1String(".vek"), Qt::CaseInsensitive)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    m_headers.insert(info.filePath(), file.readAll());
            }
        }
    }

    QHash<QString, QList<Entry>> m_folders;
    QHash<QString, QByteArray> m_headers;
};

// Writes more of each node than outline does: key, real path, file path and the channel mark as
// well as the text. Two trees giving the same lines agree in all of these and in their nesting and
// order.
void describe(const QList<ScanNode> &nodes, QStringList &out, int depth = 0)
{
    for (const ScanNode &n : nodes) {
        out << QString(depth, QLatin1Char(' ')) + n.name + QLatin1Char('|') + n.path + QLatin1Char('|') + n.realPath
                   + QLatin1Char('|') + n.binPath + (n.isChannel ? QStringLiteral("|channel") : QString());
        describe(n.children, out, depth + 1);
    }
}

} // namespace

void TestProjectScan::treeInMemoryScansLikeDisk()
{
    const QString device = "proj/12 (Hall)/";
    // mk makes the channel folder and returns its path before the builder writes into it, as the
    // arguments are evaluated before the call.
    QVERIFY(GsmReadDataBuilder().channel(3, "Inlet").writeVek(mk(device + "Channel 3 (x)") + "/DeviceParams.vek"));
    touch(device + "Channel 3 (x)/Data - 05-03-2024_14-07-09.bin");
    touch(device + "Channel 3 (x)/Data - 01-03-2024_14-07-09.BIN");
    touch(device + "Channel 3 (x)/DeviceParams_short.vek", "short");
    touch(device + "Channel 4 (Named by folder)/notes.txt");
    mk("proj/.hidden");
    touch("proj/.hidden.bin");
    mk("proj/Sub/Deeper");
    touch("proj/Sub/Deeper/a.bin");
    mk("outside");
    touch("outside/b.bin");
    QVERIFY(QFile::link(m_root + "/outside", m_root + "/proj/linked folder"));
    QVERIFY(QFile::link(m_root + "/outside/b.bin", m_root + "/proj/linked.bin"));
    QVERIFY(QFile::link(m_root + "/nowhere.bin", m_root + "/proj/dangling.bin"));

    const QString project = m_root + "/proj";
    QStringList fromDisk;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("too small to contain a valid header"));
    describe(scan(project), fromDisk);
    // Two empty lists would compare as equal at the end, so this makes sure that the scan of the
    // disk has found a real tree.
    QVERIFY(fromDisk.size() > 6);

    SnapshotSource snapshot(project);
    // With the folder gone, whatever the second scan reports can only come from the copy.
    QVERIFY(QDir(project).removeRecursively());
    ScanFileSource::setCurrent(&snapshot);
    QStringList fromMemory;
    describe(scan(project), fromMemory);
    // Taken back before the comparison: a failing QCOMPARE leaves the slot at once, and the source
    // would then still point to the destroyed snapshot.
    ScanFileSource::setCurrent(nullptr);
    QCOMPARE(fromMemory, fromDisk);
}

void TestProjectScan::oldCacheTemporariesRemoved()
{
    // What a save killed before its rename leaves beside a measurement, and what looks like it.
    const QString channel = "proj/Dev (1)/Channel 1 (A)/";
    touch(channel + "Data - 01-02-2024_10-20-30.bin");
    touch(channel + "Data - 01-02-2024_10-20-30.bin.mrvc");
    // Both names end in ".bin.mrvc." and six letters or digits. Whether the measurement itself
    // exists does not matter: there is no other.bin in the folder.
    const QStringList old{"Data - 01-02-2024_10-20-30.bin.mrvc.Ab12Cd", "other.bin.mrvc.zzzzzz"};
    // Each of these misses the pattern in one place: a further suffix, three characters where six
    // are due, no ".mrvc", no ".bin", and a hyphen among the six.
    const QStringList kept{"Data - 01-02-2024_10-20-30.bin.mrvc.Ab12Cd.txt", "Data.bin.mrvc.abc", "Data.bin.Ab12Cd",
                           "notes.mrvc.Ab12Cd", "Data.bin.mrvc.Ab-2Cd"};
    const QString recent = "Data - 01-02-2024_10-20-30.bin.mrvc.Xy34Zw";
    for (const QString &name : old + kept + QStringList{recent}) {
        touch(channel + name);
        QFile file(m_root + "/" + channel + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Age alone separates the recent file from the old ones, as its name fits the pattern too.
        // One minute must be kept, since a save may still be at work on it, and two hours must be
        // removed.
        const int ageSecs = name == recent ? 60 : 2 * 3600;
        // Set after touch has closed the file, as writing would renew the time. QFile can only
        // change the time of a file that is open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime));
    }
    mk("outside");
    touch("outside/target.bin.mrvc.Ab12Cd");
    // The link's name fits the pattern and its target is old enough, yet both have to stay: the
    // removal is meant for files of the folder itself, not for what a link leads to.
    QVERIFY(QFile::link(m_root + "/outside/target.bin.mrvc.Ab12Cd", m_root + "/" + channel + "linked.bin.mrvc.Lk12Cd"));
    QFile linkTarget(m_root + "/outside/target.bin.mrvc.Ab12Cd");
    QVERIFY(linkTarget.open(QIODevice::ReadWrite));
    QVERIFY(linkTarget.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    linkTarget.close();

    // The removal happens as part of an ordinary scan, so no other call is needed before looking
    // at the folder.
    const QList<ScanNode> nodes = scan(m_root + "/proj");
    QCOMPARE(texts(nodes), QStringList{"Dev (1)"});
    const QDir dir(m_root + "/" + channel);
    for (const QString &name : old)
        QVERIFY2(!dir.exists(name), qPrintable(name));
    for (const QString &name : kept + QStringList{recent, "Data - 01-02-2024_10-20-30.bin",
                                                  "Data - 01-02-2024_10-20-30.bin.mrvc"})
        QVERIFY2(dir.exists(name), qPrintable(name));
    // Asks for the link itself, since an existence check follows it and would speak about the
    // target.
    QVERIFY(QFileInfo(dir.filePath("linked.bin.mrvc.Lk12Cd")).isSymLink());
    QVERIFY(QFile::exists(m_root + "/outside/target.bin.mrvc.Ab12Cd"));
}

void TestProjectScan::killedSaveLeftoversRemoved()
{
    // One write killed between naming its temporary and the rename, one stopped there but alive.
    const QString channel = mk("proj/Dev (1)/Channel 1 (A)");
    const QString killedTarget = channel + "/Data - 01-02-2024_10-20-30.bin";
    touch("proj/Dev (1)/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin", "old");
    QProcess killed;
    // The helper program is to die just before it renames its temporary over the target, so the
    // folder is left with the old file and one leftover beside it.
    killed.start(QStringLiteral(ATOMICWRITE_CHILD), {"before-rename", killedTarget, "100000"});
    QVERIFY(killed.waitForFinished(60000));
    QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
    const auto entries = [&] {
        return QDir(channel).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList afterKill = entries();
    QCOMPARE(afterKill.size(), 2);

    QProcess held;
    held.start(QStringLiteral(ATOMICWRITE_CHILD), {"hold", channel + "/Data - 02-02-2024_10-20-30.bin", "100"});
    QVERIFY(held.waitForStarted());
    // Ends the helper on every way out of the slot, also when a check in between fails. Otherwise
    // it would go on holding its file in the temporary folder.
    const auto stop = qScopeGuard([&] {
        held.kill();
        held.waitForFinished(60000);
    });
    QByteArray said;
    // Output may arrive in parts, so it is collected until the word has come. From then on the
    // temporary has a name in the folder and can be found by listing it.
    QTRY_VERIFY_WITH_TIMEOUT((said += held.readAllStandardOutput()).contains("linked"), 60000);
    // The names known from before are taken out of the new listing; the single one left belongs to
    // the living helper.
    QStringList heldTemporary = entries();
    for (const QString &name : afterKill)
        heldTemporary.removeOne(name);
    QCOMPARE(heldTemporary.size(), 1);

    const QList<ScanNode> nodes = scan(m_root + "/proj");
    QCOMPARE(texts(nodes), QStringList{"Dev (1)"});
    // Both leftovers are fresh, so age cannot tell them apart here: the one whose writer was
    // killed is gone, the one whose writer still lives has stayed. The comparison relies on QDir
    // listing by name.
    QCOMPARE(entries(), (QStringList{heldTemporary.first(), "Data - 01-02-2024_10-20-30.bin"}));
    QFile old(killedTarget);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // A write that dies before the rename must leave the previous content complete.
    QCOMPARE(old.readAll(), QByteArray("old"));

    held.kill();
    QVERIFY(held.waitForFinished(60000));
    // With its writer dead the second temporary is a leftover too, and the next scan removes it.
    scan(m_root + "/proj");
    QCOMPARE(entries(), QStringList{"Data - 01-02-2024_10-20-30.bin"});
}

// Both keys are given to both scans. The outer one leaves out the folder listed as a project of
// its own, while the inner one is not stopped by finding its own key, or that of a project around
// it, in the set.
void TestProjectScan::nestedListedProjectShownOnce()
{
    mk("outer/inner/Channel 1 (A)");
    mk("outer/other");
    const QString outerKey = (m_root + "/outer").toLower();
    const QString innerKey = (m_root + "/outer/inner").toLower();
    const QList<ScanNode> outer = scan(m_root + "/outer", {outerKey, innerKey});
    QCOMPARE(texts(outer), QStringList{"other"});
    const QList<ScanNode> inner = scan(m_root + "/outer/inner", {outerKey, innerKey});
    QCOMPARE(texts(inner), QStringList{"Channel 1 (A)"});
}

void TestProjectScan::depthCut()
{
    QString relative = "deep";
    for (int level = 1; level <= 65; ++level)
        relative += QStringLiteral("/l%1").arg(level);
    mk(relative);
    // Part 0 of the path is "deep" and part n is "l<n>", so taking parts 0 to 64 ends inside l64,
    // the last level that is still shown.
    touch(relative.section('/', 0, 64) + "/at64.bin"); // inside level 64
    touch(relative.section('/', 0, 63) + "/at63.bin"); // inside level 63
    QList<ScanNode> nodes = scan(m_root + "/deep");
    int level = 0;
    const ScanNode *node = nullptr;
    while (!nodes.isEmpty() && !nodes.at(0).isFile) {
        ++level;
        // Holds a copy of the current node, because nodes is replaced by its children on the next
        // line but one. Being static, it outlives the loop body, so node can still be read after
        // the loop.
        static ScanNode keep;
        keep = nodes.at(0);
        node = &keep;
        // One level above the cut nothing is missing yet: the folder comes first, then the file.
        if (level == 63)
            QCOMPARE(texts(keep.children), (QStringList{"l64", "at63"}));
        nodes = keep.children;
    }
    QCOMPARE(level, 64);
    QVERIFY(node);
    QCOMPARE(node->name, QStringLiteral("l64"));
    QVERIFY(node->children.isEmpty()); // shown, but its content is not listed
}

void TestProjectScan::fileKeysAndTexts_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("stamp") << "Dev" << "Data - 01-02-2024_10-20-30.bin" << "Data - 01/02/2024 10:20:30";
    QTest::newRow("capitals") << "Dev" << "PUMP A.BIN" << "PUMP A";
    QTest::newRow("umlauts") << "Dev" << QString::fromUtf8("Über Müll ÄÖ.bin") << QString::fromUtf8("Über Müll ÄÖ");
    QTest::newRow("greek") << "Dev" << QString::fromUtf8("ΔΡΟΜΟΣ.Bin") << QString::fromUtf8("ΔΡΟΜΟΣ");
    QTest::newRow("not a stamp") << "Dev" << "Data - 31-02-2024_10-20-30.bin" << "Data - 31-02-2024_10-20-30";
    QTest::newRow("stamp cut short") << "Dev" << "Data - 01-02-2024_10-20.bin" << "Data - 01-02-2024_10-20";
    // Lowering that changes a text's length, and letters outside the basic plane, in folder
    // and file names alike.
    QTest::newRow("dotted capital I") << QString::fromUtf8("İZMİR (3)") << QString::fromUtf8("İSKELE.bin")
                                      << QString::fromUtf8("İSKELE");
    // These letters take two QChars each, so lowering one QChar at a time would leave them as they
    // are and the key would differ from QString's.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\U00010400 Dev") << QString::fromUtf8("\U00010401 A.BIN")
                                             << QString::fromUtf8("\U00010401 A");
    QTest::newRow("non-ASCII after capitals") << QString::fromUtf8("DEV Ä") << QString::fromUtf8("PUMP Ö.BIN")
                                              << QString::fromUtf8("PUMP Ö");
    QTest::newRow("capital after non-ASCII") << QString::fromUtf8("éDEV") << QString::fromUtf8("ßAB.bin")
                                             << QString::fromUtf8("ßAB");
}

void TestProjectScan::fileKeysAndTexts()
{
    QFETCH(QString, device);
    QFETCH(QString, name);
    QFETCH(QString, text);
    const QString project = m_root + QString::fromUtf8("/Pröj");
    const QString folder = project + "/" + device + "/Channel 1 (A)";
    // touch puts m_root in front again, so the root and the slash after it are cut off: mid starts
    // at its length plus one.
    touch(folder.mid(m_root.size() + 1) + "/" + name);
    // A colour stored for a file of the folder: the scan then reports its files' keys.
    const QMap<QString, QColor> stored{{(folder + "/other.bin").toLower(), QColor(1, 2, 3)}};
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    const QList<ScanNode> nodes = ProjectTreeManager::scanChildren(project, {}, stored, newColors, seen, 0,
                                                                   std::make_shared<std::atomic_bool>(false),
                                                                   processed, {}, {});
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(nodes.at(0).name, device);
    // Folder keys and file keys are whole paths in lower case, as QString makes them.
    QCOMPARE(nodes.at(0).path, (project + "/" + device).toLower());
    QCOMPARE(nodes.at(0).children.size(), 1);
    const ScanNode &channel = nodes.at(0).children.at(0);
    QCOMPARE(channel.path, folder.toLower());
    // The stored colour belongs to another file, not to the folder, so the folder still receives a
    // new colour under its own key.
    QCOMPARE(newColors.keys(), QStringList{folder.toLower()});
    QCOMPARE(channel.children.size(), 1);
    QCOMPARE(channel.children.at(0).name, text);
    QCOMPARE(channel.children.at(0).binPath, folder + "/" + name);
    QCOMPARE(seen, QSet<QString>{(folder + "/" + name).toLower()});
}

// Two folders whose names differ only in case have one key, and the scan keeps the one it meets
// first. Which one that is depends on the file system's listing order, so the test must allow for
// both.
void TestProjectScan::mixedCaseNamesOnLinux()
{
    mk("Proj/12 (Hall B)/Channel 3 (Pump)");
    touch("Proj/12 (Hall B)/Channel 3 (Pump)/Data - 01-02-2024_10-20-30.bin");
    mk("Proj/12 (hall b)"); // same key as the folder above: shown once
    const QList<ScanNode> nodes = scan(m_root + "/Proj");
    QCOMPARE(nodes.size(), 1);
    const ScanNode &device = nodes.at(0);
    QVERIFY(device.name == "12 (Hall B)" || device.name == "12 (hall b)");
    QCOMPARE(device.path, (m_root + "/proj/12 (hall b)").toLower());
    // The measurement lies in the capitalised folder only; if the other one was kept, there is no
    // channel below it to look at.
    if (device.name == "12 (Hall B)") {
        const ScanNode &channel = device.children.at(0);
        QCOMPARE(channel.name, QStringLiteral("Channel 3 (Pump)"));
        QCOMPARE(channel.path, (m_root + "/Proj/12 (Hall B)/Channel 3 (Pump)").toLower());
        QCOMPARE(channel.realPath, m_root + "/Proj/12 (Hall B)/Channel 3 (Pump)");
        QCOMPARE(channel.children.at(0).binPath,
                 m_root + "/Proj/12 (Hall B)/Channel 3 (Pump)/Data - 01-02-2024_10-20-30.bin");
        QVERIFY(QFile::exists(channel.children.at(0).binPath));
    }

    // Only the capitalised folder: always listed through its real path.
    QDir(m_root + "/Proj/12 (hall b)").removeRecursively();
    const QList<ScanNode> again = scan(m_root + "/Proj");
    QCOMPARE(again.at(0).name, QStringLiteral("12 (Hall B)"));
    QCOMPARE(texts(again.at(0).children), QStringList{"Channel 3 (Pump)"});
    QCOMPARE(texts(again.at(0).children.at(0).children), QStringList{"Data - 01/02/2024 10:20:30"});
}

void TestProjectScan::naturalOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("numbers by value") << "Channel 2 (B)" << "Channel 10 (A)";
    QTest::newRow("case ignored") << "channel 1 (z)" << "Channel 2 (a)";
    QTest::newRow("letters") << "alpha" << "Beta";
    // The digits are compared as the numbers 9 and 10. By text, or by the count of digits with the
    // zero included, the result could come out for another reason.
    QTest::newRow("leading zeros") << "x9" << "x010";
    QTest::newRow("prefix first") << "Device" << "Device 1";
    QTest::newRow("place numbers") << "2 (Hall)" << "12 (Hall)";
}

void TestProjectScan::naturalOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(ScanOrder::naturalLess(first, second));
    QVERIFY(!ScanOrder::naturalLess(second, first));
    // Nothing may be less than itself; together with the check before it this is what sorting
    // needs from a comparison to work at all.
    QVERIFY(!ScanOrder::naturalLess(first, first));
}

// Listing order is the file system's: a tree in reading order has to be sorted.
void TestProjectScan::treeInReadingOrder()
{
    // None of the three lists is in the expected order, so a scan that merely kept the order of
    // creation would fail as well.
    const QStringList devices{"12 (Hall)", "2 (Pump)", "1 (Tank)"};
    const QStringList channels{"Channel 2 (Flow)", "Channel 10 (Level)", "channel 1 (Temp)"};
    const QStringList files{"Data - 01-02-2025_08-00-00.bin", "notes.bin", "Data - 31-12-2024_23-59-59.bin",
                            "Data - 01-02-2024_10-20-30_Merged.bin", "Data - 01-02-2024_10-20-30.bin",
                            "Data - 01-02-2024_09-00-00.bin"};
    for (const QString &device : devices)
        for (const QString &channel : channels)
            mk("Proj/" + device + "/" + channel);
    for (const QString &file : files)
        touch("Proj/2 (Pump)/Channel 2 (Flow)/" + file);

    const QList<ScanNode> nodes = scan(m_root + "/Proj");
    QCOMPARE(texts(nodes), (QStringList{"1 (Tank)", "2 (Pump)", "12 (Hall)"}));
    for (const ScanNode &device : nodes)
        QCOMPARE(texts(device.children), (QStringList{"Channel 1 (Temp)", "Channel 2 (Flow)", "Channel 10 (Level)"}));
    // Looks at "2 (Pump)" and its "Channel 2 (Flow)". Measurements go by time and not by text:
    // 31/12/2024 comes before 01/02/2025 although its day is higher. At the same time the plain
    // file precedes the merged one, and a name without a stamp comes last.
    QCOMPARE(texts(nodes.at(1).children.at(1).children),
             (QStringList{"Data - 01/02/2024 09:00:00", "Data - 01/02/2024 10:20:30",
                          "Data - 01/02/2024 10:20:30_Merged", "Data - 31/12/2024 23:59:59",
                          "Data - 01/02/2025 08:00:00", "notes"}));
}

void TestProjectScan::coloursPerFolder()
{
    touch("proj/a/1.bin");
    touch("proj/a/2.bin");
    touch("proj/b/3.bin");
    const QString keyA = (m_root + "/proj/a").toLower();
    const QString keyB = (m_root + "/proj/b").toLower();
    // A colour stored for one file of b (where a folder has none), and one for a file gone.
    QMap<QString, QColor> stored{
        {keyB, QColor(1, 2, 3)}, {keyB + "/3.bin", QColor(4, 5, 6)}, {keyB + "/gone.bin", QColor(7, 8, 9)}};
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    const QList<ScanNode> nodes = ProjectTreeManager::scanChildren(
        m_root + "/proj", {}, stored, newColors, seen, 0, std::make_shared<std::atomic_bool>(false), processed, {}, {});
    QCOMPARE(nodes.size(), 2);
    // Picks the two folders by name, so that the colour checks do not depend on their order.
    const ScanNode &a = nodes.at(0).name == "a" ? nodes.at(0) : nodes.at(1);
    const ScanNode &b = nodes.at(0).name == "a" ? nodes.at(1) : nodes.at(0);
    // A new colour: the palette's farthest from the one the project already has.
    QCOMPARE(a.children.at(0).color, ColorMap::farthestColor({QColor(1, 2, 3)}, keyA));
    // The colour belongs to the folder, so its second file gets no colour of its own.
    QCOMPARE(a.children.at(1).color, a.children.at(0).color);
    // The file has a stored colour of 4, 5, 6, but the folder's 1, 2, 3 goes before it.
    QCOMPARE(b.children.at(0).color, QColor(1, 2, 3));
    QCOMPARE(newColors.keys(), QStringList{keyA});
    // Only a folder with colours stored below it names its files.
    QCOMPARE(seen, (QSet<QString>{keyB + "/3.bin"}));
    // Merged: what is on disk keeps its colour, the gone file's goes.
    QVERIFY(ColorMap::mergeAndPrune(stored, (m_root + "/proj").toLower(), newColors, seen, {}));
    // Folder a has come in with its new colour, and the entry of gone.bin has been dropped because
    // the scan did not see that file. The entry of 3.bin was seen and stays, even though the
    // folder's colour hides it.
    QCOMPARE(stored.keys(), (QStringList{keyA, keyB, keyB + "/3.bin"}));
}

void TestProjectScan::newChannelTakesTheFarthestColour()
{
    // Every palette colour but one is taken in the project; the new channel gets that one,
    // and the stored colours stay as they are.
    const QList<QColor> palette = ColorMap::palette();
    QVERIFY(palette.size() >= 4);
    // Taken from the middle of the palette, so that falling back to the first or the last colour
    // cannot pass by chance.
    const int free = int(palette.size()) / 2;
    QMap<QString, QColor> stored;
    for (int i = 0; i < palette.size(); ++i) {
        if (i == free)
            continue;
        // Both places marked %1 are filled by the one arg call, giving "Channel 1 (C1)" for the
        // first colour.
        const QString folder = QStringLiteral("proj/1 (Hall)/Channel %1 (C%1)").arg(i + 1);
        touch(folder + "/1.bin");
        stored.insert((m_root + "/" + folder).toLower(), palette.at(i));
    }
    // A colour of another project counts for nothing here.
    stored.insert((m_root + "/other/1 (Roof)/Channel 1 (Wind)").toLower(), palette.at(free));
    touch("proj/1 (Hall)/Channel 99 (New)/1.bin");
    const QString newKey = (m_root + "/proj/1 (Hall)/Channel 99 (New)").toLower();
    const QString projectKey = (m_root + "/proj").toLower();
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    // Both projects are listed, so the scan can tell that the colour stored below /other is not
    // taken in /proj. If it counted, no palette colour would be left free.
    const QList<ScanNode> nodes = ProjectTreeManager::scanChildren(
        m_root + "/proj", {projectKey, (m_root + "/other").toLower()}, stored, newColors, seen, 0,
        std::make_shared<std::atomic_bool>(false), processed, {}, {});
    QCOMPARE(nodes.size(), 1);
    QCOMPARE(newColors.keys(), QStringList{newKey});
    QCOMPARE(newColors.value(newKey), palette.at(free));
    for (const ScanNode &channel : nodes.at(0).children) {
        const QString key = channel.path;
        // A channel shows its stored colour if there is one, and otherwise the one just chosen.
        // Only Channel 99 takes the second way.
        QCOMPARE(channel.children.at(0).color, stored.value(key, newColors.value(key)));
    }
}

void TestProjectScan::nestedProjectCountsItsOwnColours()
{
    // Projects listed inside one another: a new channel of the innermost one is coloured
    // against that project's colours only, whatever the order the listed keys come in.
    QString folder = QStringLiteral("site");
    QStringList levels;
    // Builds five projects, each inside the one before: "site", "site/level 1" and so on. folder
    // runs one step ahead, so the last entry of the list ends in "level 4".
    for (int level = 0; level < 5; ++level) {
        levels.append(folder);
        folder += QStringLiteral("/level %1").arg(level + 1);
    }
    const QString inner = levels.last();
    touch(inner + "/1 (Hall)/Channel 1 (New)/1.bin");
    const QString newKey = (m_root + "/" + inner + "/1 (Hall)/Channel 1 (New)").toLower();
    // With no colour taken, the choice depends on the channel's key alone. This is the result if
    // the colours of the projects around it are left out.
    const QColor expected = ColorMap::farthestColor(QList<ColorMap::Lab>{}, newKey);
    // Each outer project has taken every colour but one, which is not the expected one.
    const QList<QColor> palette = ColorMap::palette();
    // Any index that is not the expected one will do: 1 if the expected colour is the first,
    // otherwise 0. Counting an outer project's colours would then pull the choice to this free
    // colour and away from the expected one.
    const qsizetype free = palette.indexOf(expected) == 0 ? 1 : 0;
    QMap<QString, QColor> stored;
    // Stops before the innermost level, which has to remain without stored colours.
    for (qsizetype level = 0; level + 1 < levels.size(); ++level) {
        for (qsizetype i = 0; i < palette.size(); ++i) {
            if (i != free)
                stored.insert((m_root + "/" + levels.at(level) + QStringLiteral("/9 (Roof)/Channel %1 (C)").arg(i + 1)).toLower(),
                              palette.at(i));
        }
    }
    // A QSet has no fixed order, and its order may change with the number of keys. Repeating the
    // scan with 0 to 7 unrelated projects added tries different orders against the same expected
    // colour.
    for (int extra = 0; extra < 8; ++extra) {
        QSet<QString> keys;
        for (const QString &level : std::as_const(levels))
            keys.insert((m_root + "/" + level).toLower());
        for (int k = 0; k < extra; ++k)
            keys.insert((m_root + QStringLiteral("/elsewhere %1").arg(k)).toLower());
        QMap<QString, QColor> newColors;
        QSet<QString> seen;
        int processed = 0;
        ProjectTreeManager::scanChildren(m_root + "/" + inner, keys, stored, newColors, seen, 0,
                                         std::make_shared<std::atomic_bool>(false), processed, {}, {});
        QCOMPARE(newColors.value(newKey), expected);
    }
}

void TestProjectScan::channelsOfANewDeviceLookApart()
{
    // A freshly received device: none of its channels has a colour yet.
    for (int i = 1; i <= 4; ++i)
        touch(QStringLiteral("proj/7 (Boiler)/Channel %1 (C%1)/1.bin").arg(i));
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    ProjectTreeManager::scanChildren(m_root + "/proj", {(m_root + "/proj").toLower()}, {}, newColors, seen, 0,
                                     std::make_shared<std::atomic_bool>(false), processed, {}, {});
    const QList<QColor> colours = newColors.values();
    // Four channels make six pairs, and each pair has to be far enough apart. A channel's colour
    // must therefore also take account of those given earlier in the same scan, which no colour
    // map holds yet.
    QCOMPARE(colours.size(), 4);
    for (int i = 0; i < colours.size(); ++i) {
        for (int j = i + 1; j < colours.size(); ++j)
            QVERIFY2(ColorMap::distance(colours.at(i), colours.at(j)) > 40.0,
                     qPrintable(colours.at(i).name() + QLatin1Char(' ') + colours.at(j).name()));
    }
}

void TestProjectScan::cancelStopsTheScan()
{
    mk("proj/one");
    mk("proj/two");
    touch("proj/top.bin");
    auto flag = std::make_shared<std::atomic_bool>(true);
    QMap<QString, QColor> newColors;
    QSet<QString> seen;
    int processed = 0;
    // The flag is set before the scan begins, so not even the first folder may come back.
    QVERIFY(ProjectTreeManager::scanChildren(m_root + "/proj", {}, {}, newColors, seen, 0, flag, processed, {}, {})
                .isEmpty());

    // Set while scanning (after the first top-level folder): the rest and the files are not listed.
    flag->store(false);
    // The callback is called for a finished top-level folder and sets the flag from there. That
    // makes the moment of the cancel exact, without threads or timing.
    const QList<ScanNode> nodes = ProjectTreeManager::scanChildren(
        m_root + "/proj", {}, {}, newColors, seen, 0, flag, processed, {},
        [flag](const ScanNode &) { flag->store(true); });
    // Two folders and a file lie in the project; only the folder finished before the cancel is
    // returned.
    QCOMPARE(nodes.size(), 1);
    QVERIFY(seen.isEmpty());
}

void TestProjectScan::placeholderThenScannedContent()
{
    touch("p1/dev/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin");
    writeProjects({{"Default", m_root + "/p1"}});
    ProjectTreeManager manager;
    QTreeView view;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);
    ProjectTreeViewController::bindView(&view, &manager);
    // Returns with the placeholder in place. The checks up to the wait run without the event loop,
    // so no scan result can enter the model between them, however fast the scan is.
    manager.loadProjectsToTree();

    QStandardItemModel *model = manager.model();
    QCOMPARE(view.model(), model);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Projects list"));
    QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    QStandardItem *project = model->item(0);
    QCOMPARE(project->text(), QStringLiteral("Default"));
    QCOMPARE(project->checkState(), Qt::Checked);
    QCOMPARE(manager.getCheckedProjectPath(), (m_root + "/p1").toLower());
    QCOMPARE(texts(project), QStringList{"Loading..."});
    // Without flags the placeholder can be neither selected nor checked as if it were a folder.
    QCOMPARE(project->child(0)->flags(), Qt::NoItemFlags);
    QVERIFY(view.isExpanded(project->index()));

    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(texts(project), QStringList{"dev"});
    QStandardItem *channel = project->child(0)->child(0);
    QCOMPARE(channel->text(), QStringLiteral("Channel 1 (A)"));
    QCOMPARE(channel->child(0)->text(), QStringLiteral("Data - 01/02/2024 10:20:30"));

    // The cache and the colour map hold what was scanned.
    const QJsonObject cache = ProjectTreeManager::loadTreeCache();
    QCOMPARE(cache.keys(), QStringList{(m_root + "/p1").toLower()});
    // Three nodes: the device folder, its channel and the measurement.
    QCOMPARE(countCachedNodes(cache.value((m_root + "/p1").toLower()).toArray()), 3);
    const QString channelKey = (m_root + "/p1/dev/channel 1 (a)").toLower();
    // The first colour of the project: the palette's nearest to the key's own.
    QCOMPARE(ProjectTreeManager::loadColorMap().value(channelKey).name(), ColorMap::farthestColor(QList<QColor>(), channelKey).name());
}

void TestProjectScan::cachedContentShownAtOnce_data()
{
    QTest::addColumn<bool>("indented");
    QTest::newRow("compact") << false;
    QTest::newRow("indented") << true;
}

// The cached folder does not exist on disk and the folder on disk is not in the cache, so the text
// alone tells which of the two the tree is showing at a given moment.
void TestProjectScan::cachedContentShownAtOnce()
{
    mk("p1/now");
    writeProjects({{"Default", m_root + "/p1"}});
    const QString key = (m_root + "/p1").toLower();
    ScanNode cached;
    cached.name = "cached folder";
    cached.path = key + "/cached folder";
    QFETCH(bool, indented);
    const QJsonObject cache{{key, scanNodesToJson({cached})}, {"/gone", QJsonArray()}};
    // Written by the program's own function and thus in its own form; the indented row then
    // replaces it with the same data in another layout.
    QVERIFY(ProjectTreeManager::saveTreeCache(cache));
    if (indented) {
        // Another writer's form: read by the full parser.
        QFile file(TreeCache::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(cache).toJson(QJsonDocument::Indented));
    }

    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    QCOMPARE(texts(manager.model()->item(0)), QStringList{"cached folder"});
    // The count of the cached items, for opening the project without counting them, holds
    // until the scan has replaced them.
    QCOMPARE(manager.cachedNodeCount(key), 2);
    // An entry in the cache file gives no count unless its project is in the list.
    QCOMPARE(manager.cachedNodeCount("/gone"), 0);
    QVERIFY(finished.wait(10000));
    QCOMPARE(texts(manager.model()->item(0)), QStringList{"now"});
    QCOMPARE(manager.cachedNodeCount(key), 0);
    // Entries of projects that are not listed stay.
    QVERIFY(ProjectTreeManager::loadTreeCache().contains("/gone"));
}

// Lets the scans list a snapshot of the disk only once released.
class HeldSource final : public ScanFileSource
{
public:
    // Holds every folder, or only held and what lies below it (a share that does not answer).
    // The scans use it while it lives; at its end it lets them go and waits for them.
    explicit HeldSource(const QString &root, const QString &held = QString())
        : m_snapshot(root)
        , m_held(held)
    {
        // Done last in the constructor, when the snapshot and the lock are ready to be used by
        // scans on other threads.
        ScanFileSource::setCurrent(this);
    }
    // The order matters. Waiting before the release would never end, as the held scans need it to
    // go on; and the wait has to come before the members are destroyed, because those scans are
    // still inside list.
    ~HeldSource() override
    {
        release();
        ScanFileSource::setCurrent(nullptr);
        QThreadPool::globalInstance()->waitForDone();
    }
    bool list(const QString &folder, QList<Entry> &entries) const override
    {
        // The slash is added before comparing, so that holding "/x/stuck" does not hold a
        // neighbour called "/x/stuck2".
        if (m_held.isEmpty() || folder == m_held || folder.startsWith(m_held + QLatin1Char('/'))) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The condition is checked before sleeping, so a scan arriving after the release
            // passes at once. Nothing sets m_released back, which means one release opens the
            // source for good.
            m_wake.wait(lock, [this] { return m_released; });
        }
        return m_snapshot.list(folder, entries);
    }
    // Headers are not held back: a scan learns about a file only from a listing, and that is where
    // it waits.
    bool readHeader(const QString &path, GSM_READ_DATA &record) const override
    {
        return m_snapshot.readHeader(path, record);
    }
    // The lock is given up before the waiting threads are woken, so they do not wake only to wait
    // for it. Calling this more than once does no harm, which the destructor relies on.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    // Taken once in the constructor: files created on disk afterwards are not seen by scans while
    // this source is in use.
    SnapshotSource m_snapshot;
    const QString m_held;
    // list is const for its callers but has to lock and wait, hence mutable.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_released = false;
};

void TestProjectScan::folderThatDoesNotAnswerHoldsUpOnlyItself()
{
    QList<QPair<QString, QString>> projects{{"Default", m_root + "/stuck"}};
    mk("stuck/dev");
    for (int p = 0; p < 6; ++p) {
        mk(QStringLiteral("free %1/dev").arg(p));
        projects.append({QStringLiteral("Free %1").arg(p), m_root + QStringLiteral("/free %1").arg(p)});
    }
    writeProjects(projects);
    // Declared before the manager, so the manager is destroyed first, while the source can still
    // answer or let go the scans it started.
    HeldSource source(m_root, m_root + "/stuck");

    ProjectTreeManager manager;
    QSignalSpy scanned(&manager, &ProjectTreeManager::projectScanFinished);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    // The six free projects report while the seventh still waits; only that one is left in the
    // count of pending scans.
    QTRY_COMPARE(scanned.size(), 6);
    QCOMPARE(manager.pendingScans(), 1);
    for (int row = 1; row <= 6; ++row)
        QCOMPARE(texts(manager.model()->item(row)), QStringList{"dev"});
    QCOMPARE(texts(manager.model()->item(0)), QStringList{"Loading..."});
    // The end of all scans must not be announced while one project is still held, even if the
    // others are complete.
    QVERIFY(finished.isEmpty());

    source.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(texts(manager.model()->item(0)), QStringList{"dev"});
}

// At the start the cached items come once the event loop runs, ahead of the scans, with
// every level of them in the model; the scans' results replace them, and the cache file
// keeps the entries the load did not scan.
void TestProjectScan::cachedContentInTheBackground()
{
    mk("p1/now");
    mk("p2");
    writeProjects({{"Default", m_root + "/p1"}, {"Other", m_root + "/p2"}});
    const QString key = (m_root + "/p1").toLower();
    // Built from the file upwards, because children holds copies: a change to channel after it was
    // put into device would not arrive there.
    ScanNode file;
    file.name = "cached file";
    file.isFile = true;
    file.binPath = m_root + "/p1/dev/Channel 1 (Pump)/Data - 1.bin";
    ScanNode channel;
    channel.name = "Channel 1 (Pump)";
    channel.path = key + "/dev/channel 1 (pump)";
    channel.isChannel = true;
    channel.children = {file};
    ScanNode device;
    device.name = "cached device";
    device.path = key + "/dev";
    device.children = {channel};
    ScanNode other;
    other.name = "other cached";
    other.path = (m_root + "/p2/other cached").toLower();
    QVERIFY(ProjectTreeManager::saveTreeCache({{key, scanNodesToJson({device})},
                                               {(m_root + "/p2").toLower(), scanNodesToJson({other})},
                                               {"/gone", QJsonArray()}}));

    HeldSource source(m_root);

    ProjectTreeManager manager;
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    // In this mode the load returns without the cached items, so the project first shows the
    // placeholder and the cache follows through the event loop.
    manager.loadProjectsToTree(ProjectTreeManager::CachedItems::InBackground);
    QStandardItem *project = manager.model()->item(0);
    QCOMPARE(texts(project), QStringList{"Loading..."});
    QCOMPARE(project->checkState(), Qt::Checked);
    QVERIFY(manager.cachedItemsPending());

    QTRY_VERIFY(!manager.cachedItemsPending());
    QCOMPARE(ready.size(), 1);
    QCOMPARE(texts(project), QStringList{"cached device"});
    // One for the project itself and three for the device, the channel and the file below it.
    QCOMPARE(manager.cachedNodeCount(key), 1 + 3);
    QCOMPARE(texts(manager.model()->item(1)), QStringList{"other cached"});
    QStandardItem *bin = project->child(0)->child(0)->child(0);
    QVERIFY(bin);
    QCOMPARE(bin->text(), QStringLiteral("cached file"));
    // Index and item have to lead to each other at the deepest level too, which shows that the
    // cached items have truly become part of this model.
    QCOMPARE(bin->index().model(), manager.model());
    QCOMPARE(manager.model()->itemFromIndex(bin->index()), bin);
    QCOMPARE(manager.getAllBinFiles(), QStringList{file.binPath});
    QCOMPARE(project->checkState(), Qt::Checked);
    QVERIFY(finished.isEmpty());

    source.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(texts(project), QStringList{"now"});
    QVERIFY(manager.model()->item(1)->rowCount() == 0);
    const QJsonObject written = ProjectTreeManager::loadTreeCache();
    QVERIFY(written.contains("/gone"));
    // p2 is empty on disk, so its cached folder is replaced by an empty list. The entry itself
    // stays, unlike a missing one, which would say that nothing is known about the project.
    QCOMPARE(written.value((m_root + "/p2").toLower()), QJsonValue(QJsonArray()));
}

// The start's cache may come after the scan's first folder: it still fills the folders the scan
// has not delivered yet, and the scan's folders replace the cached ones as they come.
void TestProjectScan::scannedFolderBeforeTheCache()
{
    touch("p1/a/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin");
    touch("p1/b/Channel 2 (B)/Data - 02-02-2024_10-20-30.bin");
    writeProjects({{"Default", m_root + "/p1"}});
    const QString key = (m_root + "/p1").toLower();
    const QList<ScanNode> onDisk = scan(m_root + "/p1", {key});
    QCOMPARE(texts(onDisk), (QStringList{"a", "b"}));
    // The cache knows a stale file in a, b as it is, and a folder that has gone since.
    QList<ScanNode> cached = onDisk;
    // At row 2 the gone folder comes after a and b, so the cached list is a with its stale file,
    // b, gone.
    addStaleNodes(cached, 2);
    const QByteArray cacheBytes = QJsonDocument(QJsonObject{{key, scanNodesToJson(cached)}}).toJson(QJsonDocument::Compact);

    // The cache file is a pipe: the load's read of it waits until the test writes it.
    AppFolders::ensureDataFolder();
    QDir().mkpath(QFileInfo(TreeCache::filePath()).absolutePath());
    const QByteArray pipe = QFile::encodeName(TreeCache::filePath());
    // Opening a pipe for reading waits until someone opens it for writing. That holds the
    // manager's read at a known point for as long as the test needs.
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    bool written = false;
    // The reader opened the pipe once the writer can open it without waiting; a file with the
    // same bytes takes the pipe's place before they are written, for any later read.
    const auto writeCache = [&](const QByteArray &bytes) {
        int fd = -1;
        // Without waiting, opening a pipe for writing fails as long as nobody reads from it.
        // Success therefore also says that the manager's read has begun. An fd already obtained is
        // kept on later calls.
        const auto opened = [&] {
            if (fd < 0)
                fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
            return fd >= 0;
        };
        QTRY_VERIFY(opened());
        // Set as soon as the pipe is open, so that the guard below does not try to serve it a
        // second time if one of the next checks fails.
        written = true;
        QFile file(TreeCache::filePath() + ".new");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Only the name moves to the regular file; fd still leads to the pipe that the reader has
        // open. A later read by name finds the file and does not wait.
        QVERIFY(::rename(QFile::encodeName(file.fileName()).constData(), pipe.constData()) == 0);
        // The write does not wait either, so the content has to fit into the pipe's buffer in one
        // go; a partial write would fail this comparison.
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    };
    HeldSource source(m_root, m_root + "/p1/b");

    ProjectTreeManager manager;
    // A failure before the cache is written still lets the manager's read end.
    const auto unblock = qScopeGuard([&] {
        // Runs before the manager is destroyed, as the guard is declared after it. An empty object
        // is enough for the blocked read to end.
        if (!written)
            writeCache(QByteArrayLiteral("{}"));
        source.release();
    });
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree(ProjectTreeManager::CachedItems::InBackground);
    QStandardItem *project = manager.model()->item(0);
    // Folder a is delivered while b is held, and it replaces the placeholder although the cache
    // has not come yet.
    QTRY_COMPARE(texts(project), QStringList{"a"});
    QVERIFY(manager.cachedItemsPending());

    writeCache(cacheBytes);
    QTRY_VERIFY(!manager.cachedItemsPending());
    // The scanned a, then the cached folders the scan has not reached.
    QCOMPARE(outline(project), outline(QList<ScanNode>{onDisk[0], cached[1], cached[2]}));

    source.release();
    QVERIFY(finished.wait(10000));
    // The end of the scan removes what only the cache knew: the gone folder is no longer there,
    // and the stale file did not return into a.
    QCOMPARE(outline(project), outline(onDisk));
    QList<ScanNode> stored;
    for (const QJsonValue &node : ProjectTreeManager::loadTreeCache().value(key).toArray())
        stored.append(scanNodeFromJson(node.toObject()));
    // The cache file is written from the scanned tree too, without the stale nodes it held at the
    // start.
    QCOMPARE(outline(stored), outline(onDisk));
}

// A start whose scans find what the cache holds leaves the file as it is, whether the scans
// finish after the cache was read or while it is still being read; a changed tree writes it.
void TestProjectScan::unchangedTreeLeavesTheCacheFile_data()
{
    QTest::addColumn<bool>("scansFirst");
    QTest::addColumn<bool>("changed");
    QTest::newRow("cache first") << false << false;
    QTest::newRow("scans first") << true << false;
    QTest::newRow("cache first, a file added") << false << true;
    QTest::newRow("scans first, a file added") << true << true;
}

void TestProjectScan::unchangedTreeLeavesTheCacheFile()
{
    // The first row of the table is the plain case: cached items at once, scans afterwards. With
    // scansFirst the reading of the cache is held until all scans are over.
    QFETCH(bool, scansFirst);
    QFETCH(bool, changed);
    touch("p1/a/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin");
    touch("p2/b/Channel 2 (B)/Data - 02-02-2024_10-20-30.bin");
    writeProjects({{"Default", m_root + "/p1"}, {"Other", m_root + "/p2"}});
    {
        // The first start writes the colours and the cache.
        ProjectTreeManager first;
        QSignalSpy finished(&first, &ProjectTreeManager::allScansFinished);
        first.loadProjectsToTree(ProjectTreeManager::CachedItems::Now);
        QVERIFY(finished.wait(10000));
    }
    const QString path = TreeCache::filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Makes sure that the first start has stored the measurements; with an empty cache the
    // comparisons below would say nothing about leaving it alone.
    QVERIFY(bytes.contains("Data - 02-02-2024"));
    if (changed)
        touch("p2/b/Channel 2 (B)/Data - 03-02-2024_10-20-30.bin");

    // Scans first: the cache file is a pipe, and the test writes it once the scans are done.
    int fd = -1;
    if (scansFirst) {
        QVERIFY(QFile::remove(path));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // Closes the pipe if a check fails while it is open. On the normal way fd has been set back to
    // -1 by then, so it is not closed twice.
    const auto unblock = qScopeGuard([&] {
        if (fd >= 0)
            ::close(fd);
    });
    FileStamp before = FileStamp::of(path);
    // Held by pointer so that the manager can be destroyed in the middle of the test and the file
    // looked at once more afterwards.
    auto owned = std::make_unique<ProjectTreeManager>();
    ProjectTreeManager &manager = *owned;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree(scansFirst ? ProjectTreeManager::CachedItems::InBackground
                                          : ProjectTreeManager::CachedItems::Now);
    if (scansFirst) {
        // Opens once the reader has the pipe open: then the writer does not wait.
        const auto opened = [&] {
            if (fd < 0)
                fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            return fd >= 0;
        };
        QTRY_VERIFY(opened());
        // The scans end although the cache has not been read: nothing in them waits for it.
        QVERIFY(finished.wait(10000));
        QVERIFY(manager.cachedItemsPending());
        // A file with the same bytes takes the pipe's place before they are written.
        QFile copy(path + ".new");
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        copy.close();
        QVERIFY(::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
        // Taken again, since the file that now bears the name is a new one with its own stamp.
        // Changes are counted from here.
        before = FileStamp::of(path);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(std::exchange(fd, -1));
        // The reader meets the end of the data once fd is closed, and only then is the background
        // read complete.
        QTRY_VERIFY(!manager.cachedItemsPending());
        // The projects show what their scans found: the cache's counts are not theirs.
        QCOMPARE(manager.cachedNodeCount((m_root + "/p1").toLower()), 0);
    } else {
        QVERIFY(finished.wait(10000));
    }
    // The stamps are equal exactly when no file was added. Each row thus checks one side: that
    // nothing is written without need, or that a needed write is not left out.
    QCOMPARE(FileStamp::of(path) == before, !changed);
    // Nor does its end write it.
    owned.reset();
    QCOMPARE(FileStamp::of(path) == before, !changed);
    QCOMPARE(ProjectTreeManager::loadTreeCache().value((m_root + "/p2").toLower()).toArray().isEmpty(), false);
    // Looks into the content as well, so that in the changed rows the file was not merely written
    // but holds the new measurement.
    QCOMPARE(QJsonDocument(ProjectTreeManager::loadTreeCache()).toJson().contains("Data - 03-02-2024"), changed);
}

void TestProjectScan::scannedFoldersTakeOverCachedOnes_data()
{
    // How the cache differs from the disk.
    QTest::addColumn<int>("change");
    // The number selects a branch in the test: 0 leaves the cache as scanned, 1 adds nodes missing
    // on disk, 2 changes order and completeness, 3 changes texts only.
    QTest::newRow("as on disk") << 0;
    QTest::newRow("a stale file and a folder gone since") << 1;
    QTest::newRow("other order, a channel not yet known") << 2;
    QTest::newRow("texts of another language") << 3;
}

void TestProjectScan::scannedFoldersTakeOverCachedOnes()
{
    // While the scan runs, the project shows its scanned folders and, after them, the cached
    // ones not delivered yet; a cached folder that the scan delivers stays the same item, so
    // its checks and the view's expansion stay, and at the end the tree is the scan's.
    QFETCH(int, change);
    touch("p1/a/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin");
    touch("p1/a/Channel 2 (B)/Data - 02-02-2024_10-20-30.bin");
    touch("p1/b/Channel 3 (C)/Data - 03-02-2024_10-20-30.bin");
    touch("p1/Data - 04-02-2024_10-20-30.bin");
    writeProjects({{"Default", m_root + "/p1"}});
    const QString key = (m_root + "/p1").toLower();
    const QList<ScanNode> onDisk = scan(m_root + "/p1", {key});
    QCOMPARE(texts(onDisk), (QStringList{"a", "b", "Data - 04/02/2024 10:20:30"}));

    QList<ScanNode> cached = onDisk;
    if (change == 1) {
        // Row 1 puts the gone folder between a and b, so cached rows have to be dropped from the
        // middle as well as at the end.
        addStaleNodes(cached, 1);
    } else if (change == 2) {
        // First takes Channel 2 out of a, then swaps a and b. The scan has to add a channel the
        // cache did not know and to move the folder.
        cached[0].children.removeLast();
        cached.swapItemsAt(0, 1);
    } else if (change == 3) {
        // Only the texts change; key and file path stay. Cached items are thus recognised by these
        // and not by what they show.
        cached[0].children[0].name = "Kanal 1 (A)";
        cached[0].children[0].children[0].name = "Daten";
    }
    QVERIFY(ProjectTreeManager::saveTreeCache({{key, scanNodesToJson(cached)}}));

    HeldSource source(m_root, m_root + "/p1/b");
    const auto release = qScopeGuard([&] { source.release(); });
    // The scan's deliveries wait while an operation runs: they are let through when a is in.
    OperationGate gate;
    ProjectTreeManager manager;
    // The gate is declared before the manager and so outlives it, as the manager keeps using the
    // address given here.
    manager.setOperationGate(&gate);
    QTreeView view;
    ProjectTreeViewController::bindView(&view, &manager);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    QStandardItem *project = manager.model()->item(0);
    QCOMPARE(outline(project), outline(cached));

    // The user opens the cached a and checks its first channel.
    QStandardItem *cachedA = manager.model()->findItems("a", Qt::MatchExactly | Qt::MatchRecursive).value(0);
    // The search goes through all levels because a lies below the project item, and by text
    // because its row differs from change to change.
    QVERIFY(cachedA);
    QStandardItem *channel = cachedA->child(0);
    view.expand(cachedA->index());
    view.expand(channel->index());
    channel->setCheckState(Qt::Checked);
    QVERIFY(view.isExpanded(cachedA->index()));
    QCOMPARE(manager.getCheckedChannels(), QStringList{channel->data(ProjectTreeManager::FolderKeyRole).toString()});

    // a is scanned, b is held: the scanned a first, then the rest of the cache.
    QVERIFY(gate.tryBegin(QStringLiteral("reception")));
    // The wait runs the event loop, so a's delivery arrives while the operation is on and is put
    // aside. Nothing of it is in the model yet.
    QTRY_COMPARE(gate.deferredCount(), 1);
    // The deferred delivery is taken in before end returns; the comparison below follows without
    // another turn of the event loop.
    gate.end();
    QList<ScanNode> partly{onDisk[0]};
    // Builds the expected mixture: a as scanned, then the cached nodes in the cache's order
    // without a. For change 2 this is a, b and the file.
    for (const ScanNode &node : std::as_const(cached)) {
        if (node.path != onDisk[0].path)
            partly.append(node);
    }
    QCOMPARE(outline(project), outline(partly));
    // Compares pointers: equal texts would also be given by a new item, but only the same one
    // keeps the check mark and the expansion.
    QCOMPARE(project->child(0), cachedA);
    QCOMPARE(cachedA->child(0), channel);
    QCOMPARE(channel->checkState(), Qt::Checked);
    // A folder that moved in the order is still the same item, but closed.
    if (change != 2) {
        QVERIFY(view.isExpanded(cachedA->index()));
        QVERIFY(view.isExpanded(channel->index()));
    }

    source.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(outline(project), outline(onDisk));
    // channel is the pointer taken before the scan, so this also shows that the item lived through
    // the whole exchange.
    QCOMPARE(channel->checkState(), Qt::Checked);
    QCOMPARE(manager.getCheckedChannels(), QStringList{channel->data(ProjectTreeManager::FolderKeyRole).toString()});
    // One file in each of the three channels and one directly in the project; a stale one would
    // make it five.
    QCOMPARE(manager.getAllBinFiles().size(), 4);
}

void TestProjectScan::takenOverTextsToldOncePerFolder_data()
{
    QTest::addColumn<bool>("filesDiffer");
    QTest::addColumn<bool>("channelsDiffer");
    QTest::newRow("files of one channel") << true << false;
    QTest::newRow("channels of one folder") << false << true;
    QTest::newRow("both") << true << true;
}

void TestProjectScan::takenOverTextsToldOncePerFolder()
{
    // Told item by item, an opened tree view looks for each item's place among all rows above
    // it: with a large cached tree of other texts the window stood still for minutes.
    QFETCH(bool, filesDiffer);
    QFETCH(bool, channelsDiffer);
    constexpr int kCount = 6;
    // Six channels with six files each: enough that a signal per folder or per file shows clearly
    // in the counts below.
    for (int channel = 1; channel <= kCount; ++channel) {
        for (int day = 1; day <= kCount; ++day)
            touch(QString("p1/a/Channel %1 (A)/Data - %2-02-2024_10-20-30.bin").arg(channel).arg(day, 2, 10, QChar('0')));
    }
    writeProjects({{"Default", m_root + "/p1"}});
    const QString key = (m_root + "/p1").toLower();
    const QList<ScanNode> onDisk = scan(m_root + "/p1", {key});
    QList<ScanNode> cached = onDisk;
    for (ScanNode &channel : cached[0].children) {
        // Keys and paths stay as scanned, so each cached item is taken over and only its text is
        // corrected.
        if (channelsDiffer)
            channel.name = "Kanal " + channel.name;
        for (ScanNode &file : channel.children) {
            if (filesDiffer)
                file.name = "Daten " + file.name;
        }
    }
    QVERIFY(ProjectTreeManager::saveTreeCache({{key, scanNodesToJson(cached)}}));

    HeldSource source(m_root, m_root + "/p1/a");
    const auto release = qScopeGuard([&] { source.release(); });
    ProjectTreeManager manager;
    QTreeView view;
    ProjectTreeViewController::bindView(&view, &manager);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    QStandardItem *project = manager.model()->item(0);
    QCOMPARE(outline(project), outline(cached));
    // Only an opened tree has places to work out for the rows, so the view is fully opened before
    // the change is made.
    view.expandAll();

    // The spies start after the cached items are in and the view is open, so they count the
    // signals of the takeover alone.
    QSignalSpy changes(manager.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(manager.model(), &QAbstractItemModel::layoutChanged);
    source.release();
    QVERIFY(finished.wait(10000));
    QCOMPARE(outline(project), outline(onDisk));
    // No word per item or per folder: the view lays out once for the folder taken over.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(layouts.size(), 1);
    // A layout change that lost the places of the items would close them; the first folder and its
    // last channel have to stay open.
    QVERIFY(view.isExpanded(project->child(0)->index()));
    QVERIFY(view.isExpanded(project->child(0)->child(kCount - 1)->index()));
}

// A project folder that is missing gives the same result as an empty one: the placeholder goes, a
// ready signal comes, and the cache gets an empty list for it. Neither case may leave the load
// unfinished.
void TestProjectScan::emptyProjectFolder()
{
    mk("empty");
    writeProjects({{"Default", m_root + "/empty"}, {"Missing", m_root + "/does not exist"}});
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);
    manager.loadProjectsToTree();
    QVERIFY(finished.wait(10000));
    QCOMPARE(ready.size(), 2);
    QCOMPARE(manager.model()->item(0)->rowCount(), 0);
    QCOMPARE(manager.model()->item(1)->rowCount(), 0);
    const QJsonObject cache = ProjectTreeManager::loadTreeCache();
    QCOMPARE(cache.value((m_root + "/empty").toLower()), QJsonValue(QJsonArray()));
    QCOMPARE(cache.value((m_root + "/does not exist").toLower()), QJsonValue(QJsonArray()));
}

void TestProjectScan::settingsWritten()
{
    mk("A");
    mk("B");
    // The list has "/B/" and the setting "/B/./". Both are cleaned to the same key, so the second
    // project is recognised in spite of the spelling.
    writeProjects({{"Default", m_root + "/A"}, {"Second", m_root + "/B/"}});
    QSettings().setValue("projects/lastCheckedPath", m_root + "/B/./");
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    QCOMPARE(manager.model()->item(1)->checkState(), Qt::Checked);
    QCOMPARE(manager.model()->item(0)->checkState(), Qt::Unchecked);
    // The load writes the setting back in the form of a key, cleaned and in lower case.
    QCOMPARE(QSettings().value("projects/lastCheckedPath").toString(), (m_root + "/b").toLower());
    // The second store gets the folder as it lies on disk, not its lower-cased key.
    QCOMPARE(QSettings("Talvenco", "Merovan").value("paths/data").toString(), m_root + "/B");
    QVERIFY(finished.wait(10000));

    // The checked item's key wins over the setting at the next load.
    manager.clearSelectionState();
    // Points the setting at a project that is not in the list. If it were asked, the default
    // project would be checked and not the second one.
    QSettings().setValue("projects/lastCheckedPath", "/somewhere/else");
    manager.loadProjectsToTree();
    QCOMPARE(manager.model()->item(1)->checkState(), Qt::Checked); // remembered key
    QVERIFY(finished.wait(10000));
}

// A remembered project that is no longer listed must not leave the tree without a checked one. The
// first row is checked instead, and its key replaces the unknown one in the settings, even though
// its folder does not exist.
void TestProjectScan::unknownRememberedKeyChecksDefault()
{
    mk("A");
    writeProjects({{"Other", m_root + "/x"}, {"Default", m_root + "/A"}}); // element 0 is renamed Default
    QSettings().setValue("projects/lastCheckedPath", "/no/such/project");
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.loadProjectsToTree();
    QCOMPARE(manager.model()->item(0)->text(), QStringLiteral("Default"));
    QCOMPARE(manager.model()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(manager.model()->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(QSettings().value("projects/lastCheckedPath").toString(), (m_root + "/x").toLower());
    QVERIFY(finished.wait(10000));
}

void TestProjectScan::unreadableListFallsBack()
{
    // A folder in place of the list file exists but cannot be read as a file, which gives a
    // failure that does not depend on access rights.
    QVERIFY(QDir().mkpath(projectsFilePath())); // cannot be opened as a file
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);
    QTreeView view;
    ProjectTreeViewController::bindView(&view, &manager);
    manager.loadProjectsToTree();
    // Both signals have come before the load returns, as no scan is started; a caller waiting for
    // them only afterwards would wait in vain.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(finished.size(), 1);
    // The generation still stands at 0, so the fallback does not count as a load with scans.
    QCOMPARE(manager.scanGeneration(), 0);
    QCOMPARE(manager.model()->rowCount(), 1);
    QCOMPARE(manager.model()->item(0)->text(), QStringLiteral("Default"));
    QCOMPARE(manager.model()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(manager.model()->item(0)->rowCount(), 0);
    QCOMPARE(manager.getCheckedProjectPath(), (QDir::homePath() + "/Merovan").toLower());
    // Nothing is stored from the fallback: neither the remembered project nor the cache may be
    // overwritten only because the list could not be read this once.
    QVERIFY(!QSettings().contains("projects/lastCheckedPath"));
    QVERIFY(!QFile::exists(TreeCache::filePath()));
}

void TestProjectScan::preparedRowsServeTheNextLoad_data()
{
    QTest::addColumn<bool>("listedBefore");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<QStringList>("expected"); // project names after the load
    QTest::newRow("list unchanged") << true << false << QStringList{"Default", "Second"};
    // Three projects are expected, of which the prepared rows know only one by name and place, so
    // using them here would show at once.
    QTest::newRow("list written after the read began") << true << true << QStringList{"Default", "Other", "Third"};
    QTest::newRow("list made by the read") << false << false << QStringList{"Default"};
    QTest::newRow("list made by the read, then written") << false << true << QStringList{"Default", "Other", "Third"};
}

void TestProjectScan::preparedRowsServeTheNextLoad()
{
    // Rows read while the window is made serve its first load only if the list stayed as the
    // read found it: a list written since is read again.
    QFETCH(bool, listedBefore);
    QFETCH(bool, rewritten);
    QFETCH(QStringList, expected);
    mk("A");
    mk("B");
    mk("C");
    // Without a list, the read started below makes one itself, and the load then has to accept
    // that file as the one the rows came from.
    if (listedBefore)
        writeProjects({{"Default", m_root + "/A"}, {"Second", m_root + "/B"}});
    // Starts the read on the thread pool before any manager exists and returns a shared handle to
    // its outcome.
    std::shared_ptr<ProjectTreeManager::PreparedRows> prepared = ProjectTreeManager::prepareRows();
    // The read is over before the list changes.
    QThreadPool::globalInstance()->waitForDone();
    if (rewritten)
        writeProjects({{"Default", m_root + "/A"}, {"Other", m_root + "/B"}, {"Third", m_root + "/C"}});

    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    manager.usePreparedRows(std::move(prepared));
    manager.loadProjectsToTree();
    QStringList names;
    for (int row = 0; row < manager.model()->rowCount(); ++row) {
        QStandardItem *project = manager.model()->item(row);
        names << project->text();
        // No event loop has run since the load, so the placeholder still stands, whether the row
        // was prepared or read by the load.
        QCOMPARE(texts(project), QStringList{"Loading..."});
    }
    QCOMPARE(names, expected);
    // Only in these rows is B the second project for certain; a list made by the read has no
    // second row to look at.
    if (listedBefore) {
        QCOMPARE(manager.model()->item(1)->data(ProjectTreeManager::FolderKeyRole).toString(), (m_root + "/b").toLower());
        QCOMPARE(manager.model()->item(1)->data(ProjectTreeManager::RealPathRole).toString(), m_root + "/B");
    }
    QCOMPARE(manager.model()->item(0)->checkState(), Qt::Checked);
    QVERIFY(finished.wait(10000));
    // Used once: the next load reads the list itself.
    writeProjects({{"Default", m_root + "/A"}});
    // The prepared rows had two or three projects in most cases, while the list now has one; a
    // second use would give the wrong count.
    manager.loadProjectsToTree();
    QCOMPARE(manager.model()->rowCount(), 1);
    QVERIFY(finished.wait(10000));

    // Rows never taken go with their manager.
    {
        // Destroyed without a load, so the manager has to cope with rows it was given and never
        // used, perhaps while they are still being read.
        ProjectTreeManager unused;
        unused.usePreparedRows(ProjectTreeManager::prepareRows());
    }
    (void)ProjectTreeManager::prepareRows();
}

void TestProjectScan::longListsKeepTheirOrder_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("rows read while the window is made") << true;
    QTest::newRow("rows read by the load") << false;
}

void TestProjectScan::longListsKeepTheirOrder()
{
    // A list long enough to be built in slices: every row where the list has it, with its
    // name, cleaned path, key and placeholder.
    QFETCH(bool, prepared);
    const int count = 4500;
    QList<QPair<QString, QString>> projects{{"Default", m_root + "/A"}};
    for (int i = 1; i < count; ++i) {
        // Every third path takes a detour that cleaning removes: "/X3/../P3" has to end as "/P3".
        // The other paths are already clean, so both kinds lie mixed throughout the list.
        const QString path = i % 3 == 0 ? m_root + QStringLiteral("/X%1/../P%1").arg(i) : m_root + QStringLiteral("/P%1").arg(i);
        projects.append({QStringLiteral("Project %1").arg(i), path});
    }
    writeProjects(projects);
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    if (prepared)
        manager.usePreparedRows(ProjectTreeManager::prepareRows());
    manager.loadProjectsToTree();
    QCOMPARE(manager.model()->rowCount(), count);
    // Starts at 1, as row 0 is the default project with another name and path. For the rest the
    // row number appears in name and path, so a row in the wrong place cannot match.
    for (int row = 1; row < count; ++row) {
        QStandardItem *project = manager.model()->item(row);
        const QString realPath = m_root + QStringLiteral("/P%1").arg(row);
        QCOMPARE(project->text(), QStringLiteral("Project %1").arg(row));
        QCOMPARE(project->data(ProjectTreeManager::RealPathRole).toString(), realPath);
        QCOMPARE(project->data(ProjectTreeManager::FolderKeyRole).toString(), realPath.toLower());
        QCOMPARE(texts(project), QStringList{"Loading..."});
    }
    // The folders do not exist, so the scans find nothing, but 4500 of them still have to end;
    // hence the longer limit.
    QVERIFY(finished.wait(30000));
}

void TestProjectScan::cappedProgress()
{
    // With 230 files and a report after each 100, there are two full steps and a remainder.
    for (int i = 0; i < 230; ++i)
        touch(QStringLiteral("big/f%1.bin").arg(i));
    writeProjects({{"Default", m_root + "/big"}});
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy progress(&manager, &ProjectTreeManager::scanProgressChanged);
    manager.loadProjectsToTree();
    QVERIFY(finished.wait(10000));
    QList<int> values;
    for (const QList<QVariant> &args : progress)
        values << args.at(0).toInt();
    // 0 at the start; then 100 of an estimate of 50 (capped), 200, and the remainder 30.
    QCOMPARE(values, (QList<int>{0, 99, 99, 99}));

    // The next load estimates from the cache (230 nodes): 100, 200, 230 of 230.
    progress.clear();
    manager.loadProjectsToTree();
    QVERIFY(finished.wait(10000));
    values.clear();
    for (const QList<QVariant> &args : progress)
        values << args.at(0).toInt();
    // Shares are rounded down: 100 of 230 is 43, 200 of 230 is 86. The last step would be 100 but
    // is held at 99.
    QCOMPARE(values, (QList<int>{0, 43, 86, 99}));
}

void TestProjectScan::reloadDropsOldResults()
{
    mk("first/only in first");
    mk("second/only in second");
    writeProjects({{"Default", m_root + "/first"}});
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);
    manager.loadProjectsToTree();
    // The first scan may end on the pool, but its results arrive only after the reload.
    QThreadPool::globalInstance()->waitForDone();
    writeProjects({{"Default", m_root + "/second"}, {"Also", m_root + "/first/only in first"}});
    manager.loadProjectsToTree();
    // Each load raises the generation, and this is the second. The pending scans count its two
    // projects only, not the one still open from the first load.
    QCOMPARE(manager.scanGeneration(), 2);
    QCOMPARE(manager.pendingScans(), 2);

    QVERIFY(finished.wait(10000));
    // One more turn of the event loop, so that a late result of the first load would have arrived
    // before the counts are checked.
    QCoreApplication::processEvents();
    // Both spies were set up before the first load. One end and two ready signals in total mean
    // that the dropped load has announced nothing.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(ready.size(), 2);
    QCOMPARE(texts(manager.model()->item(0)), QStringList{"only in second"});
    QCOMPARE(manager.model()->item(1)->rowCount(), 0);
    const QJsonObject cache = ProjectTreeManager::loadTreeCache();
    QVERIFY(!cache.contains((m_root + "/first").toLower())); // the old load's result was dropped
    QVERIFY(cache.contains((m_root + "/second").toLower()));
}

void TestProjectScan::viewFollowsReload()
{
    mk("A/a1");
    mk("B/b1");
    mk("C/c1");
    writeProjects({{"Default", m_root + "/A"}, {"B", m_root + "/B"}, {"C", m_root + "/C"}});
    ProjectTreeManager manager;
    QTreeView view;
    view.resize(300, 400);
    view.show();
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    ProjectTreeViewController::bindView(&view, &manager);
    manager.loadProjectsToTree();
    QVERIFY(finished.wait(10000));
    // A valid rectangle shows that the view has laid out the third row, so there is something old
    // that could be left over after the reload.
    QVERIFY(view.visualRect(manager.model()->index(2, 0)).isValid());

    writeProjects({{"Default", m_root + "/A"}});
    // Binding the same view again before a reload must work and must not leave it with rows of the
    // previous list.
    ProjectTreeViewController::bindView(&view, &manager);
    manager.loadProjectsToTree();
    QVERIFY(finished.wait(10000));
    QCOMPARE(manager.model()->rowCount(), 1);
    QCOMPARE(view.model()->rowCount(), 1);
    const QModelIndex project = manager.model()->index(0, 0);
    QVERIFY(view.isExpanded(project));
    QVERIFY(view.visualRect(manager.model()->index(0, 0, project)).isValid());
    // Asks the view which row lies in the middle of the project's place. An outdated layout would
    // give a child or another row here, even with a correct model.
    QVERIFY(!view.indexAt(view.visualRect(project).center()).parent().isValid());
    QCOMPARE(view.indexAt(view.visualRect(project).center()), project);
}

void TestProjectScan::destroyedWhileScanning()
{
    // Twenty folders with fifty files each give the scans some work, and d1 is also listed as a
    // project of its own, so two tasks are on the way.
    for (int d = 0; d < 20; ++d)
        for (int f = 0; f < 50; ++f)
            touch(QStringLiteral("many/d%1/f%2.bin").arg(d).arg(f));
    writeProjects({{"Default", m_root + "/many"}, {"Again", m_root + "/many/d1"}});
    ProjectTreeManager::CancelFlag flag;
    {
        ProjectTreeManager manager;
        // A shared copy of the flag, so that it can still be read when the manager no longer
        // exists.
        flag = manager.cancelFlag();
        manager.loadProjectsToTree();
        QThreadPool::globalInstance()->waitForDone(); // tasks post into a manager about to go
    }
    // The destructor has to set the flag, as running scans learn only through it that their
    // results are no longer wanted.
    QVERIFY(flag->load());
    // Whatever the tasks posted is dropped with the manager.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    {
        ProjectTreeManager manager;
        // The other case: here the manager goes without waiting, so tasks may post while it is
        // being destroyed or afterwards.
        manager.loadProjectsToTree(); // destroyed while the tasks still run
    }
    // Only after the tasks have ended can nothing more be posted; the events are then processed to
    // show that none reaches the destroyed manager.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void TestProjectScan::resultsWaitForTheRunningOperation()
{
    touch("p1/dev/Channel 1 (A)/Data - 01-02-2024_10-20-30.bin");
    writeProjects({{"Default", m_root + "/p1"}});
    OperationGate gate;
    ProjectTreeManager manager;
    // The gate is declared first, so it is still there when the manager is destroyed.
    manager.setOperationGate(&gate);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    QSignalSpy ready(&manager, &ProjectTreeManager::projectTreeReady);

    // While an operation holds the gate, results may arrive but must not change the model, as the
    // operation may be working with its items.
    QVERIFY(gate.tryBegin(QStringLiteral("import")));
    manager.loadProjectsToTree();
    QThreadPool::globalInstance()->waitForDone();
    // Progress, the scanned node and the end arrive while the operation pumps events: they wait.
    QTRY_VERIFY(gate.deferredCount() >= 3);
    QStandardItem *project = manager.model()->item(0);
    QCOMPARE(texts(project), QStringList{"Loading..."});
    // A result put aside does not count as taken in, so the scan is still pending although its
    // task has ended.
    QCOMPARE(manager.pendingScans(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(ready.size(), 0);

    gate.end();
    // The deferred steps are taken in the order they came: the node first, then the end. The
    // checks that follow see the complete tree.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(texts(project), QStringList{"dev"});
    QCOMPARE(manager.pendingScans(), 0);
}

void TestProjectScan::colourMapWrittenOncePerBurst()
{
    constexpr int kProjects = 40;
    writeProjects(channelProjects(kProjects));
    const QString colours = ColorMap::filePath();
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    // The stamp before the load. At this point the colour map has not been written, so its first
    // appearance counts as a write as well.
    FileStamp seen = FileStamp::of(colours);
    int writes = 0;
    // Looks at the file after each finished project and counts the times it differs from the last
    // look. A write per project would give up to forty.
    connect(&manager, &ProjectTreeManager::projectScanFinished, this, [&]() {
        const FileStamp now = FileStamp::of(colours);
        if (!(now == seen))
            ++writes;
        seen = now;
    });
    manager.loadProjectsToTree();
    // Every scan is done before the first result is taken: one burst.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(finished.wait(10000));
    // Exactly one: fewer would mean that the colours are not on disk when the last project is
    // reported as finished.
    QCOMPARE(writes, 1);
    QSet<int> rows;
    for (int row = 0; row < kProjects; ++row)
        rows.insert(row);
    const QMap<QString, QString> shown = shownColours(manager.model(), rows);
    QCOMPARE(shown.size(), kProjects);
    // Writing once must not lose anything: the file holds the colour of each project in the burst.
    QCOMPARE(storedColours(), shown);
}

void TestProjectScan::coloursOnDiskAfterTheScans_data()
{
    QTest::addColumn<bool>("allFinished");
    QTest::addColumn<bool>("otherWriter");
    QTest::newRow("manager gone after the last scan") << true << false;
    QTest::newRow("manager gone while a scan runs") << false << false;
    QTest::newRow("file written by another during the scans") << true << true;
}

void TestProjectScan::coloursOnDiskAfterTheScans()
{
    QFETCH(bool, allFinished);
    QFETCH(bool, otherWriter);
    constexpr int kProjects = 12;
    const QList<QPair<QString, QString>> projects = channelProjects(kProjects);
    writeProjects(projects);
    const QString otherKey = (m_root + QStringLiteral("/elsewhere")).toLower();
    QMap<QString, QString> expected;
    {
        // The last project's scan does not answer until released.
        HeldSource source(m_root, projects.last().second);
        auto manager = std::make_unique<ProjectTreeManager>();
        QSignalSpy finished(manager.get(), &ProjectTreeManager::allScansFinished);
        QSet<int> done;
        // Keeps the rows and not just their number, because the expected colours are collected
        // later from exactly these projects.
        connect(manager.get(), &ProjectTreeManager::projectScanFinished, this, [&done](int row) { done.insert(row); });
        manager->loadProjectsToTree();
        // All but the held project: eleven of twelve have to finish by themselves.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), kProjects - 1, 10000);
        if (otherWriter) {
            // As the tree's colour change does: the file as it is, one colour more.
            QMap<QString, QColor> file = ColorMap::load();
            file.insert(otherKey, QColor(1, 2, 3));
            QVERIFY(ColorMap::save(file));
            // The foreign entry has to survive the manager's own writing, which must therefore add
            // to the file as it is and not replace it by what it read at the start.
            expected.insert(otherKey, QColor(1, 2, 3).name());
        }
        if (allFinished) {
            source.release();
            QVERIFY(finished.wait(10000));
        }
        // Read from the model before the manager goes, and only for finished rows; the held
        // project still has its placeholder and no colour.
        expected.insert(shownColours(manager->model(), done));
        // In the second row of the table a scan is still held at this point, so the destructor has
        // to write the colours of the others without waiting for it.
        manager.reset();
    }
    // Guards against comparing too little: eleven or twelve projects, and thirteen entries with
    // the foreign one.
    QCOMPARE(expected.size(), (allFinished ? kProjects : kProjects - 1) + (otherWriter ? 1 : 0));
    QCOMPARE(storedColours(), expected);
    // Written whole through a save file, none of which is left.
    const QStringList left = QDir(AppFolders::dataFolder()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(left.contains(QStringLiteral("colors.json")));
    QCOMPARE(left.filter(QStringLiteral(".mrvsave.")), QStringList());
}

void TestProjectScan::viewRefreshedOncePerBurst()
{
    constexpr int kProjects = 30;
    writeProjects(channelProjects(kProjects));
    ViewedTree tree;
    QSignalSpy finished(&tree.manager, &ProjectTreeManager::allScansFinished);
    // Goes through the controller and not the manager, as the main window would, so that the view
    // takes part in the load from its start.
    tree.controller.updateProjectTree();
    // Refreshes made by the load itself are left out; from here only those caused by the scan
    // results count.
    tree.refreshes = 0;
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(finished.wait(10000));
    // Thirty projects may cause two refreshes at most, so their number must not grow with the
    // number of projects.
    QVERIFY2(tree.refreshes <= 2, qPrintable(QString::number(tree.refreshes)));

    // The last state shows: the checked project opened to its files, every other one closed.
    QStandardItemModel *model = tree.manager.model();
    QStandardItem *checked = tree.manager.checkedProjectItem();
    QCOMPARE(checked, model->item(0));
    // The checked project is opened in slices through the event loop, so its expansion may go on
    // after the last scan has ended.
    QTRY_VERIFY(!tree.controller.isExpandingProject());
    QVERIFY(tree.view.isExpanded(checked->index()));
    QVERIFY(tree.view.isExpanded(checked->child(0)->index()));
    QVERIFY(tree.view.isExpanded(checked->child(0)->child(0)->index()));
    for (int row = 1; row < kProjects; ++row) {
        QCOMPARE(model->item(row)->rowCount(), 1);
        QVERIFY2(!tree.view.isExpanded(model->index(row, 0)), qPrintable(QString::number(row)));
    }
}

// A project the cache filled opens with the count the load made of it, and ends at the count
// of the items it opened.
void TestProjectScan::cachedProjectOpensWithTheCachesCount()
{
    mk("p1");
    writeProjects({{"Default", m_root + "/p1"}});
    const QString key = (m_root + "/p1").toLower();
    QList<ScanNode> devices;
    for (int d = 0; d < 3; ++d) {
        ScanNode device;
        device.name = QStringLiteral("device %1").arg(d);
        device.path = key + QStringLiteral("/device %1").arg(d);
        for (int c = 0; c < 2; ++c) {
            ScanNode channel;
            channel.name = QStringLiteral("Channel %1 (A)").arg(c);
            channel.path = device.path + QStringLiteral("/channel %1 (a)").arg(c);
            channel.isChannel = true;
            ScanNode file;
            file.isFile = true;
            file.name = "file";
            file.binPath = channel.path + "/Data - 1.bin";
            channel.children = {file, file};
            device.children.append(channel);
        }
        devices.append(device);
    }
    QVERIFY(ProjectTreeManager::saveTreeCache({{key, scanNodesToJson(devices)}}));
    // One project with three devices of two channels with two files each: 1 + 3 * (1 + 2 * 3) =
    // 22.
    const int nodes = 1 + 3 * (1 + 2 * (1 + 2));

    // Holds all scans, so the tree consists of cached items during the whole test and their count
    // stays valid.
    HeldSource source(m_root);
    ViewedTree tree;
    // A budget that is used up from the start makes the expansion stop after each folder, which
    // gives several slices even for this small tree.
    tree.controller.setSliceBudgetMs(-1); // one folder per slice
    QList<QPair<int, int>> slices;
    connect(&tree.controller, &ProjectTreeViewController::expansionSliceDone, this,
            [&slices](int processed, int total) { slices.append({processed, total}); });
    tree.controller.updateProjectTree();
    QCOMPARE(tree.manager.cachedNodeCount(key), nodes);
    // The expansion is over when a slice reports as many processed items as there are in total.
    QTRY_VERIFY(!slices.isEmpty() && slices.last().first == slices.last().second);
    QVERIFY(slices.size() > 2);
    // Leaves out the last slice. The others must name 22 as their total from the beginning and
    // must not reach it too early, as a progress display would then stand at its end while work
    // remains.
    for (qsizetype i = 0; i + 1 < slices.size(); ++i) {
        QCOMPARE(slices.at(i).second, nodes);
        QVERIFY(slices.at(i).first < nodes);
    }
    QCOMPARE(slices.last().first, nodes);
}

void TestProjectScan::viewRefreshesTheRowsThatChanged()
{
    constexpr int kProjects = 8;
    const QList<QPair<QString, QString>> projects = channelProjects(kProjects);
    writeProjects(projects);
    // Outlives the held source, which is confined to the inner block; the source's end waits for
    // the scans that still use it.
    ViewedTree tree;
    QSignalSpy finished(&tree.manager, &ProjectTreeManager::allScansFinished);
    QStandardItemModel *model = tree.manager.model();
    {
        // The checked project's scan does not answer until released.
        HeldSource source(m_root, projects.first().second);
        QSet<int> done;
        connect(&tree.manager, &ProjectTreeManager::projectScanFinished, this, [&done](int row) { done.insert(row); });
        tree.controller.updateProjectTree();
        // Opened by the user while they load: closed when their scans have finished.
        for (int row = 1; row < kProjects; ++row)
            tree.view.expand(model->index(row, 0));
        // Reset after the rows were opened, so that the wait below is satisfied only by a refresh
        // that scan results have caused.
        tree.refreshes = 0;
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), kProjects - 1, 10000);
        QTRY_VERIFY(tree.refreshes > 0);
        for (int row = 1; row < kProjects; ++row)
            QTRY_VERIFY2(!tree.view.isExpanded(model->index(row, 0)), qPrintable(QString::number(row)));
        // The refreshes for the other rows must not touch the checked project, which is still
        // waiting for its scan.
        QCOMPARE(model->item(0)->child(0)->text(), QStringLiteral("Loading..."));
        source.release();
        QVERIFY(finished.wait(10000));
    }
    QStandardItem *checked = model->item(0);
    // The held project opens only after its own result has come, as before that it had nothing but
    // the placeholder to open.
    QTRY_VERIFY(!tree.controller.isExpandingProject());
    QCOMPARE(checked->child(0)->text(), QStringLiteral("dev"));
    QVERIFY(tree.view.isExpanded(checked->index()));
    QVERIFY(tree.view.isExpanded(checked->child(0)->index()));
    QVERIFY(tree.view.isExpanded(checked->child(0)->child(0)->index()));
    for (int row = 1; row < kProjects; ++row)
        QVERIFY(!tree.view.isExpanded(model->index(row, 0)));
}

void TestProjectScan::projectListedManyTimes()
{
    constexpr int kListed = 40;
    for (int d = 0; d < 2; ++d)
        for (int c = 0; c < 2; ++c)
            touch(QStringLiteral("same/dev %1/Channel %2 (A)/Data - 01-02-2024_10-20-30.bin").arg(d).arg(c + 1));
    // Forty entries with different names and the same folder, hence with the same key. The key
    // alone cannot tell which row is meant.
    QList<QPair<QString, QString>> projects;
    for (int p = 0; p < kListed; ++p)
        projects.append({QStringLiteral("Same %1").arg(p), m_root + QStringLiteral("/same")});
    writeProjects(projects);
    // The remembered key fits all forty rows, yet only one of them may end up checked and open.
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), (m_root + QStringLiteral("/same")).toLower());
    ViewedTree tree;
    QSignalSpy finished(&tree.manager, &ProjectTreeManager::allScansFinished);
    tree.controller.updateProjectTree();
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(!tree.controller.isExpandingProject());

    // Each row shows the whole project; one of them, the checked item, is open.
    QStandardItemModel *model = tree.manager.model();
    QCOMPARE(model->rowCount(), kListed);
    QStandardItem *checked = tree.manager.checkedProjectItem();
    QVERIFY(checked);
    for (int row = 0; row < kListed; ++row) {
        QStandardItem *project = model->item(row);
        QCOMPARE(texts(project), (QStringList{"dev 0", "dev 1"}));
        QCOMPARE(project->child(1)->rowCount(), 2);
        QCOMPARE(project->child(1)->child(1)->rowCount(), 1);
        // Compares the items themselves: looking up the checked project by its key would open each
        // of the rows.
        QCOMPARE(tree.view.isExpanded(project->index()), project == checked);
    }
    // The last channel of the last device is open as well, so the expansion has gone through the
    // whole of the checked row.
    QVERIFY(tree.view.isExpanded(checked->child(1)->child(1)->index()));
}

MEROVAN_TEST_MAIN(TestProjectScan)
#include "tst_projectscan.moc"
