// "Import *.Vek file" from the main window: the chosen files classified, filed into the checked
// project, the marker while it runs, the report and the boxes at its end, and the tree and plot
// showing the last imported measurement.
#include "teststart.h"
#include "applogger.h"
#include "capturedlog.h"
#include "gsmreaddatabuilder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "modalanswerer.h"
#include "plotview.h"
#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Contents of the summary box, copied while it is open, since the box is closed by the time the
// action returns. Button texts are kept without their mnemonic ampersand and sorted, so they can
// be compared with a fixed list.
struct Box
{
    QString title;
    QString text;
    QString informative;
    QStringList buttons;
};

// Takes the place of the desktop's handler for file URLs, so that pressing "Open report" leaves a
// URL to compare instead of starting a program. QDesktopServices calls open() by its name, so it
// has to remain a slot.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Place 4711 "hall 2", channel 3 "Temperature" unless changed; the start as given.
GsmReadDataBuilder header(const QDateTime &start, quint32 channel = 3, const QString &place = QStringLiteral("hall 2"))
{
    // The start is written field by field into the device date and time. A channel other than 3
    // gets the name "Humidity", which also changes the channel folder the file is filed into.
    GsmReadDataBuilder h;
    h.place(4711, place).channel(channel, channel == 3 ? QStringLiteral("Temperature") : QStringLiteral("Humidity"));
    h.deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                     start.time().minute(), start.time().second());
    return h;
}

// Measurement data that can be decoded and plotted. The end lies as many seconds after the start
// as there are samples, so 5 samples from 14:07:09 end at 14:07:14. Streams of different sample
// counts differ, which lets a test tell an old read-out from a new one.
QByteArray stream(const QDateTime &start, int samples)
{
    MeasurementStreamBuilder builder;
    builder.start(start).ramp(samples, 1384, 13).end(start.addSecs(samples));
    return builder.data();
}

// A file that cannot be opened gives a text, not an empty array, so it is not mistaken for an
// empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Paths relative to the folder, with forward slashes. Hidden files are listed too, so a leftover
// of that kind would make a comparison with the expected list fail.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The plot's cache files beside the measurements are no part of the import.
        if (!path.endsWith(QLatin1String(".mrvc")))
            files << QDir(folder).relativeFilePath(path);
    }
    // The iterator promises no order. This sort is case-sensitive, so "Data - ..." comes before
    // "full.vek" in the expected lists.
    files.sort();
    return files;
}

// Bare file names; callers put the log directory in front before they open or remove one.
QStringList reports()
{
    return QDir(AppLogger::logDirectory()).entryList({QStringLiteral("vek-import-report-*.txt")}, QDir::Files);
}

// The form in which paths appear in the expected log lines. Nothing inside the text is escaped.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The marker file as it is at this moment. A missing or unparsable file gives an empty object, on
// which value(...).toInt(-1) yields -1 and so is distinct from a real count of 0.
QJsonObject marker()
{
    QFile file(operationMarkerPath());
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Day, month, hour, minute and second all differ, so swapped fields would show in the file name,
// and the one-digit ones check the padding: "Data - 05-03-2024_14-07-09.bin".
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 7, 9));
// Folder of the default header below the project: number and name of the place, then number and
// name of the channel.
const QString kChannel = QStringLiteral("4711 (hall 2)/Channel 3 (Temperature)");

} // namespace

// Each test opens its own window on a project freshly set up by init(), writes its source files
// into the inbox folder and triggers the import action. The action runs its dialogs modally, so
// answers are queued before the trigger, and results are read from the recorded box, the files on
// disk and the window's state.
class TstMainWindowImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nothingChosenOrNoProject_data();
    void nothingChosenOrNoProject();
    void everyKindOfFileInOneRun();
    void stampAndFoldersBelowTheRealProjectFolder();
    void fileNameWithPercentSignsInTheLabel();
    void secondImport_data();
    void secondImport();
    void allAnswersAskOncePerRun_data();
    void allAnswersAskOncePerRun();
    void otherSnapshotReplacedAndTakenNameNumbered();
    void cancelDuringTheThirdOfFiveFiles();
    void lastImportedChannelAndFileAreShown();
    void chooserStartsInTheProjectThenTheLastFolder();

