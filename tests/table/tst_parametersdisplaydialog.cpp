// The dialog that chooses the parameter table's shown rows and their order.
#include "teststart.h"
#include "mainsettings.h"
#include "measurementtableconfig.h"
#include "parametersdisplaydialog.h"
#include "switchbutton.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// Two vertical ellipses and two spaces form the drag handle before each preview caption. Whole
// item texts are compared, so the spaces count.
const QString kHandle = QStringLiteral("\u22EE\u22EE  ");

// Collects the row id that each item carries in Qt::UserRole, in list order and with hidden
// entries included.
QList<int> rowsOf(const QListWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->data(Qt::UserRole).toInt());
    return rows;
}

// Leaves out hidden entries, which stay in the list. Comparing the result with rowsOf() tells a
// hidden entry from a removed one.
QList<int> shownRowsOf(const QListWidget *list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->isRowHidden(i))
            rows.append(list->item(i)->data(Qt::UserRole).toInt());
    }
    return rows;
}

// Compares the whole button text and returns the first match, or nullptr if there is none, which
// lets a test check that a text exists.
QPushButton *buttonNamed(QDialog &dialog, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Looks the button up by its role, so the result does not depend on the text that the platform or
// a translation gives it.
QPushButton *boxButton(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// Moves one preview entry the way a drag does: through the list's model.
bool moveEntry(QListWidget *list, int from, int to)
{
    // The target is the position before which the entry is put, counted before the move. An entry
    // moved down therefore needs one more than its final index, and count() puts it at the end.
    return list->model()->moveRow(QModelIndex(), from, QModelIndex(), to);
}

// Orders are stored as lists of decimal strings, so expected rows are converted to that form
// before comparing.
QStringList texts(const QList<int> &rows)
{
    QStringList list;
    for (int row : rows)
        list.append(QString::number(row));
    return list;
}

// Every key of the main settings store with its value.
QVariantMap storedSettings()
{
    // Two equal snapshots show that no value changed and that no key was added or removed in
    // between.
    QSettings settings = mainSettingsStore();
    QVariantMap map;
    for (const QString &key : settings.allKeys())
        map.insert(key, settings.value(key));
    return map;
}

} // namespace

// The tests work the dialog through its own widgets, namely the switches, the buttons and moves in
// the preview's model. They check both what the lists show and what reaches the main settings
// store. SwitchButton, clearLayout() and rowsToStringList() are also tested on their own, without
// a dialog.
class TestParametersDisplayDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void nothingStoredShowsDefaults();
    void storedSwitchesAndOrderAreShown();
    void switchingHidesAndShowsInPlace();
    void hideAllThenOkStoresEverything();
    void resetRestoresDefaultsAndCancelStoresNothing();
    void reorderedPreviewIsStoredAndShownAgain();
    void showAllAfterStoredOff();
    void germanTexts();
    void switchButtonEmitsOnChangesOnly();
    void switchButtonPress_data();
    void switchButtonPress();
    void switchButtonPaintsTrackAndKnob();
    void clearLayoutDeletesNestedContent();
};

void TestParametersDisplayDialog::init()
{
    // Switches and orders stored by an earlier test would otherwise decide what the next dialog
    // starts with.
    mainSettingsStore().clear();
}

