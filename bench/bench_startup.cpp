// The program's start in a fresh process, from constructing the main window until it is shown
// and idle: painted, its tree showing what it has for the checked project, that project opened,
// and a zero timer through. Each start runs in a child of its own (the project manager is one
// instance per process), with its own home and data folders.
//
// BM_StartWithTreeCache: a checked project of 100,000 measurement files (10 devices x 100
// channels x 100 files) with its tree cache, against the same start without the cache.
// BM_StartWithManyProjects: 10,000 listed projects against 10.
// The big project's scan is held until the start is measured (its result arrives after it), then
// let go; the other projects' folders read as empty. "settled_ms" is the time from then until all
// scans have finished and the checked project is open again.
// BM_StartWithTreeOnDisk/<files>: the same start with the project's tree really on disk and its
// scan let run: from exec until the checked project shows its whole tree opened, against the
// baseline "cacheload": from exec until a process has read the tree cache and built its items.
// MEROVAN_BENCH_START_ONLY=1 in a child's environment ends it once started, for profiling.
// The "ratio" counter is the first start's median over its baseline's median, in the same run.
#include "benchfixtures.h"
#include "mainwindowfactory.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "scanfilesource.h"
#include "scannode.h"
#include "startup.h"
#include "treecache.h"
#include "treecacheload.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char *const kChildFlag = "--startup-child";
const char *const kDiskChildFlag = "--disk-start-child";
const char *const kCacheLoadFlag = "--cache-load-child";
QTemporaryDir *g_dir = nullptr;

// Holds the big project's scan until released, then serves its tree (see writeScenario); every
// other folder reads as empty at once. One held task only: painting uses the same thread pool.
class HeldScanSource : public ScanFileSource
{
public:
    explicit HeldScanSource(const QString &bigProject)
        : m_big(bigProject)
    {
    }
    bool list(const QString &folder, QList<Entry> &entries) const override
    {
        if (folder != m_big && !folder.startsWith(m_big + QLatin1Char('/')))
            return false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
        }
        const int depth = folder == m_big ? 0 : int(QStringView(folder).mid(m_big.size()).count(QLatin1Char('/')));
        if (depth == 0) {
            for (int d = 0; d < 10; ++d)
                entries.append({QStringLiteral("%1 (Hall %2)").arg(d + 1).arg(d), Kind::Folder});
        } else if (depth == 1) {
            for (int c = 0; c < 100; ++c)
                entries.append({QStringLiteral("Channel %1 (Pump)").arg(c + 1), Kind::Folder});
        } else if (depth == 2) {
            for (int f = 0; f < 100; ++f)
                entries.append({QStringLiteral("Data - %1.bin").arg(stamp(f)), Kind::File});
        }
        return true;
    }
    bool readHeader(const QString &, GSM_READ_DATA &) const override { return false; }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    static QString stamp(int f)
    {
        return QStringLiteral("%1-01-2024_%2-20-30").arg(f % 28 + 1, 2, 10, QLatin1Char('0')).arg(f / 28, 2, 10, QLatin1Char('0'));
    }

private:
    const QString m_big;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_released = false;
};

QString projectPath(const QString &root, int p)
{
    return root + QStringLiteral("/projects/Project %1").arg(p);
}

QString cacheFile(const QString &root)
{
    return root + QStringLiteral("/data/") + QLatin1String(Startup::kOrganizationName) + QLatin1Char('/')
        + QLatin1String(Startup::kApplicationName) + QStringLiteral("/data/treecache.json");
}

