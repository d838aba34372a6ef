/*
 * Runs the selected benchmarks and sets up environments that keep settings and data in a given
 * folder. One function changes the variables of the running process, while the other changes only
 * a copy, to be handed to a child process.
 */
#include "benchfixtures.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

namespace BenchFixtures {

int runBenchmarks(int &argc, char **argv)
{
    // Takes the options it recognises out of argc and argv, so the caller's argc may shrink.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void isolateWidgetsRun(const QString &folder, bool data)
{
    // A variable that is set but empty counts as not chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
    if (data)
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder + QStringLiteral("/data")));
}

QProcessEnvironment childEnvironment(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace BenchFixtures
