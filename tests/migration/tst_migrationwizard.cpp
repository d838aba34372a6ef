/*
 * Drives the migration wizard from its first page to its fourth as a user would, and compares what
 * it shows, and its public roots and projects, with expected values. Before each test or data row,
 * init() builds a throwaway home with a small Wine prefix and a work folder that becomes the
 * current directory. A test then puts its folders, tables and settings in place, opens a wizard
 * and moves on with next(), which also reports a warning box. The process-wide state involved is
 * the environment, the current directory and one settings store, so tests cannot run side by side
 * in one process.
 */
#include "teststart.h"
#include "migrationwizard.h"
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>

namespace {

// The result of mkpath() is not checked here, because a missing folder makes the open fail and so
// yields false. A short write yields false as well, so callers need just one QVERIFY.
bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Every file and folder below root with its size and modification time.
QStringList snapshot(const QString &root)
{
    // Folders are listed too, and creating or deleting an entry updates the modification time of
    // its folder, so even a file that was written and removed again can show up. Links are listed
    // but not entered, so files on drive C: appear once, under drive_c, and not again through
    // dosdevices/c:.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.append(info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ')
                       + QString::number(info.lastModified().toMSecsSinceEpoch()));
    }
    // The iterator promises no order, so two snapshots can be compared only after sorting.
    entries.sort();
    return entries;
}

} // namespace

// Qt Test runs the private slots: a slot ending in _data fills the table for the test of the same
// name, and that test then runs once for each row. init() and cleanup() surround each such run, so
// rows share no folders.
class TestMigrationWizard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frame();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void detection_data();
    void detection();
    void emptySourceListIsRefused();
    void addRoot_data();
    void addRoot();
    void removingEveryRowDetectsAgain();
    void projectTables_data();
    void projectTables();
    void installationTableReadOnce();
    void ticksAreHandedOn();

private:
    std::unique_ptr<MigrationWizard> openWizard();
    // Next on the current page; the warning box, if any, is answered and its text returned.
    QString next(MigrationWizard *wizard);
    QListWidget *folderList(MigrationWizard *wizard) const;
    QString sourceHint(MigrationWizard *wizard) const;
    QLineEdit *pathEdit(MigrationWizard *wizard) const;
    void setDataPath(const QString &value);
    // Real path of a folder on the simulated drive C:, for creating it: drive("Data/P1") gives
    // <prefix>/drive_c/Data/P1. The wizard's detected rows go through dosdevices/c: instead, so
    // this result cannot serve as an expected row.
    QString drive(const QString &rest) const { return m_prefix + QStringLiteral("/drive_c/") + rest; }

    // Holds the settings for the whole run. It lies outside m_home, so settings files do not enter
    // the snapshots taken there.
    QTemporaryDir m_config;
    // A pointer, so that each test can get a new folder; resetting it deletes the old one with all
    // its contents.
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_prefix;
    // Current directory during a test, the base for relative paths in a project table.
    QString m_work;
    // Directory to return to in cleanup(), saved once before init() first changes it.
    QString m_oldCurrent;
};

void TestMigrationWizard::initTestCase()
{
    // Qt keeps native user settings on Linux below XDG_CONFIG_HOME. The variable is set before the
    // first setDataPath(), since the clear() there empties whatever store the settings path leads
    // to.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    m_oldCurrent = QDir::currentPath();
}

void TestMigrationWizard::init()
{
    // A QVERIFY that fails in init() makes Qt Test skip the test body, so tests can rely on the
    // folders and paths set up here.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_prefix = m_home->filePath(QStringLiteral("wine"));
    m_work = m_home->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_prefix + QStringLiteral("/drive_c")));
    QVERIFY(QDir().mkpath(m_prefix + QStringLiteral("/dosdevices")));
    // The same layout as a real Wine prefix: the drive letter is a link beside the drive folder.
    // The target is relative to the link's own folder, so dosdevices/c: leads to <prefix>/drive_c.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), m_prefix + QStringLiteral("/dosdevices/c:")));
    QVERIFY(QDir().mkpath(m_work));
    QVERIFY(QDir::setCurrent(m_work));
    qputenv("WINEPREFIX", m_prefix.toLocal8Bit());
    // Settings outlive m_home, so a data path stored by an earlier test or row has to be dropped
    // here or it would influence detection in the next one.
    setDataPath(QString());
}

