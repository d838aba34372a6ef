/*
 * Drives the migration wizard through its scan preview and options pages, against measurement
 * files that each test writes into a temporary home folder. Most tests write files, open a wizard
 * on the scan page with a ready-made project list, step through it with next(), and compare the
 * tree rows, the summary label and the wizard's public fields with literal expectations. The
 * recursive file search is also tested on its own. The wizard's scannedFiles list links the two
 * pages: the scan fills it, ticks set its selected flags, and the options page may add backup
 * files. The settings store is shared by the tests, so it is cleared before each of them.
 */
#include "teststart.h"
#include "migrationwizard.h"
#include "modalanswerer.h"
#include "shownaswritten.h"
#include "startup.h"
#include "zulfilebuilder.h"
#include "zulfilesearch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// Writes a readable file, making its folders first so that callers can name any nested path. The
// fixed names are the reason why expected rows read "1 (Hall)" and "Channel 2 (Pump)"; place and
// channel decide which rows a file is grouped under.
bool writeZul(const QString &path, quint32 place, quint32 channel, int samples)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZulFileBuilder builder;
    builder.place(place, "Hall").channel(channel, "Pump");
    // The sample count given here is the one expected in the tree's second column. With zero the
    // file gets no block at all.
    if (samples > 0)
        builder.block(ZulFileBuilder::Block().reference(2020, 5, 6, 7, 8, 9).interval(1, 2).ramp(samples, 8, 1.0, 0.5));
    return builder.write(path);
}

// Writes a file that the tests expect the parser to reject. It can also replace a good file at the
// same path, which shows whether the wizard reads it again.
bool writeBroken(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ZulFileBuilder::writeFile(path, ZulFileBuilder().truncated(40));
}

// The tree, one line per row, indented two blanks per level:
// "text|samples|status|check" with check "x" (ticked), "-" (unticked) or "" (no box).
QStringList dump(const QTreeWidgetItem *item, int depth)
{
    QStringList lines;
    QString check;
    if (item->flags() & Qt::ItemIsUserCheckable)
        check = item->checkState(0) == Qt::Checked ? QStringLiteral("x") : QStringLiteral("-");
    // A channel row is at depth 2, so it gets four blanks, and having neither counts nor a box it
    // becomes "    Channel 2 (Pump)|||". The three bars are there even when the fields are empty.
    lines.append(QString(depth * 2, QLatin1Char(' '))
                 + QStringList{item->text(0), item->text(1), item->text(2), check}.join(QLatin1Char('|')));
    // A parent comes before its children and siblings keep their order, so comparing the lines
    // also checks how the rows are nested and sorted.
    for (int i = 0; i < item->childCount(); ++i)
        lines += dump(item->child(i), depth + 1);
    return lines;
}

} // namespace

// The test library calls init() and cleanup() around each test function and around each data row,
// so no row sees the files of another.
class TestMigrationScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void search_data();
    void search();
    void preview_data();
    void preview();
    void unreadableFile();
    void errorTextsShowInFull();
    void fileNamesWithPercentSigns();
    void markupInFileNamesIsShownAsWritten();
    void tickedFilesAreHandedOn();
    void comingBackKeepsThePreview();
    void changedProjectChoiceScansAgain();
    void destinationDefault_data();
    void destinationDefault();
    void destinationIsCleaned_data();
    void destinationIsCleaned();
    void optionsAreStored();
    void backupFilesAreAdded();

private:
    // A wizard on the scan page for the given projects ("name|folder|selected"; <h> = home).
    std::unique_ptr<MigrationWizard> scanWizard(const QStringList &projects);
    QString next(MigrationWizard *wizard);
    QTreeWidget *tree(MigrationWizard *wizard) const;
    QString summary(MigrationWizard *wizard) const;
    QStringList treeLines(MigrationWizard *wizard) const;
    QString h() const { return m_home->path(); }

    // Root of all files a test writes, and what "<h>" in project lines stands for. Replaced in
    // init() and dropped in cleanup().
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestMigrationScan::initTestCase()
{
    // A QSettings built without arguments takes its location from these two names, so they have to
    // be set before the first one is built in init().
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

void TestMigrationScan::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Points Wine's prefix variable at a folder below the temporary home that is not created here,
    // so code reading it during a test does not get the real user's prefix.
    qputenv("WINEPREFIX", m_home->filePath(QStringLiteral("wine")).toLocal8Bit());
    // destinationDefault() stores "paths/data". Left over, it would change the default destination
    // that the "unset" row and optionsAreStored() expect.
    QSettings().clear();
}

