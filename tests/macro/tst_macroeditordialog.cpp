/*
 * Drives a MacroEditorDialog the way a user does and checks what its widgets show and what ends up
 * in the current macro step. Widgets are reached by object name through child(), so the names in
 * the form are part of what these tests rely on. Serial ports come from g_ports by way of the
 * lister set in init(); the dialog reads them when it is built, so a test fills the list first and
 * calls refreshSerialPorts() after a later change. Steps are built with stepWith() and appended by
 * addCommandToSequence(), which also makes them current and loads the settings panel; edits in
 * that panel are then read back through currentStep().
 */
#include "teststart.h"
#include "macroeditordialog.h"
#include "macroeditorstyle.h"
#include "modalanswerer.h"

#include <QtWidgets>
#include <QTest>
#include <QTranslator>

using PortEntry = MacroEditorDialog::PortEntry;

namespace {

// Never returns null: a missing or differently typed widget ends the whole test program through
// qFatal, so callers use the result without a check.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Lists what the user can see, top to bottom, with commands indented by two spaces to set them
// apart from categories. A hidden category is skipped with all its commands, whatever their own
// state is.
QStringList visibleTree(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        if (category->isHidden())
            continue;
        out.append(category->text(0));
        for (int j = 0; j < category->childCount(); ++j) {
            if (!category->child(j)->isHidden())
                out.append(QStringLiteral("  ") + category->child(j)->text(0));
        }
    }
    return out;
}

// The lister reads this on each call and not just once, so changing it in a test is like plugging
// a device in or out. init() puts it back to one port before each test.
QList<PortEntry> g_ports;

// Leaves the step id at its default. No rule of the catalogue is applied here, so contradictory
// steps can be made on purpose.
MacroEditorDialog::MacroStep stepWith(const QString &commandId, bool all, const QString &channel,
                                      const QVariantMap &params = {})
{
    MacroEditorDialog::MacroStep step;
    step.commandId = commandId;
    step.allChannels = all;
    step.channel = channel;
    step.params = params;
    return step;
}

// Draws the button's icon at 34 by 24 pixels and reads a point near its middle, so the result is
// the colour of the switch as painted, in the form "#rrggbb".
QString switchColour(QToolButton *button)
{
    const QImage image = button->icon().pixmap(QSize(34, 24)).toImage();
    return QColor(image.pixel(16, 12)).name();
}

} // namespace

class TestMacroEditorDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void windowLayout();
    void commandTree();
    void germanCommandNamesFitTheList();
    void dropDownEntryUnderThePointerIsReadable();
    void filter_data();
    void filter();
    void portEntries_data();
    void portEntries();
    void portChoiceSurvivesRefresh();
    void portWidths();
    void noPorts();
    void parametersPageRoundTrip();
    void scheduleAndRepeat();
    void fixedScope();
    void channelChoices();
    void channelScopeToggle();
    void unknownCommand();
    void loadingIsNoEdit();
    void firmwareDialogCancelled();
    void titles();
    void centredOverParent();
    void selectedStepIsHighlighted();
    void newMacroForgetsTheCheck();
};

void TestMacroEditorDialog::init()
{
    // Runs before each test and each data row, so a list changed by one of them doesn't reach the
    // next.
    g_ports = {PortEntry{QStringLiteral("COM4"), QStringLiteral("USB Serial Port"), QString()}};
    MacroEditorDialog::setPortLister([] { return g_ports; });
}

