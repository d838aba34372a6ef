/*
 * Tests the marker file that tells the next start which operation was cut off: how it is written,
 * throttled and removed, and how showInterruptedOperationDialog() reports it. The tests work on
 * one shared path in the log folder, so cleanup() has to empty it after each of them. A dialog's
 * answer is queued with ModalAnswerer before the call that opens it. Each QTest::ignoreMessage()
 * is a check as well, since a test fails when the announced warning is not logged. The last test
 * kills a real child process in the middle of a deletion and reads what it left behind.
 */
#include "applogger.h"
#include "modalanswerer.h"
#include "operationmarker.h"
#include "operationmarkernotice.h"
#include "operationmarkerthrottle.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include "teststart.h"

// Takes file URLs in place of the desktop, so that a test opens no real program. QDesktopServices
// calls the handler by slot name, so the class needs Q_OBJECT and a slot that takes a QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestOperationMarker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void writesAllFieldsIndented();
    void secondWriteKeepsStartedAndDropsOmittedCounts();
    void staleMarkerGivesItsStartedToANewOperation();
    void unparsableMarkerIsReplacedWithFreshStarted();
    void markerPathTakenByFolderIsLoggedNotWritten();
    void removeDeletesEveryMarkerFileOnly();

    void notice_data();
    void notice();
    void noticeLogsTemporaryFilesAndLeavesThem();
    void noMarkerShowsNothingAndRemovesStrays();
    void markerReadAtStartIsShownWhileAnOperationRuns();
    void openLogFileButtonOpensTheLog();

    void throttleWritesFirstAndLastOfAFastRun();
    void throttleWithoutIntervalWritesEveryStep();

    void killedRunIsReportedAtNextStart();

private:
    static QJsonObject readJson(const QString &path);
    static void writeText(const QString &path, const QByteArray &content);
    static QString logLine();
};

