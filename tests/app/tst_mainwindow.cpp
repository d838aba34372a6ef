/*
 * Builds the real main window in the test process and checks its start-up, menus, wheel handling,
 * port list and panel width. Child widgets and actions are looked up by object name, so renaming
 * one in the window breaks the test that uses it. Settings are shared through the application
 * names set once at the beginning, and they are emptied before each test. Tests that open a modal
 * dialog queue the answer before triggering the action, since the trigger returns only after the
 * dialog has closed.
 */
#include "mainwindow.h"
#include "modalanswerer.h"
#include "startup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <memory>
#include "teststart.h"

namespace {

// Filled by the message handler below. Both are globals because a Qt message handler is a plain
// function and cannot carry an object with it.
QStringList g_deferredSteps;
QtMessageHandler g_previousHandler = nullptr;

// Picks out the start-up step messages by their prefix and passes each message on to the previous
// handler, so normal test output and its message checks keep working.
void recordDeferredSteps(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Deferred start-up step")))
        g_deferredSteps.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Sends a wheel turn to a widget and tells whether the widget accepted it.
bool sendWheel(QWidget *widget, int delta)
{
    // The event is aimed at the middle of the widget, with the matching global position. A delta
    // of 120 is one notch of an ordinary mouse wheel; the sign gives the direction.
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

} // namespace

// Construction and wiring of the main window, offscreen and in-process.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void constructionStartsTreeLoadWithScanNotice();
    void deferredStepsRunOnceInOrder();
    void aboutBox();
    void helpMenuHasLogFolderEntry();
    void exitClosesWindow();
    void restrictionsActionOpensDialog();
    void wheelOverPortComboIsSwallowed();
    void wheelOverPlotScrollBarsIsSwallowed();
    void mousePressRefreshesPortList();
    void panelWidthFollowsTable_data();
    void panelWidthFollowsTable();
};

// A default-constructed QSettings takes its location from these two names, so they must be set
// before init() or any window uses one.
void TestMainWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

// Runs before each test and each data row. Without it a port or restriction saved by one test
// would change how the next window starts.
void TestMainWindow::init()
{
    QSettings().clear();
}

void TestMainWindow::constructionStartsTreeLoadWithScanNotice()
{
    MainWindow window;
    auto *toast = window.statusBar()->findChild<QWidget *>(QStringLiteral("scanToast"));
    QVERIFY(toast);
    // The notice must sit directly in the status bar, not in some nested widget, and the exact
    // margins and bar size keep it from making the status bar taller unnoticed.
    QCOMPARE(toast->parentWidget(), window.statusBar());
    QCOMPARE(toast->layout()->contentsMargins(), QMargins(0, 2, 4, 2));
    auto *label = toast->findChild<QLabel *>();
    auto *progress = toast->findChild<QProgressBar *>();
    QVERIFY(label && progress);
    QCOMPARE(progress->size(), QSize(80, 6));
    QVERIFY(!progress->isTextVisible());

    // The first load of the Default project runs in the background and shows the notice.
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    QVERIFY(tree->model());
    // The first top-level row is the Default project, and it is ticked from the start; that is why
    // a load begins without any user action.
    const QModelIndex defaultProject = tree->model()->index(0, 0);
    QCOMPARE(defaultProject.data().toString(), QStringLiteral("Default"));
    QCOMPARE(defaultProject.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // isHidden() is used because the window is never shown here: isVisible() would be false for
    // the notice in either case. Nothing has run the event loop since construction, so the load
    // cannot yet have reported its end.
    QVERIFY(!toast->isHidden());
    QCOMPARE(label->text(), QStringLiteral("Loading project data..."));

    // Hidden again once every scan has finished.
    QTRY_VERIFY_WITH_TIMEOUT(toast->isHidden(), 20000);
}

void TestMainWindow::deferredStepsRunOnceInOrder()
{
    g_deferredSteps.clear();
    // Installed before the window exists, so a step that ran during construction would be recorded
    // too and fail the empty check below.
    g_previousHandler = qInstallMessageHandler(recordDeferredSteps);
    {
        MainWindow window;
        // The steps must wait for the event loop. Construction alone may not run them; the waiting
        // comparison below processes events and lets their timers fire.
        QVERIFY(g_deferredSteps.isEmpty());
        // The last step is the last timer: once all three have run, none can follow.
        QTRY_COMPARE_WITH_TIMEOUT(g_deferredSteps.size(), 3, 10000);
    }
    qInstallMessageHandler(g_previousHandler);
    // Comparing the whole list checks order, wording and number at once: a step run twice or out
    // of turn fails.
    QCOMPARE(g_deferredSteps,
             (QStringList{QStringLiteral("Deferred start-up step mail staging import"),
                          QStringLiteral("Deferred start-up step interrupted operation notice"),
                          QStringLiteral("Deferred start-up step automatic mail sync")}));
}

void TestMainWindow::aboutBox()
{
    MainWindow window;
    // The box's values are copied out and compared after the trigger, because the box is closed by
    // then. The icon and the format start with values other than the expected ones, so an action
    // that never ran cannot pass.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::PlainText;
    QMessageBox::StandardButtons buttons;
    ModalAnswerer answerer;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        format = box->textFormat();
        buttons = box->standardButtons();
        return ModalAnswerer::pressRole(box, QDialogButtonBox::AcceptRole);
    });
    // Blocks while the box is open; the queued action reads the box and presses its button from
    // inside that wait.
    window.findChild<QAction *>(QStringLiteral("actionAbout_Merovan"))->trigger();
    QCOMPARE(answerer.pending(), 0);

