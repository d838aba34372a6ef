// The program's first start as a user meets it: the built merovan executable in a process of
// its own (offscreen platform), with its own home, config and data folders, a project list of
// n projects and neither colors.json nor a tree cache. Each project folder is empty, or holds
// one device folder with one channel folder and one measurement file.
//
// Measured from just before the exec until
//   "scans_ms": the log shows the end of the first complete scan (its update check line), and
//   "idle_ms":  the process goes quiet: the last moment its CPU time grew before 500 ms without.
// Each scenario starts three times, alternating with the baseline "10 empty projects"; the
// counters give min/median/max, and "ratio" is the scenario's median idle time over the
// baseline's median in the same run, "scans_ratio" the same for the scans. The window's
// deferred start-up steps (500 and 700 ms after its construction) fall within the quiet time
// of a start that is done early: where one of them costs a clock tick, idle_ms is its time.
// MEROVAN_BENCH_EXECUTABLE names another build of the program (for before-and-after figures);
// MEROVAN_BENCH_MAX_PROJECTS leaves out larger scenarios (default 100000), and
// MEROVAN_BENCH_FILLED_MAX larger ones with filled folders (default 10000).
#include "benchfixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;
const QByteArray kScansLine = QByteArrayLiteral("Update check skipped");
constexpr qint64 kQuietMs = 500;
constexpr qint64 kRunTimeoutMs = 900000;

QString executable()
{
    const QString chosen = qEnvironmentVariable("MEROVAN_BENCH_EXECUTABLE");
    return chosen.isEmpty() ? QStringLiteral(MEROVAN_EXECUTABLE) : chosen;
}

int limit(const char *name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

// The project folders of one kind, made once for the largest scenario; smaller ones list the first n.
QString projectFolders(bool filled, int count)
{
    static QHash<bool, int> made;
    const QString root = g_dir->path() + (filled ? QStringLiteral("/filled") : QStringLiteral("/empty"));
    for (int p = made.value(filled, 0); p < count; ++p) {
        const QString project = root + QStringLiteral("/P%1").arg(p);
        if (!filled) {
            QDir().mkpath(project);
            continue;
        }
        const QString channel = project + QStringLiteral("/1 (Hall)/Channel 1 (Pump)");
        QDir().mkpath(channel);
        QFile file(channel + QStringLiteral("/Data - 01-02-2024_10-20-30.bin"));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
    }
    made[filled] = std::max(made.value(filled, 0), count);
    return root;
}

// User and system time of the whole process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the command name, which ends with the last ')', come the state (field 3) and so
    // on: utime is field 14, stime field 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

struct Times
{
    double scans = -1;
    double idle = -1;
};

// One first start of count projects in fresh folders.
Times startOnce(int count, bool filled)
{
    const QString projects = projectFolders(filled, count);
    const QString root = g_dir->path() + QStringLiteral("/run");
    QDir(root).removeRecursively();
    const QString appData = root + QStringLiteral("/data/TalvencoInstruments/Merovan");
    QDir().mkpath(appData + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/config"));

    QJsonArray list;
    list.append(QJsonObject{{"name", "Default"}, {"path", root + "/home/Merovan"}, {"comment", "4711_Muster-Messort"}});
    for (int p = 1; p < count; ++p)
        list.append(QJsonObject{{"name", QStringLiteral("P%1").arg(p)}, {"path", projects + QStringLiteral("/P%1").arg(p)}, {"comment", ""}});
    QFile file(appData + QStringLiteral("/data/projects.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson()) <= 0)
        std::abort();
    file.close();

    QProcess child;
    QProcessEnvironment env = BenchFixtures::childEnvironment(root);
    env.remove(QStringLiteral("MEROVAN_DEBUG_LOG"));
    child.setProcessEnvironment(env);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    QFile log(appData + QStringLiteral("/logs/merovan.log"));

    QElapsedTimer clock;
    clock.start();
    child.start(executable(), {});
    if (!child.waitForStarted(30000))
        return {};
    const qint64 pid = child.processId();
    Times t;
    QByteArray logText;
    qint64 lastTicks = -1;
    qint64 lastChangeNs = 0;
    while (clock.elapsed() < kRunTimeoutMs) {
        const qint64 now = clock.nsecsElapsed();
        const qint64 ticks = cpuTicks(pid);
        if (ticks < 0 || child.waitForFinished(0))
            break;
        if (ticks != lastTicks) {
            lastTicks = ticks;
            lastChangeNs = now;
        }
        if (t.scans < 0) {
            if (!log.isOpen())
                log.open(QIODevice::ReadOnly);
            if (log.isOpen()) {
                logText += log.readAll();
                if (logText.contains(kScansLine))
                    t.scans = double(now) / 1e9;
            }
        } else if (now - lastChangeNs >= kQuietMs * 1000000) {
            t.idle = std::max(t.scans, double(lastChangeNs) / 1e9);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid_t(pid), SIGTERM);
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(-1);
    }
    return t;
}

struct Samples
{
    std::vector<double> scans;
    std::vector<double> idle;
    bool add(const Times &t)
    {
        if (t.idle < 0)
            return false;
        scans.push_back(t.scans);
        idle.push_back(t.idle);
        return true;
    }
};

struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v.front(), v[v.size() / 2], v.back()};
}

void BM_FirstStart(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool filled = state.range(1) != 0;
    state.SetLabel(QStringLiteral("%1 %2 projects against 10 empty").arg(count).arg(filled ? "filled" : "empty").toStdString());
    if (count > limit("MEROVAN_BENCH_MAX_PROJECTS", 100000) || (filled && count > limit("MEROVAN_BENCH_FILLED_MAX", 10000))) {
        state.SkipWithError("left out (MEROVAN_BENCH_MAX_PROJECTS, MEROVAN_BENCH_FILLED_MAX)");
        return;
    }
    projectFolders(filled, count);
    Samples subject;
    Samples baseline;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            if (!baseline.add(startOnce(10, false)) || !subject.add(startOnce(count, filled))) {
                state.SkipWithError("a start did not reach idle");
                return;
            }
        }
    }
    const Spread s = spread(subject.scans);
    const Spread i = spread(subject.idle);
    const Spread bs = spread(baseline.scans);
    const Spread bi = spread(baseline.idle);
    state.counters["scans_min_ms"] = s.min * 1000;
    state.counters["scans_median_ms"] = s.median * 1000;
    state.counters["scans_max_ms"] = s.max * 1000;
    state.counters["idle_min_ms"] = i.min * 1000;
    state.counters["idle_median_ms"] = i.median * 1000;
    state.counters["idle_max_ms"] = i.max * 1000;
    state.counters["baseline_scans_median_ms"] = bs.median * 1000;
    state.counters["baseline_idle_min_ms"] = bi.min * 1000;
    state.counters["baseline_idle_median_ms"] = bi.median * 1000;
    state.counters["baseline_idle_max_ms"] = bi.max * 1000;
    state.counters["ratio"] = i.median / bi.median;
    state.counters["scans_ratio"] = s.median / bs.median;
}

} // namespace

BENCHMARK(BM_FirstStart)
    ->ArgNames({"projects", "filled"})
    ->ArgsProduct({{10, 1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    return BenchFixtures::runBenchmarks(argc, argv);
}
