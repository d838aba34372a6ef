/*
 * Checks the printed page from its parts up to finished PDF files. The size and title rules run on
 * plain values, the curve table rows are read from measurement files written for the test, and the
 * plot tests use a real QCustomPlot with a PlotView over it. Files go to one temporary folder that
 * the tests share under different names. Page text is read back with the pdfinfo and pdftotext
 * programs; where they are missing, a test skips the text checks after the others have run.
 */
#include "teststart.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "plotprinter.h"
#include "plotview.h"
#include "printlayout.h"

#include <qcustomplot.h>

#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QSize)

namespace {

// A row with fixed code, unit and color. Location and name vary because the title is built from
// the one and the width of the name column is tested with the other.
PrintCurveInfo row(const QString &location, const QString &name = QStringLiteral("Ch"))
{
    PrintCurveInfo r;
    r.channelCode = QStringLiteral("1");
    r.channelName = name;
    r.unit = QStringLiteral("mbar");
    r.color = Qt::red;
    r.location = location;
    return r;
}

// Text of a PDF through poppler's tools; empty when they are missing.
QString pdfTool(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return QString();
    QProcess process;
    process.start(exe, args);
    // A program that cannot start or needs more than 30 seconds gives the same empty result as one
    // that is not installed.
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The printed page: its geometry rules, the rows of the curve table, the helper items hidden
// while rendering, and whole pages printed to PDF.
class TestPlotPrinter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void px_data();
    void px();
    void renderSize_data();
    void renderSize();
    void title();
    void curveRowsFromSnapshots();
    void helperItemsHiddenAndRestored();
    void pageToPdf();
    void crowdedPageLeavesOutThePlot();

private:
    QCustomPlot *makePlot();
    QString writeMeasurement(const QString &channelFolder, const QString &place, const QString &channel,
                             bool snapshot);

    // Deleted with its contents when the test object goes, so the tests do no cleanup of their
    // own.
    QTemporaryDir m_dir;
    // Owns the window of the latest makePlot() call, and through it the plot.
    std::unique_ptr<QWidget> m_window;
};

// Qt Test runs this first and skips the other tests if it fails, so they can rely on the folder.
void TestPlotPrinter::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPlotPrinter::px_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");
    // Pixels are mm * dpi / 25.4, rounded to the nearest: 2 * 600 / 25.4 = 47.2 gives 47.
    QTest::newRow("2 mm at 600") << 2.0 << 600 << 47;
    QTest::newRow("1.5 mm at 600") << 1.5 << 600 << 35;
    // 4960.6 becomes 4961, which cutting off the fraction would miss.
    QTest::newRow("105 mm at 1200") << 105.0 << 1200 << 4961;
    // Works out at exactly 0.5 pixels, which must become 1 and not 0.
    QTest::newRow("half rounds away") << 25.4 / 144 << 72 << 1;
    // One inch at 30 dpi would be 30 pixels; resolutions under 72 count as 72.
    QTest::newRow("dpi raised to 72") << 25.4 << 30 << 72;
}

void TestPlotPrinter::px()
{
    QFETCH(double, mm);
    QFETCH(int, dpi);
    QTEST(PrintLayout::px(mm, dpi), "pixels");
}

void TestPlotPrinter::renderSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("expected");
    // 4800 x 2400 divided by 6. The divisors in this table, 6 for 600 dpi, 2 for 192 and 1 for
    // 150, match resolution / 96 in whole numbers.
    QTest::newRow("600 dpi: a sixth") << 4800 << 2400 << 600 << QSize(400, 300) << QSize(800, 400);
    QTest::newRow("150 dpi: full width") << 1100 << 600 << 150 << QSize(400, 300) << QSize(1100, 600);
    QTest::newRow("192 dpi: a half") << 1600 << 800 << 192 << QSize(400, 300) << QSize(800, 400);
    // The width is cut from 3000 to 2400 and the height follows in proportion, 1500 * 2400 / 3000
    // = 1200.
    QTest::newRow("never above 2400") << 3000 << 1500 << 150 << QSize(400, 300) << QSize(2400, 1200);
    // Dividing gives far less than the screen size here, so both sides are raised to it.
    QTest::newRow("never below the screen") << 4800 << 2400 << 1200 << QSize(900, 700) << QSize(900, 700);
    // Width and height are raised separately: 600 / 6 = 100 goes up to 300 while the width stays
    // at 800, so the proportions may change.
    QTest::newRow("screen height") << 4800 << 600 << 600 << QSize(400, 300) << QSize(800, 300);
}

