#include "mergerecovery.h"

#include "applogger.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool isPlainFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// Whether the bytes of source lie in merged from offset on.
bool holdsAt(QFile &merged, qint64 offset, const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !merged.seek(offset))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() || merged.read(chunk.size()) != chunk)
            return false;
    }
    return true;
}

// The merged file under its final name holds every source, in order, and nothing else.
bool isWhole(const OperationMarkerMerge &merge)
{
    if (!isPlainFile(merge.target) || merge.sizes.size() != merge.sources.size())
        return false;
    qint64 total = 0;
    for (const qint64 size : merge.sizes) {
        if (size < 0)
            return false;
        total += size;
    }
    QFile merged(merge.target);
    if (merged.size() != total || !merged.open(QIODevice::ReadOnly))
        return false;
    qint64 offset = 0;
    for (qsizetype i = 0; i < merge.sources.size(); ++i) {
        const QString &source = merge.sources.at(i);
        if (isPlainFile(source) && QFileInfo(source).size() != merge.sizes.at(i))
            return false;
        if (isPlainFile(source) && !holdsAt(merged, offset, source))
            return false;
        offset += merge.sizes.at(i);
    }
    return true;
}

// A merged file's name ("Data - <stamp>_Merged.bin" or a numbered form) in its first source's
// folder: the only kind of file the next start removes.
bool isMergeTargetName(const OperationMarkerMerge &merge)
{
    const QFileInfo target(merge.target);
    return !merge.sources.isEmpty() && target.fileName().startsWith(QStringLiteral("Data - "))
        && target.fileName().contains(QStringLiteral("_Merged"))
        && target.fileName().endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)
        && QFileInfo(merge.sources.first()).absolutePath() == target.absolutePath();
}

void removeFile(const QString &path, MergeRecovery &recovery)
{
    if (QFile::remove(path))
        recovery.removed.append(path);
    else
        recovery.notRemoved.append(path);
}

} // namespace

MergeRecovery recoverInterruptedMerge(const OperationMarkerContent &marker)
{
    MergeRecovery recovery;
    const OperationMarkerMerge &merge = marker.merge;
    if (merge.target.isEmpty())
        return recovery;
    const QString targetKey = QFileInfo(merge.target).absoluteFilePath();
    if (isWhole(merge)) {
        recovery.finished = true;
        for (const QString &source : merge.sources) {
            if (QFileInfo(source).absoluteFilePath() != targetKey && isPlainFile(source))
                removeFile(source, recovery);
        }
    } else if (isPlainFile(merge.target) && isMergeTargetName(merge)) {
        // Under a name that was free when the merge began, and not whole: never a user's file.
        recovery.undone = true;
        removeFile(merge.target, recovery);
    }
    // Only the merge's own temporaries: beside its target, named after it.
    for (const QString &temp : marker.temporaryFiles) {
        if (temp.startsWith(merge.target) && temp.endsWith(QStringLiteral(".tmp")) && isPlainFile(temp))
            removeFile(temp, recovery);
    }
    if (recovery.finished || recovery.undone || !recovery.removed.isEmpty())
        qCInfo(logFile) << "Interrupted append recovered"
                        << "target" << merge.target << "finished" << recovery.finished << "undone"
                        << recovery.undone << "removed" << recovery.removed << "notRemoved"
                        << recovery.notRemoved;
    return recovery;
}

MergeRecovery recoverInterruptedMergeAtStart()
{
    const QString path = operationMarkerPath();
    if (!QFileInfo::exists(path))
        return {};
    return recoverInterruptedMerge(readOperationMarker(path));
}
