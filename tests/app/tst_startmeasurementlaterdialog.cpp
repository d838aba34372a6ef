// The dialog of the delayed start: what it hands on, and what it refuses to hand on.
#include "teststart.h"
#include "modalanswerer.h"
#include "startmeasurementlaterdialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

// Works the dialog through its child widgets, which are found by type and button text, and
// compares them with what parameters() returns. The last test runs the dialog modally and presses
// its buttons through ModalAnswerer.
class TstStartMeasurementLaterDialog : public QObject
{
    Q_OBJECT

private slots:
    void opensWithoutEndAndRepetition();
    void endFollowsTheBox();
    void repetition_data();
    void repetition();
    void refusesWhatCannotBeSent_data();
    void refusesWhatCannotBeSent();
};

namespace {

// Index 0 is the begin and index 1 the end, so the tests depend on the order in which
// findChildren() returns the edits. The dialog owns the widgets, and the pointers are valid only
// while it lives.
struct Edits
{
    QList<QDateEdit *> dates;
    QList<QTimeEdit *> times;
    QCheckBox *useEnd;
};

Edits edits(StartMeasurementLaterDialog &dialog)
{
    return {dialog.findChildren<QDateEdit *>(), dialog.findChildren<QTimeEdit *>(), dialog.findChild<QCheckBox *>()};
}

// Matches the whole button text and returns null when there is no such button. The callers use the
// result directly, so the text must be that of an existing button.
QRadioButton *radio(StartMeasurementLaterDialog &dialog, const QString &text)
{
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>()) {
        if (r->text() == text)
            return r;
    }
    return nullptr;
}

} // namespace

void TstStartMeasurementLaterDialog::opensWithoutEndAndRepetition()
{
    StartMeasurementLaterDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Start measurement later"));
    QCOMPARE(dialog.size(), QSize(500, 320));
    const Edits e = edits(dialog);
    QCOMPARE(e.dates.size(), 2);
    QCOMPARE(e.times.size(), 2);
    QCOMPARE(e.dates.at(0)->date(), QDate::currentDate());
    QCOMPARE(e.dates.at(0)->displayFormat(), QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(e.times.at(0)->displayFormat(), QStringLiteral("HH:mm:ss"));
    QVERIFY(e.dates.at(0)->calendarPopup());
    QVERIFY(!e.useEnd->isChecked());
    QVERIFY(radio(dialog, QStringLiteral("no repetitions"))->isChecked());
    const Vek2Transport::DelayedMeasurementParams params = dialog.parameters();
    QVERIFY(!params.useEnd);
    // The disabled end edits still hold a date and a time, so a null end shows that parameters()
    // goes by the check box and not by the edits.
    QVERIFY(params.end.isNull());
    QCOMPARE(params.repetition, quint8(0));
}

void TstStartMeasurementLaterDialog::endFollowsTheBox()
{
    StartMeasurementLaterDialog dialog;
    const Edits e = edits(dialog);
    QVERIFY(!e.dates.at(1)->isEnabled() && !e.times.at(1)->isEnabled());
    e.useEnd->setChecked(true);
    QVERIFY(e.dates.at(1)->isEnabled() && e.times.at(1)->isEnabled());
    const QDate endDate = QDate::currentDate().addDays(3);
    e.dates.at(1)->setDate(endDate);
    e.times.at(1)->setTime(QTime(9, 10, 11));
    // The date and the time come from two separate edits and must be joined into one moment, here
    // three days from now at 09:10:11.
    QCOMPARE(dialog.parameters().end, QDateTime(endDate, QTime(9, 10, 11)));
    QVERIFY(dialog.parameters().useEnd);

    // Unchecked again: the edits keep their values, but no end is sent.
    e.useEnd->setChecked(false);
    QVERIFY(!e.dates.at(1)->isEnabled() && !e.times.at(1)->isEnabled());
    QCOMPARE(e.dates.at(1)->date(), endDate);
    QVERIFY(!dialog.parameters().useEnd);
    QVERIFY(dialog.parameters().end.isNull());
}

void TstStartMeasurementLaterDialog::repetition_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("value");
    QTest::newRow("none") << "no repetitions" << 0;
    QTest::newRow("daily") << "daily" << 1;
    QTest::newRow("weekly") << "weekly" << 2;
}

