/*
 * Finds measurement files below a folder and reads one file's headers into a record for the
 * preview. A caller turns a project into a folder with legacyProjectFolder, searches it, then
 * passes each path to scanZulFile.
 */
#include "zulfilesearch.h"

#include "legacylocations.h"
#include "legacyzulimporter.h"
#include "scannedzulfile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

QStringList findZulFilesRecursive(const QString &root, bool includeBackups)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.zul")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (LegacyZulImporter::isSkippableLegacyFileName(path))
            continue;
        // Regular files only, links followed: a link to a device or a pipe is no legacy file.
        struct stat status = {};
        // A non-zero result, such as for a link whose target is gone, also leaves the file out.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (!includeBackups) {
            const QStringList parts = QFileInfo(path).absolutePath().split(QLatin1Char('/'));
            // Whole folder names are compared, including those above root: Backup2 does not match,
            // but a root inside /mnt/backup yields no files at all.
            const bool inBackup = std::any_of(parts.cbegin(), parts.cend(), [](const QString &part) {
                return part.compare(QLatin1String("Backup"), Qt::CaseInsensitive) == 0;
            });
            if (inBackup)
                continue;
        }
        files.append(path);
    }
    return files;
}

QString legacyProjectFolder(const LegacyProjectEntry &entry)
{
    if (QFileInfo(entry.path).isDir())
        return entry.path;
    return LegacyLocations::localPath(entry.path);
}

ScannedZulFile scanZulFile(const QString &path, int projectIndex)
{
    ScannedZulFile file;
    file.path = path;
    file.projectIndex = projectIndex;
    const QFileInfo info(path);
    // -1 marks a file that no longer exists, as distinct from 0 for an empty one. Failure to read
    // shows in parse, not here.
    file.size = info.exists() ? info.size() : -1;
    file.modified = info.lastModified();
    file.parse = LegacyZulImporter::parseZulFile(path, LegacyZulImporter::ReadMode::HeadersOnly);
    file.selected = true;
    return file;
}
