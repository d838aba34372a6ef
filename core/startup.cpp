#include "startup.h"

#include <QDir>
#include <QFileInfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

QString Startup::macroFileFromArguments(const QStringList &arguments, const QString &baseDir)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QFileInfo info(arguments.at(i));
        if (info.suffix().compare(QLatin1String("mcx"), Qt::CaseInsensitive) != 0)
            continue;
        if (info.isAbsolute())
            return QDir::cleanPath(info.absoluteFilePath());
        return QDir::cleanPath(QDir(baseDir).absoluteFilePath(arguments.at(i)));
    }
    return QString();
}

void Startup::growHeapsInLargeSteps()
{
#if defined(__GLIBC__)
    // A thread's heap is reserved in 64 MiB and made usable as it grows; with this pad it is
    // made usable whole when it is made, and the main heap grows by as much at a time.
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
}