void TestMigrationScan::cleanup()
{
    qunsetenv("WINEPREFIX");
    // Destroying the QTemporaryDir deletes the folder with its contents. The wizards are local to
    // the test functions, so they are gone by now.
    m_home.reset();
}

// Fills the project list directly and so skips the pages where a user would choose projects. The
// order of the lines matters: a file's projectIndex counts in this list. The tests read the
// results straight after the call, so the scan has to be finished when it returns.
std::unique_ptr<MigrationWizard> TestMigrationScan::scanWizard(const QStringList &projects)
{
    auto wizard = std::make_unique<MigrationWizard>(nullptr);
    for (const QString &line : projects) {
        const QStringList fields = QString(line).replace(QStringLiteral("<h>"), h()).split(QLatin1Char('|'));
        LegacyProjectEntry entry;
        entry.name = fields.at(0);
        entry.path = fields.at(1);
        entry.exists = true;
        // value() gives an empty string for a missing third field, so "P|<h>/p" is selected and
        // only an explicit "|0", as in "C|<h>/c|0", leaves a project out.
        entry.selected = fields.value(2) != QStringLiteral("0");
        wizard->projects.append(entry);
    }
    // The start page must be set before the wizard is started, as starting goes to whatever page
    // is set at that time.
    wizard->setStartId(MigrationWizard::ScanPreviewPageId);
    wizard->show();
    wizard->restart();
    return wizard;
}

// Presses Next and returns the text of the first message box that came up, or an empty string if
// there was none. Comparing with QString() therefore checks that no message appeared; whether the
// page changed needs a look at currentId().
QString TestMigrationScan::next(MigrationWizard *wizard)
{
    // Has to be ready before Next is pressed: a modal box runs its own event loop inside that
    // call, which would not return until the box is answered.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    wizard->next();
    return answerer.seen().isEmpty() ? QString() : answerer.seen().first();
}

QTreeWidget *TestMigrationScan::tree(MigrationWizard *wizard) const
{
    // The tree is found by its object name and belongs to the page, so callers must not delete it.
    return wizard->page(MigrationWizard::ScanPreviewPageId)->findChild<QTreeWidget *>(QStringLiteral("scanTree"));
}

QString TestMigrationScan::summary(MigrationWizard *wizard) const
{
    return wizard->page(MigrationWizard::ScanPreviewPageId)->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text();
}

QStringList TestMigrationScan::treeLines(MigrationWizard *wizard) const
{
    QStringList lines;
    QTreeWidget *t = tree(wizard);
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        lines += dump(t->topLevelItem(i), 0);
    return lines;
}

// Builds the whole summary label from its numbers. Unreadable files count only in the last one:
// one good file with 2 samples beside a broken one gives 1, 1, 1, 2, 1.
static QString summaryText(int projects, int pairs, int files, qint64 samples, int errors)
{
    return QStringLiteral("Projects: %1\n\nDevice/Channel pairs: %2\n\nMeasurement files: %3\n\nTotal samples: %4\n\n"
                          "Files with errors: %5")
        .arg(projects)
        .arg(pairs)
        .arg(files)
        .arg(samples)
        .arg(errors);
}

void TestMigrationScan::search_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("includeBackups");
    QTest::addColumn<QStringList>("found");

    // Of these nine files only a.zul and sub/B.ZUL are expected without backups, so the extension
    // matches in either case. Including backups adds the two below "backUP" and "Backup", at
    // whatever depth. The files pt1, P3x and t7, the text file and the one in the hidden folder
    // stay out both times.
    const QStringList tree{QStringLiteral("p/a.zul"),        QStringLiteral("p/sub/B.ZUL"),
                           QStringLiteral("p/pt1.zul"),      QStringLiteral("p/P3x.zul"),
                           QStringLiteral("p/t7.zul"),       QStringLiteral("p/notes.txt"),
                           QStringLiteral("p/.hidden/c.zul"), QStringLiteral("p/backUP/d.zul"),
                           QStringLiteral("p/x/Backup/y/e.zul")};
    QTest::newRow("without backups")
        << tree << QStringLiteral("p") << false << QStringList{QStringLiteral("p/a.zul"), QStringLiteral("p/sub/B.ZUL")};
    QTest::newRow("with backups") << tree << QStringLiteral("p") << true
                                  << QStringList{QStringLiteral("p/a.zul"), QStringLiteral("p/backUP/d.zul"),
                                                 QStringLiteral("p/sub/B.ZUL"), QStringLiteral("p/x/Backup/y/e.zul")};
    // The backup folder is an ancestor of the searched root, not below it, and still rules the
    // file out.
    QTest::newRow("backup above the root") << QStringList{QStringLiteral("BACKUP/p/a.zul")}
                                           << QStringLiteral("BACKUP/p") << false << QStringList{};
    QTest::newRow("missing root") << QStringList{} << QStringLiteral("gone") << false << QStringList{};
}

