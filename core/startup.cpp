#include "startup.h"

#include <QDir>
#include <QFileInfo>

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
