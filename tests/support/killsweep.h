#pragma once

// Runs a child program under the kill shim (tests/harness/killshim.cpp): the child is killed
// just before its file-system step N below a watched folder, as a crash or power cut would.
// A test that uses it defines MEROVAN_KILL_SHIM as the shim's path.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace KillSweep {

struct Run
{
    bool started = false;
    bool killed = false; // ended by the shim's SIGKILL
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
    QStringList steps; // "<n> <call> <path>", when a log was asked for
};

// Why the sweep cannot run in this build; empty when it can.
inline QString unavailableReason()
{
#if defined(__SANITIZE_THREAD__)
    return QStringLiteral("the thread sanitizer's runtime does not load beside a preloaded library");
#else
    return QFileInfo::exists(QStringLiteral(MEROVAN_KILL_SHIM)) ? QString()
                                                                : QStringLiteral("kill shim not built");
#endif
}

// Runs program with arguments; root is the folder whose steps count, killAt 0 runs to the end.
// The child gets its home and XDG folders below root, so that its settings, log and markers
// are watched as well.
inline Run run(const QString &program, const QStringList &arguments, const QString &root, int killAt,
               bool withLog = false)
{
    Run result;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"home", "config", "data", "cache"})
        QDir().mkpath(root + QStringLiteral("/.env/") + QLatin1String(name));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/.env/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.env/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.env/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.env/cache"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MEROVAN_KILL_SHIM));
    env.insert(QStringLiteral("MEROVAN_KILL_ROOT"), QDir::cleanPath(root));
    env.insert(QStringLiteral("MEROVAN_KILL_AT"), QString::number(killAt));
    const QString log = QDir::cleanPath(root + QStringLiteral("/../kill-steps.log"));
    QFile::remove(log);
    if (withLog)
        env.insert(QStringLiteral("MEROVAN_KILL_LOG"), log);
#if defined(__SANITIZE_ADDRESS__)
    // The shim comes before the sanitizer's runtime in the load order; that is harmless here.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
#endif
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    result.started = process.waitForStarted(30000);
    if (!result.started)
        return result;
    process.waitForFinished(120000);
    result.killed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    if (withLog) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            result.steps = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        QFile::remove(log);
    }
    return result;
}

} // namespace KillSweep
