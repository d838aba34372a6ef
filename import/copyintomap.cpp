/*
 * Copies measurements and their companion files out of project folders into one destination,
 * keeping each file's path below its project. copyMeasurementsIntoFolder walks the entries and
 * passes the measurement, its parameter files, its snapshot and the project's index files to
 * addFileForProjectCopy, which picks a target name and writes it. One ProjectCopyRun is shared by
 * the whole run: copied keeps a companion of several measurements from being handled twice, and
 * written tells which source owns a target. A measurement has to go before its snapshot, because
 * the target it returns decides the snapshot's name. Failures are collected as texts and do not
 * stop the run.
 */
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
    // An empty pattern list lets every file name through, which the call for the ".index" folder
    // relies on.
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name);
    QStringList out;
    for (const QFileInfo &info : dir.entryInfoList())
        out.append(info.absoluteFilePath());
    return out;
}

// Compares canonical paths, so two spellings or a link to the same file count as equal. A missing
// file has an empty canonical path; without the isEmpty test two missing files would be taken for
// one.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

// Starts with an empty written table and no measurement target, so no name is ever seen as taken
// and the numbered names never come into play: an existing target is replaced. Only the copied set
// is carried from one call to the next.
void addFileForProjectCopy(const QString &source, const QString &projectFolder, const QString &destination,
                           QSet<QString> &copied, QStringList &errors)
{
    ProjectCopyRun run;
    run.copied = copied;
    addFileForProjectCopy(source, projectFolder, destination, run, errors);
    copied = run.copied;
}

QString addFileForProjectCopy(const QString &source, const QString &projectFolder, const QString &destination,
                              ProjectCopyRun &run, QStringList &errors, const QString &measurementTarget)
{
    if (source.isEmpty() || projectFolder.isEmpty())
        return {};
    const QString projectKey = cleanNativePath(projectFolder);
    const QString sourceKey = cleanNativePath(source);
    // The added "/" keeps a sibling out: with project "c:/map", the source "c:/map2/x.bin" has the
    // same first letters but is not below it.
    if (sourceKey != projectKey && !sourceKey.startsWith(projectKey + QLatin1Char('/')))
        return {};
    const QString cleaned = QDir::cleanPath(source);
    if (run.copied.contains(sourceKey))
        return {};
    // Marked before the checks below, so a source that fails is reported once and not tried again
    // in this run.
    run.copied.insert(sourceKey);

    // The key is used only for its length; the text comes from the source and keeps its case. For
    // project "C:/Maps/A" (9 characters) and source "C:/Maps/A/dev/ch/x.bin", mid(10) gives
    // "dev/ch/x.bin".
    QString relative = QDir::cleanPath(cleaned.mid(projectKey.size() + 1));
    // Leading ".." parts would move the joined target above the destination.
    while (relative.startsWith(QStringLiteral("../")))
        relative = relative.mid(3);
    if (relative == QStringLiteral("..") || relative == QStringLiteral("."))
        relative.clear();
    QString target = QDir::cleanPath(destination + QLatin1Char('/') + relative);

    const QFileInfo sourceInfo(cleaned);
    if (!sourceInfo.exists() || !sourceInfo.isFile()) {
        errors.append(QCoreApplication::translate("QObject", "Missing file: %1").arg(cleaned));
        return {};
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        errors.append(QCoreApplication::translate("QObject", "Cannot create folder: %1").arg(folder));
        return {};
    }
    // The destination may be the project itself: a file is never replaced by itself.
    if (sameFile(cleaned, target))
        return {};

    // Another project's file took this path in this run: both are kept.
    const auto takenInRun = [&](const QString &path) {
        const auto it = run.written.constFind(path);
        return it != run.written.constEnd() && it.value() != sourceKey;
    };
    const QString naturalTarget = target;
    bool moved = false;
    if (!measurementTarget.isEmpty()) {
        // Folder and base name come from the measurement, the suffix from the file itself: with
        // the measurement at "ch/a_1.bin", "a.vek" becomes "ch/a_1.vek".
        target = QFileInfo(measurementTarget).absolutePath() + QLatin1Char('/')
                 + QFileInfo(measurementTarget).completeBaseName() + QLatin1Char('.') + QFileInfo(target).suffix();
        moved = target != naturalTarget;
    }
    if (takenInRun(target) && sameFileBytes(cleaned, target))
        return target;
    // A file that was there before the run is replaced under its natural name. Only a target
    // written in this run from another source, or a moved name already holding other bytes, leads
    // to numbering. Numbering starts from the natural name: "x.bin" tries "x_1.bin", then
    // "x_2.bin".
    if (takenInRun(target) || (moved && QFileInfo::exists(target) && !sameFileBytes(cleaned, target))) {
        const QFileInfo info(naturalTarget);
        const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        // A measurement's new name must be free for its snapshot as well.
        const bool measurement = suffix.compare(QStringLiteral(".bin"), Qt::CaseInsensitive) == 0;
        for (int n = 1;; ++n) {
            const QString candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(n), suffix);
            const QString candidateVek = QStringLiteral("%1_%2.vek").arg(stem, QString::number(n));
            if (run.written.contains(candidate))
                continue;
            // A copy of this very file from an earlier run (one that was interrupted) is reused.
            const QFileInfo existing(candidate);
            // Only the name is reused: the copy below still runs and enters the target in written.
            if (existing.isFile() && !existing.isSymLink() && sameFileBytes(cleaned, candidate)) {
                target = candidate;
                break;
            }
            // exists() follows links and is false for a broken one, so isSymLink is needed to
            // count that name as taken.
            if (existing.exists() || existing.isSymLink())
                continue;
            if (measurement && (QFileInfo::exists(candidateVek) || run.written.contains(candidateVek)))
                continue;
            target = candidate;
            break;
        }
        moved = true;
    }
    if (moved)
        run.renamed.append(QStringLiteral("%1 -> %2").arg(QDir::toNativeSeparators(cleaned), QDir::toNativeSeparators(target)));

    // The copy goes to a temporary file beside the target and is renamed over it once whole:
    // a failed or interrupted copy leaves the old target. A link at the target is replaced,
    // never written through.
    const QFileInfo targetInfo(target);
    // A folder, or a link to one, is refused and left in place. A link to a file, or a broken
    // link, is removed first.
    if ((targetInfo.exists() && !targetInfo.isFile()) || (targetInfo.isSymLink() && !QFile::remove(target))) {
        errors.append(QCoreApplication::translate("QObject", "Cannot replace file: %1").arg(target));
        return {};
    }
    const AtomicFile::Result written = AtomicFile::write(target, [&cleaned](QIODevice &out, QString *) {
        QFile in(cleaned);
        bool readFailed = false;
        return in.open(QIODevice::ReadOnly) && copyFileRange(in, 0, out, kCopyChunk, {}, &readFailed) >= 0;
    });
    if (!written) {
        errors.append(
            withFailureReason(QCoreApplication::translate("QObject", "Cannot copy %1 to %2").arg(cleaned, target), written.error));
        return {};
    }
    // Entered only after a successful write, so a failed copy does not claim the path for its
    // source.
    run.written.insert(target, sourceKey);
    return target;
}

