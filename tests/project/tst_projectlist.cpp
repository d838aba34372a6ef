/*
 * Checks how the project list is read, repaired and written, and where its file lies. Each test
 * works in an emptied temporary folder that serves as current directory and as data home, so no
 * real user data is touched. Reading creates a default file when there is none; otherwise it hands
 * out a repaired list and leaves the file's content alone. The repair rules are tested on their
 * own through ensureDefaultProject(), without any file. The remaining tests cover backups of
 * unusable content and failed writes.
 */
#include "projectlist.h"

#include "appfolders.h"
#include "colormap.h"
#include "treecache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include "teststart.h"

class TestProjectList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultFileWrittenByteForByte();
    void filesLieInUserDataFolder_data();
    void filesLieInUserDataFolder();
    void repair_data();
    void repair();
    void readFileCases_data();
    void readFileCases();
    void unparsableFileKeptAsBackup();
    void backslashPathReadBackUnchanged();
    void writeFailureReported_data();
    void writeFailureReported();

private:
    // Gives an empty array both for an empty file and for one that cannot be opened, so a
    // comparison with expected content also fails when the file is missing.
    static QByteArray readAll(const QString &path);
    static void writeFile(const QString &path, const QByteArray &bytes);
    QString m_previousDir;
    QTemporaryDir m_dir;
};

QByteArray TestProjectList::readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the parent folder first, because QFile does not. A failed QVERIFY returns from this
// helper only, not from the calling test. The file is flushed and closed when f goes out of scope.
void TestProjectList::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Both names become part of the data folder's path, as filesLieInUserDataFolder() spells out, so
// they have to be set before the first path is asked for.
void TestProjectList::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

// removeRecursively() deletes the folder itself as well, so it has to be made again before it can
// become the current directory. XDG_DATA_HOME points the data location into this folder on Linux,
// and setting it here gives each test the same empty start.
void TestProjectList::init()
{
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir(m_dir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(m_dir.path()));
    QVERIFY(QDir::setCurrent(m_dir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/xdg-data")));
}

void TestProjectList::cleanup()
{
    QDir::setCurrent(m_previousDir);
}

void TestProjectList::defaultFileWrittenByteForByte()
{
    QVERIFY(!QDir(AppFolders::dataFolder()).exists());
    const ProjectList::ReadResult result = ProjectList::read();
    QVERIFY(result.createdDefault);
    QCOMPARE(result.status, ProjectList::ReadStatus::Ok);
    QCOMPARE(projectsFilePath(), AppFolders::dataFile(QStringLiteral("projects.json")));

    // QJsonObject keeps its keys sorted, hence comment, name, path, and the indented form uses
    // four spaces. The home folder is put in at run time, since it differs between users.
    const QByteArray expected = "[\n"
                                "    {\n"
                                "        \"comment\": \"4711_Muster-Messort\",\n"
                                "        \"name\": \"Default\",\n"
                                "        \"path\": \""
                                + (QDir::homePath() + QStringLiteral("/Merovan")).toUtf8()
                                + "\"\n"
                                  "    }\n"
                                  "]\n";
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("projects.json"))), expected);
    QCOMPARE(result.list, defaultProjectsArray());
    QCOMPARE(result.list.at(0).toObject().value("path").toString(), QDir::homePath() + "/Merovan");

    // Reading an existing file never rewrites it.
    const QDateTime before = QFileInfo(AppFolders::dataFile(QStringLiteral("projects.json"))).lastModified();
    const ProjectList::ReadResult again = ProjectList::read();
    QVERIFY(!again.createdDefault);
    QCOMPARE(QFileInfo(AppFolders::dataFile(QStringLiteral("projects.json"))).lastModified(), before);
}

void TestProjectList::filesLieInUserDataFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("project list") << QStringLiteral("projects.json");
    QTest::newRow("tree cache") << QStringLiteral("treecache.json");
    QTest::newRow("colour map") << QStringLiteral("colors.json");
}

