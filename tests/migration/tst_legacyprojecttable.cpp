/*
 * Tests the reading of the legacy project table and the mapping of its Windows paths to local
 * ones. Table text goes through readLegacyProjectTable(), from a buffer or by way of a file, and
 * comes back as entries that the tests flatten or compare field by field. The path tests build a
 * small Wine prefix in a temporary folder and point WINEPREFIX at it. That variable belongs to the
 * whole process, so they unset it again at their end.
 */
#include "teststart.h"
#include "legacylocations.h"
#include "legacyprojecttable.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestLegacyProjectTable : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void utf16WithByteOrderMark();
    void unreadableFile();
    void sourceFolderName_data();
    void sourceFolderName();
    void localPath_data();
    void localPath();
    void winePrefixDefault();
};

// Rows as "name|folder|description", one per accepted line.
void TestLegacyProjectTable::rows_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");

    // Lines are skipped as headers until one has an absolute path in its second field; "Path" is
    // not absolute, C:\Data\P1 is.
    QTest::newRow("header and empty line before a drive row")
        << QByteArray("Name\tPath\tDescription\n\n  \t \nP1\tC:\\Data\\P1\tFirst\n")
        << QStringList{QStringLiteral("P1|C:\\Data\\P1|First")};
    QTest::newRow("UNC first row") << QByteArray("U\t\\\\server\\share\\u\n")
                                   << QStringList{QStringLiteral("U|\\\\server\\share\\u|")};
    QTest::newRow("local absolute first row") << QByteArray("L\t/srv/legacy/l\tx\n")
                                              << QStringList{QStringLiteral("L|/srv/legacy/l|x")};
    // Once a first row has been accepted, a relative folder is accepted too. A line without a tab
    // is still dropped.
    QTest::newRow("later relative row and CR LF")
        << QByteArray("A\tc:/a\r\nR\trel/proj\r\nnotab\r\n")
        << QStringList{QStringLiteral("A|c:/a|"), QStringLiteral("R|rel/proj|")};
    QTest::newRow("fields trimmed, empty field kept, further fields ignored")
        << QByteArray("  N  \t D:\\x \t  desc  \textra\n\tE:\\y\n")
        << QStringList{QStringLiteral("N|D:\\x|desc"), QStringLiteral("|E:\\y|")};
    // C:rel names a drive but no absolute place on it, so as a first line it is taken for a
    // header. With the slash, C:/p starts the table.
    QTest::newRow("drive letter without separator is a header") << QByteArray("H\tC:rel\nP\tC:/p\n")
                                                                << QStringList{QStringLiteral("P|C:/p|")};
    // The empty folder is accepted only because row A came before; the description must stay in
    // the third field and not move up.
    QTest::newRow("two adjacent tabs make an empty folder") << QByteArray("A\tC:/a\nB\t\tdesc\n")
                                                            << QStringList{QStringLiteral("A|C:/a|"),
                                                                           QStringLiteral("B||desc")};
    QTest::newRow("only headers") << QByteArray("Name\tPath\nx\trelative\n") << QStringList{};
}

void TestLegacyProjectTable::rows()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QBuffer buffer(&text);
    // Text mode turns CR LF into LF while reading, so the parser sees the same line ends in each
    // row.
    QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList got;
    for (const LegacyProjectEntry &entry : readLegacyProjectTable(&buffer)) {
        got.append(entry.name + QLatin1Char('|') + entry.path + QLatin1Char('|') + entry.description);
        QVERIFY(entry.selected);
    }
    QCOMPARE(got, rows);
}

void TestLegacyProjectTable::utf16WithByteOrderMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("PM_Table.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("Mess\u00f6rt\tC:\\Daten\\M\u00fchle\n");
    // The length is given because these are raw bytes, not text. FF FE marks little-endian UTF-16.
    QByteArray bytes("\xff\xfe", 2);
    // utf16() gives units of two bytes each, hence the doubled size. They are in the byte order of
    // the machine, which matches the mark on little-endian ones.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    file.write(bytes);
    file.close();
    QList<LegacyProjectEntry> rows;
    QVERIFY(readLegacyProjectTableFile(path, &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().name, QStringLiteral("Mess\u00f6rt"));
    QCOMPARE(rows.first().path, QStringLiteral("C:\\Daten\\M\u00fchle"));
}

void TestLegacyProjectTable::unreadableFile()
{
    QTemporaryDir dir;
    // The list starts with one entry, so the test shows that a failed read empties it.
    QList<LegacyProjectEntry> rows{LegacyProjectEntry{}};
    QVERIFY(!readLegacyProjectTableFile(dir.filePath(QStringLiteral("missing.txt")), &rows));
    QVERIFY(rows.isEmpty());
}

void TestLegacyProjectTable::sourceFolderName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("last component") << QStringLiteral("/data/Legacy/Hall A") << QStringLiteral("Hall A");
    // The root has no last component to use as a name, so the path itself serves.
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("relative") << QStringLiteral("legacy") << QStringLiteral("legacy");
}

