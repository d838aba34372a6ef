// Scan of 100,000 measurement files, once as ten small projects (10 x 10 devices x 10 channels
// x 100 files) and once as one large project (10 devices x 100 channels x 100 files), each
// channel with a DeviceParams.vek, against `find <dir> -type f | wc -l` over the same files.
// The "ratio" counter is scan time over find time in the same run. BM_ScanAgainstFindBySize does
// the same for one project of 10,000, 100,000 and 1,000,000 files (the largest built on first use).
#include "appfolders.h"
#include "benchfixtures.h"
#include "colormap.h"
#include "gsmreaddatabuilder.h"
#include "projectlist.h"
#include "projecttreemanager.h"
#include "treecache.h"
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QTemporaryDir *g_dir = nullptr;
QStringList g_projects;
QString g_large;
QString g_huge;

void fillChannel(const QString &channel, const QByteArray &params)
{
    QDir().mkpath(channel);
    GsmReadDataBuilder::writeFile(channel + QStringLiteral("/DeviceParams.vek"), params);
    for (int f = 0; f < 100; ++f) {
        QFile file(channel + QStringLiteral("/Data - %1-01-2024_%2-20-30.bin")
                                 .arg(f % 28 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(f / 28, 2, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
    }
}

void buildTree()
{
    const QString root = g_dir->path() + QStringLiteral("/tree");
    const QByteArray params = GsmReadDataBuilder().channel(1, QStringLiteral("Pump")).bytes();
    QJsonArray list;
    for (int p = 0; p < 10; ++p) {
        const QString project = root + QStringLiteral("/Project %1").arg(p);
        g_projects << project;
        list.append(QJsonObject{{"name", p == 0 ? QStringLiteral("Default") : QStringLiteral("P%1").arg(p)},
                                {"path", project},
                                {"comment", ""}});
        for (int d = 0; d < 10; ++d) {
            for (int c = 0; c < 10; ++c)
                fillChannel(project + QStringLiteral("/%1 (Hall %2)/Channel %3 (Pump)").arg(d + 1).arg(d).arg(c + 1), params);
        }
    }
    g_large = g_dir->path() + QStringLiteral("/large/Project L");
    for (int d = 0; d < 10; ++d) {
        for (int c = 0; c < 100; ++c)
            fillChannel(g_large + QStringLiteral("/%1 (Hall %2)/Channel %3 (Pump)").arg(d + 1).arg(d).arg(c + 1), params);
    }
    AppFolders::ensureDataFolder();
    QFile projects(projectsFilePath());
    projects.open(QIODevice::WriteOnly);
    projects.write(QJsonDocument(list).toJson());
}

QSet<QString> projectKeys()
{
    QSet<QString> keys;
    for (const QString &p : g_projects)
        keys.insert(QDir::cleanPath(p).toLower());
    keys.insert(QDir::cleanPath(g_large).toLower());
    if (!g_huge.isEmpty())
        keys.insert(QDir::cleanPath(g_huge).toLower());
    return keys;
}

// The baseline: the files counted by find, as a shell pipeline. Started through posix_spawn:
// a fork would mark this process's pages copy-on-write and bill the scan for the faults.
double findSecs(const QString &dir, qint64 expected = 100000)
{
    using Clock = std::chrono::steady_clock;
    int out[2];
    if (::pipe(out) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray encoded = QFile::encodeName(dir);
    char sh[] = "sh";
    char dashC[] = "-c";
    char script[] = "find \"$1\" -type f | wc -l";
    char *argv[] = {sh, dashC, script, sh, const_cast<char *>(encoded.constData()), nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ) != 0)
        std::abort();
    ::close(out[1]);
    QByteArray counted;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        counted.append(buffer, n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(out[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (counted.trimmed().toLongLong() < expected)
        std::abort();
    return secs;
}

// 1,000,000 files: 100 devices x 100 channels x 100 files.
const QString &hugeProject()
{
    if (g_huge.isEmpty()) {
        g_huge = g_dir->path() + QStringLiteral("/huge/Project H");
        const QByteArray params = GsmReadDataBuilder().channel(1, QStringLiteral("Pump")).bytes();
        for (int d = 0; d < 100; ++d) {
            for (int c = 0; c < 100; ++c)
                fillChannel(g_huge + QStringLiteral("/%1 (Hall %2)/Channel %3 (Pump)").arg(d + 1).arg(d).arg(c + 1), params);
        }
        ::sync();
    }
    return g_huge;
}

// The measurement files among nodes and their children.
qint64 fileCount(const QList<ScanNode> &nodes)
{
    qint64 count = 0;
    for (const ScanNode &node : nodes)
        count += node.isFile ? 1 : fileCount(node.children);
    return count;
}

// Scan against find, alternating in each iteration so that both see the same cache state.
// The colour map is empty, as at a first start: every channel gets a new colour.
void scanAgainstFind(benchmark::State &state, const QStringList &projects, const QString &findDir, qint64 expected)
{
    using Clock = std::chrono::steady_clock;
    const QSet<QString> keys = projectKeys();
    auto flag = std::make_shared<std::atomic_bool>(false);
    double scan = 0;
    double find = 0;
    qint64 files = 0;
    // Both once untimed: the first walk of a fresh tree pays for the inodes it brings in.
    findSecs(findDir, expected);
    for (const QString &project : projects)
        ProjectTreeManager::scanProject(project, keys, {}, flag, [](int) {}, {});
    for (auto _ : state) {
        find += findSecs(findDir, expected);
        // The results are freed after the clock stops: the program keeps them for the tree.
        QList<ProjectScanOutput> outputs;
        outputs.reserve(projects.size());
        const auto t0 = Clock::now();
        for (const QString &project : projects)
            outputs.append(ProjectTreeManager::scanProject(project, keys, {}, flag, [](int) {}, {}));
        scan += std::chrono::duration<double>(Clock::now() - t0).count();
        for (const ProjectScanOutput &out : std::as_const(outputs))
            files += fileCount(out.nodes);
    }
    const double n = double(state.iterations());
    state.counters["scan_ms"] = scan / n * 1000.0;
    state.counters["find_ms"] = find / n * 1000.0;
    state.counters["ratio"] = scan / find;
    state.counters["files"] = double(files) / n;
    if (files != expected * state.iterations())
        state.SkipWithError("unexpected file count");
}

// Arg 0: the ten small projects (one find over their folder); 1: the one large project.
void BM_ScanAgainstFind(benchmark::State &state)
{
    const bool large = state.range(0) == 1;
    scanAgainstFind(state, large ? QStringList{g_large} : g_projects,
                    large ? g_large : g_dir->path() + QStringLiteral("/tree"), 100000);
    state.SetLabel(large ? "one project of 100000 files" : "ten projects of 10000 files");
}

// One project of 10,000, 100,000 or 1,000,000 files against find over its folder.
void BM_ScanAgainstFindBySize(benchmark::State &state)
{
    const qint64 files = state.range(0);
    const QString project = files >= 1000000 ? hugeProject() : files >= 100000 ? g_large : g_projects.first();
    scanAgainstFind(state, {project}, project, files);
}

void BM_ScanSequential(benchmark::State &state)
{
    const QSet<QString> keys = projectKeys();
    auto flag = std::make_shared<std::atomic_bool>(false);
    qint64 nodes = 0;
    for (auto _ : state) {
        for (const QString &project : std::as_const(g_projects)) {
            ProjectScanOutput out = ProjectTreeManager::scanProject(project, keys, {}, flag, [](int) {}, {});
            nodes += fileCount(out.nodes);
        }
    }
    state.counters["files"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
}

void BM_ScanOnPool(benchmark::State &state)
{
    const QSet<QString> keys = projectKeys();
    auto flag = std::make_shared<std::atomic_bool>(false);
    for (auto _ : state) {
        QList<QFuture<ProjectScanOutput>> futures;
        for (const QString &project : std::as_const(g_projects))
            futures << QtConcurrent::run(QThreadPool::globalInstance(), [project, keys, flag]() {
                return ProjectTreeManager::scanProject(project, keys, {}, flag, [](int) {}, {});
            });
        for (auto &f : futures)
            benchmark::DoNotOptimize(f.result().nodes.size());
    }
}

// A reload: the tree shown from the cache, then replaced by the scanned nodes.
void BM_LoadWithModel(benchmark::State &state)
{
    QDir::setCurrent(g_dir->path() + QStringLiteral("/work"));
    QFile::remove(TreeCache::filePath());
    QFile::remove(ColorMap::filePath());
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    for (auto _ : state) {
        finished.clear();
        manager.loadProjectsToTree();
        while (finished.isEmpty())
            finished.wait(60000);
    }
}

// The first load: no tree cache, no colour map.
void BM_FirstLoadWithModel(benchmark::State &state)
{
    QDir::setCurrent(g_dir->path() + QStringLiteral("/work"));
    ProjectTreeManager manager;
    QSignalSpy finished(&manager, &ProjectTreeManager::allScansFinished);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(TreeCache::filePath());
        QFile::remove(ColorMap::filePath());
        finished.clear();
        state.ResumeTiming();
        manager.loadProjectsToTree();
        while (finished.isEmpty())
            finished.wait(60000);
    }
}

// Parts of a load, on the GUI thread or the pool, for 100,000 nodes.
QList<ScanNode> allNodes()
{
    static QList<ScanNode> nodes;
    if (nodes.isEmpty()) {
        auto flag = std::make_shared<std::atomic_bool>(false);
        for (const QString &project : std::as_const(g_projects))
            nodes += ProjectTreeManager::scanProject(project, projectKeys(), {}, flag, {}, {}).nodes;
    }
    return nodes;
}
void BM_Part_MaterializeItems(benchmark::State &state)
{
    const QList<ScanNode> nodes = allNodes();
    for (auto _ : state) {
        QStandardItemModel model;
        auto *root = new QStandardItem("p");
        model.appendRow(root);
        for (const ScanNode &n : nodes)
            root->appendRow(ProjectTreeManager::materializeNode(n));
    }
}
void BM_Part_NodesToCacheJson(benchmark::State &state)
{
    const QList<ScanNode> nodes = allNodes();
    for (auto _ : state) {
        QJsonArray a = scanNodesToJson(nodes);
        benchmark::DoNotOptimize(a);
    }
}
void BM_Part_SerializeCache(benchmark::State &state)
{
    const QJsonArray a = scanNodesToJson(allNodes());
    for (auto _ : state) {
        QByteArray b = QJsonDocument(QJsonObject{{"k", a}}).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(b);
    }
}
void BM_Part_ParseCache(benchmark::State &state)
{
    const QByteArray b = QJsonDocument(QJsonObject{{"k", scanNodesToJson(allNodes())}}).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        QJsonObject o = QJsonDocument::fromJson(b).object();
        QList<ScanNode> n;
        for (const QJsonValue &v : o.value("k").toArray())
            n.append(scanNodeFromJson(v.toObject()));
        benchmark::DoNotOptimize(n);
    }
}

} // namespace

BENCHMARK(BM_ScanAgainstFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ScanAgainstFindBySize)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_ScanSequential)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ScanOnPool)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FirstLoadWithModel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LoadWithModel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK(BM_Part_MaterializeItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_NodesToCacheJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_SerializeCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_ParseCache)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    // The load writes settings.
    BenchFixtures::isolateWidgetsRun(dir.path(), true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    buildTree();
    // The tree's writes settle before anything is timed.
    ::sync();
    return BenchFixtures::runBenchmarks(argc, argv);
}
