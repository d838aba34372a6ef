/*
 * Each test function here builds a main window, finds its widgets, actions and layouts by object
 * name, and compares them with the values the form and its constructor should give. The state
 * shared between tests is QSettings: it is emptied before each test, so a test that needs a stored
 * port or display option writes it before building the window, whose constructor reads it. Serial
 * ports come from a fixed list handed to the window, which makes the selector's rows predictable.
 * Some tests then act on the window and read both the widgets and the settings back.
 */
#include "fixedserialportenumerator.h"
#include "mainwindow.h"
#include "modalanswerer.h"
#include "plotview.h"
#include "startup.h"
#include "style.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include "teststart.h"

// The main window's form, style sheets and serial-port selector, offscreen.
class TestMainWindowForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this slot once before the first test, and init() again before each test
    // function and each data row.
    void initTestCase();
    void init();

    void windowAndPanels();
    void menusInOrder();
    void actionStates();
    void plotColumnIsRearranged();
    void styleSheets();
    void displayActionsRestored();
    void storedDisplayStateReachesThePlot();
    void displayTogglesReachThePlot();
    void clearingHidesAndEmptiesThePlot();

    void selectorLayout();
    void choosingPortWritesSettings();
    void placeholderForgetsPort();
    void prefixedNameIsStoredPlain();
    void storedAbsentPortShowsNotFound();
    void storedPortMatchesListedPortWithoutCase();
    void selectSerialPort_data();
    void selectSerialPort();

private:
    // The selector lists the given ports, not the machine's.
    std::unique_ptr<MainWindow> makeWindow(const QStringList &ports = {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")})
    {
        // The entries share the description "Adapter", so a port named ttyUSB0 appears in the
        // selector as "Adapter (ttyUSB0)". The two default ports give three rows, because the
        // placeholder comes first.
        QList<SerialPortEntry> entries;
        for (const QString &name : ports)
            entries << FixedSerialPortEnumerator::entry(name, QStringLiteral("Adapter"));
        return std::make_unique<MainWindow>(nullptr, std::make_shared<FixedSerialPortEnumerator>(entries));
    }
};

// Turns one menu into a list of names that can be compared with an expected order. It does not
// descend: a submenu contributes one entry under the QMenu's own object name, and its contents
// need a separate call.
static QStringList menuEntries(const QMenu *menu)
{
    QStringList entries;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            entries << QStringLiteral("|");
        else if (action->menu())
            entries << action->menu()->objectName();
        else
            entries << action->objectName();
    }
    return entries;
}

void TestMainWindowForm::initTestCase()
{
    // A QSettings built without arguments takes its storage place from these two names, so they
    // must be set before the first such object is made, which is in init().
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

void TestMainWindowForm::init()
{
    // Without this, a port or grid state saved by one test would be restored by the next window's
    // constructor, and results would depend on the order the tests run in.
    QSettings().clear();
}

// Checks geometry before the window is shown and visibility afterwards, since isVisible() is false
// for all children as long as their window has not been shown.
void TestMainWindowForm::windowAndPanels()
{
    auto window = makeWindow();
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->size(), QSize(1128, 606));
    QCOMPARE(window->minimumSize(), QSize(850, 500));
    // QWIDGETSIZE_MAX is Qt's own default, so this proves that no upper size limit has been set.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(window->windowTitle().isEmpty());
    QCOMPARE(window->iconSize(), QSize(24, 24));

    auto *tree = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    QVERIFY(tree);
    QCOMPARE(tree->minimumSize(), QSize(300, 0));
    QCOMPARE(tree->maximumWidth(), 200);
    QCOMPARE(tree->contextMenuPolicy(), Qt::CustomContextMenu);

    auto *central = window->centralWidget();
    auto *row = central->layout();
    // The tree and the parameter frame must be the row's only two items, in this order from left
    // to right.
    QCOMPARE(row->count(), 2);
    QCOMPARE(row->itemAt(0)->widget(), tree);
    QCOMPARE(row->itemAt(1)->widget()->objectName(), QStringLiteral("frameParameters"));
    QCOMPARE(row->spacing(), 3);
    QCOMPARE(row->contentsMargins(), QMargins(5, 5, 5, 5));

    // The negative visibility checks below would pass trivially on an unshown window, so it has to
    // be on screen first.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Hidden until the table and the plot have something to show.
    auto *panel = window->findChild<QFrame *>(QStringLiteral("parametersPanel"));
    QVERIFY(panel);
    QVERIFY(panel->isHidden());
    QCOMPARE(panel->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("axisInfoWidget"))->isHidden());
    // isHidden() tells whether the widget itself was hidden, isVisible() whether it and all its
    // ancestors are shown. The plot is out of sight through its container, so only isVisible()
    // fits here.
    QVERIFY(!window->findChild<QWidget *>(QStringLiteral("widgetGraphicView"))->isVisible());
    const auto bars = window->findChildren<QScrollBar *>(QString(), Qt::FindChildrenRecursively);
    for (QScrollBar *bar : bars) {
        // Tables and trees bring scroll bars of their own. Only bars exactly two levels below the
        // frame are checked, meaning those inside a direct child of it.
        if (bar->parentWidget() && bar->parentWidget()->parentWidget() == window->findChild<QWidget *>(QStringLiteral("frameParameters")))
            QVERIFY(!bar->isVisible());
    }
    QVERIFY(tree->isVisible());
    QVERIFY(window->statusBar()->isVisible());
    QVERIFY(window->findChild<QTableView *>(QStringLiteral("measurementsTableView"))->verticalHeader()->isHidden());
}