private:
    // The result can be null, so the tests check it with QVERIFY before using it.
    std::unique_ptr<MainWindow> makeLoadedWindow() { return MainWindowFixture::openWindow(); }
    QString inbox(const QString &name, const GsmReadDataBuilder &h, const QByteArray &payload);
    QString inboxRaw(const QString &name, const QByteArray &bytes);
    // Chooses the files, answers the given questions, then records the summary box and presses
    // summaryButton on it; runs the action.
    Box runImport(MainWindow &window, const QStringList &files, const QStringList &answers = {},
                  const QString &summaryButton = QStringLiteral("OK"), ModalAnswerer *seen = nullptr);

    MainWindowFixture m_fixture;
    // Path of the project folder with its real capitals, set anew by init() for each test.
    QString m_project;
};

void TstMainWindowImport::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowImport::init()
{
    // Capitals in the project folder: files must go below it, never below its lower-cased key.
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
    // Reports lie in the log directory, and one left by an earlier test would upset the checks
    // that expect none or exactly one.
    for (const QString &name : reports())
        QFile::remove(QDir(AppLogger::logDirectory()).filePath(name));
    // The sources lie beside the project folder, not in it, so filesBelow(m_project) lists just
    // what the import wrote.
    QVERIFY(QDir().mkpath(m_fixture.path(QStringLiteral("inbox"))));
}

void TstMainWindowImport::cleanup()
{
    // A failed check leaves a test at once, before its own unset call, and the handler would then
    // stay registered for the next tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_fixture.tearDown();
}

// Writes a file made of the header and the payload and returns its path, or an empty string if
// writing failed.
QString TstMainWindowImport::inbox(const QString &name, const GsmReadDataBuilder &h, const QByteArray &payload)
{
    const QString path = m_fixture.path(QStringLiteral("inbox/") + name);
    return h.writeVek(path, payload) ? path : QString();
}

// Writes the bytes exactly as given, for files that are empty, too short or of another format.
QString TstMainWindowImport::inboxRaw(const QString &name, const QByteArray &bytes)
{
    const QString path = m_fixture.path(QStringLiteral("inbox/") + name);
    return GsmReadDataBuilder::writeFile(path, bytes) ? path : QString();
}

// The dialogs are queued in the order they appear: chooser, questions, summary. trigger() returns
// once the import and its boxes are done, so the box is filled by then. A caller that wants to
// check the dialogs themselves passes its own answerer as seen; otherwise a local one is used.
Box TstMainWindowImport::runImport(MainWindow &window, const QStringList &files, const QStringList &answers,
                                   const QString &summaryButton, ModalAnswerer *seen)
{
    ModalAnswerer own;
    ModalAnswerer &answerer = seen ? *seen : own;
    answerer.chooseFiles(files);
    answerer.answerAll(answers);
    Box box;
    // The progress dialog is modal as well, so anything that is not a message box is turned down
    // with false. The texts are read before the button is pressed, because the press closes the
    // box.
    answerer.act([&box, summaryButton](QWidget *modal) {
        auto *message = qobject_cast<QMessageBox *>(modal);
        if (!message)
            return false;
        box.title = message->windowTitle();
        box.text = message->text();
        box.informative = message->informativeText();
        for (QAbstractButton *button : message->buttons())
            box.buttons << button->text().remove(QLatin1Char('&'));
        // The order of buttons in a message box depends on the platform's style.
        box.buttons.sort();
        return ModalAnswerer::pressButton(modal, summaryButton);
    });
    window.findChild<QAction *>(QStringLiteral("actionImport_Vek_file"))->trigger();
    // QVERIFY and QCOMPARE return without a value and cannot be used in a function that returns a
    // Box, so dialogs that never came are reported by a warning.
    if (answerer.pending() != 0)
        qWarning("Not every expected dialog was seen");
    return box;
}

// The boxes column holds what must follow the chooser, as title and text joined by a line break.
void TstMainWindowImport::nothingChosenOrNoProject_data()
{
    QTest::addColumn<bool>("choose");
    QTest::addColumn<bool>("project");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("chooser cancelled") << false << true << QStringList();
    QTest::newRow("no checked project")
        << true << false << QStringList{"No Project Selected\nPlease select a project in the project tree."};
}

