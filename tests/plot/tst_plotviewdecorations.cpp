/*
 * Checks the decorations PlotView puts beside the value axes: unit labels, columns of hatched
 * swatches and boxed copies of the tick labels that the swatches cover. Tests hand axes, units and
 * colours to setAxisDecorations() and call settle(), because the view may queue further replots
 * until the layout stops changing. Positions are then worked out anew from the axis rect, the font
 * metrics and the tick labels, and compared with the items. Two tests also grab the widget and
 * look at single pixels, which shows what is really drawn and in which order.
 */
#include "teststart.h"
#include "axisdecorationrules.h"
#include "customyaxisticker.h"
#include "plotview.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Tells whether a queued replot is still to come.
class ProbePlot : public QCustomPlot
{
public:
    // The flag is a protected member of QCustomPlot, so reading it takes a subclass. It is set
    // when a replot is queued and cleared when a replot starts.
    bool replotQueued() const { return mReplotQueued; }
};

// Gives the axis a ticker of its own with the data range equal to the visible range, and makes the
// axis and its labels visible, which yAxis2 is not by default.
void useValueTicker(QCPAxis *axis, double lower, double upper)
{
    auto ticker = QSharedPointer<CustomYAxisTicker>::create();
    ticker->setDataRange(lower, upper);
    axis->setTicker(ticker);
    axis->setRange(lower, upper);
    // No tick inside the rect and 6 pixels outside. The outer length enters the label padding and
    // the swatch width.
    axis->setTickLength(0, 6);
    axis->setVisible(true);
    axis->setTickLabels(true);
}

// Replots and lets the follow-up replots run out.
[[nodiscard]] bool settle(ProbePlot *plot)
{
    // This replot runs at once. Queued ones need the event loop, which the wait below keeps
    // turning; the result is false if one is still pending when the time is up.
    plot->replot();
    return QTest::qWaitFor([plot] { return !plot->replotQueued(); });
}

// Uses the labels of the latest replot and the axis' current label font, so it is only meaningful
// once the layout has settled. Without labels the result is 0.
int widestTickLabel(QCPAxis *axis)
{
    const QFontMetrics metrics(axis->tickLabelFont());
    int widest = 0;
    for (const QString &label : axis->tickVectorLabels())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    return widest;
}

// The offset moves an axis away from the rect, so it is subtracted on the left and added on the
// right. With the left edge at 90 and an offset of 20 the line is at 70.
int axisLine(QCPAxis *axis)
{
    const QRect r = axis->axisRect()->rect();
    return axis->axisType() == QCPAxis::atLeft ? r.left() - axis->offset() : r.right() + axis->offset();
}

// Three clearly different opaque colours, so a single pixel of the grabbed image tells which
// swatch it belongs to.
const QColor kRed(220, 30, 30);
const QColor kGreen(20, 160, 40);
const QColor kBlue(30, 60, 210);

} // namespace

// The unit labels, hatched swatches and boxed tick labels beside the value axes.
class TestPlotViewDecorations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void unitLabelsAboveTheAxes();
    void swatchesStackFromTheBottom();
    void coveredTickLabelsAreBoxed();
    void numberFormatAndLabelSize_data();
    void numberFormatAndLabelSize();
    void lowestTicksLabelledOnlyWhileZoomed();
    void fewerAxesRemoveTheSurplus();
    void hiddenOrDeletedAxisHidesItsDecorations();
    void clearAllKeepsThemHiddenForReuse();
    void changingLayoutGetsThreeFollowUpReplots();

private:
    void decorateTwoAxes();

    std::unique_ptr<ProbePlot> m_plot;
    std::unique_ptr<PlotView> m_view;
};

void TestPlotViewDecorations::init()
{
    m_plot = std::make_unique<ProbePlot>();
    m_plot->resize(800, 500);
    // Room beside the rect for the swatch columns and above it for the unit labels.
    m_plot->axisRect()->setMinimumMargins(QMargins(90, 40, 90, 30));
    m_plot->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
    m_view = std::make_unique<PlotView>(m_plot.get(), nullptr, nullptr);
    useValueTicker(m_plot->yAxis, 0.0, 100.0);
    useValueTicker(m_plot->yAxis2, 0.0, 50.0);
}

void TestPlotViewDecorations::cleanup()
{
    // The view goes first because it works on the plot.
    m_view.reset();
    m_plot.reset();
}

