/*
 * Checks that message boxes, progress dialogs and tool tips show a text exactly as written, even
 * when it looks like markup. Each widget test passes a markup sample through PlainText and lets
 * ShownAsWritten judge the label that results. The static box blocks until it is answered, so a
 * ModalAnswerer is armed before the call and inspects the label from inside its callback. The tool
 * tip test works on strings alone and compares what a reader would see.
 */
#include "teststart.h"
#include "modalanswerer.h"
#include "plaintext.h"
#include "shownaswritten.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>

class TestPlainText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void boxShowsEveryTextAsWritten();
    void staticBoxesAnswerAndShowAsWritten();
    void progressLabelAsWritten();
    void toolTipReadsAsWritten_data();
    void toolTipReadsAsWritten();
};

namespace {
const QString kMarkup = QStringLiteral("<b>x</b><img src=http://127.0.0.1:9/a>");
}

void TestPlainText::boxShowsEveryTextAsWritten()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Import"), kMarkup, QMessageBox::Ok);
    box.setInformativeText(kMarkup + QStringLiteral(" could not be read"));
    PlainText::apply(box);
    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    int texts = 0;
    for (const QLabel *label : labels) {
        if (!label->text().contains(kMarkup))
            continue;
        ++texts;
        QVERIFY2(ShownAsWritten::label(label), qPrintable(label->objectName()));
    }
    // The main text and the informative text make two. Without this count the loop would also pass
    // when no label held the sample.
    QCOMPARE(texts, 2);
}

void TestPlainText::staticBoxesAnswerAndShowAsWritten()
{
    QWidget window;
    window.show();
    ModalAnswerer answerer;
    bool asWritten = false;
    answerer.act([&asWritten](QWidget *modal) {
        const auto *label = modal->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return false;
        asWritten = ShownAsWritten::label(label);
        return ModalAnswerer::pressButton(modal, QStringLiteral("No"));
    });
    QCOMPARE(PlainText::question(&window, QStringLiteral("Copy into map"), kMarkup), QMessageBox::No);
    QVERIFY(asWritten);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Copy into map\n") + kMarkup});
}

void TestPlainText::progressLabelAsWritten()
{
    QProgressDialog dialog;
    // Applied before the label text is set, so the setting has to hold for texts that arrive
    // later.
    PlainText::apply(dialog);
    dialog.setLabelText(QStringLiteral("Loading: ") + kMarkup);
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QVERIFY(ShownAsWritten::label(labels.first()));
}

void TestPlainText::toolTipReadsAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("markup") << kMarkup << false;
    // Qt's guess at rich text looks mainly for a tag before the first line break, so this text can
    // stay unchanged.
    QTest::newRow("markup on a later line") << QStringLiteral("a\n<b>x</b> & <i>") << true;
    QTest::newRow("escaped entity") << QStringLiteral("&lt;b&gt; & more") << false;
    QTest::newRow("plain path") << QStringLiteral("/home/u/P/Hall 2/a.zul") << true;
    QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry") << true;
    QTest::newRow("empty") << QString() << true;
}

void TestPlainText::toolTipReadsAsWritten()
{
    QFETCH(QString, text);
    QFETCH(bool, unchanged);
    const QString tip = PlainText::toolTip(text);
    QCOMPARE(ShownAsWritten::toolTipReads(tip), text);
    QCOMPARE(tip == text, unchanged);
}

MEROVAN_TEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
