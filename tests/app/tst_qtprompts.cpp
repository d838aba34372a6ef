#include "teststart.h"
#include "modalanswerer.h"
#include "qtprogresssink.h"
#include "qtprompts.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

class TestQtPrompts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boxesReturnThePressedButton_data();
    void boxesReturnThePressedButton();
    void progressDialogOffersCancelOnlyWhenAllowed_data();
    void progressDialogOffersCancelOnlyWhenAllowed();
};

void TestQtPrompts::boxesReturnThePressedButton_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("expected");
    QTest::newRow("question no") << 0 << int(Prompts::Yes | Prompts::No) << "No" << int(Prompts::No);
    QTest::newRow("question yes") << 0 << int(Prompts::Yes | Prompts::No) << "Yes" << int(Prompts::Yes);
    QTest::newRow("warning cancel") << 1 << int(Prompts::Ok | Prompts::Cancel) << "Cancel" << int(Prompts::Cancel);
    QTest::newRow("critical ok") << 2 << int(Prompts::Ok) << "OK" << int(Prompts::Ok);
    QTest::newRow("information ok") << 3 << int(Prompts::Ok) << "OK" << int(Prompts::Ok);
}

void TestQtPrompts::boxesReturnThePressedButton()
{
    QFETCH(int, kind);
    QFETCH(int, buttons);
    QFETCH(QString, press);
    QFETCH(int, expected);
    QWidget window;
    window.show();
    QtPrompts prompts(&window);
    ModalAnswerer answerer;
    answerer.answer(press);
    const QString title = QStringLiteral("Receive parameters");
    const QString text = QStringLiteral("CMD 0x0102 failed:\nPort is not open");
    const Prompts::Buttons offered(buttons);
    Prompts::Button pressed = Prompts::NoButton;
    switch (kind) {
    case 0: pressed = prompts.question(title, text, offered); break;
    case 1: pressed = prompts.warning(title, text, offered); break;
    case 2: pressed = prompts.critical(title, text, offered); break;
    default: pressed = prompts.information(title, text, offered); break;
    }
    QCOMPARE(int(pressed), expected);
    QCOMPARE(answerer.seen(), QStringList{title + QLatin1Char('\n') + text});
}

void TestQtPrompts::progressDialogOffersCancelOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("cancellable");
    QTest::newRow("cancellable") << true;
    QTest::newRow("not cancellable") << false;
}

void TestQtPrompts::progressDialogOffersCancelOnlyWhenAllowed()
{
    QFETCH(bool, cancellable);
    QWidget window;
    window.show();
    QPointer<QProgressDialog> dialog;
    {
        QtProgressSink sink(&window, QStringLiteral("Loading"), cancellable);
        dialog = sink.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        sink.setRange(0, 10);
        sink.report(3, QStringLiteral("Reading measurement file..."));
        QCOMPARE(dialog->value(), 3);
        QCOMPARE(dialog->labelText(), QStringLiteral("Reading measurement file..."));
        QCOMPARE(dialog->maximum(), 10);
        QList<QPushButton *> cancel = dialog->findChildren<QPushButton *>();
        QCOMPARE(!cancel.isEmpty(), cancellable);
        QVERIFY(!sink.wasCanceled());
        dialog->cancel();
        QCOMPARE(sink.wasCanceled(), cancellable);
    }
    QVERIFY(!dialog); // the dialog goes with the sink
}

MEROVAN_TEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