void TestMacroEditorDialog::windowLayout()
{
    MacroEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(1000, 685));
    // Minimum and maximum equal to the size mean that the user can't resize the window.
    QCOMPARE(dialog.minimumSize(), QSize(1000, 685));
    QCOMPARE(dialog.maximumSize(), QSize(1000, 685));
    auto *splitter = child<QSplitter>(&dialog, "mainSplitter");
    QCOMPARE(splitter->count(), 3);
    QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("availablePanel"));
    auto *issues = child<QListWidget>(&dialog, "issuesList");
    QCOMPARE(issues->count(), 1);
    QCOMPARE(issues->item(0)->text(), QStringLiteral("No macro check has been run yet."));
    // The status keeps the form's name and text until it first changes.
    QCOMPARE(child<QLabel>(&dialog, "statusLabel")->text(), QStringLiteral("Ready"));

    QList<QToolButton *> buttons;
    for (QToolButton *b : child<QToolBar>(&dialog, "macroToolBar")->findChildren<QToolButton *>()) {
        // A toolbar owns tool buttons beyond those of its actions, such as the one for overflowing
        // entries. They have no default action and would spoil the count.
        if (b->defaultAction())
            buttons.append(b);
    }
    QCOMPARE(buttons.size(), 6);
    QStringList texts;
    for (QToolButton *b : buttons)
        texts.append(b->defaultAction()->text());
    QCOMPARE(texts, (QStringList{"New", "Open", "Save", "Save As", "Check macro", "Run"}));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(buttons[i]->width(), 30);
        QCOMPARE(buttons[i]->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    // These two buttons carry text whose width depends on the font, so just a lower limit is
    // checked, unlike the four icon buttons.
    QVERIFY(buttons[4]->width() >= 122);
    QVERIFY(buttons[5]->width() >= 70);
    QCOMPARE(buttons[4]->toolTip(), QStringLiteral("Check macro"));
    // Every panel has its header and content.
    for (const char *name : {"availablePanel", "sequencePanel", "settingsPanel", "issuesPanel"}) {
        QWidget *panel = child<QFrame>(&dialog, name);
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("panelHeader"), Qt::FindDirectChildrenOnly));
        QVERIFY(panel->findChild<QWidget *>(QStringLiteral("panelContent"), Qt::FindDirectChildrenOnly));
    }
    // With no step in the sequence there is nothing to set, so the settings stay hidden and no
    // channel is chosen.
    QVERIFY(!child<QStackedWidget>(&dialog, "settingsStack")->isVisible());
    QVERIFY(!child<QWidget>(&dialog, "startWarningWidget")->isVisible());
    QCOMPARE(child<QComboBox>(&dialog, "channelCombo")->count(), 4);
    QCOMPARE(child<QComboBox>(&dialog, "channelCombo")->currentIndex(), -1);

    // Saves a picture when the variable names a file. The two steps for it are added after all
    // checks, so the picture can't influence the result.
    const QString shot = qEnvironmentVariable("MEROVAN_SCREENSHOT");
    if (!shot.isEmpty()) {
        dialog.addCommandToSequence(QStringLiteral("transmit_parameters"), -1, nullptr);
        dialog.addCommandToSequence(QStringLiteral("start_later"), -1, nullptr);
        dialog.grab().save(shot);
    }
}

void TestMacroEditorDialog::commandTree()
{
    MacroEditorDialog dialog;
    auto *tree = child<QTreeWidget>(&dialog, "availableTree");
    // Commands are grouped by category but keep the catalogue's order within each group: "Low-High
    // delete" is seventh in the catalogue and third under Parameters.
    QCOMPARE(visibleTree(tree),
             (QStringList{"Parameters", "  Transmit parameters", "  Receive parameters", "  Low-High delete",
                          "Measurement", "  Receive measurement", "  Start new measurement",
                          "  Start measurement later", "  Stop saving", "  Continue saving", "Device",
                          "  VEK Clock set", "  VEK on", "  VEK off", "Firmware", "  Firmware Update"}));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = tree->topLevelItem(i);
        // Category rows are headings only; a drag can start from a command but not from a
        // category.
        QVERIFY(!(category->flags() & Qt::ItemIsSelectable));
        QVERIFY(!(category->flags() & Qt::ItemIsDragEnabled));
        QVERIFY(category->font(0).bold());
        QVERIFY(category->child(0)->flags() & Qt::ItemIsDragEnabled);
    }
    // The row carries the command id apart from its text, since the text changes with the
    // language.
    QCOMPARE(tree->topLevelItem(0)->child(0)->data(0, MacroEditorDialog::CommandIdRole).toString(),
             QStringLiteral("transmit_parameters"));
    QCOMPARE(tree->dragDropMode(), QAbstractItemView::DragOnly);
}

void TestMacroEditorDialog::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"Parameters", "  Transmit parameters", "  Receive parameters", "  Low-High delete",
                          "Measurement", "  Receive measurement", "  Start new measurement",
                          "  Start measurement later", "  Stop saving", "  Continue saving", "Device",
                          "  VEK Clock set", "  VEK on", "  VEK off", "Firmware", "  Firmware Update"};
    // Blanks alone count as no filter.
    QTest::newRow("spaces") << QStringLiteral("  ") << all;
    QTest::newRow("receive") << QStringLiteral("receive")
                             << QStringList{"Parameters", "  Receive parameters", "Measurement", "  Receive measurement"};
    // The filter looks at command titles and not at category names. No title contains "Device", so
    // the whole tree disappears.
    QTest::newRow("category name only") << QStringLiteral("Device") << QStringList();
    QTest::newRow("cleared") << QString() << all;
}

