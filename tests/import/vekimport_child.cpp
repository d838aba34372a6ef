// Helper process for the failure cases of writing measurement files that a test process cannot
// set up on itself: a file-size limit (a disk that fills up) and a user without write access
// (the test may run as root, who writes everywhere).
//
//   vekimport_child [--fsize <bytes>] [--unprivileged] payload <vek> <bin>
//   vekimport_child [--fsize <bytes>] [--unprivileged] [--kill-in-payload] file <vek> <project folder>
//
// --kill-in-payload ends the process by SIGKILL at the first chunk of the measurement file:
// the snapshot is in place, the measurement file is not.
//
// Prints one line: "ok" or "error<TAB><text>" for payload; "<result><TAB><category><TAB><detail>"
// for file (the overwrite question answered Yes).
#include "vekfiling.h"
#include "vekpayload.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool killInPayload = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--fsize") && !args.isEmpty()) {
            // Writes beyond the limit fail with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = args.takeFirst().toULongLong();
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 3;
        } else if (option == QLatin1String("--kill-in-payload")) {
            killInPayload = true;
        } else if (option == QLatin1String("--unprivileged")) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 4;
        } else {
            return 2;
        }
    }
    if (args.size() != 3)
        return 2;

    QString line;
    if (args[0] == QLatin1String("payload")) {
        QString error;
        line = copyVekPayloadToBin(args[1], args[2], &error) ? QStringLiteral("ok")
                                                              : QStringLiteral("error\t") + error;
    } else if (args[0] == QLatin1String("file")) {
        VekFilingContext context;
        context.projectFolder = args[2];
        context.askOverwrite = [](const QString &, ExistingFileDecision) { return ExistingFileDecision::Overwrite; };
        VekPayloadProgress progress;
        if (killInPayload)
            progress = [](qint64, qint64) { ::raise(SIGKILL); };
        const VekFilingOutcome outcome = fileVekIntoProject(args[1], context, progress);
        line = QStringLiteral("%1\t%2\t%3").arg(int(outcome.result)).arg(outcome.category, outcome.detail);
    } else {
        return 2;
    }
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