void TestMigrationWizard::cleanup()
{
    // Leave the work folder before m_home is reset, as the reset deletes it and the process would
    // be left in a directory that no longer exists.
    QDir::setCurrent(m_oldCurrent);
    qunsetenv("WINEPREFIX");
    m_home.reset();
}

void TestMigrationWizard::setDataPath(const QString &value)
{
    // Starts from an empty store each time. A null value leaves the key out altogether, while a
    // non-null one is written; sync() then flushes it, so that another QSettings object can read
    // it.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvenco"),
                    QStringLiteral("PyxXP2006"));
    store.clear();
    if (!value.isNull())
        store.setValue(QStringLiteral("Settings/DataPath"), value);
    store.sync();
}

std::unique_ptr<MigrationWizard> TestMigrationWizard::openWizard()
{
    // A QWizard has no current page until it is shown; show() starts it on the first page. The
    // caller owns the wizard, and its pages and widgets go with it.
    auto wizard = std::make_unique<MigrationWizard>(nullptr);
    wizard->show();
    return wizard;
}

QString TestMigrationWizard::next(MigrationWizard *wizard)
{
    // The answer has to be prepared before wizard->next(), because a modal box holds up that call
    // until it is closed. Without a box the result is a null string, so comparing with QString()
    // also checks that no warning came up. With several boxes, the first text is returned.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    wizard->next();
    return answerer.seen().isEmpty() ? QString() : answerer.seen().first();
}

QListWidget *TestMigrationWizard::folderList(MigrationWizard *wizard) const
{
    // Found by object name, so renaming the widget in the wizard breaks the tests. The page
    // belongs to the wizard, and the pointer stays usable while the user goes back and forth.
    return wizard->page(MigrationWizard::SourcePageId)->findChild<QListWidget *>(QStringLiteral("folderList"));
}

QString TestMigrationWizard::sourceHint(MigrationWizard *wizard) const
{
    return wizard->page(MigrationWizard::SourcePageId)->findChild<QLabel *>(QStringLiteral("hintLabel"))->text();
}

QLineEdit *TestMigrationWizard::pathEdit(MigrationWizard *wizard) const
{
    return wizard->page(MigrationWizard::SourcePageId)->findChild<QLineEdit *>(QStringLiteral("pathEdit"));
}

static QStringList rowsOf(QListWidget *list)
{
    // Texts from top to bottom, so comparisons check the order as well as the content.
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->text());
    return rows;
}

void TestMigrationWizard::frame()
{
    auto wizard = openWizard();
    QCOMPARE(wizard->windowTitle(), QStringLiteral("PyxWin III Migration"));
    QCOMPARE(wizard->size(), QSize(760, 560));
    QCOMPARE(wizard->wizardStyle(), QWizard::ModernStyle);
    // Other tests use these ids as plain numbers: 1 is the source page, 2 the project page and 3
    // the page after it.
    QCOMPARE(wizard->pageIds(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(wizard->currentId(), 0);
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Migration Overview"));

    auto *label = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("overviewLabel"));
    QVERIFY(label && label->wordWrap());
    // The label holds rich text. Converting it to plain text lets whole sentences be searched
    // without tags or entities in between.
    QTextDocument document;
    document.setHtml(label->text());
    const QString text = document.toPlainText();
    for (const char *sentence :
         {"The Migration Wizard transfers measurement data from PyxWin III into the Merovan project structure.",
          "After migration, the imported data can be opened, analyzed, plotted, and exported in the same way as "
          "measurements created directly in Merovan.",
          "The following items will be imported:", "Measurement files (*.zul)", "Project list (PM_Table.txt)",
          "Channel color settings (pyxchannelcolors)", "The following items will NOT be imported:",
          "Menlix localization files (*.tra, *.twz)",
          "Source files are opened in read-only mode. No files or settings in the PyxWin III installation are "
          "modified during migration."})
        QVERIFY2(text.contains(QString::fromLatin1(sentence)), sentence);
    // Bold type is lost in the plain text, so the headings are checked in the label's markup.
    QVERIFY(label->text().contains(QStringLiteral("<b>The following items will be imported:</b>")));
    QVERIFY(label->text().contains(QStringLiteral("<b>The following items will NOT be imported:</b>")));
    // The Menlix line has to come after the last imported item. Both words are known to be present
    // from the loop above, so neither index is -1.
    QVERIFY(text.indexOf(QStringLiteral("Menlix")) > text.indexOf(QStringLiteral("pyxchannelcolors")));

    // Nothing to validate: Next always leads on, even with nothing to detect.
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->currentId(), 1);
    QCOMPARE(wizard->currentPage()->title(), QStringLiteral("Source Data"));
}

