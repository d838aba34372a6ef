/*
 * Tests the application's log on real files in the per-user data folder: rotation by size, the
 * start and finish lines, the column layout, the debug switch, fatal messages, threads and the
 * path helpers. Each test starts with an emptied log folder and a recording message handler
 * installed first, so what the logger passes on can be checked beside what it writes. The fatal
 * case needs a process that dies, so the executable starts itself again as a child and main takes
 * another path there.
 */
#include "applogger.h"
#include "teststart.h"

#include <QCoreApplication>
#include <QMutex>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {
// The recorder appends under the mutex. The tests look into the list without it, which relies on
// no other thread logging at that moment.
QStringList g_forwarded;
QMutex g_forwardedMutex;
std::atomic<bool> g_capture{false};
QtMessageHandler g_previousHandler = nullptr;

// Called from every logging thread.
void recordingHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (!g_capture)
        return;
    QMutexLocker lock(&g_forwardedMutex);
    g_forwarded.append(message);
}

QString logsDir()
{
    // The path contains the organization and application names, so main sets them before a test
    // can ask for it.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
}

// Number 0 is the file being written and 1 the newest rotated copy; 2 gives merovan.2.log.
QString copyPath(int n)
{
    return n == 0 ? logsDir() + QStringLiteral("/merovan.log")
                  : logsDir() + QStringLiteral("/merovan.%1.log").arg(n);
}

void writeFile(const QString &path, const QByteArray &content, qint64 size = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // Growing a file by resize fills it up behind the content, so a 10 MiB log needs no 10 MiB
    // byte array here.
    if (size >= 0)
        QVERIFY(f.resize(size));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList logLines()
{
    return QString::fromUtf8(readFile(copyPath(0))).split(QLatin1Char('\n'));
}

// Captures are the level, the padded category and the message. The greedy category part takes the
// padding and leaves one space as the separator, so a message that begins with spaces would lose
// them to capture 2.
const QRegularExpression kLinePattern(
    QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (DEBUG|INFO |WARN |ERROR|FATAL|LOG  ) (\S+ *) (.*)$)"));

Q_LOGGING_CATEGORY(longCategory, "merovan.a.rather.long.category")
} // namespace

class TestAppLogger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rotationThreshold_data();
    void rotationThreshold();
    void rotationShiftsCopies();
    void rotationKeepsGaps();
    void bannerAndIdentity();
    void secondInitializeWritesNoBanner();
    void shutdownWithoutInitializeLeavesHandler();
    void lineLayout_data();
    void lineLayout();
    void debugOnlyWithVariable();
    void debugWithEmptyVariable();
    void fatalWrittenBeforeAbort();
    void threadsNeverInterleave();
    void directoryHelpers();
    void logFileMessageText();
};

void TestAppLogger::init()
{
    AppLogger::shutdown();
    QDir(logsDir()).removeRecursively();
    unsetenv("MEROVAN_DEBUG_LOG");
    g_forwarded.clear();
    // Installed before a test calls initialize, so this is the handler the logger finds and
    // forwards to.
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    g_capture = true;
}

void TestAppLogger::cleanup()
{
    // The logger has to let go of the message handler before the one saved by init goes back in.
    AppLogger::shutdown();
    g_capture = false;
    qInstallMessageHandler(g_previousHandler);
}

void TestAppLogger::rotationThreshold_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    // 10 * 1024 * 1024 = 10485760: a file of exactly the limit is already rotated.
    QTest::newRow("10 MiB") << qint64(10485760) << true;
    QTest::newRow("one byte below") << qint64(10485759) << false;
    QTest::newRow("larger") << qint64(10485761) << true;
}

void TestAppLogger::rotationThreshold()
{
    QFETCH(qint64, size);
    QFETCH(bool, rotated);
    writeFile(copyPath(0), "old\n", size);
    QVERIFY(AppLogger::initialize());
    QCOMPARE(QFile::exists(copyPath(1)), rotated);
    if (rotated) {
        QCOMPARE(QFileInfo(copyPath(1)).size(), size);
        QVERIFY(QFileInfo(copyPath(0)).size() < 1000);
    } else {
        QVERIFY(QFileInfo(copyPath(0)).size() > size);
    }
}

void TestAppLogger::rotationShiftsCopies()
{
    // Five copies are the maximum: copy4 lands on number 5, the old copy5 is gone and no number 6
    // appears.
    for (int n = 1; n <= 5; ++n)
        writeFile(copyPath(n), QByteArray("copy") + QByteArray::number(n));
    writeFile(copyPath(0), "current", 10485760);
    QVERIFY(AppLogger::initialize());
    QCOMPARE(readFile(copyPath(2)), QByteArray("copy1"));
    QCOMPARE(readFile(copyPath(3)), QByteArray("copy2"));
    QCOMPARE(readFile(copyPath(4)), QByteArray("copy3"));
    QCOMPARE(readFile(copyPath(5)), QByteArray("copy4"));
    QVERIFY(readFile(copyPath(1)).startsWith("current"));
    QVERIFY(!QFile::exists(copyPath(6)));
    QVERIFY(readFile(copyPath(0)).contains("===== Merovan log started"));
}