void TestMigrationScan::search()
{
    QFETCH(QStringList, files);
    QFETCH(QString, root);
    QFETCH(bool, includeBackups);
    QFETCH(QStringList, found);
    // Even notes.txt gets valid contents, so a file can be left out only for its name or folder,
    // not for what it holds.
    for (const QString &file : std::as_const(files))
        QVERIFY(writeZul(m_home->filePath(file), 1, 1, 1));
    // A link to a folder holding a file is not followed.
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("elsewhere/l.zul")), 1, 1, 1));
    // The link below needs an existing parent folder, and not each row has a file that would have
    // created it.
    QDir().mkpath(m_home->filePath(root));
    QVERIFY(QFile::link(m_home->filePath(QStringLiteral("elsewhere")), m_home->filePath(root + QStringLiteral("/link"))));

    QStringList got;
    // Paths are compared relative to the home folder, whose name differs on each run. If the link
    // were followed, an extra entry ending in link/l.zul would show up here.
    for (const QString &path : findZulFilesRecursive(m_home->filePath(root), includeBackups))
        got.append(QDir(h()).relativeFilePath(path));
    // The order in which the search returns files is not part of this check.
    got.sort();
    QCOMPARE(got, found);
}

// Files as "path|place|channel|samples" below <h>; expected tree lines and summary numbers.
void TestMigrationScan::preview_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("lines");
    // In the order of summaryText(): projects, device and channel pairs, readable files, samples,
    // files with errors.
    QTest::addColumn<QList<int>>("numbers");

    // b.zul and c.zul lie below both folders but belong to Inner alone, although Outer contains
    // them too. c.zul sits beside b.zul, with no row for the folder "deep". The same device and
    // channel count once per project, which makes 2 pairs, and the samples are 3 + 4 + 5 = 12.
    QTest::newRow("nested projects: innermost owns")
        << QStringList{QStringLiteral("Inner|<h>/outer/inner"), QStringLiteral("Outer|<h>/outer")}
        << QStringList{QStringLiteral("outer/a.zul|1|2|3"), QStringLiteral("outer/inner/b.zul|1|2|4"),
                       QStringLiteral("outer/inner/deep/c.zul|1|2|5")}
        << QStringList{QStringLiteral("Outer|||"),  QStringLiteral("  1 (Hall)|||"),
                       QStringLiteral("    Channel 2 (Pump)|||"), QStringLiteral("      a.zul|3|Valid|x"),
                       QStringLiteral("Inner|||"), QStringLiteral("  1 (Hall)|||"),
                       QStringLiteral("    Channel 2 (Pump)|||"), QStringLiteral("      b.zul|4|Valid|x"),
                       QStringLiteral("      c.zul|5|Valid|x")}
        << QList<int>{2, 2, 3, 12, 0};
    // "<h>//p/" is another spelling of the first folder, so paths must be compared in a normalised
    // form. The second entry then owns nothing, gets no row and is not counted: 1 project, not 2.
    QTest::newRow("one folder ticked twice: earlier owns")
        << QStringList{QStringLiteral("First|<h>/p"), QStringLiteral("Again|<h>//p/")}
        << QStringList{QStringLiteral("p/a.zul|1|1|2")}
        << QStringList{QStringLiteral("First|||"), QStringLiteral("  1 (Hall)|||"),
                       QStringLiteral("    Channel 1 (Pump)|||"), QStringLiteral("      a.zul|2|Valid|x")}
        << QList<int>{1, 1, 1, 2, 0};
    // Both files share one channel row and count as one pair, with 1 + 2 = 3 samples. pt9.zul and
    // the file in Backup add neither a row nor a number.
    QTest::newRow("one device and channel, two files")
        << QStringList{QStringLiteral("P|<h>/p")}
        << QStringList{QStringLiteral("p/a.zul|7|3|1"), QStringLiteral("p/b.ZUL|7|3|2"), QStringLiteral("p/pt9.zul|7|3|2"),
                       QStringLiteral("p/Backup/c.zul|7|3|2")}
        << QStringList{QStringLiteral("P|||"), QStringLiteral("  7 (Hall)|||"), QStringLiteral("    Channel 3 (Pump)|||"),
                       QStringLiteral("      a.zul|1|Valid|x"), QStringLiteral("      b.ZUL|2|Valid|x")}
        << QList<int>{1, 1, 2, 3, 0};
    // Device 5 with channel 1 is counted separately in A and in B, giving 2 pairs. C is not
    // selected, so its file is not listed.
    QTest::newRow("same device in two projects")
        << QStringList{QStringLiteral("A|<h>/a"), QStringLiteral("B|<h>/b"), QStringLiteral("C|<h>/c|0")}
        << QStringList{QStringLiteral("a/x.zul|5|1|1"), QStringLiteral("b/y.zul|5|1|1"), QStringLiteral("c/z.zul|5|1|1")}
        << QStringList{QStringLiteral("A|||"), QStringLiteral("  5 (Hall)|||"), QStringLiteral("    Channel 1 (Pump)|||"),
                       QStringLiteral("      x.zul|1|Valid|x"), QStringLiteral("B|||"), QStringLiteral("  5 (Hall)|||"),
                       QStringLiteral("    Channel 1 (Pump)|||"), QStringLiteral("      y.zul|1|Valid|x")}
        << QList<int>{2, 2, 2, 2, 0};
    // The project is selected, yet the first number is 0: only projects with files in the scan are
    // counted.
    QTest::newRow("nothing found") << QStringList{QStringLiteral("E|<h>/empty")} << QStringList{} << QStringList{}
                                   << QList<int>{0, 0, 0, 0, 0};
}

