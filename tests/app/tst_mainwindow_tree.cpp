/*
 * Drives a real main window over two projects written to disk and checks how tree checks, menus,
 * dialogs and reloads change its actions, parameter table, plot and notice. init() writes the
 * files and keeps their paths; makeLoadedWindow() opens the window and sets m_window, through
 * which the helpers find items and actions, so they need a window first. A reload builds new
 * items, so tests look items up again by path afterwards. Popup menus and modal boxes block their
 * caller in an event loop of their own, so the objects that answer them are created before the
 * call that opens them.
 */
#include "colorindicatordelegate.h"
#include "languagechoice.h"
#include "localizationmanager.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementtable.h"
#include "measurementtableconfig.h"
#include "modalanswerer.h"
#include "operationgate.h"
#include "parametersdisplaydialog.h"
#include "switchbutton.h"
#include "plotview.h"
#include "projectfixture.h"
#include "projectmanagerdialog.h"
#include "projectpaths.h"
#include "projecttreecheckreactions.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "updater.h"
#include "updatercontroller.h"
#include "updatersettings.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <qcustomplot.h>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include "teststart.h"

namespace {

// One menu entry as it was shown. A separator is stored with the text "|", so a whole menu can be
// compared as one list of texts.
struct MenuEntry
{
    QString text;
    bool enabled = false;
};

// Runs while the next popup menu is open: records its entries, then triggers the entry with
// the given text or closes the menu when the text is empty.
class MenuPicker : public QObject
{
public:
    // The caller is blocked while the menu is open, but timers still fire in the menu's event
    // loop. Polling every 10 ms therefore finds the menu without help from the code under test.
    explicit MenuPicker(const QString &choice)
        : m_choice(choice)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    // Complete once the call that opened the menu has returned.
    QList<MenuEntry> entries;
    // Tells the test that a menu was really shown, and makes the picker good for one menu only:
    // poll() ignores later ones.
    bool seen = false;

private:
    void poll()
    {
        // Null as long as no popup is open, and also for a popup that is no menu, such as a combo
        // box list. Polling then goes on.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (seen || !menu)
            return;
        seen = true;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries.append({action->isSeparator() ? QStringLiteral("|") : action->text(), action->isEnabled()});
            // A text that matches no entry leaves chosen null, and the menu is closed as if no
            // choice had been given. Tests therefore have to check the effect of the choice too.
            if (!m_choice.isEmpty() && action->text() == m_choice)
                chosen = action;
        }
        // Posted to the next pass of the event loop, with the menu as context: if the menu is gone
        // by then, nothing runs. A real click both triggers the entry and closes the menu, whereas
        // triggering the action directly would leave the menu open and the caller blocked.
        QTimer::singleShot(0, menu, [menu, chosen] {
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
    }
    QString m_choice;
    QTimer m_timer;
};

} // namespace

// The main window's wiring of the project tree: load, reactions to checks, context menu,
// the project list's save, the interrupted-operation notice and the option dialogs.
class TestMainWindowTree : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadOpensOnlyTheCheckedProject();
    void longNamesScroll();
    void channelChecksReachTheReactions();
    void channelChecksFillTheParameterTable();
    void fileChecksNarrowChannelsAndStartOneRebuild();
    void secondChannelUnchecksTheFiles();
    void projectSwitchCollapsesTheOthers();
    void expansionShowsInTheNotice();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void contextMenuDeletesMarkedFile();
    void deletionKeepsTheSwitchedProject_data();
    void deletionKeepsTheSwitchedProject();
    void rebuildArmedBeforeADeletionReadsNothingDeleted_data();
    void rebuildArmedBeforeADeletionReadsNothingDeleted();
    void contextMenuChangesFolderColour();
    void projectActionOpensManagerAndSaveReloadsTree();
    void reloadRequestedDuringAnOperationRunsOnceAfterIt();
    void reloadThatDropsTheChecksClearsPlotAndTable();
    void closingTheWindowClosesTheProjectManager();
    void interruptedOperationNoticeAfterStart();
    void updateCheckShowsInTheNotice();
    void firstCompleteScanStartsOneBackgroundCheck();
    void settingsActionOpensDialog();
    void displayConfigurationReordersAndHidesRows();
    void languageSwitchKeepsTheCheckedChannel();
    void sameLanguageShowsNothing();

private:
    // The caller owns the window. The helpers below reach it through m_window, so the result has
    // to be kept alive while they are used.
    std::unique_ptr<MainWindow> makeLoadedWindow();
    QStandardItem *itemAt(const QString &path) const;
    QStandardItem *binItem(const QString &path) const;
    // A QVERIFY in a helper leaves only the helper. With a null item the failure is recorded here,
    // but the calling test goes on to its next line.
    void check(QStandardItem *item, bool checked = true);
    QPoint pointOf(QStandardItem *item) const;
    QAction *action(const char *name) const;

    MainWindowFixture m_fixture;
    QString m_alpha;
    QString m_beta;
    QString m_ch1;
    QString m_ch2;
    // The earlier file comes first, the one from the next day last.
    QStringList m_ch1Bins;
    QString m_ch2Bin;
    // Not owned. It points to the window held by the running test, which is already destroyed when
    // cleanup() clears the pointer.
    MainWindow *m_window = nullptr;
};

