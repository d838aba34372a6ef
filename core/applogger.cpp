/*
 * Copies Qt's log messages into a file and passes them on to the handler that was installed
 * before. initialize rotates the old logs, opens the file and installs messageHandler; from then
 * on each message is formatted, written under g_logMutex and handed on. shutdown writes a closing
 * line and puts the previous handler back. The file, the handler and the flags are process-wide
 * state, and the mutex is not recursive, so code that holds it must write with writeLineLocked and
 * not log.
 */
#include "applogger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>

namespace {

QFile g_logFile;
QMutex g_logMutex;
// Set once per initialize from the environment; it decides only what reaches the file, not what
// the previous handler gets.
bool g_debugMessagesEnabled = false;
QtMessageHandler g_previousHandler = nullptr;
bool g_handlerInstalled = false;

constexpr qint64 kRotateSize = 0x9FFFFF + 1; // 10 MiB
constexpr int kRotatedCopies = 5;

QString logsRoot()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        return QDir::homePath() + QStringLiteral("/.merovan/logs");
    return base + QStringLiteral("/logs");
}

QString logFilePath(int index)
{
    if (index == 0)
        return logsRoot() + QStringLiteral("/merovan.log");
    // Index 0 is the live log and higher numbers are older: logFilePath(2) ends in merovan.2.log.
    return logsRoot() + QStringLiteral("/merovan.%1.log").arg(index);
}

// Caller holds g_logMutex.
void writeLineLocked(const QString &line)
{
    if (!g_logFile.isOpen())
        return;
    QTextStream out(&g_logFile);
    out.setEncoding(QStringConverter::Utf8);
    out << line << '\n';
    // The stream lives for one line only, so its text must reach the QFile and the QFile's buffer
    // the system before returning. The last lines then survive an abort of the process.
    out.flush();
    g_logFile.flush();
}

// Called before the log is opened, so the size is checked once per start and a running session may
// grow past the limit.
void rotateIfNeeded()
{
    const QFileInfo current(logFilePath(0));
    if (!current.exists() || current.size() < kRotateSize)
        return;
    QFile::remove(logFilePath(kRotatedCopies));
    // Works from the oldest down because QFile::rename does not overwrite: copy 5 is removed, 4
    // becomes 5, and so on to 1 becoming 2, which frees the name 1 for the live log.
    for (int n = kRotatedCopies - 1; n >= 1; --n) {
        if (QFile::exists(logFilePath(n)))
            QFile::rename(logFilePath(n), logFilePath(n + 1));
    }
    QFile::rename(logFilePath(0), logFilePath(1));
}

QString levelWord(QtMsgType type)
{
    // The words are padded to five characters so that the columns of the log line up.
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DEBUG");
    case QtInfoMsg: return QStringLiteral("INFO ");
    case QtWarningMsg: return QStringLiteral("WARN ");
    case QtCriticalMsg: return QStringLiteral("ERROR");
    case QtFatalMsg: return QStringLiteral("FATAL");
    }
    return QStringLiteral("LOG  ");
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Without MEROVAN_DEBUG_LOG debug messages skip the file but still reach the previous handler.
    if (type == QtDebugMsg && !g_debugMessagesEnabled) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }

    const QString category = (context.category && *context.category)
        ? QString::fromLatin1(context.category)
        : QStringLiteral("default");
    QString location;
    if (context.file && *context.file && context.line > 0)
        location = QStringLiteral(" %1:%2").arg(QString::fromLatin1(context.file), QString::number(context.line));

    // Plain concatenation, so that markers such as %1 in the message stay as they are.
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        + QLatin1Char(' ') + levelWord(type) + QLatin1Char(' ') + category.leftJustified(18, QLatin1Char(' '))
        + QLatin1Char(' ') + message + location;

    {
        // The lock covers just the write. The previous handler runs after it is released, so it
        // cannot block other threads' log lines.
        QMutexLocker lock(&g_logMutex);
        writeLineLocked(line);
    }

    if (g_previousHandler)
        g_previousHandler(type, context, message);

    // Comes last, so that the fatal message is in the file and has been passed on before the
    // process ends.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

bool AppLogger::initialize()
{
    QMutexLocker lock(&g_logMutex);
    // A second call while the log is open changes nothing; installing the handler twice would make
    // it its own predecessor and recurse without end.
    if (g_logFile.isOpen())
        return true;

    g_debugMessagesEnabled = qEnvironmentVariableIsSet("MEROVAN_DEBUG_LOG");
    QDir().mkpath(logsRoot());
    rotateIfNeeded();

    g_logFile.setFileName(logFilePath(0));
    // Nothing is installed yet at this point, so after a failure messages go on as before and
    // initialize may be tried again.
    if (!g_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;

    g_previousHandler = qInstallMessageHandler(messageHandler);
    g_handlerInstalled = true;

    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    // The empty line sets this session apart from the one before it in the appended file.
    writeLineLocked(QString());
    writeLineLocked(QStringLiteral("===== Merovan log started %1 =====").arg(now));
    writeLineLocked(QStringLiteral("Application: %1").arg(QCoreApplication::applicationName()));
    writeLineLocked(QStringLiteral("Organization: %1").arg(QCoreApplication::organizationName()));
    writeLineLocked(QStringLiteral("Qt: %1").arg(QString::fromLatin1(qVersion())));
    return true;
}

void AppLogger::shutdown()
{
    QMutexLocker lock(&g_logMutex);
    if (g_logFile.isOpen()) {
        writeLineLocked(QStringLiteral("===== Merovan log finished %1 =====")
                            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
        g_logFile.close();
    }
    // Separate from the file check, and cleared afterwards, so a second shutdown does not install
    // a null handler over someone else's.
    if (g_handlerInstalled) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
        g_handlerInstalled = false;
    }
}

QString AppLogger::logDirectory()
{
    const QString dir = logsRoot();
    QDir().mkpath(dir);
    return dir;
}

QString AppLogger::currentLogFilePath()
{
    return logFilePath(0);
}

// The categories let debug messages through by default; messageHandler then decides whether they
// go to the file.
Q_LOGGING_CATEGORY(s_logApp, "merovan.app", QtDebugMsg)
Q_LOGGING_CATEGORY(s_logSerial, "merovan.serial", QtDebugMsg)
Q_LOGGING_CATEGORY(s_logVek, "merovan.vek", QtDebugMsg)
Q_LOGGING_CATEGORY(s_logFile, "merovan.file", QtDebugMsg)
Q_LOGGING_CATEGORY(s_logGraph, "merovan.graph", QtDebugMsg)

const QLoggingCategory &logApp() { return s_logApp(); }
const QLoggingCategory &logSerial() { return s_logSerial(); }
const QLoggingCategory &logVek() { return s_logVek(); }
const QLoggingCategory &logFile() { return s_logFile(); }
const QLoggingCategory &logGraph() { return s_logGraph(); }

QString logFileMessage()
{
    return QObject::tr("Log file:\n%1").arg(QDir::toNativeSeparators(AppLogger::currentLogFilePath()));
}