void TestMigrationWizard::cancelChangesNothing_data()
{
    // Id of the page on which Cancel is pressed.
    QTest::addColumn<int>("page");
    QTest::newRow("welcome") << 0;
    QTest::newRow("source") << 1;
    QTest::newRow("projects") << 2;
}

void TestMigrationWizard::cancelChangesNothing()
{
    QFETCH(int, page);
    QVERIFY(QDir().mkpath(drive(QStringLiteral("PyxWinData/Hall"))));
    QVERIFY(writeText(drive(QStringLiteral("PyxWinData/PM_Table.txt")), "Hall\tC:\\PyxWinData\\Hall\n"));
    // Taken after the test's own folders exist and before the wizard opens, so a difference can
    // only arise while the wizard is in use.
    const QStringList before = snapshot(m_home->path());
    {
        // The inner block destroys the wizard before the second snapshot, so writes made during
        // its destruction are covered too.
        auto wizard = openWizard();
        // To reach page 2 the source list must not be empty; the PyxWinData folder created above
        // is detected and fills it. An unexpected warning ends the test here instead of looping
        // on.
        while (wizard->currentId() < page)
            QCOMPARE(next(wizard.get()), QString());
        QCOMPARE(wizard->currentId(), page);
        // Next would refuse an empty list, but Cancel has to work with one.
        if (page == 1)
            folderList(wizard.get())->clear();
        wizard->button(QWizard::CancelButton)->click();
        QVERIFY(!wizard->isVisible());
        QCOMPARE(wizard->result(), int(QDialog::Rejected));
    }
    QCOMPARE(snapshot(m_home->path()), before);

    // A new wizard starts over with an empty list that detection fills.
    auto again = openWizard();
    QCOMPARE(again->currentId(), 0);
    // Detection runs on entering the source page, so the list is still empty on the first page and
    // has its row after one Next.
    QCOMPARE(folderList(again.get())->count(), 0);
    QCOMPARE(next(again.get()), QString());
    QCOMPARE(rowsOf(folderList(again.get())), QStringList{m_prefix + QStringLiteral("/dosdevices/c:/PyxWinData")});
}

void TestMigrationWizard::detection_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("dataPath");
    QTest::addColumn<QStringList>("rows");

    // Data functions run before init() has made the folder for a row, so the prefix is not known
    // yet. <p> stands for it and is replaced in detection().
    const QString c = QStringLiteral("<p>/dosdevices/c:/");
    // The setting differs from the second folder in letter case and trailing backslash only, so it
    // adds no third row: the expected rows are the two folders, each once.
    QTest::newRow("both defaults, setting names one")
        << QStringList{QStringLiteral("Users/Public/PyxWinData"), QStringLiteral("PyxWinData")}
        << QStringLiteral("c:\\pyxwindata\\") << QStringList{c + QStringLiteral("Users/Public/PyxWinData"),
                                                             c + QStringLiteral("PyxWinData")};
    // The row shows the spelling found on disk, not the default one.
    QTest::newRow("default folder in other letter case")
        << QStringList{QStringLiteral("users/public/PYXWINDATA")} << QString()
        << QStringList{c + QStringLiteral("users/public/PYXWINDATA")};
    // C:\LEGACY\data is matched regardless of letter case and listed as Legacy/Data, as on disk.
    QTest::newRow("setting elsewhere")
        << QStringList{QStringLiteral("Legacy/Data")} << QStringLiteral("C:\\LEGACY\\data")
        << QStringList{c + QStringLiteral("Legacy/Data")};
    // A data path that leads nowhere gives no row, and so the same hint as having nothing to
    // detect.
    QTest::newRow("setting names a missing folder") << QStringList{} << QStringLiteral("C:\\Gone")
                                                    << QStringList{};
    QTest::newRow("nothing") << QStringList{} << QString() << QStringList{};
}