void TestMigrationScan::preview()
{
    QFETCH(QStringList, projects);
    QFETCH(QStringList, files);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, numbers);
    // Made for each row, so that the project of the last one points to an existing folder without
    // files.
    QDir().mkpath(m_home->filePath(QStringLiteral("empty")));
    for (const QString &file : std::as_const(files)) {
        const QStringList f = file.split(QLatin1Char('|'));
        QVERIFY(writeZul(m_home->filePath(f.at(0)), f.at(1).toUInt(), f.at(2).toUInt(), f.at(3).toInt()));
    }
    auto wizard = scanWizard(projects);
    QCOMPARE(wizard->currentId(), int(MigrationWizard::ScanPreviewPageId));
    QCOMPARE(treeLines(wizard.get()), lines);
    QCOMPARE(summary(wizard.get()), summaryText(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]));
    // The list holds unreadable files as well, so its size is the sum of the two file counts.
    QCOMPARE(wizard->scannedFiles.size(), numbers[2] + numbers[4]);
    for (const ScannedZulFile &file : std::as_const(wizard->scannedFiles)) {
        QVERIFY(file.parse.ok && file.selected);
        // The tree already shows the number of samples at this stage, but the samples themselves
        // have not been loaded.
        QVERIFY(!file.parse.samplesRead);
        QCOMPARE(file.size, QFileInfo(file.path).size());
        QCOMPARE(file.modified, QFileInfo(file.path).lastModified());
        // The index has to lead to a selected entry in the full project list, not just to one
        // within range.
        QVERIFY(file.projectIndex >= 0 && wizard->projects.at(file.projectIndex).selected);
    }
    // With nothing to migrate, Next shows a message and the wizard stays on the page.
    if (numbers[2] == 0) {
        QCOMPARE(next(wizard.get()), QStringLiteral("PyxWin III Migration\nNo valid measurement files were found."));
        QCOMPARE(wizard->currentId(), int(MigrationWizard::ScanPreviewPageId));
    }
}

