// Helper process for the interrupted-operation test: runs a guarded operation,
// reports "ready" once its marker is on disk and then waits, so that the test can
// kill it in the middle of the run.
#include "operationmarker.h"
#include "operationmarkerthrottle.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));

    OperationMarkerThrottle marker(QStringLiteral("Delete all measurements"), QStringLiteral("/data/project"), 0);
    marker.update(0, 40);
    marker.update(7, 40);

    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    in.readLine(); // blocks until the test kills this process
    removeOperationMarkerArtifacts();
    return 0;
}