// Axes, units and colour lists belong together by index: yAxis gets three swatches and yAxis2 one.
void TestPlotViewDecorations::decorateTwoAxes()
{
    m_view->setAxisDecorations({m_plot->yAxis, m_plot->yAxis2}, {QStringLiteral("mbar"), QStringLiteral("°C")},
                               {{kRed, kGreen, kBlue}, {kGreen}});
    QVERIFY(settle(m_plot.get()));
}

void TestPlotViewDecorations::unitLabelsAboveTheAxes()
{
    // The axis' own label has to be emptied by the view, which is checked below.
    m_plot->yAxis->setLabel(QStringLiteral("own label"));
    // The third axis gets no unit: the list of units is one shorter than the list of axes.
    QCPAxis *third = m_plot->axisRect()->addAxis(QCPAxis::atLeft);
    useValueTicker(third, 0.0, 10.0);
    m_view->setAxisDecorations({m_plot->yAxis, m_plot->yAxis2, third},
                               {QStringLiteral("mbar"), QStringLiteral("°C")}, {});
    QVERIFY(settle(m_plot.get()));

    const QRect r = m_plot->axisRect()->rect();
    const QList<QCPItemText *> labels = m_view->axisUnitLabels();
    // An axis without a unit still gets a label item, which keeps the indices of labels and axes
    // equal.
    QCOMPARE(labels.size(), 3);
    QCOMPARE(m_plot->yAxis->label(), QString());

    // Left axis: the box ends at the axis line, its top 16 px above the rect; its size comes
    // from the font the label was given (whatever face stands in for "Segoe UI").
    QCPItemText *left = labels.at(0);
    QCOMPARE(left->text(), QStringLiteral("[mbar]"));
    QVERIFY(left->visible());
    QCOMPARE(left->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(left->font().pointSize(), 8);
    QCOMPARE(left->layer()->name(), QStringLiteral("overlay"));
    // The label lies above the rect and would be cut away if it were clipped to it.
    QVERIFY(!left->clipToAxisRect());
    QCOMPARE(left->positionAlignment(), Qt::AlignRight | Qt::AlignTop);
    const QFontMetrics metrics(left->font());
    // Measured with the label's own font and alignment, so the expected box does not depend on
    // which font is installed.
    const QRect text = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | left->textAlignment(), left->text());
    QCOMPARE(left->topRight->pixelPosition(), QPointF(axisLine(m_plot->yAxis), r.top() - 16));
    QCOMPARE(left->bottomLeft->pixelPosition(),
             QPointF(axisLine(m_plot->yAxis) - text.width() - 4, r.top() - 16 + text.height()));

    // Right axis: starts at its axis line.
    QCPItemText *right = labels.at(1);
    QCOMPARE(right->text(), QStringLiteral("[°C]"));
    QVERIFY(right->visible());
    QCOMPARE(right->positionAlignment(), Qt::AlignLeft | Qt::AlignTop);
    // The mirror image of the left side: the text begins at the axis line and runs outwards.
    QCOMPARE(right->topLeft->pixelPosition(), QPointF(axisLine(m_plot->yAxis2), r.top() - 16));

    // No unit, no label.
    QCOMPARE(labels.at(2)->text(), QString());
    QVERIFY(!labels.at(2)->visible());
}