void TestMacroEditorDialog::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    MacroEditorDialog dialog;
    auto *search = child<QLineEdit>(&dialog, "searchEdit");
    // QLineEdit reports just real changes, so setting an empty text in a new field would run no
    // filter at all. This first text matches nothing and hides every row, and the tested text then
    // has to bring the right ones back.
    search->setText(QStringLiteral("xyz"));
    search->setText(text);
    QCOMPARE(visibleTree(child<QTreeWidget>(&dialog, "availableTree")), shown);
}

void TestMacroEditorDialog::portEntries_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("text");
    QTest::newRow("description") << "USB Serial Port" << QString() << "USB Serial Port (COM4)";
    QTest::newRow("both") << "USB Serial Port" << "Acme" << "USB Serial Port - Acme (COM4)";
    QTest::newRow("manufacturer") << QString() << "Acme" << "Acme (COM4)";
    QTest::newRow("neither") << QString() << QString() << "COM4";
}

void TestMacroEditorDialog::portEntries()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, text);
    g_ports = {PortEntry{QStringLiteral("COM4"), description, manufacturer}};
    MacroEditorDialog dialog;
    auto *box = child<QComboBox>(&dialog, "portCombo");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), text);
    // The text is for display; the plain port name is kept as item data, and that is what
    // selectedPortName() has to return.
    QCOMPARE(box->itemData(0).toString(), QStringLiteral("COM4"));
    QCOMPARE(dialog.selectedPortName(), QStringLiteral("COM4"));
}

// The choice is kept by name and not by position: COM5 moves from index 1 to index 2 and stays
// selected. Once it is gone, the remaining port takes its place.
void TestMacroEditorDialog::portChoiceSurvivesRefresh()
{
    g_ports = {PortEntry{"COM3", {}, {}}, PortEntry{"COM5", {}, {}}};
    MacroEditorDialog dialog;
    auto *box = child<QComboBox>(&dialog, "portCombo");
    box->setCurrentIndex(1);
    g_ports = {PortEntry{"COM1", {}, {}}, PortEntry{"COM2", {}, {}}, PortEntry{"COM5", {}, {}}};
    dialog.refreshSerialPorts();
    QCOMPARE(dialog.selectedPortName(), QStringLiteral("COM5"));
    g_ports = {PortEntry{"COM1", {}, {}}};
    dialog.refreshSerialPorts();
    QCOMPARE(dialog.selectedPortName(), QStringLiteral("COM1"));
}

void TestMacroEditorDialog::portWidths()
{
    // Sixty wide letters are far longer than the box may grow, so the second entry shows the upper
    // limit of 215 pixels and the short one the lower limit of 180.
    g_ports = {PortEntry{"COM4", {}, {}}, PortEntry{"COM9", QString(60, QLatin1Char('W')), {}}};
    MacroEditorDialog dialog;
    auto *box = child<QComboBox>(&dialog, "portCombo");
    auto *widget = child<QWidget>(&dialog, "macroPortWidget");
    QCOMPARE(box->width(), 180);
    // The surrounding widget is 36 pixels wider than the box, 180 + 36 = 216 and 215 + 36 = 251.
    // That covers the 30 pixel refresh button and a gap of 6.
    QCOMPARE(widget->size(), QSize(216, 30));
    box->setCurrentIndex(1);
    QCOMPARE(box->width(), 215);
    // The widget has to follow the box when the selection changes, or the refresh button would be
    // cut off.
    QCOMPARE(widget->size(), QSize(251, 30));
    QCOMPARE(child<QToolButton>(&dialog, "refreshPortsButton")->size(), QSize(30, 26));
}

