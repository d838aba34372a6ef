#include "projecttreemanager.h"
#include "treecache.h"
#include "treecacheload.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include "teststart.h"

// The start's read of the tree cache, cut into pieces for the pool, against the plain way:
// the whole file parsed at once and every item built from its node in one go.
class TestTreeCacheLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsWholeParse_data();
    void sameAsWholeParse();
    void largeProjectInPieces();
    void missingFileLoadsNothing();
    void damagedFileIsNotWrittenBack();

private:
    QString writeCache(const QByteArray &text);
    QTemporaryDir m_dir;
    int m_files = 0;
};

namespace {

using ItemList = QList<QStandardItem *>;

struct Owned
{
    ItemList items;
    ~Owned() { qDeleteAll(items); }
};

// One line per item, depth first: everything the tree shows or carries.
void describe(const QStandardItem *item, int depth, QStringList &out)
{
    QStringList line{QString::number(depth), item->text(), QString::number(int(item->flags())),
                     QString::number(item->data(Qt::CheckStateRole).toInt()),
                     QString::number(item->data(Qt::DecorationRole).value<QIcon>().cacheKey()),
                     QString::number(item->columnCount())};
    for (int role : {int(ProjectTreeManager::BinPathRole), int(ProjectTreeManager::FolderKeyRole),
                     int(ProjectTreeManager::RealPathRole)}) {
        const QVariant value = item->data(role);
        line << QString::fromLatin1(value.metaType().name())
             << (value.metaType() == QMetaType::fromType<QColor>() ? value.value<QColor>().name(QColor::HexArgb)
                                                                    : value.toString());
    }
    out << line.join(QLatin1Char('|'));
    for (int row = 0; row < item->rowCount(); ++row)
        describe(item->child(row), depth + 1, out);
}

QStringList describe(const ItemList &items)
{
    QStringList out;
    for (const QStandardItem *item : items)
        describe(item, 0, out);
    return out;
}

QJsonObject node(const QString &name, const QString &key, bool channel, const QJsonArray &children)
{
    QJsonObject object{{"n", name}, {"p", key}, {"k", children}};
    if (channel)
        object.insert("ch", true);
    object.insert("r", key.toUpper());
    return object;
}

QJsonObject fileNode(const QString &name, const QString &bin, const QString &color)
{
    return QJsonObject{{"n", name}, {"f", true}, {"b", bin}, {"c", color}};
}

QJsonArray plant(const QString &root, int devices, int channels, int files)
{
    QJsonArray top;
    for (int d = 0; d < devices; ++d) {
        const QString device = root + QStringLiteral("/%1 (hall)").arg(d + 1);
        QJsonArray channelNodes;
        for (int c = 0; c < channels; ++c) {
            const QString channel = device + QStringLiteral("/channel %1 (pump)").arg(c + 1);
            QJsonArray fileNodes;
            for (int f = 0; f < files; ++f)
                fileNodes.append(fileNode(QStringLiteral("Data - %1").arg(f), channel + QStringLiteral("/d%1.bin").arg(f),
                                          QColor::fromHsv((d * 40 + c * 7) % 360, 200, 200).name(QColor::HexArgb)));
            // A sub-folder before the files, as the scan lists them.
            if (c == 0)
                fileNodes.prepend(node(QStringLiteral("old"), channel + QStringLiteral("/old"), false,
                                       {fileNode("x", channel + "/old/x.bin", "#ff010203")}));
            channelNodes.append(node(QStringLiteral("Channel %1 (Pump)").arg(c + 1), channel, true, fileNodes));
        }
        top.append(node(QStringLiteral("%1 (Hall)").arg(d + 1), device, false, channelNodes));
    }
    return top;
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The loaded object with the values it kept as member bytes only read from those bytes.
QJsonObject resolved(const TreeCacheLoad::LoadedTreeCache &loaded)
{
    QJsonObject object = loaded.cache;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull())
            *it = TreeCache::nodesOf(loaded.cache, loaded.members, it.key());
    }
    return object;
}

} // namespace

void TestTreeCacheLoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The prototypes are made on this thread before the pool copies them, as in a load.
    delete ProjectTreeManager::materializeNode(ScanNode{});
    ScanNode file;
    file.isFile = true;
    delete ProjectTreeManager::materializeNode(file);
}

QString TestTreeCacheLoad::writeCache(const QByteArray &text)
{
    const QString path = m_dir.filePath(QStringLiteral("treecache-%1.json").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

void TestTreeCacheLoad::sameAsWholeParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("listed");

    const QJsonObject two{{"/p", plant("/p", 3, 4, 5)}, {"/q", plant("/q", 1, 2, 2)}, {"/unlisted", plant("/u", 2, 1, 1)}};
    QTest::newRow("projects listed and not") << compact(two) << QStringList{"/p", "/q", "/gone"};
    QTest::newRow("nothing listed") << compact(two) << QStringList{};
    QTest::newRow("one empty project") << compact(QJsonObject{{"/p", QJsonArray()}}) << QStringList{"/p"};
    QTest::newRow("written with spaces") << QJsonDocument(two).toJson(QJsonDocument::Indented) << QStringList{"/p", "/q"};

    const QJsonObject odd{
        {"/p", QJsonArray{node(QString::fromUtf8("a \"q\" \\ \u00e9 }],{["), "/p/a", true,
                               {fileNode("\\\"", "/p/a/\\\".bin", "#ff102030"), fileNode("b", "/p/a/b.bin", "red")}),
                          // A file node with children shows none.
                          QJsonObject{{"n", "f"}, {"f", true}, {"b", "/p/f.bin"}, {"c", "#ff000000"},
                                      {"k", QJsonArray{fileNode("lost", "/p/lost.bin", "#ff000000")}}},
                          // Elements that are no objects, members missing.
                          42, "text", QJsonArray{1}, QJsonObject{{"p", "/p/nameless"}}, QJsonObject{}}},
        {"/s", "not an array"}};
    QTest::newRow("odd nodes") << compact(odd) << QStringList{"/p", "/s"};

    // Keys the writer would not write: escaped, repeated; and numbers, literals in places.
    QTest::newRow("escaped key")
        << QByteArray(R"({"/p":[{"\u006b":[{"n":"x","f":true,"b":"/x.bin","c":"#ff000000"}],"n":"d","p":"/p/d"}]})")
        << QStringList{"/p"};
    QTest::newRow("escaped member key")
        << QByteArray(R"({"\/p":[{"k":[{"n":"x","p":"/p/d/x","k":[]}],"n":"d","p":"/p/d"}]})") << QStringList{"/p"};
    QTest::newRow("children twice")
        << QByteArray(R"({"/p":[{"k":[{"n":"a","p":"/a","k":[]}],"n":"d","p":"/p/d","k":[{"n":"b","p":"/b","k":[]}]}]})")
        << QStringList{"/p"};
    QTest::newRow("children not an array")
        << QByteArray(R"({"/p":[{"k":{"n":"a"},"n":"d","p":"/p/d"},{"k":7,"n":"e","p":"/p/e"}]})") << QStringList{"/p"};
    QTest::newRow("literals")
        << QByteArray(R"({"/p":[{"ch":false,"k":[{"n":"a","p":"/a","k":[],"ch":true}],"n":"d","p":"/p/d","x":[1.5e3,null,-0]}]})")
        << QStringList{"/p"};
    // Members in another order than the writer's, mistyped or empty, names beyond ASCII.
    QTest::newRow("members in any order and of any type")
        << QByteArray(R"({"/p":[{"n":"d","p":"/p/d","ch":true,"k":[{"c":"#ff000000","b":"/x.bin","f":true,"n":"x"},)"
                      R"({"n":"y","f":true,"b":"/y.bin"},{"f":false,"n":"z","p":"/p/d/z","k":[]}]},)"
                      R"({"n":5,"p":"/p/e","k":[]},{"n":"f","p":null,"r":"","k":[]},{"f":"true","n":"g","p":"/p/g","k":[]},)"
                      R"({"n":"ü","p":"/p/ü","k":[]},{"n":"h","n":"i","p":"/p/h","k":[]},{"k":[],"ch":1,"n":"j","p":"/p/j"}]})")
               .replace("\\u00fc", "\xc3\xbc")
        << QStringList{"/p"};
    QTest::newRow("member repeated") << QByteArray(R"({"/p":[{"n":"a","p":"/a","k":[]}],"/p":[{"n":"b","p":"/b","k":[]}]})")
                                     << QStringList{"/p"};

    // Broken files read as empty, however deep the fault lies.
    QTest::newRow("bad literal deep")
        << QByteArray(R"({"/p":[{"k":[{"n":"a","p":"/a","k":[],"ch":tru}],"n":"d","p":"/p/d"}],"/q":[]})")
        << QStringList{"/p", "/q"};
    QTest::newRow("bad literal unlisted") << QByteArray(R"({"/p":[],"/q":[nul]})") << QStringList{"/p"};
    QTest::newRow("cut short") << compact(two).chopped(40) << QStringList{"/p"};
    QTest::newRow("not an object") << QByteArray("[1,2]") << QStringList{"/p"};
    QTest::newRow("empty") << QByteArray() << QStringList{"/p"};

    // A member or element without a value: the file does not parse, whatever a piece makes of it.
    const QByteArray project = compact(QJsonObject{{"/p", plant("/p", 1, 2, 2)}}).chopped(1);
    QTest::newRow("last member without a value") << project + R"(,"/gone":})" << QStringList{"/p", "/gone"};
    QTest::newRow("first member without a value") << "{\"/gone\":," + project.mid(1) + '}' << QStringList{"/p", "/gone"};
    QTest::newRow("unlisted member without a value") << project + R"(,"/gone":})" << QStringList{"/p"};
    QTest::newRow("element without a value") << QByteArray(R"({"/p":[{"n":"a","p":"/a","k":[]},]})") << QStringList{"/p"};
    // Bytes after a closed value, where only "," or the end of its object or array may stand.
    QTest::newRow("member value followed by more") << QByteArray(R"({"/p":[]x,"/q":[]})") << QStringList{"/p", "/q"};
    QTest::newRow("unlisted value followed by more") << QByteArray(R"({"/p":[],"/q":{}[]})") << QStringList{"/p"};
    QTest::newRow("element followed by more")
        << QByteArray(R"({"/p":[{"n":"a","p":"/a","k":[]}{"n":"b"}]})") << QStringList{"/p"};
    QTest::newRow("children followed by more")
        << QByteArray(R"({"/p":[{"n":"a","p":"/a","k":[{"n":"b","p":"/b","k":[]}]1}]})") << QStringList{"/p"};
    QTest::newRow("object closed twice") << QByteArray(R"({"/p":[]}})") << QStringList{"/p"};
    QTest::newRow("children without a value")
        << QByteArray(R"({"/p":[{"n":"a","p":"/a","k":[{"n":"b","p":"/b","k":[]},,{"n":"c","p":"/c","k":[]}]}]})")
        << QStringList{"/p"};

    // Nodes nested just past the parser's limit for the whole file, where each node alone is
    // within it; and nested deep but within it.
    const auto nested = [](int levels) {
        QByteArray text = R"({"/p":[)";
        for (int i = 0; i < levels; ++i)
            text += R"({"n":"a","p":"/a","k":[)";
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text + "]}";
    };
    // Raw control characters in strings, which the parser takes; the whole parse reads the file
    // as text, without its carriage returns.
    QTest::newRow("carriage return in a key")
        << QByteArray("{\"/p\r\":[{\"n\":\"a\",\"p\":\"/a\",\"k\":[]}],\"/q\":[]}") << QStringList{"/p", "/q"};
    QTest::newRow("control characters in a name")
        << QByteArray("{\"/p\":[{\"n\":\"a\x01\x1f\",\"p\":\"/a\",\"k\":[]}]}") << QStringList{"/p"};
    // The reader takes what the parser takes in a string, and leaves the rest to it.
    const auto named = [](const QByteArray &name) {
        return "{\"/p\":[{\"n\":\"" + name + "\",\"p\":\"/a\",\"k\":[{\"n\":\"f\",\"f\":true,\"b\":\"/a/"
            + name + ".bin\",\"c\":\"#ff102030\"}]}]}";
    };
    QTest::newRow("names in UTF-8") << named("D\xc3\xbcsseldorf \xe2\x82\xac \xf0\x9f\x93\x88") << QStringList{"/p"};
    QTest::newRow("overlong UTF-8") << named("a\xc0\xaf" "b") << QStringList{"/p"};
    QTest::newRow("UTF-8 surrogate") << named("a\xed\xa0\x80" "b") << QStringList{"/p"};
    QTest::newRow("UTF-8 past U+10FFFF") << named("a\xf4\x90\x80\x80" "b") << QStringList{"/p"};
    QTest::newRow("UTF-8 cut short") << named("a\xe2\x82") << QStringList{"/p"};
    QTest::newRow("UTF-8 lone continuation") << named("a\x80" "b") << QStringList{"/p"};
    QTest::newRow("nested past the parser's limit") << nested(512) << QStringList{"/p"};
    QTest::newRow("nested deep") << nested(300) << QStringList{"/p"};
}

void TestTreeCacheLoad::sameAsWholeParse()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, listed);
    const QString path = writeCache(text);
    QVERIFY(!path.isEmpty());
    const QSet<QString> keys(listed.cbegin(), listed.cend());

    // The plain way.
    QHash<QString, QByteArray> members;
    QJsonObject cache = TreeCache::load(&members, path);
    QJsonParseError error{};
    const bool valid = QJsonDocument::fromJson(text, &error).isObject() && error.error == QJsonParseError::NoError;
    QList<TreeCache::Member> split;
    if (valid && !text.contains('\r') && TreeCache::splitCompactMembers(text, &split)) {
        // The compact form keeps each member's bytes and reads each value as an array.
        members.clear();
        for (const TreeCache::Member &member : std::as_const(split))
            members.insert(member.key, member.bytes);
        for (auto it = cache.begin(); it != cache.end(); ++it)
            *it = it.value().toArray();
    }
    QHash<QString, QStringList> items;
    QHash<QString, int> counts;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        if (!keys.contains(it.key()))
            continue;
        Owned built;
        for (const QJsonValue &value : it.value().toArray())
            built.items.append(ProjectTreeManager::materializeNode(scanNodeFromJson(value.toObject())));
        if (!built.items.isEmpty())
            items.insert(it.key(), describe(built.items));
        counts.insert(it.key(), countCachedNodes(it.value().toArray()));
    }

    // Pieces of every size: every folder cut apart, some, none.
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(300), qsizetype(0), qsizetype(1) << 40}) {
        TreeCacheLoad::LoadedTreeCache loaded = TreeCacheLoad::loadTreeCacheWithItems(keys, path, pieceBytes);
        QHash<QString, QStringList> loadedItems;
        for (auto it = loaded.items.begin(); it != loaded.items.end(); ++it) {
            Owned owned{std::exchange(it.value(), {})};
            loadedItems.insert(it.key(), describe(owned.items));
        }
        const QByteArray size = QByteArray::number(pieceBytes);
        QVERIFY2(resolved(loaded) == cache, size.constData());
        QVERIFY2(loaded.members == members, size.constData());
        QVERIFY2(loaded.counts == counts, size.constData());
        QCOMPARE(loadedItems.keys(), items.keys());
        for (auto it = items.constBegin(); it != items.constEnd(); ++it)
            QCOMPARE(loadedItems.value(it.key()), it.value());
    }
}

