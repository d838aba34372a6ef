/*
 * Checks the two JSON files kept in the data folder, treecache.json for scanned trees and
 * colors.json for folder colours, and the rules by which colours are generated, merged and pruned.
 * ScanNodes go through scanNodesToJson into a QJsonObject keyed by project path, and saving and
 * loading must bring back the same object. TreeCache also keeps the serialised bytes of each
 * member for reuse, and its output has to equal QJsonDocument's compact form byte for byte. init
 * gives each test an emptied temporary folder. The executable also serves as a child process that
 * prints one colour.
 */
#include "appfolders.h"
#include "colormap.h"
#include "projecttreemanager.h"
#include "teststart.h"
#include "treecache.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstring>

class TestTreeCacheColorMap : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeCacheFormat();
    void treeCacheRoundTrip();
    void incrementalWriteMatchesWriter();
    void compactMembersSplit();
    void treeCacheMissingMembers();
    void treeCacheUnreadableReadsEmpty_data();
    void treeCacheUnreadableReadsEmpty();
    void countCachedNodes();
    void colorMapFormatAndRoundTrip();
    void colorMapBadValues();
    void generatedColorRule();
    void paletteStandsOutOnThePlot();
    void generatedColorSameInTwoProcesses();
    void pruneExample();
    void pruneKeepsMixedCaseFolders();
    void mergeKeepsStoredColour();
    void saveFailuresReported();

private:
    static QByteArray readAll(const QString &path);
    QString m_previousDir;
    // One folder for all tests; init empties it before each test and each data row, so nothing
    // saved by one reaches the next.
    QTemporaryDir m_dir;
};

QByteArray TestTreeCacheColorMap::readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestTreeCacheColorMap::init()
{
    m_previousDir = QDir::currentPath();
    // removeRecursively also takes the folder itself, so it has to be made again before it can
    // become the current one. cleanup has moved out of it by then.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/xdg-data")));
}

void TestTreeCacheColorMap::cleanup()
{
    QDir::setCurrent(m_previousDir);
}

// Builds a measurement file node. path stays empty, since a file is stored by its binPath alone,
// under "b".
static ScanNode fileNode(const QString &name, const QString &bin, const QColor &color)
{
    ScanNode n;
    n.name = name;
    n.binPath = bin;
    n.realPath = bin;
    n.isFile = true;
    n.color = color;
    return n;
}

// Builds a folder or channel node. path is the key derived from realPath by cleaning and
// lower-casing: /p/Dev/Channel 2 becomes /p/dev/channel 2, while realPath keeps its case.
static ScanNode folderNode(const QString &name, const QString &realPath, bool channel, QList<ScanNode> kids)
{
    ScanNode n;
    n.name = name;
    n.path = QDir::cleanPath(realPath).toLower();
    n.realPath = realPath;
    n.isChannel = channel;
    n.children = std::move(kids);
    return n;
}

// Pins the exact bytes of treecache.json. Members come out sorted by key, false flags are left
// out, and "r" is written only where the real path differs from the key "p": Dev has it, dev does
// not.
void TestTreeCacheColorMap::treeCacheFormat()
{
    const ScanNode channel = folderNode(QStringLiteral("Channel 1 (Pump)"), QStringLiteral("/p/Dev/Channel 1 (Pump)"), true,
                                        {fileNode(QStringLiteral("Data - 01/02/2024 10:20:30"),
                                                  QStringLiteral("/p/Dev/Channel 1 (Pump)/Data - 01-02-2024_10-20-30.bin"),
                                                  QColor(0x12, 0x34, 0x56))});
    const ScanNode lower = folderNode(QStringLiteral("dev"), QStringLiteral("/p/dev"), false, {});
    QJsonObject cache;
    cache.insert(QStringLiteral("/p"), scanNodesToJson({folderNode("Dev", "/p/Dev", false, {channel}), lower}));
    QString error;
    QVERIFY2(ProjectTreeManager::saveTreeCache(cache, &error), qPrintable(error));

    const QByteArray expected =
        R"x({"/p":[{"k":[{"ch":true,"k":[{"b":"/p/Dev/Channel 1 (Pump)/Data - 01-02-2024_10-20-30.bin","c":"#ff123456",)x"
        R"x("f":true,"n":"Data - 01/02/2024 10:20:30"}],"n":"Channel 1 (Pump)","p":"/p/dev/channel 1 (pump)",)x"
        R"x("r":"/p/Dev/Channel 1 (Pump)"}],"n":"Dev","p":"/p/dev","r":"/p/Dev"},{"k":[],"n":"dev","p":"/p/dev"}]})x";
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("treecache.json"))), expected);
}