// Without a port the box and the Run action are disabled and the status says why. A refresh that
// finds a port undoes all three, but must leave alone a status text that has nothing to do with
// ports.
void TestMacroEditorDialog::noPorts()
{
    g_ports.clear();
    MacroEditorDialog dialog;
    auto *box = child<QComboBox>(&dialog, "portCombo");
    QVERIFY(!box->isEnabled());
    QAction *run = nullptr;
    for (QAction *a : dialog.findChildren<QAction *>()) {
        if (a->text() == QLatin1String("Run"))
            run = a;
    }
    QVERIFY(run && !run->isEnabled());
    // The status label is renamed with its state: "statusLabel" at first, then "IssueStatus" or
    // "ReadyStatus". After the first change it has to be looked up by the new name.
    QLabel *status = dialog.findChild<QLabel *>(QStringLiteral("IssueStatus"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("No serial ports found."));
    QCOMPARE(dialog.selectedPortName(), QString());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = status->grab().toImage();
    // Looks for one pixel of exactly the warning colour in the drawn label. Smoothed letter edges
    // have mixed shades, but a single full stroke is enough, and the test doesn't depend on where
    // the text lies.
    bool amber = false;
    for (int y = 0; y < image.height() && !amber; ++y)
        for (int x = 0; x < image.width() && !amber; ++x)
            amber = QColor(image.pixel(x, y)).name() == QLatin1String("#b45309");
    QVERIFY(amber);

    g_ports = {PortEntry{"COM4", {}, {}}};
    dialog.refreshSerialPorts();
    QVERIFY(box->isEnabled() && run->isEnabled());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ReadyStatus"))->text(), QStringLiteral("Ready"));

    // Another status stays after a refresh.
    dialog.setRunStatus(QStringLiteral("2 issue(s)"), true);
    dialog.refreshSerialPorts();
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("IssueStatus"))->text(), QStringLiteral("2 issue(s)"));
}

void TestMacroEditorDialog::parametersPageRoundTrip()
{
    MacroEditorDialog dialog;
    // The "start" entry has no field on this page. It is there to show that writing the page back
    // keeps parameters the page doesn't know.
    const QVariantMap params{{"code", "7"},          {"name", "Boiler"},      {"mode", "Temp"},
                             {"resolution", "0.1"},  {"average", "4"},        {"upperTarget", "80"},
                             {"lowerTarget", "20"},  {"storageMode", "Polling"}, {"targetSaving", "Yes"},
                             {"upperAlarm", "95"},   {"lowerAlarm", "5"},     {"start", "keep"}};
    const MacroEditorDialog::MacroStep source = stepWith("transmit_parameters", false, "CH2", params);
    // The index -1 appends the step, and the pointer gives its channel and parameters; with a null
    // pointer the command starts with its defaults.
    dialog.addCommandToSequence(source.commandId, -1, &source);
    QCOMPARE(child<QStackedWidget>(&dialog, "settingsStack")->currentIndex(), 2);
    QCOMPARE(child<QLineEdit>(&dialog, "paramNameEdit")->text(), QStringLiteral("Boiler"));
    QCOMPARE(child<QComboBox>(&dialog, "paramStorageModeCombo")->currentText(), QStringLiteral("Polling"));
    QCOMPARE(child<QComboBox>(&dialog, "channelCombo")->currentText(), QStringLiteral("CH2"));

    // One edit writes the page into the step. The blanks around the 8 are cut off, and all other
    // values must come back as they were loaded.
    child<QLineEdit>(&dialog, "paramCodeEdit")->setText(QStringLiteral("  8  "));
    const MacroEditorDialog::MacroStep *step = dialog.currentStep();
    QVERIFY(step);
    QVariantMap expected = params;
    expected.insert("code", "8");
    QCOMPARE(step->params, expected);
    QCOMPARE(step->channel, QStringLiteral("CH2"));
    QVERIFY(!step->allChannels);

    // Missing keys show as empty fields and the first items of the two boxes.
    const MacroEditorDialog::MacroStep bare = stepWith("transmit_parameters", true, QString());
    // Loaded right after a filled step, so values left over from that step would show in the
    // fields.
    dialog.addCommandToSequence(bare.commandId, -1, &bare);
    QCOMPARE(child<QLineEdit>(&dialog, "paramNameEdit")->text(), QString());
    QCOMPARE(child<QComboBox>(&dialog, "paramStorageModeCombo")->currentText(), QStringLiteral("Standard"));
    QCOMPARE(child<QComboBox>(&dialog, "paramTargetSavingCombo")->currentText(), QStringLiteral("No"));
}

