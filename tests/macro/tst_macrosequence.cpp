/*
 * Drives the macro editor dialog through its step sequence: adding, dropping, moving and deleting
 * rows, checking the rules, running and closing. The tests work on a subclass of the dialog that
 * finds child widgets by object name and reads rows, menus, issues and status back as plain
 * values. Answers to message boxes are queued before the call that opens them, because a modal box
 * blocks that call. The serial ports come from a shared global that is reset before each test and
 * changed where a test needs other ports.
 */
#include "teststart.h"
#include "macroeditordialog.h"
#include "modalanswerer.h"

#include <QtWidgets>
#include <QSignalSpy>
#include <QTest>

using MacroStep = MacroEditorDialog::MacroStep;

namespace {

// Looks a child up by type and object name and ends the run if there is none, so callers use the
// result without a null check.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *w = dialog->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// Leaves the id alone: addCommandToSequence gives out ids itself, while a step passed straight to
// insertStep gets its id from the test.
MacroStep step(const QString &commandId, bool all = true, const QString &channel = {}, const QVariantMap &params = {})
{
    MacroStep s;
    s.commandId = commandId;
    s.allChannels = all;
    s.channel = channel;
    s.params = params;
    return s;
}

// ISODate writes whole seconds and drops milliseconds. The rule times are whole seconds, so
// nothing is lost.
QString iso(const QDateTime &t)
{
    return t.toString(Qt::ISODate);
}

// Opens up inherited members that the tests call directly and replaces dragSource. An event built
// by hand has no real drag behind it, so a test names the widget it is meant to come from in
// source. The row helpers fetch the row's widget again on each call and need a row that exists.
struct Dialog : MacroEditorDialog
{
    using MacroEditorDialog::eventFilter;
    using MacroEditorDialog::insertStep;
    QObject *source = nullptr;
    QObject *dragSource(const QDropEvent *) const override { return source; }
    using MacroEditorDialog::setCurrentFilePath;