void TestAppLogger::rotationKeepsGaps()
{
    // With number 1 missing, copy 2 still moves to 3 and nothing fills place 2; the current file
    // becomes number 1.
    writeFile(copyPath(2), "copy2");
    writeFile(copyPath(0), "current", 10485760);
    QVERIFY(AppLogger::initialize());
    QCOMPARE(readFile(copyPath(3)), QByteArray("copy2"));
    QVERIFY(!QFile::exists(copyPath(2)));
    QVERIFY(readFile(copyPath(1)).startsWith("current"));
}

void TestAppLogger::bannerAndIdentity()
{
    QVERIFY(AppLogger::initialize());
    qCInfo(logApp).noquote() << "hello";
    AppLogger::shutdown();
    const QStringList lines = logLines();
    QVERIFY(lines.size() >= 7);
    // A run's block opens with an empty line, which puts the start line at index 1 and the first
    // message at 5.
    QCOMPARE(lines.at(0), QString());
    QVERIFY(QRegularExpression(QStringLiteral(R"(^===== Merovan log started \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} =====$)"))
                .match(lines.at(1)).hasMatch());
    QCOMPARE(lines.at(2), QStringLiteral("Application: %1").arg(QCoreApplication::applicationName()));
    QCOMPARE(lines.at(3), QStringLiteral("Organization: %1").arg(QCoreApplication::organizationName()));
    QCOMPARE(lines.at(4), QStringLiteral("Qt: %1").arg(QString::fromLatin1(qVersion())));
    QVERIFY(lines.at(5).endsWith(QLatin1String("merovan.app        hello")));
    QVERIFY(QRegularExpression(QStringLiteral(R"(^===== Merovan log finished \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} =====$)"))
                .match(lines.at(6)).hasMatch());
}

void TestAppLogger::secondInitializeWritesNoBanner()
{
    QVERIFY(AppLogger::initialize());
    QVERIFY(AppLogger::initialize());
    AppLogger::shutdown();
    QCOMPARE(QString::fromUtf8(readFile(copyPath(0))).count(QLatin1String("log started")), 1);
    // A second run appends its own block.
    QVERIFY(AppLogger::initialize());
    AppLogger::shutdown();
    QCOMPARE(QString::fromUtf8(readFile(copyPath(0))).count(QLatin1String("log started")), 2);
}

void TestAppLogger::shutdownWithoutInitializeLeavesHandler()
{
    AppLogger::shutdown();
    QVERIFY(!QFile::exists(copyPath(0)));
    // Had shutdown put back a handler that was never saved, this message would miss the recorder.
    qInfo("still mine");
    QVERIFY(g_forwarded.contains(QStringLiteral("still mine")));
}

void TestAppLogger::lineLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    QTest::newRow("info") << 0 << "INFO " << "merovan.serial" << "Port opened name COM3";
    // Place markers in a message must come through unreplaced.
    QTest::newRow("warning") << 1 << "WARN " << "merovan.file" << "a %1 stays %2";
    QTest::newRow("critical") << 2 << "ERROR" << "merovan.graph" << "bad";
    QTest::newRow("no category") << 3 << "INFO " << "default" << "plain";
    QTest::newRow("long category") << 4 << "INFO " << "merovan.a.rather.long.category" << "long";
    QTest::newRow("line breaks") << 0 << "INFO " << "merovan.serial" << "first\nsecond\nthird";
}

void TestAppLogger::lineLayout()
{
    QFETCH(int, kind);
    QFETCH(QString, level);
    QFETCH(QString, category);
    QFETCH(QString, message);
    QVERIFY(AppLogger::initialize());
    switch (kind) {
    case 0: qCInfo(logSerial).noquote() << message; break;
    case 1: qCWarning(logFile).noquote() << message; break;
    case 2: qCCritical(logGraph).noquote() << message; break;
    case 3: qInfo().noquote() << message; break;
    case 4: qCInfo(longCategory).noquote() << message; break;
    }
    AppLogger::shutdown();

    const QString text = QString::fromUtf8(readFile(copyPath(0)));
    const QString firstLine = message.section(QLatin1Char('\n'), 0, 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Finds the line by the first part of the message; the length test skips lines too short for
    // the fixed columns.
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const QString &l) { return l.contains(firstLine) && l.size() > 30; });
    QVERIFY(it != lines.end());
    const QString line = *it;
    // The time stamp takes 23 characters, 0 to 22. The level follows at 24 to 28, the category
    // from 30, padded to 18, and the message from 49.
    QCOMPARE(line.mid(23, 1), QStringLiteral(" "));
    QCOMPARE(line.mid(24, 5), level);
    const QString paddedCategory = category.leftJustified(18, QLatin1Char(' '));
    QCOMPARE(line.mid(30, paddedCategory.size() + 1), paddedCategory + QLatin1Char(' '));
    // A longer category moves the message to the right: 30 characters fill 30 to 59 and the
    // message starts at 61.
    if (category.size() <= 18)
        QCOMPARE(line.mid(49), firstLine);
    // Everything after the first line is written unchanged.
    QVERIFY(text.contains(message));
    QVERIFY(kLinePattern.match(line).hasMatch());
}

