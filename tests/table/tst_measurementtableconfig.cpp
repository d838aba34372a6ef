/*
 * Pins down the fixed data and the settings lookups behind the parameter table: row order,
 * editable and choice rows, names, visibility switches and German texts. MeasurementTableConfig is
 * called through its class, without an object, so the state the tests share is the main settings
 * store. A test that needs a stored order or switch writes it there first and then asks for the
 * result.
 */
#include "teststart.h"
#include "mainsettings.h"
#include "measurementtableconfig.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

class TestMeasurementTableConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Emptying the store before each test keeps an order or switch stored by one test from
    // changing the defaults another one expects.
    void init() { mainSettingsStore().clear(); }
    void orderedRows_data();
    void orderedRows();
    void rowSets();
    void parameterNameOutsideTable();
    void switchKeys();
    void germanCatalogue();
};

void TestMeasurementTableConfig::orderedRows_data()
{
    // An invalid QVariant stands for a key that was never written, which an empty list could not
    // express.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> defaults = MeasurementTableConfig::defaultRows();

    QTest::newRow("nothing stored") << QVariant() << defaults;

    // Here "abc", "-1" and "40" are dropped and the second 7 is skipped, while 29, 7 and 23 keep
    // their stored order. The remaining 29 default ids follow in default order. Id 23 is accepted
    // although it is no default row, so the result has 32 entries.
    QList<int> picked{29, 7, 23};
    for (int id : defaults) {
        if (id != 29 && id != 7)
            picked.append(id);
    }
    QTest::newRow("bad, repeated and out of range entries")
        << QVariant(QStringList{"29", "7", "7", "abc", "-1", "40", "23"}) << picked;

    // A stored list with all default ids leaves nothing to append, so the result is exactly the
    // stored order.
    QList<int> reversed(defaults.rbegin(), defaults.rend());
    QStringList reversedText;
    for (int id : reversed)
        reversedText << QString::number(id);
    QTest::newRow("every default id") << QVariant(reversedText) << reversed;
}

void TestMeasurementTableConfig::orderedRows()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<int>, expected);
    if (stored.isValid())
        mainSettingsStore().setValue(QStringLiteral("ParametersDisplay/Order"), stored);
    QCOMPARE(MeasurementTableConfig::orderedRows(), expected);
}

void TestMeasurementTableConfig::rowSets()
{
    QCOMPARE(MeasurementTableConfig::defaultRows(),
             (QList<int>{7, 8, 2, 3, 17, 0, 6, 29, 11, 24, 25, 18, 16, 5, 9, 10, 13, 19, 26, 4, 20, 31, 21, 30, 12, 27,
                         15, 28, 22, 1, 14}));
    QCOMPARE(MeasurementTableConfig::editableRows(), (QSet<int>{0, 2, 3, 6, 7, 8, 11, 16, 17, 24, 25, 29}));
    // Id 16 is in both sets, but 18 is a choice row without being an editable one. Being listed
    // here does not make a row editable.
    QCOMPARE(MeasurementTableConfig::comboRows(), (QList<int>{16, 18}));
    QVERIFY(!MeasurementTableConfig::isEditableRow(18));
    QVERIFY(!MeasurementTableConfig::isEditableRow(23));
    QVERIFY(MeasurementTableConfig::isEditableRow(16));
    QCOMPARE(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateGlobal), (QList<int>{5, 9, 10, 13}));
}

void TestMeasurementTableConfig::parameterNameOutsideTable()
{
    // 23 is the gap among the ids, -1 and 32 are the first values beyond either end. The name must
    // be a null string, which is stricter than empty.
    for (int id : {23, -1, 32})
        QVERIFY2(MeasurementTableConfig::parameterName(id).isNull(), qPrintable(QString::number(id)));
    QCOMPARE(MeasurementTableConfig::parameterName(6), QStringLiteral("Resolution[%]"));
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("Yes")), QStringLiteral("Yes"));
}

void TestMeasurementTableConfig::switchKeys()
{
    const QList<VisibilitySetting> &settings = MeasurementTableConfig::visibilitySettings();
    QCOMPARE(settings.size(), 31);
    QCOMPARE(settings.first().key, QByteArray("Switches/swAverageFactor"));
    QCOMPARE(settings.first().row, 0);
    QCOMPARE(MeasurementTableConfig::switchKey(13), QStringLiteral("Switches/swFnrEvaluationUnit"));
    QVERIFY(MeasurementTableConfig::switchKey(23).isEmpty());

    mainSettingsStore().setValue(QStringLiteral("Switches/swMeasuringRate"), false);
    // A stored false hides row 17. Row 3 has a switch but nothing stored and counts as visible;
    // row 23 has no switch that could hide it.
    QVERIFY(!MeasurementTableConfig::isRowVisible(17));
    QVERIFY(MeasurementTableConfig::isRowVisible(3));
    QVERIFY(MeasurementTableConfig::isRowVisible(23));
}

void TestMeasurementTableConfig::germanCatalogue()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(MeasurementTableConfig::parameterName(0), QStringLiteral("Mittelwert"));
    QCOMPARE(MeasurementTableConfig::parameterName(6), QStringLiteral("Delta [%]"));
    QCOMPARE(MeasurementTableConfig::parameterName(13), QStringLiteral("F.Nr: Auswerteeinheit"));
    QCOMPARE(MeasurementTableConfig::parameterName(31), QStringLiteral("Anzahl Messwerte"));
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("Yes")), QStringLiteral("Ja"));
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("Rolling")), QStringLiteral("Rollierend"));
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("Powersave")), QStringLiteral("Energiesparen"));
    // The lookup is case sensitive and works in one direction: "yes" and the already German "Ja"
    // are no known keys and come back unchanged.
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("yes")), QStringLiteral("yes"));
    QCOMPARE(MeasurementTableConfig::comboDisplayText(QStringLiteral("Ja")), QStringLiteral("Ja"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Channel %1 (%2)"), QStringLiteral("Kanal %1 (%2)"));
    QCoreApplication::removeTranslator(&translator);
}

MEROVAN_TEST_GUILESS_MAIN(TestMeasurementTableConfig)
#include "tst_measurementtableconfig.moc"