    QListWidget *list() { return child<QListWidget>(this, "sequenceList"); }
    QList<int> ids()
    {
        QList<int> out;
        for (int r = 0; r < list()->count(); ++r)
            out.append(list()->item(r)->data(StepIdRole).toInt());
        return out;
    }
    QWidget *rowWidget(int row) { return list()->itemWidget(list()->item(row)); }
    // Reads the palette and not rendered pixels, so it also works on a dialog that was never
    // shown.
    QString rowColour(int row) { return rowWidget(row)->palette().color(QPalette::Window).name(); }
    // Labels without text are passed over, so the result is the first visible wording of the row,
    // or an empty string.
    QString rowText(int row)
    {
        for (QLabel *label : rowWidget(row)->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                return label->text();
        }
        return QString();
    }
    bool rowHasWarning(int row)
    {
        for (QLabel *label : rowWidget(row)->findChildren<QLabel *>()) {
            if (label->toolTip() == QLatin1String("This step has issues"))
                return true;
        }
        return false;
    }
    QMenu *rowMenu(int row) { return rowWidget(row)->findChild<QToolButton *>(QStringLiteral("stepActionsButton"))->menu(); }
    // Compares the exact text and gives null if no entry matches. Callers use the result directly,
    // so a renamed entry ends in a crash and not in a failed check.
    QAction *menuAction(int row, const QString &text)
    {
        for (QAction *a : rowMenu(row)->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // findChildren searches the whole tree below the dialog. The parent check leaves out actions
    // of the same text that belong to a menu or another child.
    QAction *toolAction(const QString &text)
    {
        for (QAction *a : findChildren<QAction *>()) {
            if (a->text() == text && a->parent() == this)
                return a;
        }
        return nullptr;
    }
    QStringList issueLines()
    {
        QStringList out;
        auto *issues = child<QListWidget>(this, "issuesList");
        for (int r = 0; r < issues->count(); ++r)
            out.append(issues->item(r)->text());
        return out;
    }
    // Tries three object names in turn and joins the first one found with the label's text, as in
    // "ReadyStatus:Ready". The name is part of the result because it changes with the state.
    // child() is no use here, as it would end the run at the first name not in use.
    QString status() const
    {
        for (const char *name : {"statusLabel", "ReadyStatus", "IssueStatus"}) {
            if (auto *l = findChild<QLabel *>(QLatin1String(name)))
                return QLatin1String(name) + QLatin1Char(':') + l->text();
        }
        return QString();
    }
};

// The port lister reads this each time it runs, so a test changes it and then calls
// refreshSerialPorts.
QList<MacroEditorDialog::PortEntry> g_ports;

} // namespace

class TestMacroSequence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void idsGoOn();
    void categoryDoubleClickAddsNothing();
    void drops_data();
    void drops();
    void dragFromElsewhereRefused();
    void rowMenu();
    void deleteOnlyStep();
    void rowsWithIssues();
    void rowColours();
    void newMacroQuestion();
    void rules_data();
    void rules();
    void checkMacro();
    void run();
    void runLocksTheEditor();
    void closing();
};

// Qt Test calls this before each test function and each data row. The lister is set on the class
// and not on one dialog, so it outlasts the dialogs, and the ports must be put back after a test
// that changed them.
void TestMacroSequence::init()
{
    g_ports = {MacroEditorDialog::PortEntry{QStringLiteral("COM4"), QStringLiteral("USB Serial Port"), QString()}};
    MacroEditorDialog::setPortLister([] { return g_ports; });
}

void TestMacroSequence::idsGoOn()
{
    Dialog dialog;
    // Index -1 appends, and the null pointer means there is no step to copy from.
    for (int i = 0; i < 3; ++i)
        dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QCOMPARE(dialog.ids(), (QList<int>{1, 2, 3}));
    // Clearing does not restart the numbering: 1 to 3 are used up, so the next step gets 4, and
    // the one after newMacro gets 5. An unknown command adds no row.
    dialog.clearMacro();
    QVERIFY(dialog.ids().isEmpty());
    dialog.addCommandToSequence(QStringLiteral("vek_off"), -1, nullptr);
    QCOMPARE(dialog.ids(), (QList<int>{4}));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Discard"));
    dialog.newMacro();
    // No answer left over proves that the question really came up.
    QCOMPARE(answerer.pending(), 0);
    dialog.addCommandToSequence(QStringLiteral("vek_off"), -1, nullptr);
    QCOMPARE(dialog.ids(), (QList<int>{5}));
    dialog.addCommandToSequence(QStringLiteral("bogus"), -1, nullptr);
    QCOMPARE(dialog.ids(), (QList<int>{5}));
}

void TestMacroSequence::categoryDoubleClickAddsNothing()
{
    Dialog dialog;
    auto *tree = child<QTreeWidget>(&dialog, "availableTree");
    // The signal is emitted by hand. A top-level item is a category and has no command to add,
    // while its second child has one.
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    QCOMPARE(dialog.list()->count(), 0);
    emit tree->itemDoubleClicked(tree->topLevelItem(0)->child(1), 0);
    QCOMPARE(dialog.list()->count(), 1);
    QCOMPARE(dialog.currentStep()->commandId, QStringLiteral("receive_parameters"));
}

void TestMacroSequence::drops_data()
{
    QTest::addColumn<int>("targetRow");
    // The half of the row under the pointer decides. The upper half of row 2 inserts before it, at
    // 2, and the lower half after it, at 3. With four steps, a drop below the last row appends at
    // 4. A target of -1 means no row.
    QTest::addColumn<bool>("lowerHalf");
    QTest::addColumn<int>("insertedAt");
    QTest::newRow("upper half of row 2") << 2 << false << 2;
    QTest::newRow("lower half of row 2") << 2 << true << 3;
    QTest::newRow("below the last row") << -1 << false << 4;
}

void TestMacroSequence::drops()
{
    QFETCH(int, targetRow);
    QFETCH(bool, lowerHalf);
    QFETCH(int, insertedAt);
    Dialog dialog;
    dialog.show();
    // The drop points come from the rows' rectangles, so the window has to be laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int i = 0; i < 4; ++i)
        dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    auto *tree = child<QTreeWidget>(&dialog, "availableTree");
    tree->setCurrentItem(tree->topLevelItem(2)->child(2)); // VEK off
    // Item views receive drag events on their viewport, and both the event positions and
    // visualRect use its coordinates.
    QWidget *viewport = dialog.list()->viewport();
    QPoint at(10, viewport->height() - 2);
    if (targetRow >= 0) {
        const QRect rect = dialog.list()->visualRect(dialog.list()->model()->index(targetRow, 0));
        // Two pixels inside the edge keeps the point on the row and well away from its middle.
        at = QPoint(10, lowerHalf ? rect.bottom() - 2 : rect.top() + 2);
    }
    auto *mime = new QMimeData;
    // The mime data stays empty, as the dropped command comes from the tree's current item.
    // sendEvent delivers at once and the events do not own the data, so it must outlive both and
    // is deleted at the end.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // The drag's source is the tree.
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    dialog.source = tree;
    QApplication::sendEvent(viewport, &enter);
    // The enter event came from the tree itself and the drop comes from its viewport. Both have to
    // count as the tree.
    dialog.source = tree->viewport();
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(dialog.list()->count(), 5);
    QCOMPARE(dialog.list()->currentRow(), insertedAt);
    QCOMPARE(dialog.currentStep()->commandId, QStringLiteral("vek_off"));
    delete mime;
}

void TestMacroSequence::dragFromElsewhereRefused()
{
    Dialog dialog;
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    auto *tree = child<QTreeWidget>(&dialog, "availableTree");
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QMimeData mime;
    QLineEdit other;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    dialog.source = &other;
    drop.ignore();
    // Calling the filter directly keeps the list's own drop handling out, so the row count shows
    // what the filter alone did.
    dialog.eventFilter(dialog.list()->viewport(), &drop);
    QCOMPARE(dialog.list()->count(), 1);
    // From the tree, but its current item is a category.
    tree->setCurrentItem(tree->topLevelItem(0));
    dialog.source = tree;
    dialog.eventFilter(dialog.list()->viewport(), &drop);
    QCOMPARE(dialog.list()->count(), 1);
}

void TestMacroSequence::rowMenu()
{
    Dialog dialog;
    const MacroStep a = step("receive_parameters", false, "CH3", {{"x", 1}});
    dialog.addCommandToSequence(a.commandId, -1, &a);
    QVERIFY(!dialog.menuAction(0, "Move up")->isEnabled());
    QVERIFY(!dialog.menuAction(0, "Move down")->isEnabled());
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    QCOMPARE(dialog.list()->currentRow(), 1);

    // Row 1 is current here, so this shows that a menu acts on its own row and not on the current
    // one. The copy goes right below and becomes current, which makes the ids 1, 3, 2.
    dialog.menuAction(0, "Duplicate")->trigger();
    // QTRY_COMPARE runs the event loop until the value fits or time runs out, so the action may
    // take effect after trigger() has returned.
    QTRY_COMPARE(dialog.list()->count(), 3);
    QCOMPARE(dialog.list()->currentRow(), 1);
    const MacroStep *copy = dialog.currentStep();
    // The copy gets a new id, while command, channel, scope and parameters are carried over.
    QCOMPARE(copy->id, 3);
    QCOMPARE(copy->commandId, QStringLiteral("receive_parameters"));
    QCOMPARE(copy->channel, QStringLiteral("CH3"));
    QVERIFY(!copy->allChannels);
    QCOMPARE(copy->params.value("x").toInt(), 1);

    QVERIFY(!dialog.menuAction(0, "Move up")->isEnabled());
    QVERIFY(dialog.menuAction(0, "Move down")->isEnabled());
    QVERIFY(dialog.menuAction(2, "Move up")->isEnabled());
    QVERIFY(!dialog.menuAction(2, "Move down")->isEnabled());

    dialog.setEditing(false);
    // Id 2 moves from the last row to the middle, so the order is 1, 2, 3 again. The move also
    // turns editing back on and numbers the titles anew.
    dialog.menuAction(2, "Move up")->trigger();
    QTRY_COMPARE(dialog.ids(), (QList<int>{1, 2, 3}));
    QVERIFY(dialog.isEditing());
    QCOMPARE(dialog.rowText(1), QStringLiteral("2. VEK on"));

    ModalAnswerer answerer;
    dialog.menuAction(0, "Delete")->trigger();
    QTRY_COMPARE(dialog.ids(), (QList<int>{2, 3}));
    QVERIFY(answerer.seen().isEmpty());
}

void TestMacroSequence::deleteOnlyStep()
{
    Dialog dialog;
    dialog.addCommandToSequence(QStringLiteral("transmit_parameters"), -1, nullptr);
    // isHidden reads the widget's own state. isVisible would be false throughout, because the
    // dialog is never shown.
    QVERIFY(!child<QStackedWidget>(&dialog, "settingsStack")->isHidden());
    dialog.deleteCurrentStep();
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(child<QStackedWidget>(&dialog, "settingsStack")->isHidden());
    QCOMPARE(child<QStackedWidget>(&dialog, "settingsStack")->currentIndex(), 0);
    QCOMPARE(child<QLabel>(&dialog, "stepTitleLabel")->text(), QStringLiteral("No command selected"));
}

void TestMacroSequence::rowsWithIssues()
{
    Dialog dialog;
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    // The path does not exist, which breaks one rule. The row then shows its title without a
    // number, yet it still counts, so the next row is number 3.
    const MacroStep b = step("firmware_update", true, {}, {{"firmwarePath", "/no/such/firmware.bin"}});
    dialog.addCommandToSequence(b.commandId, -1, &b);
    dialog.addCommandToSequence(QStringLiteral("vek_off"), -1, nullptr);
    QCOMPARE(dialog.rowText(0), QStringLiteral("1. VEK on"));
    QCOMPARE(dialog.rowText(1), QStringLiteral("Firmware Update"));
    QVERIFY(dialog.rowHasWarning(1));
    QVERIFY(!dialog.rowHasWarning(0));
    QVERIFY(!dialog.rowHasWarning(2));
    QCOMPARE(dialog.rowText(2), QStringLiteral("3. VEK off"));
    // The item's own text is drawn transparent under the row widget.
    QCOMPARE(dialog.list()->item(0)->foreground().color(), QColor(Qt::transparent));
    QCOMPARE(dialog.list()->item(0)->sizeHint(), QSize(0, 26));
}

void TestMacroSequence::rowColours()
{
    Dialog dialog;
    for (int i = 0; i < 3; ++i)
        dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    // The current row is #b9ddff, the running one #d9f7df and the others white. The row added last
    // is the current one.
    QCOMPARE(dialog.rowColour(2), QStringLiteral("#b9ddff"));
    QCOMPARE(dialog.rowColour(0), QStringLiteral("#ffffff"));
    // With rows 0 to 2, index 5 is out of range. It marks no row and leaves the selection as it
    // was.
    dialog.setRunningStep(5);
    QCOMPARE(dialog.runningStepRow(), -1);
    QCOMPARE(dialog.rowColour(2), QStringLiteral("#b9ddff"));
    dialog.setRunningStep(1);
    QCOMPARE(dialog.rowColour(1), QStringLiteral("#d9f7df"));
    QCOMPARE(dialog.rowColour(2), QStringLiteral("#ffffff")); // selection cleared
    dialog.setRunningStep(0);
    QCOMPARE(dialog.rowColour(0), QStringLiteral("#d9f7df"));
    QCOMPARE(dialog.rowColour(1), QStringLiteral("#ffffff"));
    // With -1 the selection returns to row 2, which was current before the run. A row number, as
    // in the call further down, selects that row instead.
    dialog.finishRunningSteps(-1);
    QCOMPARE(dialog.runningStepRow(), -1);
    QCOMPARE(dialog.list()->currentRow(), 2);
    QCOMPARE(dialog.rowColour(0), QStringLiteral("#ffffff"));
    dialog.setRunningStep(1);
    dialog.finishRunningSteps(1);
    QCOMPARE(dialog.list()->currentRow(), 1);
    QCOMPARE(dialog.rowColour(1), QStringLiteral("#b9ddff"));
}

void TestMacroSequence::newMacroQuestion()
{
    Dialog dialog;
    dialog.setCurrentFilePath(QStringLiteral("/x/m.mcx"));
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Cancel"));
    dialog.newMacro();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(),
             QStringList{QStringLiteral("Unsaved macro\nThe current macro has unsaved changes. Discard them?")});
    // Cancel must leave the steps, the editing state and the file path as they were.
    QCOMPARE(dialog.list()->count(), 1);
    QVERIFY(dialog.isEditing());
    QCOMPARE(dialog.currentFilePath(), QStringLiteral("/x/m.mcx"));