void TestTreeCacheColorMap::treeCacheRoundTrip()
{
    const ScanNode tree = folderNode(QStringLiteral("Dev"), QStringLiteral("/p/Dev"), false,
                                     {folderNode(QStringLiteral("Channel 2 ()"), QStringLiteral("/p/Dev/Channel 2"), true, {}),
                                      fileNode(QStringLiteral("a"), QStringLiteral("/p/Dev/a.bin"), QColor(1, 2, 3))});
    QJsonObject cache{{QStringLiteral("/p"), scanNodesToJson({tree})}, {QStringLiteral("/q"), QJsonArray()}};
    QVERIFY(ProjectTreeManager::saveTreeCache(cache));
    const QJsonObject back = ProjectTreeManager::loadTreeCache();
    QCOMPARE(back, cache);

    const ScanNode node = scanNodeFromJson(back.value(QStringLiteral("/p")).toArray().at(0).toObject());
    QCOMPARE(node.name, tree.name);
    QCOMPARE(node.path, QStringLiteral("/p/dev"));
    QCOMPARE(node.realPath, QStringLiteral("/p/Dev"));
    QCOMPARE(node.children.size(), 2);
    QVERIFY(node.children.at(0).isChannel);
    QCOMPARE(node.children.at(0).realPath, QStringLiteral("/p/Dev/Channel 2"));
    QVERIFY(node.children.at(1).isFile);
    QCOMPARE(node.children.at(1).binPath, QStringLiteral("/p/Dev/a.bin"));
    QCOMPARE(node.children.at(1).color, QColor(1, 2, 3));
}

// splitCompactMembers cuts the compact text into one slice per top-level member without a full
// parse, and returns false where the text is not in that form.
void TestTreeCacheColorMap::compactMembersSplit()
{
    QJsonObject cache;
    cache.insert(QString::fromUtf8("/home/u/m\u00fcnchen \"q\"/\tx"), scanNodesToJson({folderNode("A", "/a", true, {})}));
    cache.insert(QStringLiteral("/b"), QJsonArray());
    // The name contains a backslash and the characters }", inside a string, which a scan that only
    // looks for brackets and quotes would take for the end of a member.
    cache.insert(QStringLiteral("/a"), scanNodesToJson({fileNode(QString::fromUtf8("\u00b5 \\ x}\","), "/a/x.bin", Qt::red)}));
    const QByteArray compact = QJsonDocument(cache).toJson(QJsonDocument::Compact);
    QList<TreeCache::Member> members;
    QVERIFY(TreeCache::splitCompactMembers(compact, &members));
    QCOMPARE(members.size(), cache.size());
    QJsonObject rebuilt;
    for (const TreeCache::Member &member : std::as_const(members)) {
        QCOMPARE(member.bytes, TreeCache::memberBytes(member.key, cache.value(member.key)));
        // member.bytes is key, colon and value; valueStart is where the value begins. The added
        // brackets make an array document, so at(0) gives the value back whatever its type.
        rebuilt.insert(member.key, QJsonDocument::fromJson("[" + member.bytes.mid(member.valueStart) + "]").array().at(0));
    }
    QCOMPARE(rebuilt, cache);
    QVERIFY(TreeCache::splitCompactMembers("{}\n", &members));
    QVERIFY(members.isEmpty());

    // Anything but the writer's compact object is left to the full parser.
    for (const QByteArray &other : {QJsonDocument(cache).toJson(QJsonDocument::Indented), compact + "x",
                                    QByteArray("{\"/a\":[],\"/a\":[]}"), QByteArray("[]"), QByteArray("{\"/a\":[]"),
                                    QByteArray(), QByteArray("{\"/a\":[],\"/gone\":}"),
                                    QByteArray("{\"/gone\":,\"/a\":[]}"), QByteArray("{\"/a\":}")})
        QVERIFY2(!TreeCache::splitCompactMembers(other, &members), other.constData());
}