// Both ways of ending early must leave nothing behind: no marker, no file in the project, no
// report and a free operation gate.
void TstMainWindowImport::nothingChosenOrNoProject()
{
    QFETCH(bool, choose);
    QFETCH(bool, project);
    QFETCH(QStringList, boxes);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // The list always has a checked project once loaded; the manager forgets it here.
    if (!project)
        window->projectTreeManager()->clearSelectionState();
    // Confirms the starting condition of the row, so that the case without a project cannot pass
    // with one still checked.
    QCOMPARE(window->checkedProjectKey().isEmpty(), !project);
    const QString vek = inbox(QStringLiteral("m.vek"), header(kStart), stream(kStart, 5));

    ModalAnswerer answerer;
    if (choose) {
        answerer.chooseFiles({vek});
        // Closes the "No Project Selected" box. The project is checked after the files are chosen,
        // so the chooser is seen in this case too.
        answerer.answer(QStringLiteral("OK"));
        // Besides keeping the warning out of the output, this makes the test fail if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "VEK import canceled: no checked project");
    } else {
        answerer.cancelChooser();
    }
    window->findChild<QAction *>(QStringLiteral("actionImport_Vek_file"))->trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Open VEK Files")} + boxes);
    QVERIFY(!QFile::exists(operationMarkerPath()));
    QVERIFY(filesBelow(m_project).isEmpty());
    QVERIFY(reports().isEmpty());
    QVERIFY(!window->operationGate()->isBusy());
}

