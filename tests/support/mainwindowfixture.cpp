/*
 * Brings settings, data folder and temporary projects to a known state, then builds the real main
 * window on them and waits until its tree has settled. The settings store links the steps: check()
 * and startDevice() write the checked project and the port choice there, so both have to run
 * before openWindow() constructs the window. initApplication() comes before all of them, since a
 * default QSettings finds its store by the organization and application names. The fixture owns
 * the folder and the device, the caller owns the window.
 */
#include "mainwindowfixture.h"

#include "appfolders.h"
#include "mainwindow.h"
#include "operationmarker.h"
#include "projectfixture.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "serialportsettings.h"
#include "simulatedvekdevice.h"
#include "startup.h"
#include "vekdevicescenario.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

// Outside any namespace, as the resource initialiser asks.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

// Defaulted here rather than in the header, where the types behind the unique_ptr members are only
// forward-declared and could not be destroyed.
MainWindowFixture::MainWindowFixture() = default;
MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::initApplication()
{
    initResources();
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

void MainWindowFixture::clearState()
{
    QSettings().clear();
    QDir(AppFolders::dataFolder()).removeRecursively();
    removeOperationMarkerArtifacts();
}

bool MainWindowFixture::setUp(const QStringList &projects, int checked)
{
    // Without this, a second setUp() would append to the old project list and project(0) would
    // name a folder already removed.
    tearDown();
    clearState();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        return false;
    QList<QPair<QString, QString>> list;
    for (const QString &name : projects) {
        const QString folder = path(name);
        if (!QDir().mkpath(folder))
            return false;
        m_projects << folder;
        list.append({name, folder});
    }
    if (!ProjectFixture::writeProjectList(path(QStringLiteral("Default")), list))
        return false;
    // An index past the end acts like a negative one: with one project, 0 checks it, while 1 and
    // -1 leave the setting cleared.
    if (checked >= 0 && checked < m_projects.size())
        check(m_projects.at(checked));
    return true;
}

void MainWindowFixture::tearDown()
{
    m_device.reset();
    m_dir.reset();
    m_projects.clear();
}

QString MainWindowFixture::root() const
{
    return m_dir ? m_dir->path() : QString();
}

QString MainWindowFixture::path(const QString &name) const
{
    return m_dir ? m_dir->filePath(name) : QString();
}

void MainWindowFixture::check(const QString &project)
{
    // Stored as a folder key, the form in which openWindow() later compares it with the manager's
    // checked path.
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(project));
}

SimulatedVekDevice *MainWindowFixture::startDevice(const VekDeviceScenario &scenario, bool storePort)
{
    m_device = std::make_unique<SimulatedVekDevice>();
    if (!m_device->start()) {
        // Reset so that device() is null too, in step with the result.
        m_device.reset();
        return nullptr;
    }
    scenario.applyTo(*m_device);
    // A pseudo-terminal is not listed as a port: it is reached as the stored choice.
    if (storePort)
        SerialPortSettings::storeChoice(m_device->portPath());
    return m_device.get();
}

std::unique_ptr<MainWindow> MainWindowFixture::openWindow(const WindowOptions &options)
{
    // Read before the window exists, so nothing the window writes at start-up can shift the
    // expected project.
    const QString checkedKey = QSettings().value(QStringLiteral("projects/lastCheckedPath")).toString();
    auto window = std::make_unique<MainWindow>();
    if (options.created)
        options.created(*window);
    if (options.size.isValid())
        window->resize(options.size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    ProjectTreeViewController *view = window->treeViewController();
    ProjectTreeManager *manager = window->projectTreeManager();
    // Evaluated afresh on each pass while the event loop runs, so all conditions must hold at the
    // same moment. The file count must match exactly: 4 files with fileCount 3 keep it waiting
    // until the limit.
    auto ready = [&] {
        if (view->isProjectLoading() || manager->pendingScans() != 0)
            return false;
        if (options.checkedProjectLoaded && manager->getCheckedProjectPath() != checkedKey)
            return false;
        if (options.projectExpanded && view->isExpandingProject())
            return false;
        if (options.fileCount >= 0 && manager->getAllBinFiles().size() != options.fileCount)
            return false;
        for (const QString &file : options.files) {
            if (!binItem(*window, file))
                return false;
        }
        return !options.ready || options.ready(*window);
    };
    if (!QTest::qWaitFor(ready, 20000))
        return nullptr;
    return window;
}

QStandardItem *MainWindowFixture::binItem(MainWindow &window, const QString &path)
{
    const QString key = ProjectPaths::folderKey(path);
    // A std::function, because the search calls itself. It goes depth first through column 0; the
    // item found stays the model's.
    std::function<QStandardItem *(QStandardItem *)> visit = [&](QStandardItem *item) -> QStandardItem * {
        if (ProjectPaths::folderKey(item->data(ProjectTreeManager::BinPathRole).toString()) == key)
            return item;
        for (int row = 0; row < item->rowCount(); ++row) {
            if (QStandardItem *found = visit(item->child(row, 0)))
                return found;
        }
        return nullptr;
    };
    QStandardItemModel *model = window.projectTreeManager()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QStandardItem *found = visit(model->item(row, 0)))
            return found;
    }
    return nullptr;
}