void TestAppLogger::debugOnlyWithVariable()
{
    QVERIFY(AppLogger::initialize());
    qCDebug(logApp).noquote() << "quiet debug";
    AppLogger::shutdown();
    QVERIFY(!readFile(copyPath(0)).contains("quiet debug"));
    // Left out of the file, a debug message still reaches the earlier handler.
    QVERIFY(g_forwarded.contains(QStringLiteral("quiet debug")));

    setenv("MEROVAN_DEBUG_LOG", "1", 1);
    QVERIFY(AppLogger::initialize());
    qCDebug(logApp).noquote() << "loud debug";
    AppLogger::shutdown();
    QVERIFY(readFile(copyPath(0)).contains("DEBUG merovan.app        loud debug"));
}

void TestAppLogger::debugWithEmptyVariable()
{
    // Being set is what counts; the value may be empty.
    setenv("MEROVAN_DEBUG_LOG", "", 1);
    QVERIFY(AppLogger::initialize());
    qCDebug(logApp).noquote() << "empty but set";
    AppLogger::shutdown();
    QVERIFY(readFile(copyPath(0)).contains("empty but set"));
}

// Runs this executable again with a variable that makes main log a fatal message, as qFatal ends
// the process and would take the tests with it.
void TestAppLogger::fatalWrittenBeforeAbort()
{
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TST_APPLOGGER_CHILD"), QStringLiteral("fatal"));
    // Gives the child a data folder of its own, so it does not write into the log folder of this
    // process.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(child.readAllStandardError().contains("fatal from child"));

    const QString childLog = dataHome.path() + QStringLiteral("/%1/%2/logs/merovan.log")
                                                   .arg(QCoreApplication::organizationName(),
                                                        QCoreApplication::applicationName());
    const QByteArray text = readFile(childLog);
    QVERIFY2(text.contains("FATAL default            fatal from child"), text.constData());
    // The abort comes before any shutdown, so the finish line is missing although the message
    // itself is on disk.
    QVERIFY(!text.contains("log finished"));
}

// Eight threads write 400 lines each. The closing run of x makes a torn or mixed line fail the
// pattern, and the count of 3200 shows a lost or doubled one.
void TestAppLogger::threadsNeverInterleave()
{
    QVERIFY(AppLogger::initialize());
    constexpr int kThreads = 8;
    constexpr int kMessages = 400;
    std::vector<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < kMessages; ++i)
                qCInfo(logApp).noquote() << QStringLiteral("thread %1 message %2 ").arg(t).arg(i)
                                                + QString(40, QLatin1Char('x'));
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        // Waiting here makes sure the messages are written before shutdown closes the log.
        thread->wait();
        delete thread;
    }
    AppLogger::shutdown();

    int counted = 0;
    const QRegularExpression body(QStringLiteral(R"(^thread \d+ message \d+ x{40}$)"));
    for (const QString &line : logLines()) {
        if (!line.contains(QLatin1String("thread ")))
            continue;
        const auto m = kLinePattern.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QVERIFY2(body.match(m.captured(3)).hasMatch(), qPrintable(line));
        ++counted;
    }
    QCOMPARE(counted, kThreads * kMessages);
}

void TestAppLogger::directoryHelpers()
{
    // Asking for the file path must not create the folder, while logDirectory does create it.
    QVERIFY(!QDir(logsDir()).exists());
    QCOMPARE(AppLogger::currentLogFilePath(), copyPath(0));
    QVERIFY(!QDir(logsDir()).exists());
    QCOMPARE(AppLogger::logDirectory(), logsDir());
    QVERIFY(QDir(logsDir()).exists());
}

void TestAppLogger::logFileMessageText()
{
    QCOMPARE(logFileMessage(), QStringLiteral("Log file:\n") + QDir::toNativeSeparators(copyPath(0)));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    // The child leaves here before the test framework installs its own message handler; qFatal
    // does not return.
    if (qgetenv("TST_APPLOGGER_CHILD") == "fatal") {
        AppLogger::initialize();
        qFatal("fatal from child");
    }
    MerovanTest::Strict<TestAppLogger> test;
    return MerovanTest::runStrict(&test, argc, argv);
}

#include "tst_applogger.moc"