void TestLegacyProjectTable::sourceFolderName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const LegacyProjectEntry entry = sourceFolderProject(folder);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.path, folder);
    QVERIFY(entry.exists && entry.selected && !entry.duplicate && entry.description.isEmpty());
}

// Paths below the test's Wine prefix; "<p>" stands for it.
void TestLegacyProjectTable::localPath_data()
{
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("local");
    // The result takes its spelling from the disk: HALL is found as Hall. The part below the
    // prefix stays dosdevices/c: and is not resolved through the link to drive_c.
    QTest::newRow("drive path, case ignored") << QStringLiteral("c:\\pyxwindata\\HALL")
                                              << QStringLiteral("<p>/dosdevices/c:/PyxWinData/Hall");
    QTest::newRow("upper drive, forward slashes, trailing separator")
        << QStringLiteral("C:/PyxWinData/Hall/") << QStringLiteral("<p>/dosdevices/c:/PyxWinData/Hall");
    // The test prefix has no d: link, so there is nothing to match against; the folder name stays
    // as written and only the drive letter becomes lower case.
    QTest::newRow("missing drive folder stays unresolved")
        << QStringLiteral("D:\\Gone") << QStringLiteral("<p>/dosdevices/d:/Gone");
    QTest::newRow("drive root") << QStringLiteral("C:\\") << QStringLiteral("<p>/dosdevices/c:");
    QTest::newRow("local path") << QStringLiteral("/srv//x/./y/") << QStringLiteral("/srv/x/y");
    QTest::newRow("network share") << QStringLiteral("\\\\Server\\share\\x\\") << QStringLiteral("//Server/share/x");
    QTest::newRow("relative, backslashes") << QStringLiteral("rel\\proj") << QStringLiteral("rel/proj");
}

void TestLegacyProjectTable::localPath()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, local);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("drive_c/PyxWinData/Hall"))));
    QVERIFY(QDir().mkpath(prefix.filePath(QStringLiteral("dosdevices"))));
    // The link target is relative to dosdevices, so it leads to the drive_c folder made above
    // wherever the temporary prefix lies.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix.filePath(QStringLiteral("dosdevices/c:"))));
    qputenv("WINEPREFIX", prefix.path().toLocal8Bit());
    // replace() changes the string it is called on, so a copy is used; the checks below still need
    // the "<p>" in local.
    QCOMPARE(LegacyLocations::localPath(windowsPath), QString(local).replace(QStringLiteral("<p>"), prefix.path()));
    // Only paths below the prefix and shares are tried: nothing else of the machine is probed.
    if (local.startsWith(QStringLiteral("<p>")) || local.startsWith(QStringLiteral("//")))
        QCOMPARE(LegacyLocations::folderExists(windowsPath), !local.contains(QStringLiteral("Gone")) && !local.startsWith(QStringLiteral("//")));
    // The key is the local path in lower case, so two spellings of one folder, such as HALL and
    // Hall, give the same key.
    QCOMPARE(LegacyLocations::folderKey(windowsPath),
             QString(local).replace(QStringLiteral("<p>"), prefix.path()).toLower());
    qunsetenv("WINEPREFIX");
}

void TestLegacyProjectTable::winePrefixDefault()
{
    qunsetenv("WINEPREFIX");
    QCOMPARE(LegacyLocations::winePrefix(), QDir::homePath() + QStringLiteral("/.wine"));
    // The trailing slash must be removed, so that paths appended to the prefix do not get a double
    // one.
    qputenv("WINEPREFIX", "/opt/prefix/");
    QCOMPARE(LegacyLocations::winePrefix(), QStringLiteral("/opt/prefix"));
    qunsetenv("WINEPREFIX");
}

MEROVAN_TEST_GUILESS_MAIN(TestLegacyProjectTable)
#include "tst_legacyprojecttable.moc"
