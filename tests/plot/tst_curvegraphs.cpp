/*
 * Checks how a loaded measurement becomes graphs in a QCustomPlot: one graph per valid segment, or
 * a single graph when there are no segments. The measurements are synthetic, with keys and values
 * derived from the sample index, so an expected key tells which sample it came from. The tests
 * cover gaps, one-sample segments, points that cannot be drawn, and the progress callback, whose
 * return value can stop the drawing. Each test and data row works on a fresh plot, so graph counts
 * start at zero.
 */
#include "teststart.h"
#include "curvegraphs.h"

#include <qcustomplot.h>

#include <QTest>

#include <cmath>

namespace {

// Sample i has key 100 + i * interval and value i. With the default interval, key 106 is sample 6.
BinDataLoader::Result measurement(int samples, double interval = 1.0)
{
    BinDataLoader::Result r;
    r.ok = true;
    r.sampleInterval = interval;
    for (int i = 0; i < samples; ++i) {
        r.times.append(100.0 + i * interval);
        r.values.append(double(i));
    }
    return r;
}

using Segments = QList<QPair<int, int>>;

} // namespace

class TestCurveGraphs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void segmentGraphs_data();
    void segmentGraphs();
    void onePointSegmentIsAStroke_data();
    void onePointSegmentIsAStroke();
    void undrawablePointsAreLeftOut();
    void cancelIsSeenAtTheProgressPoints();
    void wholeCurveReportsNoCopyProgress();

private:
    QCustomPlot *m_plot = nullptr;
};

// Qt Test calls this before each test function and each data row, and cleanup() after it, even
// when the test failed.
void TestCurveGraphs::init()
{
    m_plot = new QCustomPlot;
}

void TestCurveGraphs::cleanup()
{
    delete m_plot;
    m_plot = nullptr;
}

// Both ends count, so {0, 3} holds 4 points. With 10 samples the valid indexes are 0 to 9: {5, 2}
// is reversed, {-1, 3} starts too low and {0, 10} ends too high, which leaves only {2, 4} with 3
// points. Without samples no graph is created, yet the call still succeeds.
void TestCurveGraphs::segmentGraphs_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<Segments>("segments");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("no segments: one whole") << 10 << Segments{} << QList<int>{10};
    QTest::newRow("one gap") << 10 << Segments{{0, 3}, {6, 9}} << QList<int>{4, 4};
    QTest::newRow("invalid pairs skipped") << 10 << Segments{{5, 2}, {-1, 3}, {0, 10}, {2, 4}} << QList<int>{3};
    QTest::newRow("no samples") << 0 << Segments{{0, 3}} << QList<int>{};
}

void TestCurveGraphs::segmentGraphs()
{
    QFETCH(int, samples);
    QFETCH(Segments, segments);
    QFETCH(QList<int>, sizes);
    BinDataLoader::Result r = measurement(samples);
    r.segments = segments;
    QVERIFY(CurveGraphs::addCurveGraphs(m_plot, m_plot->xAxis, m_plot->yAxis, Qt::red, r, {}));
    QCOMPARE(m_plot->graphCount(), int(sizes.size()));
    for (int i = 0; i < sizes.size(); ++i) {
        QCPGraph *graph = m_plot->graph(i);
        QCOMPARE(graph->data()->size(), sizes.at(i));
        QCOMPARE(graph->pen().color(), QColor(Qt::red));
        QCOMPARE(graph->pen().capStyle(), Qt::FlatCap);
        QCOMPARE(graph->pen().joinStyle(), Qt::MiterJoin);
        QCOMPARE(graph->lineStyle(), QCPGraph::lsStepLeft);
    }
    // Nothing is drawn across a gap: the second graph starts at its own first sample.
    if (sizes.size() == 2)
        QCOMPARE(m_plot->graph(1)->data()->at(0)->key, 106.0);
}

// A single point has no extent along the time axis, so a second point with the same value is added
// one sample interval later. An interval of 0 would put both on one key; a width of 1 s is used
// instead.
void TestCurveGraphs::onePointSegmentIsAStroke_data()
{
    QTest::addColumn<double>("interval");
    QTest::addColumn<double>("width");
    QTest::newRow("interval 10 s") << 10.0 << 10.0;
    QTest::newRow("interval 0") << 0.0 << 1.0;
}