void TestTreeCacheLoad::largeProjectInPieces()
{
    // One project far larger than a piece, with a device of many channels and a channel of
    // many files, next to small ones: the automatic piece size cuts it on several levels.
    QJsonArray big = plant("/big", 4, 30, 40);
    big.append(plant("/big/wide", 1, 400, 2).at(0));
    big.append(plant("/big/deep", 1, 1, 3000).at(0));
    const QJsonObject object{{"/big", big}, {"/small", plant("/small", 1, 1, 1)}};
    const QString path = writeCache(compact(object));
    QVERIFY(!path.isEmpty());

    TreeCacheLoad::LoadedTreeCache loaded = TreeCacheLoad::loadTreeCacheWithItems({"/big", "/small"}, path);
    Owned bigItems{std::exchange(loaded.items["/big"], {})};
    Owned smallItems{std::exchange(loaded.items["/small"], {})};
    QCOMPARE(resolved(loaded), object);
    // The listed projects' values are not held: their items and bytes are.
    QVERIFY(loaded.cache.value("/big").isNull());
    QVERIFY(loaded.cache.value("/small").isNull());
    QCOMPARE(loaded.counts.value("/big"), countCachedNodes(big));
    QCOMPARE(loaded.counts.value("/small"), 5); // device, channel, its folder with a file, a file

    Owned expected;
    for (const QJsonValue &value : std::as_const(big))
        expected.items.append(ProjectTreeManager::materializeNode(scanNodeFromJson(value.toObject())));
    QCOMPARE(describe(bigItems.items), describe(expected.items));
    QCOMPARE(bigItems.items.size(), 6);
    QCOMPARE(bigItems.items.at(5)->child(0)->rowCount(), 1 + 3000);
    QCOMPARE(bigItems.items.at(4)->rowCount(), 400);
}