void TestMacroEditorDialog::scheduleAndRepeat()
{
    MacroEditorDialog dialog;
    // isVisible() is true only for widgets whose window is shown, so the warning checks below need
    // this.
    dialog.show();
    // One second earlier than now, as the lower bound for the start that the dialog sets in place
    // of the unreadable "tomorrow".
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const MacroEditorDialog::MacroStep invalid = stepWith("start_later", true, {}, {{"start", "tomorrow"}, {"repeat", 1}});
    dialog.addCommandToSequence(invalid.commandId, -1, &invalid);
    auto *start = child<QDateTimeEdit>(&dialog, "startDateTimeEdit");
    auto *stop = child<QDateTimeEdit>(&dialog, "stopDateTimeEdit");
    // The field may hold whole seconds only, so the milliseconds are taken off the bound:
    // 10:00:04.700 becomes 10:00:04.000.
    QVERIFY(start->dateTime() >= before.addMSecs(-before.time().msec()));
    // A missing stop is set one hour after the start. The second of tolerance allows for rounding
    // of the two times.
    QVERIFY(qAbs(start->dateTime().secsTo(stop->dateTime()) - 3600) <= 1);
    QVERIFY(child<QToolButton>(&dialog, "repeatDailyButton")->isChecked());
    // (A start of "now" may already lie in the past when the panel compares it: no check here.)

    const MacroEditorDialog::MacroStep past
        = stepWith("start_later", true, {}, {{"start", "2020-01-01T10:00:00"}, {"stop", "2020-01-01T11:00:00"}, {"repeat", 7}});
    dialog.addCommandToSequence(past.commandId, -1, &past);
    QVERIFY(child<QWidget>(&dialog, "startWarningWidget")->isVisible());
    QCOMPARE(child<QLabel>(&dialog, "startWarningLabel")->text(), QStringLiteral("Start time must be in the future"));
    // 7 names no button: Daily stays checked and the first edit writes it.
    QVERIFY(child<QToolButton>(&dialog, "repeatDailyButton")->isChecked());
    // A start in the future removes the warning at once, and this first edit writes the page into
    // the step.
    start->setDateTime(QDateTime::currentDateTime().addDays(2));
    QVERIFY(!child<QWidget>(&dialog, "startWarningWidget")->isVisible());
    const MacroEditorDialog::MacroStep *step = dialog.currentStep();
    // The stored 7 is replaced by the 1 of the checked Daily button.
    QCOMPARE(step->params.value("repeat").toInt(), 1);
    QCOMPARE(step->params.value("repeat").metaType().id(), int(QMetaType::Int));
    // The stop was not edited, so it keeps its value although it now lies before the start.
    QCOMPARE(step->params.value("stop").toString(), QStringLiteral("2020-01-01T11:00:00"));
    QCOMPARE(QDateTime::fromString(step->params.value("start").toString(), Qt::ISODate).date(),
             QDate::currentDate().addDays(2));
}

void TestMacroEditorDialog::fixedScope()
{
    MacroEditorDialog dialog;
    dialog.show();
    // A single channel contradicts this command, which applies to the whole device; the panel has
    // to show all channels regardless.
    const MacroEditorDialog::MacroStep clock = stepWith("vek_clock_set", false, "CH2");
    dialog.addCommandToSequence(clock.commandId, -1, &clock);
    auto *check = child<QToolButton>(&dialog, "allChannelsCheck");
    auto *combo = child<QComboBox>(&dialog, "channelCombo");
    QVERIFY(check->isChecked());
    // The switch is locked by ignoring the mouse and refusing the focus, not by being disabled.
    // Its pale colour, different from both normal states, is what shows the lock.
    QVERIFY(check->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(check->focusPolicy(), Qt::NoFocus);
    QCOMPARE(switchColour(check), QStringLiteral("#dbe3ec"));
    QVERIFY(!combo->isEnabled());
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(!child<QLabel>(&dialog, "allChannelsTextLabel")->isEnabled());

    // Whatever the widgets say, the step is written for all channels.
    combo->setEnabled(true);
    combo->setCurrentIndex(2);
    const MacroEditorDialog::MacroStep *step = dialog.currentStep();
    QVERIFY(step->allChannels);
    QCOMPARE(step->channel, QString());
}

void TestMacroEditorDialog::channelChoices()
{
    MacroEditorDialog dialog;
    auto *combo = child<QComboBox>(&dialog, "channelCombo");
    const MacroEditorDialog::MacroStep ch3 = stepWith("receive_parameters", false, "CH3");
    dialog.addCommandToSequence(ch3.commandId, -1, &ch3);
    QCOMPARE(combo->currentText(), QStringLiteral("CH3"));
    QVERIFY(combo->isEnabled());
    QVERIFY(!child<QToolButton>(&dialog, "allChannelsCheck")->isChecked());

    // The blanks are trimmed. CH7 is not among the four standard channels, so it is added as a
    // fifth entry instead of being replaced.
    const MacroEditorDialog::MacroStep ch7 = stepWith("receive_parameters", false, " CH7 ");
    dialog.addCommandToSequence(ch7.commandId, -1, &ch7);
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->currentText(), QStringLiteral("CH7"));
    // Index 4 is the added entry; it needs a coloured icon like the others, which is read from the
    // drawn picture.
    const QImage icon = combo->itemIcon(4).pixmap(QSize(32, 16)).toImage();
    QCOMPARE(QColor(icon.pixel(20, 8)).name(), QStringLiteral("#3b9fea"));
    // Loading it again finds the item.
    auto *list = child<QListWidget>(&dialog, "sequenceList");
    // Moves away and back, so the CH7 step is loaded a second time. The count must stay at five.
    list->setCurrentRow(0);
    list->setCurrentRow(1);
    QCOMPARE(combo->count(), 5);

    // A single-channel step without a channel name shows CH1, so the box is not left blank.
    const MacroEditorDialog::MacroStep empty = stepWith("receive_parameters", false, QString());
    dialog.addCommandToSequence(empty.commandId, -1, &empty);
    QCOMPARE(combo->currentText(), QStringLiteral("CH1"));
    child<QLineEdit>(&dialog, "firmwarePathEdit")->setText(QStringLiteral("x")); // page 1: not written
    combo->setCurrentIndex(0);
    child<QComboBox>(&dialog, "channelCombo")->setCurrentText(QStringLiteral("CH1"));
    // CH1 was already showing, so choosing it again reports no change. This explicit call is what
    // writes the shown channel into the step.
    dialog.syncCurrentStepFromSettings();
    QCOMPARE(dialog.currentStep()->channel, QStringLiteral("CH1"));
    // The firmware field belongs to another page. Only the page that fits the command may write
    // its fields.
    QVERIFY(!dialog.currentStep()->params.contains(QStringLiteral("firmwarePath")));
}