// One run with six files, of which the last two can be imported. The other four are each turned
// down for a different reason, and none of them may stop the run.
void TstMainWindowImport::everyKindOfFileInOneRun()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QDateTime second = kStart.addDays(1);
    const QByteArray payload = stream(second, 400);
    // The order matters, as later checks use the index. 0 has no bytes, 1 is too short for any
    // header, 2 begins with the legacy bytes 14 02, 3 has a current header cut off after 102
    // bytes, 4 is a whole header without data, and 5 has both.
    const QStringList files{
        inboxRaw(QStringLiteral("empty.vek"), QByteArray()),
        inboxRaw(QStringLiteral("one byte.vek"), QByteArray(1, '\xFF')),
        inboxRaw(QStringLiteral("legacy.vek"), QByteArray("\x14\x02", 2) + QByteArray(3000, '\0')),
        inboxRaw(QStringLiteral("short.vek"), header(kStart).bytes().left(102)),
        inbox(QStringLiteral("header only.vek"), header(kStart), QByteArray()),
        inbox(QStringLiteral("full.vek"), header(second), payload),
    };
    CapturedLog log("merovan.file");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("VEK import skipped empty file ") + quoted(files[0])));
    // Two bytes are printed even though the file has one; the absent second byte appears as 00,
    // and the size tells the difference.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("VEK import skipped unsupported format file %1 bytes \"FF 00\" size 1").arg(quoted(files[1]))));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("VEK import skipped legacy format file %1 bytes \"14 02\"").arg(quoted(files[2]))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^File is too small to contain a valid header \\(102\\) file ")));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("VEK import header failed ") + quoted(files[3])));
    // The report's name and the elapsed time vary from run to run, so this line is matched by a
    // pattern while the counts stay exact.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^VEK import finished with warnings imported 2 updated 0 skippedUnsupported 1 skippedLegacy 1 skippedEmpty 1 "
        "errors 1 canceled false report \".*vek-import-report-.*\\.txt\" elapsedMs \\d+$")));
    UrlRecorder opened;
    // Must be in place before the import runs, because "Open report" is pressed while the action
    // is still running.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");

    const Box box = runImport(*window, files, {}, QStringLiteral("Open report"));

    QCOMPARE(box.title, QStringLiteral("Import finished with warnings"));
    QCOMPARE(box.text, QStringLiteral("Imported: 2\nUpdated existing: 0\nSkipped unsupported: 1\n"
                                      "Legacy format not imported: 1\nEmpty files: 1\nErrors: 1"));
    QCOMPARE(box.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Open report")}));
    // Exactly one report, whose name is then used to build the path expected in the box and in the
    // opened URL.
    QCOMPARE(reports().size(), 1);
    const QString report = QDir(AppLogger::logDirectory()).filePath(reports().first());
    QCOMPARE(box.informative, QStringLiteral("Full import report saved to:\n%1\n\n%2")
                                  .arg(QDir::toNativeSeparators(report), logFileMessage()));
    // The recorder is a local object, so the handler is taken back while it still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(report)});

    const QStringList lines = QString::fromUtf8(readAll(report)).split(QLatin1Char('\n'));
    // Indexes 3 to 9 of the report hold the six counts and the canceled flag. The lines before
    // them are not compared.
    QCOMPARE(lines.mid(3, 7), (QStringList{"Imported: 2", "Updated existing: 0", "Skipped unsupported: 1",
                                           "Legacy format not imported: 1", "Empty files: 1", "Errors: 1",
                                           "Canceled: no"}));
    // One line for each file that was not imported, in the order of choice: kind, path and reason,
    // separated by tabs. The imported files 4 and 5 have no line here.
    QCOMPARE(lines.mid(13, 4),
             (QStringList{"Empty file\t" + files[0] + "\tEmpty VEK file.",
                          "Unsupported VEK format\t" + files[1] + "\tVEK file is too small to contain a valid header.",
                          "Legacy VEK format\t" + files[2] + "\tLegacy VEK measurement format detected (first bytes: 14 02).",
                          "Header read failed\t" + files[3]
                              + "\tCurrent VEK signature was detected, but the measurement header could not be loaded."}));
    // 13 lines up to the entries, 4 entries, and the empty string that split() gives after the
    // final line break: 18 in all.
    QCOMPARE(lines.size(), 13 + 4 + 1);

    // The header-only file gives an empty measurement; the full one its data from byte 2386 on.
    const QString channel = m_project + QLatin1Char('/') + kChannel;
    QCOMPARE(filesBelow(m_project),
             (QStringList{kChannel + "/Data - 05-03-2024_14-07-09.bin", kChannel + "/Data - 06-03-2024_14-07-09.bin",
                          kChannel + "/full.vek", kChannel + "/header only.vek"}));
    QCOMPARE(QFileInfo(channel + "/Data - 05-03-2024_14-07-09.bin").size(), 0);
    // Compared with == inside QVERIFY, so a failure does not print the binary data. The .bin holds
    // the payload without the header, while the .vek beside it is a copy of the whole source file.
    QVERIFY(readAll(channel + "/Data - 06-03-2024_14-07-09.bin") == payload);
    QVERIFY(readAll(channel + "/full.vek") == readAll(files[5]));

    const QString fullBin = channel + "/Data - 06-03-2024_14-07-09.bin";
    // An imported file logs three lines: its start, the copy of the .vek and the copy of its data.
    // For the header-only file the copies are 2386 and 0 bytes, for the full one 2386 plus the
    // payload and the payload alone.
    const QStringList expectedLog{
        QStringLiteral("VEK import selected files QList(%1)").arg(
            [&files] { QStringList q; for (const QString &f : files) q << quoted(f); return q.join(", "); }()),
        "VEK import file " + quoted(files[4]),
        QStringLiteral("VEK file copied source %1 target %2 bytes 2386").arg(quoted(files[4]), quoted(channel + "/header only.vek")),
        QStringLiteral("VEK measurement data copied to new BIN source %1 target %2 bytes 0")
            .arg(quoted(files[4]), quoted(channel + "/Data - 05-03-2024_14-07-09.bin")),
        "VEK import file " + quoted(files[5]),
        QStringLiteral("VEK file copied source %1 target %2 bytes %3").arg(quoted(files[5]), quoted(channel + "/full.vek")).arg(2386 + payload.size()),
        QStringLiteral("VEK measurement data copied to new BIN source %1 target %2 bytes %3")
            .arg(quoted(files[5]), quoted(fullBin)).arg(payload.size()),
    };
    const QStringList messages = log.messages();
    // Looks for each line separately, so other messages in the same log category do no harm. On
    // failure the whole log is printed below the missing line.
    for (const QString &line : expectedLog)
        QVERIFY2(messages.contains(line), qPrintable(line + QStringLiteral("\n---\n") + messages.join('\n')));
    // Skipped files are announced too, so all six chosen files have this line.
    QCOMPARE(log.matching(QStringLiteral("VEK import file ")).size(), 6);

    QVERIFY(!QFile::exists(operationMarkerPath()));
    QVERIFY(!window->operationGate()->isBusy());
    // The last imported file is the one shown.
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths(), QStringList{fullBin}, 20000);
}

