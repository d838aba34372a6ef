#include "vekfiling.h"

#include "failurereason.h"

#include "atomicfile.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementfilenames.h"
#include "projectpaths.h"
#include "rangecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kCopyChunk = 4 * 1024 * 1024;

VekFilingOutcome &fail(VekFilingOutcome &outcome, VekFilingOutcome::Result result, const char *category,
                       const QString &detail, const QString &failedPath = QString())
{
    outcome.result = result;
    outcome.counter = VekFilingOutcome::ErrorCounter;
    outcome.category = QCoreApplication::translate("VekImport", category);
    outcome.detail = detail;
    outcome.failedPath = failedPath;
    return outcome;
}

// Makes folder (with parents) unless it is there; false when it is not a folder inside the
// project afterwards.
bool ensureFolderInside(const QString &projectFolder, const QString &folder)
{
    if (!ProjectPaths::isPathInsideProject(projectFolder, folder))
        return false;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    return QFileInfo(folder).isDir() && ProjectPaths::isPathInsideProject(projectFolder, folder);
}

bool samePlace(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Streams source into the open device.
bool copyInto(const QString &source, QIODevice &target)
{
    QFile in(source);
    bool readFailed = false;
    return in.open(QIODevice::ReadOnly) && copyFileRange(in, 0, target, kCopyChunk, {}, &readFailed) >= 0;
}

// A file under snapshot's name or one of its numbered forms ("<base>_1.vek", ... as
// ensureUniqueFilePath hands them out) that holds exactly vekPath's bytes: what a filing that
// ended before its measurement file was written left.
QString identicalSnapshot(const QString &snapshot, const QString &vekPath)
{
    const QFileInfo info(snapshot);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const qint64 size = QFileInfo(vekPath).size();
    QString candidate = snapshot;
    for (quint64 n = 1;; ++n) {
        const QFileInfo c(candidate);
        if (!c.exists() && !c.isSymLink())
            return {};
        if (c.isFile() && !c.isSymLink() && c.size() == size && sameFileBytes(candidate, vekPath))
            return candidate;
        candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(n), suffix);
    }
}

} // namespace

void VekFilingOutcome::addTo(VekImportStats &stats) const
{
    switch (counter) {
    case ImportedCounter:
        ++stats.imported;
        break;
    case UpdatedCounter:
        ++stats.updatedExisting;
        break;
    case ErrorCounter:
        ++stats.errors;
        break;
    case NoCounter:
        break;
    }
}

VekFilingPlace vekFilingPlace(const QString &projectFolder, const GSM_READ_DATA &header)
{
    // Folders of the device and channel that are there already are used whatever their names:
    // a reception names them by other rules.
    VekFilingPlace place;
    const quint32 placeNumber = header.globalParameters.placeNumber();
    place.deviceFolder = ProjectPaths::findDeviceFolder(projectFolder, QString::number(placeNumber));
    if (place.deviceFolder.isEmpty()) {
        place.deviceFolder = projectFolder + QLatin1Char('/')
                             + ProjectPaths::deviceFolderName(placeNumber, header.globalParameters.placeName());
    }
    const quint32 code = header.channelParameters.channelCode();
    place.channelFolder = ProjectPaths::findChannelFolder(place.deviceFolder, QString::number(code));
    if (place.channelFolder.isEmpty()) {
        place.channelFolder = place.deviceFolder + QLatin1Char('/')
                              + ProjectPaths::channelFolderName(code, header.channelParameters.channelName());
    }
    place.binPath = place.channelFolder + QStringLiteral("/Data - ") + measurementDateTimeStamp(header)
                    + QStringLiteral(".bin");
    return place;
}

