/*
 * Drives the actions around the main window's plot and checks their states, what they store and
 * what they do. A test opens a window on two measurements of one channel, and show() checks files
 * and waits until the plot and the action states have settled. Settings pass from one window to
 * the next through QSettings, which the restart test relies on. Where an action applies to one
 * curve or to several only, the tests also check how its checked state is taken back when the
 * number of curves changes.
 */
#include "teststart.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "plotarea.h"
#include "plotrebuilder.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QAction>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItem>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "modalanswerer.h"

#include <memory>

namespace {

// A measurement of place 12 "Boiler room", channel 1 "Flow", with its snapshot.
QString writeBoilerRoomMeasurement(const QString &folder, const QDateTime &start, int samples)
{
    QDir().mkpath(folder);
    const QString base = folder + QStringLiteral("/Data - ") + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    GsmReadDataBuilder header;
    header.place(12, QStringLiteral("Boiler room"))
        .channel(1, QStringLiteral("Flow"))
        .calibration(0, 30000000)
        .unitText(QStringLiteral("mbar"))
        .deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                        start.time().minute(), start.time().second());
    // The parameter file belongs to the channel folder, so the second measurement finds it already
    // there.
    if (!QFile::exists(folder + QStringLiteral("/DeviceParams.vek")))
        header.writeDeviceParams(folder);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // With 120 samples the end record lies at 119 s, the time of the last sample. The first raw
    // value of 1396 and the step of 1 come out as 12.000 and 13.000 mbar in copyAction().
    stream.start(start).ramp(samples, 1396, 1).end(start.addSecs(samples - 1));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

} // namespace

// The actions around the main window's plot: their states for the curves shown, the display
// toggles and their settings, the zoom actions and the scroll bars.
class TestMainWindowPlotActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startStateAndFileActions();
    void oneCurveTakesBackOverlappingSilently();
    void secondCurveTakesBackTargetLimits();
    void hiddenPlotKeepsCopyOnly();
    void overlappingToggleRebuildsOnlyForSeveral();
    void zoomActionsRunTheirStepAndUpdate();
    void wheelOverPlotBarMovesNothing();
    void clearingKeepsChannelTable();
    void clearingWithoutChannelHidesTable();
    void displayKeysPersistAcrossRestart();
    void printToPdf();
    void copyAction();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow();
    QStandardItem *binItem(const QString &path) const { return MainWindowFixture::binItem(*m_window, path); }
    // Finds an action by its object name; a name that does not exist gives null.
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    // Checks the files and waits until the plot shows them with its states updated.
    bool show(const QStringList &bins, int graphsAtLeast);

    MainWindowFixture m_fixture;
    QString m_channel;
    QStringList m_bins;
    // Points to the window held by the running test. The helpers above work on it, so
    // makeLoadedWindow() has to come first; cleanup() clears it.
    MainWindow *m_window = nullptr;
};

void TestMainWindowPlotActions::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowPlotActions::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha")}));
    const QString project = m_fixture.project();
    m_channel = project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)");
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    m_bins.clear();
    // The starts are 10:00 and 11:00, which gives two file names in the same channel folder.
    for (int i = 0; i < 2; ++i)
        m_bins << writeBoilerRoomMeasurement(m_channel, t0.addSecs(3600 * i), 120);
}

void TestMainWindowPlotActions::cleanup()
{
    m_window = nullptr;
    m_fixture.tearDown();
}

std::unique_ptr<MainWindow> TestMainWindowPlotActions::makeLoadedWindow()
{
    MainWindowFixture::WindowOptions options;
    options.size = QSize(1200, 800);
    options.checkedProjectLoaded = false;
    options.projectExpanded = true;
    options.files = {m_bins.first(), m_bins.last()};
    auto window = MainWindowFixture::openWindow(options);
    m_window = window.get();
    return window;
}

// Files checked by an earlier call stay checked: show() for the first file and then for the last
// one leaves two curves. A file brings a zero line and a curve, hence 2 graphs for one file and 4
// for two.
bool TestMainWindowPlotActions::show(const QStringList &bins, int graphsAtLeast)
{
    for (const QString &path : bins)
        binItem(path)->setCheckState(Qt::Checked);
    QCustomPlot *plot = m_window->plotView()->plot();
    return QTest::qWaitFor([&] {
        // The graph count alone is not enough, as graphs exist before the rebuild is over. Print
        // being enabled shows that the action states have been updated too. After 10 seconds the
        // result is false.
        return plot->graphCount() >= graphsAtLeast && plot->isVisible() && action("actionPrint")->isEnabled()
               && !m_window->plotRebuilder()->isRebuilding();
    }, 10000);
}

