// Where file dialogs open: never the working directory.
#include "teststart.h"
#include "filedialogstart.h"
#include "mainsettings.h"

#include <QDir>
#include <memory>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The order under test is the named path, then the folder last used by that dialog, then the
// fallbacks in turn, then home; a candidate that is empty, relative or gone gives way to the next.
class TestFileDialogStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startFolder_data();
    void startFolder();
    void remembersEachDialogApart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileDialogStart::init()
{
    // QtTest calls init() before each test function and each data row. Without the clearing, a
    // folder stored by an earlier row would win over the fallbacks of a later one.
    mainSettingsStore().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char *name : {"named", "last", "settings", "project"})
        QVERIFY(QDir(m_dir->path()).mkpath(QLatin1String(name)));
    // The file has to exist, since a row names it and expects the whole file path back, not just
    // its folder.
    QFile file(m_dir->filePath(QStringLiteral("named/Pump.mcx")));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Names below stand for folders in the test's folder; "-" for a folder that does not exist,
// "~" for the home folder.
void TestFileDialogStart::startFolder_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("fallbacks");
    QTest::addColumn<QString>("expected");

    const QStringList both{QStringLiteral("settings"), QStringLiteral("project")};
    QTest::newRow("nothing known: home") << "" << "" << QStringList() << "~";
    QTest::newRow("the named folder stays") << "named" << "last" << both << "named";
    QTest::newRow("the named file stays") << "named/Pump.mcx" << "last" << both << "named/Pump.mcx";
    QTest::newRow("a named folder that is gone") << "-" << "last" << both << "last";
    QTest::newRow("last used before settings") << "" << "last" << both << "last";
    QTest::newRow("last used folder gone") << "" << "-" << both << "settings";
    // "-" is tried first and fails, so the second entry wins: a missing fallback does not end the
    // search.
    QTest::newRow("settings folder gone: the project") << "" << "" << QStringList{"-", "project"} << "project";
    QTest::newRow("an empty fallback is passed over") << "" << "" << QStringList{"", "project"} << "project";
    QTest::newRow("every folder gone: home") << "-" << "-" << QStringList{"-", "-"} << "~";
    QTest::newRow("a relative name is no start") << "." << "" << QStringList{"settings"} << "settings";
}

void TestFileDialogStart::startFolder()
{
    QFETCH(QString, named);
    QFETCH(QString, last);
    QFETCH(QStringList, fallbacks);
    QFETCH(QString, expected);

    const auto path = [this](const QString &name) {
        // Both go through unchanged. Joined to the test's folder, "." would become an absolute
        // folder that exists, and the relative case would not be tested.
        if (name.isEmpty() || name == QLatin1String("."))
            return name;
        if (name == QLatin1String("~"))
            return QDir::homePath();
        return m_dir->filePath(name == QLatin1String("-") ? QStringLiteral("gone") : name);
    };
    // Written straight to the store, so that a row can plant a folder that does not exist. The key
    // has to match the "import" asked for below.
    if (!last.isEmpty())
        mainSettingsStore().setValue(QStringLiteral("fileDialogs/import"), path(last));
    QStringList fallbackPaths;
    for (const QString &name : std::as_const(fallbacks))
        fallbackPaths << path(name);
    QCOMPARE(FileDialogStart::folder(QStringLiteral("import"), fallbackPaths, path(named)), path(expected));
}

void TestFileDialogStart::remembersEachDialogApart()
{
    const QString settings = m_dir->filePath(QStringLiteral("settings"));
    // A file is remembered by its folder: named/Pump.mcx gives "named" below, while the folder
    // "project" is kept as it is.
    FileDialogStart::remember(QStringLiteral("macro"), m_dir->filePath(QStringLiteral("named/Pump.mcx")));
    FileDialogStart::remember(QStringLiteral("copyIntoMap"), m_dir->filePath(QStringLiteral("project")));
    // Of several files the first one decides: last/a.vek gives "last", although the second file
    // lies in "project".
    FileDialogStart::remember(QStringLiteral("import"),
                              QStringList{m_dir->filePath(QStringLiteral("last/a.vek")),
                                          m_dir->filePath(QStringLiteral("project/b.vek"))});
    // An empty path, as from a cancelled dialog, leaves nothing to start from, so the lookup below
    // ends at the fallback.
    FileDialogStart::remember(QStringLiteral("csvExport"), QString());

    QCOMPARE(FileDialogStart::folder(QStringLiteral("macro"), {settings}), m_dir->filePath(QStringLiteral("named")));
    QCOMPARE(FileDialogStart::folder(QStringLiteral("copyIntoMap"), {settings}),
             m_dir->filePath(QStringLiteral("project")));
    QCOMPARE(FileDialogStart::folder(QStringLiteral("import"), {settings}), m_dir->filePath(QStringLiteral("last")));
    QCOMPARE(FileDialogStart::folder(QStringLiteral("csvExport"), {settings}), settings);
}

MEROVAN_TEST_GUILESS_MAIN(TestFileDialogStart)
#include "tst_filedialogstart.moc"
