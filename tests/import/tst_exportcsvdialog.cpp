/*
 * Drives ExportCsvDialog through its widgets, found by object name, and compares what they show
 * with the Options that options() builds from them. The table-driven tests take their rows from
 * the _data slot of the same name and build a new dialog for each row, so no widget state passes
 * between rows. The two browse tests queue an action with ModalAnswerer before they call
 * onBrowse(), because the picker is modal and the call returns only once something has closed it.
 * One of them also clears the stored picker settings, which outlive a dialog.
 */
#include "teststart.h"
#include "exportcsvdialog.h"
#include "mainsettings.h"
#include "modalanswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

class TestExportCsvDialog : public QObject
{
    Q_OBJECT
private slots:
    void formAndDefaults_data();
    void formAndDefaults();
    void reopeningShowsTheDefaults();
    void gridField_data();
    void gridField();
    void choicesReachTheOptions();
    void browsePicksAFolder();
    void browseStartsInAFolderThatExists();
};

void TestExportCsvDialog::formAndDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    // The name serves twice, as row tag and as the object name looked up in the test, so a failing
    // row points at its widget. The checked default of false suits labels and group boxes, where
    // the value is not compared.
    const auto row = [](const char *name, const char *text, bool checked = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(text) << checked;
    };
    row("labelPath", "Export path");
    row("btnSearch", "search");
    row("groupTimeGrid", "Time grid");
    row("labelUnit", "Unit of time");
    row("groupClock", "Change of clock");
    row("checkDst", "Use summer time / winter time correction");
    row("groupExportOptions", "Export Options");
    row("radioSelected", "Export selected readouts");
    // The rows marked true, radioAll, radioShared and radioDot, are the choices that
    // reopeningShowsTheDefaults() expects from options() as 1, 1 and 0.
    row("radioAll", "Export ALL readouts", true);
    row("groupSelection", "Separate files");
    row("radioSeparate", "Separate files");
    row("radioShared", "Shared files", true);
    row("groupDecimal", "Decimal separator");
    row("radioDot", "Dot", true);
    row("radioComma", "Comma");
}

void TestExportCsvDialog::formAndDefaults()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, checked);
    ExportCsvDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("ExportCsvDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export options"));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), QSize(620, 300));
    QCOMPARE(dialog.maximumSize(), QSize(620, 300));
    // findChild() searches all levels, so widgets nested in group boxes are found too. A missing
    // one ends the row here with its name, before the pointer is used.
    QWidget *widget = dialog.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // QAbstractButton covers the push button, the check box and the radio buttons in one branch.
    // isChecked() is false for a button that cannot be checked, which is why btnSearch passes with
    // the default.
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->isChecked(), checked);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), text);
    } else {
        auto *group = qobject_cast<QGroupBox *>(widget);
        QVERIFY(group);
        QCOMPARE(group->title(), text);
    }
}

void TestExportCsvDialog::reopeningShowsTheDefaults()
{
    // The second round shows that nothing entered and accepted in the first is carried over. The
    // dialog is destroyed at the end of each round.
    for (int round = 0; round < 2; ++round) {
        ExportCsvDialog dialog;
        auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("comboTimeUnit"));
        QCOMPARE(combo->count(), 5);
        // Joined in index order, so a reordered list fails. The order matters because options()
        // returns the index as timeUnit, not the text.
        QCOMPARE(combo->itemText(0) + combo->itemText(1) + combo->itemText(2) + combo->itemText(3) + combo->itemText(4),
                 QStringLiteral("mssminhd"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("editTimeGrid"))->text(), QStringLiteral("1"));
        const ExportCsvDialog::Options o = dialog.options();
        // Pinned to a literal path below the home folder, so a new default folder has to be
        // entered here as well.
        QCOMPARE(o.exportPath, QDir::homePath() + QStringLiteral("/merovan_exported"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("editExportPath"))->text(),
                 ExportCsvDialog::defaultExportFolder());
        QCOMPARE(o.timeGrid, 1);
        QCOMPARE(o.timeUnit, 1);
        QCOMPARE(o.dstCorrection, false);
        // These three are int flags, not bools: 1 stands for radioAll and radioShared, and
        // decimalComma is 0 while radioDot is checked.
        QCOMPARE(o.allReadouts, 1);
        QCOMPARE(o.sharedFile, 1);
        QCOMPARE(o.decimalComma, 0);
        // Changed in the first round; the next opening starts over.
        dialog.findChild<QLineEdit *>(QStringLiteral("editExportPath"))->setText(QStringLiteral("/elsewhere"));
        dialog.findChild<QLineEdit *>(QStringLiteral("editTimeGrid"))->setText(QStringLiteral("7"));
        combo->setCurrentIndex(3);
        dialog.findChild<QCheckBox *>(QStringLiteral("checkDst"))->setChecked(true);
        dialog.findChild<QRadioButton *>(QStringLiteral("radioComma"))->setChecked(true);
        // Accepting matters: a dialog that saved its fields on OK would come back with grid 7 and
        // unit index 3 in round two.
        dialog.accept();
    }
}

