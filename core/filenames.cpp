#include "filenames.h"

#include <QFileInfo>

namespace FileNames {

QString numberedFileName(const QString &path, quint64 n)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return QStringLiteral("%1/%2_%3%4")
        .arg(info.absolutePath(), info.completeBaseName(), QString::number(n),
             suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

} // namespace FileNames
