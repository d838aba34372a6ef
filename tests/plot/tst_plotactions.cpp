/*
 * Checks which actions around the plot are enabled and which check marks are taken back, first as
 * pure rules and then on real QAction objects. plotActionStates() turns the inputs into a States
 * value, and PlotActions::apply() carries that value over to the actions. Both sides are compared
 * as the same string of 0 and 1 digits, so a rule and its effect can be checked against one
 * pattern. apply() returns whether a check mark was really removed.
 */
#include "teststart.h"
#include "displayactions.h"
#include "plotactionrules.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using PlotActionRules::Inputs;
using PlotActionRules::States;

Q_DECLARE_METATYPE(Inputs)

namespace {

// Print, copy, copy all, copy marked, append, grid, zero line, resolution, target limits,
// curves overlapping, zoom in, zoom out, zoom basic — in this order, as 0/1 digits.
QString enabledPattern(const States &s)
{
    const bool flags[] = {s.print, s.copy, s.copyAll, s.copyMarked, s.append, s.grid, s.zeroLine,
                          s.resolution, s.targetLimits, s.curvesOverlapping, s.zoomIn, s.zoomOut, s.zoomBasic};
    QString out;
    for (bool flag : flags)
        out += flag ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Zooming is fully available here, and rows that need less switch it off themselves. The inputs
// about the file tree keep their defaults, which is why copy all, copy marked and append are 0 in
// table_data().
Inputs shown(int files, bool graphs = true)
{
    Inputs in;
    in.checkedFiles = files;
    in.hasGraphs = graphs;
    in.canZoomOut = true;
    in.hasBaseRanges = true;
    return in;
}

// The thirteen actions, checkable where the form makes them so.
struct ActionSet
{
    std::vector<std::unique_ptr<QAction>> owned;
    PlotActions actions;

    ActionSet()
    {
        QAction **fields[] = {&actions.print, &actions.copy, &actions.copyAll, &actions.copyMarked, &actions.append,
                             &actions.grid, &actions.zeroLine, &actions.resolution, &actions.targetLimits,
                             &actions.curvesOverlapping, &actions.zoomIn, &actions.zoomOut, &actions.zoomBasic};
        for (QAction **field : fields) {
            owned.push_back(std::make_unique<QAction>());
            *field = owned.back().get();
        }
        // setChecked() has no effect on an action that is not checkable, so the tests on check
        // marks depend on this.
        for (QAction *a : {actions.grid, actions.zeroLine, actions.resolution, actions.targetLimits,
                           actions.curvesOverlapping})
            a->setCheckable(true);
    }
    // Reads the enabled flags back into a States value, so that enabledPattern() alone defines the
    // digit order.
    QString pattern() const
    {
        States s;
        s.print = actions.print->isEnabled();
        s.copy = actions.copy->isEnabled();
        s.copyAll = actions.copyAll->isEnabled();
        s.copyMarked = actions.copyMarked->isEnabled();
        s.append = actions.append->isEnabled();
        s.grid = actions.grid->isEnabled();
        s.zeroLine = actions.zeroLine->isEnabled();
        s.resolution = actions.resolution->isEnabled();
        s.targetLimits = actions.targetLimits->isEnabled();
        s.curvesOverlapping = actions.curvesOverlapping->isEnabled();
        s.zoomIn = actions.zoomIn->isEnabled();
        s.zoomOut = actions.zoomOut->isEnabled();
        s.zoomBasic = actions.zoomBasic->isEnabled();
        return enabledPattern(s);
    }
};

} // namespace

// Which actions around the plot are enabled and which check states are taken back.
class TestPlotActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void table_data();
    void table();
    void fileActions_data();
    void fileActions();
    void applyUnchecksThenEnables();
    void applyReportsOnlyRealUnchecks();
};

// Digits 8 and 9, resolution and target limits, are 1 with one curve and 0 with several; digit 10,
// curves overlapping, is the reverse. The uncheck columns follow the drawn curves: two checked
// files with a hidden plot count as no curves, so overlapping is taken back and the other two are
// left alone.
void TestPlotActions::table_data()
{
    QTest::addColumn<Inputs>("in");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<bool>("uncheckResolutionAndTarget");
    QTest::addColumn<bool>("uncheckOverlapping");

    QTest::newRow("nothing") << Inputs{} << "0000000000000" << false << true;
    // Copy follows the one checked file even while nothing is drawn.
    QTest::newRow("one file, plot hidden") << shown(1, false) << "0100000000000" << false << true;
    QTest::newRow("graphs but no file") << shown(0) << "0000000000000" << false << true;
    QTest::newRow("one curve") << shown(1) << "1100011110111" << false << true;
    QTest::newRow("two curves") << shown(2) << "1000011001111" << true << false;
    QTest::newRow("five curves") << shown(5) << "1000011001111" << true << false;
    QTest::newRow("two files, plot hidden") << shown(2, false) << "0000000000000" << false << true;
    // Only digit 12, zoom out, changes compared with the plain one curve row.
    Inputs noZoomOut = shown(1);
    noZoomOut.canZoomOut = false;
    QTest::newRow("one curve, no zoom out") << noZoomOut << "1100011110101" << false << true;
    // Without base ranges digit 13, zoom basic, also falls to 0, while zoom in stays available.
    Inputs noBase = shown(2);
    noBase.canZoomOut = false;
    noBase.hasBaseRanges = false;
    QTest::newRow("two curves, no base ranges") << noBase << "1000011001100" << true << false;
}

