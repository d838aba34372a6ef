/*
 * Drives the project management dialog as a user would: editing rows, adding, deleting and
 * searching, and closing it in three ways. Each test gets its own temporary folder, writes a
 * project list there and then builds the dialog, which loads the list while it is constructed.
 * Message boxes are answered by a ModalAnswerer that must have its answers before the step that
 * opens them, and that records the texts it saw. Results are read from the table, the modified
 * flag, the projectsSaved signal and the bytes of the file.
 */
#include "appfolders.h"
#include "modalanswerer.h"
#include "projectlist.h"
#include "projectmanagerdialog.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include "teststart.h"

// QDesktopServices calls a URL handler by the name of its slot, so this has to be a QObject with
// open() declared as a slot.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls.append(url); }

public:
    QList<QUrl> urls;
};

class TestProjectManagerDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndDefaultRow();
    void defaultRowRestoredAfterEdit();
    void newRowAndPathWidget();
    void returnInAFieldAddsNoRow();
    void deleteRows();
    void deleteDefaultRowRefused();
    void searchBoxes_data();
    void searchBoxes();
    void searchOpensFolder();
    void closeWithoutChangesAsksNothing();
    void closeAnswers_data();
    void closeAnswers();
    void yesWritesFileAndTreeReloads();
    void rowWithoutPathRefused();
    void failedSaveKeepsDialogOpen_data();
    void failedSaveKeepsDialogOpen();
    void unreadableFileLeavesTableEmpty();
    void defaultFileCannotBeCreated();
    void singleInstance();

private:
    void writeList(const QJsonArray &list);
    QByteArray fileBytes() const;
    static QJsonArray threeProjects();
    // How the user closes the window.
    enum class CloseWay { CloseButton, Escape, Reject };
    // Returns true if the dialog is gone afterwards. The answerer is passed in so that the caller
    // can look at the boxes it saw.
    bool closeAnswering(ProjectManagerDialog &dialog, const QStringList &answers, ModalAnswerer &answerer,
                        CloseWay way = CloseWay::CloseButton);

    QString m_previousDir;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProjectManagerDialog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

void TestProjectManagerDialog::init()
{
    m_previousDir = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + QStringLiteral("/xdg-data")));
}

