#pragma once

#include <QLoggingCategory>
#include <QString>

// Process-wide log file. Static only; never instantiated.
class AppLogger
{
public:
    AppLogger() = delete;

    static bool initialize();
    static void shutdown();

    // Creates the folder (with parents) before returning it.
    static QString logDirectory();
    // Path of merovan.log; creates nothing.
    static QString currentLogFilePath();
};

const QLoggingCategory &logApp();
const QLoggingCategory &logSerial();
const QLoggingCategory &logVek();
const QLoggingCategory &logFile();
const QLoggingCategory &logGraph();

// "Log file:\n<path>" for the end of error and summary boxes.
QString logFileMessage();
