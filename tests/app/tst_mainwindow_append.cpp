/*
 * Runs the append and copy actions of the main window on measurement files in a temporary project
 * and checks both the files on disk and the message boxes. Each test writes its measurements
 * first, opens the window with the number of files it should find, queues the answers to the
 * coming dialogs and only then triggers the action. The fixture, window and paths are members set
 * up anew for each test. Answers must be queued in the order in which the dialogs appear, because
 * the trigger does not return before the last one is closed.
 */
#include "teststart.h"
#include "applogger.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectfixture.h"
#include "projecttreemanager.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QDirIterator>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

// A fixed start time makes the file names predictable: a measurement starting here ends in
// 10-00-00, one an hour later in 11-00-00.
const QDateTime kStart(QDate(2024, 3, 4), QTime(10, 0, 0));

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists the files below a folder by relative path. Hidden files are included so that a leftover
// temporary file would show up, and the list is sorted because the iterator promises no order.
QStringList tree(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// Append and Copy into map as the main window's actions run them.
class TestMainWindowAppend : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void appendAllMergesAndClearsTheViews();
    void singleFilesHaveNothingToAppend();
    void copyAllIntoChosenFolder();
    void copyAllOfTwoProjectsKeepsBoth();
    void canceledChooserShowsNothing();
    void copyChooserStartsInTheProjectThenTheLastFolder();
    void cancelInProgressStopsTheCopy();

private:
    void openWindow(int expectedFiles);
    void trigger(const char *name);

    MainWindowFixture m_fixture;
    std::unique_ptr<MainWindow> m_window;
    QString m_project;
    QString m_channel;
};

void TestMainWindowAppend::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowAppend::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Plant")}));
    m_project = m_fixture.project();
    // Device folder, then channel folder. Measurements written to the same channel folder are the
    // ones that can be merged.
    m_channel = m_project + QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
}

// The window goes first, so it no longer works on the project when the fixture clears it away.
void TestMainWindowAppend::cleanup()
{
    m_window.reset();
    m_fixture.tearDown();
}

// The measurements must already be on disk. expectedFiles is the number written by the calling
// test across all its projects and channels.
void TestMainWindowAppend::openWindow(int expectedFiles)
{
    MainWindowFixture::WindowOptions options;
    options.size = QSize();
    options.checkedProjectLoaded = false;
    options.fileCount = expectedFiles;
    m_window = MainWindowFixture::openWindow(options);
    QVERIFY(m_window);
}

void TestMainWindowAppend::trigger(const char *name)
{
    auto *action = m_window->findChild<QAction *>(QLatin1String(name));
    QVERIFY(action);
    // Brings the enabled states up to date with the loaded tree. Triggering a disabled QAction
    // does nothing, so the check below turns a silent no-op into a clear failure.
    m_window->updatePlotActionStates();
    QVERIFY(action->isEnabled());
    action->trigger();
}

void TestMainWindowAppend::appendAllMergesAndClearsTheViews()
{
    const QString first = ProjectFixture::writeMeasurement(m_channel, kStart, 5, QStringLiteral("Hall"),
                                                           QStringLiteral("Pump"));
    const QString second = ProjectFixture::writeMeasurement(m_channel, kStart.addSecs(3600), 5, QStringLiteral("Hall"),
                                                            QStringLiteral("Pump"));
    openWindow(2);
    ModalAnswerer answerer;
    // Both flags start with the opposite of what is expected, so the test fails if the dialog's
    // action never ran.
    bool markedEnabled = true;
    bool allChecked = false;
    answerer.act([&](QWidget *modal) {
        const QList<QRadioButton *> radios = modal->findChildren<QRadioButton *>();
        // Title and number of radio buttons identify the choice dialog; for another modal the
        // action reports that it did not handle it.
        if (modal->windowTitle() != QStringLiteral("Append") || radios.size() != 2)
            return false;
        markedEnabled = radios.at(0)->isEnabled();
        allChecked = radios.at(1)->isChecked();
        return ModalAnswerer::pressButton(modal, QStringLiteral("OK"));
    });
    // Answers the second dialog, the result box that follows the choice.
    answerer.answer(QStringLiteral("OK"));
    trigger("actionAppend");
    QCOMPARE(answerer.pending(), 0);
    // Nothing is marked in this window, so the first choice is disabled and the second, for all
    // measurements, is preselected.
    QVERIFY(!markedEnabled);
    QVERIFY(allChecked);
    QCOMPARE(answerer.seen().last(),
             "Append\nAppend completed successfully.\n2 selected measurements were combined into 1 merged "
             "measurements.\n\n" + logFileMessage());
    // The second measurement starts at 11:00:00 and was written with 5; the merged file carries
    // 11-00-05, so its name comes from the end of the data and not from the first start.
    const QString merged = m_channel + QStringLiteral("/Data - 04-03-2024_11-00-05_Merged.bin");
    QVERIFY(QFileInfo::exists(merged));
    // The sources must be gone after the merge; otherwise the same data would appear twice in the
    // project.
    QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("parametersPanel"))->isVisible());
    // The tree is reloaded in the background, so the check waits until it lists the merged file
    // and nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->projectTreeManager()->getAllBinFiles(), QStringList{merged}, 20000);
}