void TestMainWindowForm::menusInOrder()
{
    auto window = makeWindow();
    QMenuBar *bar = window->menuBar();
    QVERIFY(!bar->isDefaultUp());
    QCOMPARE(bar->font().weight(), QFont::DemiBold);

    QStringList titles;
    QStringList names;
    for (const QAction *action : bar->actions()) {
        titles << action->text();
        // This dereferences menu() unchecked, so a plain action placed directly on the menu bar
        // would crash the test here instead of failing a comparison.
        names << action->menu()->objectName();
    }
    // The extra parentheses keep the commas of the braced list from being read as further macro
    // arguments.
    QCOMPARE(titles, (QStringList{"File", "Edit", "VEK", "Display", "Macro", "Options", "Help"}));

    // The name must exist in the window, because menuEntries() uses the pointer without a null
    // check.
    auto entries = [&](const char *name) {
        return menuEntries(window->findChild<QMenu *>(QLatin1String(name)));
    };
    // menuDelete stands between two actions because a submenu is listed under its menu's name. Its
    // two entries are compared separately in the next check.
    QCOMPARE(entries("menuFile"), (QStringList{"actionProject", "actionPrint", "menuDelete", "actionExit"}));
    QCOMPARE(entries("menuDelete"),
             (QStringList{"actionDelete_all_measurements", "actionDelete_marked_measurements"}));
    QCOMPARE(window->findChild<QMenu *>(QStringLiteral("menuDelete"))->title(), QStringLiteral("Delete"));
    QCOMPARE(entries("menuEdit"),
             (QStringList{"actionCopy", "menuCopy_into_map", "actionExport_to_CSV", "actionAppend",
                          "actionImport_Vek_file", "actionMigrate_PyxWin"}));
    QCOMPARE(window->findChild<QMenu *>(QStringLiteral("menuCopy_into_map"))->title(),
             QStringLiteral("Copy into map"));
    QCOMPARE(entries("menuCopy_into_map"),
             (QStringList{"actionCopy_all_measurements", "actionCopy_marked_measurements"}));
    // The "|" entries are separators, so moving a group border fails this comparison just as
    // moving an action does.
    QCOMPARE(entries("menuVEK"),
             (QStringList{"actionReceive_parameters", "actionTransmit_parameters", "|",
                          "actionReceive_measurement_data_current_channel",
                          "actionReceive_measurement_data_all_channels", "|",
                          "actionStart_new_measurement_immediately", "actionStart_new_measurement_later", "|",
                          "actionInterrupt_storage", "actionContinue_storage", "|", "actionZero_point_setting",
                          "actionReference_comparison", "|", "actionDelete_alarm_Low_High_delete", "|",
                          "actionVEK_clock_set", "|", "actionVEK_on", "actionVEK_off", "|",
                          "actionFirmware_Update"}));
    QCOMPARE(entries("menuDisplay"),
             (QStringList{"actionGrid", "actionZero_line", "actionResolution", "actionTarget_limits",
                          "actionCurves_overlapping", "|", "actionZoom_in", "actionZoom_out",
                          "actionZoom_basic_setting"}));
    QCOMPARE(entries("menuMacro"), (QStringList{"actionMacro_editor"}));
    QCOMPARE(entries("menuOptions"),
             (QStringList{"actionSettings", "actionDisplay_configuration", "actionDisplay_restrictions",
                          "actionLanguage"}));
    QCOMPARE(entries("menuHelp"),
             (QStringList{"actionCheckUpdate", "openLogFolderAction", "actionAbout_Merovan"}));
}