void TestPlotPrinter::renderSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, resolution);
    QFETCH(QSize, screen);
    QTEST(PrintLayout::renderSize(width, height, resolution, screen), "expected");
}

void TestPlotPrinter::title()
{
    // Curves from the same place name it once.
    QCOMPARE(PrintLayout::title({row("12 (Boiler room)"), row("12 (Boiler room)")}), QStringLiteral("12 (Boiler room)"));
    // Empty locations are passed over, and the rest keep the order in which they first appear.
    QCOMPARE(PrintLayout::title({row("12 (Boiler room)"), row(QString()), row("7 (Attic)"), row("12 (Boiler room)")}),
             QStringLiteral("12 (Boiler room), 7 (Attic)"));
    // Without a usable location the title falls back to a fixed word, for an empty list as well.
    QCOMPARE(PrintLayout::title({row(QString())}), QStringLiteral("Graph"));
    QCOMPARE(PrintLayout::title({}), QStringLiteral("Graph"));
}

// Writes the device parameters and a .bin stream into the folder and returns the path of the .bin.
// With snapshot set, a .vek with the same base name is added, and that is the one difference
// between the cases.
QString TestPlotPrinter::writeMeasurement(const QString &channelFolder, const QString &place, const QString &channel,
                                          bool snapshot)
{
    QDir().mkpath(channelFolder);
    const QString base = channelFolder + QStringLiteral("/Data - 04-03-2024_10-00-00");
    GsmReadDataBuilder header;
    header.place(12, place).channel(3, channel).unitCode(0x02).unitText(QStringLiteral("bar"));
    header.writeDeviceParams(channelFolder);
    if (snapshot)
        header.writeVek(base + QStringLiteral(".vek"));
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 0, 0));
    MeasurementStreamBuilder stream;
    stream.start(start).ramp(10, 1400, 10).end(start.addSecs(9));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

void TestPlotPrinter::curveRowsFromSnapshots()
{
    const QString root = m_dir.path() + QStringLiteral("/rows");
    const QString plain = writeMeasurement(root + QStringLiteral("/a/Channel 3 (Flow)"), QStringLiteral("Boiler room"),
                                           QStringLiteral("Flow"), true);
    // The name joins place and channel, the location joins the place number and name, and the
    // color is passed through from the caller.
    PrintCurveInfo r = printCurveInfoForBin(plain, Qt::green);
    QCOMPARE(r.channelCode, QStringLiteral("3"));
    QCOMPARE(r.channelName, QStringLiteral("Boiler room | Flow"));
    QCOMPARE(r.unit, QStringLiteral("bar"));
    QCOMPARE(r.placeName, QStringLiteral("Boiler room"));
    QCOMPARE(r.location, QStringLiteral("12 (Boiler room)"));
    QCOMPARE(r.color, QColor(Qt::green));

    // Already prefixed: not a second time.
    const QString prefixed = writeMeasurement(root + QStringLiteral("/b/Channel 3"), QStringLiteral("Boiler room"),
                                              QStringLiteral("Boiler room | Flow"), true);
    // The stored channel name already begins with the place, so adding it again would print it
    // twice.
    QCOMPARE(printCurveInfoForBin(prefixed, Qt::green).channelName, QStringLiteral("Boiler room | Flow"));

    // Without a snapshot: the folder's name, no code or location, the unit of the decoded file.
    const QString bare = writeMeasurement(root + QStringLiteral("/c/Channel 9 (Return)"), QStringLiteral("Boiler room"),
                                          QStringLiteral("Flow"), false);
    // Device parameters lie in this folder too, yet place and code stay empty: they come from the
    // snapshot alone.
    r = printCurveInfoForBin(bare, Qt::blue);
    QCOMPARE(r.channelName, QStringLiteral("Channel 9 (Return)"));
    QVERIFY(r.channelCode.isEmpty());
    QVERIFY(r.location.isEmpty());
    QVERIFY(r.placeName.isEmpty());
    QCOMPARE(r.unit, QStringLiteral("bar"));
}

