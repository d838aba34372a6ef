#pragma once

// The main-window suites' common set-up: a clean settings store, data folder and operation
// marker, a temporary folder with the listed projects, the simulated device when asked, and a
// shown window whose tree has loaded and scanned.

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class MainWindow;
class QStandardItem;
class QTemporaryDir;
class SimulatedVekDevice;
struct VekDeviceScenario;

class MainWindowFixture
{
public:
    struct WindowOptions {
        QSize size {1000, 700}; // an invalid size keeps the window's own
        // Also wait until the checked project is the one the settings name.
        bool checkedProjectLoaded = true;
        // Also wait until the checked project's expansion has ended.
        bool projectExpanded = false;
        // Also wait until these files are items of the tree.
        QStringList files;
        // Also wait until the tree lists this many measurement files (any when negative).
        int fileCount = -1;
        // Also wait for a suite's own condition.
        std::function<bool(MainWindow &)> ready;
        // Runs right after construction, before any event: for what a suite puts in place
        // before the window's deferred start-up steps.
        std::function<void(MainWindow &)> created;
    };

    MainWindowFixture();
    ~MainWindowFixture();

    // Once per test executable, from initTestCase(): the resources and the names the settings
    // live under.
    static void initApplication();
    // An empty settings store, no data folder, no operation marker.
    static void clearState();

    // From init(): the clean state and a fresh temporary folder; then the project list
    // (Default, then each name as a folder of the temporary folder) with the project at index
    // checked as the checked one (none when negative).
    bool setUp(const QStringList &projects = {QStringLiteral("Site North")}, int checked = 0);
    // From cleanup(): the device, then the temporary folder.
    void tearDown();

    // The temporary folder, and a path inside it.
    QString root() const;
    QString path(const QString &name) const;
    // The folder of the project at index (in the order given to setUp()).
    QString project(int index = 0) const { return m_projects.value(index); }
    // Names project as the checked one in the settings.
    static void check(const QString &project);

    // The simulated device playing scenario; reached as the stored port choice when storePort.
    // Null when it does not start.
    SimulatedVekDevice *startDevice(const VekDeviceScenario &scenario, bool storePort = true);
    SimulatedVekDevice *device() const { return m_device.get(); }

    // Null when the window is not exposed or its tree does not get ready in time.
    static std::unique_ptr<MainWindow> openWindow(const WindowOptions &options);
    static std::unique_ptr<MainWindow> openWindow() { return openWindow(WindowOptions()); }

    // The tree's item of a measurement file, null when it has none.
    static QStandardItem *binItem(MainWindow &window, const QString &path);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SimulatedVekDevice> m_device;
    QStringList m_projects;
};