void TestParametersDisplayDialog::nothingStoredShowsDefaults()
{
    ParametersDisplayDialog dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("ParametersDisplayDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Elements of the state / parameters to display"));
    QCOMPARE(dialog.size(), QSize(820, 620));

    // Pairs each list with the group it must show and with its height. Minimum and maximum are
    // both compared to that height, so a list can neither grow nor shrink.
    const struct {
        QListWidget *list;
        int group;
        int height;
    } lists[] = {{dialog.stateGlobalListWidget(), MeasurementTableConfig::StateGlobal, 130},
                 {dialog.parametersListWidget(), MeasurementTableConfig::Parameters, 162},
                 {dialog.stateChannelListWidget(), MeasurementTableConfig::StateChannel, 162}};
    QList<int> sizes;
    for (const auto &entry : lists) {
        QVERIFY(entry.list);
        QCOMPARE(rowsOf(entry.list), MeasurementTableConfig::defaultRowsForGroup(entry.group));
        QCOMPARE(entry.list->minimumHeight(), entry.height);
        QCOMPARE(entry.list->maximumHeight(), entry.height);
        sizes.append(entry.list->count());
        for (int i = 0; i < entry.list->count(); ++i) {
            QWidget *widget = entry.list->itemWidget(entry.list->item(i));
            QVERIFY(widget);
            const int row = entry.list->item(i)->data(Qt::UserRole).toInt();
            QCOMPARE(widget->findChild<QLabel *>()->text(), MeasurementTableConfig::parameterName(row));
            // switchOf() must return the very widget embedded in this entry, because the other
            // tests operate the switches through it.
            QCOMPARE(widget->findChild<SwitchButton *>(), dialog.switchOf(row));
            QVERIFY(dialog.switchOf(row)->isChecked());
        }
    }
    // 4 + 13 + 14 adds up to the 31 default rows.
    QCOMPARE(sizes, (QList<int>{4, 13, 14}));

    QListWidget *preview = dialog.orderListWidget();
    QCOMPARE(rowsOf(preview), MeasurementTableConfig::orderedRows());
    QCOMPARE(rowsOf(preview), MeasurementTableConfig::defaultRows());
    QCOMPARE(shownRowsOf(preview), MeasurementTableConfig::defaultRows());
    QCOMPARE(preview->item(0)->text(), kHandle + QStringLiteral("Measurement place number"));
    QCOMPARE(preview->item(0)->sizeHint(), QSize(0, 32));
    // InternalMove lets a drag reorder the entries but neither copy them nor bring in items from
    // elsewhere.
    QCOMPARE(preview->dragDropMode(), QAbstractItemView::InternalMove);

    // findChildren() walks the child tree in order, so the comparison below depends on the order
    // of the boxes as well as on their titles.
    QStringList titles;
    for (QGroupBox *box : dialog.findChildren<QGroupBox *>())
        titles.append(box->title());
    QCOMPARE(titles, (QStringList{QStringLiteral("State global:"), QStringLiteral("Parameters:"),
                                  QStringLiteral("State channel:"), QStringLiteral("Preview:")}));
}