    QCOMPARE(title, QStringLiteral("About Merovan"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The Qt version comes from qVersion(), the library loaded at run time, so the test holds with
    // whichever Qt it runs against. The program's own version and build are fixed text and must be
    // changed here when they change.
    QVERIFY2(text.startsWith(QStringLiteral("<h3>Merovan</h3><p>Version 1.0.0 Build 25<br>Qt %1</p>")
                                 .arg(QString::fromLatin1(qVersion()))),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String("Talvenco")));
    QVERIFY(text.contains(
        QLatin1String("<p>Developed using Qt under the GNU Lesser General Public License version 3 (LGPLv3).</p>")));
    QVERIFY(text.contains(QLatin1String(">Qt Licensing</a><br>")));
    QVERIFY(text.contains(QLatin1String(">Obligations of the GPL and LGPL</a>")));
}

void TestMainWindow::helpMenuHasLogFolderEntry()
{
    MainWindow window;
    auto *help = window.findChild<QMenu *>(QStringLiteral("menuHelp"));
    const QList<QAction *> actions = help->actions();
    QCOMPARE(actions.size(), 3);
    // The log folder entry is identified by its position and text, so inserting another entry
    // ahead of it breaks this check.
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Open log folder"));
    QCOMPARE(actions.at(2)->objectName(), QStringLiteral("actionAbout_Merovan"));
    QVERIFY(actions.at(1)->isEnabled());
}

void TestMainWindow::exitClosesWindow()
{
    MainWindow window;
    window.show();
    // The window must really be on screen first; otherwise the final check would pass even if the
    // action did nothing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction *>(QStringLiteral("actionExit"))->trigger();
    QVERIFY(!window.isVisible());
}

void TestMainWindow::restrictionsActionOpensDialog()
{
    MainWindow window;
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Cancel"));
    window.findChild<QAction *>(QStringLiteral("actionDisplay_restrictions"))->trigger();
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Dialog")});
    // Cancel must store nothing. The settings were emptied before the test, so this key could only
    // come from this window or its dialog.
    QVERIFY(!QSettings().contains(QStringLiteral("restrictions/maxParameterSets")));
}

void TestMainWindow::wheelOverPortComboIsSwallowed()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    combo->addItem(QStringLiteral("A (ttyTESTA)"), QStringLiteral("ttyTESTA"));
    combo->addItem(QStringLiteral("B (ttyTESTB)"), QStringLiteral("ttyTESTB"));
    // Index 1 always has an entry above it for the upward turn to reach. Ports of the machine may
    // come first in the list, so the later checks use the entry's own data and not a fixed test
    // name.
    combo->setCurrentIndex(1);
    const int before = combo->currentIndex();

    QVERIFY(!sendWheel(combo, -120));
    QVERIFY(!sendWheel(combo, 120));
    QCOMPARE(combo->currentIndex(), before);
    // A changed selection is saved as the port. The stored value still matching the entry shows
    // that the wheel did not quietly save another one.
    QCOMPARE(QSettings().value(QStringLiteral("vek/com")).toString(), combo->itemData(before).toString());
}