// The start time comes from raw header bytes in the first file, and a place name with a slash
// comes in the second. Both must end up in proper folders below the project as it is spelled on
// disk.
void TstMainWindowImport::stampAndFoldersBelowTheRealProjectFolder()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // Built without header(), because the date is to come from the bytes set below and not from
    // deviceDateTime().
    GsmReadDataBuilder stamped;
    stamped.place(4711, QStringLiteral("hall 2")).channel(3, QStringLiteral("Temperature"));
    const quint8 stamp[8] = {0x09, 0x07, 0x0E, 0x05, 0x02, 0x03, 0x07, 0xE8};
    // Fills offsets 88 to 95. The file name expected further down, "Data -
    // 05-03-2024_14-07-09.bin", shows that the start was read from them.
    for (int i = 0; i < 8; ++i)
        stamped.byteAt(88 + i, stamp[i]);
    const QString first = inbox(QStringLiteral("first.vek"), stamped, stream(kStart, 20));
    // Another device: a folder of the same place number would be reused whatever its name.
    const QString slashed = inbox(QStringLiteral("slashed.vek"), header(kStart, 3, QStringLiteral("hall/3")).place(4712, QStringLiteral("hall/3")),
                                  stream(kStart, 20));

    ModalAnswerer answerer;
    const Box box = runImport(*window, {first, slashed}, {}, QStringLiteral("OK"), &answerer);
    QCOMPARE(box.title, QStringLiteral("Import finished"));
    QCOMPARE(box.text, QStringLiteral("Successfully imported: 2\nUpdated existing: 0\n\n") + logFileMessage());
    // The slash in "hall/3" becomes an underscore; kept as it is, it would split the place folder
    // into two levels.
    QCOMPARE(filesBelow(m_project),
             (QStringList{kChannel + "/Data - 05-03-2024_14-07-09.bin", kChannel + "/first.vek",
                          "4712 (hall_3)/Channel 3 (Temperature)/Data - 05-03-2024_14-07-09.bin",
                          "4712 (hall_3)/Channel 3 (Temperature)/slashed.vek"}));
    // No lower-case twin of the project folder.
    QCOMPARE(QDir(m_fixture.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("Site North"), QStringLiteral("inbox")}));
    // A run without skipped files, errors or cancellation writes no report.
    QVERIFY(reports().isEmpty());
}

// The file name itself contains %1 and %2. If the label were filled by chained arg() calls, a
// later call would replace the markers in the name, so the name must come out unchanged.
void TstMainWindowImport::fileNameWithPercentSignsInTheLabel()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // Two chunks, so that events run while the file is copied.
    const QString file = inbox(QStringLiteral("%1 %2.vek"), header(kStart), QByteArray(5 * 1024 * 1024, char(0x10)));
    // The payload is one repeated byte and no decodable stream, so showing the imported file
    // brings this warning.
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    QStringList labels;
    QTimer watcher;
    // The import blocks this function, so the label is sampled by a timer that fires whenever the
    // copying lets events run. Each different label is kept once.
    watcher.setInterval(1);
    connect(&watcher, &QTimer::timeout, this, [&labels] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (progress && progress->labelText().contains(QStringLiteral("Copying measurement data"))
            && !labels.contains(progress->labelText()))
            labels << progress->labelText();
    });
    watcher.start();
    const Box box = runImport(*window, {file});
    watcher.stop();
    QCOMPARE(box.title, QStringLiteral("Import finished"));
    // Without this check the loop below would pass even if no label had been seen.
    QVERIFY(!labels.isEmpty());
    for (const QString &label : std::as_const(labels))
        QVERIFY2(label.startsWith(QStringLiteral("Importing: %1 %2.vek\nCopying measurement data... ")), qPrintable(label));
}

