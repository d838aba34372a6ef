/*
 * Drives the parameter table through a real QTableView and checks its captions and cells, the look
 * in edit and read-only mode, the choice boxes, the painting of selected cells and the unit named
 * in the limit captions. A test starts from the fresh view and table of init(), adds channels as
 * columns, and reads the result back from the model, the view's index widgets or grabbed pixels.
 * Cells are addressed by parameter id, since the visual row of an id is not the id itself. Column
 * 0 holds the captions, so the first channel is column 1.
 */
#include "teststart.h"
#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"
#include "measurementtable.h"
#include "parametersdisplaydialog.h"
#include "protokollblock.h"
#include "whitekeepbackgrounddelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>

#include <memory>

namespace {

const QColor kWhite(Qt::white);
const QColor kPink(255, 230, 230);
const QColor kGrey(230, 230, 230);

PROTOKOLLBLOCK zeroBlock()
{
    // The block is cleared before use so that the tests start from defined contents.
    PROTOKOLLBLOCK block;
    block.clear();
    return block;
}

// The unit code and unit text of each channel of a table.
using Channels = QList<QPair<int, QString>>;

// Reads the stored brush, not a painted pixel. A cell without a brush yields a default QBrush,
// whose colour is black, so it cannot pass for white, pink or grey. The item must not be null.
QColor background(const QStandardItem *item)
{
    return item->data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class TestMeasurementTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void captionsAndCells();
    void editModeColoursAndChoices();
    void doubleClickEditsEditableCellsOnly();
    void readOnlyLookSurvivesChanges();
    void unknownChoiceKeepsCell();
    void wheelDoesNotChangeChoice();
    void idOutsideTableShowsDash();
    void selectedCellKeepsBackground();
    void clearLeavesCaptions();
    void limitCaptionsNameTheChannelUnit_data();
    void limitCaptionsNameTheChannelUnit();
    void germanLimitCaptionsNameTheChannelUnit();
    void displayDialogNamesTheTableUnit();

private:
    void addChannel(const GSM_READ_DATA &header, const PROTOKOLLBLOCK &block = zeroBlock());
    QStandardItem *cell(int id, int column = 1) const;

    std::unique_ptr<QTableView> m_view;
    // Valid between init() and cleanup(). This class never deletes it; cleanup() destroys the view
    // and only nulls this pointer.
    MeasurementTable *m_table = nullptr;
};

void TestMeasurementTable::init()
{
    m_view = std::make_unique<QTableView>();
    // A click lands on a cell only if its row lies inside the viewport, so the height matters for
    // rows far down, such as id 21, the 23rd of the default rows.
    m_view->resize(600, 900);
    m_table = new MeasurementTable(m_view.get(), m_view.get());
}

void TestMeasurementTable::cleanup()
{
    m_view.reset();
    m_table = nullptr;
}

void TestMeasurementTable::addChannel(const GSM_READ_DATA &header, const PROTOKOLLBLOCK &block)
{
    // fillChannel() is given no column number, so the column has to be added first. The column
    // count before the call serves as the channel number: with the captions alone it is 1, which
    // gives "Channel 1".
    m_table->addChannelColumn(QStringLiteral("Channel %1").arg(m_table->model()->columnCount()));
    m_table->fillChannel(block, header, nullptr);
}

// Translates the parameter id into its current row, so the tests do not depend on the row order.
// An id without a row gives nullptr. Most callers dereference the result directly and must pass an
// id that is in the table.
QStandardItem *TestMeasurementTable::cell(int id, int column) const
{
    const int row = m_table->visualRowForParameter(id);
    return row < 0 ? nullptr : m_table->model()->item(row, column);
}

void TestMeasurementTable::captionsAndCells()
{
    QStandardItemModel *model = m_table->model();
    QCOMPARE(model->columnCount(), 1);
    // The ids run from 0 to 31 with a gap at 23. That makes 31 rows, and it is why id 23 has no
    // visual row below.
    QCOMPARE(model->rowCount(), 31);
    QCOMPARE(model->item(0, 0)->text(), QStringLiteral("Measurement place number"));
    // The comparison is exact: a caption is neither selectable nor editable.
    QCOMPARE(model->item(0, 0)->flags(), Qt::ItemIsEnabled);
    QCOMPARE(m_table->visualRowForParameter(23), -1);

    addChannel(GsmReadDataBuilder().place(12, QStringLiteral("Nord")).build());
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Channel 1"));
    QStandardItem *place = cell(7);
    // The place number is padded with zeros to nine digits, so 12 becomes 000000012.
    QCOMPARE(place->text(), QStringLiteral("000000012"));
    QCOMPARE(place->data(MeasurementTable::OriginalTextRole).toString(), QStringLiteral("000000012"));
    QCOMPARE(place->data(MeasurementTable::ParameterIdRole).toInt(), 7);
    QVERIFY(place->flags() & Qt::ItemIsEditable);
    QStandardItem *storage = cell(18);
    QVERIFY(!(storage->flags() & Qt::ItemIsEditable));
    // This cell cannot be edited and carries no original text. An invalid QVariant differs from an
    // original that is merely empty.
    QVERIFY(!storage->data(MeasurementTable::OriginalTextRole).isValid());
    QCOMPARE(cell(1)->data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
}

void TestMeasurementTable::editModeColoursAndChoices()
{
    addChannel(GsmReadDataBuilder().channel(4, QStringLiteral("Druck")).build());
    m_table->addComboBoxes();
    m_table->setReadOnly(false);

    QStandardItem *name = cell(3);
    QCOMPARE(background(name), kWhite);
    // The colour comes from comparing the cell with its original text, not from the fact that it
    // was edited: "Temperatur" turns it pink, and going back to "Druck" turns it white again.
    m_table->model()->setData(name->index(), QStringLiteral("Temperatur"), Qt::EditRole);
    QCOMPARE(background(name), kPink);
    m_table->model()->setData(name->index(), QStringLiteral("Druck"), Qt::EditRole);
    QCOMPARE(background(name), kWhite);

    for (int id : {16, 18})
        QVERIFY2(qobject_cast<QComboBox *>(m_view->indexWidget(cell(id)->index())), qPrintable(QString::number(id)));
    // Id 17 is an editable row as well, but not a choice row, so no widget covers its cell.
    QVERIFY(!m_view->indexWidget(cell(17)->index()));

    auto *store = qobject_cast<QComboBox *>(m_view->indexWidget(cell(16)->index()));
    QCOMPARE(store->currentText(), QStringLiteral("No"));
    // Index 0 is "No" and index 1 is "Yes". The choice has to reach the model cell, which then
    // differs from its original and turns pink like a typed change.
    store->setCurrentIndex(1);
    QCOMPARE(cell(16)->text(), QStringLiteral("Yes"));
    QCOMPARE(background(cell(16)), kPink);
}

void TestMeasurementTable::doubleClickEditsEditableCellsOnly()
{
    addChannel(GsmReadDataBuilder().channel(4, QStringLiteral("Druck")).build());
    m_table->setReadOnly(false);
    m_view->show();
    // The click positions come from the laid-out view, so the window must be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    const auto doubleClick = [this](int id) {
        const QRect rect = m_view->visualRect(cell(id)->index());
        // QAbstractItemView treats a double click as a plain press unless the same cell was
        // pressed before, so a single click comes first.
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClick(21); // remaining memory: not editable
    // An open editor is a child of the viewport, so a QLineEdit found there means that editing
    // began. This cell is tried first, while no editor of another cell can be present.
    QVERIFY(!m_view->viewport()->findChild<QLineEdit *>());
    doubleClick(3);
    QTRY_VERIFY(m_view->viewport()->findChild<QLineEdit *>());
}

void TestMeasurementTable::readOnlyLookSurvivesChanges()
{
    addChannel(GsmReadDataBuilder().channel(4, QStringLiteral("A")).build());
    // The second channel follows after this call, so the read-only checks cover a column added
    // before the boxes and one added after them.
    m_table->addComboBoxes();
    addChannel(GsmReadDataBuilder().channel(5, QStringLiteral("B")).build());
    m_table->setReadOnly(true);

    QCOMPARE(m_view->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int column : {1, 2}) {
        QCOMPARE(background(cell(3, column)), kGrey);
        // Grey goes to the editable name cell, while the non-editable id 21 stays without a brush.
        // The choice boxes are gone in read-only mode.
        QCOMPARE(cell(21, column)->data(Qt::BackgroundRole).isValid(), false);
        QVERIFY(!m_view->indexWidget(cell(16, column)->index()));
    }
    // A change of a cell (as a transmission writes back) keeps the grey look.
    m_table->model()->setData(cell(3, 2)->index(), QStringLiteral("C"), Qt::EditRole);
    // The cell now holds "C" against its original "B", yet pink is held back as long as the table
    // is read-only.
    QCOMPARE(background(cell(3, 2)), kGrey);
    QCOMPARE(cell(3, 2)->data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));

    m_table->setReadOnly(false);
    // Leaving read-only mode works the colours out again from the original texts: column 2 has "C"
    // against "B" and turns pink, column 1 still has its "A" and turns white.
    QCOMPARE(background(cell(3, 2)), kPink);
    QCOMPARE(background(cell(3, 1)), kWhite);
    QCOMPARE(m_view->editTriggers(), QAbstractItemView::DoubleClicked);
}

void TestMeasurementTable::unknownChoiceKeepsCell()
{
    PROTOKOLLBLOCK block = zeroBlock();
    // Mode 2 matches none of the choices. The box then shows "Standard", but the cell must keep
    // the raw "2", so creating the box may not write its own text into the model.
    block.setStorageMode(2);
    addChannel(GsmReadDataBuilder().build(), block);
    m_table->addComboBoxes();
    auto *box = qobject_cast<QComboBox *>(m_view->indexWidget(cell(18)->index()));
    QVERIFY(box);
    QCOMPARE(box->currentText(), QStringLiteral("Standard"));
    QCOMPARE(cell(18)->text(), QStringLiteral("2"));
}

void TestMeasurementTable::wheelDoesNotChangeChoice()
{
    addChannel(GsmReadDataBuilder().build());
    m_table->addComboBoxes();
    auto *box = qobject_cast<QComboBox *>(m_view->indexWidget(cell(16)->index()));
    QVERIFY(box);
    const QPointF at(box->rect().center());
    // An angle delta of -120 is one notch down, which can move an ordinary QComboBox from index 0
    // to 1. The event is sent straight to the box, so the view need not be shown.
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(cell(16)->text(), QStringLiteral("No"));
}

void TestMeasurementTable::idOutsideTableShowsDash()
{
    // Id 40 lies beyond the last id, 31. It replaces the id on the caption of row 0 and must be
    // there before addChannel(), because filling the column is what produces the dash.
    m_table->model()->item(0, 0)->setData(40, MeasurementTable::ParameterIdRole);
    addChannel(GsmReadDataBuilder().build());
    QCOMPARE(m_table->model()->item(0, 1)->text(), QStringLiteral("-"));
}

void TestMeasurementTable::selectedCellKeepsBackground()
{
    addChannel(GsmReadDataBuilder().build());
    m_table->setReadOnly(false);
    // With Qt's standard delegate the style's highlight would cover the background of a selected
    // cell.
    m_view->setItemDelegate(new WhiteKeepBackgroundDelegate(m_view.get()));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    const auto pixelWhenSelected = [this](int id) {
        const QModelIndex index = cell(id)->index();
        m_view->setCurrentIndex(index);
        // ClearAndSelect drops the cell of the previous call, so each sample is taken with one
        // selected cell.
        m_view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        const QRect rect = m_view->visualRect(index);
        // The sample lies two pixels inside the top left corner, clear of the cell's edge and of
        // text in its middle.
        return m_view->viewport()->grab().toImage().pixelColor(rect.topLeft() + QPoint(2, 2));
    };
    QCOMPARE(pixelWhenSelected(3), kWhite);
    // The non-editable cell shows the style's selection look.
    const QColor selected = pixelWhenSelected(21);
    // The highlight colour depends on the style and palette, so the test can only rule out white
    // and the base colour.
    QVERIFY2(selected != kWhite && selected != m_view->palette().color(QPalette::Base), qPrintable(selected.name()));
}

void TestMeasurementTable::clearLeavesCaptions()
{
    addChannel(GsmReadDataBuilder().build());
    addChannel(GsmReadDataBuilder().build());
    QCOMPARE(m_table->currentColumn(), 2);
    // The current column must fall back to 0 together with the removal of both channels; otherwise
    // the next channel would not land in column 1 again.
    m_table->clear();
    QCOMPARE(m_table->model()->columnCount(), 1);
    QCOMPARE(m_table->currentColumn(), 0);
    m_table->addChannelColumn(QStringLiteral("next"));
    QCOMPARE(m_table->currentColumn(), 1);
}

void TestMeasurementTable::limitCaptionsNameTheChannelUnit_data()
{
    // Each channel: unit code and unit text; unit: the one the captions name, empty for none.
    QTest::addColumn<Channels>("channels");
    QTest::addColumn<QString>("unit");
    QTest::newRow("mbar") << Channels{{0x00, QString()}} << QStringLiteral("mbar");
    QTest::newRow("degrees") << Channels{{0x01, QString()}} << QStringLiteral("°C");
    QTest::newRow("volts") << Channels{{0x80, QString()}} << QStringLiteral("V");
    // Code 0x33 yields no unit by itself, so the unit text decides. With no text either, as in the
    // next row, the captions name no unit.
    QTest::newRow("unit text only") << Channels{{0x33, QStringLiteral("mA")}} << QStringLiteral("mA");
    QTest::newRow("unknown unit") << Channels{{0x33, QString()}} << QString();
    // Codes 0x01 and 0x07 differ but both read °C, so the channels are compared by unit text and
    // not by code.
    QTest::newRow("two kinds of degrees") << Channels{{0x01, QString()}, {0x07, QString()}} << QStringLiteral("°C");
    // One caption serves all channels, so mbar beside V leaves it without a unit.
    QTest::newRow("mixed units") << Channels{{0x00, QString()}, {0x80, QString()}} << QString();
}

void TestMeasurementTable::limitCaptionsNameTheChannelUnit()
{
    QFETCH(Channels, channels);
    QFETCH(QString, unit);
    for (const auto &[code, text] : channels) {
        GsmReadDataBuilder builder;
        builder.unitCode(quint8(code));
        if (!text.isEmpty())
            builder.unitText(text);
        addChannel(builder.build());
    }
    // No unit means no brackets at all: "mA" gives "Upper alarm limit [mA]", an empty unit gives
    // plain "Upper alarm limit".
    const QString suffix = unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(unit);
    const QList<QPair<int, const char *>> limits{{29, "Upper alarm limit"},
                                                 {11, "Lower alarm limit"},
                                                 {24, "Upper target limit"},
                                                 {25, "Lower target limit"}};
    for (const auto &[id, caption] : limits)
        QCOMPARE(cell(id, 0)->text(), QLatin1String(caption) + suffix);
    // The measuring range keeps a caption without a unit. Its unit stands in the value cell, after
    // a space, and is checked there for the first channel.
    QCOMPARE(cell(19, 0)->text(), QStringLiteral("Measuring range"));
    if (!unit.isEmpty())
        QVERIFY2(cell(19)->text().endsWith(QLatin1Char(' ') + unit), qPrintable(cell(19)->text()));

    // Emptied, the table shows the captions as configured.
    m_table->clear();
    // The configured caption itself ends in "[mbar]", so this holds after a run with volts or
    // mixed units too.
    QCOMPARE(cell(29, 0)->text(), QStringLiteral("Upper alarm limit [mbar]"));
}

void TestMeasurementTable::germanLimitCaptionsNameTheChannelUnit()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    QCoreApplication::installTranslator(&translator);
    // The table was built in init(), before the translator was installed. Adding the channel
    // rewrites the limit captions, now in German and with the channel's V.
    addChannel(GsmReadDataBuilder().unitCode(0x80).build());
    // The texts are fetched while the translator is installed and compared after its removal,
    // because a failed QCOMPARE returns at once and would skip the removal call.
    const QString upperAlarm = cell(29, 0)->text();
    const QString lowerTarget = cell(25, 0)->text();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(upperAlarm, QStringLiteral("Alarmgrenze oben [V]"));
    QCOMPARE(lowerTarget, QStringLiteral("Sollgrenze unten [V]"));
}