void TestTreeCacheLoad::missingFileLoadsNothing()
{
    const TreeCacheLoad::LoadedTreeCache loaded
        = TreeCacheLoad::loadTreeCacheWithItems({"/p"}, m_dir.filePath(QStringLiteral("none.json")));
    QVERIFY(loaded.cache.isEmpty());
    QVERIFY(loaded.members.isEmpty());
    QVERIFY(loaded.items.isEmpty());
    QVERIFY(loaded.counts.isEmpty());
}

void TestTreeCacheLoad::damagedFileIsNotWrittenBack()
{
    // What the start does with the file: load it, and after a project's scan save it again
    // from the members it read.
    const QJsonArray p = plant("/p", 1, 1, 2);
    const QByteArray damaged = compact(QJsonObject{{"/a", QJsonArray()}, {"/p", p}}).chopped(1) + R"(,"/gone":})";
    const QString path = writeCache(damaged);
    QVERIFY(!path.isEmpty());
    TreeCacheLoad::LoadedTreeCache loaded = TreeCacheLoad::loadTreeCacheWithItems({"/p", "/gone"}, path);
    for (QList<QStandardItem *> &rows : loaded.items)
        qDeleteAll(std::exchange(rows, {}));
    QVERIFY(loaded.cache.isEmpty());
    QVERIFY(loaded.members.isEmpty());

    QJsonObject cache = loaded.cache;
    cache.insert(QStringLiteral("/p"), p);
    QVERIFY(TreeCache::saveIncremental(cache, QStringLiteral("/p"), loaded.members, nullptr, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument written = QJsonDocument::fromJson(file.readAll(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(written.object(), cache);
}

MEROVAN_TEST_MAIN(TestTreeCacheLoad)

#include "tst_treecacheload.moc"