void TestMigrationWizard::detection()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, dataPath);
    QFETCH(QStringList, rows);
    for (const QString &folder : std::as_const(folders))
        QVERIFY(QDir().mkpath(drive(folder)));
    // The setting and the folders must be in place before Next enters the source page, where
    // detection takes place.
    setDataPath(dataPath);
    for (QString &row : rows)
        row.replace(QStringLiteral("<p>"), m_prefix);

    auto wizard = openWizard();
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(rowsOf(folderList(wizard.get())), rows);
    // The hint has one text for no result and another with the count; two rows give "Automatically
    // detected data directories: 2".
    if (rows.isEmpty())
        QCOMPARE(sourceHint(wizard.get()), QStringLiteral("No PyxWin III data directories were detected "
                                                          "automatically. Specify the location manually."));
    else
        QCOMPARE(sourceHint(wizard.get()),
                 QStringLiteral("Automatically detected data directories: %1").arg(rows.size()));
}

void TestMigrationWizard::emptySourceListIsRefused()
{
    auto wizard = openWizard();
    next(wizard.get());
    QCOMPARE(folderList(wizard.get())->count(), 0);
    // The returned text is the box title, a line break and the message. The wizard stays on the
    // source page and hands on no roots.
    QCOMPARE(next(wizard.get()),
             QStringLiteral("PyxWin III Migration\nAt least one source directory must be selected."));
    QCOMPARE(wizard->currentId(), 1);
    QVERIFY(wizard->roots.isEmpty());
}

void TestMigrationWizard::addRoot_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("row");

    // <h> stands for the temporary home, which is not known when the rows are made. The test adds
    // <h>/legacy/Hall first, so the first rows try to enter that folder again in other spellings.
    QTest::newRow("same folder, trailing separator") << QStringLiteral("<h>/legacy/Hall/") << false << QString();
    QTest::newRow("same folder, doubled slashes") << QStringLiteral("<h>//legacy///Hall") << false << QString();
    QTest::newRow("same folder, other letter case") << QStringLiteral("<h>/legacy/HALL") << false << QString();
    QTest::newRow("missing folder") << QStringLiteral("<h>/legacy/Gone") << false << QString();
    QTest::newRow("a file") << QStringLiteral("<h>/legacy/file.txt") << false << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << false << QString();
    // Outer blanks are cut off and the path is cleaned: /legacy/./Yard/../Yard/ becomes
    // /legacy/Yard.
    QTest::newRow("new folder, cleaned") << QStringLiteral("  <h>/legacy/./Yard/../Yard/  ") << true
                                         << QStringLiteral("<h>/legacy/Yard");
    // In a local path a backslash is an ordinary character. Turning it into a slash would look for
    // a folder b inside a.
    QTest::newRow("backslash is part of a name") << QStringLiteral("<h>/legacy/a\\b") << true
                                                 << QStringLiteral("<h>/legacy/a\\b");
}