void TstMainWindowImport::secondImport_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes") << "Yes";
    QTest::newRow("No") << "No";
}

// Imports a file, replaces it in the inbox by a longer read-out with the same start, and imports
// it again. The start decides the name of the .bin, so the second run meets an existing file and
// has to ask.
void TstMainWindowImport::secondImport()
{
    QFETCH(QString, answer);
    const bool yes = answer == QLatin1String("Yes");
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QString vek = inbox(QStringLiteral("m.vek"), header(kStart), stream(kStart, 30));
    QCOMPARE(runImport(*window, {vek}).title, QStringLiteral("Import finished"));
    const QString bin = m_project + QLatin1Char('/') + kChannel + QStringLiteral("/Data - 05-03-2024_14-07-09.bin");
    // The window loads the imported file after the action has returned. Tree and plot are left to
    // settle before the files beside the measurement are changed.
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths(), QStringList{bin}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);
    // A stale cache entry beside the measurement, and a longer read-out of the same measurement.
    QVERIFY(GsmReadDataBuilder::writeFile(bin + QStringLiteral(".mrvc"), "stale"));
    QVERIFY(header(kStart).writeVek(vek, stream(kStart, 90)));

    ModalAnswerer answerer;
    const Box box = runImport(*window, {vek}, {answer}, QStringLiteral("OK"), &answerer);
    // Entry 0 is the chooser, so entry 1 is the question.
    QCOMPARE(answerer.seen().value(1),
             QStringLiteral("Merovan\nFile\n%1\nalready exists in the project.\nDo you want to overwrite it?").arg(bin));
    QCOMPARE(box.title, QStringLiteral("Import finished"));
    // A file answered with "No" counts neither as imported nor as updated, and it is no warning
    // either: the title stays the same and no report is written.
    QCOMPARE(box.text, QStringLiteral("Successfully imported: 0\nUpdated existing: %1\n\n").arg(yes ? 1 : 0)
                           + logFileMessage());
    QVERIFY(reports().isEmpty());
    // 90 samples are the new read-out, 30 the first one.
    QVERIFY(readAll(bin) == stream(kStart, yes ? 90 : 30));
    // Overwritten: the stale entry was dropped (the rebuild may have written a fresh one).
    QCOMPARE(readAll(bin + QStringLiteral(".mrvc")) == QByteArray("stale"), !yes);
    // The .vek copy follows the same answer as the .bin, so the two keep belonging to the same
    // read-out.
    const QByteArray snapshot = readAll(m_project + QLatin1Char('/') + kChannel + QStringLiteral("/m.vek"));
    QCOMPARE(snapshot == readAll(vek), yes);
    // Overwriting reuses the name m.vek; no numbered second copy may appear.
    QCOMPARE(filesBelow(m_project).filter(QStringLiteral(".vek")), QStringList{kChannel + QStringLiteral("/m.vek")});
    if (yes)
        QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths(), QStringList{bin}, 20000);
}

void TstMainWindowImport::allAnswersAskOncePerRun_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Yes All") << "Yes All";
    QTest::newRow("No All") << "No All";
}

// Three files are imported twice, and the second run gets a single answer that must hold for all
// three conflicts.
void TstMainWindowImport::allAnswersAskOncePerRun()
{
    QFETCH(QString, answer);
    const bool yes = answer == QLatin1String("Yes All");
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        // One hour apart, so the files get three different .bin names: 14-07-09, 15-07-09 and
        // 16-07-09.
        const QDateTime start = kStart.addSecs(3600 * i);
        files << inbox(QStringLiteral("m%1.vek").arg(i), header(start), stream(start, 10));
    }
    QCOMPARE(runImport(*window, files).text, QStringLiteral("Successfully imported: 3\nUpdated existing: 0\n\n") + logFileMessage());
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);

    ModalAnswerer answerer;
    const Box box = runImport(*window, files, {answer}, QStringLiteral("OK"), &answerer);
    // Chooser, one question and the summary. With a question for each file there would be five.
    QCOMPARE(answerer.seen().size(), 3);
    QCOMPARE(box.text, QStringLiteral("Successfully imported: 0\nUpdated existing: %1\n\n").arg(yes ? 3 : 0)
                           + logFileMessage());
}