void TestMeasurementTable::displayDialogNamesTheTableUnit()
{
    // The display configuration names a limit's unit as the table beside it does.
    addChannel(GsmReadDataBuilder().unitCode(0x01).build());
    QCOMPARE(m_table->captionOf(29), QStringLiteral("Upper alarm limit [°C]"));
    // The dialog asks this callback for its captions, which is how the table's °C replaces the
    // configured mbar.
    ParametersDisplayDialog dialog(nullptr, [this](int id) { return m_table->captionOf(id); });
    QStringList shown;
    // The three group lists show their captions in a QLabel inside a row widget, the preview as
    // plain item text, so the two are collected in different ways.
    for (QListWidget *list : {dialog.parametersListWidget(), dialog.stateGlobalListWidget(), dialog.stateChannelListWidget()})
        for (int i = 0; i < list->count(); ++i)
            if (QWidget *row = list->itemWidget(list->item(i)))
                shown << row->findChild<QLabel *>()->text();
    QStringList preview;
    for (int i = 0; i < dialog.orderListWidget()->count(); ++i)
        preview << dialog.orderListWidget()->item(i)->text();
    for (const QString &text : shown + preview)
        QVERIFY2(!text.contains(QLatin1String("[mbar]")), qPrintable(text));
    QVERIFY(shown.contains(QStringLiteral("Upper alarm limit [°C]")));
    // Preview entries have a drag handle before the caption, so the text is searched for inside
    // the joined entries; an exact match would fail.
    QVERIFY(preview.join(QLatin1Char('\n')).contains(QStringLiteral("Upper alarm limit [°C]")));
}

MEROVAN_TEST_MAIN(TestMeasurementTable)
#include "tst_measurementtable.moc"
