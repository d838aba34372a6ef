/*
 * Runs the migration wizard from the main window's menu and checks what the window does
 * afterwards. A project is put on disk but left out of the loaded list, so its appearance in the
 * tree shows that the list was read again. The wizard is modal, so runWizard() sets up a timer
 * before it triggers the menu entry, and the test's code then runs inside the wizard's own event
 * loop. That code has to close the wizard, or the trigger does not return.
 */
#include "teststart.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "migrationwizard.h"
#include "sourcepage.h"
#include "projectfixture.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QStandardItem>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class TestMainWindowMigration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void completedMigrationReloadsTree_data();
    void completedMigrationReloadsTree();
    void eachRunStartsAfresh();

private:
    // Triggers the menu entry and runs onWizard once the wizard is the active modal window.
    void runWizard(const std::function<void(MigrationWizard *)> &onWizard);
    bool waitLoaded();

    MainWindowFixture m_fixture;
    // Owned here and not by the test functions, as runWizard() and waitLoaded() work on it.
    // cleanup() destroys it before the fixture removes its folders.
    std::unique_ptr<MainWindow> m_window;
    QString m_alpha;
    QString m_beta;
};

void TestMainWindowMigration::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowMigration::init()
{
    // Beta is on disk but not yet in the list.
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha")}, -1));
    m_alpha = m_fixture.project();
    m_beta = m_fixture.path(QStringLiteral("Beta"));
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    ProjectFixture::writeMeasurement(m_alpha + QStringLiteral("/1 (Hall)/Channel 1 (Pump)"), t0, 20,
                                     QStringLiteral("Hall"), QStringLiteral("Pump"));
    ProjectFixture::writeMeasurement(m_beta + QStringLiteral("/2 (Yard)/Channel 1 (Flow)"), t0, 20,
                                     QStringLiteral("Yard"), QStringLiteral("Flow"));
    // Points Wine's prefix into the fixture before the window opens, so a prefix on the test
    // machine cannot put folders into the list that eachRunStartsAfresh() expects to be empty.
    qputenv("WINEPREFIX", m_fixture.path(QStringLiteral("wine")).toLocal8Bit());
    MainWindowFixture::WindowOptions options;
    options.size = QSize();
    options.checkedProjectLoaded = false;
    m_window = MainWindowFixture::openWindow(options);
    QVERIFY(m_window);
    // Alpha must be in the tree from the start, so that Beta is the one project still missing.
    QVERIFY(m_window->findItemByFolderPath(m_alpha));
}

void TestMainWindowMigration::cleanup()
{
    m_window.reset();
    qunsetenv("WINEPREFIX");
    m_fixture.tearDown();
}

// Waits until the view is not loading and no folder scan is pending; gives false after 20 seconds.
bool TestMainWindowMigration::waitLoaded()
{
    ProjectTreeViewController *view = m_window->treeViewController();
    ProjectTreeManager *manager = m_window->projectTreeManager();
    return QTest::qWaitFor([&] { return !view->isProjectLoading() && manager->pendingScans() == 0; }, 20000);
}

void TestMainWindowMigration::runWizard(const std::function<void(MigrationWizard *)> &onWizard)
{
    bool handled = false;
    QTimer poll;
    poll.setInterval(10);
    // The timer keeps firing while the wizard is open. The flag lets onWizard run once, and a tick
    // before the wizard is up does nothing.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *wizard = qobject_cast<MigrationWizard *>(QApplication::activeModalWidget());
        if (handled || !wizard)
            return;
        handled = true;
        onWizard(wizard);
    });
    poll.start();
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actionMigrate_PyxWin"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Migrate from PyxWin III..."));
    // Blocks until the wizard is closed by onWizard, so handled is settled when the next line
    // reads it.
    action->trigger();
    QVERIFY(handled);
    // Destroyed when the run returns.
    QVERIFY(!m_window->findChild<MigrationWizard *>());
}

void TestMainWindowMigration::completedMigrationReloadsTree_data()
{
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("destination");
    // The signal carries texts, but the reload must depend on the signal alone: the second row
    // sends it with empty ones.
    QTest::newRow("completed") << true << QStringLiteral("/somewhere");
    QTest::newRow("completed without texts") << true << QString();
    QTest::newRow("canceled") << false << QString();
}

void TestMainWindowMigration::completedMigrationReloadsTree()
{
    QFETCH(bool, completed);
    QFETCH(QString, destination);
    // A project list changed on disk shows only after a reload.
    QVERIFY(ProjectFixture::writeProjectList(m_fixture.path(QStringLiteral("Default")),
                                             {{QStringLiteral("Alpha"), m_alpha}, {QStringLiteral("Beta"), m_beta}}));
    runWizard([&](MigrationWizard *wizard) {
        QCOMPARE(wizard->parentWidget(), m_window.get());
        QCOMPARE(wizard->projectTreeManager, m_window->projectTreeManager());
        // Sent by hand in place of a real migration. Cancel then closes the wizard in both cases,
        // so the signal is the one difference between them.
        if (completed)
            emit wizard->migrationCompleted(destination, QString());
        wizard->button(QWizard::CancelButton)->click();
    });
    if (completed) {
        // The reload goes on after the wizard has closed, so Beta may take a while to appear.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findItemByFolderPath(m_beta), 20000);
    } else {
        // After a plain cancel not even a load may have begun, so this is checked at once, without
        // waiting.
        QVERIFY(!m_window->treeViewController()->isProjectLoading());
        QVERIFY(!m_window->findItemByFolderPath(m_beta));
    }
    QVERIFY(waitLoaded());
    // Asked again when loading has settled, since a reload begun late would add Beta in the
    // canceled case.
    QCOMPARE(bool(m_window->findItemByFolderPath(m_beta)), completed);
}

void TestMainWindowMigration::eachRunStartsAfresh()
{
    const QString legacy = m_fixture.path(QStringLiteral("legacy"));
    QVERIFY(QDir().mkpath(legacy));
    // The first run adds a folder and leaves by reject(). The second must find the first page, no
    // roots and an empty list, so nothing is carried over from one wizard to the next.
    for (int run = 0; run < 2; ++run) {
        runWizard([&](MigrationWizard *wizard) {
            QCOMPARE(wizard->currentId(), 0);
            QVERIFY(wizard->roots.isEmpty());
            wizard->next();
            auto *list = wizard->currentPage()->findChild<QListWidget *>(QStringLiteral("folderList"));
            QCOMPARE(list->count(), 0);
            if (run == 0) {
                auto *page = qobject_cast<SourcePage *>(wizard->currentPage());
                QVERIFY(page);
                page->addRoot(legacy);
                QCOMPARE(list->count(), 1);
            }
            wizard->reject();
        });
    }
}

MEROVAN_TEST_MAIN(TestMainWindowMigration)
#include "tst_mainwindow_migration.moc"