void TestExportCsvDialog::gridField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("grid");
    QTest::addColumn<bool>("okEnabled");
    QTest::newRow("one") << QStringLiteral("1") << 1 << true;
    QTest::newRow("fifteen") << QStringLiteral("15") << 15 << true;
    QTest::newRow("spaces around") << QStringLiteral(" 30 ") << 30 << true;
    // The largest value a 32-bit int holds. The last row is one higher, no longer fits and is
    // expected to read as 0.
    QTest::newRow("largest") << QStringLiteral("2147483647") << 2147483647 << true;
    QTest::newRow("letters") << QStringLiteral("abc") << 0 << false;
    // keyClicks() types nothing for an empty string, so this row tests the field as clear() leaves
    // it.
    QTest::newRow("empty") << QString() << 0 << false;
    QTest::newRow("zero") << QStringLiteral("0") << 0 << false;
    // A negative number is still a number, so the option carries -5 and only the disabled OK
    // button rejects it. Text that is no whole number gives 0.
    QTest::newRow("negative") << QStringLiteral("-5") << -5 << false;
    QTest::newRow("fraction") << QStringLiteral("1.5") << 0 << false;
    QTest::newRow("beyond 32 bits") << QStringLiteral("2147483648") << 0 << false;
}

void TestExportCsvDialog::gridField()
{
    QFETCH(QString, text);
    QFETCH(int, grid);
    QFETCH(bool, okEnabled);
    ExportCsvDialog dialog;
    auto *ok = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    // OK starts enabled because the field opens with the valid grid 1.
    QVERIFY(ok->isEnabled());
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("editTimeGrid"));
    // Without this the typed text would join the preset 1, and typing 15 would give 115.
    edit->clear();
    QTest::keyClicks(edit, text);
    // options() can be read while OK is disabled and then returns 0 or a negative grid, so a
    // caller must not use it unless the dialog was accepted.
    QCOMPARE(dialog.options().timeGrid, grid);
    QCOMPARE(ok->isEnabled(), okEnabled);
}

void TestExportCsvDialog::choicesReachTheOptions()
{
    ExportCsvDialog dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("editTimeGrid"));
    edit->setText(QStringLiteral("15"));
    dialog.findChild<QComboBox *>(QStringLiteral("comboTimeUnit"))->setCurrentIndex(2);
    // The blanks at both ends, a tab included, must be trimmed, while the space inside the folder
    // name stays: the option becomes "/tmp/csv out".
    dialog.findChild<QLineEdit *>(QStringLiteral("editExportPath"))->setText(QStringLiteral("  /tmp/csv out \t"));
    dialog.findChild<QCheckBox *>(QStringLiteral("checkDst"))->setChecked(true);
    dialog.findChild<QRadioButton *>(QStringLiteral("radioSelected"))->click();
    dialog.findChild<QRadioButton *>(QStringLiteral("radioSeparate"))->click();
    dialog.findChild<QRadioButton *>(QStringLiteral("radioComma"))->click();
    // Each group box holds its own choice.
    QVERIFY(!dialog.findChild<QRadioButton *>(QStringLiteral("radioAll"))->isChecked());
    QVERIFY(!dialog.findChild<QRadioButton *>(QStringLiteral("radioShared"))->isChecked());
    QVERIFY(!dialog.findChild<QRadioButton *>(QStringLiteral("radioDot"))->isChecked());
    QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("radioSelected"))->isChecked());
    const ExportCsvDialog::Options o = dialog.options();
    QCOMPARE(o.timeGrid, 15);
    QCOMPARE(o.timeUnit, 2);
    QCOMPARE(o.exportPath, QStringLiteral("/tmp/csv out"));
    QCOMPARE(o.dstCorrection, true);
    QCOMPARE(o.allReadouts, 0);
    QCOMPARE(o.sharedFile, 0);
    QCOMPARE(o.decimalComma, 1);
    // The struct read above is a snapshot. A later change of a widget shows only in a new call of
    // options().
    dialog.findChild<QComboBox *>(QStringLiteral("comboTimeUnit"))->setCurrentIndex(4);
    QCOMPARE(dialog.options().timeUnit, 4);
}

