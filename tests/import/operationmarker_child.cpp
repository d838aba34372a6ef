// Helper process for the interrupted-operation test: runs "Delete all measurement" on the
// project folder given as argument, reports "ready" once the marker shows progress and
// then waits inside the run, so that the test can kill it in the middle.
#include "modalanswerer.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "treedeletionmarker.h"
#include "treedeletionrunner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItem>
#include <QStandardItemModel>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    if (argc < 2)
        return 2;
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    const QString key = ProjectPaths::folderKey(folder);

    ProjectTreeManager manager;
    auto *project = new QStandardItem(QStringLiteral("Plant"));
    project->setCheckable(true);
    project->setData(key, ProjectTreeManager::FolderKeyRole);
    project->setData(folder, ProjectTreeManager::RealPathRole);
    const ProjectScanOutput scan = ProjectTreeManager::scanProject(
        folder, {key}, {}, std::make_shared<std::atomic_bool>(false), nullptr, nullptr);
    for (const ScanNode &node : scan.nodes)
        project->appendRow(ProjectTreeManager::materializeNode(node));
    manager.model()->appendRow(project);

    TreeDeletionHooks hooks;
    attachOperationMarker(hooks, 0);
    const auto write = hooks.markerProgress;
    hooks.markerProgress = [write](const QString &op, const QString &details, int processed, int total) {
        write(op, details, processed, total);
        if (processed < 1)
            return;
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            in.readLine(); // blocks until the test kills this process
    };

    ModalAnswerer answerer;
    answerer.answerAll({QStringLiteral("Yes"), QStringLiteral("OK")});
    TreeDeletionRunner runner(nullptr, &manager, hooks);
    runner.deleteAll(key);
    return 0;
}