void TestMainWindowPlotActions::startStateAndFileActions()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // First run: only the zero line is on.
    QVERIFY(!action("actionGrid")->isChecked());
    // Checked but disabled: the setting is on from the start, though there is no plot yet to apply
    // it to.
    QVERIFY(action("actionZero_line")->isChecked());
    QVERIFY(!action("actionResolution")->isChecked());
    QVERIFY(!action("actionTarget_limits")->isChecked());
    QVERIFY(!action("actionCurves_overlapping")->isChecked());
    for (const char *name : {"actionPrint", "actionCopy", "actionGrid", "actionZero_line", "actionResolution",
                             "actionTarget_limits", "actionCurves_overlapping", "actionZoom_in", "actionZoom_out",
                             "actionZoom_basic_setting", "actionCopy_marked_measurements"})
        QVERIFY2(!action(name)->isEnabled(), name);
    // The tree lists two files of one channel: something to copy and to merge.
    QVERIFY(action("actionCopy_all_measurements")->isEnabled());
    QVERIFY(action("actionAppend")->isEnabled());
    // Merging needs two files of a channel, so one file alone is no candidate.
    QVERIFY(window->hasAppendCandidates(m_bins));
    QVERIFY(!window->hasAppendCandidates({m_bins.first()}));

    QVERIFY(show({m_bins.first()}, 2));
    QVERIFY(action("actionCopy_marked_measurements")->isEnabled());
    for (const char *name : {"actionPrint", "actionCopy", "actionGrid", "actionZero_line", "actionResolution",
                             "actionTarget_limits", "actionZoom_in", "actionZoom_basic_setting"})
        QVERIFY2(action(name)->isEnabled(), name);
    // With one curve there is nothing to lay over another or to stack.
    QVERIFY(!action("actionCurves_overlapping")->isEnabled());
    // Compared with the view's own answer, since zoom out depends on the zoom history and not just
    // on a curve being shown.
    QCOMPARE(action("actionZoom_out")->isEnabled(), window->plotView()->canZoomOut());
}

void TestMainWindowPlotActions::oneCurveTakesBackOverlappingSilently()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(show({m_bins.first()}, 2));
    QAction *overlapping = action("actionCurves_overlapping");
    {
        // With the signals blocked the action becomes checked without the window reacting, which
        // sets up a state the user could not reach with one curve.
        const QSignalBlocker blocker(overlapping);
        overlapping->setChecked(true);
    }
    // Written by hand, because the reaction that would store it was blocked. The test then sees
    // whether the stored value is taken back as well.
    QSettings().setValue(QStringLiteral("Display/CurvesOverlapping"), true);
    // Created after the blocked change, so it counts just what updatePlotActionStates() causes.
    QSignalSpy toggled(overlapping, &QAction::toggled);
    // A rebuild makes new graph objects, so the same pointer afterwards means that the plot was
    // left alone.
    const QCPGraph *before = window->plotView()->plot()->graph(0);

    window->updatePlotActionStates();
    QVERIFY(!overlapping->isChecked());
    QVERIFY(!overlapping->isEnabled());
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(QSettings().value(QStringLiteral("Display/CurvesOverlapping")).toBool(), false);
    // No reaction ran: the plot was not rebuilt.
    QCOMPARE(window->plotView()->plot()->graph(0), before);
}

void TestMainWindowPlotActions::secondCurveTakesBackTargetLimits()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(show({m_bins.first()}, 2));
    QAction *target = action("actionTarget_limits");
    QVERIFY(target->isEnabled());
    // Not blocked here: the normal reaction runs and stores the setting at once, as the next check
    // shows.
    target->setChecked(true);
    QCOMPARE(QSettings().value(QStringLiteral("Display/TargetLimits")).toBool(), true);
    QSignalSpy toggled(target, &QAction::toggled);

    // Adds the second file to the first. Target limits belong to a single curve and have to go.
    QVERIFY(show({m_bins.last()}, 4));
    // Its own reaction ran: the band is hidden, and the settings hold the unchecked state.
    QCOMPARE(toggled.count(), 1);
    // Unlike overlapping in the test before, this action is unchecked with its signal, because the
    // band on the plot has to be hidden by the reaction.
    QCOMPARE(toggled.at(0).at(0).toBool(), false);
    QVERIFY(!target->isChecked());
    QVERIFY(!target->isEnabled());
    QVERIFY(!action("actionResolution")->isEnabled());
    QVERIFY(!window->plotView()->targetBand()->visible());
    QCOMPARE(QSettings().value(QStringLiteral("Display/TargetLimits")).toBool(), false);
    // Copying takes exactly one measurement, so it is disabled with two, while print stays
    // available.
    QVERIFY(!action("actionCopy")->isEnabled());
    QVERIFY(action("actionCurves_overlapping")->isEnabled());
    QVERIFY(action("actionPrint")->isEnabled());
}