void TestMainWindowAppend::singleFilesHaveNothingToAppend()
{
    ProjectFixture::writeMeasurement(m_channel, kStart, 5, QStringLiteral("Hall"), QStringLiteral("Pump"));
    // Same device and start time but another channel. Merging works within a channel, so two
    // channels with one file each leave nothing to join.
    ProjectFixture::writeMeasurement(m_project + QStringLiteral("/1 (Hall)/Channel 2 (Fan)"), kStart, 5,
                                     QStringLiteral("Hall"), QStringLiteral("Fan"));
    openWindow(2);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // Called directly and not through trigger(), so the outcome does not depend on the action
    // being enabled. The exact list below shows that the only dialog was the notice, with no
    // choice offered before it.
    m_window->onAppendMeasurements();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{"Append\nNothing to append.\n\n" + logFileMessage()});
}

void TestMainWindowAppend::copyAllIntoChosenFolder()
{
    ProjectFixture::writeMeasurement(m_channel, kStart, 5, QStringLiteral("Hall"), QStringLiteral("Pump"));
    openWindow(1);
    const QString dest = m_fixture.path(QStringLiteral("Dest"));
    QVERIFY(QDir().mkpath(dest));
    ModalAnswerer answerer;
    answerer.chooseFolder(dest);
    answerer.answer(QStringLiteral("OK"));
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Copy into map\nMeasurements copied successfully."));
    // The copy starts at the device folder; the project's own name is not part of the path. The
    // two .vek files travel with the measurement, and no other file may be left behind.
    QCOMPARE(tree(dest), (QStringList{"1 (Hall)/Channel 1 (Pump)/Data - 04-03-2024_10-00-00.bin",
                                      "1 (Hall)/Channel 1 (Pump)/Data - 04-03-2024_10-00-00.vek",
                                      "1 (Hall)/Channel 1 (Pump)/DeviceParams.vek"}));
}

// Two projects with the same device, channel and stamp: "Copy all" keeps both measurements and
// the box says which one went under another name.
void TestMainWindowAppend::copyAllOfTwoProjectsKeepsBoth()
{
    // Replaces the single project from init() with two. The paths kept in the members belong to
    // the earlier setup, so this test asks the fixture for each project's folder.
    QVERIFY(m_fixture.setUp({QStringLiteral("Plant"), QStringLiteral("Annex")}));
    const QString relative = QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
    const QString first = ProjectFixture::writeMeasurement(m_fixture.project(0) + relative, kStart, 5, QStringLiteral("Hall"), QStringLiteral("Pump"));
    // Written with 9 instead of 5, so the two files differ in content and the byte comparison can
    // tell them apart despite equal names.
    const QString second = ProjectFixture::writeMeasurement(m_fixture.project(1) + relative, kStart, 9, QStringLiteral("Hall"), QStringLiteral("Pump"));
    openWindow(2);
    const QString dest = m_fixture.path(QStringLiteral("Dest"));
    QVERIFY(QDir().mkpath(dest));
    ModalAnswerer answerer;
    answerer.chooseFolder(dest);
    answerer.answer(QStringLiteral("OK"));
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    const QString folder = dest + relative;
    const QStringList bins = QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    // Both sources map to the same target path, because the project name is dropped. The second
    // one copied gets _1 before the extension instead of replacing the first.
    QCOMPARE(bins, (QStringList{"Data - 04-03-2024_10-00-00.bin", "Data - 04-03-2024_10-00-00_1.bin"}));
    // Which project is copied first follows the tree; neither replaces the other.
    const QByteArray a = readAll(folder + "/" + bins.at(0));
    const QByteArray b = readAll(folder + "/" + bins.at(1));
    QVERIFY((a == readAll(first) && b == readAll(second)) || (a == readAll(second) && b == readAll(first)));
    const QString text = answerer.seen().last();
    QVERIFY2(text.startsWith(QStringLiteral("Copy into map\nMeasurements copied successfully.\n\nFiles of different projects had "
                                            "the same path; these were copied under new names:\n")),
             qPrintable(text));
    // The message shows the new path with the platform's separators, so the expected path is
    // converted before the search.
    QVERIFY2(text.contains(QDir::toNativeSeparators(folder + "/Data - 04-03-2024_10-00-00_1.bin")), qPrintable(text));
}