// A missing file or broken JSON gives an empty object, so callers see absent keys and fail on
// their own comparison.
QJsonObject TestOperationMarker::readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The file is closed, and so flushed, when the helper returns, so the code under test reads the
// full content. A failed QVERIFY leaves only this helper: the test is marked as failed, but its
// caller runs on.
void TestOperationMarker::writeText(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The last line of the notice's text. The path is asked for at run time because it depends on the
// machine.
QString TestOperationMarker::logLine()
{
    return QStringLiteral("\nLog: ") + QDir::toNativeSeparators(AppLogger::currentLogFilePath());
}

void TestOperationMarker::initTestCase()
{
    // Qt derives per-application storage locations from these two names, so they are set before a
    // path is asked for.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    QVERIFY(operationMarkerPath().endsWith(QStringLiteral("/logs/operation-in-progress.json")));
    QVERIFY(legacyOperationMarkerPath().endsWith(QStringLiteral("/logs/operation-in-progress.ini")));
}

void TestOperationMarker::cleanup()
{
    // One test puts a folder where the marker file belongs. This call removes such a folder with
    // its content and does nothing when the path is a plain file or missing; the next call deals
    // with the files.
    QDir(operationMarkerPath()).removeRecursively();
    removeOperationMarkerArtifacts();
}

void TestOperationMarker::writesAllFieldsIndented()
{
    // One millisecond of slack for the lower bound, as the marker stores its time in whole
    // milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    writeOperationMarker(QStringLiteral("Append measurements"), {QStringLiteral("/p/a.bin.tmp"), QStringLiteral("/p/b.tmp")},
                         4096, QStringLiteral("/p"), 3, 9);

    QFile file(operationMarkerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // A line break and four spaces before the key show the indented form of QJsonDocument; the
    // compact form has neither.
    QVERIFY2(raw.contains("\n    \"operation\""), raw.constData());

    const QJsonObject obj = QJsonDocument::fromJson(raw).object();
    QCOMPARE(obj.value("operation").toString(), QStringLiteral("Append measurements"));
    QCOMPARE(obj.value("copiedBytes").toInteger(), 4096);
    QCOMPARE(obj.value("details").toString(), QStringLiteral("/p"));
    // The fallback of -1 keeps a missing key apart from a stored 0.
    QCOMPARE(obj.value("processedItems").toInt(-1), 3);
    QCOMPARE(obj.value("totalItems").toInt(-1), 9);
    QCOMPARE(obj.value("temporaryFiles").toArray(), QJsonArray({"/p/a.bin.tmp", "/p/b.tmp"}));

    const QString started = obj.value("started").toString();
    // Date and time with exactly three digits of milliseconds and no zone suffix, as in
    // 2024-05-06T07:08:09.010. Without a suffix fromString() reads it as local time, which makes
    // the comparison with the current time below valid.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                .match(started).hasMatch());
    const QDateTime when = QDateTime::fromString(started, Qt::ISODateWithMs);
    QVERIFY(when >= before && when <= QDateTime::currentDateTime());
}

void TestOperationMarker::secondWriteKeepsStartedAndDropsOmittedCounts()
{
    writeOperationMarker(QStringLiteral("Import VEK files"), {}, 0, QStringLiteral("/p"), 0, 5);
    const QString started = readJson(operationMarkerPath()).value("started").toString();
    QVERIFY(!started.isEmpty());

    // A count of -1 means that there is none: its key is left out, and the 0 and 5 of the first
    // write must not linger. Only the start time is taken over from the file, so it stays that of
    // the first write even though the operation has another name.
    writeOperationMarker(QStringLiteral("Append measurements"), {QStringLiteral("/t")}, 77, QString(), -1, -1);
    const QJsonObject obj = readJson(operationMarkerPath());
    QCOMPARE(obj.value("started").toString(), started);
    QCOMPARE(obj.value("operation").toString(), QStringLiteral("Append measurements"));
    QCOMPARE(obj.value("copiedBytes").toInteger(), 77);
    QCOMPARE(obj.value("details").toString(), QString());
    QVERIFY(!obj.contains("processedItems"));
    QVERIFY(!obj.contains("totalItems"));
    QCOMPARE(obj.value("temporaryFiles").toArray(), QJsonArray({"/t"}));
}

void TestOperationMarker::staleMarkerGivesItsStartedToANewOperation()
{
    writeText(operationMarkerPath(), R"({"operation": "Import VEK files", "started": "2020-01-02T03:04:05.678", "totalItems": 4})");
    // The start time is taken from whatever marker is on disk, even one from years ago and for
    // another operation. The old total of 4 is not, since this call passes -1.
    writeOperationMarker(QStringLiteral("Delete all measurements"), {}, 0, QStringLiteral("/p"), 0, -1);
    const QJsonObject obj = readJson(operationMarkerPath());
    QCOMPARE(obj.value("started").toString(), QStringLiteral("2020-01-02T03:04:05.678"));
    QCOMPARE(obj.value("operation").toString(), QStringLiteral("Delete all measurements"));
    QVERIFY(!obj.contains("totalItems"));
}

void TestOperationMarker::unparsableMarkerIsReplacedWithFreshStarted()
{
    // There is no start time to take over from this text, so the write must set a new one and not
    // fail or leave it empty.
    writeText(operationMarkerPath(), "not json at all");
    writeOperationMarker(QStringLiteral("Import VEK files"), {}, 0, QString(), 1, 2);
    const QJsonObject obj = readJson(operationMarkerPath());
    QVERIFY(QDateTime::fromString(obj.value("started").toString(), Qt::ISODateWithMs).isValid());
    QCOMPARE(obj.value("processedItems").toInt(), 1);
}

void TestOperationMarker::markerPathTakenByFolderIsLoggedNotWritten()
{
    // A folder of that name makes the write fail on every platform. The failure may only be
    // logged, so that the operation itself can go on.
    QVERIFY(QDir().mkpath(operationMarkerPath()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot write operation marker .*operation-in-progress\\.json")));
    writeOperationMarker(QStringLiteral("Import VEK files"), {}, 0, QString(), 0, 1);
    QVERIFY(QFileInfo(operationMarkerPath()).isDir());
}

void TestOperationMarker::removeDeletesEveryMarkerFileOnly()
{
    const QDir logs(AppLogger::logDirectory());
    // The current marker, the older INI form and a temporary file beside the JSON marker all have
    // to go.
    const QStringList markers = {QStringLiteral("operation-in-progress.json"), QStringLiteral("operation-in-progress.ini"),
                                 QStringLiteral("operation-in-progress.json.tmp")};
    for (const QString &name : markers)
        writeText(logs.filePath(name), "x");
    writeText(logs.filePath(QStringLiteral("merovan.log")), "log");
    // Ends like a marker but has a prefix, so a removal that searched for the name anywhere in a
    // file name would wrongly take it.
    writeText(logs.filePath(QStringLiteral("other-operation-in-progress.json")), "x");

    removeOperationMarkerArtifacts();

    for (const QString &name : markers)
        QVERIFY2(!logs.exists(name), qPrintable(name));
    QVERIFY(logs.exists(QStringLiteral("merovan.log")));
    QVERIFY(logs.exists(QStringLiteral("other-operation-in-progress.json")));
    // Removed by hand, because the removal that cleanup() calls leaves this name alone, as just
    // shown.
    QFile::remove(logs.filePath(QStringLiteral("other-operation-in-progress.json")));
}

// An empty json or ini column means that notice() does not write that file. The expected text
// leaves out the closing log line, which notice() appends.
void TestOperationMarker::notice_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral("Previous operation was interrupted.\n\n");
    // The copied bytes and the temporary files are in the marker but not in the text for the user.
    QTest::newRow("full marker")
        << QByteArray(R"({"operation": "Delete marked measurements", "started": "2024-05-06T07:08:09.010",
                        "copiedBytes": 0, "details": "/home/u/merovan", "processedItems": 12, "totalItems": 40,
                        "temporaryFiles": []})")
        << QByteArray()
        << head + "Operation: Delete marked measurements\nStarted: 2024-05-06T07:08:09.010\nProgress: 12 of 40"
                  "\nDetails: /home/u/merovan";
    // The progress line needs both counts, so 3 processed without a total shows none. Empty
    // details drop their line too.
    QTest::newRow("only processed, no details")
        << QByteArray(R"({"operation": "Append measurements", "started": "2024-05-06T07:08:09.010", "processedItems": 3, "details": ""})")
        << QByteArray()
        << head + "Operation: Append measurements\nStarted: 2024-05-06T07:08:09.010";
    // The reverse case: a total alone gives no progress line either. An empty start time reads as
    // unknown.
    QTest::newRow("only total")
        << QByteArray(R"({"operation": "Import VEK files", "started": "", "totalItems": 3})")
        << QByteArray()
        << head + "Operation: Import VEK files\nStarted: unknown";
    // Unreadable content still proves that an operation was cut off, so the notice comes with
    // fallback words.
    QTest::newRow("not json")
        << QByteArray("{{{ broken") << QByteArray()
        << head + "Operation: operation\nStarted: unknown";
    // Backslashes are escaped twice here: the source's four become two in the file, and reading
    // the INI format turns those into the one in C:\Data.
    QTest::newRow("legacy ini only")
        << QByteArray()
        << QByteArray("operation=Import VEK files\nstarted=2019-01-01T00:00:00.000\ndetails=C:\\\\Data\nprocessedItems=2\n"
                      "totalItems=5\ntemporaryFiles=a, b\n")
        << head + "Operation: Import VEK files\nStarted: 2019-01-01T00:00:00.000\nProgress: 2 of 5\nDetails: C:\\Data";
    // With both files present the INI content is ignored, though notice() expects both files to be
    // gone afterwards.
    QTest::newRow("json wins over ini")
        << QByteArray(R"({"operation": "Append measurements", "started": "2024-01-01T00:00:00.000"})")
        << QByteArray("operation=Import VEK files\n")
        << head + "Operation: Append measurements\nStarted: 2024-01-01T00:00:00.000";
}

void TestOperationMarker::notice()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    if (!json.isEmpty())
        writeText(operationMarkerPath(), json);
    if (!ini.isEmpty())
        writeText(legacyOperationMarkerPath(), ini);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found")));
    QWidget parent;
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    showInterruptedOperationDialog(&parent);

    QCOMPARE(answerer.pending(), 0);
    // An entry of seen() is the window title, a line break and the text. The title has no full
    // stop, while the first line of the text does.
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Previous operation was interrupted\n") + expected + logLine()});
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
    QVERIFY(!QFileInfo::exists(legacyOperationMarkerPath()));
}