// Beside the executable an installed copy cannot write, and all users would share one list.
void TestProjectList::filesLieInUserDataFolder()
{
    QFETCH(QString, name);
    const QString path = name == QLatin1String("projects.json") ? projectsFilePath()
                         : name == QLatin1String("treecache.json") ? TreeCache::filePath()
                                                                   : ColorMap::filePath();
    const QString dataHome = m_dir.path() + QStringLiteral("/xdg-data");
    QCOMPARE(path, dataHome + QStringLiteral("/TalvencoInstruments/Merovan/data/") + name);
    QCOMPARE(QDir::homePath() + QStringLiteral("/Merovan"), defaultProjectPath());

    QVERIFY(ProjectList::read().createdDefault);
    QVERIFY(QFileInfo(projectsFilePath()).isFile());
    // A relative path is looked up in the current directory, which is the temporary folder here,
    // so a list written beside the working directory would be found.
    QVERIFY(!QFileInfo::exists(QStringLiteral("data")));
}

// The rows state the repair rules for the first entry. Its name becomes Default, a path that is
// blank or no string is replaced by the default path, and a comment is filled in only when the
// member is missing, so an empty string or the number 5 stays. Other members and later entries are
// left as they are.
void TestProjectList::repair_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray home = (QDir::homePath() + "/Merovan").toUtf8();
    const QByteArray def = "{\"comment\":\"4711_Muster-Messort\",\"name\":\"Default\",\"path\":\"" + home + "\"}";

    QTest::newRow("empty list") << QByteArray("[]") << "[" + def + "]";
    QTest::newRow("other name, own path, no comment")
        << QByteArray(R"([{"name":"Mine","path":"/data/elsewhere"}])")
        << QByteArray(R"([{"comment":"4711_Muster-Messort","name":"Default","path":"/data/elsewhere"}])");
    QTest::newRow("blank path") << QByteArray(R"([{"name":"Default","path":"   ","comment":"c"}])")
                                << R"([{"comment":"c","name":"Default","path":")" + home + "\"}]";
    QTest::newRow("path not a string") << QByteArray(R"([{"path":12,"comment":""}])")
                                       << R"([{"comment":"","name":"Default","path":")" + home + "\"}]";
    QTest::newRow("empty comment stays") << QByteArray(R"([{"name":"Default","path":"/p","comment":""}])")
                                         << QByteArray(R"([{"comment":"","name":"Default","path":"/p"}])");
    QTest::newRow("comment not a string stays") << QByteArray(R"([{"path":"/p","comment":5}])")
                                                << QByteArray(R"([{"comment":5,"name":"Default","path":"/p"}])");
    QTest::newRow("path kept untrimmed") << QByteArray(R"([{"path":" /p ","comment":"x"}])")
                                         << QByteArray(R"([{"comment":"x","name":"Default","path":" /p "}])");
    QTest::newRow("other members stay, rest unchanged")
        << QByteArray(R"([{"path":"/p","comment":"x","extra":1},{"name":"B","path":"/b"},"junk"])")
        << QByteArray(R"([{"comment":"x","extra":1,"name":"Default","path":"/p"},{"name":"B","path":"/b"},"junk"])");
    // A first entry that is not an object cannot be repaired. The whole list is then replaced, so
    // A and B are dropped too.
    QTest::newRow("first is a string: default alone")
        << QByteArray(R"(["x",{"name":"A","path":"/a","comment":""},{"name":"B","path":"/b","comment":""}])")
        << "[" + def + "]";
    QTest::newRow("first is null") << QByteArray(R"([null,{"name":"A","path":"/a"}])") << "[" + def + "]";
    QTest::newRow("first is an array") << QByteArray(R"([[1],{"name":"A","path":"/a"}])") << "[" + def + "]";
}

void TestProjectList::repair()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QJsonArray in = QJsonDocument::fromJson(input).array();
    const QJsonArray out = ensureDefaultProject(in);
    QCOMPARE(QJsonDocument(out).toJson(QJsonDocument::Compact), expected);
}

// count is the size of the list handed out, not of the one in the file: an empty array gives 1,
// because the default project is added. complaint is part of the expected warning; an empty one
// means that no warning is announced to the test, as for the empty file.
void TestProjectList::readFileCases_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("empty array") << QByteArray("[]") << int(ProjectList::ReadStatus::Ok) << 1 << QString();
    QTest::newRow("object at top") << QByteArray(R"({"name":"x"})") << int(ProjectList::ReadStatus::NotAnArray) << 1
                                   << "wrong top level";
    QTest::newRow("not json") << QByteArray("this is not json") << int(ProjectList::ReadStatus::NotAnArray) << 1
                              << "illegal value";
    QTest::newRow("empty file") << QByteArray("") << int(ProjectList::ReadStatus::NotAnArray) << 1 << QString();
    QTest::newRow("two projects") << QByteArray(R"([{"name":"D","path":"/d"},{"name":"A","path":"/a","comment":""}])")
                                  << int(ProjectList::ReadStatus::Ok) << 2 << QString();
}