// Compares the main window's actions with one table in two passes: first their order as children
// of the window, then text, enabled state and checkability for each row.
void TestMainWindowForm::actionStates()
{
    struct Row
    {
        const char *name;
        const char *text;
        bool enabled; // after construction
        bool checkable;
    };
    // Form order. After construction the macro editor is enabled as well.
    const Row rows[] = {
        {"actionProject", "Project", true, false},
        {"actionPrint", "Print", false, false},
        {"actionExit", "Exit", true, false},
        {"actionDelete_all_measurements", "Delete all measurements ...", false, false},
        {"actionDelete_marked_measurements", "Delete marked measurements ...", false, false},
        {"actionCopy", "Copy", false, false},
        {"actionExport_to_CSV", "Export to CSV", true, false},
        {"actionAppend", "Append", false, false},
        {"actionImport_Vek_file", "Import *.Vek file", true, false},
        {"actionMigrate_PyxWin", "Migrate from PyxWin III...", true, false},
        {"actionCopy_all_measurements", "Copy all measurements ...", false, false},
        {"actionCopy_marked_measurements", "Copy marked measurements ...", false, false},
        {"actionReceive_parameters", "Receive parameters", true, false},
        {"actionTransmit_parameters", "Transmit parameters", false, false},
        {"actionReceive_measurement_data_current_channel", "Receive measurement data (current channel)", false, false},
        {"actionReceive_measurement_data_all_channels", "Receive measurement data (all channels)", true, false},
        {"actionStart_new_measurement_immediately", "Start new measurement immediately", true, false},
        {"actionStart_new_measurement_later", "Start new measurement later ...", true, false},
        {"actionInterrupt_storage", "Interrupt storage", true, false},
        {"actionContinue_storage", "Continue storage", true, false},
        {"actionZero_point_setting", "Zero point setting", true, false},
        {"actionReference_comparison", "Reference comparison", false, false},
        {"actionDelete_alarm_Low_High_delete", "Delete alarm (Low-High delete)", false, false},
        {"actionVEK_clock_set", "VEK clock set", true, false},
        {"actionVEK_on", "VEK on", true, false},
        {"actionVEK_off", "VEK off", true, false},
        {"actionFirmware_Update", "Firmware-Update ...", false, false},
        {"actionGrid", "Grid", false, true},
        {"actionResolution", "Resolution", false, true},
        {"actionTarget_limits", "Target limits", false, true},
        {"actionCurves_overlapping", "Curves overlapping", false, true},
        {"actionZoom_in", "Zoom in", false, false},
        {"actionZoom_out", "Zoom out", false, false},
        {"actionZoom_basic_setting", "Zoom basic setting", false, false},
        {"actionMacro_editor", "Macro-editor", true, false},
        {"actionSettings", "Settings", true, false},
        {"actionDisplay_configuration", "Display configuration...", true, false},
        {"actionDisplay_restrictions", "Display restrictions...", true, false},
        {"actionLanguage", "Language...", true, false},
        {"actionAbout_Merovan", "About Merovan", true, false},
        {"actionCheckUpdate", "Check update", true, false},
        {"actionZero_line", "Zero line", false, true},
    };

    auto window = makeWindow();
    QStringList formOrder;
    // Child order is creation order, so this reads the sequence in which the form made its
    // actions. The direct-children option leaves out actions owned by menus or other widgets, and
    // the prefix test drops names such as openLogFolderAction, which have no row in the table.
    for (QAction *action : window->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (action->objectName().startsWith(QLatin1String("action")))
            formOrder << action->objectName();
    }
    QStringList expectedOrder;
    for (const Row &row : rows)
        expectedOrder << QLatin1String(row.name);
    // Comparing complete lists also catches an action that was added to the form without a row
    // here, which the loop over the rows below would miss.
    QCOMPARE(formOrder, expectedOrder);

    // The constructor's channel rule disables the single-channel actions while no channel is checked.
    const QStringList singleChannel{QStringLiteral("actionTransmit_parameters"),
                                    QStringLiteral("actionReceive_measurement_data_current_channel"),
                                    QStringLiteral("actionZero_point_setting"),
                                    QStringLiteral("actionReference_comparison"),
                                    QStringLiteral("actionDelete_alarm_Low_High_delete")};
    for (const Row &row : rows) {
        auto *action = window->findChild<QAction *>(QLatin1String(row.name));
        QVERIFY2(action, row.name);
        QCOMPARE(action->text(), QLatin1String(row.text));
        // The list overrides the table. For actionZero_point_setting the row says true, but the
        // name is in singleChannel, so the expected state is false; actionTransmit_parameters is
        // false by both. An action outside the list keeps its row's value.
        const bool enabled = singleChannel.contains(QLatin1String(row.name)) ? false : row.enabled;
        // QVERIFY2 prints the row's name on failure, since the line number alone would not tell
        // which action differed.
        QVERIFY2(action->isEnabled() == enabled, row.name);
        QVERIFY2(action->isCheckable() == row.checkable, row.name);
    }

    // No shortcuts, icons or tool tips of our own anywhere in the menus.
    for (QAction *action : window->findChildren<QAction *>()) {
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
        QVERIFY2(action->icon().isNull(), qPrintable(action->objectName()));
    }
}

