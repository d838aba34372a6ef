#include "teststart.h"
#include "plotarea.h"

#include <qcustomplot.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The plot column as the main window's form builds it.
struct Column
{
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    QCustomPlot *plot = new QCustomPlot(frame.get());
    QLabel *date = new QLabel(QStringLiteral("Date"), frame.get());
    QLabel *step = new QLabel(QStringLiteral("TextLabel"), frame.get());
    QVBoxLayout *column = new QVBoxLayout(frame.get());
    QHBoxLayout *labelRow = new QHBoxLayout;

    Column()
    {
        column->addWidget(plot);
        column->addLayout(labelRow);
        labelRow->addWidget(date);
        labelRow->addWidget(step);
    }
    ~Column()
    {
        // Taken out of the column, the row belongs to no one.
        if (!labelRow->parent())
            delete labelRow;
    }
};

} // namespace

class TestPlotArea : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnIsRebuilt();
    void visibility();
    void axisInfo();
    void arrowsStepTheBars();
    void draggingFlags();
};

void TestPlotArea::columnIsRebuilt()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    QCOMPARE(c.column->count(), 3);
    QCOMPARE(c.column->itemAt(0)->widget(), area.plotContainer());
    QWidget *strip = c.column->itemAt(1)->widget();
    QCOMPARE(strip->objectName(), QStringLiteral("axisInfoWidget"));
    QCOMPARE(c.column->itemAt(2)->widget(), area.horizontalScrollContainer());
    QCOMPARE(c.labelRow->count(), 0);
    QCOMPARE(c.date->parentWidget(), strip);
    QCOMPARE(c.plot->parentWidget(), area.plotContainer());
    QCOMPARE(area.verticalScrollContainer()->parentWidget(), area.plotContainer());
    QCOMPARE(area.horizontalPlotScrollBar()->parentWidget(), area.horizontalScrollContainer());
    QCOMPARE(area.scrollCorner()->parentWidget(), area.horizontalScrollContainer());
    QCOMPARE(c.plot->interactions(), QCP::Interactions(QCP::iRangeDrag));
    QCOMPARE(c.plot->selectionRectMode(), QCP::srmSelect);
    QVERIFY(c.plot->testAttribute(Qt::WA_MouseTracking));

    QVERIFY(area.isPlotScrollBar(area.horizontalPlotScrollBar()));
    QVERIFY(area.isPlotScrollBar(area.verticalPlotScrollBar()));
    QVERIFY(!area.isPlotScrollBar(c.plot));
    QVERIFY(!area.isPlotScrollBar(nullptr));
    QVERIFY(area.axisScrollBars().isEmpty());
}

void TestPlotArea::visibility()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    c.frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.frame.get()));
    QVERIFY(!c.plot->isVisible());

    area.horizontalScrollContainer()->show();
    area.verticalScrollContainer()->show();
    area.scrollCorner()->show();
    area.setPlotAreaVisible(true);
    QVERIFY(c.plot->isVisible());
    area.setPlotAreaVisible(false);
    QVERIFY(!c.plot->isVisible());
    for (QWidget *w : {area.horizontalScrollContainer(), area.verticalScrollContainer(), area.scrollCorner()})
        QVERIFY(w->isHidden());

    // Showing again leaves the scroll rows to the scroll-bar update.
    area.setPlotAreaVisible(true);
    QVERIFY(c.plot->isVisible());
    for (QWidget *w : {area.horizontalScrollContainer(), area.verticalScrollContainer(), area.scrollCorner()})
        QVERIFY(w->isHidden());
}

void TestPlotArea::axisInfo()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    QWidget *strip = c.date->parentWidget();
    QVERIFY(strip->isHidden());
    PlotArea::setAxisInfoVisible(c.date, c.step, true);
    QVERIFY(!strip->isHidden() && !c.date->isHidden() && !c.step->isHidden());
    PlotArea::setAxisInfoVisible(c.date, c.step, false);
    QVERIFY(strip->isHidden() && c.date->isHidden() && c.step->isHidden());

    // A date label outside the strip leaves its parent alone; missing labels are skipped.
    QWidget other;
    QLabel loose(&other);
    other.show();
    PlotArea::setAxisInfoVisible(&loose, nullptr, false);
    QVERIFY(loose.isHidden());
    QVERIFY(other.isVisible());
    PlotArea::setAxisInfoVisible(nullptr, nullptr, true);
}

void TestPlotArea::arrowsStepTheBars()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    QScrollBar *h = area.horizontalPlotScrollBar();
    QScrollBar *v = area.verticalPlotScrollBar();
    for (QScrollBar *bar : {h, v}) {
        bar->setRange(0, 100);
        bar->setSingleStep(5);
        bar->setValue(50);
    }
    const auto rowButtons = area.horizontalScrollContainer()->findChildren<QToolButton *>();
    const auto columnButtons = area.verticalScrollContainer()->findChildren<QToolButton *>();
    QCOMPARE(rowButtons.size(), 2);
    QCOMPARE(columnButtons.size(), 2);
    rowButtons.at(0)->click();
    QCOMPARE(h->value(), 45);
    rowButtons.at(1)->click();
    rowButtons.at(1)->click();
    QCOMPARE(h->value(), 55);
    // Up moves the inverted bar forward, down back.
    columnButtons.at(0)->click();
    QCOMPARE(v->value(), 55);
    columnButtons.at(1)->click();
    columnButtons.at(1)->click();
    QCOMPARE(v->value(), 45);
}

void TestPlotArea::draggingFlags()
{
    Column c;
    PlotArea area(c.plot, c.date, c.step, c.column, c.labelRow, c.frame.get(), nullptr);
    Q_EMIT area.horizontalPlotScrollBar()->sliderPressed();
    QVERIFY(area.horizontalScrollDragging());
    QVERIFY(!area.verticalScrollDragging());
    Q_EMIT area.verticalPlotScrollBar()->sliderPressed();
    QVERIFY(area.verticalScrollDragging());
    Q_EMIT area.horizontalPlotScrollBar()->sliderReleased();
    QVERIFY(!area.horizontalScrollDragging());
    Q_EMIT area.verticalPlotScrollBar()->sliderReleased();
    QVERIFY(!area.verticalScrollDragging());
}

MEROVAN_TEST_MAIN(TestPlotArea)
#include "tst_plotarea.moc"
