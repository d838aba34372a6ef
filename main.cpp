#include "appfolders.h"
#include "applogger.h"
#include "appversion.h"
#include "instancelock.h"
#include "leftovers.h"
#include "localizationmanager.h"
#include "macrofileassociation.h"
#include "mainwindow.h"
#include "mergerecovery.h"
#include "quitsignals.h"
#include "startup.h"

#ifdef MEROVAN_HAVE_QT_BLUETOOTH
#include "qtblebackend.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSurfaceFormat>
#include <QSysInfo>
#include <QTimer>

#include <memory>

int main(int argc, char **argv)
{
    Startup::growHeapsInLargeSteps();
    Q_INIT_RESOURCE(resources);

    auto app = std::make_unique<QApplication>(argc, argv);

    // Installed first: a signal that arrives during start-up quits as soon as the loop runs.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, app.get(), [](int signalNumber) {
        qCInfo(logApp) << "Quit requested by signal" << signalNumber;
        // Ends the loops at once: quit() would first ask the windows, and an editor that is
        // running a macro refuses to close.
        QCoreApplication::exit(0);
    });

    // A relative macro path typed in a shell means the folder we were started from.
    const QString startDir = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));

    // Before the first settings write: a crash may have left a lock that would stall it, and
    // save temporaries nobody removes. Cleared only when no other instance runs.
    InstanceLock instanceLock(QFileInfo(Leftovers::settingsFiles().constFirst()).absolutePath()
                              + QStringLiteral("/Merovan.instance"));
    instanceLock.acquire();
    Leftovers::clearAtStart(instanceLock.isAlone(), AppFolders::dataFolder(), AppLogger::logDirectory());
    instanceLock.share();

    auto format = std::make_unique<QSurfaceFormat>();
    format->setRenderableType(QSurfaceFormat::OpenGL);
    format->setProfile(QSurfaceFormat::CompatibilityProfile);
    format->setVersion(3, 3);
    QSurfaceFormat::setDefaultFormat(*format);

    QCoreApplication::setApplicationVersion(QString::fromLatin1(AppVersion::kVersion));
    QGuiApplication::setApplicationDisplayName(AppVersion::displayName(QCoreApplication::applicationName()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/UI_Icon.ico")));

    AppLogger::initialize();
    qCInfo(logApp) << "Application startup" << QGuiApplication::applicationDisplayName();
    qCInfo(logApp) << "Log file" << AppLogger::currentLogFilePath();
    qCInfo(logApp) << "Executable" << QCoreApplication::applicationFilePath();
    qCInfo(logApp) << "Arguments" << QCoreApplication::arguments();
    qCInfo(logApp) << "OS" << QSysInfo::prettyProductName();
    qCInfo(logApp) << "Working directory" << QDir::currentPath();
    // The Default project and the firmware and macro folders are there from the first start.
    const QString notMade = AppFolders::ensureHomeFolders();
    if (!notMade.isEmpty())
        qCWarning(logApp) << "Cannot create folder" << notMade;
    // A merge that a crash interrupted is finished or undone before the tree is read; its
    // marker stays for the notice.
    if (instanceLock.isAlone())
        recoverInterruptedMergeAtStart();

#ifdef MEROVAN_HAVE_QT_BLUETOOTH
    QtBleBackend::install();
#endif
    registerMacroFileAssociation();
    LocalizationManager::applyStoredLanguage(app.get());

    auto window = std::make_unique<MainWindow>();
    window->show();

    const QString macroFile = Startup::macroFileFromArguments(QCoreApplication::arguments(), startDir);
    if (!macroFile.isEmpty()) {
        MainWindow *target = window.get();
        QTimer::singleShot(0, target, [target, macroFile] { target->openAndRunMacroFile(macroFile); });
    }

    const int exitCode = QApplication::exec();

    qCInfo(logApp) << "Application shutdown" << exitCode;
    AppLogger::shutdown();

    window.reset();
    format.reset();
    app.reset();
    return exitCode;
}
