#include "appendcandidates.h"

#include "projectpaths.h"

#include <QFileInfo>
#include <QSet>

bool hasAppendCandidates(const QStringList &paths)
{
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
            continue;
        const QString key = ProjectPaths::folderKey(QFileInfo(path).absolutePath());
        if (seen.contains(key))
            return true;
        seen.insert(key);
    }
    return false;
}