// Walks the column from top to bottom and then into its parts, to check that the plot, the label
// strip and the scroll row ended up in the places the window's code moves them to.
void TestMainWindowForm::plotColumnIsRearranged()
{
    auto window = makeWindow();
    auto *frame = window->findChild<QFrame *>(QStringLiteral("frameParameters"));
    // Layouts are QObjects too, so the form's layout can be looked up by name like a widget.
    auto *column = frame->findChild<QVBoxLayout *>(QStringLiteral("verticalLayout"));
    QVERIFY(column);
    QCOMPARE(column->count(), 3);

    QWidget *plotContainer = column->itemAt(0)->widget();
    QWidget *strip = column->itemAt(1)->widget();
    QWidget *scrollRow = column->itemAt(2)->widget();
    // QLayoutItem::widget() returns null for a nested layout or a spacer, so this also proves that
    // all three items are real widgets before they are used.
    QVERIFY(plotContainer && strip && scrollRow);
    QCOMPARE(strip->objectName(), QStringLiteral("axisInfoWidget"));
    QCOMPARE(strip->styleSheet(), QStringLiteral("background-color: white;"));

    // The plot and its vertical scroll column share the container's grid.
    auto *plot = window->findChild<QWidget *>(QStringLiteral("widgetGraphicView"));
    QCOMPARE(plot->parentWidget(), plotContainer);
    QCOMPARE(plot->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // With mouse tracking on, the plot gets move events while no button is pressed.
    QVERIFY(plot->testAttribute(Qt::WA_MouseTracking));
    auto *grid = qobject_cast<QGridLayout *>(plotContainer->layout());
    QVERIFY(grid);
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), plot);
    QWidget *verticalColumn = grid->itemAtPosition(0, 1)->widget();
    QCOMPARE(verticalColumn->width(), 10);
    // findChildren() returns siblings in the order they were added to their parent, so index 0 is
    // the button created first, here the up arrow.
    const auto arrows = verticalColumn->findChildren<QToolButton *>();
    QCOMPARE(arrows.size(), 2);
    QCOMPARE(arrows.at(0)->arrowType(), Qt::UpArrow);
    QCOMPARE(arrows.at(1)->arrowType(), Qt::DownArrow);
    QVERIFY(arrows.at(0)->autoRepeat());
    auto *vertical = verticalColumn->findChild<QScrollBar *>();
    // An unmodified vertical scroll bar has its minimum at the top. Inverted, the minimum is at
    // the bottom and values grow upwards, as they do on a plot's vertical axis.
    QVERIFY(vertical->invertedAppearance());
    QCOMPARE(vertical->orientation(), Qt::Vertical);

    const auto rowButtons = scrollRow->findChildren<QToolButton *>();
    QCOMPARE(rowButtons.size(), 2);
    QCOMPARE(rowButtons.at(0)->arrowType(), Qt::LeftArrow);
    QCOMPARE(rowButtons.at(1)->arrowType(), Qt::RightArrow);
    QCOMPARE(scrollRow->findChild<QScrollBar *>()->orientation(), Qt::Horizontal);

    // Both labels live in the strip; the form's label row is gone from the column.
    auto *date = window->findChild<QLabel *>(QStringLiteral("dateLabelGraph"));
    auto *step = window->findChild<QLabel *>(QStringLiteral("stepTimeLabel"));
    QCOMPARE(date->parentWidget(), strip);
    QCOMPARE(step->parentWidget(), strip);
    // indexOf() gives -1 for a widget the layout does not hold, so 0 and 1 prove both membership
    // and the order from left to right.
    QCOMPARE(strip->layout()->indexOf(date), 0);
    QCOMPARE(strip->layout()->indexOf(step), 1);
    QCOMPARE(strip->layout()->contentsMargins(), QMargins(6, 0, 6, 0));
    QCOMPARE(date->styleSheet(), QStringLiteral("padding-left: 6px;"));
    QCOMPARE(step->styleSheet(), QStringLiteral("padding-right: 6px;"));
    // The plot view fills both labels from the first replot on.
    QVERIFY(date->text().startsWith(QLatin1Char('[')));
    // "TextLabel" is the text Qt Designer gives a new label, so finding it would mean that nothing
    // had filled the label yet.
    QVERIFY(step->text() != QStringLiteral("TextLabel"));
}

