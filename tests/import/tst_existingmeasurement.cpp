// The lookup of a measurement's header snapshots in a channel folder and the overwrite question.
#include "existingmeasurement.h"
#include "gsmreaddatabuilder.h"
#include "modalanswerer.h"
#include "overwritequestion.h"
#include "teststart.h"

#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <functional>

// The data tables carry this enum in their columns, and QTest needs its meta type to store a value
// in addColumn and read it back in QFETCH.
Q_DECLARE_METATYPE(ExistingFileDecision)

namespace {

// Reference measurement for the lookup tests: place 4711, channel 3, started on 5 March 2024 at
// 14:07:09. It is returned by value, so a test can alter its own copy while a fresh call still
// gives the unchanged header to compare with.
GsmReadDataBuilder measurement()
{
    GsmReadDataBuilder header;
    header.place(4711, QStringLiteral("hall 2")).channel(3, QStringLiteral("Temperature"));
    header.deviceDateTime(2024, 3, 5, 14, 7, 9);
    return header;
}

} // namespace

class TestExistingMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lookupFindsSnapshotsByHeaderOnly();
    void lookupOfMissingOrEmptyFolder();
    void headersDifferingInOneFieldAreOtherMeasurements_data();
    void headersDifferingInOneFieldAreOtherMeasurements();

    void question_data();
    void question();
    void rememberedAllAnswersAskNothing_data();
    void rememberedAllAnswersAskNothing();
};

void TestExistingMeasurement::initTestCase()
{
    // question() expects the recorded text to begin with this name, so it has to be set before the
    // first test runs.
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

// Fills one folder with files whose names and contents disagree, then expects just two hits.
// DeviceParams_20240305.vek carries the matching header and is still left out, as is
// d-snapshot.txt with its other extension. The file named after the measurement's start time fails
// on its channel, 4 instead of 3.
void TestExistingMeasurement::lookupFindsSnapshotsByHeaderOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const GsmReadDataBuilder header = measurement();
    QVERIFY(header.writeDeviceParams(dir.path()));
    QVERIFY(header.writeVek(dir.filePath(QStringLiteral("DeviceParams_20240305.vek"))));
    // The upper-case extension has to count as a match, and the 40 bytes passed along with the
    // header must not prevent it.
    QVERIFY(header.writeVek(dir.filePath(QStringLiteral("b-mailed.VEK")), QByteArray(40, '\x01')));
    QVERIFY(header.writeVek(dir.filePath(QStringLiteral("a-copy.vek"))));
    // The measurement's stamp in its name, but another channel in its header.
    GsmReadDataBuilder other = measurement();
    other.channel(4, QStringLiteral("Temperature"));
    QVERIFY(other.writeVek(dir.filePath(QStringLiteral("Data - 05-03-2024_14-07-09.vek"))));
    // Too short for a header.
    QVERIFY(GsmReadDataBuilder::writeFile(dir.filePath(QStringLiteral("c-short.vek")), header.bytes().left(2385)));
    QVERIFY(header.writeVek(dir.filePath(QStringLiteral("d-snapshot.txt"))));

    // Has to be registered before the lookup that triggers the warning. QTest also fails the test
    // if the message never arrives, so this proves that the short file was examined and rejected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^File is too small to contain a valid header \\(2385\\) file ")));
    const QStringList found = findImportedMeasurementVekFiles(dir.path(), header.build());
    // The list is compared in order: a-copy.vek comes first although b-mailed.VEK was written
    // before it.
    QCOMPARE(found, (QStringList{dir.filePath(QStringLiteral("a-copy.vek")), dir.filePath(QStringLiteral("b-mailed.VEK"))}));
}

void TestExistingMeasurement::lookupOfMissingOrEmptyFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder that does not exist, one without files and a null path all have to give an empty
    // list.
    QVERIFY(findImportedMeasurementVekFiles(dir.filePath(QStringLiteral("missing")), measurement().build()).isEmpty());
    QVERIFY(findImportedMeasurementVekFiles(dir.path(), measurement().build()).isEmpty());
    QVERIFY(findImportedMeasurementVekFiles(QString(), measurement().build()).isEmpty());
}

void TestExistingMeasurement::headersDifferingInOneFieldAreOtherMeasurements_data()
{
    // Each row holds an edit to be applied to a copy of the reference header, and whether the
    // result still counts as the same measurement.
    QTest::addColumn<std::function<void(GsmReadDataBuilder &)>>("change");
    QTest::addColumn<bool>("same");
    using Change = std::function<void(GsmReadDataBuilder &)>;
    QTest::newRow("identical") << Change([](GsmReadDataBuilder &) {}) << true;
    // Only the texts change here, so place and channel names must not take part in the comparison.
    QTest::newRow("other names, same numbers")
        << Change([](GsmReadDataBuilder &h) { h.place(4711, QStringLiteral("renamed")).channel(3, QStringLiteral("x")); })
        << true;
    QTest::newRow("data after the header") << Change([](GsmReadDataBuilder &h) { h.byteAt(2000, 7); }) << true;
    QTest::newRow("place number") << Change([](GsmReadDataBuilder &h) { h.place(4712, QStringLiteral("hall 2")); })
                                  << false;
    // The channel name stays the same, so the number alone has to tell the two apart.
    QTest::newRow("channel code") << Change([](GsmReadDataBuilder &h) { h.channel(2, QStringLiteral("Temperature")); })
                                  << false;
    QTest::newRow("start second") << Change([](GsmReadDataBuilder &h) { h.deviceDateTime(2024, 3, 5, 14, 7, 10); })
                                  << false;
    QTest::newRow("start year") << Change([](GsmReadDataBuilder &h) { h.deviceDateTime(2025, 3, 5, 14, 7, 9); })
                                << false;
    // The weekday is no part of the stamp.
    QTest::newRow("weekday") << Change([](GsmReadDataBuilder &h) { h.byteAt(92, 6); }) << true;
}