void TestOperationMarker::markerReadAtStartIsShownWhileAnOperationRuns()
{
    // What an earlier run left, read at start.
    writeText(operationMarkerPath(), QJsonDocument(QJsonObject{{"operation", "Delete all measurements"},
                                                               {"started", "2024-01-01T00:00:00.000"}})
                                         .toJson());
    // Has to be read before the operation below overwrites the file; from then on the earlier
    // run's data exists only in this struct.
    const LeftOperationMarker left = readLeftOperationMarker();
    QVERIFY(left.found);
    QCOMPARE(left.content.operation, QStringLiteral("Delete all measurements"));

    // Then an operation of this run writes its own marker before the notice comes.
    const QByteArray own = QJsonDocument(QJsonObject{{"operation", "Import VEK files"},
                                                     {"started", "2026-01-01T00:00:00.000"}})
                               .toJson();
    writeText(operationMarkerPath(), own);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Previous operation marker found operation \"Delete all")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // With a marker handed in, the notice shows that one and not the file. The last argument says
    // that an operation is running, so the file now belongs to it and must stay.
    showInterruptedOperationDialog(nullptr, left, true);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(answerer.seen().value(0).contains(QStringLiteral("Operation: Delete all measurements")));
    QFile file(operationMarkerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the notice has neither removed nor rewritten the running
    // operation's marker.
    QCOMPARE(file.readAll(), own);
    file.close();

    // Nothing was left: no notice, and the running operation's marker stays.
    showInterruptedOperationDialog(nullptr, LeftOperationMarker(), true);
    QVERIFY(QFileInfo::exists(operationMarkerPath()));
}