void TestMigrationScan::unreadableFile()
{
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/good.zul")), 1, 1, 2));
    QVERIFY(writeBroken(m_home->filePath(QStringLiteral("p/zz.zul"))));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    const QString bad = m_home->filePath(QStringLiteral("p/zz.zul"));
    // good.zul comes before zz.zul, so the broken file has index 1. This is a reference into the
    // wizard's list and holds only as long as the list is not rebuilt.
    const ScannedZulFile &scanned = wizard->scannedFiles.at(1);
    QVERIFY(!scanned.parse.ok);
    QVERIFY(!scanned.parse.error.isEmpty());
    // The row hangs directly below the project, not below a device or channel, and shows the full
    // path instead of the file name. The field after the last bar is empty because the row has no
    // box.
    QCOMPARE(treeLines(wizard.get()).last(), QStringLiteral("  %1||Read error: %2|").arg(bad, scanned.parse.error));
    QTreeWidgetItem *row = tree(wizard.get())->topLevelItem(0)->child(1);
    QCOMPARE(row->foreground(2).color(), QColor(QStringLiteral("#b00020")));
    // An invalid value means that no box is drawn at all; Qt::Unchecked would draw an empty one.
    QVERIFY(!row->data(0, Qt::CheckStateRole).isValid());
    QCOMPARE(summary(wizard.get()), summaryText(1, 1, 1, 2, 1));
    // Only the unreadable file left ticked: refused.
    tree(wizard.get())->topLevelItem(0)->child(0)->child(0)->child(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(next(wizard.get()), QStringLiteral("PyxWin III Migration\nNo valid measurement files were found."));
}

// A long error is not cut without a trace: the row's tooltip holds it, and its column widens
// to it as far as the tree's width allows.
void TestMigrationScan::errorTextsShowInFull()
{
    const QString folder = m_home->filePath(QStringLiteral("p/a folder with a rather long name to make the path wide"));
    QVERIFY(writeZul(folder + QStringLiteral("/good.zul"), 1, 1, 2));
    QVERIFY(writeBroken(folder + QStringLiteral("/zz.zul")));
    auto wizard = scanWizard({QStringLiteral("P|") + folder});
    QTreeWidget *view = tree(wizard.get());
    QTreeWidgetItem *row = view->topLevelItem(0)->child(1);
    const QString error = QStringLiteral("Read error: ") + wizard->scannedFiles.at(1).parse.error;
    QCOMPARE(row->text(2), error);
    QCOMPARE(row->toolTip(2), error);
    QCOMPARE(row->toolTip(0), folder + QStringLiteral("/zz.zul"));
    // The column needs to be no wider than the visible area: a text of 700 pixels in a view of 500
    // asks for at least 500, a text of 200 for at least 200.
    const int wanted = qMin(view->fontMetrics().horizontalAdvance(error), view->viewport()->width());
    QVERIFY2(view->columnWidth(2) >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(view->columnWidth(2)).arg(wanted)));

    // In a narrow window the error column keeps the whole text; the view scrolls to its end.
    wizard->resize(360, wizard->height());
    view->resize(300, view->height());
    QCoreApplication::sendPostedEvents();
    // Resizing takes effect through later events, hence the waiting. This first condition makes
    // sure that the text no longer fits, since otherwise the width check after it would prove
    // nothing about a narrow view.
    QTRY_VERIFY(view->viewport()->width() < view->fontMetrics().horizontalAdvance(error));
    QTRY_VERIFY2(view->columnWidth(2) >= view->fontMetrics().horizontalAdvance(error),
                 qPrintable(QStringLiteral("%1 < %2").arg(view->columnWidth(2)).arg(view->fontMetrics().horizontalAdvance(error))));
}

void TestMigrationScan::tickedFilesAreHandedOn()
{
    // All three share device and channel, so they become siblings below a single channel row.
    for (const char *name : {"p/a.zul", "p/b.zul", "p/c.zul"})
        QVERIFY(writeZul(m_home->filePath(QString::fromLatin1(name)), 1, 1, 1));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    QTreeWidgetItem *channel = tree(wizard.get())->topLevelItem(0)->child(0)->child(0);
    QCOMPARE(channel->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each file row carries its index in scannedFiles, which ties a tick in the tree to the
        // right entry whatever the row shows.
        QCOMPARE(channel->child(i)->data(0, Qt::UserRole).toLongLong(), qint64(i));
        channel->child(i)->setCheckState(0, Qt::Unchecked);
    }
    // The refused step leaves the rows in place, so the channel pointer can be used again for the
    // next tick.
    QCOMPARE(next(wizard.get()), QStringLiteral("PyxWin III Migration\nNo valid measurement files were found."));
    channel->child(1)->setCheckState(0, Qt::Checked);
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->currentId(), int(MigrationWizard::OptionsPageId));
    QCOMPARE(wizard->scannedFiles.at(0).selected, false);
    QCOMPARE(wizard->scannedFiles.at(1).selected, true);
    QCOMPARE(wizard->scannedFiles.at(2).selected, false);
}

void TestMigrationScan::comingBackKeepsThePreview()
{
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/a.zul")), 1, 1, 1));
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/b.zul")), 1, 1, 1));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    tree(wizard.get())->topLevelItem(0)->child(0)->child(0)->child(0)->setCheckState(0, Qt::Unchecked);
    // Taken after the tick is removed, so the comparison at the end also covers the "-" of the
    // first file.
    const QStringList lines = treeLines(wizard.get());
    const QString text = summary(wizard.get());
    QCOMPARE(next(wizard.get()), QString());
    // Read again, the changed file would show as unreadable, the new one would be listed.
    QVERIFY(writeBroken(m_home->filePath(QStringLiteral("p/b.zul"))));
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/c.zul")), 1, 1, 1));
    wizard->back();
    QCOMPARE(wizard->currentId(), int(MigrationWizard::ScanPreviewPageId));
    // Going forward and back a second time checks that neither leaving nor entering the page
    // starts another scan.
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->currentId(), int(MigrationWizard::OptionsPageId));
    wizard->back();
    QCOMPARE(treeLines(wizard.get()), lines);
    QCOMPARE(summary(wizard.get()), text);
    QCOMPARE(wizard->scannedFiles.size(), 2);
    QVERIFY(wizard->scannedFiles.at(1).parse.ok);
}