void TestMainWindowForm::styleSheets()
{
    auto window = makeWindow();
    QCOMPARE(window->menuBar()->styleSheet(), Style::instance().menuBarStyle());
    // All three widgets carry the same sheet, so a change to panelStyle() reaches the tree as well
    // as both frames.
    for (const char *name : {"frameParameters", "parametersPanel", "projectTreeView"})
        QCOMPARE(window->findChild<QWidget *>(QLatin1String(name))->styleSheet(), Style::instance().panelStyle());
    // The search text includes the line break and the four spaces of indent, so reformatting the
    // style sheet breaks this check even if its meaning stays the same.
    QVERIFY(Style::instance().menuBarStyle().contains(QLatin1String("QMenu::item:disabled {\n    color: grey;")));
    QVERIFY(Style::instance().panelStyle().contains(QLatin1String("image: url(:/icon/arrow_down.png);")));
    // Equal addresses show that instance() hands out one shared object and not a new one per call.
    QCOMPARE(&Style::instance(), &Style::instance());
}

// Makes a round trip through the settings: the first window changes two actions away from their
// defaults and saves them, and a second window must come up with the changed states.
void TestMainWindowForm::displayActionsRestored()
{
    {
        auto window = makeWindow();
        // With empty settings the grid starts off and the zero line on. Both are flipped below, so
        // the second window cannot pass by just using its defaults.
        QVERIFY(!window->findChild<QAction *>(QStringLiteral("actionGrid"))->isChecked());
        QVERIFY(window->findChild<QAction *>(QStringLiteral("actionZero_line"))->isChecked());
        // setChecked() works on a disabled action too, which matters because both display actions
        // are disabled in a new window.
        window->findChild<QAction *>(QStringLiteral("actionGrid"))->setChecked(true);
        window->findChild<QAction *>(QStringLiteral("actionZero_line"))->setChecked(false);
        window->saveDisplayActionSettings();
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Display/Grid")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("Display/ZeroLine")).toBool(), false);
    auto window = makeWindow();
    QVERIFY(window->findChild<QAction *>(QStringLiteral("actionGrid"))->isChecked());
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("actionZero_line"))->isChecked());
}

// Covers the way from stored options to the plot itself, beyond the menu's check marks: the values
// are written first, and the window is then built without any action being touched.
void TestMainWindowForm::storedDisplayStateReachesThePlot()
{
    {
        // The inner scope ends this QSettings object before the window is built, so the values are
        // in place when the constructor reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("Display/Grid"), true);
        settings.setValue(QStringLiteral("Display/TargetLimits"), true);
    }
    auto window = makeWindow();
    PlotView *view = window->plotView();
    QVERIFY(view);
    // The view must draw into the plot widget that the form created, and not into a second one of
    // its own.
    QCOMPARE(view->plot(), window->findChild<QCustomPlot *>(QStringLiteral("widgetGraphicView")));
    // No file is checked at start, so the value axes get their grid too.
    QVERIFY(view->plot()->xAxis->grid()->visible());
    QVERIFY(view->plot()->yAxis->grid()->visible());
    QVERIFY(view->targetBand()->visible());
    QCOMPARE(view->dateLabel(), window->findChild<QLabel *>(QStringLiteral("dateLabelGraph")));
    QCOMPARE(view->stepLabel(), window->findChild<QLabel *>(QStringLiteral("stepTimeLabel")));
}