void TestPlotViewDecorations::swatchesStackFromTheBottom()
{
    decorateTwoAxes();
    const QRect r = m_plot->axisRect()->rect();
    const QList<QList<QCPItemRect *>> swatches = m_view->axisSwatches();
    QCOMPARE(swatches.size(), 2);
    QCOMPARE(swatches.at(0).size(), 3);
    QCOMPARE(swatches.at(1).size(), 1);

    QCPAxis *axis = m_plot->yAxis;
    const int tickLength = axis->tickLengthOut();
    // Places the labels about the middle of the 12-pixel strip. A tick length of 6 gives (6 + 12)
    // / 2 - 6 = 3, and from 12 pixels on the padding stays at 0.
    const int padding = std::max(0, (tickLength + 12) / 2 - tickLength);
    QCOMPARE(axis->tickLabelPadding(), padding);
    const int x0 = axisLine(axis);
    // With a tick length of 6 and a padding of 3 this is the widest label plus 6 + 12 + 4, so 22
    // pixels more than the text.
    const int width = widestTickLabel(axis) + tickLength + std::max(padding, 12) + 4;
    // With no labels the formula would still give a width, so this makes sure that text was
    // measured at all.
    QVERIFY(widestTickLabel(axis) > 0);

    const QImage shot = m_plot->grab().toImage();
    const QList<QColor> colours = {kRed, kGreen, kBlue};
    for (int k = 0; k < 3; ++k) {
        QCPItemRect *swatch = swatches.at(0).at(k);
        QVERIFY(swatch->visible());
        QCOMPARE(swatch->layer()->name(), QStringLiteral("axisMesh"));
        QCOMPARE(swatch->pen().style(), Qt::NoPen);
        QVERIFY(!swatch->clipToAxisRect());
        // Each swatch is 26 pixels high and k counts from the bottom: k = 0 ends at the rect's
        // lower edge, k = 2 spans 78 to 52 pixels above it.
        const int top = r.bottom() - 26 * (k + 1);
        const int bottom = r.bottom() - 26 * k;
        QCOMPARE(swatch->topLeft->pixelPosition(), QPointF(x0 - width, top));
        QCOMPARE(swatch->bottomRight->pixelPosition(), QPointF(x0, bottom));
        // Both images need the same format for the comparison, since a brush may hold its texture
        // in another one.
        QCOMPARE(swatch->brush().textureImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 AxisDecorationRules::hatchImage(colours.at(k)));

        // Drawn: the mesh in the curve colour on white, in the strip left of the tick labels.
        // Where the texture starts is the painter's business, so any shift of the mesh will do.
        bool drawn = false;
        // Tries all 6 by 6 shifts of the mesh: shift % 6 moves it sideways and shift / 6
        // downwards, so 13 means 1 across and 2 down.
        for (int shift = 0; shift < 36 && !drawn; ++shift) {
            drawn = true;
            for (int y = top + 1; drawn && y < bottom; ++y) {
                // Seven columns at the outer edge. The widest label begins about 13 pixels in, so
                // no text disturbs the comparison.
                for (int x = x0 - width + 1; drawn && x < x0 - width + 8; ++x) {
                    const bool mesh = AxisDecorationRules::isHatchPixel(x + shift % 6, y + shift / 6);
                    // One wrong pixel ends both inner loops, and the next shift is tried.
                    drawn = shot.pixelColor(x, y) == (mesh ? colours.at(k) : QColor(Qt::white));
                }
            }
        }
        QVERIFY2(drawn, qPrintable(QStringLiteral("swatch %1").arg(k)));
    }

    // The right axis' swatch starts at its axis line.
    QCPAxis *right = m_plot->yAxis2;
    // The same sum as on the left, laid outwards from the right axis' line.
    const int rightWidth = widestTickLabel(right) + right->tickLengthOut()
        + std::max(right->tickLabelPadding(), 12) + 4;
    QCOMPARE(swatches.at(1).at(0)->topLeft->pixelPosition(), QPointF(axisLine(right), r.bottom() - 26));
    QCOMPARE(swatches.at(1).at(0)->bottomRight->pixelPosition(), QPointF(axisLine(right) + rightWidth, r.bottom()));
}