void TestMacroEditorDialog::channelScopeToggle()
{
    MacroEditorDialog dialog;
    const MacroEditorDialog::MacroStep all = stepWith("receive_measurement", true, QString());
    dialog.addCommandToSequence(all.commandId, -1, &all);
    auto *check = child<QToolButton>(&dialog, "allChannelsCheck");
    auto *combo = child<QComboBox>(&dialog, "channelCombo");
    QVERIFY(!combo->isEnabled());
    // Turning the switch off must pick a channel at once, because the step would otherwise be for
    // a single channel without naming it.
    check->setChecked(false);
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->currentText(), QStringLiteral("CH1"));
    QCOMPARE(dialog.currentStep()->channel, QStringLiteral("CH1"));
    QCOMPARE(switchColour(check), QStringLiteral("#cbd5e1"));
    // Turning it on again clears the channel in the box and in the step, so no old name stays
    // behind the all-channels setting.
    check->setChecked(true);
    QVERIFY(!combo->isEnabled());
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(dialog.currentStep()->allChannels);
    QCOMPARE(dialog.currentStep()->channel, QString());
    QCOMPARE(switchColour(check), QStringLiteral("#1f7fd1"));
}

void TestMacroEditorDialog::unknownCommand()
{
    // Only the catalogue's commands are added; a step of another command is put in directly.
    struct Dialog : MacroEditorDialog
    {
        using MacroEditorDialog::insertStep;
    } dialog;
    MacroEditorDialog::MacroStep unknown = stepWith("bogus", false, "CH2");
    dialog.addCommandToSequence(unknown.commandId, -1, &unknown);
    // The unknown command was refused without an error; the sequence is still empty.
    QCOMPARE(child<QListWidget>(&dialog, "sequenceList")->count(), 0);
    unknown.id = 99;
    dialog.insertStep(unknown, -1);
    // An unknown command gets the general page with its notice. Its channel can still be changed,
    // as no catalogue rule ties it to all channels.
    QCOMPARE(child<QStackedWidget>(&dialog, "settingsStack")->currentIndex(), 1);
    QCOMPARE(child<QLabel>(&dialog, "genericTextLabel")->text(),
             QStringLiteral("No additional parameters are required for this command."));
    QVERIFY(!child<QToolButton>(&dialog, "allChannelsCheck")->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(child<QComboBox>(&dialog, "channelCombo")->currentText(), QStringLiteral("CH2"));
}

// Filling the panel changes the same widgets as a user does, so loading must not be taken for an
// edit. If it were, selecting a step would mark the macro as changed, or copy values of the step
// shown before into the new one.
void TestMacroEditorDialog::loadingIsNoEdit()
{
    MacroEditorDialog dialog;
    // The two steps share a page but differ in name and scope, so a value carried over from one to
    // the other is seen.
    const MacroEditorDialog::MacroStep a = stepWith("transmit_parameters", false, "CH2", {{"name", "A"}});
    const MacroEditorDialog::MacroStep b = stepWith("transmit_parameters", true, {}, {{"name", "B"}});
    dialog.addCommandToSequence(a.commandId, -1, &a);
    dialog.addCommandToSequence(b.commandId, -1, &b);
    // Clears the changed mark after the set-up, so from here on only a real edit may set it.
    dialog.setEditing(false);
    auto *list = child<QListWidget>(&dialog, "sequenceList");
    list->setCurrentRow(0);
    QCOMPARE(child<QLineEdit>(&dialog, "paramNameEdit")->text(), QStringLiteral("A"));
    list->setCurrentRow(1);
    QVERIFY(!dialog.isEditing());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macro editor"));
    // Switching never writes the old panel values into the new step.
    list->setCurrentRow(0);
    QCOMPARE(dialog.currentStep()->params.value("name").toString(), QStringLiteral("A"));
    QCOMPARE(dialog.currentStep()->channel, QStringLiteral("CH2"));
    // The counterpart: a change made after loading has to count as an edit again.
    child<QLineEdit>(&dialog, "paramNameEdit")->setText(QStringLiteral("A2"));
    QVERIFY(dialog.isEditing());
}

void TestMacroEditorDialog::firmwareDialogCancelled()
{
    MacroEditorDialog dialog;
    dialog.show();
    const MacroEditorDialog::MacroStep fw = stepWith("firmware_update", true, {}, {{"firmwarePath", "/opt/fw.bin"}});
    dialog.addCommandToSequence(fw.commandId, -1, &fw);
    QCOMPARE(child<QLineEdit>(&dialog, "firmwarePathEdit")->text(), QStringLiteral("/opt/fw.bin"));
    ModalAnswerer answerer;
    // Must be queued before the click, because the file dialog may hold up the click until it has
    // been answered.
    answerer.answer(QStringLiteral("Cancel"));
    QTest::mouseClick(child<QToolButton>(&dialog, "firmwareBrowseButton"), Qt::LeftButton);
    // Zero pending answers prove that a dialog really opened; without this the test would also
    // pass if the button did nothing.
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(child<QLineEdit>(&dialog, "firmwarePathEdit")->text(), QStringLiteral("/opt/fw.bin"));
    QCOMPARE(dialog.currentStep()->params.value("firmwarePath").toString(), QStringLiteral("/opt/fw.bin"));
}

void TestMacroEditorDialog::titles()
{
    // The derived type makes a method of the dialog callable from the test without changing the
    // dialog's own interface.
    struct TitleDialog : MacroEditorDialog
    {
        using MacroEditorDialog::setCurrentFilePath;
    } dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macro editor"));
    dialog.setEditing(true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macro editor*"));
    dialog.setCurrentFilePath(QStringLiteral("/some/folder/name.mcx"));
    dialog.setEditing(true);
    // The title shows the file name without its folder, and the star at the end stands for unsaved
    // changes.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macro editor - name.mcx*"));
    dialog.setEditing(false);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Macro editor - name.mcx"));
}

void TestMacroEditorDialog::centredOverParent()
{
    QWidget parent;
    parent.setGeometry(100, 50, 1400, 900);
    MacroEditorDialog dialog(&parent);
    // Checked without showing the dialog, so the constructor itself must place it. The parent's
    // centre is (799, 499), which a window of 1000 by 685 has with its corner at (300, 157).
    QCOMPARE(dialog.geometry().center(), parent.geometry().center());
}

// The colour the middle of a sequence row shows on screen.
static QColor rowColour(MacroEditorDialog &dialog, int row)
{
    QListWidget *list = child<QListWidget>(&dialog, "sequenceList");
    // The row's geometry and the grabbed picture both use viewport coordinates, so the rectangle
    // serves directly as a pixel position. This holds at a device pixel ratio of 1.
    const QRect rect = list->itemWidget(list->item(row))->geometry();
    const QImage image = list->viewport()->grab().toImage();
    // Left of the text, inside the row.
    return QColor(image.pixel(rect.left() + 2, rect.center().y()));
}

void TestMacroEditorDialog::selectedStepIsHighlighted()
{
    MacroEditorDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.addCommandToSequence(QStringLiteral("start_immediate"), -1, nullptr);
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QListWidget *list = child<QListWidget>(&dialog, "sequenceList");
    list->setCurrentRow(1);
    // Retries because the new colour may appear only after pending events have run. The other row
    // can then be compared at once.
    QTRY_COMPARE(rowColour(dialog, 1), QColor(QStringLiteral("#b9ddff")));
    QCOMPARE(rowColour(dialog, 0), QColor(QStringLiteral("#ffffff")));
    // Going back shows that the highlight moves with the selection and isn't left on the row
    // chosen before.
    list->setCurrentRow(0);
    QTRY_COMPARE(rowColour(dialog, 0), QColor(QStringLiteral("#b9ddff")));
    QCOMPARE(rowColour(dialog, 1), QColor(QStringLiteral("#ffffff")));
}

// A new macro has not been checked: the result of the last check goes with the old one.
void TestMacroEditorDialog::newMacroForgetsTheCheck()
{
    MacroEditorDialog dialog;
    QListWidget *issues = child<QListWidget>(&dialog, "issuesList");
    // Fetched while the label still has its first name. The pointer stays valid when the status
    // renames it.
    auto *status = child<QLabel>(&dialog, "statusLabel");
    // The texts of an untouched dialog are the expected values, so the test doesn't repeat their
    // wording.
    const QStringList fresh{issues->item(0)->text()};
    const QString freshStatus = status->text();
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QVERIFY(dialog.checkMacro(false));
    // Makes sure the check has changed the list; otherwise the comparison at the end would pass
    // without anything having been reset.
    QCOMPARE(issues->item(0)->text(), QStringLiteral("No issues found."));

    ModalAnswerer answerer;
    // The added step is unsaved, so newMacro() asks about it first. The pending count below shows
    // that the question came.
    answerer.answer(QStringLiteral("Discard"));
    dialog.newMacro();
    QCOMPARE(answerer.pending(), 0);
    QStringList shown;
    for (int row = 0; row < issues->count(); ++row)
        shown << issues->item(row)->text();
    QCOMPARE(shown, fresh);
    QCOMPARE(status->text(), freshStatus);
}

void TestMacroEditorDialog::germanCommandNamesFitTheList()
{
    // "Speicherung unterbrechen" and its neighbours are longer than the English names.
    QTranslator translator;
    // Installed before the editor is built, because the tree takes its texts while it is being set
    // up.
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    QCoreApplication::installTranslator(&translator);
    int needed = 0;
    int shown = 0;
    {
        // Lives in a block of its own, so the editor is gone before the translator is removed and
        // isn't translated back.
        MacroEditorDialog editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto *tree = editor.findChild<QTreeWidget *>(QStringLiteral("availableTree"));
        // QTreeView makes this method protected, while its base class has it public. The cast
        // opens the access; as the method is virtual, the tree's own version still runs.
        needed = static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0);
        // The viewport leaves out the frame and a scroll bar, so this is the width that is really
        // there for the names.
        shown = tree->viewport()->width();
    }
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(shown >= needed, qPrintable(QStringLiteral("%1 < %2").arg(shown).arg(needed)));
}

void TestMacroEditorDialog::dropDownEntryUnderThePointerIsReadable()
{
    // The entry under the pointer keeps its text: the row drawn as hovered holds pixels of a
    // colour other than the one behind them.
    MacroEditorDialog editor;
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *combo = editor.findChild<QComboBox *>(QStringLiteral("paramStorageModeCombo"));
    QVERIFY(combo);
    QVERIFY(combo->count() > 1);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // The second entry is used because it isn't the one selected at first; the count checked above
    // makes sure it exists.
    const QModelIndex index = view->model()->index(1, combo->modelColumn());
    // Making the entry current stands in for moving the pointer onto it, so the test doesn't
    // depend on a real mouse position.
    view->setCurrentIndex(index);
    const QRect row = view->visualRect(index);
    const QImage image = view->viewport()->grab(row).toImage();
    if (!qEnvironmentVariableIsEmpty("MEROVAN_SAVE_SHOT"))
        image.save(qEnvironmentVariable("MEROVAN_SAVE_SHOT"));
    // A row whose text has the colour of its background comes out as a plain area with very few
    // colours. Readable text adds many shades through its smoothed edges, and more than four are
    // asked for so that a border or two doesn't pass as text.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    // Closed before the check, because a failed check leaves the function at once and the popup
    // would still be open.
    combo->hidePopup();
    QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
}

MEROVAN_TEST_MAIN(TestMacroEditorDialog)
#include "tst_macroeditordialog.moc"