// Flips three display actions on a live window and expects the plot to follow at once and the new
// states to be stored.
void TestMainWindowForm::displayTogglesReachThePlot()
{
    auto window = makeWindow();
    PlotView *view = window->plotView();
    QCustomPlot *plot = view->plot();
    // A graph added by hand has nothing but its pen to mark it as a zero line: black, width 1,
    // dotted. The action below must find it by that and hide it.
    QCPGraph *zeroLine = plot->addGraph();
    zeroLine->setPen(QPen(Qt::black, 1, Qt::DotLine));

    auto *grid = window->findChild<QAction *>(QStringLiteral("actionGrid"));
    auto *zero = window->findChild<QAction *>(QStringLiteral("actionZero_line"));
    auto *target = window->findChild<QAction *>(QStringLiteral("actionTarget_limits"));
    // Pins the starting state, so the visible grid after the next call can only come from the
    // action.
    QVERIFY(!plot->yAxis->grid()->visible());
    // setChecked() emits toggled() when the state changes but not triggered(), so the plot has to
    // react to the former.
    grid->setChecked(true);
    QVERIFY(plot->yAxis->grid()->visible());
    zero->setChecked(false);
    QVERIFY(!zeroLine->visible());
    target->setChecked(true);
    QVERIFY(view->targetBand()->visible());

    // No save is called in this test, so finding the three states here shows that toggling alone
    // writes them.
    const DisplaySettings saved = DisplaySettings::load();
    QVERIFY(saved.grid);
    QVERIFY(!saved.zeroLine);
    QVERIFY(saved.targetLimits);
}

void TestMainWindowForm::clearingHidesAndEmptiesThePlot()
{
    auto window = makeWindow();
    QCustomPlot *plot = window->plotView()->plot();
    plot->addGraph();
    // Puts a second axis rect in the row below the first, so there is an extra one to remove. The
    // plot's layout takes ownership of it.
    plot->plotLayout()->addElement(1, 0, new QCPAxisRect(plot));
    // The plot area starts hidden, so it is shown first; otherwise the final check would hold even
    // if clearing hid nothing.
    window->setPlotAreaVisible(true);
    window->clearCheckedBinAndHidePlot();
    QCOMPARE(plot->graphCount(), 0);
    // The added axis rect is gone and one remains, so the plot still has axes to use for the next
    // data.
    QCOMPARE(plot->axisRectCount(), 1);
    // The container holding the plot is hidden.
    QVERIFY(plot->parentWidget()->isHidden());
}

void TestMainWindowForm::selectorLayout()
{
    auto window = makeWindow();
    QWidget *corner = window->menuBar()->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner);
    QCOMPARE(corner->layout()->contentsMargins(), QMargins(8, 3, 8, 3));
    QCOMPARE(corner->layout()->spacing(), 5);
    QCOMPARE(corner->layout()->count(), 3);
    // The casts double as type checks: qobject_cast gives null if another kind of widget sits at
    // that place in the layout.
    auto *label = qobject_cast<QLabel *>(corner->layout()->itemAt(0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("COM:"));
    auto *combo = qobject_cast<QComboBox *>(corner->layout()->itemAt(1)->widget());
    QVERIFY(combo);
    QCOMPARE(combo->objectName(), QStringLiteral("serialPortCombo"));
    QCOMPARE(combo->minimumWidth(), 220);
    QCOMPARE(combo->maximumWidth(), 320);
    QCOMPARE(combo->height(), 24);
    QCOMPARE(combo->toolTip(), QStringLiteral("VEK communication port"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Select COM port"));
    // Row 0 is the placeholder. Its empty data is what marks it as "no port", while real rows
    // carry the port name there.
    QVERIFY(combo->itemData(0).toString().isEmpty());
    // One placeholder plus the two ports from makeWindow().
    QCOMPARE(combo->count(), 3);
    // The shown text joins description and name, but the item data holds the bare name, and that
    // is the form written to the settings.
    QCOMPARE(combo->itemText(1), QStringLiteral("Adapter (ttyUSB0)"));
    QCOMPARE(combo->itemData(1).toString(), QStringLiteral("ttyUSB0"));
    auto *button = qobject_cast<QToolButton *>(corner->layout()->itemAt(2)->widget());
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("bluetoothButton"));
    QCOMPARE(button->size(), QSize(24, 24));
    QCOMPARE(button->iconSize(), QSize(18, 18));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->autoRaise());
    QCOMPARE(button->toolTip(), QStringLiteral("Bluetooth"));
}