void TestOperationMarker::noticeLogsTemporaryFilesAndLeavesThem()
{
    QTemporaryDir dir;
    // Stands for a half-written file of the interrupted operation. The notice must not delete it,
    // as it may hold data that the user still needs.
    const QString temp = dir.filePath(QStringLiteral("Data - x.bin.tmp"));
    writeText(temp, "partial");
    QJsonObject obj{{"operation", "Append measurements"}, {"started", "2024-01-01T00:00:00.000"},
                    {"temporaryFiles", QJsonArray{temp}}};
    writeText(operationMarkerPath(), QJsonDocument(obj).toJson());

    // The file's path has to be in the logged warning, because the dialog does not mention it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found .*temporaryFiles.*Data - x\\.bin\\.tmp")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    showInterruptedOperationDialog(nullptr);
    QCOMPARE(answerer.pending(), 0);
    QVERIFY(!answerer.seen().value(0).contains(QStringLiteral("x.bin.tmp")));
    QVERIFY(QFileInfo::exists(temp));
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
}

void TestOperationMarker::noMarkerShowsNothingAndRemovesStrays()
{
    // The marker name with a further suffix, the kind of name QSaveFile uses until it commits. It
    // is no marker, so no notice may come of it, but it has to be cleaned up.
    const QString stray = QDir(AppLogger::logDirectory()).filePath(QStringLiteral("operation-in-progress.json.Ab12"));
    writeText(stray, "x");
    ModalAnswerer answerer;
    // A bait: if a dialog did open, it would use up this answer. It is still pending at the end,
    // so none was shown.
    answerer.answer(QStringLiteral("OK"));
    showInterruptedOperationDialog(nullptr);
    // Gives a dialog that was only scheduled the chance to open before the check.
    QCoreApplication::processEvents();
    QCOMPARE(answerer.pending(), 1);
    QVERIFY(!QFileInfo::exists(stray));
}

void TestOperationMarker::openLogFileButtonOpensTheLog()
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    writeText(operationMarkerPath(), R"({"operation": "Import VEK files"})");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    showInterruptedOperationDialog(nullptr);
    // The first run is the counter-check: closing the notice with OK must open nothing.
    QVERIFY(recorder.urls.isEmpty());

    // Written again because the first notice removed the marker.
    writeText(operationMarkerPath(), R"({"operation": "Import VEK files"})");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found")));
    answerer.answer(QStringLiteral("Open log file"));
    showInterruptedOperationDialog(nullptr);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(AppLogger::currentLogFilePath())});
    // Opening the log counts as having seen the notice, so the marker goes as it does after OK.
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));

    // Hands file URLs back to the desktop, as the handler is set for the whole process.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestOperationMarker::throttleWritesFirstAndLastOfAFastRun()
{
    // With an interval of an hour, no update after the first comes due during the test. Of the
    // 5001 calls only step 0 is written, and the marker stays at 0 although the work has reached
    // 5000.
    OperationMarkerThrottle throttle(QStringLiteral("Delete marked measurements"), QStringLiteral("/p"), 3600 * 1000);
    for (int i = 0; i <= 5000; ++i)
        throttle.update(i, 5000);
    QCOMPARE(throttle.writes(), 1);
    QCOMPARE(readJson(operationMarkerPath()).value("processedItems").toInt(), 0);

    // Writes the latest step that was held back, so the marker ends at 5000 of 5000.
    throttle.flush();
    QCOMPARE(throttle.writes(), 2);
    const QJsonObject obj = readJson(operationMarkerPath());
    QCOMPARE(obj.value("processedItems").toInt(), 5000);
    QCOMPARE(obj.value("totalItems").toInt(), 5000);
    QCOMPARE(obj.value("details").toString(), QStringLiteral("/p"));

    // Nothing is held back any more, so a second flush writes nothing and the count stays at 2.
    throttle.flush();
    QCOMPARE(throttle.writes(), 2);
}