void TestMigrationScan::changedProjectChoiceScansAgain()
{
    // Two source folders without a table, each a project of its own.
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("a/x.zul")), 1, 1, 1));
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("b/y.zul")), 2, 1, 1));
    auto wizard = std::make_unique<MigrationWizard>(nullptr);
    wizard->show();
    // The first Next leads from the opening page to the one where source folders are added.
    next(wizard.get());
    auto *source = wizard->currentPage();
    for (const char *folder : {"a", "b"}) {
        source->findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(m_home->filePath(QString::fromLatin1(folder)));
        source->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    }
    // One step to the project list, the next to the scan page; neither may bring up a message.
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->scannedFiles.size(), 2);
    QTreeWidgetItem *x = tree(wizard.get())->topLevelItem(0)->child(0)->child(0)->child(0);
    x->setCheckState(0, Qt::Unchecked);

    // Same choice again: the preview and its ticks stay.
    wizard->back();
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(tree(wizard.get())->topLevelItemCount(), 2);
    QCOMPARE(tree(wizard.get())->topLevelItem(0)->child(0)->child(0)->child(0)->checkState(0), Qt::Unchecked);

    // Another tick on the projects: scanned again.
    wizard->back();
    auto *projects = wizard->currentPage()->findChild<QTreeWidget *>(QStringLiteral("projectTree"));
    projects->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(treeLines(wizard.get()).first(), QStringLiteral("b|||"));
    QCOMPARE(tree(wizard.get())->topLevelItemCount(), 1);
    QCOMPARE(wizard->scannedFiles.size(), 1);
    // Still 1, although b is now the only project scanned: the index counts in the full list,
    // where the unticked project keeps its place.
    QCOMPARE(wizard->scannedFiles.first().projectIndex, 1);
}

void TestMigrationScan::destinationDefault_data()
{
    // An invalid value means that the setting is not written at all, which differs from one
    // holding only blanks. Both lead to the same default.
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unset") << QVariant() << QStringLiteral("<home>/Merovan");
    QTest::newRow("blank") << QVariant(QStringLiteral("   ")) << QStringLiteral("<home>/Merovan");
    QTest::newRow("surrounding blanks") << QVariant(QStringLiteral(" /x/y ")) << QStringLiteral("/x/y");
}

void TestMigrationScan::destinationDefault()
{
    QFETCH(QVariant, setting);
    QFETCH(QString, shown);
    if (setting.isValid())
        QSettings().setValue(QStringLiteral("paths/data"), setting);
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/a.zul")), 1, 1, 1));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    QCOMPARE(next(wizard.get()), QString());
    auto *edit = wizard->currentPage()->findChild<QLineEdit *>(QStringLiteral("destinationEdit"));
    QCOMPARE(edit->text(), QString(shown).replace(QStringLiteral("<home>"), QDir::homePath()));

    // Typed text is kept on the next entry, whatever the setting says now.
    edit->setText(QStringLiteral("  "));
    // A page that worked out its default again on entry would now show this path.
    QSettings().setValue(QStringLiteral("paths/data"), QStringLiteral("/changed"));
    wizard->back();
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(edit->text(), QStringLiteral("  "));
    // Blanks alone count as no destination.
    QCOMPARE(next(wizard.get()), QStringLiteral("PyxWin III Migration\nA destination directory must be specified."));
    QCOMPARE(wizard->currentId(), int(MigrationWizard::OptionsPageId));
    // The refused step must not have written the typed text to the setting.
    QVERIFY(QSettings().value(QStringLiteral("paths/data")) == QStringLiteral("/changed"));
}

void TestMigrationScan::destinationIsCleaned_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // The outer blanks go first. Then "//" becomes one slash, "." disappears, "x/.." cancels out
    // and the last slash is dropped, leaving /data/projects.
    QTest::newRow("separators") << QStringLiteral(" /data//projects/./x/../ ") << QStringLiteral("/data/projects");
    // On Unix a backslash is an ordinary character in a file name, so it must not be turned into a
    // slash.
    QTest::newRow("backslash kept") << QStringLiteral("/data/a\\b/") << QStringLiteral("/data/a\\b");
    // A relative path stays relative and is not joined to the current folder.
    QTest::newRow("relative") << QStringLiteral("out/") << QStringLiteral("out");
}