void TestParametersDisplayDialog::storedSwitchesAndOrderAreShown()
{
    {
        // The block ends the life of this QSettings object, which writes pending changes, before
        // the dialog reads the store.
        QSettings settings = mainSettingsStore();
        settings.setValue(QStringLiteral("ParametersDisplay/Order"), QStringList{"14", "23", "5"});
        settings.setValue(QStringLiteral("Switches/swChannelName"), false);
        settings.setValue(QStringLiteral("Switches/swFnrSensor"), false);
    }
    ParametersDisplayDialog dialog(nullptr);
    QListWidget *preview = dialog.orderListWidget();
    QCOMPARE(rowsOf(preview), MeasurementTableConfig::orderedRows());
    QCOMPARE(rowsOf(preview).mid(0, 3), (QList<int>{14, 23, 5}));
    // The stored 14, 23 and 5 lead and the other default rows follow. Row 23 comes on top of the
    // 31 default rows, hence 32.
    QCOMPARE(preview->count(), 32);
    QVERIFY(!dialog.switchOf(3)->isChecked());
    QVERIFY(!dialog.switchOf(14)->isChecked());
    QVERIFY(dialog.switchOf(5)->isChecked());
    QVERIFY(!dialog.switchOf(23));
    // Row 23 has no switch: shown with the handle and an empty caption.
    QVERIFY(dialog.isRowVisible(23));
    QCOMPARE(preview->item(1)->text(), kHandle);
    QVERIFY(!preview->isRowHidden(1));
    // Row 14 keeps its stored place at the top but is hidden, because its switch is off.
    QVERIFY(preview->isRowHidden(0));
    QVERIFY(preview->isRowHidden(rowsOf(preview).indexOf(3)));
    // Of the 32 entries the two switched off, 3 and 14, are hidden.
    QCOMPARE(shownRowsOf(preview).size(), 30);

    // OK stores the complete order, with hidden rows and row 23 included. It also stores switches
    // that were not touched: swDateTime had no value before and is true afterwards.
    boxButton(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QSettings settings = mainSettingsStore();
    const QStringList order = settings.value(QStringLiteral("ParametersDisplay/Order")).toStringList();
    QCOMPARE(order.mid(0, 3), (QStringList{"14", "23", "5"}));
    QCOMPARE(order.size(), 32);
    QCOMPARE(settings.value(QStringLiteral("Switches/swChannelName")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("Switches/swDateTime")).toBool(), true);
}

void TestParametersDisplayDialog::switchingHidesAndShowsInPlace()
{
    ParametersDisplayDialog dialog(nullptr);
    QListWidget *preview = dialog.orderListWidget();
    // Row 17 (fifth by default) is dragged to the top, 3 goes below it.
    QVERIFY(moveEntry(preview, 4, 0));
    // By now the list starts 17, 7, 8, 2, 3, so row 3 moves from index 4 to index 1 and the list
    // starts 17, 3, 7.
    QVERIFY(moveEntry(preview, rowsOf(preview).indexOf(3), 1));
    const QList<int> arranged = rowsOf(preview);
    QCOMPARE(arranged.mid(0, 3), (QList<int>{17, 3, 7}));

    // Switching off only hides the entry at index 1. Since it is not taken out, switching on again
    // shows it at the place it was dragged to and not at its default place.
    dialog.switchOf(3)->setChecked(false);
    QVERIFY(preview->isRowHidden(1));
    QVERIFY(!dialog.isRowVisible(3));
    QCOMPARE(rowsOf(preview), arranged);

    dialog.switchOf(3)->setChecked(true);
    QVERIFY(!preview->isRowHidden(1));
    QCOMPARE(rowsOf(preview), arranged);
    QCOMPARE(shownRowsOf(preview), arranged);
}

void TestParametersDisplayDialog::hideAllThenOkStoresEverything()
{
    ParametersDisplayDialog dialog(nullptr);
    buttonNamed(dialog, QStringLiteral("Hide all"))->click();
    QVERIFY(shownRowsOf(dialog.orderListWidget()).isEmpty());
    boxButton(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    QSettings settings = mainSettingsStore();
    QStringList falseKeys;
    for (const VisibilitySetting &setting : MeasurementTableConfig::visibilitySettings()) {
        const QString key = QString::fromLatin1(setting.key);
        // A missing key would also read as false, so contains() is needed to count only values
        // that were really stored.
        if (settings.contains(key) && !settings.value(key).toBool())
            falseKeys.append(key);
    }
    QCOMPARE(falseKeys.size(), 31);
    // Hidden rows stay part of the stored orders. Even with everything switched off, the preview
    // order and the three group orders are complete.
    QCOMPARE(settings.value(QStringLiteral("ParametersDisplay/Order")).toStringList(),
             texts(MeasurementTableConfig::defaultRows()));
    QCOMPARE(settings.value(QStringLiteral("ParametersDisplay/StateGlobalOrder")).toStringList(),
             texts(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateGlobal)));
    QCOMPARE(settings.value(QStringLiteral("ParametersDisplay/ParametersOrder")).toStringList(),
             texts(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::Parameters)));
    QCOMPARE(settings.value(QStringLiteral("ParametersDisplay/StateChannelOrder")).toStringList(),
             texts(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateChannel)));
    QVERIFY(!MeasurementTableConfig::isRowVisible(7));
}