void TestPlotViewDecorations::coveredTickLabelsAreBoxed()
{
    decorateTwoAxes();
    QCPAxis *axis = m_plot->yAxis;
    const QRect r = m_plot->axisRect()->rect();
    // Three swatches of 26 pixels reach 78 pixels up from the bottom of the rect.
    const int columnTop = r.bottom() - 26 * 3;
    // Labels are centred on their tick, so each reaches half a text height above and below it.
    const int half = QFontMetrics(axis->tickLabelFont()).height() / 2;
    // The edge of the tick labels that faces the axis: the outer tick length and the padding away
    // from the axis line.
    const int x = axisLine(axis) - axis->tickLengthOut() - axis->tickLabelPadding();

    // The ticks whose label reaches the swatch column, and the ones above it.
    QList<QPair<QString, int>> covered;
    int above = 0;
    const QVector<double> ticks = axis->tickVector();
    for (int k = 0; k < ticks.size(); ++k) {
        const int y = int(std::round(axis->coordToPixel(ticks.at(k))));
        // A label counts as covered as soon as its lower edge reaches the column. With half = 7, a
        // tick 7 pixels above the top of the column is already covered, one 8 pixels above is not.
        if (y + half < columnTop)
            ++above;
        else if (y - half <= r.bottom())
            covered.append({axis->tickVectorLabels().at(k), y});
    }
    // Both kinds of label must occur, or the checks below would pass without testing anything.
    QVERIFY(!covered.isEmpty());
    QVERIFY(above > 0);

    const QImage shot = m_plot->grab().toImage();
    QList<QCPItemText *> shown;
    // The list can also hold hidden copies, so only the visible ones are compared with the ticks.
    for (QCPItemText *label : m_view->overlayTickLabels()) {
        if (label->visible())
            shown.append(label);
    }
    // The right axis has one swatch: its covered labels come after the left axis' ones.
    QVERIFY(shown.size() >= covered.size());
    // Ticks and copies are in the same order, so the i-th covered tick belongs to the i-th visible
    // copy.
    for (int i = 0; i < covered.size(); ++i) {
        QCPItemText *copy = shown.at(i);
        QCOMPARE(copy->text(), covered.at(i).first);
        QCOMPARE(copy->position->pixelPosition(), QPointF(x, covered.at(i).second));
        QCOMPARE(copy->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(copy->font(), axis->tickLabelFont());
        QCOMPARE(copy->color(), axis->tickLabelColor());
        QCOMPARE(copy->brush(), QBrush(Qt::white));
        QCOMPARE(copy->layer()->name(), QStringLiteral("overlay"));
        // The white box covers the hatch under its right padding; right of the box, between
        // it and the axis line, the hatch shows.
        bool meshUnderneath = false;
        const int y = covered.at(i).second;
        // Looks only at the two pixels next to the box's inner edge, which are padding and
        // therefore free of text.
        for (int py = y - 1; py <= y + 1; ++py) {
            for (int px = x - 2; px < x; ++px)
                QCOMPARE(shot.pixelColor(px, py), QColor(Qt::white));
        }
        const QList<QColor> colours = {kRed, kGreen, kBlue};
        for (int py = y - 3; py <= y + 3; ++py) {
            // The number of the swatch behind this row, counted from the bottom: 30 pixels up
            // gives 30 / 26 = 1, the second colour. Rows below the rect or above the third swatch
            // are skipped.
            const int k = (r.bottom() - py) / 26;
            if (py > r.bottom() || k > 2)
                continue;
            // The mesh has gaps, so one coloured pixel among these is enough to show that the
            // hatch is visible there.
            for (int px = x + 1; px < x + 5; ++px)
                meshUnderneath |= shot.pixelColor(px, py) == colours.at(k);
        }
        QVERIFY(meshUnderneath);
    }
    // No copy for a label above the column.
    for (QCPItemText *copy : std::as_const(shown))
        QVERIFY(copy->position->pixelPosition().y() + half >= columnTop);
}

// The expected number of decimals falls as the range grows: a span of 5 has two, 50 has one and
// 410 has none. The label font shrinks from 8 to 7 points only in the row with four decimals.
void TestPlotViewDecorations::numberFormatAndLabelSize_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("points");
    QTest::newRow("±2.5") << -2.5 << 2.5 << 2 << 8;
    QTest::newRow("up to 50") << 0.0 << 50.0 << 1 << 8;
    QTest::newRow("large") << -10.0 << 400.0 << 0 << 8;
    // Steps of 1e-4 give labels with four decimals.
    QTest::newRow("four decimals") << 0.0 << 0.001 << 2 << 7;
}

void TestPlotViewDecorations::numberFormatAndLabelSize()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(int, precision);
    QFETCH(int, points);
    useValueTicker(m_plot->yAxis, lower, upper);
    // Only yAxis is decorated, so yAxis2 shows below what happens to an axis that is not in the
    // list.
    m_view->setAxisDecorations({m_plot->yAxis}, {QStringLiteral("V")}, {{kRed}});
    QVERIFY(settle(m_plot.get()));
    QCOMPARE(m_plot->yAxis->numberFormat(), QStringLiteral("f"));
    // In the last row this stays at 2 although the labels show four decimals, so it does not tell
    // how long the label text is.
    QCOMPARE(m_plot->yAxis->numberPrecision(), precision);
    QCOMPARE(m_plot->yAxis->tickLabelFont().pointSize(), points);
    // A hidden value axis is formatted too.
    QCOMPARE(m_plot->yAxis2->tickLabelFont().pointSize(), 8);
    // The axis hands out its ticker as the base type, so it has to be cast back.
    auto ticker = qSharedPointerDynamicCast<CustomYAxisTicker>(m_plot->yAxis->ticker());
    // The ticker needs the current height of the rect, which is only final after the layout has
    // settled.
    QCOMPARE(ticker->pixelHeight(), m_plot->axisRect()->rect().height());
}