void TestMainWindowPlotActions::hiddenPlotKeepsCopyOnly()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(show({m_bins.first()}, 2));
    // Hides the plot but leaves the file checked. Copy works on the checked file and stays
    // enabled; the others need the plot in view.
    window->setPlotAreaVisible(false);
    window->updatePlotActionStates();
    QVERIFY(action("actionCopy")->isEnabled());
    for (const char *name : {"actionPrint", "actionZoom_in", "actionZoom_out", "actionZoom_basic_setting", "actionGrid"})
        QVERIFY2(!action(name)->isEnabled(), name);
}

void TestMainWindowPlotActions::overlappingToggleRebuildsOnlyForSeveral()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCustomPlot *plot = window->plotView()->plot();
    QVERIFY(show({m_bins.first()}, 2));
    const QCPGraph *single = plot->graph(0);
    // Checking and taking back both happen within this call, so the results can be compared
    // without waiting.
    action("actionCurves_overlapping")->setChecked(true);
    // One file: no rebuild; the action does not apply and is taken back.
    QCOMPARE(plot->graph(0), single);
    QVERIFY(!action("actionCurves_overlapping")->isChecked());

    QVERIFY(show({m_bins.last()}, 4));
    // Unchecked, the two curves share one axis rect.
    QCOMPARE(plot->axisRectCount(), 1);
    action("actionCurves_overlapping")->setChecked(true);
    // Checked, the curves are stacked.
    QTRY_COMPARE(plot->axisRectCount(), 2);
    QVERIFY(action("actionCurves_overlapping")->isChecked());
    QVERIFY(action("actionCurves_overlapping")->isEnabled());
    QCOMPARE(QSettings().value(QStringLiteral("Display/CurvesOverlapping")).toBool(), true);
    // Unchecking brings the curves back into one rect, so the rebuild runs in both directions.
    action("actionCurves_overlapping")->setChecked(false);
    QTRY_COMPARE(plot->axisRectCount(), 1);
}

void TestMainWindowPlotActions::zoomActionsRunTheirStepAndUpdate()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QStringList steps;
    PlotView *view = window->plotView();
    // Puts recording steps in place of the real ones, in the order in, out and basic setting. The
    // first also leaves one range in the history, so there is something to zoom back to when zoom
    // out is triggered next.
    window->plotArea()->setZoomSteps({[&] { steps << QStringLiteral("in"); view->setHistories({QCPRange(0, 1)}, {}); },
                                      [&] { steps << QStringLiteral("out"); },
                                      [&] { steps << QStringLiteral("base"); }});
    // Without curves the actions only update the states.
    action("actionZoom_in")->trigger();
    QVERIFY(!action("actionZoom_in")->isEnabled());
    // Drops whatever was noted while no curve was shown, so the list below holds the three
    // triggers alone.
    steps.clear();

    QVERIFY(show({m_bins.first()}, 2));
    action("actionZoom_in")->trigger();
    action("actionZoom_out")->trigger();
    action("actionZoom_basic_setting")->trigger();
    QCOMPARE(steps, (QStringList{"in", "out", "base"}));

    // The states follow what the step left: no base ranges, no zoom back.
    window->plotArea()->setZoomSteps({{}, {}, [&] { view->clearAll(); }});
    action("actionZoom_basic_setting")->trigger();
    QVERIFY(!action("actionZoom_basic_setting")->isEnabled());
    QVERIFY(!action("actionPrint")->isEnabled());
}