void TstStartMeasurementLaterDialog::repetition()
{
    QFETCH(QString, button);
    QFETCH(int, value);
    StartMeasurementLaterDialog dialog;
    radio(dialog, button)->setChecked(true);
    QCOMPARE(int(dialog.parameters().repetition), value);
    // Counts over all radio buttons, because the choice must be exclusive: picking "daily" has to
    // clear the "no repetitions" that is checked at the start.
    int checked = 0;
    for (QRadioButton *r : dialog.findChildren<QRadioButton *>())
        checked += r->isChecked() ? 1 : 0;
    QCOMPARE(checked, 1);
}

void TstStartMeasurementLaterDialog::refusesWhatCannotBeSent_data()
{
    QTest::addColumn<int>("beginDays"); // from today, at 12:00
    QTest::addColumn<bool>("useEnd");
    QTest::addColumn<int>("endDays");   // from today, at 12:00
    QTest::addColumn<QString>("notice"); // empty: accepted

    // The begin lies at least a day away from today in each row. With a begin today at 12:00 the
    // result would depend on the time of day at which the test runs.
    QTest::newRow("begin yesterday") << -1 << false << 0 << "The begin of the measurement must lie in the future.";
    QTest::newRow("end before begin") << 2 << true << 1 << "The end of the measurement must lie after its begin.";
    // Both moments are the same, two days ahead at 12:00, and this is refused: the end must be
    // strictly later than the begin.
    QTest::newRow("end at begin") << 2 << true << 2 << "The end of the measurement must lie after its begin.";
    // The unchecked end is today, a day before the begin, and the row is still accepted, so an end
    // that is not used is not compared.
    QTest::newRow("begin tomorrow") << 1 << false << 0 << "";
    QTest::newRow("begin tomorrow, end later") << 1 << true << 2 << "";
}

void TstStartMeasurementLaterDialog::refusesWhatCannotBeSent()
{
    QFETCH(int, beginDays);
    QFETCH(bool, useEnd);
    QFETCH(int, endDays);
    QFETCH(QString, notice);
    StartMeasurementLaterDialog dialog;
    const Edits e = edits(dialog);
    e.dates.at(0)->setDate(QDate::currentDate().addDays(beginDays));
    e.times.at(0)->setTime(QTime(12, 0, 0));
    e.useEnd->setChecked(useEnd);
    e.dates.at(1)->setDate(QDate::currentDate().addDays(endDays));
    e.times.at(1)->setTime(QTime(12, 0, 0));

    ModalAnswerer answerer;
    QPushButton *ok = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    }
    QVERIFY(ok);
    QCOMPARE(ok->minimumWidth(), 100);
    // exec() returns only when the dialog is closed, so the button presses have to be arranged
    // before it is called.
    answerer.act([ok](QWidget *modal) {
        if (!qobject_cast<StartMeasurementLaterDialog *>(modal))
            return false;
        // Pressed once the event loop is back, so that the notice it may open is answered.
        QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
        return true;
    });
    if (!notice.isEmpty()) {
        // Refused: the notice, and the dialog is still open for a correction.
        answerer.answer(QStringLiteral("OK"));
        answerer.act([](QWidget *modal) {
            return qobject_cast<StartMeasurementLaterDialog *>(modal)
                && ModalAnswerer::pressButton(modal, QStringLiteral("Cancel"));
        });
    }
    const int result = dialog.exec();
    if (notice.isEmpty()) {
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(answerer.seen(), QStringList{"Start measurement later"});
    } else {
        QCOMPARE(result, int(QDialog::Rejected));
        // Three windows in turn: the dialog, the notice with its title and text joined by a line
        // break, and the dialog again, which is then left with Cancel.
        QCOMPARE(answerer.seen(), (QStringList{"Start measurement later", "Start measurement later\n" + notice,
                                               "Start measurement later"}));
    }
}

MEROVAN_TEST_MAIN(TstStartMeasurementLaterDialog)
#include "tst_startmeasurementlaterdialog.moc"