void TestMainWindowTree::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowTree::init()
{
    // Alpha is the project checked at start, and Beta is the one tests switch to.
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    m_alpha = m_fixture.project(0);
    m_beta = m_fixture.project(1);
    m_ch1 = m_alpha + QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
    m_ch2 = m_alpha + QStringLiteral("/1 (Hall)/Channel 2 (Tank)");
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    // Channel 1 has two files and channel 2 one. The counts expected in the tests come from here.
    m_ch1Bins = {ProjectFixture::writeMeasurement(m_ch1, t0, 50, QStringLiteral("Hall"), QStringLiteral("Pump")),
                 ProjectFixture::writeMeasurement(m_ch1, t0.addDays(1), 60, QStringLiteral("Hall"),
                                                  QStringLiteral("Pump"))};
    m_ch2Bin = ProjectFixture::writeMeasurement(m_ch2, t0, 40, QStringLiteral("Hall"), QStringLiteral("Tank"));
    // A second device in Alpha and one channel in Beta. Their paths are not kept; tests that need
    // them build them again.
    ProjectFixture::writeMeasurement(m_alpha + QStringLiteral("/2 (Yard)/Channel 1 (Flow)"), t0, 30,
                                     QStringLiteral("Yard"), QStringLiteral("Flow"));
    ProjectFixture::writeMeasurement(m_beta + QStringLiteral("/7 (Roof)/Channel 1 (Wind)"), t0, 30,
                                     QStringLiteral("Roof"), QStringLiteral("Wind"));
}

void TestMainWindowTree::cleanup()
{
    m_window = nullptr;
    // The language applies to the whole application and outlives the window. Without this, the
    // tests after a switch to German would compare English texts with German ones.
    LocalizationManager::applyLanguage(qApp, QStringLiteral("en"));
    m_fixture.tearDown();
}

std::unique_ptr<MainWindow> TestMainWindowTree::makeLoadedWindow()
{
    MainWindowFixture::WindowOptions options;
    options.size = QSize(1200, 800);
    // The stock condition for a loaded project is turned off, since the ready function below
    // decides when the window can be used.
    options.checkedProjectLoaded = false;
    options.projectExpanded = true;
    // A channel folder can be in the tree before its files are, so both are waited for. Nothing is
    // said about the other channels or about Beta: tests that need those items wait for them
    // themselves.
    options.ready = [this](MainWindow &window) {
        return window.findItemByFolderPath(m_ch1) && MainWindowFixture::binItem(window, m_ch1Bins.first());
    };
    auto window = MainWindowFixture::openWindow(options);
    // Null when no window could be opened. Tests check the returned pointer before they use a
    // helper.
    m_window = window.get();
    return window;
}

QStandardItem *TestMainWindowTree::itemAt(const QString &path) const
{
    return m_window->findItemByFolderPath(path);
}

QStandardItem *TestMainWindowTree::binItem(const QString &path) const
{
    return MainWindowFixture::binItem(*m_window, path);
}

void TestMainWindowTree::check(QStandardItem *item, bool checked)
{
    QVERIFY(item);
    // As a click does: through the model, so the check rules and the reactions run.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Gives the centre of the row in viewport coordinates, as the context menu expects them. A row
// below a collapsed parent has no rectangle, so all parents are expanded first, and then the row
// is scrolled into view. The item must not be null.
QPoint TestMainWindowTree::pointOf(QStandardItem *item) const
{
    auto *view = m_window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    for (QStandardItem *up = item->parent(); up; up = up->parent())
        view->expand(up->index());
    view->scrollTo(item->index());
    return view->visualRect(item->index()).center();
}

QAction *TestMainWindowTree::action(const char *name) const
{
    // Null for a name that does not exist, so a renamed action crashes the test instead of passing
    // it.
    return m_window->findChild<QAction *>(QLatin1String(name));
}

void TestMainWindowTree::loadOpensOnlyTheCheckedProject()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    QVERIFY(qobject_cast<ColorIndicatorDelegate *>(view->itemDelegate()));
    QVERIFY(!QIcon(QStringLiteral(":/icon/folder.png")).isNull());
    QVERIFY(!QIcon(QStringLiteral(":/icon/folder_open.png")).isNull());

    QCOMPARE(window->projectTreeManager()->getCheckedProjectPath(), ProjectPaths::folderKey(m_alpha));
    QStandardItem *alpha = itemAt(m_alpha);
    QStandardItem *beta = itemAt(m_beta);
    QVERIFY(alpha && beta);
    QVERIFY(view->isExpanded(alpha->index()));
    // The project is opened down to its channels, not just at the top.
    QVERIFY(view->isExpanded(itemAt(m_ch1)->index()));
    QVERIFY(!view->isExpanded(beta->index()));
    // A path deep inside a project leads back to the key of that project.
    QCOMPARE(window->projectRootForPath(m_ch2Bin), ProjectPaths::folderKey(m_alpha));
    QVERIFY(window->isProjectTreeChannelItem(itemAt(m_ch1)));
    // The device folder lies one level above the channels and must not count as one.
    QVERIFY(!window->isProjectTreeChannelItem(itemAt(m_alpha + QStringLiteral("/1 (Hall)"))));
    // Nothing checked: the single-channel actions are off.
    QVERIFY(!action("actionTransmit_parameters")->isEnabled());
}

// A name wider than the tree is not cut: the column takes its width and the tree scrolls.
void TestMainWindowTree::longNamesScroll()
{
    const QString channel = QStringLiteral("MWMWMWMWMWMWMWMWMWMWMWMWMWMW");
    const QString name = QStringLiteral("Channel 3 (%1)").arg(channel);
    // Written before the window opens, so that the first scan already finds it.
    ProjectFixture::writeMeasurement(m_alpha + QStringLiteral("/1 (Hall)/") + name,
                                     QDateTime(QDate(2024, 3, 4), QTime(10, 0, 0)), 20, QStringLiteral("Hall"), channel);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    // Loading only waited for channel 1, so this channel may arrive later.
    QTRY_VERIFY_WITH_TIMEOUT(itemAt(m_alpha + QStringLiteral("/1 (Hall)/") + name), 20000);
    QStandardItem *item = itemAt(m_alpha + QStringLiteral("/1 (Hall)/") + name);
    // The row has to be visible for its width to count towards the column.
    view->expand(item->parent()->index());
    // The name alone is wider than the tree.
    QVERIFY(view->fontMetrics().horizontalAdvance(item->text()) > view->viewport()->width());
    // More than the text width alone, because indentation, check box and icon take room too. The
    // column may be resized a little later, hence the wait.
    QTRY_VERIFY(view->header()->sectionSize(0) > view->fontMetrics().horizontalAdvance(item->text()));
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
}