CopyIntoMapOutcome copyMeasurementsIntoFolder(const QStringList &entries, const QString &destination,
                                              const std::function<QString(const QString &)> &projectRoot,
                                              ProgressSink &progress)
{
    CopyIntoMapOutcome out;
    ProjectCopyRun run;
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
            // Empty when the copy failed or the entry was already handled; the snapshot then keeps
            // its own name.
            const QString measurement = addFileForProjectCopy(entry, project, destination, run, out.errors);
            const QString folder = QFileInfo(entry).absolutePath();
            // Measurements of one channel share these files; after the first of them, the copied
            // set turns the repeats into no-ops.
            for (const QString &params : filesOf(folder, {QStringLiteral("DeviceParams*.vek")}))
                addFileForProjectCopy(params, project, destination, run, out.errors);
            const QString snapshot = findVekForMeasurementStamp(folder, measurementStampFromBinPath(entry));
            // The snapshot keeps its measurement's name when that had to change.
            const bool renamed = !measurement.isEmpty()
                && QFileInfo(measurement).completeBaseName() != QFileInfo(QDir::cleanPath(entry)).completeBaseName();
            // The measurement's new name is handed on only when the snapshot had the same base
            // name as the entry.
            if (!snapshot.isEmpty())
                addFileForProjectCopy(snapshot, project, destination, run, out.errors,
                                      renamed && QFileInfo(snapshot).completeBaseName() == QFileInfo(QDir::cleanPath(entry)).completeBaseName()
                                          ? measurement
                                          : QString());
            const QString projectKey = cleanNativePath(project);
            if (!projects.contains(projectKey)) {
                projects.insert(projectKey);
                // The project's folder as spelled on disk: the key is lower-cased.
                const QString cleanedEntry = QDir::cleanPath(entry);
                // With the entry "C:/Maps/A/dev/ch/x.bin" and the project "c:/maps/a" this gives
                // "C:/Maps/A". On a case-sensitive file system the lower-cased spelling would not
                // find the folder.
                const QString realProject = cleanedEntry.size() >= project.size() &&
                                                    cleanNativePath(cleanedEntry.left(projectKey.size())) == projectKey
                                                ? cleanedEntry.left(projectKey.size())
                                                : project;
                const QString index = realProject + QStringLiteral("/.index");
                if (QFileInfo(index).isDir())
                    for (const QString &file : filesOf(index, {}))
                        addFileForProjectCopy(file, project, destination, run, out.errors);
            }
        }
        // Entries that failed count too, so the progress reaches total unless the run is canceled.
        ++out.done;
        progress.report(out.done, label.arg(out.done).arg(total));
    }
    out.renamed = run.renamed;
    return out;
}