void TestExportCsvDialog::browsePicksAFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picked = dir.filePath(QStringLiteral("picked"));
    // A QFileDialog in Directory mode does not accept a folder that does not exist, so it is made
    // first.
    QVERIFY(QDir().mkpath(picked));
    ExportCsvDialog dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("editExportPath"));
    edit->setText(dir.path());

    ModalAnswerer answerer;
    QString title;
    QString startedAt;
    bool foldersOnly = false;
    // Runs inside onBrowse(), while the picker is open, and writes to the locals captured by
    // reference. Those must therefore live until onBrowse() returns. A modal of another kind is
    // left alone.
    answerer.act([&](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (!files)
            return false;
        title = files->windowTitle();
        startedAt = files->directory().absolutePath();
        foldersOnly = files->fileMode() == QFileDialog::Directory && files->testOption(QFileDialog::ShowDirsOnly);
        // Typed into the name field, as a user would.
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(picked);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and as the method is virtual, the file dialog's own version still runs.
        static_cast<QDialog *>(files)->accept();
        return true;
    });
    dialog.onBrowse();
    QCOMPARE(title, QStringLiteral("Select export folder"));
    QCOMPARE(startedAt, dir.path());
    QVERIFY(foldersOnly);
    QCOMPARE(edit->text(), QDir::toNativeSeparators(picked));

    // Second pass, cancelled this time: the field must keep the folder picked before.
    answerer.act([](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (!files)
            return false;
        files->reject();
        return true;
    });
    dialog.onBrowse();
    QCOMPARE(edit->text(), QDir::toNativeSeparators(picked));
    // The search button opens the same picker.
    answerer.act([](QWidget *modal) {
        auto *files = qobject_cast<QFileDialog *>(modal);
        if (!files)
            return false;
        files->reject();
        return true;
    });
    dialog.findChild<QPushButton *>(QStringLiteral("btnSearch"))->click();
    // Nothing pending means that the click did open a picker, which used up the queued action.
    QCOMPARE(answerer.pending(), 0);
}

// The default export folder is made by the export, so the picker may not find it: it starts
// in the home folder, then where a folder was last picked.
void TestExportCsvDialog::browseStartsInAFolderThatExists()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Forgets earlier picks, which would otherwise decide where the first picker starts.
    mainSettingsStore().remove(QStringLiteral("fileDialogs"));
    ExportCsvDialog dialog;
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("editExportPath"));
    edit->setText(dir.filePath(QStringLiteral("not yet made")));
    QString startedAt;
    // Makes an action for one picker: an empty folder cancels it, any other is picked. The folder
    // is captured by copy, as the parameter is gone when the action runs.
    const auto pick = [&startedAt](const QString &folder) {
        return [&startedAt, folder](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            if (!files)
                return false;
            startedAt = files->directory().absolutePath();
            if (folder.isEmpty()) {
                files->reject();
                return true;
            }
            return ModalAnswerer::fillFileDialog(modal, {folder});
        };
    };
    ModalAnswerer answerer;
    answerer.act(pick(dir.path()));
    dialog.onBrowse();
    QCOMPARE(answerer.pending(), 0);
    // The parent of the missing folder does exist, yet the picker does not fall back to it but to
    // the home folder.
    QCOMPARE(startedAt, QDir::homePath());

    edit->setText(dir.filePath(QStringLiteral("still not made")));
    answerer.act(pick(QString()));
    dialog.onBrowse();
    QCOMPARE(answerer.pending(), 0);
    // The field names a missing folder again, but now the pick made above decides, not the home
    // folder.
    QCOMPARE(startedAt, dir.path());
}

// The class is declared in a .cpp, so the moc output has to be included below for Q_OBJECT to
// link.
MEROVAN_TEST_MAIN(TestExportCsvDialog)
#include "tst_exportcsvdialog.moc"