void TestPlotViewDecorations::lowestTicksLabelledOnlyWhileZoomed()
{
    auto ticker = qSharedPointerDynamicCast<CustomYAxisTicker>(m_plot->yAxis->ticker());
    // The axis starts at 0, so its lowest ticks are below the label limit of 20.
    ticker->setLabelLimits(20.0, 100.0);
    m_view->setZoomed(true);
    m_view->syncAxisHelpers();
    // Checked before the replot: the synchronisation itself passes the zoom state on to the
    // ticker.
    QVERIFY(!ticker->lowerLabelLimitActive());
    QVERIFY(settle(m_plot.get()));
    QCOMPARE(m_plot->yAxis->tickVectorLabels().first(), QStringLiteral("+0"));

    m_view->setZoomed(false);
    m_view->syncAxisHelpers();
    QVERIFY(ticker->lowerLabelLimitActive());
    QVERIFY(settle(m_plot.get()));
    // The tick at 0 is still in the list, but its text is empty because 0 is below the limit.
    QCOMPARE(m_plot->yAxis->tickVectorLabels().first(), QString());
}

void TestPlotViewDecorations::fewerAxesRemoveTheSurplus()
{
    decorateTwoAxes();
    const int items = m_plot->itemCount();
    const int overlays = int(m_view->overlayTickLabels().size());
    // These pointers are kept to ask the plot about them later. Those of removed items may only be
    // compared after that, not followed.
    QCPItemText *secondLabel = m_view->axisUnitLabels().at(1);
    const QList<QCPItemRect *> firstSwatches = m_view->axisSwatches().at(0);
    QCPItemRect *secondSwatch = m_view->axisSwatches().at(1).at(0);

    m_view->setAxisDecorations({m_plot->yAxis}, {QStringLiteral("mbar")}, {{kBlue}});
    QVERIFY(settle(m_plot.get()));
    QCOMPARE(m_view->axisUnitLabels().size(), 1);
    QCOMPARE(m_view->axisSwatches().size(), 1);
    // The first swatch is the same object as before: the list is shortened from its end and not
    // built anew.
    QCOMPARE(m_view->axisSwatches().at(0), QList<QCPItemRect *>{firstSwatches.at(0)});
    QVERIFY(!m_plot->hasItem(secondLabel));
    QVERIFY(!m_plot->hasItem(secondSwatch));
    QVERIFY(!m_plot->hasItem(firstSwatches.at(1)));
    QVERIFY(!m_plot->hasItem(firstSwatches.at(2)));
    const int overlaysAdded = int(m_view->overlayTickLabels().size()) - overlays;
    // Four items go: the second unit label, the second axis' swatch and two of the first axis'
    // three swatches. The number of boxed labels may change with the layout, so its difference is
    // added.
    QCOMPARE(m_plot->itemCount(), items - 4 + overlaysAdded);
    // The swatch kept is recoloured.
    QCOMPARE(firstSwatches.at(0)->brush().textureImage().pixelColor(0, 0), kBlue);
}

void TestPlotViewDecorations::hiddenOrDeletedAxisHidesItsDecorations()
{
    QCPAxis *extra = m_plot->axisRect()->addAxis(QCPAxis::atLeft);
    useValueTicker(extra, 0.0, 10.0);
    m_view->setAxisDecorations({m_plot->yAxis, m_plot->yAxis2, extra},
                               {QStringLiteral("mbar"), QStringLiteral("V"), QStringLiteral("A")},
                               {{kRed}, {kGreen}, {kBlue}});
    QVERIFY(settle(m_plot.get()));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(m_view->axisUnitLabels().at(i)->visible());
        QVERIFY(m_view->axisSwatches().at(i).at(0)->visible());
    }

    // Two ways for an axis to drop out: yAxis2 is only hidden, while the extra axis is deleted.
    m_plot->yAxis2->setVisible(false);
    m_plot->axisRect()->removeAxis(extra);
    // True means that something changed and another replot is needed.
    QVERIFY(m_view->syncAxisHelpers());
    // The deleted axis keeps its place in the list as null, so the indices of the other axes still
    // match their decorations.
    QCOMPARE(m_view->decoratedAxes().at(2), nullptr);
    for (int i = 1; i < 3; ++i) {
        QVERIFY(!m_view->axisUnitLabels().at(i)->visible());
        QVERIFY(!m_view->axisSwatches().at(i).at(0)->visible());
    }
    QVERIFY(m_view->axisUnitLabels().at(0)->visible());
    // Nothing more to change: the next synchronisation asks for no replot.
    QVERIFY(settle(m_plot.get()));
    QVERIFY(!m_view->syncAxisHelpers());
}