void TestMainWindowPlotActions::wheelOverPlotBarMovesNothing()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(show({m_bins.first()}, 2));
    PlotView *view = window->plotView();
    const QCPRange base = view->baseKeyRange();
    // Shows the first half of the key range and, below, the lower half of the value range. Both
    // bars appear, as there is more than fits the view.
    view->applyKeyAxisRange(QCPRange(base.lower, base.lower + base.size() / 2));
    view->plot()->yAxis->setRange(view->baseValueRange().lower, view->baseValueRange().center());
    view->plot()->replot();
    QScrollBar *horizontal = window->plotArea()->horizontalPlotScrollBar();
    QScrollBar *vertical = window->plotArea()->verticalPlotScrollBar();
    QTRY_VERIFY(horizontal->isVisible() && vertical->isVisible());
    // The bar divides the full range into 1000000 units. Half of it in view gives a page of 500000
    // and leaves 500000 to scroll, and the value is 0 because the view begins at the lower end.
    QCOMPARE(horizontal->pageStep(), 500000);
    QCOMPARE(horizontal->maximum(), 500000);
    QCOMPARE(horizontal->value(), 0);
    QVERIFY(!window->plotArea()->scrollCorner()->isHidden());
    const QCPRange key = view->currentXRange();
    const QCPRange value = view->currentYRange();
    for (QScrollBar *bar : {horizontal, vertical}) {
        const int before = bar->value();
        // One notch of a wheel turned down, sent straight to the bar, so neither the pointer nor
        // the focus matters. A plain QScrollBar would scroll on it.
        QWheelEvent wheel(QPointF(3, 3), bar->mapToGlobal(QPointF(3, 3)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &wheel);
        QCOMPARE(bar->value(), before);
    }
    // The axes are compared as well as the bars, since the plot could move without its bar.
    QCOMPARE(view->currentXRange(), key);
    QCOMPARE(view->currentYRange(), value);

    // The bar does move the plot, and the states are updated after it.
    horizontal->setValue(horizontal->maximum());
    // At its maximum the bar shows the second half, whose upper end is that of the full range.
    QCOMPARE(view->currentXRange().upper, base.upper);
    QVERIFY(action("actionZoom_basic_setting")->isEnabled());
}

void TestMainWindowPlotActions::clearingKeepsChannelTable()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QStandardItem *channel = window->findItemByFolderPath(m_channel);
    QVERIFY(channel);
    // The channel itself is checked, not just its file. That is what keeps the parameter table
    // open when the files are cleared.
    channel->setCheckState(Qt::Checked);
    QTRY_VERIFY(window->findChild<QWidget *>(QStringLiteral("parametersPanel"))->isVisible());
    QVERIFY(show({m_bins.first()}, 2));

    // Unchecks the files without their usual reaction and empties the plot itself, so the results
    // can be read at once.
    window->clearCheckedBinAndHidePlot();
    QCOMPARE(binItem(m_bins.first())->checkState(), Qt::Unchecked);
    QCOMPARE(channel->checkState(), Qt::Checked);
    QVERIFY(window->checkedBinPaths().isEmpty());
    QCOMPARE(window->plotView()->plot()->graphCount(), 0);
    QVERIFY(!window->plotView()->plot()->isVisible());
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("parametersPanel"))->isVisible());
    QVERIFY(!action("actionPrint")->isEnabled());
    QVERIFY(!action("actionCopy")->isEnabled());
    // No rebuild follows the silent unchecks.
    QCoreApplication::processEvents();
    // Had the unchecks asked for a rebuild, it would be running or done once the events have been
    // handled.
    QVERIFY(!window->plotRebuilder()->isRebuilding());
    QCOMPARE(window->plotView()->plot()->graphCount(), 0);
}

void TestMainWindowPlotActions::clearingWithoutChannelHidesTable()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(show({m_bins.first()}, 2));
    window->clearCheckedBinAndHidePlot();
    // No channel was checked, so nothing holds the table open. isHidden() asks about the panel
    // itself and not about a parent that is out of view.
    QVERIFY(window->findChild<QWidget *>(QStringLiteral("parametersPanel"))->isHidden());
    QVERIFY(window->plotView()->plot()->graphCount() == 0);
    QVERIFY(!action("actionZoom_in")->isEnabled());
}