VekFilingOutcome fileVekIntoProject(const QString &vekPath, VekFilingContext &context,
                                    const VekPayloadProgress &progress)
{
    VekFilingOutcome outcome;
    GSM_READ_DATA header;
    header.clear();
    if (!ImportVek().LoadHeader(vekPath, header))
        return fail(outcome, VekFilingOutcome::HeaderFailed, QT_TRANSLATE_NOOP("VekImport", "Header read failed"),
                    QCoreApplication::translate("VekImport", "Current VEK signature was detected, but the measurement header could not be loaded."));

    const QString project = QDir::cleanPath(context.projectFolder);
    const VekFilingPlace place = vekFilingPlace(project, header);
    if (context.projectFolder.trimmed().isEmpty() || !ensureFolderInside(project, place.deviceFolder))
        return fail(outcome, VekFilingOutcome::DeviceFolderFailed, QT_TRANSLATE_NOOP("VekImport", "Create folder failed"),
                    QCoreApplication::translate("VekImport", "Failed to create device folder: %1").arg(place.deviceFolder), place.deviceFolder);
    if (!ensureFolderInside(project, place.channelFolder))
        return fail(outcome, VekFilingOutcome::ChannelFolderFailed, QT_TRANSLATE_NOOP("VekImport", "Create folder failed"),
                    QCoreApplication::translate("VekImport", "Failed to create channel folder: %1").arg(place.channelFolder), place.channelFolder);
    outcome.channelFolder = place.channelFolder;

    // A measurement file that is a link leading out of the project is never written through.
    const QString bin = place.binPath;
    outcome.binPath = bin;
    if (!ProjectPaths::isPathInsideProject(project, bin))
        return fail(outcome, VekFilingOutcome::BinWriteFailed, QT_TRANSLATE_NOOP("VekImport", "BIN write failed"),
                    QCoreApplication::translate("VekImport", "Failed to create BIN: %1").arg(bin), bin);
    outcome.binExisted = QFileInfo::exists(bin);

    QStringList snapshots;
    if (outcome.binExisted) {
        snapshots = findImportedMeasurementVekFiles(place.channelFolder, header);
        const ExistingFileDecision answer = context.askOverwrite ? context.askOverwrite(bin, context.remembered)
                                                                 : ExistingFileDecision::Skip;
        context.remembered = answer;
        if (!decisionOverwrites(answer)) {
            outcome.result = VekFilingOutcome::KeptExisting;
            outcome.counter = VekFilingOutcome::NoCounter;
            outcome.category = QCoreApplication::translate("VekImport", "Skipped existing");
            outcome.detail = QCoreApplication::translate("VekImport", "Existing measurement was not overwritten: %1").arg(bin);
            return outcome;
        }
    }

    // The snapshot keeps the chosen file's name; a file already there that is no snapshot of
    // this measurement is never replaced.
    QString snapshot = place.channelFolder + QLatin1Char('/') + QFileInfo(vekPath).fileName();
    bool sourceInPlace = samePlace(vekPath, snapshot);
    // A snapshot without its measurement file, of the same bytes, is what an interrupted filing
    // left: the measurement is written beside it rather than beside a second copy.
    if (!sourceInPlace && !outcome.binExisted) {
        const QString leftover = identicalSnapshot(snapshot, vekPath);
        if (!leftover.isEmpty()) {
            snapshot = leftover;
            sourceInPlace = true;
        }
    }
    if (!sourceInPlace && (!outcome.binExisted || (QFileInfo::exists(snapshot) && !snapshots.contains(snapshot))))
        snapshot = ensureUniqueFilePath(snapshot);
    outcome.snapshotPath = snapshot;
    if (!ProjectPaths::isPathInsideProject(project, snapshot))
        return fail(outcome, VekFilingOutcome::CopyFailed, QT_TRANSLATE_NOOP("VekImport", "Copy failed"), QCoreApplication::translate("VekImport", "Failed to copy VEK to: %1").arg(snapshot),
                    snapshot);

    // Superseded: the measurement's other snapshots. The chosen file is never one of them,
    // and the target itself is replaced by the rename.
    QStringList superseded;
    for (const QString &old : std::as_const(snapshots)) {
        if (old != snapshot && !samePlace(old, vekPath))
            superseded.append(old);
    }
    const bool snapshotExisted = QFileInfo::exists(snapshot) || QFileInfo(snapshot).isSymLink();
    if (!sourceInPlace) {
        // The old snapshots, on which the measurement's calibration depends, go only once the
        // new one is in place: a copy that fails at any step leaves them.
        const AtomicFile::Result copied = AtomicFile::write(
            snapshot, [&vekPath](QIODevice &out, QString *) { return copyInto(vekPath, out); });
        if (!copied) {
            outcome.error = copied.error;
            return fail(outcome, VekFilingOutcome::CopyFailed, QT_TRANSLATE_NOOP("VekImport", "Copy failed"),
                        withFailureReason(QCoreApplication::translate("VekImport", "Failed to copy VEK to: %1").arg(snapshot),
                                          copied.error),
                        snapshot);
        }
        outcome.snapshotCopied = true;
    }
    for (const QString &old : std::as_const(superseded)) {
        if (QFile::exists(old) && !QFile::remove(old) && QFile::exists(old)) {
            // The measurement stays as it was: a snapshot copied under a name of its own goes again.
            if (outcome.snapshotCopied && !snapshotExisted)
                QFile::remove(snapshot);
            return fail(outcome, VekFilingOutcome::ReplaceFailed, QT_TRANSLATE_NOOP("VekImport", "Replace failed"),
                        QCoreApplication::translate("VekImport", "Failed to replace existing VEK: %1").arg(old), old);
        }
    }
    outcome.snapshotBytes = QFileInfo(snapshot).size();

    const QString target = outcome.binExisted ? bin : ensureUniqueFilePath(bin);
    outcome.binPath = target;
    QString error;
    if (!copyVekPayloadToBin(vekPath, target, &error, progress)) {
        // A new measurement leaves both files or neither: its fresh snapshot goes again.
        if (!outcome.binExisted && outcome.snapshotCopied && QFile::remove(snapshot))
            outcome.snapshotBytes = 0;
        outcome.error = error;
        return fail(outcome, VekFilingOutcome::BinWriteFailed, QT_TRANSLATE_NOOP("VekImport", "BIN write failed"), error, target);
    }
    outcome.binBytes = QFileInfo(target).size();
    if (outcome.binExisted) {
        if (context.invalidateBinCache)
            context.invalidateBinCache(target);
        outcome.result = VekFilingOutcome::Updated;
        outcome.counter = VekFilingOutcome::UpdatedCounter;
    } else {
        outcome.result = VekFilingOutcome::Imported;
        outcome.counter = VekFilingOutcome::ImportedCounter;
    }
    return outcome;
}