QCustomPlot *TestPlotPrinter::makePlot()
{
    // Replacing the window deletes the plot of an earlier call, so a pointer from that call must
    // not be used again.
    m_window = std::make_unique<QWidget>();
    auto *plot = new QCustomPlot(m_window.get());
    // The window has no layout, so the plot keeps the size it is given here.
    plot->resize(500, 300);
    QCPGraph *graph = plot->addGraph();
    graph->setData({0, 1, 2, 3}, {1, 3, 2, 4});
    plot->xAxis->setRange(0, 3);
    plot->yAxis->setRange(0, 5);
    m_window->resize(500, 300);
    m_window->show();
    return plot;
}

void TestPlotPrinter::helperItemsHiddenAndRestored()
{
    QCustomPlot *plot = makePlot();
    PlotView view(plot, nullptr, nullptr);
    // The view's own helpers are hidden to begin with; these are shown.
    view.crosshairHLine()->setVisible(true);
    view.hoverLine()->setVisible(true);
    view.crosshairLabel()->setVisible(true);
    // Four kinds of foreign items follow: a text with a background and a rect not clipped to the
    // axis rect count as helpers, while a plain text and a clipped rect belong to the picture and
    // stay.
    auto *boxed = new QCPItemText(plot);
    boxed->setBrush(Qt::yellow);
    auto *plainText = new QCPItemText(plot);
    auto *clipped = new QCPItemRect(plot);
    auto *loose = new QCPItemRect(plot);
    loose->setClipToAxisRect(false);
    auto *hiddenLine = new QCPItemLine(plot);
    // Already hidden, like the vertical crosshair line below, so neither may be listed or turned
    // on by the restore.
    hiddenLine->setVisible(false);
    view.crosshairVLine()->setVisible(false);
    plot->selectionRect()->setVisible(true);

    bool selection = false;
    // Returns the items it hid and writes the earlier visibility of the selection rectangle to the
    // last argument; restoreHelperItems() needs both.
    const QList<HiddenPrintItem> hidden = PlotPrinter::hideHelperItems(plot, &view, &selection);
    QList<QCPAbstractItem *> items;
    for (const HiddenPrintItem &h : hidden) {
        QVERIFY(h.wasVisible);
        items << h.item;
    }
    const QList<QCPAbstractItem *> expected{view.crosshairHLine(), view.crosshairLabel(), view.hoverLine(), boxed, loose};
    // Equal size together with the contains checks below proves that exactly these five were
    // hidden, in whatever order.
    QCOMPARE(items.size(), expected.size());
    for (QCPAbstractItem *item : expected) {
        QVERIFY(items.contains(item));
        QVERIFY(!item->visible());
    }
    QVERIFY(plainText->visible());
    QVERIFY(clipped->visible());
    QVERIFY(selection);
    QVERIFY(!plot->selectionRect()->visible());

    // Turns on what is in the list and nothing else, so items that were hidden before stay hidden.
    PlotPrinter::restoreHelperItems(plot, hidden, selection);
    for (QCPAbstractItem *item : expected)
        QVERIFY(item->visible());
    QVERIFY(!hiddenLine->visible());
    QVERIFY(!view.crosshairVLine()->visible());
    QVERIFY(plot->selectionRect()->visible());
}

