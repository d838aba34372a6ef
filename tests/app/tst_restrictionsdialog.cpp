/*
 * Checks a dialog with three number fields by typing into its widgets, clicking its buttons and
 * reading QSettings back afterwards. initTestCase names the store that argument-free QSettings
 * objects open, and init empties it before each test function and each data row, so every case
 * starts like a first run. The helpers look widgets up by object name, so those names are part of
 * what the tests rely on. The cases follow a value from loading through the typing filter and the
 * blocking of OK to being stored or dropped.
 */
#include "restrictionsdialog.h"
#include "startup.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include "teststart.h"

// The display limits dialog against the real settings store.
class TestRestrictionsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void freshInstallationShowsDefaults();
    void okStoresAllThree();
    void storedValuesAreShown();
    void validatorsRefuseTyping_data();
    void validatorsRefuseTyping();
    void unacceptableFieldBlocksOk_data();
    void unacceptableFieldBlocksOk();
    void loadedOutOfRangeValueStaysAcceptable();
    void cancelStoresNothing();
    void maxParameterSetsReadsEveryCall();
};

// The name must match the widget's object name exactly: findChild gives null otherwise, and the
// callers use the pointer directly.
static QLineEdit *field(RestrictionsDialog &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(QLatin1String(name));
}

static QPushButton *okButton(RestrictionsDialog &dialog)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("btnOkRestrictions"));
}

void TestRestrictionsDialog::initTestCase()
{
    // QSettings objects built without arguments find their file by these two names, so they are
    // set before init opens the first one.
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

void TestRestrictionsDialog::init()
{
    // Runs before each data row too, so nothing stored by one row can reach the next.
    QSettings().clear();
}

void TestRestrictionsDialog::freshInstallationShowsDefaults()
{
    RestrictionsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(381, 220));
    QCOMPARE(field(dialog, "editMaxParameterSets")->text(), QStringLiteral("15"));
    QCOMPARE(field(dialog, "editMaxCurves")->text(), QStringLiteral("100"));
    QCOMPARE(field(dialog, "editMaxOverlappingCurves")->text(), QStringLiteral("99"));
    QVERIFY(okButton(dialog)->isEnabled());
    // The static getter gives the same default as the field, although nothing was stored: init
    // emptied the store and OK was not pressed.
    QCOMPARE(RestrictionsDialog::maxParameterSets(), 15);
}

void TestRestrictionsDialog::okStoresAllThree()
{
    RestrictionsDialog dialog;
    // None of the three numbers equals its default of 15, 100 or 99, so a default written by
    // mistake cannot pass for the entered value.
    field(dialog, "editMaxParameterSets")->setText(QStringLiteral("20"));
    field(dialog, "editMaxCurves")->setText(QStringLiteral("256"));
    field(dialog, "editMaxOverlappingCurves")->setText(QStringLiteral("64"));
    dialog.show();
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("restrictions/maxParameterSets")).toInt(), 20);
    QCOMPARE(settings.value(QStringLiteral("restrictions/maxCurves")).toInt(), 256);
    QCOMPARE(settings.value(QStringLiteral("restrictions/maxOverlappingCurves")).toInt(), 64);
    QCOMPARE(RestrictionsDialog::maxParameterSets(), 20);
}

void TestRestrictionsDialog::storedValuesAreShown()
{
    {
        // The inner block closes this object, which writes the values out, before the dialog loads
        // them.
        QSettings settings;
        settings.setValue(QStringLiteral("restrictions/maxParameterSets"), 7);
        settings.setValue(QStringLiteral("restrictions/maxCurves"), 8);
        settings.setValue(QStringLiteral("restrictions/maxOverlappingCurves"), 9);
    }
    RestrictionsDialog dialog;
    // Three different numbers, so two fields reading each other's key would show up.
    QCOMPARE(field(dialog, "editMaxParameterSets")->text(), QStringLiteral("7"));
    QCOMPARE(field(dialog, "editMaxCurves")->text(), QStringLiteral("8"));
    QCOMPARE(field(dialog, "editMaxOverlappingCurves")->text(), QStringLiteral("9"));
}