// Walks through one, two and no checked channels. The single-channel actions may be on only in the
// first case. The reactions run inside setCheckState(), so nothing has to be waited for.
void TestMainWindowTree::channelChecksReachTheReactions()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    check(itemAt(m_ch1));
    QCOMPARE(window->checkedChannelFolders(), QStringList{ProjectPaths::folderKey(m_ch1)});
    QCOMPARE(window->getSingleCheckedChannelFolder(), ProjectPaths::folderKey(m_ch1));
    // The name is passed as the failure message, to tell which of the five actions was off.
    for (const char *name : {"actionTransmit_parameters", "actionReceive_measurement_data_current_channel",
                             "actionZero_point_setting", "actionReference_comparison",
                             "actionDelete_alarm_Low_High_delete"})
        QVERIFY2(action(name)->isEnabled(), name);
    // Marked files: every file on disk in the checked channel.
    QCOMPARE(window->markedMeasurementBinPaths().size(), 2);

    check(itemAt(m_ch2));
    QCOMPARE(window->checkedChannelCount(), 2);
    // With two channels there is no single one, and the answer is empty rather than the first of
    // them.
    QVERIFY(window->getSingleCheckedChannelFolder().isEmpty());
    QVERIFY(!action("actionTransmit_parameters")->isEnabled());

    check(itemAt(m_ch1), false);
    check(itemAt(m_ch2), false);
    QCOMPARE(window->checkedChannelCount(), 0);
    QVERIFY(!action("actionZero_point_setting")->isEnabled());
}

void TestMainWindowTree::channelChecksFillTheParameterTable()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *panel = window->findChild<QWidget *>(QStringLiteral("parametersPanel"));
    auto *table = window->findChild<QTableView *>(QStringLiteral("measurementsTableView"));
    QStandardItemModel *model = window->measurementTable()->model();
    // Rows can be reordered, so a cell is addressed by its parameter id and never by a fixed row.
    // The id must belong to a row of the table.
    const auto cellText = [&](int id, int column) {
        return model->item(window->measurementTable()->visualRowForParameter(id), column)->text();
    };

    check(itemAt(m_ch1));
    QVERIFY(panel->isVisible());
    // Column 0 holds the captions and each checked channel adds one: two columns for one channel,
    // three for two.
    QCOMPARE(model->columnCount(), 2);
    // The folder key is lower case; the title keeps the folder's own spelling.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Channel 1 (Pump)"));
    QCOMPARE(cellText(3, 1), QStringLiteral("Pump"));
    // Values can be edited only while one channel is shown. The second channel below takes away
    // the edit trigger and also the widget in the row of parameter 18.
    QCOMPARE(table->editTriggers(), QAbstractItemView::DoubleClicked);
    QVERIFY(table->indexWidget(model->index(window->measurementTable()->visualRowForParameter(18), 1)));

    check(itemAt(m_ch2));
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Channel 2 (Tank)"));
    QCOMPARE(cellText(3, 2), QStringLiteral("Tank"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!table->indexWidget(model->index(window->measurementTable()->visualRowForParameter(18), 1)));

    check(itemAt(m_ch1), false);
    check(itemAt(m_ch2), false);
    // With no channel left the panel is hidden, and only the caption column remains.
    QVERIFY(panel->isHidden());
    QCOMPARE(model->columnCount(), 1);
}

// Follows the rule that ties files to channels: with one file checked, only its own channel may
// stay checked, and with two files none may. Each file check leaves the same rebuild timer
// running.
void TestMainWindowTree::fileChecksNarrowChannelsAndStartOneRebuild()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QTimer *rebuild = window->checkReactions()->plotRebuildTimer();
    QVERIFY(!rebuild->isActive());

    check(itemAt(m_ch1));
    check(itemAt(m_ch2));
    QCOMPARE(window->checkedChannelCount(), 2);
    // A file of channel 1: only that channel stays checked.
    check(binItem(m_ch1Bins.first()));
    QCOMPARE(window->checkedChannelFolders(), QStringList{ProjectPaths::folderKey(m_ch1)});
    QVERIFY(rebuild->isActive());
    // The rebuild waits 150 ms after a check, so several checks in a row can end in one rebuild.
    QCOMPARE(rebuild->interval(), 150);
    QVERIFY(action("actionTransmit_parameters")->isEnabled());

    // A second file: no channel stays checked.
    check(binItem(m_ch1Bins.last()));
    // Both files lie in channel 1, yet even that channel is unchecked: the number of files
    // decides, not where they lie.
    QCOMPARE(window->checkedChannelCount(), 0);
    QCOMPARE(window->checkedBinPaths().size(), 2);
    QVERIFY(rebuild->isActive());
    QVERIFY(!action("actionTransmit_parameters")->isEnabled());
}