// One scenario's folders: home, config and data, the project list and, when asked, the cache.
QString writeScenario(const QString &name, int projects, bool bigProject, bool withCache)
{
    const QString root = g_dir->path() + QLatin1Char('/') + name;
    const QString dataDir = QFileInfo(cacheFile(root)).absolutePath();
    QDir().mkpath(dataDir);
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/config"));

    QJsonArray list;
    list.append(QJsonObject{{"name", "Default"}, {"path", root + "/home/Merovan"}, {"comment", "4711_Muster-Messort"}});
    for (int p = 1; p < projects; ++p)
        list.append(QJsonObject{{"name", QStringLiteral("Project %1").arg(p)}, {"path", projectPath(root, p)}, {"comment", ""}});
    const QString big = projectPath(root, 0);
    if (bigProject)
        list.append(QJsonObject{{"name", "Big"}, {"path", big}, {"comment", ""}});
    QFile file(dataDir + QStringLiteral("/projects.json"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write(QJsonDocument(list).toJson());
    file.close();

    if (bigProject) {
        // The big project is the checked one.
        QSettings settings(root + QStringLiteral("/config/") + QLatin1String(Startup::kOrganizationName) + QLatin1Char('/')
                               + QLatin1String(Startup::kApplicationName) + QStringLiteral(".conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(big));
    }
    if (withCache) {
        const QString bigKey = ProjectPaths::folderKey(big);
        QList<ScanNode> devices;
        for (int d = 0; d < 10; ++d) {
            ScanNode device;
            device.name = QStringLiteral("%1 (Hall %2)").arg(d + 1).arg(d);
            device.path = bigKey + QLatin1Char('/') + device.name.toLower();
            for (int c = 0; c < 100; ++c) {
                ScanNode channel;
                channel.name = QStringLiteral("Channel %1 (Pump)").arg(c + 1);
                channel.path = device.path + QLatin1Char('/') + channel.name.toLower();
                channel.isChannel = true;
                const QString real = big + QLatin1Char('/') + device.name + QLatin1Char('/') + channel.name;
                for (int f = 0; f < 100; ++f) {
                    ScanNode bin;
                    bin.isFile = true;
                    const QString stamp = HeldScanSource::stamp(f);
                    bin.name = QStringLiteral("Data - %1/01/2024 %2:20:30")
                                   .arg(f % 28 + 1, 2, 10, QLatin1Char('0'))
                                   .arg(f / 28, 2, 10, QLatin1Char('0'));
                    bin.binPath = real + QStringLiteral("/Data - ") + stamp + QStringLiteral(".bin");
                    bin.color = QColor::fromHsv((d * 100 + c) % 360, 200, 200);
                    channel.children.append(bin);
                }
                device.children.append(channel);
            }
            devices.append(device);
        }
        if (!TreeCache::save(QJsonObject{{bigKey, scanNodesToJson(devices)}}, nullptr, cacheFile(root)))
            std::abort();
    }
    return root;
}

// Notes the first paint of the watched widget.
class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// In a child: the start, then the settling of the released scans; prints both in seconds.
int runChild(const QString &bigProject, bool expectCached)
{
    HeldScanSource source(bigProject);
    ScanFileSource::setCurrent(&source);
    QElapsedTimer clock;
    clock.start();

    QMainWindow *window = createMainWindow().release();
    PaintWatch paint;
    window->installEventFilter(&paint);
    window->resize(1200, 800);
    window->show();

    auto *manager = window->findChild<ProjectTreeManager *>();
    auto *controller = window->findChild<ProjectTreeViewController *>();
    auto *view = window->findChild<QTreeView *>(QStringLiteral("projectTreeView"));
    bool scansFinished = false;
    QObject::connect(manager, &ProjectTreeManager::allScansFinished, manager, [&] { scansFinished = true; });

    // The expansion opens the first child of each level last.
    const auto opened = [&](QStandardItem *project) {
        for (QStandardItem *item = project; item && item->hasChildren(); item = item->child(0)) {
            if (!view->isExpanded(item->index()))
                return false;
        }
        return project && !controller->isExpandingProject();
    };
    // Idle: the window exposed, the checked project's items all in and opened, and this
    // zero timer let through.
    const auto idle = [&] {
        QStandardItem *project = manager->checkedProjectItem();
        if (!paint.painted || !window->windowHandle() || !window->windowHandle()->isExposed() || !project)
            return false;
        // With a cache: its items, not the placeholder; without: whatever the tree has (the
        // placeholder, or what the project's scan found), while other projects' scans may
        // still be arriving.
        if (expectCached && !(project->child(0) && project->child(0)->isEnabled()))
            return false;
        return opened(project);
    };
    double started = -1;
    double settled = -1;
    QTimer ping;
    ping.setInterval(0);
    QObject::connect(&ping, &QTimer::timeout, &ping, [&] {
        if (started < 0) {
            if (idle()) {
                started = double(clock.nsecsElapsed()) / 1e9;
                // For profiling one start alone.
                if (qEnvironmentVariableIsSet("MEROVAN_BENCH_START_ONLY")) {
                    std::printf("%.9f -1\n", started);
                    std::fflush(stdout);
                    std::_Exit(0);
                }
                clock.restart();
                source.release();
            }
            return;
        }
        if (scansFinished && manager->pendingScans() == 0 && opened(manager->checkedProjectItem())) {
            settled = double(clock.nsecsElapsed()) / 1e9;
            QCoreApplication::exit(0);
        }
    });
    ping.start();
    QApplication::exec();
    std::printf("%.9f %.9f\n", started, settled);
    std::fflush(stdout);
    // The window's teardown is no part of the start.
    std::_Exit(0);
}

struct Times
{
    double start = -1;
    double settled = -1;
};

// The scenario's tree cache as it was written (none for a start without one): the last
// child's scans rewrote it.
void restoreCache(const QString &root)
{
    static QHash<QString, QByteArray> pristine;
    if (!pristine.contains(root)) {
        QFile file(cacheFile(root));
        pristine.insert(root, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    const QByteArray bytes = pristine.value(root);
    QFile::remove(cacheFile(root));
    if (bytes.isEmpty())
        return;
    QFile file(cacheFile(root));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// A child of the scenario: its own home and data folders, its tree cache as written.
void prepareChild(QProcess &child, const QString &root)
{
    restoreCache(root);
    const QProcessEnvironment env = BenchFixtures::childEnvironment(root);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

Times childStart(const QString &root)
{
    QProcess child;
    prepareChild(child, root);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kChildFlag), projectPath(root, 0),
                 QFile::exists(cacheFile(root)) ? QStringLiteral("cached") : QStringLiteral("uncached")});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    Times t;
    if (parts.size() == 2) {
        t.start = parts.at(0).toDouble();
        t.settled = parts.at(1).toDouble();
    }
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Starts the scenario and its baseline alternately, so both meet the same machine.
void compare(benchmark::State &state, const QString &subject, const QString &baseline)
{
    std::vector<double> a, b, as, bs;
    childStart(subject);
    childStart(baseline);
    for (auto _ : state) {
        const Times s = childStart(subject);
        const Times t = childStart(baseline);
        if (s.start < 0 || t.start < 0) {
            state.SkipWithError("a child start failed");
            return;
        }
        a.push_back(s.start);
        b.push_back(t.start);
        as.push_back(s.settled);
        bs.push_back(t.settled);
    }
    state.counters["start_ms"] = median(a) * 1000;
    state.counters["baseline_ms"] = median(b) * 1000;
    state.counters["settled_ms"] = median(as) * 1000;
    state.counters["baseline_settled_ms"] = median(bs) * 1000;
    state.counters["ratio"] = median(a) / median(b);
}

void BM_StartWithTreeCache(benchmark::State &state)
{
    static const QString withCache = writeScenario(QStringLiteral("cache"), 1, true, true);
    static const QString without = writeScenario(QStringLiteral("nocache"), 1, true, false);
    state.SetLabel("100000 cached files against no cache");
    compare(state, withCache, without);
}

void BM_StartWithManyProjects(benchmark::State &state)
{
    static const int count = qEnvironmentVariableIsSet("MEROVAN_BENCH_PROJECTS") ? qEnvironmentVariableIntValue("MEROVAN_BENCH_PROJECTS") : 10000;
    static const QString many = writeScenario(QStringLiteral("many"), count, false, false);
    static const QString few = writeScenario(QStringLiteral("few"), 10, false, false);
    state.SetLabel("10000 projects against 10");
    compare(state, many, few);
}


// Seconds on the steady clock, which all processes of the machine share.
double steadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The big project on disk: devices x 100 channels x 100 empty measurement files, checked, and
// its tree cache as its scan makes it.
QString writeDiskScenario(int devices)
{
    const QString name = QStringLiteral("disk%1").arg(devices);
    const QString root = writeScenario(name, 1, true, false);
    const QString big = projectPath(root, 0);
    for (int d = 0; d < devices; ++d) {
        for (int c = 0; c < 100; ++c) {
            const QString folder = big + QStringLiteral("/%1 (Hall %2)/Channel %3 (Pump)").arg(d + 1).arg(d).arg(c + 1);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f) {
                const QByteArray path = QFile::encodeName(folder + QStringLiteral("/Data - ") + HeldScanSource::stamp(f) + QStringLiteral(".bin"));
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
                if (fd < 0)
                    std::abort();
                ::close(fd);
            }
        }
    }
    const QString bigKey = ProjectPaths::folderKey(big);
    const ProjectScanOutput scanned = ProjectTreeManager::scanProject(big, {bigKey}, {}, std::make_shared<std::atomic_bool>(false), {}, {});
    if (!TreeCache::save(QJsonObject{{bigKey, scanNodesToJson(scanned.nodes)}}, nullptr, cacheFile(root)))
        std::abort();
    return root;
}

// In a child: the start with the scan let run. Prints the steady-clock times at which the checked
// project was first opened with all its items, and opened again after all scans had finished.
int runDiskChild(int expected)
{
    QMainWindow *window = createMainWindow().release();
    window->resize(1200, 800);
    window->show();
    auto *manager = window->findChild<ProjectTreeManager *>();
    auto *controller = window->findChild<ProjectTreeViewController *>();
    bool scansFinished = false;
    double opened = -1;
    // Whether the last slice ended an opening of the whole project. The opening that follows
    // the last scan may end within the call that announces it, before allScansFinished.
    bool openedWhole = false;
    const auto settle = [&] {
        if (openedWhole && scansFinished && manager->pendingScans() == 0) {
            std::printf("%.9f %.9f\n", opened, steadyNow());
            std::fflush(stdout);
            std::_Exit(0);
        }
    };
    QObject::connect(manager, &ProjectTreeManager::allScansFinished, manager, [&] {
        scansFinished = true;
        settle();
    });
    QObject::connect(controller, &ProjectTreeViewController::expansionSliceDone, controller, [&](int processed, int total) {
        openedWhole = !controller->isExpandingProject() && processed == total && total == expected
            && window->windowHandle() && window->windowHandle()->isExposed();
        if (!openedWhole)
            return;
        if (opened < 0)
            opened = steadyNow();
        settle();
    });
    return QApplication::exec();
}

// In a child: the baseline, the tree cache read and its items built.
int runCacheLoadChild(const QString &path, const QString &key)
{
    delete ProjectTreeManager::materializeNode(ScanNode{});
    ScanNode file;
    file.isFile = true;
    delete ProjectTreeManager::materializeNode(file);
    TreeCacheLoad::LoadedTreeCache loaded = TreeCacheLoad::loadTreeCacheWithItems({key}, path);
    const double done = steadyNow();
    if (loaded.items.value(key).isEmpty())
        std::abort();
    std::printf("%.9f %.9f\n", done, done);
    std::fflush(stdout);
    std::_Exit(0);
}

// Seconds from exec to each of the two steady-clock times that the child prints.
std::pair<double, double> execChild(const QString &root, const QStringList &args)
{
    QProcess child;
    prepareChild(child, root);
    const double exec = steadyNow();
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return {-1, -1};
    return {parts.at(0).toDouble() - exec, parts.at(1).toDouble() - exec};
}

void BM_StartWithTreeOnDisk(benchmark::State &state)
{
    const int devices = int(state.range(0) / 10000);
    static QHash<int, QString> roots;
    if (!roots.contains(devices))
        roots.insert(devices, writeDiskScenario(devices));
    const QString root = roots.value(devices);
    const QString big = projectPath(root, 0);
    const int expected = 1 + devices + devices * 100 + devices * 10000;
    const QStringList subject{QString::fromLatin1(kDiskChildFlag), QString::number(expected)};
    const QStringList baseline{QString::fromLatin1(kCacheLoadFlag), cacheFile(root), ProjectPaths::folderKey(big)};
    std::vector<double> opened, settled, loaded;
    for (auto _ : state) {
        const auto s = execChild(root, subject);
        const auto b = execChild(root, baseline);
        if (s.first < 0 || b.first < 0) {
            state.SkipWithError("a child start failed");
            return;
        }
        opened.push_back(s.first);
        settled.push_back(s.second);
        loaded.push_back(b.first);
    }
    std::sort(opened.begin(), opened.end());
    state.counters["opened_min_ms"] = opened.front() * 1000;
    state.counters["opened_ms"] = median(opened) * 1000;
    state.counters["opened_max_ms"] = opened.back() * 1000;
    state.counters["settled_ms"] = median(settled) * 1000;
    state.counters["cacheload_ms"] = median(loaded) * 1000;
    state.counters["ratio"] = median(opened) / median(loaded);
    state.SetLabel(QStringLiteral("%1 files on disk, scan running, against the cache load").arg(state.range(0)).toStdString());
}
} // namespace

BENCHMARK(BM_StartWithTreeCache)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartWithManyProjects)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StartWithTreeOnDisk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc >= 3 && (std::strcmp(argv[1], kDiskChildFlag) == 0 || std::strcmp(argv[1], kCacheLoadFlag) == 0)) {
        // As the program starts.
        Startup::growHeapsInLargeSteps();
        Q_INIT_RESOURCE(resources);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
        if (std::strcmp(argv[1], kDiskChildFlag) == 0)
            return runDiskChild(std::atoi(argv[2]));
        if (argc == 4)
            return runCacheLoadChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        Startup::growHeapsInLargeSteps();
        Q_INIT_RESOURCE(resources);
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
        return runChild(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "cached") == 0);
    }
    QTemporaryDir dir;
    g_dir = &dir;
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