// The order matters. The current directory is left first, then the rights a test may have taken
// away are restored, and work still in the global thread pool is waited for. Only then is the
// folder deleted, so nothing uses it any more and nothing in it is locked.
void TestProjectManagerDialog::cleanup()
{
    QDir::setCurrent(m_previousDir);
    QFile::setPermissions(AppFolders::dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QThreadPool::globalInstance()->waitForDone();
    m_dir.reset();
}

// Writes the JSON directly instead of through ProjectList, so a test can store entries exactly as
// given, such as a Default entry with a foreign path.
void TestProjectManagerDialog::writeList(const QJsonArray &list)
{
    AppFolders::ensureDataFolder();
    QFile f(projectsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(list).toJson());
}

QByteArray TestProjectManagerDialog::fileBytes() const
{
    QFile f(projectsFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives six entries, Default and P1 to P5, so table row n holds Pn: row 3 is P3 with the path
// /data/p3. The stored Default entry differs from the built-in one on purpose, to show which of
// the two the dialog uses.
QJsonArray TestProjectManagerDialog::threeProjects()
{
    QJsonArray list;
    list.append(QJsonObject{{"name", "Default"}, {"path", "/stored/elsewhere"}, {"comment", "stored"}});
    for (int i = 1; i <= 5; ++i)
        list.append(QJsonObject{{"name", QStringLiteral("P%1").arg(i)}, {"path", QStringLiteral("/data/p%1").arg(i)},
                                {"comment", QStringLiteral("c%1").arg(i)}});
    return list;
}

// The answers are queued before closing, because the question comes up inside the closing call
// itself. The dialog is shown first, since a dialog that was never visible would count as closed
// in the return value. All three ways are expected to lead to the same question.
bool TestProjectManagerDialog::closeAnswering(ProjectManagerDialog &dialog, const QStringList &answers,
                                              ModalAnswerer &answerer, CloseWay way)
{
    answerer.answerAll(answers);
    dialog.show();
    switch (way) {
    case CloseWay::CloseButton:
        dialog.close();
        break;
    case CloseWay::Escape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
    case CloseWay::Reject:
        dialog.reject();
        break;
    }
    return !dialog.isVisible();
}

void TestProjectManagerDialog::layoutAndDefaultRow()
{
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    QTableWidget *table = dialog.table();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Project management"));
    QCOMPARE(dialog.size(), QSize(850, 400));
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Project name"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Data path"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Comment"));
    QCOMPARE(table->columnWidth(0), 200);
    QCOMPARE(table->columnWidth(1), 400);
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(table->editTriggers(), QAbstractItemView::DoubleClicked);
    QStringList buttons;
    // The small path buttons in the rows are QToolButtons, so this search finds only the three
    // buttons of the dialog itself.
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        buttons << b->text();
    QCOMPARE(buttons, (QStringList{"New", "Search", "Delete"}));

    QCOMPARE(table->rowCount(), 6);
    // The stored Default entry is not shown: the built-in values are.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Default"));
    QCOMPARE(table->item(0, 1)->text(), QDir::homePath() + "/Merovan");
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("4711_Muster-Messort"));
    for (int c = 0; c < 3; ++c) {
        QVERIFY(!(table->item(0, c)->flags() & Qt::ItemIsEditable));
        QVERIFY(table->item(0, c)->flags() & Qt::ItemIsSelectable);
        QVERIFY(table->item(1, c)->flags() & Qt::ItemIsEditable);
    }
    QVERIFY(!table->cellWidget(0, 1));
    QWidget *pathWidget = table->cellWidget(3, 1);
    QVERIFY(pathWidget);
    QCOMPARE(pathWidget->findChild<QLineEdit *>()->text(), QStringLiteral("/data/p3"));
    QVERIFY(!pathWidget->findChild<QLineEdit *>()->hasFrame());
    QCOMPARE(pathWidget->findChild<QToolButton *>()->text(), QStringLiteral("..."));
    QCOMPARE(pathWidget->findChild<QToolButton *>()->width(), 26);
    QVERIFY(!dialog.isModified());
}

// The item flags only stop the user from editing; setText() gets past them. The dialog has to put
// the built-in values back and must not count this as a change. An edit in row 2 does count, which
// shows that the modified flag works.
void TestProjectManagerDialog::defaultRowRestoredAfterEdit()
{
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    dialog.table()->item(0, 0)->setText("Hacked");
    dialog.table()->item(0, 1)->setText("/tmp/elsewhere");
    QCOMPARE(dialog.table()->item(0, 0)->text(), QStringLiteral("Default"));
    QCOMPARE(dialog.table()->item(0, 1)->text(), QDir::homePath() + "/Merovan");
    QVERIFY(!(dialog.table()->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(!dialog.isModified());
    dialog.table()->item(2, 2)->setText("edited");
    QVERIFY(dialog.isModified());
}

void TestProjectManagerDialog::newRowAndPathWidget()
{
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    dialog.onNewClicked();
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), 7);
    QCOMPARE(table->item(6, 0)->text(), QStringLiteral("Project name"));
    QCOMPARE(table->item(6, 1)->text(), QString()); // no folder guessed for the user
    QCOMPARE(table->item(6, 2)->text(), QString());
    QCOMPARE(table->currentRow(), 6);
    QCOMPARE(table->currentColumn(), 0);
    QVERIFY(dialog.isModified());

    // Typing into the path's line edit updates the cell.
    ProjectManagerDialog fresh;
    // A second dialog is used because the first is already modified by the new row, so its flag
    // could not show the effect of typing.
    QLineEdit *edit = fresh.table()->cellWidget(2, 1)->findChild<QLineEdit *>();
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    // setText() emits textChanged but not textEdited, so the cell follows only if the dialog
    // listens for changes of both kinds, typed and set by code.
    edit->setText("/new/place");
    QCOMPARE(fresh.table()->item(2, 1)->text(), QStringLiteral("/new/place"));
    QVERIFY(fresh.isModified());
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Return in a line edit
// would then press one of them, for example New. The row count shows that this does not happen,
// and the loop checks each button.
void TestProjectManagerDialog::returnInAFieldAddsNoRow()
{
    // Return ends the typing; it presses none of the dialog's buttons.
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = dialog.table();
    const int rows = table->rowCount();
    QLineEdit *edit = table->cellWidget(2, 1)->findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, "/typed/place");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("/data/p2/typed/place"));
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->text()));
    QVERIFY(dialog.isVisible());
}