    // One step is still in the list, so the question depends on the editing state and not on
    // whether there are steps.
    dialog.setEditing(false);
    dialog.newMacro(); // nothing to ask
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(dialog.list()->count(), 0);
    QCOMPARE(dialog.currentFilePath(), QString());
}

void TestMacroSequence::rules_data()
{
    QTest::addColumn<MacroStep>("step");
    QTest::addColumn<QStringList>("problems");
    // Must be the same moment as the clock in rules(). It makes future 13:00 and past 11:00 on
    // that day.
    const QDateTime now(QDate(2030, 6, 1), QTime(12, 0, 0));
    const QString future = iso(now.addSecs(3600));
    const QString past = iso(now.addSecs(-3600));
    // The rows hold paths into this folder and run after this function has returned, when a plain
    // local folder would already be deleted.
    static QTemporaryDir folder; // lives for the test run
    QTemporaryDir *dir = &folder;
    // A channel of blanks counts as none. The next row has an empty channel too but no problem,
    // because the channel rule does not apply to that command.
    QTest::newRow("blank channel") << step("receive_parameters", false, "  ") << QStringList{"channel is not selected."};
    QTest::newRow("fixed scope without channel") << step("vek_on", false, "") << QStringList();
    QTest::newRow("code and name empty") << step("transmit_parameters", true, {}, {{"code", " "}})
                                         << QStringList{"channel code is empty.", "parameter name is empty."};
    // An unreadable start gives this one message, and the two times are not compared.
    QTest::newRow("invalid time alone") << step("start_later", true, {}, {{"start", "soon"}, {"stop", past}})
                                        << QStringList{"start or stop time is invalid."};
    // Start is 11:00 and stop 10:00, which breaks both rules. Both are reported, the start first.
    QTest::newRow("past start, stop before") << step("start_later", true, {}, {{"start", past}, {"stop", iso(now.addSecs(-7200))}})
                                             << QStringList{"start time must be in the future.",
                                                            "stop time must be later than start time."};
    // The stop has to be strictly later, so two equal times fail.
    QTest::newRow("equal future times") << step("start_later", true, {}, {{"start", future}, {"stop", future}})
                                        << QStringList{"stop time must be later than start time."};
    QTest::newRow("good schedule") << step("start_later", true, {}, {{"start", future}, {"stop", iso(now.addDays(1))}})
                                   << QStringList();
    QTest::newRow("firmware path blanks") << step("firmware_update", true, {}, {{"firmwarePath", "   "}})
                                          << QStringList{"firmware path is empty."};
    QTest::newRow("firmware missing") << step("firmware_update", true, {}, {{"firmwarePath", dir->filePath("none.bin")}})
                                      << QStringList{"firmware file does not exist."};
    // The rule asks only whether the path exists, so a folder passes.
    QTest::newRow("firmware folder exists") << step("firmware_update", true, {}, {{"firmwarePath", dir->path()}})
                                            << QStringList();
    QTest::newRow("unknown command, channel rule only") << step("bogus", false, "") << QStringList{"channel is not selected."};
}

