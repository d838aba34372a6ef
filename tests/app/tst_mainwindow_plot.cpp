/*
 * Checks files in the project tree and looks at the curves the main window draws for them. init()
 * writes three good measurements and a broken one; a test opens a window, ticks items and waits
 * for the plot, because the rebuild runs later from a timer. The graph counts follow from one
 * dotted zero line for a file and one solid graph for a stretch without a gap.
 */
#include "teststart.h"
#include "gsmreaddatabuilder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "plotrebuilder.h"
#include "plotview.h"
#include "projecttreemanager.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStandardItem>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// One measurement of a 0 .. 100 mbar channel; with a gap after the first half when gap is set.
QString writeMeasurement(const QString &folder, const QDateTime &start, int samples, bool gap)
{
    QDir().mkpath(folder);
    const QString base = folder + QStringLiteral("/Data - ") + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    GsmReadDataBuilder header;
    header.place(1, QStringLiteral("Hall")).channel(1, QStringLiteral("Pump")).calibration(0, 100000);
    header.deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                          start.time().minute(), start.time().second());
    // The channel's parameter file is written with its first measurement and kept for the later
    // ones.
    if (!QFile::exists(folder + QStringLiteral("/DeviceParams.vek")))
        header.writeDeviceParams(folder);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // A gap is an end record and a later start.
    stream.start(start).ramp(samples / 2, 1384, 300);
    // With 200 samples the first half ends at 100 s and the second starts at 140 s, which leaves
    // 40 s empty. The 100 samples of the second half then run up to the end record at 240 s.
    if (gap)
        stream.end(start.addSecs(samples / 2)).start(start.addSecs(samples / 2 + 40));
    // Subtracting the half keeps an odd count whole: 5 samples become 2 and 3.
    stream.ramp(samples - samples / 2, 16384, 300).end(start.addSecs(samples + 40));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

} // namespace

// The main window's plot: checked files become curves through the rebuild timer.
class TestMainWindowPlot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void checkingOneFileDrawsZeroLineThenSegments();
    void brokenFileAmongGoodOnesGivesTwoCurves();
    void stackedCurvesOnePerRect();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow();
    QStandardItem *binItem(const QString &path) const { return MainWindowFixture::binItem(*m_window, path); }

    MainWindowFixture m_fixture;
    QString m_channel;
    QStringList m_bins;
    QString m_broken;
    // Points to the window the running test owns, for binItem(). It is valid until that test
    // returns, and cleanup() sets it back to null.
    MainWindow *m_window = nullptr;
};

void TestMainWindowPlot::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowPlot::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha")}));
    const QString project = m_fixture.project();
    m_channel = project + QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
    const QDateTime t0(QDate(2024, 3, 4), QTime(10, 0, 0));
    // The first file has the gap and so draws two segments; the other two, an hour apart, draw one
    // each.
    m_bins = {writeMeasurement(m_channel, t0, 200, true), writeMeasurement(m_channel, t0.addSecs(3600), 100, false),
              writeMeasurement(m_channel, t0.addSecs(7200), 100, false)};
    m_broken = m_channel + QStringLiteral("/Data - 04-03-2024_09-00-00.bin");
    // The name fits a measurement, so the tree lists the file, but the content is 64 equal bytes
    // that do not parse.
    QVERIFY(GsmReadDataBuilder::writeFile(m_broken, QByteArray(64, '\x7f')));
}

void TestMainWindowPlot::cleanup()
{
    m_window = nullptr;
    m_fixture.tearDown();
}

std::unique_ptr<MainWindow> TestMainWindowPlot::makeLoadedWindow()
{
    MainWindowFixture::WindowOptions options;
    options.size = QSize(1200, 800);
    options.checkedProjectLoaded = false;
    options.projectExpanded = true;
    options.files = {m_bins.first(), m_broken};
    auto window = MainWindowFixture::openWindow(options);
    m_window = window.get();
    return window;
}