void TestMainWindowPlotActions::displayKeysPersistAcrossRestart()
{
    {
        // The block destroys the first window before the second one opens, as a restart would.
        auto window = makeLoadedWindow();
        QVERIFY(window);
        QVERIFY(show({m_bins.first()}, 2));
        // Each of the four is set to the opposite of its first-run state, so a window that fell
        // back to its defaults would not pass.
        action("actionGrid")->setChecked(true);
        action("actionZero_line")->setChecked(false);
        action("actionResolution")->setChecked(true);
        action("actionTarget_limits")->setChecked(true);
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Display/Grid")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Display/ZeroLine")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("Display/Resolution")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("Display/TargetLimits")).toBool(), true);
    }
    // Stored checked, curves overlapping does not survive a start without several curves.
    QSettings().setValue(QStringLiteral("Display/CurvesOverlapping"), true);
    // The second window has no file checked. The four display settings are kept even so, including
    // target limits, which is then checked without a curve.
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QVERIFY(action("actionGrid")->isChecked());
    QVERIFY(!action("actionZero_line")->isChecked());
    QVERIFY(action("actionResolution")->isChecked());
    QVERIFY(action("actionTarget_limits")->isChecked());
    QVERIFY(!action("actionCurves_overlapping")->isChecked());
    // Taking it back changes the stored value too, not just the action.
    QCOMPARE(QSettings().value(QStringLiteral("Display/CurvesOverlapping")).toBool(), false);
    QCOMPARE(QSettings().value(QStringLiteral("Display/Resolution")).toBool(), true);
}

void TestMainWindowPlotActions::printToPdf()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QString pdf = m_fixture.path(QStringLiteral("plot.pdf"));
    // Prints into a file of the fixture, so the test needs no real printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(false);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Nothing shown: nothing printed.
    window->printPlotTo(printer);
    // The file is created when painting begins, so its absence shows that printing stopped before
    // that.
    QVERIFY(!QFile::exists(pdf));

    QVERIFY(show(m_bins, 4));
    // Read from the window before printing, to be looked for in the page text below.
    const QString date = window->findChild<QLabel *>(QStringLiteral("dateLabelGraph"))->text().trimmed();
    const QString step = window->findChild<QLabel *>(QStringLiteral("stepTimeLabel"))->text().trimmed();
    // An empty string is contained in any text, so empty labels would make the last two checks
    // pass without showing anything.
    QVERIFY(!date.isEmpty() && !step.isEmpty());
    window->printPlotTo(printer);
    // This much is checked even where pdftotext is missing; the rest of the test is then skipped.
    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QProcess process;
    // The layout option keeps a table row on one line of text, which the patterns below rely on,
    // and the dash sends the text to standard output.
    process.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // The page begins with the place, its number before its name.
    QVERIFY2(text.startsWith(QStringLiteral("12 (Boiler room)\n")), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Channel code\\s+Channel name\\s+Unit\\s+Color"))));
    // One table row for each of the two files, with the same texts because they belong to the same
    // channel.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\b1\\s+Boiler room \\| Flow\\s+mbar"))), 2);
    // The first ten characters are compared, the length of a date such as 04.03.2024.
    QVERIFY2(text.contains(date.left(10)), qPrintable(date));
    QVERIFY2(text.contains(step), qPrintable(step));
}

void TestMainWindowPlotActions::copyAction()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // A known content shows whether the refused copy left the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The action is disabled without a checked file; the slot still refuses with its box.
    QVERIFY(!action("actionCopy")->isEnabled());
    // Called directly, because the disabled action cannot be used to reach the refusal.
    window->onCopy();
    QTRY_COMPARE(answerer.seen().size(), 1);
    QVERIFY(answerer.seen().at(0).contains(QStringLiteral("Select exactly one measurement first.")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QVERIFY(show({m_bins.first()}, 2));
    QVERIFY(action("actionCopy")->isEnabled());
    action("actionCopy")->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    QVERIFY2(text.startsWith(QStringLiteral("Location:\tBoiler room\r\nDevice code:\t12\r\nChannel name:\tFlow\r\n"
                                            "Channel code:\t1\r\nUnit:\tmbar\r\n")),
             qPrintable(text.left(200)));
    // The raw values 1396 and 1397 of the first two samples appear as 12.000 and 13.000, one
    // second apart, with a tab between time and value.
    QVERIFY(text.contains(QStringLiteral("\r\n04.03.2024 10:00:00.000\t12.000\r\n04.03.2024 10:00:01.000\t13.000\r\n")));
    // Seven line ends before the samples, of which the head checked above takes five, and one for
    // each of the 120 samples.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 7 + 120);
}

MEROVAN_TEST_MAIN(TestMainWindowPlotActions)
#include "tst_mainwindow_plotactions.moc"