void TestMainWindow::wheelOverPlotScrollBarsIsSwallowed()
{
    MainWindow window;
    auto *frame = window.findChild<QFrame *>(QStringLiteral("frameParameters"));
    const auto bars = frame->findChildren<QScrollBar *>();
    int plotBars = 0;
    auto *table = window.findChild<QTableView *>(QStringLiteral("measurementsTableView"));
    for (QScrollBar *bar : bars) {
        // The table lies in the same frame, and its scroll bars should keep reacting to the wheel,
        // so they are left out.
        if (table->isAncestorOf(bar))
            continue;
        ++plotBars;
        bar->setRange(0, 100);
        // The middle of the range leaves room both ways, so a value of 50 afterwards is not just a
        // bar stuck at its end.
        bar->setValue(50);
        bar->show();
        QVERIFY(!sendWheel(bar, -120));
        QVERIFY(!sendWheel(bar, 120));
        QCOMPARE(bar->value(), 50);
    }
    // Guards the loop itself: if the bars were not found, none of the checks above would have run.
    QCOMPARE(plotBars, 2);
}

void TestMainWindow::mousePressRefreshesPortList()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    const int listed = combo->count();
    {
        QSettings settings;
        // A saved port that does not exist must still be offered, marked as not found. Writing the
        // settings alone may not change the list, as the next comparison shows; only the press
        // rereads it.
        settings.setValue(QStringLiteral("vek/com"), QStringLiteral("/dev/pts/987654"));
        settings.setValue(QStringLiteral("vek/comSelected"), true);
    }
    QCOMPARE(combo->count(), listed);

    const QPointF pos(combo->width() / 2.0, combo->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, pos, combo->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(combo, &press);
    // The press can open the drop-down list, which is closed again before the entries are counted.
    combo->hidePopup();

    QCOMPARE(combo->count(), listed + 1);
    QCOMPARE(combo->itemText(combo->count() - 1), QStringLiteral("/dev/pts/987654 (not found)"));
}

void TestMainWindow::panelWidthFollowsTable_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrollBarVisible");
    QTest::newRow("few rows, hidden scroll bar") << 2 << false;
    QTest::newRow("many rows, visible scroll bar") << 300 << true;
}

void TestMainWindow::panelWidthFollowsTable()
{
    QFETCH(int, rows);
    QFETCH(bool, scrollBarVisible);

    MainWindow window;
    auto *panel = window.findChild<QFrame *>(QStringLiteral("parametersPanel"));
    auto *table = window.findChild<QTableView *>(QStringLiteral("measurementsTableView"));
    QStandardItemModel model(rows, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Channel 1"),
                                     QStringLiteral("A rather long channel heading")});
    for (int row = 0; row < rows; ++row)
        model.setItem(row, 0, new QStandardItem(QStringLiteral("Row %1").arg(row)));
    // The test's model replaces the window's own, so the number of rows decides whether the
    // vertical scroll bar is needed: 2 rows fit, 300 do not.
    table->setModel(&model);
    panel->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(table->verticalScrollBar()->isVisible(), scrollBarVisible);

    window.adjustPanelWidth();

    QScrollBar *bar = table->verticalScrollBar();
    // A hidden bar has no reliable width yet, so its size hint stands in. Room for the bar is thus
    // reserved in both rows of the data.
    const int scrollWidth = bar->isVisible() ? bar->width() : bar->sizeHint().width();
    QVERIFY(scrollWidth > 0);
    // For example, columns of 300 in total, a row header of 20, a bar of 14 and a frame of 1 give
    // 300 + 20 + 14 + 2 + 4 = 340.
    const int expected = table->horizontalHeader()->length() + table->verticalHeader()->width() + scrollWidth
                         + 2 * table->frameWidth() + 4;
    // The whole table when there is room; in a narrow window it gives way and scrolls sideways.
    QCOMPARE(panel->maximumWidth(), expected);
    QVERIFY(panel->minimumWidth() < expected);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(table->sizeHint().width() <= expected);
    QVERIFY(table->sizeHint().width() >= table->horizontalHeader()->length());
    // Columns fit their contents: the long heading is not cut.
    QVERIFY(table->columnWidth(2) >= table->fontMetrics().horizontalAdvance(model.headerData(2, Qt::Horizontal).toString()));
    // The model was declared after the window and is therefore destroyed first; the table lets go
    // of it before that happens.
    table->setModel(nullptr);
}

MEROVAN_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
