#include "modalanswerer.h"
#include "teststart.h"

#include <QInputDialog>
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
};

static QMessageBox *question()
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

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
    QCOMPARE(question()->exec(), result);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Title\nText?")});
    QCOMPARE(answerer.pending(), 0);
}

void TestModalAnswerer::boxesInOrder()
{
    ModalAnswerer answerer;
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    // The second box opens from inside the first one's answer.
    QMessageBox *first = question();
    int second = -1;
    connect(first, &QMessageBox::buttonClicked, this, [&second] {
        second = QMessageBox::information(nullptr, QStringLiteral("Next"), QStringLiteral("Inner"));
    });
    QCOMPARE(first->exec(), int(QMessageBox::Yes));
    QCOMPARE(second, int(QMessageBox::Ok));
    QCOMPARE(answerer.seen(), (QStringList{QStringLiteral("Title\nText?"), QStringLiteral("Next\nInner")}));
}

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
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &progress);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Cancel"));
    QSignalSpy looked(&answerer, &ModalAnswerer::looked);
    QTRY_VERIFY(looked.size() >= 3);
    QVERIFY(!progress.wasCanceled());
    QCOMPARE(answerer.pending(), 1);

    QMessageBox *box = question();
    box->open();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Title\nText?")});
    QVERIFY(!progress.wasCanceled());
}

MEROVAN_TEST_MAIN(TestModalAnswerer)
#include "tst_modalanswerer.moc"