void TestMigrationScan::destinationIsCleaned()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/a.zul")), 1, 1, 1));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    next(wizard.get());
    wizard->currentPage()->findChild<QLineEdit *>(QStringLiteral("destinationEdit"))->setText(typed);
    // Next starts the run: with no file chosen it writes nothing below the destination.
    for (ScannedZulFile &file : wizard->scannedFiles)
        file.selected = false;
    // The flags can be cleared only after the scan page has been left, because leaving it sets
    // them from the ticks.
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->destinationPath, stored);
    QVERIFY(!QFileInfo::exists(stored));
}

void TestMigrationScan::optionsAreStored()
{
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/a.zul")), 1, 1, 1));
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    next(wizard.get());
    QWizardPage *page = wizard->currentPage();
    QCOMPARE(page->title(), QStringLiteral("Migration Options"));
    auto *colours = page->findChild<QCheckBox *>(QStringLiteral("importColorsBox"));
    auto *backups = page->findChild<QCheckBox *>(QStringLiteral("includeBackupsBox"));
    auto *replace = page->findChild<QAbstractButton *>(QStringLiteral("replaceRadio"));
    auto *skip = page->findChild<QAbstractButton *>(QStringLiteral("skipRadio"));
    // The defaults matter for the checks below: each option changed there has to start from the
    // opposite value to show that it was stored.
    QVERIFY(colours->isChecked() && !backups->isChecked() && skip->isChecked() && !replace->isChecked());
    QCOMPARE(colours->text(), QStringLiteral("Import channel color settings (pyxchannelcolors)"));
    QCOMPARE(backups->text(), QStringLiteral("Include Backup directories (pre-merge snapshots)"));
    QCOMPARE(skip->text(), QStringLiteral("Skip previously migrated files (recommended)"));
    QCOMPARE(replace->text(), QStringLiteral("Replace previously migrated files"));

    colours->setChecked(false);
    // The two buttons exclude each other, so choosing one must clear the other without touching
    // it.
    replace->click();
    QVERIFY(!skip->isChecked());
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(wizard->importColors, false);
    QCOMPARE(wizard->includeBackups, false);
    QCOMPARE(wizard->skipPreviouslyMigrated, false);
    // The destination was left alone, so the default is stored, built on the real home folder and
    // not the temporary one.
    QCOMPARE(wizard->destinationPath, QDir::homePath() + QStringLiteral("/Merovan"));
    QCOMPARE(wizard->scannedFiles.size(), 1);
}

void TestMigrationScan::backupFilesAreAdded()
{
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/a.zul")), 1, 1, 1));
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/Backup/b.zul")), 1, 1, 1));
    QVERIFY(writeBroken(m_home->filePath(QStringLiteral("p/BACKUP/old/c.zul"))));
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("q/backup/d.zul")), 1, 1, 1));
    // Q is not selected, so its backup file must not appear in any of the lists below.
    auto wizard = scanWizard({QStringLiteral("P|<h>/p"), QStringLiteral("Q|<h>/q|0")});
    QCOMPARE(wizard->scannedFiles.size(), 1);
    next(wizard.get());
    auto *backups = wizard->currentPage()->findChild<QCheckBox *>(QStringLiteral("includeBackupsBox"));
    backups->setChecked(true);

    // Gives the present list as "path|project|selected, readable": "|0|11" is a ticked, readable
    // file of project 0. The lambda reads the wizard at each call, so it can be used again after
    // each step.
    auto files = [&] {
        QStringList list;
        for (const ScannedZulFile &file : std::as_const(wizard->scannedFiles))
            list.append(QDir(h()).relativeFilePath(file.path) + QLatin1Char('|') + QString::number(file.projectIndex)
                        + QLatin1Char('|') + QString::number(file.selected) + QString::number(file.parse.ok));
        list.sort();
        return list;
    };
    // Readable backup files arrive selected, the broken one unselected. In the sorted order
    // capitals come before small letters, which puts BACKUP first and a.zul last.
    const QStringList added{QStringLiteral("p/BACKUP/old/c.zul|0|00"), QStringLiteral("p/Backup/b.zul|0|11"),
                            QStringLiteral("p/a.zul|0|11")};
    QCOMPARE(next(wizard.get()), QString());
    QVERIFY(wizard->includeBackups);
    QCOMPARE(files(), added);
    // The preview does not list them.
    QCOMPARE(tree(wizard.get())->topLevelItem(0)->child(0)->child(0)->childCount(), 1);

    // Again: nothing twice; cleared box: what was added stays.
    wizard->back();
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(files(), added);
    wizard->back();
    backups->setChecked(false);
    QCOMPARE(next(wizard.get()), QString());
    QCOMPARE(files(), added);

    // The scan page sets the ticks anew: the added files have no row there.
    wizard->back();
    wizard->back();
    QCOMPARE(next(wizard.get()), QString());
    backups->setChecked(true);
    QCOMPARE(next(wizard.get()), QString());
    // b.zul went from "11" to "01": it lost its selection when the scan page was left. Ticking the
    // box again does not restore it, since the file is already in the list.
    QCOMPARE(files(), (QStringList{QStringLiteral("p/BACKUP/old/c.zul|0|00"), QStringLiteral("p/Backup/b.zul|0|01"),
                                   QStringLiteral("p/a.zul|0|11")}));
}