void TestMigrationWizard::addRoot()
{
    QFETCH(QString, typed);
    QFETCH(bool, added);
    QFETCH(QString, row);
    const QString h = m_home->path();
    typed.replace(QStringLiteral("<h>"), h);
    row.replace(QStringLiteral("<h>"), h);
    QVERIFY(QDir().mkpath(h + QStringLiteral("/legacy/Hall")));
    QVERIFY(QDir().mkpath(h + QStringLiteral("/legacy/Yard")));
    QVERIFY(QDir().mkpath(h + QStringLiteral("/legacy/a\\b")));
    QVERIFY(writeText(h + QStringLiteral("/legacy/file.txt"), "x"));

    auto wizard = openWizard();
    next(wizard.get());
    auto *page = wizard->page(MigrationWizard::SourcePageId);
    // The first folder must be accepted, which shows in the emptied input field; the row under
    // test is then tried against a list that already holds it.
    pathEdit(wizard.get())->setText(h + QStringLiteral("/legacy/Hall"));
    page->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(pathEdit(wizard.get())->text(), QString());

    // No answer is prepared, since no box is expected: a refused path is not reported in a box.
    ModalAnswerer answerer;
    pathEdit(wizard.get())->setText(typed);
    page->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    QStringList expected{h + QStringLiteral("/legacy/Hall")};
    if (added)
        expected.append(row);
    QCOMPARE(rowsOf(folderList(wizard.get())), expected);
    // An accepted path clears the field. A refused one stays exactly as typed, blanks included, so
    // the user can correct it.
    QCOMPARE(pathEdit(wizard.get())->text(), added ? QString() : typed);
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMigrationWizard::removingEveryRowDetectsAgain()
{
    QVERIFY(QDir().mkpath(drive(QStringLiteral("PyxWinData"))));
    auto wizard = openWizard();
    next(wizard.get());
    // The same list widget is used through all the page changes below, so this pointer needs no
    // refresh.
    QListWidget *list = folderList(wizard.get());
    QCOMPARE(list->count(), 1);
    const QString detected = list->item(0)->text();

    const QString other = m_home->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other));
    pathEdit(wizard.get())->setText(other);
    wizard->page(MigrationWizard::SourcePageId)->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(list->count(), 2);

    // Back and Next again keeps a non-empty list as it is.
    wizard->back();
    next(wizard.get());
    QCOMPARE(rowsOf(list), (QStringList{detected, other}));

    auto *remove = wizard->page(MigrationWizard::SourcePageId)->findChild<QPushButton *>(QStringLiteral("removeButton"));
    // Remove acts on the current row, so a row is selected before each click. Starting with the
    // last one leaves the index of the other unchanged.
    list->setCurrentRow(1);
    remove->click();
    list->setCurrentRow(0);
    remove->click();
    QCOMPARE(list->count(), 0);
    // Detection needs the page to be entered again with Next, hence the way back to the first
    // page. This time the list is empty, so it is filled afresh: the detected folder returns, the
    // one added by hand does not.
    wizard->back();
    QCOMPARE(wizard->currentId(), 0);
    next(wizard.get());
    QCOMPARE(rowsOf(list), QStringList{detected});
    QCOMPARE(sourceHint(wizard.get()), QStringLiteral("Automatically detected data directories: 1"));
}

