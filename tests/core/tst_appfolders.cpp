// The per-user folders the program makes for itself.
#include "teststart.h"
#include "appfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The tests run with HOME set to a folder "user" inside the temporary directory, which init only
// names and does not make. A test starts from a home that does not exist yet and makes what it
// needs.
class TestAppFolders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeFoldersOnFirstStart();
    void homeFolderThatIsAFile();

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
};

void TestAppFolders::init()
{
    QVERIFY(m_dir.isValid());
    // Kept for cleanup, because the variable belongs to the whole process and would reach the next
    // test.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("user"))));
}

void TestAppFolders::cleanup()
{
    qputenv("HOME", m_home);
    // One m_dir serves all tests of the class, so its folder is emptied by removing it and is then
    // made again under the same path.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
}

void TestAppFolders::homeFoldersOnFirstStart()
{
    const QString home = m_dir.filePath(QStringLiteral("user"));
    // A checkout beside it whose name differs only in case is not the Default project.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/merovan/src")));
    QCOMPARE(AppFolders::homeDataFolder(), home + QStringLiteral("/Merovan"));
    QCOMPARE(AppFolders::ensureHomeFolders(), QString());
    for (const QString &folder : {QStringLiteral("/Merovan"), QStringLiteral("/Merovan/Firmware"),
                                  QStringLiteral("/Merovan/Macro")})
        QVERIFY2(QFileInfo(home + folder).isDir(), qPrintable(folder));
    QCOMPARE(QDir(home + QStringLiteral("/merovan")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"src"});

    // Again on every start: what is there stays.
    QFile kept(home + QStringLiteral("/Merovan/Macro/a.mcx"));
    // The single byte marks the file as the user's own; the second call below must leave it there.
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("x") == 1);
    kept.close();
    QCOMPARE(AppFolders::ensureHomeFolders(), QString());
    QVERIFY(QFileInfo::exists(kept.fileName()));
}

void TestAppFolders::homeFolderThatIsAFile()
{
    const QString home = m_dir.filePath(QStringLiteral("user"));
    // Only the home itself is made here, so that the file can take the name of the folder.
    QVERIFY(QDir().mkpath(home));
    QFile blocker(home + QStringLiteral("/Merovan"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The return value is the path that could not be made as a folder; in the test above, success
    // gives an empty string.
    QCOMPARE(AppFolders::ensureHomeFolders(), home + QStringLiteral("/Merovan"));
}

MEROVAN_TEST_GUILESS_MAIN(TestAppFolders)
#include "tst_appfolders.moc"