// Clearing only hides the decorations. The item count stays the same, both here and after
// decorating again, so repeated rebuilds do not pile up items.
void TestPlotViewDecorations::clearAllKeepsThemHiddenForReuse()
{
    decorateTwoAxes();
    const int items = m_plot->itemCount();
    m_view->clearAll();
    QVERIFY(m_view->decoratedAxes().isEmpty());
    QCOMPARE(m_plot->itemCount(), items);
    for (QCPItemText *label : m_view->axisUnitLabels())
        QVERIFY(!label->visible());
    for (const QList<QCPItemRect *> &list : m_view->axisSwatches()) {
        for (QCPItemRect *swatch : list)
            QVERIFY(!swatch->visible());
    }
    for (QCPItemText *label : m_view->overlayTickLabels())
        QVERIFY(!label->visible());
    QVERIFY(settle(m_plot.get()));

    // Clearing also resets the axes and hides yAxis2, so both need their ticker, range and labels
    // again before they can be decorated.
    useValueTicker(m_plot->yAxis, 0.0, 100.0);
    useValueTicker(m_plot->yAxis2, 0.0, 50.0);
    decorateTwoAxes();
    // The same axes and ranges need the same number of items, so nothing new was created.
    QCOMPARE(m_plot->itemCount(), items);
    QVERIFY(m_view->axisUnitLabels().at(0)->visible());
}

void TestPlotViewDecorations::changingLayoutGetsThreeFollowUpReplots()
{
    // A layout that never settles: before every synchronisation the axis line moves by a pixel.
    ProbePlot plot;
    plot.resize(600, 400);
    plot.axisRect()->setMinimumMargins(QMargins(90, 40, 90, 30));
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    bool moving = false;
    // Connected before the view exists. Qt calls slots in the order of connection, so the offset
    // has changed before any slot the view connects to this signal runs.
    connect(&plot, &QCustomPlot::afterReplot, &plot, [&] {
        if (moving)
            plot.yAxis->setOffset(plot.yAxis->offset() + 1);
    });
    PlotView view(&plot, nullptr, nullptr);
    useValueTicker(plot.yAxis, 0.0, 100.0);
    view.setAxisDecorations({plot.yAxis}, {QStringLiteral("mbar")}, {{kRed}});
    // The axis does not move yet, so the counting below starts from a settled layout.
    QVERIFY(settle(&plot));

    QSignalSpy replots(&plot, &QCustomPlot::afterReplot);
    moving = true;
    plot.replot();
    QVERIFY(QTest::qWaitFor([&] { return !plot.replotQueued(); }));
    // The replot and exactly three follow-ups; the fourth synchronisation resets the count.
    QCOMPARE(replots.count(), 4);
    QCOMPARE(view.followUpReplots(), 0);
    // Another round of events would bring out a replot that was queued late.
    QCoreApplication::processEvents();
    QCOMPARE(replots.count(), 4);

    // Settled again: a replot is followed by none.
    moving = false;
    QVERIFY(settle(&plot));
    // The replots needed to settle are not fixed in number, so the last check counts from here.
    const qsizetype settled = replots.count();
    plot.replot();
    // Read directly after the replot, before any events run: a synchronisation that changes
    // nothing must not queue another one.
    QVERIFY(!plot.replotQueued());
    QCOMPARE(replots.count(), settled + 1);
    QCOMPARE(view.followUpReplots(), 0);
}

MEROVAN_TEST_MAIN(TestPlotViewDecorations)
#include "tst_plotviewdecorations.moc"