// One source folder <h>/src (its table: the "table" text); the drive C: of the Wine prefix holds
// Data/P1 and Data/P2, the work folder (current directory) holds rel/proj.
// Expected rows: "name|location|status|checked|enabled".
void TestMigrationWizard::projectTables_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("found");

    // The header and the empty line yield no projects. C:\data\p1 finds Data/P1 despite the letter
    // case, and the location keeps the table's spelling. The source folder follows last as a
    // project of its own, named after the folder.
    QTest::newRow("header and empty line before a drive row")
        << QByteArray("Name\tPath\tDescription\n\nP1\tC:\\data\\p1\tFirst\n")
        << QStringList{QStringLiteral("P1|C:\\data\\p1|Ready|1|1"), QStringLiteral("src|<h>/src|Ready|1|1")} << true;
    // A first row with a network path counts as data, not as a header. Its folder is not found, so
    // it is neither ticked nor enabled.
    QTest::newRow("UNC first row")
        << QByteArray("U\t\\\\server\\share\\u\nP2\tC:/Data/P2\n")
        << QStringList{QStringLiteral("U|\\\\server\\share\\u|Directory not found|0|0"),
                       QStringLiteral("P2|C:/Data/P2|Ready|1|1"), QStringLiteral("src|<h>/src|Ready|1|1")}
        << true;
    // Relative paths start from the current directory: rel/proj exists in the work folder and is
    // ready, rel/none does not.
    QTest::newRow("relative later row")
        << QByteArray("P1\tC:\\Data\\P1\nR\trel/proj\nS\trel/none\n")
        << QStringList{QStringLiteral("P1|C:\\Data\\P1|Ready|1|1"), QStringLiteral("R|rel/proj|Ready|1|1"),
                       QStringLiteral("S|rel/none|Directory not found|0|0"),
                       QStringLiteral("src|<h>/src|Ready|1|1")}
        << true;
    QTest::newRow("same folder in another spelling")
        << QByteArray("A\tC:/Data/P1\tone\nB\tc:\\DATA\\p1\\\ttwo\nC\tC:\\Data\\P2\n")
        << QStringList{QStringLiteral("A|C:/Data/P1|Ready|1|1"), QStringLiteral("B|c:\\DATA\\p1\\|Duplicate path|0|1"),
                       QStringLiteral("C|C:\\Data\\P2|Ready|1|1"), QStringLiteral("src|<h>/src|Ready|1|1")}
        << true;
    QTest::newRow("missing folder")
        << QByteArray("M\tC:\\Data\\Missing\n")
        << QStringList{QStringLiteral("M|C:\\Data\\Missing|Directory not found|0|0"),
                       QStringLiteral("src|<h>/src|Ready|1|1")}
        << true;
    // The table already lists the source folder, trailing slash aside, so no extra src row is
    // added and the name from the table stands.
    QTest::newRow("row names the source folder itself")
        << QByteArray("Own\t<h>/src/\tdesc\n")
        << QStringList{QStringLiteral("Own|<h>/src/|Ready|1|1")} << true;
    // A table with nothing but a header still counts as found; the flag is about the file, not its
    // rows.
    QTest::newRow("table without rows") << QByteArray("Name\tPath\n")
                                        << QStringList{QStringLiteral("src|<h>/src|Ready|1|1")} << true;
    // A null byte array means that no table file is written at all.
    QTest::newRow("no table") << QByteArray() << QStringList{QStringLiteral("src|<h>/src|Ready|1|1")} << false;
}

void TestMigrationWizard::projectTables()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, rows);
    QFETCH(bool, found);
    const QString h = m_home->path();
    QVERIFY(QDir().mkpath(drive(QStringLiteral("Data/P1"))));
    QVERIFY(QDir().mkpath(drive(QStringLiteral("Data/P2"))));
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/rel/proj")));
    QVERIFY(QDir().mkpath(h + QStringLiteral("/src")));
    // isNull() and not isEmpty(), so that a table with empty content could still be written as a
    // file. replace() changes its object, hence the copy.
    if (!table.isNull())
        QVERIFY(writeText(h + QStringLiteral("/src/PM_Table.txt"), QByteArray(table).replace("<h>", h.toUtf8())));
    for (QString &row : rows)
        row.replace(QStringLiteral("<h>"), h);

    auto wizard = openWizard();
    next(wizard.get());
    pathEdit(wizard.get())->setText(h + QStringLiteral("/src"));
    wizard->page(MigrationWizard::SourcePageId)->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->currentId(), 2);
    // The roots are handed over when Next leaves the source page.
    QCOMPARE(wizard->roots, QStringList{h + QStringLiteral("/src")});

    auto *tree = wizard->currentPage()->findChild<QTreeWidget *>(QStringLiteral("projectTree"));
    QStringList got;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        // Builds the "name|location|status|checked|enabled" form of the expected rows. Column 2 is
        // left out of the comparison.
        got.append(QStringList{item->text(0), item->text(1), item->text(3),
                               QString::number(item->checkState(0) == Qt::Checked),
                               QString::number(!item->isDisabled())}
                       .join(QLatin1Char('|')));
        // Each item carries its index in wizard->projects, and rows and entries must keep the same
        // order for that index to lead to the right project. Even disabled rows keep their check
        // box.
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), i);
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(item->text(1), wizard->projects.at(i).path);
    }
    QCOMPARE(got, rows);
    QCOMPARE(wizard->projects.size(), rows.size());
    const QString hint = wizard->currentPage()->findChild<QLabel *>(QStringLiteral("hintLabel"))->text();
    QCOMPARE(hint, found ? QStringLiteral("PM_Table.txt was found.\n\nSelect the projects to be migrated.")
                         : QStringLiteral("PM_Table.txt was not found.\n\nEach selected directory will be "
                                          "imported as a separate project."));
}

