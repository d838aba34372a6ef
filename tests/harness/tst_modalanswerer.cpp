/*
 * Checks that answers queued in a ModalAnswerer reach the dialogs they are meant for while the
 * test itself is blocked in exec() or in a static dialog function. The answers are therefore
 * queued before the answering dialog opens, as no test code after the call runs until it has
 * closed. Afterwards the tests compare the dialog's result, the titles and texts recorded in
 * seen(), and the number of answers still pending. Message boxes, input dialogs and file choosers
 * are covered, and a progress dialog has to be left alone.
 */
#include "modalanswerer.h"
#include "teststart.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>

class TestModalAnswerer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messageBox_data();
    void messageBox();
    void boxesInOrder();
    void inputDialog_data();
    void inputDialog();
    void progressDialogIsPassedOver();
    void fileChoosers_data();
    void fileChoosers();
};

// The box deletes itself when it closes, so callers neither delete it nor use the pointer
// afterwards. Its three buttons have different roles, which lets a role pick exactly one of them.
static QMessageBox *question()
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

// A role of -1 marks the rows that answer by button text; the other rows leave the text empty.
// Cancel is the button with the reject role, as No has a role of its own.
void TestModalAnswerer::messageBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("result");
    QTest::newRow("by text") << "No" << -1 << int(QMessageBox::No);
    QTest::newRow("by text with mnemonic") << "&Yes" << -1 << int(QMessageBox::Yes);
    QTest::newRow("by role") << QString() << int(QDialogButtonBox::RejectRole) << int(QMessageBox::Cancel);
    QTest::newRow("by yes role") << QString() << int(QDialogButtonBox::YesRole) << int(QMessageBox::Yes);
}

void TestModalAnswerer::messageBox()
{
    QFETCH(QString, text);
    QFETCH(int, role);
    QFETCH(int, result);
    ModalAnswerer answerer;
    if (role >= 0)
        answerer.answerRole(QDialogButtonBox::ButtonRole(role));
    else
        answerer.answer(text);
    // For a standard button exec() returns the button's own value, so the result shows which
    // button was pressed.
    QCOMPARE(question()->exec(), result);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Title\nText?")});
    QCOMPARE(answerer.pending(), 0);
}

void TestModalAnswerer::boxesInOrder()
{
    ModalAnswerer answerer;
    // Both answers are queued up front, since the test gets no chance to add the second one while
    // the first box is open.
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    // The second box opens from inside the first one's answer.
    QMessageBox *first = question();
    // Stays at -1 if the click handler does not run, which is not the value of any button.
    int second = -1;
    connect(first, &QMessageBox::buttonClicked, this, [&second] {
        // This call blocks inside the handler, while exec() of the first box has not returned. The
        // second answer must therefore be given from a nested event loop.
        second = QMessageBox::information(nullptr, QStringLiteral("Next"), QStringLiteral("Inner"));
    });
    QCOMPARE(first->exec(), int(QMessageBox::Yes));
    QCOMPARE(second, int(QMessageBox::Ok));
    QCOMPARE(answerer.seen(), (QStringList{QStringLiteral("Title\nText?"), QStringLiteral("Next\nInner")}));
}

// The value is passed as text in all three modes and compared as text, as an integer or as a
// decimal number.
void TestModalAnswerer::inputDialog_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("value");
    QTest::newRow("text") << int(QInputDialog::TextInput) << "typed name";
    QTest::newRow("integer") << int(QInputDialog::IntInput) << "42";
    QTest::newRow("decimal") << int(QInputDialog::DoubleInput) << "2.5";
}

void TestModalAnswerer::inputDialog()
{
    QFETCH(int, mode);
    QFETCH(QString, value);
    ModalAnswerer answerer;
    answerer.fillInput(value);
    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Ask"));
    dialog.setInputMode(QInputDialog::InputMode(mode));
    // 42 and 2.5 lie within these ranges; a value outside would be limited by the input field and
    // come back changed.
    dialog.setIntRange(0, 100);
    dialog.setDoubleRange(0, 10);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    switch (QInputDialog::InputMode(mode)) {
    case QInputDialog::TextInput:
        QCOMPARE(dialog.textValue(), value);
        break;
    case QInputDialog::IntInput:
        QCOMPARE(dialog.intValue(), value.toInt());
        break;
    case QInputDialog::DoubleInput:
        QCOMPARE(dialog.doubleValue(), value.toDouble());
        break;
    }
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Ask")});
}