// Rows 5 and 2 are deleted together. Removing row 2 first would move P5 up to row 4, so the
// remaining names show whether the right rows went. The second half answers No and expects the
// four rows to stay.
void TestProjectManagerDialog::deleteRows()
{
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    QTableWidget *table = dialog.table();
    ModalAnswerer answerer;
    answerer.answer("Yes");
    // The selection model is used because selectRow() would replace the earlier selection instead
    // of adding to it.
    table->selectionModel()->select(table->model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog.onDeleteClicked();
    QCOMPARE(answerer.seen(), QStringList{"Delete Project\nAre you sure you want to delete the selected row(s)?"});
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r)
        names << table->item(r, 0)->text();
    QCOMPARE(names, (QStringList{"Default", "P1", "P3", "P4"}));
    QVERIFY(dialog.isModified());

    // No: nothing goes.
    answerer.answer("No");
    table->clearSelection();
    table->selectRow(1);
    dialog.onDeleteClicked();
    QCOMPARE(table->rowCount(), 4);
}

// One protected row in the selection blocks the whole deletion: P3 was selected too and still has
// to be there.
void TestProjectManagerDialog::deleteDefaultRowRefused()
{
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    QTableWidget *table = dialog.table();
    ModalAnswerer answerer;
    answerer.answer("OK");
    table->selectionModel()->select(table->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(table->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialog.onDeleteClicked();
    QCOMPARE(answerer.seen(), QStringList{"Cannot Delete\nThe default project path cannot be deleted."});
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(table->item(3, 0)->text(), QStringLiteral("P3"));
    QVERIFY(!dialog.isModified());
}

// A row of -1 leaves the table without a current row. A path of blanks counts as none, and the
// missing folder is reported without the blanks around it.
void TestProjectManagerDialog::searchBoxes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no current row") << -1 << "" << "Project management\nSelect a project row first.";
    QTest::newRow("no path") << 1 << "   " << "Project management\nThe selected project has no data path.";
    QTest::newRow("missing folder") << 1 << " /no/such/folder "
                                    << "Project management\nThe selected data path does not exist:\n/no/such/folder";
}

void TestProjectManagerDialog::searchBoxes()
{
    QFETCH(int, row);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    if (row >= 0) {
        dialog.table()->item(row, 1)->setText(path);
        dialog.table()->setCurrentCell(row, 0);
    }
    ModalAnswerer answerer;
    answerer.answer("OK");
    dialog.onSearchClicked();
    QCOMPARE(answerer.seen(), QStringList{expected});
}

void TestProjectManagerDialog::searchOpensFolder()
{
    QDir().mkpath("folder of p1");
    QJsonArray list = threeProjects();
    list.replace(1, QJsonObject{{"name", "P1"}, {"path", m_dir->path() + "/folder of p1"}, {"comment", ""}});
    writeList(list);
    UrlCatcher catcher;
    // Catches file URLs, so the test opens no file manager and can compare the URL. The folder
    // name has spaces in it, which the URL has to carry correctly.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    ProjectManagerDialog dialog;
    dialog.table()->setCurrentCell(1, 0);
    dialog.onSearchClicked();
    // The handler is removed before the comparison, because the catcher is a local object and a
    // failed QCOMPARE leaves the function at once.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_dir->path() + "/folder of p1")});
}

void TestProjectManagerDialog::closeWithoutChangesAsksNothing()
{
    writeList(threeProjects());
    const QByteArray before = fileBytes();
    ProjectManagerDialog dialog;
    ModalAnswerer answerer;
    QSignalSpy saved(&dialog, &ProjectManagerDialog::projectsSaved);
    QVERIFY(closeAnswering(dialog, {}, answerer));
    QVERIFY(answerer.seen().isEmpty());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(fileBytes(), before);
}

// Three ways of closing times three answers give nine rows. Yes saves and closes, No closes
// without saving, and Cancel does neither.
void TestProjectManagerDialog::closeAnswers_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("written");
    const QList<std::pair<const char *, CloseWay>> ways{
        {"close", CloseWay::CloseButton}, {"Escape", CloseWay::Escape}, {"reject", CloseWay::Reject}};
    for (const auto &[name, way] : ways) {
        QTest::addRow("%s, Yes", name) << int(way) << "Yes" << true << true;
        QTest::addRow("%s, No", name) << int(way) << "No" << true << false;
        QTest::addRow("%s, Cancel", name) << int(way) << "Cancel" << false << false;
    }
}