void TestMigrationWizard::installationTableReadOnce()
{
    // The installation folder is also the source folder: its table is read once, so its row is
    // not listed a second time as a duplicate.
    const QString install = drive(QStringLiteral("program files/Talvenco/PyxWin III"));
    QVERIFY(QDir().mkpath(install + QStringLiteral("/Hall")));
    QVERIFY(writeText(install + QStringLiteral("/PM_Table.txt"),
                      "Hall\tC:\\Program Files\\Talvenco\\PyxWin III\\Hall\tInstalled\n"));
    // This second installation folder is never added as a source, yet the row in its table is
    // expected among the projects.
    const QString xp = drive(QStringLiteral("Program Files (x86)/Talvenco/PyxXP2006"));
    QVERIFY(QDir().mkpath(xp));
    QVERIFY(writeText(xp + QStringLiteral("/PM_Table.txt"), "Old\tC:\\Gone\n"));

    auto wizard = openWizard();
    next(wizard.get());
    pathEdit(wizard.get())->setText(install);
    wizard->page(MigrationWizard::SourcePageId)->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    QCOMPARE(next(wizard.get()), QString());
    // Three entries in this order: Hall from the first installation's table, Old from the
    // second's, and the source folder itself. Reading the first table again as the source's table
    // would add Hall once more.
    QCOMPARE(wizard->projects.size(), 3);
    QCOMPARE(wizard->projects.at(0).name, QStringLiteral("Hall"));
    QVERIFY(wizard->projects.at(0).exists && !wizard->projects.at(0).duplicate);
    QCOMPARE(wizard->projects.at(1).name, QStringLiteral("Old"));
    QVERIFY(!wizard->projects.at(1).exists);
    QCOMPARE(wizard->projects.at(2).name, QStringLiteral("PyxWin III"));
}

void TestMigrationWizard::ticksAreHandedOn()
{
    const QString h = m_home->path();
    QVERIFY(QDir().mkpath(drive(QStringLiteral("Data/P1"))));
    QVERIFY(QDir().mkpath(h + QStringLiteral("/src")));
    // B is A's folder in other letter case, so the list has A ready, B as a duplicate and src,
    // three rows in all.
    QVERIFY(writeText(h + QStringLiteral("/src/PM_Table.txt"), "A\tC:/Data/P1\nB\tc:/data/p1\n"));
    auto wizard = openWizard();
    next(wizard.get());
    pathEdit(wizard.get())->setText(h + QStringLiteral("/src"));
    wizard->page(MigrationWizard::SourcePageId)->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    next(wizard.get());
    auto *tree = wizard->currentPage()->findChild<QTreeWidget *>(QStringLiteral("projectTree"));
    QCOMPARE(tree->topLevelItemCount(), 3);

    for (int i = 0; i < 3; ++i)
        tree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    // With nothing ticked Next is refused, yet the entries in wizard->projects already show the
    // unticked state.
    QCOMPARE(next(wizard.get()), QStringLiteral("PyxWin III Migration\nAt least one project must be selected."));
    QCOMPARE(wizard->currentId(), 2);
    for (const LegacyProjectEntry &entry : std::as_const(wizard->projects))
        QVERIFY(!entry.selected);

    // The duplicate row may be ticked.
    tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->currentId(), 3);
    QCOMPARE(wizard->projects.at(0).selected, false);
    QCOMPARE(wizard->projects.at(1).selected, true);
    QCOMPARE(wizard->projects.at(2).selected, false);

    // Entered again, the list is rebuilt and earlier ticks are lost.
    wizard->back();
    wizard->back();
    next(wizard.get());
    // The defaults are back: A is ticked although it was unticked before, and the duplicate B is
    // unticked although it had been ticked. The items are fetched from the tree anew, as the
    // earlier ones belong to the old list.
    QCOMPARE(wizard->projects.at(0).selected, true);
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the generated
// moc code has to be included after it.
MEROVAN_TEST_MAIN(TestMigrationWizard)
#include "tst_migrationwizard.moc"