void TestModalAnswerer::progressDialogIsPassedOver()
{
    // Only a modal progress dialog with a Cancel button is up: an answer "Cancel" waits for a box.
    QProgressDialog progress(QStringLiteral("Working"), QStringLiteral("Cancel"), 0, 10);
    // Application modality makes the progress dialog the active modal widget, the place where an
    // answerer would find a box to answer.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &progress);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Cancel"));
    QSignalSpy looked(&answerer, &ModalAnswerer::looked);
    // Three looks while the progress dialog is up show that the answerer had its chance and passed
    // it over; checking at once would prove nothing.
    QTRY_VERIFY(looked.size() >= 3);
    QVERIFY(!progress.wasCanceled());
    QCOMPARE(answerer.pending(), 1);

    QMessageBox *box = question();
    // open() returns at once, unlike exec(), so the test can go on and wait for the answer. The
    // box has a Cancel button too, and the waiting answer has to go to it.
    box->open();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Title\nText?")});
    QVERIFY(!progress.wasCanceled());
}

void TestModalAnswerer::fileChoosers_data()
{
    // The kind selects both the way the answer is queued and the dialog function called. The extra
    // answers are for questions that the chooser itself asks, such as whether to replace an
    // existing file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("extraAnswers");
    QTest::addColumn<QStringList>("expected");
    // Paths below the temporary folder; "-" stands for a cancelled chooser.
    QTest::newRow("several files of two folders")
        << "files" << QStringList{"a/one.vek", "b/two.vek"} << QStringList() << QStringList{"a/one.vek", "b/two.vek"};
    QTest::newRow("one file of several") << "files" << QStringList{"b/two.vek"} << QStringList() << QStringList{"b/two.vek"};
    QTest::newRow("file to open") << "open" << QStringList{"a/one.vek"} << QStringList() << QStringList{"a/one.vek"};
    QTest::newRow("new file to save") << "save" << QStringList{"a/new.csv"} << QStringList() << QStringList{"a/new.csv"};
    QTest::newRow("existing file to save, replaced")
        << "save" << QStringList{"a/one.vek"} << QStringList{"Yes"} << QStringList{"a/one.vek"};
    QTest::newRow("folder") << "folder" << QStringList{"b"} << QStringList() << QStringList{"b"};
    QTest::newRow("files cancelled") << "files" << QStringList{"-"} << QStringList() << QStringList();
    QTest::newRow("folder cancelled") << "folder" << QStringList{"-"} << QStringList() << QStringList();
}

void TestModalAnswerer::fileChoosers()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, given);
    QFETCH(QStringList, extraAnswers);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The files to be opened must exist, even if empty. a/new.csv is not created, so saving under
    // that name raises no question, while saving as a/one.vek does.
    for (const char *name : {"a/one.vek", "b/two.vek"}) {
        QVERIFY(QDir().mkpath(QFileInfo(dir.filePath(QString::fromLatin1(name))).absolutePath()));
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto below = [&dir](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths << dir.filePath(name);
        return paths;
    };

    ModalAnswerer answerer;
    if (given == QStringList{QStringLiteral("-")})
        answerer.cancelChooser();
    else if (kind == QLatin1String("files"))
        answerer.chooseFiles(below(given));
    else if (kind == QLatin1String("folder"))
        answerer.chooseFolder(below(given).first());
    else
        answerer.chooseFile(below(given).first());
    // Queued after the chooser's own answer, because the question about replacing a file appears
    // only once a name has been accepted.
    answerer.answerAll(extraAnswers);

    const QString title = QStringLiteral("Choose");
    QStringList chosen;
    if (kind == QLatin1String("files")) {
        // No start folder is passed, and one row takes files from two folders, so the choice
        // cannot depend on which folder the dialog happens to show.
        chosen = QFileDialog::getOpenFileNames(nullptr, title, QString(), QStringLiteral("VEK Files (*.vek);;All Files (*)"));
    } else if (kind == QLatin1String("open")) {
        chosen << QFileDialog::getOpenFileName(nullptr, title, dir.path(), QStringLiteral("All Files (*)"));
    } else if (kind == QLatin1String("save")) {
        chosen << QFileDialog::getSaveFileName(nullptr, title, dir.path(), QStringLiteral("All Files (*)"));
    } else {
        chosen << QFileDialog::getExistingDirectory(nullptr, title, QString(), QFileDialog::ShowDirsOnly);
    }
    // A cancelled chooser for a single path returns an empty string, while the one for several
    // files returns an empty list. Dropping empty strings lets both compare equal to an empty
    // expectation.
    chosen.removeAll(QString());
    QCOMPARE(chosen, below(expected));
    QCOMPARE(answerer.pending(), 0);
    // Only the first entry is compared, as the replace question can add another. value(0) gives an
    // empty string if nothing was seen, so the check fails without an out-of-range access.
    QCOMPARE(answerer.seen().value(0), title);
}

MEROVAN_TEST_MAIN(TestModalAnswerer)
#include "tst_modalanswerer.moc"
