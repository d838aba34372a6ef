/*
 * Checks the path rules of ProjectPaths: lower-cased folder keys, folder names made from free
 * text, whether a path lies inside a project, and finding a folder on disk from a path in the
 * wrong case. Slots ending in _data fill a table, and QtTest runs the slot of the same name once
 * per row; the remaining slots hold their inputs themselves. Keys, names and layouts are compared
 * as plain strings, while the link and case checks build real folders in a temporary directory
 * that lives as long as the slot.
 */
#include "projectpaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "teststart.h"

using namespace ProjectPaths;

class TestProjectPaths : public QObject
{
    Q_OBJECT
private slots:
    void folderKey_data();
    void folderKey();
    void sanitizeHostileNames_data();
    void sanitizeHostileNames();
    void layoutNames();
    void insideProject_data();
    void insideProject();
    void linkLeavingTheProject();
    void resolveIgnoringCase();
};

// The last column is a one-sided verdict: true promises that the path already is its own key,
// false promises nothing. "/a/.b/..c" and the lower umlaut therefore expect themselves as key and
// still false, because the quick check may give up on a path but must not pass one that cleaning
// or lowering would change.
void TestProjectPaths::folderKey_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("plain"); // seen to be a key without cleaning
    QTest::newRow("capitals") << "/Home/U/Proj" << "/home/u/proj" << false;
    QTest::newRow("trailing slash") << "/a/B/" << "/a/b" << false;
    QTest::newRow("dots") << "/a/./b/../C" << "/a/c" << false;
    QTest::newRow("double slashes") << "/a//b" << "/a/b" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("a key") << "/home/u/proj 1 (x)" << "/home/u/proj 1 (x)" << true;
    QTest::newRow("root") << "/" << "/" << true;
    QTest::newRow("relative") << "a/b" << "a/b" << true;
    QTest::newRow("dots inside names") << "/a/b.c/d../e..f" << "/a/b.c/d../e..f" << true;
    QTest::newRow("names beginning with dots: keys, but cleaned") << "/a/.b/..c" << "/a/.b/..c" << false;
    QTest::newRow("one capital at the end") << "/home/u/projX" << "/home/u/projx" << false;
    QTest::newRow("leading dot part") << "./a" << "a" << false;
    QTest::newRow("dot part at the end") << "/a/b/." << "/a/b" << false;
    QTest::newRow("parent part at the end") << "/a/b/.." << "/a" << false;
    QTest::newRow("parent part in the middle") << "/a/../b" << "/b" << false;
    // The expected key is asked of QDir::cleanPath, since what becomes of a leading double slash
    // is decided by Qt and not by this table.
    QTest::newRow("leading double slash") << "//a" << QDir::cleanPath("//a") << false;
    QTest::newRow("lone dot") << "." << "." << false;
    QTest::newRow("umlaut capital") << QString::fromUtf8("/a/Ü") << QString::fromUtf8("/a/ü") << false;
    QTest::newRow("lower umlaut: a key, but cleaned") << QString::fromUtf8("/a/ü") << QString::fromUtf8("/a/ü") << false;
    // The signs @, [, ` and { stand directly beside A-Z and a-z in ASCII, so a range test that is
    // off by one at either end changes one of them and fails here.
    QTest::newRow("every ASCII capital") << "/ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{" << "/abcdefghijklmnopqrstuvwxyz@[`{" << false;
    QTest::newRow("capitals beside an umlaut") << QString::fromUtf8("/Ab/Äß") << QString::fromUtf8("/ab/äß") << false;
    // A backslash is an ordinary character here: the ".." between two of them is not resolved, and
    // only the B is lowered.
    QTest::newRow("backslashes stay") << "/a\\..\\B" << "/a\\..\\b" << false;
}

void TestProjectPaths::folderKey()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(bool, plain);
    QCOMPARE(ProjectPaths::folderKey(path), key);
    // Whatever shortcut folderKey takes, its result has to equal the plain Qt way of cleaning
    // first and lowering afterwards.
    QCOMPARE(ProjectPaths::folderKey(path), QDir::cleanPath(path).toLower());
    QCOMPARE(ProjectPaths::isPlainFolderKey(path), plain);
    QCOMPARE(ProjectPaths::lowerCase(path), path.toLower());
    // A path seen to be clean is what cleaning gives.
    if (ProjectPaths::isCleanPath(path))
        QCOMPARE(QDir::cleanPath(path), path);
    if (plain)
        QVERIFY(ProjectPaths::isCleanPath(path));
}

void TestProjectPaths::sanitizeHostileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Channel 3 (Pump)" << "Channel 3 (Pump)";
    QTest::newRow("umlaut and micro") << QString::fromUtf8("Kühlung µ") << QString::fromUtf8("Kühlung µ");
    // A name of dots alone becomes a single underscore however many dots it has. Beside other
    // characters dots stay, so "../../etc/passwd" only has its three slashes replaced.
    QTest::newRow("parent") << ".." << "_";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("many dots") << "....." << "_";
    QTest::newRow("traversal") << "../../etc/passwd" << ".._.._etc_passwd";
    QTest::newRow("windows traversal") << "..\\..\\x" << ".._.._x";
    QTest::newRow("absolute") << "/etc" << "_etc";
    QTest::newRow("embedded dots") << "a..b" << "a..b";
    QTest::newRow("dots around") << "..a.." << "..a..";
    QTest::newRow("control characters") << QString("a\nb\tc") + QChar(0x7f) + QChar(0x1b) << "a_b_c__";
    // Joined from pieces, as a C string literal would end at the NUL and the row would test "x"
    // alone.
    QTest::newRow("nul") << QString("x") + QChar(0) + "y" << "x_y";
    QTest::newRow("line separator") << QString("x") + QChar(0x2028) << "x_";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("blanks") << "   " << "_";
    QTest::newRow("trimmed") << "  name  " << "name";
    QTest::newRow("device pattern") << "7 (../Hall)" << "7 (.._Hall)";
    QTest::newRow("dots in brackets") << "3 (..)" << "3 (..)";
}