void TestParametersDisplayDialog::resetRestoresDefaultsAndCancelStoresNothing()
{
    {
        QSettings settings = mainSettingsStore();
        settings.setValue(QStringLiteral("ParametersDisplay/Order"), QStringList{"1", "23", "0"});
        settings.setValue(QStringLiteral("Switches/swMinimum"), false);
        settings.setValue(QStringLiteral("Switches/swDateTime"), false);
    }
    // The snapshot is taken before the dialog exists, so a write by its constructor would show up
    // as well as one by the reset.
    const QVariantMap before = storedSettings();
    ParametersDisplayDialog dialog(nullptr);
    QVERIFY(!dialog.switchOf(28)->isChecked());

    // Reset goes by the defaults and not by the store: the order starting 1, 23, 0 and both stored
    // switches no longer count. Row 23 is no default row and drops out of the preview.
    buttonNamed(dialog, QStringLiteral("Reset to default"))->click();
    QCOMPARE(rowsOf(dialog.orderListWidget()), MeasurementTableConfig::defaultRows());
    QCOMPARE(shownRowsOf(dialog.orderListWidget()), MeasurementTableConfig::defaultRows());
    QCOMPARE(rowsOf(dialog.stateGlobalListWidget()),
             MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateGlobal));
    QCOMPARE(dialog.stateChannelListWidget()->count(), 14);
    for (int row : MeasurementTableConfig::defaultRows())
        QVERIFY2(dialog.switchOf(row) && dialog.switchOf(row)->isChecked(), qPrintable(QString::number(row)));
    // The fresh switches still drive the preview.
    dialog.switchOf(28)->setChecked(false);
    QVERIFY(dialog.orderListWidget()->isRowHidden(MeasurementTableConfig::defaultRows().indexOf(28)));
    // The reset and the switch change after it live in the dialog only; the store still has its
    // old contents.
    QCOMPARE(storedSettings(), before);

    boxButton(dialog, QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(storedSettings(), before);
}

void TestParametersDisplayDialog::reorderedPreviewIsStoredAndShownAgain()
{
    QList<int> expected = MeasurementTableConfig::defaultRows();
    {
        // This dialog is destroyed before the second one is built, so the second can know the new
        // order only from the store.
        ParametersDisplayDialog dialog(nullptr);
        QListWidget *preview = dialog.orderListWidget();
        // The last entry to the top, then the first default entry to the end.
        QVERIFY(moveEntry(preview, preview->count() - 1, 0));
        QVERIFY(moveEntry(preview, 1, preview->count()));
        // Repeats both moves on a plain list: 14 goes from the end to the front, which shifts 7 to
        // index 1, and from there 7 goes to the end.
        expected.prepend(expected.takeLast());
        expected.append(expected.takeAt(1));
        QCOMPARE(rowsOf(preview), expected);
        QCOMPARE(preview->item(0)->text(), kHandle + MeasurementTableConfig::parameterName(expected.first()));
        boxButton(dialog, QDialogButtonBox::Ok)->click();
    }
    QCOMPARE(MeasurementTableConfig::orderedRows(), expected);
    ParametersDisplayDialog again(nullptr);
    QCOMPARE(rowsOf(again.orderListWidget()), expected);
}

void TestParametersDisplayDialog::showAllAfterStoredOff()
{
    // This is the switch of row 15. With it off, 30 of the 31 default rows are in view until "Show
    // all" is clicked.
    mainSettingsStore().setValue(QStringLiteral("Switches/swMaximumTime"), false);
    ParametersDisplayDialog dialog(nullptr);
    QCOMPARE(shownRowsOf(dialog.orderListWidget()).size(), 30);
    buttonNamed(dialog, QStringLiteral("Show all"))->click();
    QCOMPARE(shownRowsOf(dialog.orderListWidget()), MeasurementTableConfig::defaultRows());
    QVERIFY(dialog.switchOf(15)->isChecked());
    // Nothing is stored before OK.
    QCOMPARE(mainSettingsStore().value(QStringLiteral("Switches/swMaximumTime")).toBool(), false);
}

void TestParametersDisplayDialog::germanTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    QCoreApplication::installTranslator(&translator);
    ParametersDisplayDialog dialog(nullptr);
    // The texts checked below are set while the dialog is built and stay German afterwards.
    // Removing the translator here means that a failed check cannot return before the removal.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Anzuzeigende Status-/Parameterelemente"));
    QStringList titles;
    for (QGroupBox *box : dialog.findChildren<QGroupBox *>())
        titles.append(box->title());
    QCOMPARE(titles, (QStringList{QStringLiteral("Globaler Status:"), QStringLiteral("Parameter:"),
                                  QStringLiteral("Kanalstatus:"), QStringLiteral("Preview:")}));
    QVERIFY(buttonNamed(dialog, QStringLiteral("Reset to default")));
    QVERIFY(buttonNamed(dialog, QStringLiteral("Hide all")));
    QCOMPARE(dialog.orderListWidget()->item(0)->text(), kHandle + QStringLiteral("Messortnummer"));
    QWidget *first = dialog.stateGlobalListWidget()->itemWidget(dialog.stateGlobalListWidget()->item(0));
    QCOMPARE(first->findChild<QLabel *>()->text(), QStringLiteral("Datum/Uhrzeit"));
}