void TestMacroSequence::rules()
{
    QFETCH(MacroStep, step);
    QFETCH(QStringList, problems);
    Dialog dialog;
    dialog.setClock([] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0, 0)); });
    // arg() with two values fills both markers in one pass, so a percent sign in the title is not
    // taken for a marker.
    QStringList expected;
    for (const QString &p : problems)
        expected.append(QStringLiteral("Step 3 (%1): %2").arg(MacroEditorDialog::commandTitle(step.commandId), p));
    // The row index counts from zero and the message from one, so 2 becomes "Step 3".
    QCOMPARE(dialog.issuesForStep(step, 2), expected);
}

void TestMacroSequence::checkMacro()
{
    Dialog dialog;
    dialog.show();
    ModalAnswerer answerer;
    // An empty macro is itself an issue. Issues go to the list and the status label, and no
    // message box opens.
    dialog.toolAction("Check macro")->trigger();
    QCOMPARE(dialog.issueLines(), QStringList{"Macro sequence is empty."});
    QCOMPARE(dialog.status(), QStringLiteral("IssueStatus:1 issue(s)"));
    QVERIFY(answerer.seen().isEmpty());

    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    // With false, a check that finds nothing stays silent. The toolbar action further down reports
    // the same result in a box.
    QVERIFY(dialog.checkMacro(false));
    QCOMPARE(dialog.issueLines(), QStringList{"No issues found."});
    QCOMPARE(dialog.status(), QStringLiteral("ReadyStatus:Ready"));
    QVERIFY(answerer.seen().isEmpty());

    answerer.answer(QStringLiteral("OK"));
    dialog.toolAction("Check macro")->trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{"Check macro\nNo issues found. The macro is ready to run."});

    // Two issues in step 1, one in step 3.
    dialog.clearMacro();
    // insertStep takes the step as it stands, so the id must be set beforehand. The lambda is
    // called on the spot to build it.
    dialog.insertStep([] { MacroStep s = step("transmit_parameters"); s.id = 20; return s; }(), -1);
    dialog.insertStep([] { MacroStep s = step("vek_on"); s.id = 21; return s; }(), -1);
    // A step loaded into the panel gets the panel's channel back, so the third issue is a
    // missing firmware file.
    dialog.insertStep([] {
        MacroStep s = step("firmware_update", true, {}, {{"firmwarePath", "/no/such/firmware.bin"}});
        s.id = 22;
        return s;
    }(), -1);
    // The current row has no issues. Those of rows 0 and 2 must still appear, in step order.
    dialog.list()->setCurrentRow(1);
    QVERIFY(!dialog.checkMacro(true));
    QCOMPARE(dialog.issueLines(),
             (QStringList{"Step 1 (Transmit parameters): channel code is empty.",
                          "Step 1 (Transmit parameters): parameter name is empty.",
                          "Step 3 (Firmware Update): firmware file does not exist."}));
    QCOMPARE(dialog.status(), QStringLiteral("IssueStatus:3 issue(s)"));
    // Still only the earlier message: when there are issues, even checkMacro(true) opens no box.
    QCOMPARE(answerer.seen().size(), 1);
}