void TestMainWindowAppend::canceledChooserShowsNothing()
{
    ProjectFixture::writeMeasurement(m_channel, kStart, 5, QStringLiteral("Hall"), QStringLiteral("Pump"));
    openWindow(1);
    ModalAnswerer answerer;
    // Only the chooser is answered. A result box after it would have no answer waiting.
    answerer.cancelChooser();
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    // A message box is recorded as title, line break and text, a plain dialog by its title alone.
    // An entry with a line break would therefore mean that a message was shown after canceling.
    for (const QString &seen : answerer.seen())
        QVERIFY2(!seen.contains(QLatin1Char('\n')), qPrintable(seen));
}

void TestMainWindowAppend::cancelInProgressStopsTheCopy()
{
    // Three measurements at 10, 11 and 12 o'clock, so two are still to be copied when the first is
    // done.
    for (int hour = 0; hour < 3; ++hour)
        ProjectFixture::writeMeasurement(m_channel, kStart.addSecs(hour * 3600), 5, QStringLiteral("Hall"),
                                         QStringLiteral("Pump"));
    openWindow(3);
    const QString dest = m_fixture.path(QStringLiteral("Dest"));
    QVERIFY(QDir().mkpath(dest));
    ModalAnswerer answerer;
    answerer.chooseFolder(dest);
    answerer.answer(QStringLiteral("OK"));
    // Presses Cancel once the dialog shows the first measurement done.
    QTimer hook;
    // The progress dialog does not exist yet, so a timer with interval 0 looks for it whenever
    // events are processed. While the folder chooser is the active modal the cast gives null and
    // the search goes on.
    hook.setInterval(0);
    connect(&hook, &QTimer::timeout, this, [&hook] {
        auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        hook.stop();
        auto *bar = dialog->findChild<QProgressBar *>();
        QVERIFY(bar);
        // Acting on the bar's change to 1 cancels at a fixed point, independent of the machine's
        // speed. The dialog is the context object, so the connection ends with it.
        connect(bar, &QProgressBar::valueChanged, dialog, [dialog](int value) {
            if (value == 1)
                dialog->cancel();
        });
    });
    hook.start();
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    // A timer still running would mean that no progress dialog was ever found and nothing was
    // canceled.
    QVERIFY(!hook.isActive());
    QCOMPARE(answerer.seen().last(), QStringLiteral("Copy into map\nCopy canceled."));
    // The measurement finished before the cancel is kept, and the two later ones were not copied.
    QCOMPARE(QDir(dest + QStringLiteral("/1 (Hall)/Channel 1 (Pump)")).entryList({"*.bin"}),
             QStringList{QStringLiteral("Data - 04-03-2024_10-00-00.bin")});
}

void TestMainWindowAppend::copyChooserStartsInTheProjectThenTheLastFolder()
{
    ProjectFixture::writeMeasurement(m_channel, kStart, 5, QStringLiteral("Hall"), QStringLiteral("Pump"));
    openWindow(1);
    QString started;
    // The action writes the chooser's start folder into the variable it was given, so that
    // variable must outlive it. The same action is queued twice in this test.
    const ModalAnswerer::Action startedIn = ModalAnswerer::noteStartFolder(&started);
    ModalAnswerer answerer;
    answerer.act(startedIn);
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    // No copy has been made yet, so the chooser opens in the project folder.
    QCOMPARE(started, m_project);

    const QString dest = m_fixture.path(QStringLiteral("Dest"));
    QVERIFY(QDir().mkpath(dest));
    // A completed copy is what makes the folder the remembered one for the next chooser.
    answerer.chooseFolder(dest);
    answerer.answer(QStringLiteral("OK"));
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    answerer.act(startedIn);
    trigger("actionCopy_all_measurements");
    QCOMPARE(answerer.pending(), 0);
    // The variable still held the project folder from the first round, so this can only match if
    // the last chooser really opened in the copy's target.
    QCOMPARE(started, dest);
}

MEROVAN_TEST_MAIN(TestMainWindowAppend)
#include "tst_mainwindow_append.moc"