// Place markers in a file name must survive the building of the label. With chained arg() calls, a
// name inserted too early would have its "%2" replaced by a later argument.
void TestMigrationScan::fileNamesWithPercentSigns()
{
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/%2 %3 x.zul")), 1, 1, 2));
    // The label is rewritten for each file while the scan runs; a timer fired by the scan's
    // own event processing reads it.
    QStringList seen;
    QTimer watch;
    // With interval 0 the timer fires whenever the event loop has nothing else to do. It must be
    // running before scanWizard() is called, as the scan takes place inside that call.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&seen] {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *w : widgets) {
            auto *label = qobject_cast<QLabel *>(w);
            // The prefix leaves out the final summary, which uses the same label, and a text is
            // stored once however often the timer fires.
            if (label && label->objectName() == QLatin1String("summaryLabel")
                && label->text().startsWith(QLatin1String("Scanning file")) && !seen.contains(label->text()))
                seen << label->text();
        }
    });
    watch.start();
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    watch.stop();
    QCOMPARE(seen, QStringList{QStringLiteral("Scanning file 1 of 1: %2 %3 x.zul")});
    QCOMPARE(summary(wizard.get()), summaryText(1, 1, 1, 2, 0));
}

// Names of files someone else made are never read as markup: not in the scan's label, not in
// the rows' tips.
void TestMigrationScan::markupInFileNamesIsShownAsWritten()
{
    // No slash in a file name: the markup has to do without closing tags.
    QVERIFY(writeZul(m_home->filePath(QStringLiteral("p/<b>x<img src=a>.zul")), 1, 1, 2));
    QVERIFY(writeBroken(m_home->filePath(QStringLiteral("p/<i>zz.zul"))));
    QStringList seen;
    QStringList asMarkup;
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *w : widgets) {
            auto *label = qobject_cast<QLabel *>(w);
            if (!label || label->objectName() != QLatin1String("summaryLabel")
                || !label->text().startsWith(QLatin1String("Scanning file")) || seen.contains(label->text()))
                continue;
            seen << label->text();
            // Judged while the label still shows the name; by the end of the scan the summary has
            // replaced it.
            if (!ShownAsWritten::label(label))
                asMarkup << label->text();
        }
    });
    watch.start();
    auto wizard = scanWizard({QStringLiteral("P|<h>/p")});
    watch.stop();
    // Either number is accepted, so the test does not depend on which file is scanned first.
    QVERIFY2(seen.contains(QStringLiteral("Scanning file 1 of 2: <b>x<img src=a>.zul"))
                 || seen.contains(QStringLiteral("Scanning file 2 of 2: <b>x<img src=a>.zul")),
             qPrintable(seen.join(QLatin1Char('|'))));
    QCOMPARE(asMarkup, QStringList());

    int markupRows = 0;
    QTreeWidget *view = tree(wizard.get());
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        for (int c = 0; c < view->columnCount(); ++c) {
            const QString text = (*it)->text(c);
            // A cell with markup counts once, even if it holds both tags.
            markupRows += text.contains(QLatin1String("<b>")) || text.contains(QLatin1String("<i>")) ? 1 : 0;
            // Holds for each column of each row, including those without markup: the tip must read
            // exactly like the cell.
            QCOMPARE(ShownAsWritten::toolTipReads((*it)->toolTip(c)), text);
        }
    }
    // Both files must have been met with their markup in the tree, or the loop would have passed
    // without testing any.
    QVERIFY(markupRows >= 2);
}

// The moc include has to follow because the Q_OBJECT class is defined in a source file and not in
// a header.
MEROVAN_TEST_MAIN(TestMigrationScan)
#include "tst_migrationscan.moc"