void TestMacroSequence::run()
{
    Dialog dialog;
    QSignalSpy spy(&dialog, &MacroEditorDialog::runRequested);
    dialog.insertStep([] {
        MacroStep s = step("firmware_update", true, {}, {{"firmwarePath", "/no/such/firmware.bin"}});
        s.id = 30;
        return s;
    }(), -1);
    // Now a rule is broken and there is no port either. The status names the issue, so the rules
    // come before the port.
    g_ports.clear();
    dialog.refreshSerialPorts();
    dialog.runLoadedMacro();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dialog.status(), QStringLiteral("IssueStatus:1 issue(s)"));

    dialog.clearMacro();
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    const MacroStep ch2 = step("receive_measurement", false, "CH2", {{"k", "v"}});
    dialog.addCommandToSequence(ch2.commandId, -1, &ch2);
    // The steps pass the rules this time, so the missing port is what stops the run, and no signal
    // is sent.
    dialog.runLoadedMacro();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(dialog.status(), QStringLiteral("IssueStatus:Select COM port."));

    g_ports = {MacroEditorDialog::PortEntry{QStringLiteral("COM7"), QStringLiteral("USB Serial Port"), QStringLiteral("Acme")}};
    dialog.refreshSerialPorts();
    QString statusDuringRun;
    // The lambda runs inside the call that starts the run, so it catches the status at that moment
    // and not the one left afterwards.
    connect(&dialog, &MacroEditorDialog::runRequested, &dialog, [&] { statusDuringRun = dialog.status(); });
    dialog.toolAction("Run")->trigger();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(statusDuringRun, QStringLiteral("ReadyStatus:Running..."));
    // The signal carries the steps as a list of maps, then the port's name, then the dialog itself
    // as a widget.
    const QVariantList steps = spy.at(0).at(0).toList();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0).toMap().value("commandId").toString(), QStringLiteral("vek_on"));
    QCOMPARE(steps.at(1).toMap().value("channel").toString(), QStringLiteral("CH2"));
    QCOMPARE(steps.at(1).toMap().value("params").toMap().value("k").toString(), QStringLiteral("v"));
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("COM7"));
    QCOMPARE(spy.at(0).at(2).value<QWidget *>(), static_cast<QWidget *>(&dialog));
}