void TestMainWindowTree::secondChannelUnchecksTheFiles()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    check(binItem(m_ch1Bins.first()));
    // This order matters: a channel checked after its own file keeps the file, while another
    // channel checked after that drops it.
    check(itemAt(m_ch1));
    // The file of the checked channel stays.
    QCOMPARE(window->checkedBinPaths().size(), 1);
    check(itemAt(m_ch2));
    QVERIFY(window->checkedBinPaths().isEmpty());
    QCOMPARE(binItem(m_ch1Bins.first())->checkState(), Qt::Unchecked);
    // The plot is cleared; the table shows both channels.
    QVERIFY(window->findChild<QFrame *>(QStringLiteral("parametersPanel"))->isVisible());
    // The caption column and one for each of the two channels.
    QCOMPARE(window->measurementTable()->model()->columnCount(), 3);
}

void TestMainWindowTree::projectSwitchCollapsesTheOthers()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    check(itemAt(m_ch1));
    // Only one project can be checked at a time. Checking Beta unchecks Alpha together with its
    // channel, which in turn switches the single-channel actions off.
    check(itemAt(m_beta));
    QCOMPARE(window->projectTreeManager()->getCheckedProjectPath(), ProjectPaths::folderKey(m_beta));
    QCOMPARE(window->checkedChannelCount(), 0);
    QVERIFY(!view->isExpanded(itemAt(m_alpha)->index()));
    // Collapsing is immediate, but the new project is expanded in slices from the event loop, so
    // this has to be waited for.
    QTRY_VERIFY(view->isExpanded(itemAt(m_beta)->index()));
    QVERIFY(!action("actionTransmit_parameters")->isEnabled());
}

void TestMainWindowTree::expansionShowsInTheNotice()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *toast = window->statusBar()->findChild<QWidget *>(QStringLiteral("scanToast"));
    auto *label = toast->findChild<QLabel *>();
    ProjectTreeViewController *view = window->treeViewController();
    // Switching to Beta first collapses Alpha, so that checking Alpha later really has something
    // to expand. The wait keeps this first expansion out of the recorded texts.
    check(itemAt(m_beta));
    QTRY_VERIFY(!view->isExpandingProject() && toast->isHidden());

    // One item per slice and no delay before the notice, so that a small project shows it.
    view->setSliceBudgetMs(-1);
    view->setNoticeDelayMs(0);
    QStringList texts;
    bool finished = false;
    // Runs after every slice. The text counts only while the notice is visible, since a hidden
    // label may still hold an older one. The slice in which processed reaches total is the last.
    connect(view, &ProjectTreeViewController::expansionSliceDone, this, [&](int processed, int total) {
        if (!toast->isHidden())
            texts << label->text();
        finished = processed == total;
    });
    check(itemAt(m_alpha));
    QTRY_VERIFY(finished);
    QVERIFY(!view->isExpandingProject());
    // On failure the message lists the texts that were seen.
    QVERIFY2(texts.contains(QStringLiteral("Expanding project Alpha...")), qPrintable(texts.join(QLatin1Char(','))));
    QVERIFY(toast->isHidden());
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    QVERIFY(tree->isExpanded(itemAt(m_ch2)->index()));
    QVERIFY(!tree->isExpanded(itemAt(m_beta)->index()));
}

// "Change color..." belongs to files only. "Delete marked measurement" is always listed but
// enabled only when something is marked.
void TestMainWindowTree::contextMenuEntries_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("markedEnabled");
    const QStringList withColour{QStringLiteral("Change color..."), QStringLiteral("Delete marked measurement"),
                                 QStringLiteral("|"), QStringLiteral("Delete all measurement")};
    // The same list without its first entry, the colour one.
    const QStringList withoutColour = withColour.mid(1);
    QTest::newRow("file, nothing marked") << QStringLiteral("bin") << false << withColour << false;
    QTest::newRow("file, a file marked") << QStringLiteral("bin") << true << withColour << true;
    QTest::newRow("channel folder") << QStringLiteral("channel") << true << withoutColour << true;
    QTest::newRow("project") << QStringLiteral("project") << false << withoutColour << false;
}

void TestMainWindowTree::contextMenuEntries()
{
    QFETCH(QString, target);
    QFETCH(bool, marked);
    QFETCH(QStringList, texts);
    QFETCH(bool, markedEnabled);

    auto window = makeLoadedWindow();
    QVERIFY(window);
    // The marked file lies in channel 2 while the menu opens elsewhere, so the enabled state must
    // follow the marks and not the row that was clicked.
    if (marked)
        check(binItem(m_ch2Bin));
    QStandardItem *item = target == QLatin1String("bin") ? binItem(m_ch1Bins.first())
                          : target == QLatin1String("channel") ? itemAt(m_ch1)
                                                                : itemAt(m_alpha);
    // Taken after the check, since a check may change what is expanded or scrolled.
    const QPoint pos = pointOf(item);
    auto *view = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));

    // An empty choice: the picker records the entries and closes the menu.
    MenuPicker picker{QString()};
    // Goes through the window's own connection to the signal. It returns only when the menu has
    // closed, so the picker is complete on the next line.
    emit view->customContextMenuRequested(pos);
    QVERIFY(picker.seen);
    QStringList seenTexts;
    for (const MenuEntry &entry : picker.entries)
        seenTexts << entry.text;
    QCOMPARE(seenTexts, texts);
    for (const MenuEntry &entry : picker.entries) {
        if (entry.text == QLatin1String("Delete marked measurement"))
            QCOMPARE(entry.enabled, markedEnabled);
        else if (entry.text != QLatin1String("|"))
            QVERIFY(entry.enabled);
    }
    // Closed without a choice: nothing was deleted.
    QVERIFY(QFile::exists(m_ch2Bin));
}