// Two rules for the name of the .vek copy: a measurement that is overwritten loses its former
// copy, whatever that was called, and a new measurement never takes over the copy of another one.
void TstMainWindowImport::otherSnapshotReplacedAndTakenNameNumbered()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QDateTime other = kStart.addDays(2);
    const QString a = inbox(QStringLiteral("a.vek"), header(kStart), stream(kStart, 10));
    const QString export1 = inbox(QStringLiteral("export.vek"), header(other), stream(other, 10));
    QCOMPARE(runImport(*window, {a, export1}).title, QStringLiteral("Import finished"));
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);

    // The same measurement under another name, and a new one under a name already taken.
    const QString b = inbox(QStringLiteral("b.vek"), header(kStart), stream(kStart, 40));
    // A subfolder is needed because both sources are to be called export.vek.
    QVERIFY(QDir().mkpath(m_fixture.path(QStringLiteral("inbox/later"))));
    const QDateTime third = kStart.addDays(3);
    const QString export2 = inbox(QStringLiteral("later/export.vek"), header(third), stream(third, 10));
    // One answer is enough: b.vek has the start of a.vek and meets its .bin, while the second
    // export has a start of its own and raises no question.
    const Box box = runImport(*window, {b, export2}, {QStringLiteral("Yes")});
    QCOMPARE(box.text, QStringLiteral("Successfully imported: 1\nUpdated existing: 1\n\n") + logFileMessage());
    // a.vek is gone and b.vek is there in its stead. The second export.vek got the suffix _1, and
    // the two checks below show that neither export overwrote the other.
    QCOMPARE(filesBelow(m_project),
             (QStringList{kChannel + "/Data - 05-03-2024_14-07-09.bin", kChannel + "/Data - 07-03-2024_14-07-09.bin",
                          kChannel + "/Data - 08-03-2024_14-07-09.bin", kChannel + "/b.vek", kChannel + "/export.vek",
                          kChannel + "/export_1.vek"}));
    QVERIFY(readAll(m_project + QLatin1Char('/') + kChannel + "/export_1.vek") == readAll(export2));
    QVERIFY(readAll(m_project + QLatin1Char('/') + kChannel + "/export.vek") == readAll(export1));
}

// Cancelling takes effect between files: the one being copied is finished, and no further one is
// begun.
void TstMainWindowImport::cancelDuringTheThirdOfFiveFiles()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // Three chunks each, so that events run while a file is copied.
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        // One minute apart, so the third file, the one being copied at the cancel, becomes "Data -
        // 05-03-2024_14-09-09.bin".
        const QDateTime start = kStart.addSecs(60 * i);
        files << inbox(QStringLiteral("m%1.vek").arg(i), header(start), QByteArray(9 * 1024 * 1024, char(0x10 + i)));
    }
    // The files' data is no decodable stream: the plot of the last one says so.
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    QJsonObject seenWhileCopying;
    QTimer watcher;
    watcher.setInterval(1);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || !progress->labelText().contains(QStringLiteral("Copying measurement data")))
            return;
        const QJsonObject now = marker();
        // Keeps the first marker seen, which belongs to the first file; its contents are checked
        // at the end of the test.
        if (seenWhileCopying.isEmpty())
            seenWhileCopying = now;
        // processedItems counts finished files, so 2 means that the third is being copied. The -1
        // for a missing value keeps an unreadable marker from matching, and wasCanceled() keeps
        // later ticks from cancelling again.
        if (now.value(QStringLiteral("processedItems")).toInt(-1) == 2 && !progress->wasCanceled())
            progress->cancel();
    });
    watcher.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
        "^VEK import finished with warnings imported 3 updated 0 skippedUnsupported 0 skippedLegacy 0 skippedEmpty 0 "
        "errors 0 canceled true report .* elapsedMs \\d+$")));
    const Box box = runImport(*window, files);
    watcher.stop();

    QCOMPARE(box.title, QStringLiteral("Import canceled"));
    // The two files never begun appear in none of the counts, and cancelling is not an error.
    QCOMPARE(box.text, QStringLiteral("Imported: 3\nUpdated existing: 0\nSkipped unsupported: 0\n"
                                      "Legacy format not imported: 0\nEmpty files: 0\nErrors: 0"));
    QCOMPARE(reports().size(), 1);
    const QStringList lines =
        QString::fromUtf8(readAll(QDir(AppLogger::logDirectory()).filePath(reports().first()))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(3), QStringLiteral("Imported: 3"));
    QCOMPARE(lines.value(9), QStringLiteral("Canceled: yes"));
    // Three lines at the top, seven with counts and flag, and the empty string after the last line
    // break. With no file skipped or failed, the part with the entries is left out.
    QCOMPARE(lines.size(), 11);
    // The third file was finished, the fourth never begun.
    QCOMPARE(filesBelow(m_project).size(), 6);
    // The full 9 MiB show that the third file was not cut off by the cancel.
    QCOMPARE(QFileInfo(m_project + QLatin1Char('/') + kChannel + "/Data - 05-03-2024_14-09-09.bin").size(),
             qint64(9 * 1024 * 1024));

    // Taken during the first file, so 0 of 5 were processed. The details name the project folder
    // in the platform's notation.
    QCOMPARE(seenWhileCopying.value(QStringLiteral("operation")).toString(), QStringLiteral("Import VEK files"));
    QCOMPARE(seenWhileCopying.value(QStringLiteral("processedItems")).toInt(-1), 0);
    QCOMPARE(seenWhileCopying.value(QStringLiteral("totalItems")).toInt(-1), 5);
    QCOMPARE(seenWhileCopying.value(QStringLiteral("details")).toString(), QDir::toNativeSeparators(m_project));
    QVERIFY(!QFile::exists(operationMarkerPath()));
}