void TestMacroSequence::runLocksTheEditor()
{
    Dialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    bool lockedDuringRun = false;
    bool stillOpen = false;
    // The results go into flags, because a failing QVERIFY inside the lambda would return from the
    // lambda only. Events are processed first, so that the lock is seen to hold while a handler
    // keeps the event loop going.
    connect(&dialog, &MacroEditorDialog::runRequested, &dialog, [&] {
        QCoreApplication::processEvents();
        lockedDuringRun = !dialog.toolAction("Run")->isEnabled() && !dialog.toolAction("New")->isEnabled()
                          && !dialog.toolAction("Check macro")->isEnabled()
                          && !child<QComboBox>(&dialog, "portCombo")->isEnabled()
                          && !child<QTreeWidget>(&dialog, "availableTree")->isEnabled()
                          && !dialog.list()->isEnabled();
        // Closing is refused during a run. The nested run must not send the signal again, or this
        // lambda would call itself over and over.
        dialog.close();
        stillOpen = dialog.isVisible();
        dialog.runLoadedMacro(); // a second run is refused
    });
    QSignalSpy spy(&dialog, &MacroEditorDialog::runRequested);
    dialog.runLoadedMacro();
    QVERIFY(lockedDuringRun);
    QVERIFY(stillOpen);
    QCOMPARE(spy.count(), 1);
    // The lock is lifted once the signal's handlers have returned.
    QVERIFY(dialog.toolAction("Run")->isEnabled());
    QVERIFY(dialog.list()->isEnabled());
    QVERIFY(child<QComboBox>(&dialog, "portCombo")->isEnabled());
    // Without editing there is nothing unsaved, so close() asks no question and goes through.
    dialog.setEditing(false);
    dialog.close();
    QVERIFY(!dialog.isVisible());
}

void TestMacroSequence::closing()
{
    Dialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ModalAnswerer answerer;
    // A new dialog without steps closes without a question. The same dialog is then shown again
    // for the cases with a step.
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QVERIFY(answerer.seen().isEmpty());

    dialog.show();
    dialog.addCommandToSequence(QStringLiteral("vek_on"), -1, nullptr);
    answerer.answer(QStringLiteral("Cancel"));
    dialog.close();
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.list()->count(), 1);
    QVERIFY(dialog.isEditing());
    // Cancel kept the dialog open with its step and still editing, so a second attempt asks again,
    // and Discard lets it close.
    answerer.answer(QStringLiteral("Discard"));
    dialog.close();
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(!dialog.isVisible());
}

MEROVAN_TEST_MAIN(TestMacroSequence)
#include "tst_macrosequence.moc"
