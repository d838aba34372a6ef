/*
 * Opens real message boxes and progress dialogs through the prompt and progress classes and checks
 * what the user would see and what the caller gets back. The box calls block until a button is
 * pressed, so an answer is queued before the call; it runs while the box is open, and results are
 * compared afterwards. Two tests pass texts containing HTML tags and expect them to be displayed
 * literally.
 */
#include "teststart.h"
#include "modalanswerer.h"
#include "qtprogresssink.h"
#include "qtprompts.h"
#include "shownaswritten.h"

#include <QLabel>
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
    void outsideTextsAreShownAsWritten_data();
    void outsideTextsAreShownAsWritten();
    void progressLabelShowsNamesAsWritten();
};

// "kind" picks the box: 0 question, 1 warning, 2 critical, 3 information. Flags and results travel
// as plain int, so the Prompts types need no metatype registration.
void TestQtPrompts::boxesReturnThePressedButton_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("buttons");
    // Buttons are pressed by their visible caption, hence "OK" in the data next to the constant
    // Prompts::Ok.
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
    // NoButton is not an expected result in any row, so it cannot be mistaken for a real answer.
    Prompts::Button pressed = Prompts::NoButton;
    switch (kind) {
    case 0: pressed = prompts.question(title, text, offered); break;
    case 1: pressed = prompts.warning(title, text, offered); break;
    case 2: pressed = prompts.critical(title, text, offered); break;
    default: pressed = prompts.information(title, text, offered); break;
    }
    QCOMPARE(int(pressed), expected);
    // One entry means that exactly one box opened. It holds title and text joined by a line break,
    // so here it has three lines, as the text contains a break itself.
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
    // QPointer turns null when its object is deleted, so the dialog's end can be checked after the
    // sink has left the inner scope.
    QPointer<QProgressDialog> dialog;
    {
        QtProgressSink sink(&window, QStringLiteral("Loading"), cancellable);
        dialog = sink.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        sink.setRange(0, 10);
        // The value 3 stays below the maximum of 10, because a QProgressDialog by default resets
        // itself on reaching its maximum.
        sink.report(3, QStringLiteral("Reading measurement file..."));
        QCOMPARE(dialog->value(), 3);
        QCOMPARE(dialog->labelText(), QStringLiteral("Reading measurement file..."));
        QCOMPARE(dialog->maximum(), 10);
        QList<QPushButton *> cancel = dialog->findChildren<QPushButton *>();
        // The cancel button is the only push button such a dialog can have, so an empty list means
        // that cancelling is not offered.
        QCOMPARE(!cancel.isEmpty(), cancellable);
        QVERIFY(!sink.wasCanceled());
        // cancel() marks the dialog as cancelled even when it has no button. A sink that does not
        // allow cancelling must still report false, so it cannot just pass on the dialog's state.
        dialog->cancel();
        QCOMPARE(sink.wasCanceled(), cancellable);
    }
    QVERIFY(!dialog); // the dialog goes with the sink
}

// A Qt label guesses by default whether its text is rich text, and tags like these would make it
// choose formatting. The four rows cover all four kinds of box.
void TestQtPrompts::outsideTextsAreShownAsWritten_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    // File and device names, and a peer's message, on the box's first line.
    const QString file = QStringLiteral("Failed to export: /home/u/P/<b>x</b><img src=http://127.0.0.1:9/a>.bin");
    const QString device = QStringLiteral("<b>x</b><img src=http://127.0.0.1:9/a> did not answer");
    QTest::newRow("question") << 0 << device;
    QTest::newRow("warning") << 1 << file;
    QTest::newRow("critical") << 2 << device;
    QTest::newRow("information") << 3 << file;
}

void TestQtPrompts::outsideTextsAreShownAsWritten()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QWidget window;
    window.show();
    QtPrompts prompts(&window);
    ModalAnswerer answerer;
    QString shown;
    bool asWritten = false;
    // The label exists only while the box is open, so its text and format are copied out in this
    // callback and compared after the call returns.
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // This is the object name Qt itself gives to the main text label of a message box.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        shown = label ? label->text() : QString();
        asWritten = label && ShownAsWritten::label(label);
        // The calls below pass no buttons, so the defaults apply. An OK button has the accept role
        // and a Yes button the yes role; the second is tried only if the first was not found.
        return ModalAnswerer::pressRole(modal, QDialogButtonBox::AcceptRole)
               || ModalAnswerer::pressRole(modal, QDialogButtonBox::YesRole);
    });
    switch (kind) {
    case 0: prompts.question(QStringLiteral("Receive parameters"), text); break;
    case 1: prompts.warning(QStringLiteral("Export CSV"), text); break;
    case 2: prompts.critical(QStringLiteral("Receive parameters"), text); break;
    default: prompts.information(QStringLiteral("Export CSV"), text); break;
    }
    // Nothing pending means that the callback did its work, so the values compared next really
    // come from an open box.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(shown, text);
    // text() returns the source string even when a label renders it as rich text, so equal strings
    // alone do not prove that the tags are displayed literally.
    QVERIFY(asWritten);
}

void TestQtPrompts::progressLabelShowsNamesAsWritten()
{
    QWidget window;
    window.show();
    QtProgressSink sink(&window, QStringLiteral("Receive measurement"), false);
    const QString text = QStringLiteral("Receiving <b>Hall</b><img src=http://127.0.0.1:9/a>...");
    sink.report(1, text);
    QList<QLabel *> labels = sink.dialog()->findChildren<QLabel *>();
    // Exactly one label, so the one checked below is certain to be the one that shows the reported
    // text.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), text);
    QVERIFY(ShownAsWritten::label(labels.first()));
}

MEROVAN_TEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