// The two files go to different channels of the same place, so the window has to move to the
// channel of the last one and not merely to a new file.
void TstMainWindowImport::lastImportedChannelAndFileAreShown()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    const QDateTime later = kStart.addDays(1);
    const QString first = inbox(QStringLiteral("temperature.vek"), header(kStart, 3), stream(kStart, 60));
    const QString last = inbox(QStringLiteral("humidity.vek"), header(later, 5), stream(later, 80));
    QCOMPARE(runImport(*window, {first, last}).title, QStringLiteral("Import finished"));

    const QString channel = m_project + QStringLiteral("/4711 (hall 2)/Channel 5 (Humidity)");
    const QString bin = channel + QStringLiteral("/Data - 06-03-2024_14-07-09.bin");
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths(), QStringList{bin}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);
    // Checked channels are given as folder keys, so the expected path has to go through
    // folderKey() as well.
    QCOMPARE(window->checkedChannelFolders(), QStringList{ProjectPaths::folderKey(channel)});
    // The graphs arrive some time after the file is checked, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(window->plotView()->hasGraphs(), 20000);
}

// Never in the working directory: first in the checked project, then where files were last
// chosen.
void TstMainWindowImport::chooserStartsInTheProjectThenTheLastFolder()
{
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QString started;
    // Writes the chooser's start folder into started. The same action is queued twice, so the
    // second run replaces the value from the first.
    const ModalAnswerer::Action startedIn = ModalAnswerer::noteStartFolder(&started);
    ModalAnswerer answerer;
    answerer.act(startedIn);
    window->findChild<QAction *>(QStringLiteral("actionImport_Vek_file"))->trigger();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(started, m_project);

    const QString vek = inbox(QStringLiteral("m.vek"), header(kStart), stream(kStart, 5));
    QCOMPARE(runImport(*window, {vek}).title, QStringLiteral("Import finished"));
    // The next trigger has to wait until the window is done with the imported file: the gate free
    // and no scan pending.
    QTRY_VERIFY_WITH_TIMEOUT(!window->operationGate()->isBusy() && window->projectTreeManager()->pendingScans() == 0,
                             20000);
    answerer.act(startedIn);
    window->findChild<QAction *>(QStringLiteral("actionImport_Vek_file"))->trigger();
    QCOMPARE(answerer.pending(), 0);
    // The file chosen last lay in the inbox, so the chooser opens there and no longer in the
    // project.
    QCOMPARE(started, m_fixture.path(QStringLiteral("inbox")));
}

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them.
MEROVAN_TEST_MAIN(TstMainWindowImport)
#include "tst_mainwindow_import.moc"