void TestPlotActions::table()
{
    QFETCH(Inputs, in);
    QFETCH(QString, enabled);
    const States s = PlotActionRules::plotActionStates(in);
    QCOMPARE(enabledPattern(s), enabled);
    // QTEST compares with the column of that name in the current row, which saves a QFETCH for it.
    QTEST(s.uncheckResolutionAndTargetLimits, "uncheckResolutionAndTarget");
    QTEST(s.uncheckCurvesOverlapping, "uncheckOverlapping");
}

// The first row sets the other three inputs to true, so the absent tree manager alone must disable
// the three actions.
void TestPlotActions::fileActions_data()
{
    QTest::addColumn<bool>("manager");
    QTest::addColumn<bool>("anyFile");
    QTest::addColumn<bool>("anyMarked");
    QTest::addColumn<bool>("candidates");
    QTest::addColumn<QString>("expected"); // copy all, copy marked, append

    QTest::newRow("no tree manager") << false << true << true << true << "000";
    QTest::newRow("empty tree") << true << false << false << false << "000";
    QTest::newRow("files, none marked") << true << true << false << false << "100";
    QTest::newRow("marked, nothing to merge") << true << true << true << false << "110";
    QTest::newRow("something to merge") << true << true << true << true << "111";
}

void TestPlotActions::fileActions()
{
    QFETCH(bool, manager);
    QFETCH(bool, anyFile);
    QFETCH(bool, anyMarked);
    QFETCH(bool, candidates);
    QFETCH(QString, expected);
    // The same result is required with no curve, one curve and three curves, since these actions
    // depend on the tree and not on the plot.
    for (const Inputs &base : {Inputs{}, shown(1), shown(3)}) {
        Inputs in = base;
        in.hasTreeManager = manager;
        in.anyMeasurementFile = anyFile;
        in.anyMarkedMeasurement = anyMarked;
        in.appendCandidates = candidates;
        const States s = PlotActionRules::plotActionStates(in);
        const QString got = QString::number(s.copyAll) + QString::number(s.copyMarked) + QString::number(s.append);
        QCOMPARE(got, expected);
    }
}

// Checks the order inside apply(): check marks are removed first and enabled flags set afterwards.
// It also tells apart the two kinds of removal, one that emits toggled() and one that stays
// silent.
void TestPlotActions::applyUnchecksThenEnables()
{
    ActionSet set;
    // New actions start enabled. Disabling them first proves that the 1 digits in the patterns
    // come from apply().
    for (const auto &a : set.owned)
        a->setEnabled(false);
    set.actions.resolution->setObjectName(QStringLiteral("resolution"));
    set.actions.targetLimits->setObjectName(QStringLiteral("target"));
    set.actions.resolution->setChecked(true);
    set.actions.targetLimits->setChecked(true);
    set.actions.curvesOverlapping->setChecked(true);
    set.actions.resolution->setEnabled(true);
    set.actions.targetLimits->setEnabled(true);

    // Several curves: resolution and target limits go through their reactions while still
    // enabled; curves overlapping keeps its check.
    QStringList log;
    // Connected after the check marks were set, so the setup is not logged. An entry reads name,
    // checked, enabled: "resolution 0 1" means unchecked while still enabled. Disabling first
    // would log "resolution 0 0".
    for (QAction *a : {set.actions.resolution, set.actions.targetLimits}) {
        connect(a, &QAction::toggled, this, [&log, a](bool checked) {
            log << QStringLiteral("%1 %2 %3").arg(a->objectName()).arg(checked).arg(a->isEnabled());
        });
    }
    // Created after the action was checked as well, so its count covers only what apply() emits.
    QSignalSpy overlapping(set.actions.curvesOverlapping, &QAction::toggled);
    QVERIFY(set.actions.apply(PlotActionRules::plotActionStates(shown(2))));
    QCOMPARE(log, (QStringList{QStringLiteral("resolution 0 1"), QStringLiteral("target 0 1")}));
    QVERIFY(!set.actions.resolution->isChecked());
    QVERIFY(!set.actions.targetLimits->isChecked());
    QVERIFY(set.actions.curvesOverlapping->isChecked());
    QCOMPARE(set.pattern(), QStringLiteral("1000011001111"));

    // One curve: curves overlapping is unchecked without a signal, then disabled.
    QVERIFY(set.actions.apply(PlotActionRules::plotActionStates(shown(1))));
    QVERIFY(!set.actions.curvesOverlapping->isChecked());
    QVERIFY(!set.actions.curvesOverlapping->isEnabled());
    // The check mark is gone without a toggled() signal, and the blocking used for that has been
    // lifted again. If it stayed, later clicks on the action would go unnoticed.
    QCOMPARE(overlapping.count(), 0);
    QVERIFY(!set.actions.curvesOverlapping->signalsBlocked());
    QCOMPARE(set.pattern(), QStringLiteral("1100011110111"));
}

void TestPlotActions::applyReportsOnlyRealUnchecks()
{
    ActionSet set;
    // Nothing checked: nothing to take back, nothing to save.
    QVERIFY(!set.actions.apply(PlotActionRules::plotActionStates(shown(2))));
    QVERIFY(!set.actions.apply(PlotActionRules::plotActionStates(Inputs{})));
    // Grid and zero line are never unchecked.
    set.actions.grid->setChecked(true);
    set.actions.zeroLine->setChecked(true);
    QVERIFY(!set.actions.apply(PlotActionRules::plotActionStates(Inputs{})));
    QVERIFY(set.actions.grid->isChecked() && set.actions.zeroLine->isChecked());
    // Missing actions are skipped.
    PlotActions none;
    QVERIFY(!none.apply(PlotActionRules::plotActionStates(shown(2))));
}

MEROVAN_TEST_MAIN(TestPlotActions)
#include "tst_plotactions.moc"