void TestProjectManagerDialog::closeAnswers()
{
    QFETCH(int, way);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(bool, written);
    writeList(threeProjects());
    const QByteArray before = fileBytes();
    ProjectManagerDialog dialog;
    dialog.table()->item(1, 2)->setText("changed comment");
    ModalAnswerer answerer;
    QSignalSpy saved(&dialog, &ProjectManagerDialog::projectsSaved);
    QCOMPARE(closeAnswering(dialog, {answer}, answerer, CloseWay(way)), closed);
    QCOMPARE(answerer.seen(), QStringList{"Save Changes\nDo you want to save your changes?"});
    QCOMPARE(saved.size(), written ? 1 : 0);
    QCOMPARE(fileBytes() != before, written);
    // The flag is cleared only by a save. After No the dialog is closed but still counts as
    // modified, just as after Cancel.
    QCOMPARE(dialog.isModified(), !written);
    if (!closed)
        QVERIFY(dialog.isVisible());
}

void TestProjectManagerDialog::yesWritesFileAndTreeReloads()
{
    QDir().mkpath("proj a/Channel 1 (A)");
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    ProjectTreeManager manager;
    QTreeView view;
    // Queued, so that the reload runs from the event loop after the dialog has finished closing,
    // and not in the middle of its save. The manager is the context object.
    connect(&dialog, &ProjectManagerDialog::projectsSaved, &manager,
            [&manager, &view]() {
                ProjectTreeViewController::bindView(&view, &manager);
                manager.loadProjectsToTree();
            }, Qt::QueuedConnection);
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);

    // Keeps rows 0 and 1, so the row added by the next call gets index 2.
    dialog.table()->setRowCount(2); // drop P2..P5
    dialog.onNewClicked();
    dialog.table()->item(2, 0)->setText("  Spaced name");
    dialog.table()->cellWidget(2, 1)->findChild<QLineEdit *>()->setText(m_dir->path() + "/proj a");
    dialog.table()->item(2, 2)->setText("third");
    ModalAnswerer answerer;
    QVERIFY(closeAnswering(dialog, {"Yes"}, answerer));

    // Row 0 is saved with the built-in values, not with the stored entry that writeList() put
    // there. The leading blanks in the new name are kept.
    const QByteArray expected = QJsonDocument(QJsonArray{
        defaultProjectsArray().at(0),
        QJsonObject{{"name", "P1"}, {"path", "/data/p1"}, {"comment", "c1"}},
        QJsonObject{{"name", "  Spaced name"}, {"path", m_dir->path() + "/proj a"}, {"comment", "third"}}})
                                    .toJson(QJsonDocument::Indented);
    QCOMPARE(fileBytes(), expected);
    QVERIFY(fileBytes().startsWith("[\n    {\n        \"comment\": \"4711_Muster-Messort\",\n"));

    // The reload is queued: it runs after the close has completed.
    QVERIFY(finished.wait(10000));
    QStandardItemModel *model = manager.model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->item(2)->text(), QStringLiteral("  Spaced name"));
    QTRY_COMPARE(model->item(2)->rowCount(), 1);
    QCOMPARE(model->item(2)->child(0)->text(), QStringLiteral("Channel 1 (A)"));
}

// Yes leads to a second box that names the row at fault, hence the two answers. Nothing is
// written, the dialog stays open with its changes, and the row without a path becomes the current
// one, so the user is taken to it.
void TestProjectManagerDialog::rowWithoutPathRefused()
{
    writeList(threeProjects());
    const QByteArray before = fileBytes();
    ProjectManagerDialog dialog;
    dialog.onNewClicked(); // "Project name" without a path
    ModalAnswerer answerer;
    QSignalSpy saved(&dialog, &ProjectManagerDialog::projectsSaved);
    QVERIFY(!closeAnswering(dialog, {"Yes", "OK"}, answerer));
    QCOMPARE(answerer.seen().size(), 2);
    QVERIFY(answerer.seen().at(1).contains("\"Project name\" has no data path"));
    QCOMPARE(saved.size(), 0);
    QCOMPARE(fileBytes(), before);
    QVERIFY(dialog.isModified());
    QCOMPARE(dialog.table()->rowCount(), 7);
    QCOMPARE(dialog.table()->currentRow(), 6);
}