void TestMainWindowPlot::checkingOneFileDrawsZeroLineThenSegments()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCustomPlot *plot = window->plotView()->plot();
    binItem(m_bins.first())->setCheckState(Qt::Checked);
    // One zero line and the two segments around the gap.
    QTRY_COMPARE(plot->graphCount(), 3);

    QCOMPARE(plot->graph(0)->pen().style(), Qt::DotLine);
    QCOMPARE(plot->graph(0)->data()->at(0)->value, 0.0);
    QCOMPARE(plot->graph(1)->pen().style(), Qt::SolidLine);
    QCOMPARE(plot->graph(2)->pen().style(), Qt::SolidLine);
    // The gap stays empty: the second segment starts after the first one ends.
    QVERIFY((plot->graph(1)->data()->constEnd() - 1)->key < plot->graph(2)->data()->at(0)->key);
    // Each half of the 200 samples must be there in full.
    QVERIFY(plot->graph(1)->data()->size() >= 100);
    QVERIFY(plot->graph(2)->data()->size() >= 100);
    // The curve takes its file's colour from the tree (the file's text holds "/" in its date).
    const QColor treeColour = binItem(m_bins.first())->data(ProjectTreeManager::ColorRole).value<QColor>();
    // QCustomPlot gives a new graph a blue pen, so blue is ruled out: a colour that was never set
    // would otherwise look right.
    QVERIFY(treeColour.isValid() && treeColour != QColor(Qt::blue));
    QCOMPARE(window->getBinColor(m_bins.first()), treeColour);
    QCOMPARE(plot->graph(1)->pen().color(), treeColour);
    // The value axis follows the channel's 0 to 100 mbar and not the samples, with 5 added below
    // and 7.5 above.
    QVERIFY(qAbs(plot->yAxis->range().lower + 5.0) < 1e-9);
    QVERIFY(qAbs(plot->yAxis->range().upper - 107.5) < 1e-9);
    QVERIFY(plot->isVisible());
    QVERIFY(window->plotView()->hasBaseRanges());
}

void TestMainWindowPlot::brokenFileAmongGoodOnesGivesTwoCurves()
{
    // Has to stand before the file is checked. QTest also fails the test if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^BIN parse failed")));
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCustomPlot *plot = window->plotView()->plot();
    for (const QString &path : {m_broken, m_bins.at(1), m_bins.at(2)})
        binItem(path)->setCheckState(Qt::Checked);
    // Two good files with a zero line and a curve each; the broken one adds nothing. The two
    // dotted graphs come first, so the zero lines lie below the curves.
    QTRY_COMPARE(plot->graphCount(), 4);
    QCOMPARE(plot->graph(0)->pen().style(), Qt::DotLine);
    QCOMPARE(plot->graph(1)->pen().style(), Qt::DotLine);
    QCOMPARE(plot->axisRectCount(), 1);
    QVERIFY(!QApplication::activeModalWidget());
    // Looks for a visible box that is not modal as well, which the check above would miss.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox *>(widget) || !widget->isVisible());
}

void TestMainWindowPlot::stackedCurvesOnePerRect()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCustomPlot *plot = window->plotView()->plot();
    for (const QString &path : m_bins)
        binItem(path)->setCheckState(Qt::Checked);
    // The stacked layout is chosen once several curves are shown; checked before, it is taken back.
    auto *overlapping = window->findChild<QAction *>(QStringLiteral("actionCurves_overlapping"));
    // The action becomes available with the rebuild that shows the curves, so the test waits for
    // it before checking it.
    QTRY_VERIFY(overlapping->isEnabled());
    overlapping->setChecked(true);
    QTRY_COMPARE(plot->axisRectCount(), 3);
    // Three zero lines and four segments: two of the file with the gap and one of each other file.
    QCOMPARE(plot->graphCount(), 3 + 4);
    QCOMPARE(plot->plotLayout()->rowSpacing(), 4);
}

MEROVAN_TEST_MAIN(TestMainWindowPlot)
#include "tst_mainwindow_plot.moc"