void TestMainWindowTree::contextMenuDeletesMarkedFile()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    check(binItem(m_ch1Bins.first()));
    // The generation grows with each reload, which gives a way to prove that one took place.
    const qint64 generation = window->projectTreeManager()->scanGeneration();

    MenuPicker picker(QStringLiteral("Delete marked measurement"));
    ModalAnswerer answerer;
    // One answer for the question and one for the closing message, in the order in which the boxes
    // appear.
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    window->onProjectTreeContextMenu(pointOf(binItem(m_ch1Bins.first())));
    QVERIFY(picker.seen);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().first(),
             QStringLiteral("Delete marked\nDelete marked measurements, channels and device folders?"));
    QVERIFY(answerer.seen().last().startsWith(QStringLiteral("Done\nMarked items deleted.")));

    QVERIFY(!QFile::exists(m_ch1Bins.first()));
    QVERIFY(QFile::exists(m_ch1Bins.last()));
    // The tree was reloaded and no longer shows the file.
    QVERIFY(window->projectTreeManager()->scanGeneration() > generation);
    // While the project is loading, its files may be missing for that reason alone. Only
    // afterwards does a missing item mean that the file is gone.
    QTRY_VERIFY(!window->treeViewController()->isProjectLoading());
    QVERIFY(!binItem(m_ch1Bins.first()));
    QVERIFY(binItem(m_ch1Bins.last()));
    // The marker exists while a deletion runs. If it stayed, the next start would report an
    // interrupted operation.
    QVERIFY(!QFile::exists(operationMarkerPath()));
}

void TestMainWindowTree::deletionKeepsTheSwitchedProject_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("marked") << QStringLiteral("Delete marked measurement");
    QTest::newRow("all") << QStringLiteral("Delete all measurement");
}

// The load checked Alpha; the user switched to Beta before deleting there.
void TestMainWindowTree::deletionKeepsTheSwitchedProject()
{
    QFETCH(QString, entry);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QString betaBin = m_beta + QStringLiteral("/7 (Roof)/Channel 1 (Wind)");
    QStandardItem *betaFile = nullptr;
    // The assignment is part of the condition, so the item is looked up again on each try. betaBin
    // is the channel folder, and a row below it shows that its file has arrived too.
    QTRY_VERIFY((betaFile = itemAt(betaBin)) && betaFile->rowCount() > 0);
    // Checking a file also checks its project, and so switches from Alpha to Beta.
    check(betaFile->child(0, 0));
    ProjectTreeManager *manager = window->projectTreeManager();
    QCOMPARE(manager->getCheckedProjectPath(), ProjectPaths::folderKey(m_beta));
    const qint64 generation = manager->scanGeneration();

    MenuPicker picker(entry);
    ModalAnswerer answerer;
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    // The reload after the deletion replaces the items, so betaFile must not be used after this
    // call.
    window->onProjectTreeContextMenu(pointOf(betaFile->child(0, 0)));
    QVERIFY(picker.seen);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(manager->scanGeneration() > generation);

    QCOMPARE(manager->getCheckedProjectPath(), ProjectPaths::folderKey(m_beta));
    QCOMPARE(itemAt(m_beta)->checkState(), Qt::Checked);
    QCOMPARE(itemAt(m_alpha)->checkState(), Qt::Unchecked);
    // The stored path decides which project the next start checks, so it has to follow the switch
    // as well.
    QCOMPARE(QSettings().value(QStringLiteral("projects/lastCheckedPath")).toString(),
             ProjectPaths::folderKey(m_beta));
}

void TestMainWindowTree::rebuildArmedBeforeADeletionReadsNothingDeleted_data()
{
    QTest::addColumn<bool>("firesDuringTheRun");
    QTest::newRow("fires while the deletion runs") << true;
    QTest::newRow("still armed when it ends") << false;
}

// A file check arms a rebuild; the user deletes the file before it fires. Reading the file
// afterwards would warn "BIN parse failed", which fails this strict test by itself.
void TestMainWindowTree::rebuildArmedBeforeADeletionReadsNothingDeleted()
{
    QFETCH(bool, firesDuringTheRun);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QTimer *rebuild = window->checkReactions()->plotRebuildTimer();
    // Ten minutes, so that the timer cannot fire by itself in this case. It is set before the
    // check below starts the timer.
    if (!firesDuringTheRun)
        rebuild->setInterval(600000);
    const QString deleted = m_ch1Bins.first();
    check(binItem(deleted));
    QVERIFY(rebuild->isActive());
    OperationGate *gate = window->operationGate();

    MenuPicker picker(QStringLiteral("Delete marked measurement"));
    ModalAnswerer answerer;
    // The question waits until the rebuild has fired and waits for the deletion to end.
    answerer.act([&](QWidget *modal) {
        // While the deletion holds the gate, a rebuild that fires is not run but deferred under
        // this name. Waiting for the name proves that the timer fired during the run.
        if (firesDuringTheRun && !gate->hasDeferred(QStringLiteral("plot rebuild")))
            return false;
        return ModalAnswerer::pressButton(modal, QStringLiteral("Yes"));
    });
    answerer.answer(QStringLiteral("OK"));
    window->onProjectTreeContextMenu(pointOf(binItem(deleted)));
    QVERIFY(picker.seen);
    QTRY_COMPARE(answerer.pending(), 0);
    QVERIFY(!QFile::exists(deleted));
    // No path to a late rebuild may be left: the timer is stopped, the gate is free and nothing is
    // deferred.
    QVERIFY(!rebuild->isActive());
    QVERIFY(!gate->isBusy());
    QVERIFY(!gate->hasDeferred(QStringLiteral("plot rebuild")));
    QTRY_VERIFY(!window->treeViewController()->isProjectLoading());
    QTRY_VERIFY(!binItem(deleted));
    // The only checked file is gone, so there is nothing left to draw.
    QVERIFY(!window->plotView()->hasGraphs());
}