void TestProjectManagerDialog::failedSaveKeepsDialogOpen_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("file replaced by a folder") << false;
}

void TestProjectManagerDialog::failedSaveKeepsDialogOpen()
{
    QFETCH(bool, readOnlyFolder);
    writeList(threeProjects());
    ProjectManagerDialog dialog;
    dialog.table()->item(1, 0)->setText("Renamed");
    if (readOnlyFolder) {
        // Taking away the write right makes the save fail for an ordinary user. No restoring is
        // needed before the skip, because cleanup() does it.
        QFile::setPermissions(AppFolders::dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFileInfo(AppFolders::dataFolder()).isWritable())
            QSKIP("folder permissions do not apply to this user");
    } else {
        QVERIFY(QFile::remove(projectsFilePath()));
        QVERIFY(QDir().mkpath(projectsFilePath()));
    }
    ModalAnswerer answerer;
    QSignalSpy saved(&dialog, &ProjectManagerDialog::projectsSaved);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot save the project list"));
    QVERIFY(!closeAnswering(dialog, {"Yes", "OK"}, answerer));
    // value(1) gives an empty string when there was only one box, so the check fails cleanly
    // instead of reading past the end of the list.
    QCOMPARE(answerer.seen().value(1), QStringLiteral("Error\nCould not save projects to file."));
    QCOMPARE(saved.size(), 0);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.isModified());
    QCOMPARE(dialog.table()->item(1, 0)->text(), QStringLiteral("Renamed"));
}

// A folder in place of the file exists but cannot be opened for reading. The answer has to be
// queued before the dialog is built, because the constructor shows the error. New on the empty
// table then adds the Default row first, so row 0 stays reserved for it.
void TestProjectManagerDialog::unreadableFileLeavesTableEmpty()
{
    QVERIFY(QDir().mkpath(projectsFilePath())); // exists, cannot be read as a file
    ModalAnswerer answerer;
    answerer.answer("OK");
    ProjectManagerDialog dialog;
    QCOMPARE(answerer.seen(), QStringList{"Error\nCould not load projects from file."});
    QCOMPARE(dialog.table()->rowCount(), 0);
    dialog.onNewClicked();
    QCOMPARE(dialog.table()->rowCount(), 1);
    QCOMPARE(dialog.table()->item(0, 0)->text(), QStringLiteral("Default"));
    QVERIFY(!dialog.table()->cellWidget(0, 1));
}

// A plain file takes the place of the data folder, so the folder cannot be made and the default
// list cannot be written. Its parent has to exist first, or the blocker could not be created. The
// dialog still shows the Default row, unmodified.
void TestProjectManagerDialog::defaultFileCannotBeCreated()
{
    QVERIFY(QDir().mkpath(QFileInfo(AppFolders::dataFolder()).absolutePath()));
    QFile blocker(AppFolders::dataFolder()); // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModalAnswerer answerer;
    answerer.answer("OK");
    ProjectManagerDialog dialog;
    QCOMPARE(answerer.seen(), QStringList{"Error\nCould not create default projects file."});
    QCOMPARE(dialog.table()->rowCount(), 1);
    QCOMPARE(dialog.table()->item(0, 0)->text(), QStringLiteral("Default"));
    QVERIFY(!dialog.isModified());
}

// The shared dialog must survive being closed, since instance() hands out the same pointer again;
// with WA_DeleteOnClose that pointer would dangle.
void TestProjectManagerDialog::singleInstance()
{
    writeList(threeProjects());
    ProjectManagerDialog *first = ProjectManagerDialog::instance();
    QCOMPARE(ProjectManagerDialog::instance(), first);
    QVERIFY(!first->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!first->parent());
    first->show();
    first->close();
    QCOMPARE(ProjectManagerDialog::instance(), first);

    // reload() shows what the file holds now.
    QJsonArray list = threeProjects();
    list.removeLast();
    writeList(list);
    // Leaves an unsaved edit in place, so that reload() has something to discard. The shortened
    // file has five entries, and P1 is back afterwards.
    first->table()->item(1, 0)->setText("unsaved");
    first->reload();
    QCOMPARE(first->table()->rowCount(), 5);
    QCOMPARE(first->table()->item(1, 0)->text(), QStringLiteral("P1"));
    QVERIFY(!first->isModified());
}

MEROVAN_TEST_MAIN(TestProjectManagerDialog)
#include "tst_projectmanagerdialog.moc"