void TestOperationMarker::throttleWithoutIntervalWritesEveryStep()
{
    // With interval 0 each update is due at once: steps 0 to 3 make four writes, and the flush
    // finds nothing left to write.
    OperationMarkerThrottle throttle(QStringLiteral("Import VEK files"), QString(), 0);
    for (int i = 0; i < 4; ++i)
        throttle.update(i, 3);
    QCOMPARE(throttle.writes(), 4);
    throttle.flush();
    QCOMPARE(throttle.writes(), 4);
}

void TestOperationMarker::killedRunIsReportedAtNextStart()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant"));
    // Eight items in all: four in the first device folder, three in the second (a file, a channel
    // and the device folder) and the loose file. The project folder itself is not counted.
    const QStringList files = {"1 (Hall)/Channel 1 (Pump)/Data - A.bin", "1 (Hall)/Channel 1 (Pump)/DeviceParams.vek",
                               "2 (Yard)/Channel 1 (Well)/Data - B.bin", "Loose.bin"};
    for (const QString &rel : files) {
        // QFile does not create folders, so the parent path has to exist before the file is
        // written.
        QDir().mkpath(QFileInfo(project + "/" + rel).absolutePath());
        writeText(project + "/" + rel, "x");
    }

    QProcess child;
    // The build has to define MARKER_CHILD as a string literal with the path of the helper
    // program.
    child.setProgram(QStringLiteral(MARKER_CHILD));
    child.setArguments({project});
    // The child's error output goes straight to the test's own, while its standard output is kept
    // for the word awaited below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // The condition is evaluated again and again, and each pass adds the newly arrived bytes, so
    // the word is found even when it comes in pieces. A child that has ended stops the wait early,
    // and the next check then reports it.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("ready")
                                 || child.state() == QProcess::NotRunning, 20000);
    QCOMPARE(child.state(), QProcess::Running);

    // The run is under way: its marker names it and its progress.
    const QJsonObject obj = readJson(operationMarkerPath());
    QCOMPARE(obj.value("operation").toString(), QStringLiteral("Delete all measurements"));
    // The first folder (a file, a parameter file, a channel and the device folder) is done.
    QCOMPARE(obj.value("processedItems").toInt(), 4);
    // Half of the items remain, so the kill surely comes in the middle of the work. The child and
    // this process must use the same log folder, or the marker would not be found here.
    QCOMPARE(obj.value("totalItems").toInt(), 8);
    QVERIFY(!QFileInfo::exists(project + "/1 (Hall)"));

    // kill() ends the child without letting it run any code of its own, so it cannot remove its
    // marker. A normal exit would not show this.
    child.kill();
    QVERIFY(child.waitForFinished());
    // Qt reports a killed process as crashed; a normal exit here would mean that the child had
    // finished before the kill.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(QFileInfo::exists(operationMarkerPath()));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    showInterruptedOperationDialog(nullptr);
    QCOMPARE(answerer.seen().size(), 1);
    // The start time comes from the marker read while the child was alive, as it differs from run
    // to run. The details are expected as the project path in lower case with native separators.
    // Both values go into one arg() call, so a percent sign in the path cannot be taken for a
    // placeholder.
    const QString expected = QStringLiteral("Previous operation was interrupted\nPrevious operation was interrupted.\n\n"
                                            "Operation: Delete all measurements\nStarted: %1\nProgress: 4 of 8\nDetails: %2")
                                 .arg(obj.value("started").toString(),
                                      QDir::toNativeSeparators(QDir::cleanPath(project).toLower()))
        + logLine();
    QCOMPARE(answerer.seen().first(), expected);
    QVERIFY(!QFileInfo::exists(operationMarkerPath()));
}

// As Q_OBJECT is used inside this .cpp, the moc output must be included below, after the classes
// it refers to.
MEROVAN_TEST_MAIN(TestOperationMarker)
#include "tst_operationmarker.moc"