void TestMainWindowTree::contextMenuChangesFolderColour()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QColor colour(0x12, 0x34, 0x56);
    MenuPicker picker(QStringLiteral("Change color..."));
    ModalAnswerer colours;
    // Leaves anything but the colour dialog alone. The colour has to be set before accept(), which
    // takes over the current one.
    colours.act([colour](QWidget *modal) {
        auto *dialog = qobject_cast<QColorDialog *>(modal);
        if (!dialog)
            return false;
        dialog->setCurrentColor(colour);
        dialog->accept();
        return true;
    });
    window->onProjectTreeContextMenu(pointOf(binItem(m_ch1Bins.first())));
    QVERIFY(picker.seen);
    // The menu call returns only after the dialog has closed, so the answer must already be used
    // up.
    QCOMPARE(colours.pending(), 0);

    // The menu was opened on one file, but the colour belongs to the channel folder: both files of
    // the channel show it, and the file of channel 2 does not.
    for (const QString &bin : std::as_const(m_ch1Bins))
        QCOMPARE(binItem(bin)->data(ProjectTreeManager::ColorRole).value<QColor>(), colour);
    QVERIFY(binItem(m_ch2Bin)->data(ProjectTreeManager::ColorRole).value<QColor>() != colour);
    // It is stored under the key of the folder too, so that it can be found again after a reload.
    QCOMPARE(ProjectTreeManager::loadColorMap().value(ProjectPaths::folderKey(m_ch1)), colour);
}

void TestMainWindowTree::projectActionOpensManagerAndSaveReloadsTree()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ProjectManagerDialog *dialog = ProjectManagerDialog::instance();
    action("actionProject")->trigger();
    // Not modal, and reloaded from the file at every opening.
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // Three rows for the two projects of init(), with Beta in row 2. A new project therefore lands
    // in row 3.
    QCOMPARE(dialog->table()->rowCount(), 3);
    QCOMPARE(dialog->table()->item(2, 0)->text(), QStringLiteral("Beta"));

    const QString gamma = m_fixture.root() + QStringLiteral("/Gamma");
    ProjectFixture::writeMeasurement(gamma + QStringLiteral("/3 (Cellar)/Channel 1 (Temp)"),
                                     QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), 20, QStringLiteral("Cellar"),
                                     QStringLiteral("Temp"));
    dialog->onNewClicked();
    dialog->table()->item(3, 0)->setText(QStringLiteral("Gamma"));
    // The name is a plain table item, while the path is typed into a line edit inside a cell
    // widget.
    dialog->table()->cellWidget(3, 1)->findChild<QLineEdit *>()->setText(gamma);

    const qint64 generation = window->projectTreeManager()->scanGeneration();
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    // The new row is an unsaved change, so closing asks first. The call returns once the question
    // has been answered.
    dialog->close();
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Save Changes\nDo you want to save your changes?")});
    // Queued: the reload runs after the dialog has closed.
    QCOMPARE(window->projectTreeManager()->scanGeneration(), generation);
    QTRY_VERIFY(window->projectTreeManager()->scanGeneration() > generation);
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeViewController()->isProjectLoading(), 20000);
    QStandardItemModel *model = window->projectTreeManager()->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->item(3)->text(), QStringLiteral("Gamma"));
    // The new project's folders come from a scan of their own and may arrive after the loading
    // state has ended.
    QTRY_VERIFY(itemAt(gamma + QStringLiteral("/3 (Cellar)/Channel 1 (Temp)")));
    // The checked project stays.
    QCOMPARE(window->projectTreeManager()->getCheckedProjectPath(), ProjectPaths::folderKey(m_alpha));
}

void TestMainWindowTree::reloadThatDropsTheChecksClearsPlotAndTable()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *panel = window->findChild<QWidget *>(QStringLiteral("parametersPanel"));
    QCustomPlot *plot = window->plotView()->plot();
    check(itemAt(m_ch1));
    // The channel fills the parameter table and the file fills the plot, so both have something to
    // lose in the reload.
    check(binItem(m_ch1Bins.first()));
    // The plot is rebuilt only after the delay of the rebuild timer.
    QTRY_VERIFY(plot->graphCount() > 0 && plot->isVisible());
    QVERIFY(panel->isVisible());

    // A reload (as the migration wizard's Finish starts one) builds the items anew, unchecked.
    window->updateProjectTree();
    ProjectTreeManager *manager = window->projectTreeManager();
    // Waits for the loading state, for scans still running and for the file to be back. Without
    // the last, the empty lists below could simply mean that the tree was still empty.
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeViewController()->isProjectLoading() && manager->pendingScans() == 0
                                 && binItem(m_ch1Bins.first()), 20000);
    QVERIFY(window->checkedBinPaths().isEmpty());
    QVERIFY(manager->getCheckedChannels().isEmpty());
    QTRY_COMPARE(plot->graphCount(), 0);
    QTRY_VERIFY(!plot->isVisible());
    QTRY_VERIFY(panel->isHidden());
}

