#include "copyintomap.h"

#include "appendmeasurements.h"
#include "atomicfile.h"
#include "failurereason.h"
#include "measurementfilenames.h"
#include "progresssink.h"
#include "rangecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kCopyChunk = 4 * 1024 * 1024;

// Files only, hidden ones excluded, in name order.
QStringList filesOf(const QString &folder, const QStringList &patterns)
{
    QDir dir(folder);
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name);
    QStringList out;
    for (const QFileInfo &info : dir.entryInfoList())
        out.append(info.absoluteFilePath());
    return out;
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

void addFileForProjectCopy(const QString &source, const QString &projectFolder, const QString &destination,
                           QSet<QString> &copied, QStringList &errors)
{
    if (source.isEmpty() || projectFolder.isEmpty())
        return;
    const QString projectKey = cleanNativePath(projectFolder);
    const QString sourceKey = cleanNativePath(source);
    if (sourceKey != projectKey && !sourceKey.startsWith(projectKey + QLatin1Char('/')))
        return;
    const QString cleaned = QDir::cleanPath(source);
    if (copied.contains(sourceKey))
        return;
    copied.insert(sourceKey);

    QString relative = QDir::cleanPath(cleaned.mid(projectKey.size() + 1));
    while (relative.startsWith(QStringLiteral("../")))
        relative = relative.mid(3);
    if (relative == QStringLiteral("..") || relative == QStringLiteral("."))
        relative.clear();
    const QString target = QDir::cleanPath(destination + QLatin1Char('/') + relative);

    const QFileInfo sourceInfo(cleaned);
    if (!sourceInfo.exists() || !sourceInfo.isFile()) {
        errors.append(QCoreApplication::translate("QObject", "Missing file: %1").arg(cleaned));
        return;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        errors.append(QCoreApplication::translate("QObject", "Cannot create folder: %1").arg(folder));
        return;
    }
    // The destination may be the project itself: a file is never replaced by itself.
    if (sameFile(cleaned, target))
        return;
    // The copy goes to a temporary file beside the target and is renamed over it once whole:
    // a failed or interrupted copy leaves the old target. A link at the target is replaced,
    // never written through.
    const QFileInfo targetInfo(target);
    if ((targetInfo.exists() && !targetInfo.isFile()) || (targetInfo.isSymLink() && !QFile::remove(target))) {
        errors.append(QCoreApplication::translate("QObject", "Cannot replace file: %1").arg(target));
        return;
    }
    const AtomicFile::Result written = AtomicFile::write(target, [&cleaned](QIODevice &out, QString *) {
        QFile in(cleaned);
        bool readFailed = false;
        return in.open(QIODevice::ReadOnly) && copyFileRange(in, 0, out, kCopyChunk, {}, &readFailed) >= 0;
    });
    if (!written)
        errors.append(
            withFailureReason(QCoreApplication::translate("QObject", "Cannot copy %1 to %2").arg(cleaned, target), written.error));
}

CopyIntoMapOutcome copyMeasurementsIntoFolder(const QStringList &entries, const QString &destination,
                                              const std::function<QString(const QString &)> &projectRoot,
                                              ProgressSink &progress)
{
    CopyIntoMapOutcome out;
    QSet<QString> copied;
    QSet<QString> projects;
    const int total = int(entries.size());
    const QString label = QCoreApplication::translate("MainWindow", "Copying measurements...\n%1 of %2");
    progress.setRange(0, qMax(total, 1));
    progress.report(0, label.arg(0).arg(total));
    for (const QString &entry : entries) {
        if (progress.wasCanceled()) {
            out.canceled = true;
            break;
        }
        const QString project = projectRoot ? projectRoot(entry) : QString();
        if (project.isEmpty()) {
            out.errors.append(QCoreApplication::translate("MainWindow", "Cannot determine project root for: %1").arg(entry));
        } else {
            addFileForProjectCopy(entry, project, destination, copied, out.errors);
            const QString folder = QFileInfo(entry).absolutePath();
            for (const QString &params : filesOf(folder, {QStringLiteral("DeviceParams*.vek")}))
                addFileForProjectCopy(params, project, destination, copied, out.errors);
            const QString snapshot = findVekForMeasurementStamp(folder, measurementStampFromBinPath(entry));
            if (!snapshot.isEmpty())
                addFileForProjectCopy(snapshot, project, destination, copied, out.errors);
            const QString projectKey = cleanNativePath(project);
            if (!projects.contains(projectKey)) {
                projects.insert(projectKey);
                // The project's folder as spelled on disk: the key is lower-cased.
                const QString cleanedEntry = QDir::cleanPath(entry);
                const QString realProject = cleanedEntry.size() >= project.size() &&
                                                    cleanNativePath(cleanedEntry.left(projectKey.size())) == projectKey
                                                ? cleanedEntry.left(projectKey.size())
                                                : project;
                const QString index = realProject + QStringLiteral("/.index");
                if (QFileInfo(index).isDir())
                    for (const QString &file : filesOf(index, {}))
                        addFileForProjectCopy(file, project, destination, copied, out.errors);
            }
        }
        ++out.done;
        progress.report(out.done, label.arg(out.done).arg(total));
    }
    return out;
}