void TestPlotPrinter::pageToPdf()
{
    QCustomPlot *plot = makePlot();
    PlotView view(plot, nullptr, nullptr);
    view.crosshairHLine()->setVisible(true);
    // Hidden before printing, so it must not turn up afterwards.
    plot->selectionRect()->setVisible(false);
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(false);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    QList<bool> helperShown;
    // afterLayout also comes when the plot is drawn off screen, while afterReplot comes only from
    // a replot. That is how one list can show both passes when the replot count is 1.
    connect(plot, &QCustomPlot::afterLayout, this, [&] { helperShown << view.crosshairHLine()->visible(); });
    PrintCurveInfo first = row(QStringLiteral("12 (Boiler room)"), QStringLiteral("Boiler room | Flow"));
    // Far wider than the name column, to force the cut that is checked at the end.
    PrintCurveInfo second = row(QStringLiteral("12 (Boiler room)"), QString(200, QLatin1Char('x')));
    QVERIFY(PlotPrinter::printPage(printer, plot, &view, {first, second}, QStringLiteral("  04.03.2024 10:00 - 11:00 "),
                                   QStringLiteral("Step: 1 s")));
    // Rendered without the helper, then redrawn on screen with it.
    QCOMPARE(helperShown, (QList<bool>{false, true}));
    QCOMPARE(replots.count(), 1);
    QVERIFY(view.crosshairHLine()->visible());
    QVERIFY(!plot->selectionRect()->visible());

    QVERIFY(QFileInfo(pdf).size() > 0);
    const QString info = pdfTool(QStringLiteral("pdfinfo"), {pdf});
    // The checks above need no outside program and have passed by now; the ones below read the
    // PDF's text.
    if (info.isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    const QString text = pdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(text.contains(QStringLiteral("12 (Boiler room)")), qPrintable(text));
    // Both curves share the location, so it stands once in the title, and the table rows do not
    // repeat it.
    QVERIFY(text.count(QStringLiteral("12 (Boiler room)")) == 1);
    // The -layout option keeps columns apart with a varying number of spaces, hence the loose
    // match between the headings.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("Channel code\\s+Channel name\\s+Unit\\s+Color"))));
    QVERIFY(text.contains(QStringLiteral("Boiler room | Flow")));
    QVERIFY(text.contains(QStringLiteral("04.03.2024 10:00 - 11:00")));
    QVERIFY(text.contains(QStringLiteral("Step: 1 s")));
    // The long name is cut with an ellipsis inside its column.
    QVERIFY(text.contains(QStringLiteral("xxx\u2026")) || text.contains(QStringLiteral("xxx...")));
    // The whole name must not survive anywhere, or it would have run over the next column.
    QVERIFY(!text.contains(QString(200, QLatin1Char('x'))));
}

void TestPlotPrinter::crowdedPageLeavesOutThePlot()
{
    QCustomPlot *plot = makePlot();
    PlotView view(plot, nullptr, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath(QStringLiteral("crowded.pdf")));
    // So many rows that no height is left for the plot. Their empty locations lead to the fallback
    // title checked below.
    QList<PrintCurveInfo> rows(200, row(QString()));
    QSignalSpy replots(plot, &QCustomPlot::afterReplot);
    QVERIFY(PlotPrinter::printPage(printer, plot, &view, rows, QString(), QStringLiteral("Step")));
    // The page still counts as printed, but the plot is neither rendered nor redrawn, unlike the
    // one replot in pageToPdf().
    QCOMPARE(replots.count(), 0);
    const QString text = pdfTool(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
    if (text.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    // Title and step text are still printed when the plot is left out.
    QVERIFY(text.contains(QStringLiteral("Graph")));
    QVERIFY(text.contains(QStringLiteral("Step")));
}

MEROVAN_TEST_MAIN(TestPlotPrinter)
#include "tst_plotprinter.moc"