void TestMainWindowTree::reloadRequestedDuringAnOperationRunsOnceAfterIt()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ProjectTreeManager *manager = window->projectTreeManager();
    OperationGate *gate = window->operationGate();
    // Counts how often the model was really rebuilt, whatever the number of requests.
    QSignalSpy rebuilt(manager, &ProjectTreeManager::treeModelRebuilt);
    const qint64 generation = manager->scanGeneration();

    // The test takes the gate itself and so plays the part of a running operation.
    QVERIFY(gate->tryBegin(QStringLiteral("receive measurement data")));
    int requests = 0;
    QTimer requester;
    // An interval of 0 fires on each pass of the event loop, so the three requests arrive one
    // after another and not within a single call.
    requester.setInterval(0);
    connect(&requester, &QTimer::timeout, window.get(), [&] {
        window->updateProjectTree();
        if (++requests == 3)
            requester.stop();
    });
    requester.start();
    // The operation processes events between its steps; the requests arrive meanwhile.
    QTRY_COMPARE(requests, 3);
    QCOMPARE(rebuilt.size(), 0);
    QCOMPARE(manager->scanGeneration(), generation);
    QVERIFY(!window->treeViewController()->isProjectLoading());

    // Releasing the gate runs the deferred reload before end() returns. Three requests have become
    // one: the generation grows by exactly 1.
    gate->end();
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(manager->scanGeneration(), generation + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeViewController()->isProjectLoading() && manager->pendingScans() == 0, 20000);
    // Checked again after loading, in case a second reload had been queued behind the first.
    QCOMPARE(rebuilt.size(), 1);
    QVERIFY(itemAt(m_ch1));
}

void TestMainWindowTree::closingTheWindowClosesTheProjectManager()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ProjectManagerDialog *dialog = ProjectManagerDialog::instance();
    action("actionProject")->trigger();
    // Creates an unsaved change. Without one, the dialog would have nothing to ask about.
    dialog->onNewClicked();
    {
        // Cancel in the save question keeps both windows open.
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("Cancel"));
        // The window asks the project manager first and must give up its own closing when that is
        // cancelled.
        action("actionExit")->trigger();
        QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Save Changes\nDo you want to save your changes?")});
        QVERIFY(window->isVisible());
        QVERIFY(dialog->isVisible());
    }
    ModalAnswerer answerer;
    // Drops the unsaved row, so both windows can close.
    answerer.answer(QStringLiteral("No"));
    window->close();
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!window->isVisible());
}

void TestMainWindowTree::interruptedOperationNoticeAfterStart()
{
    // Leaves the marker behind that an operation writes while it runs, as if the program had ended
    // in the middle of a deletion.
    writeOperationMarker(QStringLiteral("Delete all measurements"), {}, 0, QStringLiteral("/somewhere"), 2, 9);
    QVERIFY(QFile::exists(operationMarkerPath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Previous operation marker found operation \"Delete all measurements\"")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // Built directly and not through makeLoadedWindow(), which would already run the event loop
    // and let the notice appear before the check below.
    MainWindow window;
    // Not during construction: the notice waits for the event loop.
    QVERIFY(answerer.seen().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 10000);
    QVERIFY2(answerer.seen().first().startsWith(QStringLiteral("Previous operation was interrupted\n")),
             qPrintable(answerer.seen().first()));
    QVERIFY(answerer.seen().first().contains(QStringLiteral("Delete all measurements")));
    // The notice uses the marker up, so it is not shown again at the next start.
    QVERIFY(!QFile::exists(operationMarkerPath()));
}

void TestMainWindowTree::updateCheckShowsInTheNotice()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    auto *toast = window->statusBar()->findChild<QWidget *>(QStringLiteral("scanToast"));
    auto *label = toast->findChild<QLabel *>();
    // The notice of the first load has to be gone, or it would be mistaken for the one checked
    // here.
    QTRY_VERIFY(toast->isHidden());
    // Only the signal is sent and no check is started, so the test decides how long the "check"
    // lasts.
    emit window->updaterController()->updateCheckRunningChanged(true);
    QVERIFY(!toast->isHidden());
    QCOMPARE(label->text(), QStringLiteral("Checking for updates..."));
    // A reload takes the notice over while it loads.
    window->updateProjectTree();
    QCOMPARE(label->text(), QStringLiteral("Loading project data..."));
    // The check has not been reported as ended, so its text has to come back when loading is over.
    // The notice may not just disappear.
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("Checking for updates..."), 20000);
    emit window->updaterController()->updateCheckRunningChanged(false);
    QTRY_VERIFY(toast->isHidden());
}

void TestMainWindowTree::firstCompleteScanStartsOneBackgroundCheck()
{
    // A service nobody listens on: the check starts and ends with a logged failure.
    QSettings settings;
    settings.setValue(UpdaterSettings::serviceUrlKey(), QStringLiteral("https://127.0.0.1:1/"));
    settings.setValue(UpdaterSettings::userNameKey(), QStringLiteral("updates"));
    settings.setValue(UpdaterSettings::packageIdKey(), QStringLiteral("package"));
    QVERIFY(UpdaterSettings::storePassword(QStringLiteral("secret")));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: ")));
    // Built directly, because makeLoadedWindow() waits for the scan. The spy has to be attached
    // before the scan ends, or it would miss the start of the check.
    auto window = std::make_unique<MainWindow>();
    m_window = window.get();
    QSignalSpy busy(window->updaterController(), &UpdaterController::updateCheckRunningChanged);
    // Not before the first scan has finished.
    QVERIFY(!window->updaterController()->updater());
    // Two signals make up one complete check: true when it starts and false when it ends, also
    // when it fails.
    QTRY_COMPARE_WITH_TIMEOUT(busy.size(), 2, 20000);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
    QVERIFY(window->updaterController()->updater());

    // Later reloads start no further check.
    window->updateProjectTree();
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeViewController()->isProjectLoading(), 20000);
    // A second check would have raised the count to at least 3.
    QCOMPARE(busy.size(), 2);
}

