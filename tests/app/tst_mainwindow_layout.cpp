/*
 * Opens the main window with one loaded measurement at five sizes and checks by pixel geometry
 * that its parts neither overlap nor get cut off. init() writes a five-day measurement into a new
 * fixture project, makeLoadedWindow() opens a window on it, ticks the channel and the file in the
 * tree and waits for a graph, and the test function then measures the widgets. The paths and a
 * borrowed window pointer pass between these steps in members, so init() has to run before
 * makeLoadedWindow(), and itemOf() needs that pointer to be set. Qt Test calls init() and
 * cleanup() around each data row, so no row sees the files of another.
 */
#include "teststart.h"
#include "gsmreaddatabuilder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "plotview.h"
#include "projectpaths.h"
#include "projecttreemanager.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

// A measurement of a 0 .. 100 mbar channel, one sample a minute.
QString writeMeasurement(const QString &folder, const QDateTime &start, int samples)
{
    QDir().mkpath(folder);
    // Both files of the measurement share this base name and differ in the suffix. A start of 15
    // January 2024, 08:00 gives "Data - 15-01-2024_08-00-00".
    const QString base = folder + QStringLiteral("/Data - ") + start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    GsmReadDataBuilder header;
    header.place(1, QStringLiteral("Hall")).channel(1, QStringLiteral("Druckmessung Vorlauf")).calibration(0, 100000);
    header.deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                          start.time().minute(), start.time().second());
    // The folder has one DeviceParams.vek for all its measurements, so one that is already there
    // is kept.
    if (!QFile::exists(folder + QStringLiteral("/DeviceParams.vek")))
        header.writeDeviceParams(folder);
    header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // The end lies one interval per sample after the start: 7200 samples give 60 * 7200 = 432000
    // s, which is five days.
    stream.start(start, 60).ramp(samples, 1384, 7).end(start.addSecs(60 * samples));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

// QWidget::geometry() is relative to the direct parent, so widgets nested at different depths
// could not be compared by it. Mapping the corner into one common ancestor makes the rectangles
// comparable. The ancestor has to be a parent of the widget at some level, as mapTo() requires.
QRect geometryIn(QWidget *widget, QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

// The main window at small sizes: the panels keep their own space, the menu bar shows every
// menu, the time axis labels stand apart and the labels under the plot are whole.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void panelsKeepTheirSpace_data();
    void panelsKeepTheirSpace();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow(const QSize &size);
    QStandardItem *itemOf(const std::function<bool(QStandardItem *)> &match) const;

    MainWindowFixture m_fixture;
    QString m_channel;
    QString m_bin;
    // Borrowed: the caller of makeLoadedWindow() owns the window, which is gone once the test
    // function returns.
    MainWindow *m_window = nullptr;
};

void TestMainWindowLayout::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TestMainWindowLayout::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Alpha")}));
    const QString project = m_fixture.project();
    m_channel = project + QStringLiteral("/1 (Hall)/Channel 1 (Druckmessung Vorlauf)");
    // Five days: the span where the date-time ticker crowds its labels most.
    m_bin = writeMeasurement(m_channel, QDateTime(QDate(2024, 1, 15), QTime(8, 0, 0)), 5 * 24 * 60);
}

void TestMainWindowLayout::cleanup()
{
    m_window = nullptr;
    m_fixture.tearDown();
}

// Searches the tree depth first, a parent before its children, and returns the first item that
// matches, or null. Both loops stop as soon as found is set, so match is not called again after a
// hit.
QStandardItem *TestMainWindowLayout::itemOf(const std::function<bool(QStandardItem *)> &match) const
{
    QStandardItem *found = nullptr;
    // A named std::function, because the lambda has to call itself.
    std::function<void(QStandardItem *)> visit = [&](QStandardItem *item) {
        if (!found && match(item))
            found = item;
        for (int row = 0; row < item->rowCount() && !found; ++row)
            visit(item->child(row, 0));
    };
    QStandardItemModel *model = m_window->projectTreeManager()->model();
    for (int row = 0; row < model->rowCount() && !found; ++row)
        visit(model->item(row, 0));
    return found;
}

// Returns null if the window does not open, the channel is not in the tree or no graph appears
// within 20 seconds; the caller has to check before using it.
std::unique_ptr<MainWindow> TestMainWindowLayout::makeLoadedWindow(const QSize &size)
{
    MainWindowFixture::WindowOptions options;
    options.size = size;
    options.checkedProjectLoaded = false;
    options.projectExpanded = true;
    options.files = {m_bin};
    auto window = MainWindowFixture::openWindow(options);
    m_window = window.get();
    if (!window)
        return nullptr;
    const QString channelKey = ProjectPaths::folderKey(m_channel);
    // A file item carries a valid BinPathRole, so asking for its absence leaves the folder item of
    // the channel.
    QStandardItem *channel = itemOf([&](QStandardItem *item) {
        return !item->data(ProjectTreeManager::BinPathRole).isValid()
            && item->data(ProjectTreeManager::FolderKeyRole).toString() == channelKey;
    });
    if (!channel)
        return nullptr;
    channel->setCheckState(Qt::Checked);
    MainWindowFixture::binItem(*window, m_bin)->setCheckState(Qt::Checked);
    QCustomPlot *plot = window->plotView()->plot();
    auto *panel = window->findChild<QWidget *>(QStringLiteral("parametersPanel"));
    if (!QTest::qWaitFor([&] { return plot->graphCount() > 0 && plot->isVisible() && panel->isVisible(); }, 20000))
        return nullptr;
    return window;
}

