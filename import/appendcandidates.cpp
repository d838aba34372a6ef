#include "appendcandidates.h"

#include "projectpaths.h"

#include <QFileInfo>
#include <QSet>

namespace {

QString folderKeyOf(const QString &path)
{
    // An absolute path's folder is the text before its last slash (the key cleans it); asked
    // for every file of a large tree, which a file info per path makes slow.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) && slash >= 0)
        return ProjectPaths::folderKey(slash == 0 ? QStringLiteral("/") : path.left(slash));
    return ProjectPaths::folderKey(QFileInfo(path).absolutePath());
}

} // namespace

bool hasAppendCandidates(const QStringList &paths)
{
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
            continue;
        const QString key = folderKeyOf(path);
        if (seen.contains(key))
            return true;
        seen.insert(key);
    }
    return false;
}

bool AppendCandidateFinder::add(const QString &path)
{
    if (!path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
        return false;
    const QString key = folderKeyOf(path);
    const auto first = m_firstInFolder.constFind(key);
    if (first == m_firstInFolder.constEnd()) {
        m_firstInFolder.insert(key, path);
        return false;
    }
    return first.value() != path;
}