// members maps each key to its serialised bytes and is carried from call to call. The second
// argument of compactBytes names the key whose value changed; it is empty on the first call, where
// the map is empty too and every member has to be serialised.
void TestTreeCacheColorMap::incrementalWriteMatchesWriter()
{
    QJsonObject cache;
    cache.insert(QString::fromUtf8("/home/u/m\u00fcnchen \"q\"/\tx"), scanNodesToJson({folderNode("A", "/a", true, {})}));
    cache.insert(QStringLiteral("/b"), QJsonArray());
    cache.insert(QStringLiteral("/a"), scanNodesToJson({fileNode(QString::fromUtf8("\u00b5 \\ x"), "/a/x.bin", Qt::red)}));
    QHash<QString, QByteArray> members;
    QCOMPARE(TreeCache::compactBytes(cache, QString(), members), QJsonDocument(cache).toJson(QJsonDocument::Compact));
    QCOMPARE(members.size(), 3);

    // One project changes, one is added, one goes: only the changed one is serialised again.
    cache.insert(QStringLiteral("/b"), scanNodesToJson({folderNode("B", "/b/b", false, {})}));
    // Neither the new /0 nor the removed /a is named in the call: compactBytes has to notice both
    // from the keys. The count stays 3 with the long path, /b and /0.
    cache.insert(QStringLiteral("/0"), QJsonArray());
    cache.remove(QStringLiteral("/a"));
    QCOMPARE(TreeCache::compactBytes(cache, QStringLiteral("/b"), members),
             QJsonDocument(cache).toJson(QJsonDocument::Compact));
    QCOMPARE(members.size(), 3);
    QVERIFY(TreeCache::saveIncremental(cache, QStringLiteral("/0"), members));
    QCOMPARE(ProjectTreeManager::loadTreeCache(), cache);
    QCOMPARE(TreeCache::compactBytes(QJsonObject(), QString(), members), QByteArray("{}"));

    // Members read back from a compact file are the writer's own; another form gives none.
    QVERIFY(ProjectTreeManager::saveTreeCache(cache));
    QHash<QString, QByteArray> read;
    QCOMPARE(TreeCache::load(&read), cache);
    QCOMPARE(read.size(), cache.size());
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        QCOMPARE(read.value(it.key()), TreeCache::memberBytes(it.key(), it.value()));
    QFile indented(TreeCache::filePath());
    QVERIFY(indented.open(QIODevice::WriteOnly | QIODevice::Truncate));
    indented.write(QJsonDocument(cache).toJson(QJsonDocument::Indented));
    indented.close();
    // The indented text loads to the same object, but its bytes are not in the writer's form and
    // could not be reused, so load must also clear the three entries read before.
    QCOMPARE(TreeCache::load(&read), cache);
    QVERIFY(read.isEmpty());
    // The text has two members and the object one, since a repeated key keeps one value; the bytes
    // cannot be matched, so the result is empty.
    QVERIFY(TreeCache::splitMembers(R"({"a":[1],"a":[2]})", QJsonObject{{"a", QJsonArray{2}}}).isEmpty());
    // The values 1 and 2 differ from the text and the split still succeeds, so it goes by the
    // keys. The ],} inside the string does not end the member.
    QCOMPARE(TreeCache::splitMembers(R"({"a":[{"x":"],}"}],"b":{}})", QJsonObject{{"a", 1}, {"b", 2}}).value("a"),
             QByteArray(R"("a":[{"x":"],}"}])"));
}