void TestCurveGraphs::onePointSegmentIsAStroke()
{
    QFETCH(double, interval);
    QFETCH(double, width);
    BinDataLoader::Result r = measurement(3, 10.0);
    // Only the stated interval changes; the sample times stay 10 s apart, so sample 1 has key 110
    // in both rows.
    r.sampleInterval = interval;
    r.values[1] = 3.5;
    r.segments = {{1, 1}};
    QVERIFY(CurveGraphs::addCurveGraphs(m_plot, m_plot->xAxis, m_plot->yAxis, Qt::red, r, {}));
    QCOMPARE(m_plot->graphCount(), 1);
    auto data = m_plot->graph(0)->data();
    QCOMPARE(data->size(), 2);
    QCOMPARE(data->at(0)->key, 110.0);
    QCOMPARE(data->at(1)->key, 110.0 + width);
    QCOMPARE(data->at(0)->value, 3.5);
    QCOMPARE(data->at(1)->value, 3.5);
}

void TestCurveGraphs::undrawablePointsAreLeftOut()
{
    // Keys run from 100 to 107, and samples 2, 4 and 6 are spoiled in three different ways. Sample
    // 3 must survive: its key 103 is ahead of 101, the last point kept, even though it follows a
    // dropped one.
    BinDataLoader::Result r = measurement(8);
    r.times[2] = 50.0;      // runs back
    r.values[4] = NAN;      // not a number
    r.times[6] = INFINITY;  // not finite
    // Must come before the call. It swallows the warning and also fails the test if the warning
    // never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Points left out")));
    QVERIFY(CurveGraphs::addCurveGraphs(m_plot, m_plot->xAxis, m_plot->yAxis, Qt::red, r, {}));
    QCOMPARE(m_plot->graphCount(), 1);
    auto data = m_plot->graph(0)->data();
    QList<double> keys;
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        keys.append(it->key);
    QCOMPARE(keys, (QList<double>{100, 101, 103, 105, 107}));
    // Scaling and drawing run over the remaining points; a NaN or infinite key among them could
    // spoil the axis ranges.
    m_plot->rescaleAxes();
    m_plot->replot();
}

void TestCurveGraphs::cancelIsSeenAtTheProgressPoints()
{
    const int samples = 300001;
    BinDataLoader::Result r = measurement(samples);
    // Leaves out sample 0, so the points are copied as a segment of length 300000 and not taken
    // over as a whole curve.
    r.segments = {{1, 300000}};
    QList<int> reported;
    CurveGraphs::DrawContext context;
    context.pathCount = 1;
    context.progressMaximum = 200;
    context.elapsedMs = [] { return qint64(1000); };
    // Returns true three times and false on the fourth report, which requests the cancel.
    context.progress = [&](int value, const QString &label) {
        reported.append(value);
        Q_UNUSED(label)
        return reported.size() < 4;
    };
    QVERIFY(!CurveGraphs::addCurveGraphs(m_plot, m_plot->xAxis, m_plot->yAxis, Qt::red, r, context));
    // Points 0, 65,536, 131,072 and 196,608 of the segment: values 100 + 80 i / length.
    QCOMPARE(reported, (QList<int>{100, 100 + 80 * 65536 / 300000, 100 + 80 * 131072 / 300000,
                                   100 + 80 * 196608 / 300000}));
    QCOMPARE(m_plot->graphCount(), 0);
}

// Without segments there is a single report, a label with a negative value. The fixed clock makes
// its rate predictable: 200000 points in 2000 ms are 100000 points/s.
void TestCurveGraphs::wholeCurveReportsNoCopyProgress()
{
    BinDataLoader::Result r = measurement(200000);
    QStringList labels;
    CurveGraphs::DrawContext context;
    context.elapsedMs = [] { return qint64(2000); };
    context.progress = [&](int value, const QString &label) {
        if (value >= 0)
            labels.append(QStringLiteral("value"));
        labels.append(label);
        return true;
    };
    QVERIFY(CurveGraphs::addCurveGraphs(m_plot, m_plot->xAxis, m_plot->yAxis, Qt::red, r, context));
    QCOMPARE(labels, (QStringList{QStringLiteral("Drawing graph: 1 of 1\n100000 points/s")}));
    QCOMPARE(m_plot->graph(0)->data()->size(), 200000);
}

// QCustomPlot is a widget, and Qt requires a QApplication before a widget is created.
MEROVAN_TEST_MAIN(TestCurveGraphs)
#include "tst_curvegraphs.moc"