void TestProjectPaths::sanitizeHostileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString out = sanitizeFolderName(name);
    QCOMPARE(out, expected);
    QVERIFY(!out.isEmpty());
    QVERIFY(!out.contains('/'));
    QVERIFY(!out.contains('\\'));
    // Dots inside a name stay; a name made of dots alone would climb or stay put.
    QVERIFY(out != QLatin1String(".") && out != QLatin1String(".."));
    // The code value catches characters below 0x20; 0x7f lies above that limit and is caught by
    // its category.
    for (const QChar c : out)
        QVERIFY(c.unicode() >= 0x20 && c.category() != QChar::Other_Control);
    QCOMPARE(sanitizeFolderName(out), out); // stable
}

// The number and the brackets around the name change what is allowed: ".." may stay in "3 (..)",
// as the folder name as a whole is no longer made of dots, and an empty name gives "Channel 3 ()"
// where sanitizeFolderName gives "_".
void TestProjectPaths::layoutNames()
{
    QCOMPARE(deviceFolderName(12, "Hall B"), QStringLiteral("12 (Hall B)"));
    QCOMPARE(deviceFolderName(1, "../x"), QStringLiteral("1 (.._x)"));
    QCOMPARE(deviceFolderName(3, ".."), QStringLiteral("3 (..)"));
    QCOMPARE(channelFolderName(4, "a..b"), QStringLiteral("Channel 4 (a..b)"));
    QCOMPARE(channelFolderName(3, "Pump"), QStringLiteral("Channel 3 (Pump)"));
    QCOMPARE(channelFolderName(3, ""), QStringLiteral("Channel 3 ()"));
    QCOMPARE(channelFolderName(4, "a/b"), QStringLiteral("Channel 4 (a_b)"));
}

void TestProjectPaths::insideProject_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("channel file") << "/p/Proj" << "/p/Proj/1 (A)/Channel 1 (B)/DeviceParams.vek" << true;
    QTest::newRow("the project itself") << "/p/Proj" << "/p/Proj" << true;
    QTest::newRow("trailing slash on project") << "/p/Proj/" << "/p/Proj/x" << true;
    // A bare prefix comparison would accept this row, so the match has to end at a folder
    // boundary.
    QTest::newRow("sibling with same prefix") << "/p/Proj" << "/p/Proj2/x" << false;
    QTest::newRow("escapes with dots") << "/p/Proj" << "/p/Proj/../other/x" << false;
    QTest::newRow("case differs") << "/p/Proj" << "/p/proj/x" << false;
    QTest::newRow("empty path") << "/p/Proj" << "" << false;
    QTest::newRow("empty project") << "" << "/p/x" << false;
    // The root already ends in a slash; adding another one before comparing would look for "//"
    // and find nothing inside.
    QTest::newRow("root project") << "/" << "/p/x" << true;
}

void TestProjectPaths::insideProject()
{
    QFETCH(QString, project);
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(isPathInsideProject(project, path), inside);
}

// Containment is judged by where links lead, not by the text alone. The channel folder in the
// first check does not exist, so a path yet to be made must count by its existing parents, while a
// link whose target lies outside is refused even when that target is missing.
void TestProjectPaths::linkLeavingTheProject()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir().mkpath(root + "/proj/dev"));
    QVERIFY(QDir().mkpath(root + "/outside"));
    QVERIFY(QFile::link(root + "/outside", root + "/proj/dev/escape"));
    QVERIFY(QFile::link(root + "/nowhere", root + "/proj/dangling"));
    QVERIFY(isPathInsideProject(root + "/proj", root + "/proj/dev/Channel 1 (A)/DeviceParams.vek"));
    QVERIFY(!isPathInsideProject(root + "/proj", root + "/proj/dev/escape/file.bin"));
    QVERIFY(!isPathInsideProject(root + "/proj", root + "/proj/dangling"));
    // Through a link to the project itself, paths inside it still count.
    QVERIFY(QFile::link(root + "/proj", root + "/projlink"));
    QVERIFY(isPathInsideProject(root + "/projlink", root + "/projlink/dev/new.bin"));
}

// The whole path is lowered, the temporary directory's own name included, so the lookup has to
// restore the case at each level. The second lookup reuses the cache filled by the first and must
// still report a missing channel as an empty string, not as its parent folder.
void TestProjectPaths::resolveIgnoringCase()
{
    QTemporaryDir dir;
    const QString root = QDir::cleanPath(dir.path());
    QVERIFY(QDir().mkpath(root + "/Proj/12 (Hall B)/Channel 3 (Pump)"));
    QHash<QString, QStringList> cache;
    QCOMPARE(findOnDiskIgnoringCase((root + "/Proj/12 (Hall B)/Channel 3 (Pump)").toLower(), &cache),
             root + "/Proj/12 (Hall B)/Channel 3 (Pump)");
    QCOMPARE(findOnDiskIgnoringCase((root + "/Proj/12 (Hall B)/Channel 4").toLower(), &cache), QString());
    QCOMPARE(findOnDiskIgnoringCase(root + "/Proj"), root + "/Proj");
    QCOMPARE(findOnDiskIgnoringCase(QString()), QString());
}

MEROVAN_TEST_GUILESS_MAIN(TestProjectPaths)
#include "tst_projectpaths.moc"
