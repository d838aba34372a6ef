/*
 * Runs the built program as a child process against a temporary home and judges it by its log,
 * once for each signal row. The test waits until the log names the working directory before it
 * sends the signal. After that the exit status, the exit code and the last line of the log decide
 * the result.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include "teststart.h"

// Starts the real executable offscreen in a home of its own and stops it with a signal.
class TestSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsAndStopsCleanly_data();
    void startsAndStopsCleanly();
};

static QByteArray readLog(const QString &path)
{
    // A file that cannot be opened gives an empty array, so polling before the log exists just
    // finds no match yet.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestSmoke::startsAndStopsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSmoke::startsAndStopsCleanly()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // A private copy of the executable: the program keeps its data folder beside itself.
    const QString exeDir = home.path() + QStringLiteral("/bin");
    const QString exe = exeDir + QStringLiteral("/merovan");
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QFile::copy(QStringLiteral(MEROVAN_EXE), exe));

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(exe, {});
    QVERIFY(app.waitForStarted(10000));

    const QString log = home.path() + QStringLiteral("/.local/share/TalvencoInstruments/Merovan/logs/merovan.log");
    // Only this line waits. The checks below read the log once, so the banner and the version line
    // must be written by the time this text appears.
    QTRY_VERIFY_WITH_TIMEOUT(readLog(log).contains("Working directory"), 20000);
    const QByteArray started = readLog(log);
    QVERIFY(started.contains("===== Merovan log started"));
    QVERIFY(started.contains("Application startup \"Merovan (Version 1.0.0 Build 25)\""));
    QVERIFY2(started.contains("Working directory \"" + exeDir.toUtf8() + "\""), started.constData());

    ::kill(pid_t(app.processId()), signalNumber);
    QVERIFY(app.waitForFinished(20000));
    // A process ended by an unhandled signal reports CrashExit, so NormalExit with code 0 shows
    // that the program caught the signal and left by itself.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QByteArray finished = readLog(log);
    QVERIFY(finished.contains("Application shutdown 0"));
    QVERIFY(finished.trimmed().split('\n').last().startsWith("===== Merovan log finished"));
}

MEROVAN_TEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