// Changing the current row is enough to store the port: no button is pressed and no save is
// called.
void TestMainWindowForm::choosingPortWritesSettings()
{
    auto window = makeWindow();
    auto *combo = window->findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    combo->addItem(QStringLiteral("Test adapter (ttyTEST7)"), QStringLiteral("ttyTEST7"));
    // The added row is the last one: with three rows before it the count is now 4, so index 3 is
    // selected. The change of index is what makes the window write both keys.
    combo->setCurrentIndex(combo->count() - 1);

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("vek/com")).toString(), QStringLiteral("ttyTEST7"));
    QCOMPARE(settings.value(QStringLiteral("vek/comSelected")).toBool(), true);
    QCOMPARE(window->selectedSerialPortName(), QStringLiteral("ttyTEST7"));
}

// Going back to the placeholder must remove the stored name and clear the selected flag.
void TestMainWindowForm::placeholderForgetsPort()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("vek/com"), QStringLiteral("ttyTEST7"));
        settings.setValue(QStringLiteral("vek/comSelected"), true);
    }
    auto window = makeWindow();
    auto *combo = window->findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    combo->addItem(QStringLiteral("Test adapter (ttyTEST7)"), QStringLiteral("ttyTEST7"));
    // The stored port is not in the list, so the window starts on row 0, and selecting row 0 again
    // would emit no change signal. Moving to the added row first makes the step back to 0 a real
    // change.
    combo->setCurrentIndex(combo->count() - 1);
    combo->setCurrentIndex(0);

    QSettings settings;
    // The name's key must be gone altogether, not just empty. The flag is read through toBool(),
    // which accepts either a stored false or a missing key.
    QVERIFY(!settings.contains(QStringLiteral("vek/com")));
    QCOMPARE(settings.value(QStringLiteral("vek/comSelected")).toBool(), false);
    QVERIFY(window->selectedSerialPortName().isEmpty());
}

void TestMainWindowForm::prefixedNameIsStoredPlain()
{
    auto window = makeWindow();
    // Unescaped, the argument is \\.\COM12, the Windows device path form of a port name. Only the
    // part after the prefix may reach the settings. The second argument asks for the choice to be
    // stored.
    window->setSelectedSerialPortName(QStringLiteral("\\\\.\\COM12"), true);
    QCOMPARE(QSettings().value(QStringLiteral("vek/com")).toString(), QStringLiteral("COM12"));
    QCOMPARE(QSettings().value(QStringLiteral("vek/comSelected")).toBool(), true);

    // Without persistence nothing is written.
    window->setSelectedSerialPortName(QString(), false);
    QCOMPARE(QSettings().value(QStringLiteral("vek/com")).toString(), QStringLiteral("COM12"));
}

void TestMainWindowForm::storedAbsentPortShowsNotFound()
{
    // Any name outside the two fixed ports will do, as presence is judged by the list given to the
    // window.
    const QString absent = QStringLiteral("/dev/pts/987654");
    {
        QSettings settings;
        settings.setValue(QStringLiteral("vek/com"), absent);
        settings.setValue(QStringLiteral("vek/comSelected"), true);
    }
    auto window = makeWindow();
    auto *combo = window->findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    // A missing port is shown but not selected: the current row stays on the placeholder.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->itemText(combo->count() - 1), absent + QStringLiteral(" (not found)"));
    // The data is empty, as on the placeholder, so this row cannot hand out a port name when it is
    // current.
    QVERIFY(combo->itemData(combo->count() - 1).toString().isEmpty());
    // Placeholder, two ports and the "not found" row.
    QCOMPARE(combo->count(), 4);

    // The keys stay, and a workflow still gets the stored port.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("vek/com")).toString(), absent);
    QCOMPARE(settings.value(QStringLiteral("vek/comSelected")).toBool(), true);
    QCOMPARE(window->selectedSerialPortName(), absent);

    // A refresh does not add a second entry.
    window->refreshSerialPortSelector();
    QCOMPARE(combo->count(), 4);
}