// Checks the direct comparison and the folder lookup against the same expectation, so the two
// cannot drift apart. For "start second", 14:07:10 against 14:07:09 gives false and no file found;
// for "weekday" it gives true and one file.
void TestExistingMeasurement::headersDifferingInOneFieldAreOtherMeasurements()
{
    QFETCH(std::function<void(GsmReadDataBuilder &)>, change);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    GsmReadDataBuilder snapshot = measurement();
    change(snapshot);
    QVERIFY(snapshot.writeVek(dir.filePath(QStringLiteral("snapshot.vek"))));
    QCOMPARE(isSameMeasurement(snapshot.build(), measurement().build()), same);
    QCOMPARE(findImportedMeasurementVekFiles(dir.path(), measurement().build()).size(), same ? 1 : 0);
}

void TestExistingMeasurement::question_data()
{
    // Either the text of the button to press, or one of the lower-case words escape, enter and
    // close, which question() handles itself.
    QTest::addColumn<QString>("how");
    QTest::addColumn<ExistingFileDecision>("remembered");
    QTest::addColumn<ExistingFileDecision>("expected");
    const auto none = ExistingFileDecision::NoDecision;
    QTest::newRow("Yes") << "Yes" << none << ExistingFileDecision::Overwrite;
    QTest::newRow("Yes All") << "Yes All" << none << ExistingFileDecision::OverwriteAll;
    QTest::newRow("No") << "No" << none << ExistingFileDecision::Skip;
    QTest::newRow("No All") << "No All" << none << ExistingFileDecision::SkipAll;
    QTest::newRow("Skip") << "Skip" << none << ExistingFileDecision::Skip;
    QTest::newRow("Escape") << "escape" << none << ExistingFileDecision::Skip;
    QTest::newRow("window closed") << "close" << none << ExistingFileDecision::Skip;
    // Return pressed without choosing a button must never overwrite the existing file.
    QTest::newRow("Enter at once") << "enter" << none << ExistingFileDecision::Skip;
    // Single answers are asked again.
    QTest::newRow("after Overwrite") << "Yes All" << ExistingFileDecision::Overwrite << ExistingFileDecision::OverwriteAll;
    QTest::newRow("after Skip") << "Yes" << ExistingFileDecision::Skip << ExistingFileDecision::Overwrite;
}

void TestExistingMeasurement::question()
{
    QFETCH(QString, how);
    QFETCH(ExistingFileDecision, remembered);
    QFETCH(ExistingFileDecision, expected);

    // The answer has to be prepared before the question is asked, because a modal box blocks the
    // call until it is closed.
    ModalAnswerer answerer;
    QStringList buttons;
    if (how == QLatin1String("escape") || how == QLatin1String("enter") || how == QLatin1String("close")) {
        // The button texts are collected before the box is dismissed, while it still exists. They
        // go into the local list by reference, which outlives the blocking call.
        answerer.act([how, &buttons](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            if (how == QLatin1String("close"))
                box->close();
            else
                QTest::keyClick(box, how == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
            return true;
        });
    } else {
        answerer.answer(how);
    }
    QWidget parent;
    const QString bin = QStringLiteral("/data/4711 (hall 2)/Channel 3 (Temperature)/Data - 05-03-2024_14-07-09.bin");
    QCOMPARE(confirmExistingMeasurementOverwrite(&parent, bin, remembered), expected);
    // Nothing pending shows that the prepared answer was used, and the single recorded text below
    // shows that exactly one question appeared.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(),
             QStringList{QStringLiteral("Merovan\nFile\n%1\nalready exists in the project.\nDo you want to overwrite it?")
                             .arg(bin)});
    // The list is filled only in the escape, enter and close rows. Mnemonic ampersands are removed
    // and the texts sorted, since button order in a message box depends on the platform.
    if (!buttons.isEmpty()) {
        buttons.replaceInStrings(QStringLiteral("&"), QString());
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"No", "No All", "Skip", "Yes", "Yes All"}));
    }
}

void TestExistingMeasurement::rememberedAllAnswersAskNothing_data()
{
    QTest::addColumn<ExistingFileDecision>("remembered");
    QTest::newRow("OverwriteAll") << ExistingFileDecision::OverwriteAll;
    QTest::newRow("SkipAll") << ExistingFileDecision::SkipAll;
}

void TestExistingMeasurement::rememberedAllAnswersAskNothing()
{
    QFETCH(ExistingFileDecision, remembered);
    // A box would wait for an answer that never comes; the answerer records any it sees.
    ModalAnswerer answerer;
    // If a box did open, "Yes" would lead to Overwrite, which equals neither remembered value, so
    // the comparison would fail too.
    answerer.answer(QStringLiteral("Yes"));
    // The remembered value has to come back unchanged, and no parent widget is needed for that.
    QCOMPARE(confirmExistingMeasurementOverwrite(nullptr, QStringLiteral("/x/Data - 1.bin"), remembered), remembered);
    QVERIFY(answerer.seen().isEmpty());
}

MEROVAN_TEST_MAIN(TestExistingMeasurement)
#include "tst_existingmeasurement.moc"