void TestTreeCacheColorMap::treeCacheMissingMembers()
{
    // A file node without "c": a measurement file with an invalid colour.
    ScanNode file = scanNodeFromJson(QJsonObject{{"n", "x"}, {"f", true}, {"b", "/p/x.bin"}});
    QVERIFY(file.isFile);
    QVERIFY(!file.color.isValid());
    // Mistyped members read as empty or false; the node is never rejected.
    ScanNode folder = scanNodeFromJson(QJsonObject{{"n", 5}, {"p", true}, {"ch", "yes"}, {"k", "no"}});
    QVERIFY(!folder.isFile);
    QVERIFY(!folder.isChannel);
    QCOMPARE(folder.name, QString());
    QCOMPARE(folder.path, QString());
    QVERIFY(folder.children.isEmpty());
    // Members of the other kind are not read.
    ScanNode mixed = scanNodeFromJson(QJsonObject{{"f", true}, {"p", "/p"}, {"k", QJsonArray{QJsonObject{}}}});
    // "f" decides the kind, so "p" and the one child in "k" are ignored.
    QVERIFY(mixed.isFile);
    QCOMPARE(mixed.path, QString());
    QVERIFY(mixed.children.isEmpty());
}

void TestTreeCacheColorMap::treeCacheUnreadableReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("not json") << QByteArray("{oops");
    QTest::newRow("empty") << QByteArray();
}

void TestTreeCacheColorMap::treeCacheUnreadableReadsEmpty()
{
    QFETCH(QByteArray, content);
    QVERIFY(ProjectTreeManager::loadTreeCache().isEmpty()); // no file
    AppFolders::ensureDataFolder();
    QFile f(AppFolders::dataFile(QStringLiteral("treecache.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QVERIFY(ProjectTreeManager::loadTreeCache().isEmpty());
    QVERIFY(ProjectTreeManager::loadColorMap().isEmpty());
    // Loading leaves the unreadable file as it was; nothing is rewritten or deleted.
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("treecache.json"))), content);
}

void TestTreeCacheColorMap::countCachedNodes()
{
    const ScanNode tree = folderNode("a", "/p/a", false,
                                     {folderNode("b", "/p/a/b", true, {fileNode("f", "/p/a/b/f.bin", Qt::red)}),
                                      fileNode("g", "/p/a/g.bin", Qt::red)});
    // a, b, f and g are four nodes, and h makes five. The :: is needed because the slot of the
    // same name hides the free function.
    QCOMPARE(::countCachedNodes(scanNodesToJson({tree, fileNode("h", "/p/h.bin", Qt::red)})), 5);
    QCOMPARE(::countCachedNodes(QJsonArray()), 0);
}

void TestTreeCacheColorMap::colorMapFormatAndRoundTrip()
{
    QMap<QString, QColor> colors;
    colors.insert(QStringLiteral("/p/b"), QColor(0xab, 0xcd, 0xef, 0x40)); // alpha is not stored
    colors.insert(QStringLiteral("/p/a"), QColor(1, 2, 3));
    QVERIFY(ProjectTreeManager::saveColorMap(colors));
    // The keys are sorted although /p/b went in first, and #abcdef shows the alpha of 0x40
    // dropped; on loading it comes back as 255.
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("colors.json"))),
             QByteArray("{\n    \"/p/a\": \"#010203\",\n    \"/p/b\": \"#abcdef\"\n}\n"));
    const QMap<QString, QColor> back = ProjectTreeManager::loadColorMap();
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.value(QStringLiteral("/p/a")), QColor(1, 2, 3));
    QCOMPARE(back.value(QStringLiteral("/p/b")), QColor(0xab, 0xcd, 0xef));
    QCOMPARE(back.value(QStringLiteral("/p/b")).alpha(), 255);
}

