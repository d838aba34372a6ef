/*
 * Runs the CSV export action over real project folders and checks both the boxes it shows and the
 * files it leaves. Before each test, init writes four measurements into three projects and opens a
 * window on them, so no test depends on another's output. A test queues its answers first, the
 * options dialog and then any boxes, and calls trigger(), which returns when the export is over.
 * After that it compares the boxes seen and reads the output folder. Expected row counts follow
 * from the time span and the grid, with both end points included.
 */
#include "teststart.h"
#include "exportcsvdialog.h"
#include "filesizelimit.h"
#include "gsmreaddatabuilder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "modalanswerer.h"
#include "projecttreemanager.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One measurement of 20 samples a second apart, its snapshot and the channel's DeviceParams.vek.
void writeMeasurement(const QString &channel, const QDateTime &start, const QString &place, const QString &name)
{
    // The folder has to exist before the three files below are written into it.
    QDir().mkpath(channel);
    // Snapshot and data share this base name, formed from the start time: 4 March 2024, 10:00:00
    // gives "Data - 04-03-2024_10-00-00". The paths spelled out in init and in the tests depend on
    // this format.
    const QString base = channel + QStringLiteral("/Data - ") + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    GsmReadDataBuilder header;
    header.place(1, place).channel(1, name).rate(1, 1);
    header.writeDeviceParams(channel);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // The end lies 20 s after the start, so a grid of 1 s has 21 points, from 0 to 20 inclusive.
    stream.start(start).ramp(20, 1384, 37).end(start.addSecs(20));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
}

} // namespace

// The "Export to CSV" action of the main window over a tree of three projects.
class TestMainWindowCsvExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void selectedWithNothingCheckedFindsNoFiles();
    void allReadoutsExportEveryProject();
    void selectedReadoutsExportTheCheckedFiles();
    void manyRowsAskFirst();
    void cancelRemovesTheFileBeingWritten();
    void unwritableFolderIsReported();
    void fullDiskIsReportedWithItsReason();
    void everyPointAfterTheYear9999IsReported();
    void canceledDialogDoesNothing();

private:
    // Answers the options dialog: the export folder, grid and unit, selected or all.
    void answerDialog(ModalAnswerer &answerer, const QString &folder, const QString &grid, int unit, bool selected);
    // Returns after the last box is closed, so callers can check the results at once. A failed
    // check inside it leaves just this helper, and the calling test carries on.
    void trigger();
    QStringList csvFiles() const;

    MainWindowFixture m_fixture;
    std::unique_ptr<MainWindow> m_window;
    // The path is set in init, but the folder is not created there. The canceled dialog test
    // relies on that.
    QString m_out;
    // The data file of Alpha's Fan channel, the one measurement that the export of selected
    // readouts checks.
    QString m_alphaBin;
};

void TestMainWindowCsvExport::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowCsvExport::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    m_out = m_fixture.path(QStringLiteral("out"));
    const QString alpha = m_fixture.project(0);
    const QString beta = m_fixture.project(1);
    const QString gamma = m_fixture.project(2);
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    writeMeasurement(alpha + QStringLiteral("/1 (Hall)/Channel 1 (Pump)"), t0, QStringLiteral("Hall"),
                     QStringLiteral("Pump"));
    writeMeasurement(alpha + QStringLiteral("/1 (Hall)/Channel 2 (Fan)"), t0, QStringLiteral("Hall"),
                     QStringLiteral("Fan"));
    m_alphaBin = alpha + QStringLiteral("/1 (Hall)/Channel 2 (Fan)/Data - 04-03-2024_10-00-00.bin");
    writeMeasurement(beta + QStringLiteral("/2 (Yard)/Channel 1 (Flow)"), t0, QStringLiteral("Yard"),
                     QStringLiteral("Flow"));
    // Three hours with one sample: many rows at a fine grid.
    const QString channel = gamma + QStringLiteral("/3 (Roof)/Channel 1 (Wind)");
    QDir().mkpath(channel);
    // No place or channel name is given to the builder. Roof and Wind occur just in the folder
    // names, and the export is still expected to write them in its rows.
    GsmReadDataBuilder().rate(1, 1).writeDeviceParams(channel);
    MeasurementStreamBuilder stream;
    // One sample and an end 10,800 s later keep the input tiny while a fine grid makes the output
    // very large.
    stream.start(t0).sample(2000).end(t0.addSecs(3 * 3600));
    QVERIFY(GsmReadDataBuilder::writeFile(channel + QStringLiteral("/Data - 04-03-2024_10-00-00.bin"), stream.data()));
    MainWindowFixture::WindowOptions options;
    options.size = QSize();
    options.checkedProjectLoaded = false;
    // Two files in Alpha, one in Beta and one in Gamma. The number has to follow when init writes
    // more or fewer measurements.
    options.fileCount = 4;
    m_window = MainWindowFixture::openWindow(options);
    QVERIFY(m_window);
}

void TestMainWindowCsvExport::cleanup()
{
    // The window goes first, while the project folders it shows still exist; the fixture is torn
    // down after it.
    m_window.reset();
    m_fixture.tearDown();
}