// The stored name differs from the listed one only in case. It must count as the same port, and
// the listed spelling must be the one the window uses from then on.
void TestMainWindowForm::storedPortMatchesListedPortWithoutCase()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("vek/com"), QStringLiteral("TTYS0"));
        settings.setValue(QStringLiteral("vek/comSelected"), true);
    }
    auto window = makeWindow();
    auto *combo = window->findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("ttyS0"));
    // Three rows mean that no "not found" row was added, so the stored name was matched and not
    // treated as absent.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(window->selectedSerialPortName(), QStringLiteral("ttyS0"));
}

// An empty "button" means that no dialog may open, and "seen" lists the dialogs that did. "port"
// is the output argument after the call, where "unchanged" shows that a failed selection left the
// caller's string alone. "storedAfter" is the name in the settings at the end.
void TestMainWindowForm::selectSerialPort_data()
{
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("storedAfter");

    const QStringList two {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
    const QString absent = QStringLiteral("/dev/pts/987654");
    // In the first three rows a port is already stored, and it is returned without a dialog even
    // if it is absent or the list is empty. Whether it can be opened is not decided here.
    QTest::newRow("chosen port, present") << two << "ttyS0" << "" << true << "ttyS0" << QStringList() << "ttyS0";
    QTest::newRow("chosen port, absent") << two << absent << "" << true << absent << QStringList() << absent;
    QTest::newRow("chosen port, no ports") << QStringList() << absent << "" << true << absent << QStringList()
                                           << absent;
    // A seen entry is the title, a line break and the message. The list dialog in the next rows is
    // recorded by its title alone.
    QTest::newRow("no ports") << QStringList() << "" << "OK" << false << "unchanged"
                              << QStringList {QStringLiteral("VEK on\nNo serial ports found.")} << "";
    QTest::newRow("list dialog cancelled") << two << "" << "Cancel" << false << "unchanged"
                                           << QStringList {QStringLiteral("VEK on")} << "";
    // OK is pressed without touching the list, so the first port must be preselected.
    QTest::newRow("first port picked") << two << "" << "OK" << true << "ttyUSB0"
                                       << QStringList {QStringLiteral("VEK on")} << "ttyUSB0";
}

void TestMainWindowForm::selectSerialPort()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, stored);
    QFETCH(QString, button);
    QFETCH(bool, result);
    QFETCH(QString, port);
    QFETCH(QStringList, seen);
    QFETCH(QString, storedAfter);

    // For an empty "stored" no key is written at all, which is the state of a first start.
    if (!stored.isEmpty()) {
        QSettings settings;
        settings.setValue(QStringLiteral("vek/com"), stored);
        settings.setValue(QStringLiteral("vek/comSelected"), true);
    }
    auto window = makeWindow(ports);
    ModalAnswerer answerer;
    // The answer has to be queued before the call, because selectSerialPort() does not return
    // while its modal dialog is open.
    if (!button.isEmpty())
        answerer.answer(button);
    QString got = QStringLiteral("unchanged");
    QCOMPARE(window->selectSerialPort(QStringLiteral("VEK on"), got, {}), result);
    QCOMPARE(got, port);
    // Also fails when an unexpected dialog appeared, since rows with a stored port expect an empty
    // list.
    QCOMPARE(answerer.seen(), seen);
    QVERIFY(!QApplication::activeModalWidget());

    QSettings settings;
    // A missing key reads as an empty string, so this also covers the two rows in which nothing is
    // picked.
    QCOMPARE(settings.value(QStringLiteral("vek/com")).toString(), storedAfter);
    // Only the "first port picked" row gets here: the other successful rows had a stored port, and
    // the rest return false.
    if (result && stored.isEmpty()) {
        // The pick becomes the selector's choice as well.
        auto *combo = window->findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
        QCOMPARE(combo->currentData().toString(), port);
        QCOMPARE(settings.value(QStringLiteral("vek/comSelected")).toBool(), true);
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
MEROVAN_TEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