// A value that is no colour keeps its key with an invalid QColor, so the size is 3 and not 1.
// Callers must check isValid() and not only contains().
void TestTreeCacheColorMap::colorMapBadValues()
{
    AppFolders::ensureDataFolder();
    QFile f(AppFolders::dataFile(QStringLiteral("colors.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"/p/a":"not a colour","/p/b":7,"/p/c":"#00ff00"})");
    f.close();
    const QMap<QString, QColor> colors = ProjectTreeManager::loadColorMap();
    QCOMPARE(colors.size(), 3);
    QVERIFY(!colors.value(QStringLiteral("/p/a")).isValid());
    QVERIFY(colors.contains(QStringLiteral("/p/b")));
    QVERIFY(!colors.value(QStringLiteral("/p/b")).isValid());
    QCOMPARE(colors.value(QStringLiteral("/p/c")), QColor(0, 255, 0));
}

void TestTreeCacheColorMap::generatedColorRule()
{
    // Fixed values: users' folders without a stored colour get these back on every run.
    QCOMPARE(ColorMap::generateColor(QStringLiteral("/home/u/merovan/7 (hall)/channel 1 (pump)")).name(),
             QStringLiteral("#aee40d"));
    QCOMPARE(ColorMap::generateColor(QStringLiteral("c:/p")).name(), QStringLiteral("#7741d6"));
    // The bounds hold saturation at 150 or more and value at 120 or more, which rules out greyish
    // and very dark colours; the last comparison shows that a second call with the same key gives
    // the same colour.
    for (int i = 0; i < 200; ++i) {
        const QColor c = ColorMap::generateColor(QStringLiteral("/k/%1").arg(i));
        QVERIFY(c.isValid());
        QVERIFY(c.hsvSaturation() >= 150);
        QVERIFY(c.value() >= 120);
        QCOMPARE(c.alpha(), 255);
        QCOMPARE(ColorMap::generateColor(QStringLiteral("/k/%1").arg(i)), c);
    }
}

void TestTreeCacheColorMap::paletteStandsOutOnThePlot()
{
    // Every colour a new channel can take reads at least 3:1 on the plot's background.
    QCOMPARE(ColorMap::palette().size(), 24);
    const QColor background = QColor(Qt::white);
    // Relative luminance from linear sRGB, 0 for black and 1 for white. On white the ratio is 1.05
    // / (L + 0.05), so 3:1 allows L up to 0.30.
    auto luminance = [](const QColor &c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    for (const QColor &colour : ColorMap::palette()) {
        const double ratio = (luminance(background) + 0.05) / (luminance(colour) + 0.05);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2:1").arg(colour.name()).arg(ratio, 0, 'f', 2)));
        QVERIFY2(ColorMap::palette().count(colour) == 1, qPrintable(colour.name()));
    }
    // The first channel of fresh devices, whatever their key.
    for (int i = 0; i < 200; ++i) {
        const QColor first = ColorMap::farthestColor(QList<QColor>(), QStringLiteral("/home/u/merovan/%1 (hall)/channel 1 (t)").arg(i));
        QVERIFY(ColorMap::palette().contains(first));
    }
}

// Starts this same executable twice with --print-color. Qt seeds its hashes anew in each process,
// so a colour built on such a hash would pass within one run and differ in the next.
void TestTreeCacheColorMap::generatedColorSameInTwoProcesses()
{
    const QString key = QStringLiteral("/home/u/merovan/7 (hall)/channel 1 (pump)");
    QString outputs[2];
    for (QString &out : outputs) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-color"), key});
        QVERIFY(child.waitForFinished(20000));
        out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
    QCOMPARE(outputs[0], ColorMap::generateColor(key).name());
    QCOMPARE(outputs[1], outputs[0]);
}

// mergeAndPrune edits the map in place and returns whether it changed. An entry of the project is
// dropped unless the scan met it or its folder exists; entries outside the project are left alone.
void TestTreeCacheColorMap::pruneExample()
{
    // Keys of the project c:/p: c:/p and c:/p/channel 1 (a); c:/p2/x belongs elsewhere.
    QMap<QString, QColor> colors{{QStringLiteral("c:/p"), Qt::red},
                                 {QStringLiteral("c:/p/channel 1 (a)"), Qt::green},
                                 {QStringLiteral("c:/p2/x"), Qt::blue}};
    // c:/p2/x starts with the text c:/p but is not below it, so a plain prefix test would delete
    // too much.
    QVERIFY(ColorMap::mergeAndPrune(colors, QStringLiteral("c:/p"), {}, {}));
    QCOMPARE(colors.keys(), QStringList{QStringLiteral("c:/p2/x")});

    // Kept when among the files met, or when the folder still exists (even without files).
    const QString base = QDir::cleanPath(m_dir.path()).toLower();
    QDir().mkpath(m_dir.path() + QStringLiteral("/proj/empty now"));
    QMap<QString, QColor> more{{base + "/proj/empty now", Qt::red},
                               {base + "/proj/deleted", Qt::green},
                               {base + "/proj/seen.bin", Qt::blue}};
    QVERIFY(ColorMap::mergeAndPrune(more, base + "/proj", {}, {base + "/proj/seen.bin"}));
    // The deleted entry goes; "empty now" stays because of its folder, and seen.bin because it is
    // in the list of files, with no such file on disk.
    QCOMPARE(more.keys(), (QStringList{base + "/proj/empty now", base + "/proj/seen.bin"}));
    // A second run finds nothing left to drop and returns false, so a caller can skip saving.
    QVERIFY(!ColorMap::mergeAndPrune(more, base + "/proj", {}, {base + "/proj/seen.bin"}));

    // A folder that the scan met stays without a look at the disk.
    QMap<QString, QColor> met{{base + "/proj/met in scan", Qt::red}};
    // No such folder exists on disk; the last argument alone keeps the entry.
    QVERIFY(!ColorMap::mergeAndPrune(met, base + "/proj", {}, {}, {base + "/proj/met in scan"}));
    QCOMPARE(met.size(), 1);
}

// Keys are lower case, but the folders on disk are not. Where the file system tells case apart, a
// direct exists() on channelKey fails and the colour would be lost, so the lookup must ignore case
// for the device folder as well as for the channel.
void TestTreeCacheColorMap::pruneKeepsMixedCaseFolders()
{
    const QString base = QDir::cleanPath(m_dir.path());
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Proj/12 (Hall B)/Channel 3 (Pump)")));
    const QString projectKey = (base + QStringLiteral("/Proj")).toLower();
    const QString channelKey = (base + QStringLiteral("/Proj/12 (Hall B)/Channel 3 (Pump)")).toLower();
    const QString goneKey = (base + QStringLiteral("/Proj/12 (Hall B)/Channel 4 (Gone)")).toLower();
    QMap<QString, QColor> colors{{channelKey, Qt::red}, {goneKey, Qt::green}};
    QVERIFY(ColorMap::mergeAndPrune(colors, projectKey, {}, {}));
    QCOMPARE(colors.keys(), QStringList{channelKey});
}

void TestTreeCacheColorMap::mergeKeepsStoredColour()
{
    QMap<QString, QColor> colors{{QStringLiteral("/elsewhere/a"), Qt::red}};
    const QMap<QString, QColor> generated{{QStringLiteral("/elsewhere/a"), Qt::green},
                                          {QStringLiteral("/elsewhere/b"), Qt::blue}};
    // /other has no entries, so nothing is pruned; true comes from adding /elsewhere/b. For
    // /elsewhere/a the stored red wins over the generated green.
    QVERIFY(ColorMap::mergeAndPrune(colors, QStringLiteral("/other"), generated, {}));
    QCOMPARE(colors.value(QStringLiteral("/elsewhere/a")), QColor(Qt::red));
    QCOMPARE(colors.value(QStringLiteral("/elsewhere/b")), QColor(Qt::blue));
}

void TestTreeCacheColorMap::saveFailuresReported()
{
    // A folder where the file should be: the commit cannot replace it.
    QVERIFY(QDir().mkpath(AppFolders::dataFile(QStringLiteral("colors.json"))));
    QVERIFY(QDir().mkpath(AppFolders::dataFile(QStringLiteral("treecache.json"))));
    QString error;
    QVERIFY(!ProjectTreeManager::saveColorMap({{QStringLiteral("/a"), Qt::red}}, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!ProjectTreeManager::saveTreeCache(QJsonObject{{"/a", QJsonArray()}}, &error));
    QVERIFY(!error.isEmpty());
}

// The --print-color branch comes before any application object or test set-up, so the child prints
// one line and nothing else for generatedColorSameInTwoProcesses to compare. Any other arguments
// go on to the test runner.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--print-color") == 0) {
        std::printf("%s\n", qPrintable(ColorMap::generateColor(QString::fromUtf8(argv[2])).name()));
        return 0;
    }
    QCoreApplication app(argc, argv);
    MerovanTest::Strict<TestTreeCacheColorMap> test;
    return MerovanTest::runStrict(&test, argc, argv);
}

#include "tst_treecachecolormap.moc"