void TestMainWindowCsvExport::answerDialog(ModalAnswerer &answerer, const QString &folder, const QString &grid,
                                           int unit, bool selected)
{
    // Captures by value because the step runs later, inside trigger(), when this function has long
    // returned. A modal of another kind gives false and leaves the step waiting. For the unit,
    // index 0 is milliseconds and 1 is seconds.
    answerer.act([=](QWidget *modal) {
        auto *dialog = qobject_cast<ExportCsvDialog *>(modal);
        if (!dialog)
            return false;
        dialog->findChild<QLineEdit *>(QStringLiteral("editExportPath"))->setText(folder);
        dialog->findChild<QLineEdit *>(QStringLiteral("editTimeGrid"))->setText(grid);
        dialog->findChild<QComboBox *>(QStringLiteral("comboTimeUnit"))->setCurrentIndex(unit);
        dialog->findChild<QRadioButton *>(selected ? QStringLiteral("radioSelected") : QStringLiteral("radioAll"))
            ->setChecked(true);
        return ModalAnswerer::pressRole(dialog, QDialogButtonBox::AcceptRole);
    });
}

void TestMainWindowCsvExport::trigger()
{
    auto *action = m_window->findChild<QAction *>(QStringLiteral("actionExport_to_CSV"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Export to CSV"));
    QVERIFY(action->isEnabled());
    action->trigger();
    // The dialog is gone once the action returns.
    QVERIFY(!m_window->findChild<ExportCsvDialog *>());
}

QStringList TestMainWindowCsvExport::csvFiles() const
{
    // Hidden files are listed too, so a hidden leftover of an aborted export would also fail a
    // test. A folder that does not exist gives an empty list.
    return QDir(m_out).entryList(QDir::Files | QDir::Hidden);
}

void TestMainWindowCsvExport::selectedWithNothingCheckedFindsNoFiles()
{
    ModalAnswerer answerer;
    // Asks for the selected readouts while the window has no file checked.
    answerDialog(answerer, m_out, QStringLiteral("1"), 1, true);
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Export CSV\nNo BIN files found for export."));
    QVERIFY(csvFiles().isEmpty());
}

void TestMainWindowCsvExport::allReadoutsExportEveryProject()
{
    ModalAnswerer answerer;
    answerDialog(answerer, m_out, QStringLiteral("1"), 1, false);
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Export CSV\nExport finished successfully."));
    const QStringList files = csvFiles();
    // The readouts of all projects go into one common file, not one file per project or channel.
    QCOMPARE(files.size(), 1);
    QFile file(QDir(m_out).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Each pattern runs from the separator before the place to the line end, so it counts whole
    // rows of one channel: 20 s at 1 s gives 21. The three hours of Wind give 10,800 + 1 rows,
    // though there is a single sample.
    QCOMPARE(text.count(QStringLiteral(";Hall;Pump\n")), 21);
    QCOMPARE(text.count(QStringLiteral(";Hall;Fan\n")), 21);
    QCOMPARE(text.count(QStringLiteral(";Yard;Flow\n")), 21);
    QCOMPARE(text.count(QStringLiteral(";Roof;Wind\n")), 3 * 3600 + 1);
}

void TestMainWindowCsvExport::selectedReadoutsExportTheCheckedFiles()
{
    m_window->keepOnlyBinChecked(m_alphaBin);
    // Makes sure the check took effect before the export. Otherwise a wrong row count below could
    // come from the tree.
    QCOMPARE(m_window->projectTreeManager()->getCheckedBinFiles(), QStringList{m_alphaBin});
    ModalAnswerer answerer;
    answerDialog(answerer, m_out, QStringLiteral("5"), 1, true);
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Export CSV\nExport finished successfully."));
    const QStringList files = csvFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().endsWith(QLatin1String("_selected_readings.csv")));
    QFile file(QDir(m_out).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // A grid of 5 s over 20 s gives the points 0, 5, 10, 15 and 20. Five line ends in the whole
    // file and five Fan rows together show that there is neither a header line nor a row of
    // another channel.
    QCOMPARE(text.count(QLatin1Char('\n')), 5);
    QCOMPARE(text.count(QStringLiteral(";Hall;Fan\n")), 5);
}

void TestMainWindowCsvExport::manyRowsAskFirst()
{
    ModalAnswerer answerer;
    answerDialog(answerer, m_out, QStringLiteral("1"), 0, false);
    bool defaultIsNo = false;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // defaultButton() returns a QPushButton and button() a QAbstractButton, so the first is
        // cast to compare the two. With No as default, a hasty Enter does not start the huge
        // export.
        defaultIsNo = static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::No);
        return ModalAnswerer::pressButton(box, QStringLiteral("No"));
    });
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(defaultIsNo);
    QString question = answerer.seen().last();
    // Drops the grouping commas, so the digits can be searched whether or not the number is
    // grouped that way. The sum is 3 times 20,001 rows plus 10,800,001, which makes 10,860,004.
    question.remove(QLatin1Char(','));
    // 20 s three times and three hours at 1 ms.
    QVERIFY2(question.contains(QStringLiteral("10860004")), qPrintable(question));
    // The question comes before any writing, so answering No leaves no file behind.
    QVERIFY(csvFiles().isEmpty());
}