void TestMainWindowLayout::panelsKeepTheirSpace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("850 x 500 (minimum)") << QSize(850, 500);
    QTest::newRow("900 x 560") << QSize(900, 560);
    QTest::newRow("1000 x 700") << QSize(1000, 700);
    QTest::newRow("1128 x 606 (initial)") << QSize(1128, 606);
    QTest::newRow("1600 x 900") << QSize(1600, 900);
}

void TestMainWindowLayout::panelsKeepTheirSpace()
{
    QFETCH(QSize, size);
    auto window = makeLoadedWindow(size);
    QVERIFY(window);
    // A window can take its new size some time after it is shown. Measuring earlier would test a
    // size other than the one the row names.
    QTRY_COMPARE(window->size(), size);
    QCustomPlot *plot = window->plotView()->plot();
    QWidget *central = window->centralWidget();
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    auto *panel = window->findChild<QWidget *>(QStringLiteral("parametersPanel"));
    auto *table = window->findChild<QTableView *>(QStringLiteral("measurementsTableView"));
    auto *dateLabel = window->findChild<QLabel *>(QStringLiteral("dateLabelGraph"));
    auto *stepLabel = window->findChild<QLabel *>(QStringLiteral("stepTimeLabel"));
    QVERIFY(tree && panel && table && dateLabel && stepLabel);
    // Let the queued layout and replots settle.
    QTest::qWait(0);
    QTRY_VERIFY(!window->layout()->geometry().isEmpty());
    // The tick vector and labels read further down are those of the last replot, so one has to run
    // at the final size.
    plot->replot();
    QCoreApplication::processEvents();

    // Side by side, never over one another, all inside the window.
    const QRect treeRect = geometryIn(tree, central);
    const QRect panelRect = geometryIn(panel, central);
    const QRect plotRect = geometryIn(plot, central);
    const QRect inside = central->rect();
    for (const QRect &r : {treeRect, panelRect, plotRect})
        QVERIFY2(inside.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    // QRect::right() is left + width - 1, the last column inside. A tree at 0 with a width of 300
    // ends at 299, so a panel starting at 300 passes and one starting at 299 fails.
    QVERIFY2(treeRect.right() < panelRect.left(), qPrintable(QString::number(panelRect.left())));
    QVERIFY2(panelRect.right() < plotRect.left(),
             qPrintable(QStringLiteral("panel ends at %1, plot starts at %2").arg(panelRect.right()).arg(plotRect.left())));
    QVERIFY(plot->width() >= plot->minimumWidth());

    // The table shows its whole width, or offers a scroll bar to reach it.
    const int contentWidth = table->horizontalHeader()->length();
    const int shownWidth = table->viewport()->width();
    QVERIFY2(contentWidth <= shownWidth || table->horizontalScrollBar()->isVisible(),
             qPrintable(QStringLiteral("%1 of %2 px").arg(shownWidth).arg(contentWidth)));
    QVERIFY(geometryIn(table, central).right() <= panelRect.right());
    // From the initial width of 1128 on, a scroll bar no longer counts as a way out: the columns
    // have to fit.
    if (size.width() >= 1128)
        QVERIFY(!table->horizontalScrollBar()->isVisible());

    // Every menu has its place in the bar, clear of the corner widgets.
    QMenuBar *bar = window->menuBar();
    QWidget *corner = bar->cornerWidget(Qt::TopRightCorner);
    for (QAction *action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        // An empty rectangle and one that reaches past the bar both count as a menu without a
        // place.
        const QRect r = bar->actionGeometry(action);
        QVERIFY2(!r.isEmpty() && bar->rect().contains(r), qPrintable(action->text()));
        if (corner && corner->isVisible())
            QVERIFY2(!r.intersects(corner->geometry()), qPrintable(action->text()));
    }

    // The time labels stand apart.
    QCPAxis *x = plot->xAxis;
    const QVector<double> ticks = x->tickVector();
    const QVector<QString> labels = x->tickVectorLabels();
    QVERIFY(ticks.size() >= 2);
    const QFontMetrics metrics(x->tickLabelFont());
    double lastRight = -1e9;
    for (int i = 0; i < ticks.size(); ++i) {
        // The tick vector can hold ticks outside the visible range, which have no label on screen.
        // value() gives an empty string if there are fewer labels than ticks, so at() below stays
        // within bounds.
        if (labels.value(i).isEmpty() || !x->range().contains(ticks.at(i)))
            continue;
        // The text is taken as centred on its tick. With ticks at pixels 100 and 180, labels 70
        // wide end at 135 and start at 145, which passes; labels 90 wide end at 145 and start at
        // 135, which fails.
        const double centre = x->coordToPixel(ticks.at(i));
        const double half = metrics.horizontalAdvance(labels.at(i)) / 2.0;
        QVERIFY2(centre - half > lastRight, qPrintable(labels.at(i)));
        lastRight = centre + half;
    }

    // The labels under the plot are whole.
    QVERIFY2(dateLabel->width() >= dateLabel->sizeHint().width(),
             qPrintable(QStringLiteral("%1 of %2 px").arg(dateLabel->width()).arg(dateLabel->sizeHint().width())));
    // A label narrower than its size hint has no room for its full text.
    QVERIFY(stepLabel->width() >= stepLabel->sizeHint().width());
}

MEROVAN_TEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindow_layout.moc"