void TestParametersDisplayDialog::switchButtonEmitsOnChangesOnly()
{
    SwitchButton button(nullptr);
    QVERIFY(!button.isChecked());
    QCOMPARE(button.size(), QSize(35, 26));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy spy(&button, &SwitchButton::toggled);
    // The button starts unchecked, so this call changes nothing and must not emit.
    button.setChecked(false);
    QCOMPARE(spy.count(), 0);
    button.setChecked(true);
    // Repeating the same value must stay silent, so the count remains at one.
    button.setChecked(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    // setProperty() returns true only for a declared property. Changing the state this way has to
    // emit toggled just as setChecked() does.
    QVERIFY(button.setProperty("checked", false));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(button.property("checked").toBool(), false);
}

void TestParametersDisplayDialog::switchButtonPress_data()
{
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    // Left, right and middle button are expected to act alike, so one test body serves all three.
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestParametersDisplayDialog::switchButtonPress()
{
    QFETCH(Qt::MouseButton, mouseButton);
    SwitchButton button(nullptr);
    QSignalSpy spy(&button, &SwitchButton::toggled);
    QTest::mousePress(&button, mouseButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, mouseButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(button.isChecked());
    QCOMPARE(spy.count(), 1);
    // The state changes on the press. The release above added no second signal, and this press
    // switches back without any release.
    QTest::mousePress(&button, mouseButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!button.isChecked());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestParametersDisplayDialog::switchButtonPaintsTrackAndKnob()
{
    SwitchButton button(nullptr);
    const QColor grey(QStringLiteral("grey"));
    const QColor lime(QStringLiteral("lime"));
    // grab() renders the widget although it is never shown. The points lie at half of the height
    // of 26, and the two states mirror each other across the width of 35: the knob is sampled at
    // 12 and 35 - 12 = 23, the track at 28 and 35 - 28 = 7.
    QImage off = button.grab().toImage();
    QCOMPARE(off.pixelColor(12, 13), QColor(Qt::white)); // knob on the left
    QCOMPARE(off.pixelColor(28, 13), grey);
    button.setChecked(true);
    QImage on = button.grab().toImage();
    QCOMPARE(on.pixelColor(23, 13), QColor(Qt::white)); // knob on the right
    QCOMPARE(on.pixelColor(7, 13), lime);
    QVERIFY(on.pixelColor(17, 1) != lime); // above the track
}

void TestParametersDisplayDialog::clearLayoutDeletesNestedContent()
{
    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    // A QPointer becomes null when its object is deleted, which tells a deleted label from one
    // that was only taken out of the layout.
    QPointer<QLabel> direct = new QLabel(QStringLiteral("a"));
    outer->addWidget(direct);
    auto *inner = new QHBoxLayout;
    QPointer<QLabel> nested = new QLabel(QStringLiteral("b"));
    inner->addWidget(nested);
    // The stretch here and the spacing in the outer layout are items without a widget, so
    // clearLayout() has to cope with those on both levels.
    inner->addStretch();
    outer->addLayout(inner);
    outer->addSpacing(5);

    // The host is still alive, so the labels can only be gone through this call. They are checked
    // without returning to the event loop, so a deferred deletion with deleteLater() would not
    // pass.
    clearLayout(outer);
    QCOMPARE(outer->count(), 0);
    QVERIFY(direct.isNull());
    QVERIFY(nested.isNull());
    // A null layout is a permitted argument; the check is that the call returns.
    clearLayout(nullptr);
    // The ids keep their given order, and 23 is converted like any other number although it is no
    // default row.
    QCOMPARE(rowsToStringList({7, 23, 0}), (QStringList{"7", "23", "0"}));
}

MEROVAN_TEST_MAIN(TestParametersDisplayDialog)
#include "tst_parametersdisplaydialog.moc"