void TestMainWindowCsvExport::cancelRemovesTheFileBeingWritten()
{
    ModalAnswerer answerer;
    // About a million rows: long enough for the progress dialog to be seen and canceled.
    answerDialog(answerer, m_out, QStringLiteral("10"), 0, false);
    // At 10 ms the sum is 3 times 2,001 plus 1,080,001, or 1,086,004 rows. No answer to a row
    // count question is queued, so this amount has to start without one.
    answerer.cancelProgress();
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Export CSV\nExport canceled."));
    // The rows written up to the cancel must not remain as a partial file.
    QVERIFY(csvFiles().isEmpty());
}

void TestMainWindowCsvExport::unwritableFolderIsReported()
{
    // A plain file stands where the export needs a folder, so "sub" cannot be created below it.
    // Unlike removed permissions, this also fails for a user with full rights.
    const QString blocker = m_fixture.path(QStringLiteral("blocker"));
    QVERIFY(GsmReadDataBuilder::writeFile(blocker, "x"));
    ModalAnswerer answerer;
    answerDialog(answerer, blocker + QStringLiteral("/sub"), QStringLiteral("1"), 1, false);
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    const QString box = answerer.seen().last();
    // The export chooses the file name itself, so the comparison stops at the folder's slash.
    QVERIFY2(box.startsWith(QStringLiteral("Export CSV\nCannot write: ") + blocker + QStringLiteral("/sub/")),
             qPrintable(box));
}

void TestMainWindowCsvExport::fullDiskIsReportedWithItsReason()
{
    ModalAnswerer answerer;
    answerDialog(answerer, m_out, QStringLiteral("1"), 1, false);
    answerer.answer(QStringLiteral("OK"));
    {
        // The inner block confines the limit to the action. More than 10,000 rows are due, far
        // beyond 4096 bytes, so writing fails after the file was opened and not at the start.
        FileSizeLimit limit(4096);
        QVERIFY(limit.isValid());
        trigger();
    }
    QCOMPARE(answerer.pending(), 0);
    const QString box = answerer.seen().last();
    QVERIFY2(box.startsWith(QStringLiteral("Export CSV\nCannot write: ") + m_out + QLatin1Char('/')), qPrintable(box));
    // The system's reason has to follow the file name. It is compared with the text the limit
    // helper supplies, so no wording is fixed here.
    QVERIFY2(box.endsWith(QStringLiteral(".csv: ") + QString::fromLocal8Bit(FileSizeLimit::reason())), qPrintable(box));
    QVERIFY(csvFiles().isEmpty());
}

void TestMainWindowCsvExport::everyPointAfterTheYear9999IsReported()
{
    // Hour steps: a gap of 1100 times 65,535 h passes the year 9999 before the first sample.
    const QString channel = m_fixture.project(2) + QStringLiteral("/4 (Far)/Channel 1 (Late)");
    QDir().mkpath(channel);
    GsmReadDataBuilder().rate(65535, 3).writeDeviceParams(channel);
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    MeasurementStreamBuilder stream;
    // 1100 times 65,535 h is 72,088,500 h, roughly 8,200 years, which leads from 2024 to beyond
    // the year 10,000. Both samples come after the gap, hence the 2 in the expected box.
    stream.start(t0).longGap(1100).sample(2000).sample(2100);
    const QString bin = channel + QStringLiteral("/Data - 04-03-2024_10-00-00.bin");
    QVERIFY(GsmReadDataBuilder::writeFile(bin, stream.data()));
    // The window read the tree in init, before this file existed, so it has to be reloaded. The
    // wait below keeps the export from starting without the new file.
    m_window->updateProjectTree();
    QTRY_VERIFY(m_window->projectTreeManager()->getAllBinFiles().contains(bin));

    // The others are written; the export ends at this one and says why.
    ModalAnswerer answerer;
    answerDialog(answerer, m_out, QStringLiteral("1"), 1, false);
    answerer.answer(QStringLiteral("OK"));
    trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().last(), QStringLiteral("Export CSV\nFailed to export: %1\nPoints after the year 9999 left out: 2").arg(bin));
}

void TestMainWindowCsvExport::canceledDialogDoesNothing()
{
    ModalAnswerer answerer;
    answerer.act([](QWidget *modal) {
        auto *dialog = qobject_cast<ExportCsvDialog *>(modal);
        return dialog && ModalAnswerer::pressRole(dialog, QDialogButtonBox::RejectRole);
    });
    trigger();
    QCOMPARE(answerer.pending(), 0);
    // The options dialog is the one modal seen: canceling brings no message of its own.
    QCOMPARE(answerer.seen().size(), 1);
    // Stricter than an empty file list, which a folder created needlessly would also give.
    QVERIFY(!QDir(m_out).exists());
}

MEROVAN_TEST_MAIN(TestMainWindowCsvExport)
#include "tst_mainwindow_csvexport.moc"