void TestMainWindowTree::displayConfigurationReordersAndHidesRows()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    check(itemAt(m_ch1));
    MeasurementTable *table = window->measurementTable();
    auto *view = window->findChild<QTableView *>(QStringLiteral("measurementsTableView"));
    // Reads the parameter ids of the caption column from top to bottom. It reads the model, so
    // rows that the view hides are included.
    const auto captionRows = [&] {
        QList<int> rows;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            rows.append(table->model()->item(r, 0)->data(MeasurementTable::ParameterIdRole).toInt());
        return rows;
    };
    QCOMPARE(captionRows(), MeasurementTableConfig::defaultRows());

    // Cancel: the table stays as it is.
    {
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("Cancel"));
        action("actionDisplay_configuration")->trigger();
        QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Elements of the state / parameters to display")});
    }
    QCOMPARE(captionRows(), MeasurementTableConfig::defaultRows());

    // The last row dragged to the top and "Channel name" switched off, then OK.
    QList<int> expected = MeasurementTableConfig::defaultRows();
    // The last entry moves to the front and the others keep their order: 1, 2, 3 becomes 3, 1, 2.
    expected.prepend(expected.takeLast());
    {
        ModalAnswerer answerer;
        answerer.act([](QWidget *modal) {
            auto *dialog = qobject_cast<ParametersDisplayDialog *>(modal);
            if (!dialog)
                return false;
            QListWidget *preview = dialog->orderListWidget();
            // Moved through the list's model, so the dialog learns of it in the same way as from a
            // drag.
            preview->model()->moveRow(QModelIndex(), preview->count() - 1, QModelIndex(), 0);
            dialog->switchOf(3)->setChecked(false);
            // Presses the button by its role and not by its text.
            return ModalAnswerer::pressRole(modal, QDialogButtonBox::AcceptRole);
        });
        action("actionDisplay_configuration")->trigger();
        QCOMPARE(answerer.pending(), 0);
    }
    // The row switched off is still in the list: hiding changes the view and leaves the model
    // alone.
    QCOMPARE(captionRows(), expected);
    // Rebuilding the rows must not lose the column of the checked channel.
    QCOMPARE(table->model()->columnCount(), 2);
    QVERIFY(view->isRowHidden(table->visualRowForParameter(3)));
    QVERIFY(!view->isRowHidden(table->visualRowForParameter(2)));
    // Row 0 is the row that was moved there, and it has to stay visible.
    QVERIFY(!view->isRowHidden(0));
}

void TestMainWindowTree::settingsActionOpensDialog()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    {
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("Cancel"));
        action("actionSettings")->trigger();
        QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Settings")});
    }
    // Cancel must not write even a default value to the settings.
    QVERIFY(!QSettings().contains(QStringLiteral("paths/data")));

    // Saved: the stored port choice is applied to the selector.
    window->setSelectedSerialPortName(QStringLiteral("ttyTESTX"), false);
    // The settings now say that no port is chosen, while the window still holds one. Saving has to
    // bring the window in line with the settings, which leaves the selection empty.
    QSettings().setValue(QStringLiteral("vek/comSelected"), false);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Save"));
    action("actionSettings")->trigger();
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Settings")});
    QVERIFY(window->selectedSerialPortName().isEmpty());
}

void TestMainWindowTree::languageSwitchKeepsTheCheckedChannel()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    check(itemAt(m_ch1));
    const qint64 generation = window->projectTreeManager()->scanGeneration();

    ModalAnswerer answerer;
    // The first modal is the language dialog, where German is chosen. The second is the message
    // that follows.
    answerer.act(chooseLanguage(QStringLiteral("de")));
    answerer.answer(QStringLiteral("OK"));
    action("actionLanguage")->trigger();
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().first(), QStringLiteral("Switch language"));
    // The message is already in German, so the new language was applied before the box was opened.
    QVERIFY(answerer.seen().last().startsWith(QStringLiteral("Sprache\n")));
    QCOMPARE(LocalizationManager::currentLanguageCode(), QStringLiteral("de"));
    QCOMPARE(window->findChild<QMenu *>(QStringLiteral("menuFile"))->title(), QStringLiteral("Datei"));
    // The entry added at start follows the language too.
    QCOMPARE(window->findChild<QAction *>(QStringLiteral("openLogFolderAction"))->text(),
             QStringLiteral("Protokollordner öffnen"));

    // Reloaded, and the channel is checked again also after the scans have delivered.
    QVERIFY(window->projectTreeManager()->scanGeneration() > generation);
    QTRY_VERIFY_WITH_TIMEOUT(!window->treeViewController()->isProjectLoading(), 20000);
    // A reload alone would leave the new items unchecked. The window has to check the channel
    // again, and the action that depends on it must be on too.
    QCOMPARE(window->checkedChannelFolders(), QStringList{ProjectPaths::folderKey(m_ch1)});
    QVERIFY(action("actionTransmit_parameters")->isEnabled());
}

void TestMainWindowTree::sameLanguageShowsNothing()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const qint64 generation = window->projectTreeManager()->scanGeneration();
    ModalAnswerer answerer;
    answerer.act(chooseLanguage(QStringLiteral("en")));
    // Put in place only to catch a message that must not appear. It has to be still unused at the
    // end.
    answerer.answer(QStringLiteral("OK"));
    action("actionLanguage")->trigger();
    // A box would have been answered while the action ran.
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Switch language")});
    QCOMPARE(answerer.pending(), 1);
    // An unchanged generation shows that the tree was not reloaded for a language already in use.
    QCOMPARE(window->projectTreeManager()->scanGeneration(), generation);
}

// The generated moc code for the test class follows, as the class is defined in this .cpp and not
// in a header.
MEROVAN_TEST_MAIN(TestMainWindowTree)
#include "tst_mainwindow_tree.moc"