void TestProjectList::readFileCases()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(int, count);
    QFETCH(QString, complaint);
    writeFile(AppFolders::dataFile(QStringLiteral("projects.json")), content);
    // The expected message has to be announced before read() is called, and the test fails if it
    // does not come. The brackets are escaped because the text is a regular expression.
    if (!complaint.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a JSON array \\( " + complaint + " \\)"));
    const ProjectList::ReadResult result = ProjectList::read();
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.list.size(), count);
    QCOMPARE(result.list.at(0).toObject().value("name").toString(), QStringLiteral("Default"));
    // The file keeps its content.
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("projects.json"))), content);
}

// Follows two different broken contents through three reads. The first goes to .bak, the second
// read of the same content adds nothing, and the new content goes to .bak1 because .bak is taken.
void TestProjectList::unparsableFileKeptAsBackup()
{
    const QByteArray broken = "[{\"name\": \"Lost\", \"path\": \"/x\"";
    writeFile(AppFolders::dataFile(QStringLiteral("projects.json")), broken);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a JSON array.*kept as.*projects.json.bak"));
    const ProjectList::ReadResult result = ProjectList::read();
    QCOMPARE(result.status, ProjectList::ReadStatus::NotAnArray);
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("projects.json.bak"))), broken);

    // Reading again keeps one backup, not a new one each time, and says nothing more: the
    // tree and the project manager each read the list.
    ProjectList::read();
    QVERIFY(!QFile::exists(AppFolders::dataFile(QStringLiteral("projects.json.bak1"))));

    // Another broken content does not overwrite the first backup.
    writeFile(AppFolders::dataFile(QStringLiteral("projects.json")), "{\"other\": 1}");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept as.*projects.json.bak1"));
    ProjectList::read();
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("projects.json.bak"))), broken);
    QCOMPARE(readAll(AppFolders::dataFile(QStringLiteral("projects.json.bak1"))), QByteArray("{\"other\": 1}"));
}

// A backslash is escaped in JSON, so the path has to survive both directions without being doubled
// or turned into forward slashes.
void TestProjectList::backslashPathReadBackUnchanged()
{
    QJsonArray list = defaultProjectsArray();
    list.append(QJsonObject{{"name", "Win"}, {"path", "D:\\Data\\Proj"}, {"comment", ""}});
    QString error;
    QVERIFY2(ProjectList::write(list, &error), qPrintable(error));
    const ProjectList::ReadResult result = ProjectList::read();
    QCOMPARE(result.list.at(1).toObject().value("path").toString(), QStringLiteral("D:\\Data\\Proj"));
}

void TestProjectList::writeFailureReported_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("target is a folder") << false;
}

void TestProjectList::writeFailureReported()
{
    QFETCH(bool, readOnlyFolder);
    QVERIFY(AppFolders::ensureDataFolder());
    if (readOnlyFolder) {
        QFile::setPermissions(AppFolders::dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Some users, such as root on Linux, can write despite the permissions, and then the
        // failure cannot be provoked. The rights are put back before QSKIP, because that macro
        // returns from the test.
        if (QFileInfo(AppFolders::dataFolder()).isWritable()) {
            QFile::setPermissions(AppFolders::dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("folder permissions do not apply to this user");
        }
    } else {
        QVERIFY(QDir().mkpath(AppFolders::dataFile(QStringLiteral("projects.json"))));
    }
    QString error;
    const bool ok = ProjectList::write(defaultProjectsArray(), &error);
    // The rights are restored before the checks: a failed check returns at once, and the next
    // init() could not empty a read-only folder.
    QFile::setPermissions(AppFolders::dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    // Asks for a regular file rather than for existence, because in the second case a folder of
    // that name is there on purpose.
    QVERIFY(!QFileInfo(AppFolders::dataFile(QStringLiteral("projects.json"))).isFile());
}

MEROVAN_TEST_GUILESS_MAIN(TestProjectList)
#include "tst_projectlist.moc"