void TestRestrictionsDialog::validatorsRefuseTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("minus sign") << "-5" << "5";
    // A refused key is dropped and the typing goes on: "1x2" leaves "12", and "1000" leaves "100"
    // because the fourth digit is refused.
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("four digits") << "1000" << "100";
    QTest::newRow("mixed") << "1x2" << "12";
    QTest::newRow("in range") << "128" << "128";
}

void TestRestrictionsDialog::validatorsRefuseTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    RestrictionsDialog dialog;
    QLineEdit *edit = field(dialog, "editMaxParameterSets");
    // Removes the loaded default of 15, which would otherwise stand before the typed keys.
    edit->clear();
    // Key events pass through the validator, whereas setText would bypass it.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void TestRestrictionsDialog::unacceptableFieldBlocksOk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty parameter sets") << "editMaxParameterSets" << "";
    QTest::newRow("zero parameter sets") << "editMaxParameterSets" << "0";
    // A validator lets some unacceptable text stand while it is being typed. These rows use such
    // text: 999 can be typed in full but is out of range.
    QTest::newRow("parameter sets above range") << "editMaxParameterSets" << "999";
    QTest::newRow("curves above range") << "editMaxCurves" << "300";
    QTest::newRow("empty curves") << "editMaxCurves" << "";
    QTest::newRow("overlapping above range") << "editMaxOverlappingCurves" << "65";
}

void TestRestrictionsDialog::unacceptableFieldBlocksOk()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    RestrictionsDialog dialog;
    dialog.show();
    QLineEdit *edit = field(dialog, qPrintable(name));
    edit->clear();
    QTest::keyClicks(edit, typed);
    // Makes sure the field holds the whole text, so that the next check judges this value and not
    // a filtered rest of it.
    QCOMPARE(edit->text(), typed);
    QVERIFY(!okButton(dialog)->isEnabled());

    // Neither the button nor Return stores anything.
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    // Return in a dialog's field normally presses the default button, so it is a second way to OK.
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    // init emptied the store, so a single key here would mean that something was written.
    QVERIFY(QSettings().allKeys().isEmpty());

    edit->setText(QStringLiteral("12"));
    QVERIFY(okButton(dialog)->isEnabled());
}

void TestRestrictionsDialog::loadedOutOfRangeValueStaysAcceptable()
{
    RestrictionsDialog dialog;
    QLineEdit *edit = field(dialog, "editMaxOverlappingCurves");
    // The loaded default of 99 lies above the range for entries, where 65 is already refused. 70
    // must block OK, but going back to the loaded 99 must free it, or a user with that value could
    // not close the dialog with OK.
    edit->setText(QStringLiteral("70"));
    QVERIFY(!okButton(dialog)->isEnabled());
    edit->setText(QStringLiteral("99"));
    QVERIFY(okButton(dialog)->isEnabled());

    dialog.show();
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QSettings().value(QStringLiteral("restrictions/maxOverlappingCurves")).toInt(), 99);
}

void TestRestrictionsDialog::cancelStoresNothing()
{
    {
        QSettings settings;
        // With one key present beforehand, the test can tell an untouched store from one that was
        // changed or extended.
        settings.setValue(QStringLiteral("restrictions/maxParameterSets"), 3);
    }
    RestrictionsDialog dialog;
    field(dialog, "editMaxParameterSets")->setText(QStringLiteral("40"));
    field(dialog, "editMaxCurves")->setText(QStringLiteral("50"));
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnCancelRestrictions")), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QSettings settings;
    // The edited curves field must not have added a key, and neither may the defaults of the other
    // fields.
    QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("restrictions/maxParameterSets")});
    QCOMPARE(settings.value(QStringLiteral("restrictions/maxParameterSets")).toInt(), 3);
}

void TestRestrictionsDialog::maxParameterSetsReadsEveryCall()
{
    // The empty store gives the default. The 42 written next must show up without a dialog being
    // opened, so the getter may not keep an earlier result.
    QCOMPARE(RestrictionsDialog::maxParameterSets(), 15);
    QSettings().setValue(QStringLiteral("restrictions/maxParameterSets"), 42);
    QCOMPARE(RestrictionsDialog::maxParameterSets(), 42);
}

MEROVAN_TEST_MAIN(TestRestrictionsDialog)
#include "tst_restrictionsdialog.moc"
