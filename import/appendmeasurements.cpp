/*
 * Merges the measurement files of each folder that holds at least two readable ones into a single
 * file and then deletes the sources. One run scans the given paths into groups by folder, then
 * copies each group into a temporary file that takes its final name only when complete. An
 * operation marker on disk is rewritten along the way, so an interrupted run can be recognised at
 * the next start. Progress, cancellation and errors are gathered in one outcome, which a separate
 * function turns into the text for the user.
 */
#include "appendmeasurements.h"

#include "applogger.h"
#include "atomicfile.h"
#include "failurereason.h"
#include "importhost.h"
#include "measurementfilenames.h"
#include "operationgate.h"
#include "operationmarker.h"
#include "operationmarkerthrottle.h"
#include "progresssink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace {

// The progress display changes at most once per this many milliseconds.
constexpr qint64 kRefreshMs = 150;
// The progress scale has 1000 steps: scanning fills 0 to 200, copying 200 to 900, and the end
// value is set only when the run was not canceled.
constexpr int kScanEnd = 200;
constexpr int kCopySpan = 700;
constexpr int kProgressEnd = 1000;
// Error lines listed in the summary; the rest are only counted there.
constexpr int kErrorsShown = 20;

// Holds the state of a single run. Groups, totals, counters and outcome are never reset, so each
// run needs a fresh object. The host and the progress sink are held by reference and must outlive
// it.
class AppendRun
{
public:
    AppendRun(ImportHost &host, ProgressSink &progress, const std::function<void()> &closeProgress)
        : m_host(host)
        , m_progress(progress)
        , m_closeProgress(closeProgress)
    {
    }

    AppendOutcome run(const QStringList &paths);

private:
    bool scan(const QStringList &entries);
    void mergeGroup(QList<AppendSource> sources);
    // Copies the sources into temp; false on failure or cancel (recorded).
    bool copySources(const QList<AppendSource> &sources, QIODevice &temp, const QString &target);
    void refreshMarker();
    // After a copied chunk: the byte count alone changed, so the rewrite waits its turn.
    void refreshMarkerAfterChunk();
    void writeMarker();
    // After the write that had it: the temporary file is gone, the marker no longer names it.
    void dropTemporary(const QString &temp);
    void show(qint64 value, const QString &label);
    void closeProgress();

    ImportHost &m_host;
    ProgressSink &m_progress;
    // A copy of the caller's function, so that it can be cleared after use without touching the
    // caller's own.
    std::function<void()> m_closeProgress;
    AppendOutcome m_out;
    // Real folder (case kept) to its sources: two folders differing only in case are two channels.
    QMap<QString, QList<AppendSource>> m_groups;
    // Temporary files the marker names; a name goes in before its file is created and comes out
    // once the write has ended, whether it succeeded or not.
    QStringList m_temporaryFiles;
    // The channel being merged, named by the marker until its sources are gone.
    OperationMarkerMerge m_merge;
    // False until the run has written its first marker; while false, both refresh methods do
    // nothing.
    bool m_marker = false;
    int m_totalSources = 0;
    // Sum of the sizes seen during the scan, over the folders that will be merged only, so that
    // copying can reach the end of its progress span.
    qint64 m_totalBytes = 0;
    // Counts on across channels, since the label shows it against the total of all sources.
    int m_sourceNumber = 0;
    QElapsedTimer m_runClock;
    QElapsedTimer m_refreshClock;
    QElapsedTimer m_markerClock;
};

// Drops the update when the last one is too recent, so callers can call it for every file and
// chunk. The value is clamped because a source that grew after the scan could push it past the
// end.
void AppendRun::show(qint64 value, const QString &label)
{
    if (m_refreshClock.elapsed() < kRefreshMs)
        return;
    m_progress.setLabelText(label);
    m_progress.setValue(int(qBound(qint64(0), value, qint64(kProgressEnd))));
    m_refreshClock.restart();
}

// Forgets the callback after calling it, so each exit of the run can call this without closing the
// display twice.
void AppendRun::closeProgress()
{
    if (m_closeProgress) {
        m_closeProgress();
        m_closeProgress = nullptr;
    }
}

// Restarts the throttle clock on every write, forced or not, so a chunk's rewrite is measured from
// the latest marker of either kind.
void AppendRun::writeMarker()
{
    writeOperationMarker(QCoreApplication::translate("MainWindow", "Append measurements"), m_temporaryFiles, m_out.copiedBytes, QString(), -1, -1,
                         m_merge);
    ++m_out.markerWrites;
    m_markerClock.restart();
}

void AppendRun::refreshMarkerAfterChunk()
{
    // Every rewrite is a synced save; the temporary file it names is written at once whenever
    // it changes, the copied bytes at most once per throttle interval.
    if (m_marker && (!m_markerClock.isValid() || m_markerClock.elapsed() >= OperationMarkerThrottle::kDefaultIntervalMs))
        writeMarker();
}

void AppendRun::refreshMarker()
{
    if (m_marker)
        writeMarker();
}

void AppendRun::dropTemporary(const QString &temp)
{
    m_temporaryFiles.removeAll(temp);
    refreshMarker();
}

// Groups the readable files by folder. An unreadable file is recorded and skipped without ending
// the scan; false means canceled, with the outcome already set and the display closed.
bool AppendRun::scan(const QStringList &entries)
{
    const int n = int(entries.size());
    for (int i = 1; i <= n; ++i) {
        if (m_progress.wasCanceled()) {
            closeProgress();
            qCInfo(logFile) << "Append canceled during scan"
                            << "elapsedMs" << m_runClock.elapsed();
            m_out.ending = AppendOutcome::CanceledDuringScan;
            return false;
        }
        const QString &path = entries.at(i - 1);
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || !path.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
            continue;
        // Counts the files finished before this one: with 4 entries, the first shows 0 and the
        // third (3 * 200 - 200) / 4 = 100.
        show((qint64(i) * kScanEnd - kScanEnd) / qMax(n, 1), QCoreApplication::translate("MainWindow", "Scanning measurements...\n%1 of %2").arg(i).arg(n));
        // Lets pending events run, so that a cancel request can arrive before the next check; the
        // same is done after every copied chunk.
        QCoreApplication::processEvents();

        // The load is needed for the start and end times, which later give the order of the
        // sources and the merged file's name. A file that loads but has no times counts as
        // unreadable.
        const BinDataLoader::Result result = m_host.loadBinCached(path, {});
        if (result.ok && !result.times.isEmpty()) {
            const QString folder = QDir::cleanPath(info.absolutePath());
            m_groups[folder].append(AppendSource{path, result.start, result.end, info.size()});
        } else {
            m_out.unreadable.append(QCoreApplication::translate("MainWindow", "Cannot read measurement: %1").arg(path));
            qCWarning(logFile) << "Append scan failed" << path;
        }
    }
    return true;
}

// Appends the sources byte for byte in the order given, one chunk in memory at a time. On false,
// either the canceled flag is set or an error has been added, so the caller need not report it
// again.
bool AppendRun::copySources(const QList<AppendSource> &sources, QIODevice &temp, const QString &target)
{
    QByteArray buffer;
    for (const AppendSource &source : sources) {
        ++m_sourceNumber;
        if (m_progress.wasCanceled()) {
            m_out.canceled = true;
            return false;
        }
        QFile in(source.path);
        if (!in.open(QIODevice::ReadOnly)) {
            m_out.errors.append(QCoreApplication::translate("MainWindow", "Cannot open measurement: %1").arg(source.path));
            qCWarning(logFile) << "Append open source failed" << source.path << in.errorString();
            return false;
        }
        while (!in.atEnd()) {
            if (m_progress.wasCanceled()) {
                m_out.canceled = true;
                return false;
            }
            buffer.resize(kAppendChunkBytes);
            qint64 got = in.read(buffer.data(), kAppendChunkBytes);
            // A result of zero or less is a failure only when the file reports an error; otherwise
            // it means the end was reached.
            if (got <= 0 && in.error() != QFileDevice::NoError) {
                m_out.errors.append(QCoreApplication::translate("MainWindow", "Cannot read measurement: %1").arg(source.path));
                qCWarning(logFile) << "Append read source failed" << source.path << in.errorString();
                return false;
            }
            // Turns a -1 without an error into 0, so that it cannot lower the byte count or reach
            // the write as a negative length.
            got = qMax<qint64>(got, 0);
            if (!writeFully(temp, buffer.constData(), got)) {
                m_out.errors.append(withFailureReason(
                    QCoreApplication::translate("MainWindow", "Cannot write merged file: %1").arg(target), temp.errorString()));
                qCWarning(logFile) << "Append write target failed" << target << temp.errorString();
                return false;
            }
            m_out.copiedBytes += got;
            refreshMarkerAfterChunk();
            // The floor of one millisecond keeps the rate from dividing by zero at the very start.
            const double seconds = qMax(m_runClock.elapsed() / 1000.0, 0.001);
            const QString rate = QCoreApplication::translate("MainWindow", "%1/s").arg(formatByteSize(qint64(double(m_out.copiedBytes) / seconds)));
            // Copied bytes of all channels so far against the grand total: 50 MB of 200 MB gives
            // 50 * 700 / 200 + 200 = 375. The divisor is at least 1 for sources that are all
            // empty.
            show(m_out.copiedBytes * kCopySpan / qMax<qint64>(m_totalBytes, 1) + kScanEnd,
                 QCoreApplication::translate("MainWindow", "Appending measurements...\n%1 of %2, %3 of %4 (%5)")
                     .arg(QString::number(m_sourceNumber), QString::number(m_totalSources),
                          formatByteSize(m_out.copiedBytes), formatByteSize(m_totalBytes), rate));
            QCoreApplication::processEvents();
            if (got == 0)
                break; // at its end without saying so
        }
        in.close();
    }
    return true;
}

// Merges one folder's sources, of which there must be at least one. A failure is recorded and
// leaves the sources in place, and the run goes on with the next folder. The list is taken by
// value because it is sorted here.
void AppendRun::mergeGroup(QList<AppendSource> sources)
{
    std::sort(sources.begin(), sources.end(),
              [](const AppendSource &a, const AppendSource &b) { return a.start < b.start; });
    const QString folder = QFileInfo(sources.first().path).absolutePath();
    // The name carries the end time of the source that starts last, or the current time when that
    // end is not valid.
    QDateTime stampTime = sources.last().end;
    if (!stampTime.isValid())
        stampTime = QDateTime::currentDateTime();
    const QString stamp = stampTime.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
    const QString target = ensureUniqueFilePath(folder + QStringLiteral("/Data - %1_Merged.bin").arg(stamp));
    const QString tempPath = ensureUniqueFilePath(target + QStringLiteral(".tmp"));
    const QString channel = cleanNativePath(folder);

    // Named by the marker before it exists: a kill at any moment leaves no temporary file that
    // the next start's notice does not name, and a merged file whose sources the next start
    // can finish deleting.
    m_merge.target = target;
    m_merge.sources.clear();
    m_merge.sizes.clear();
    for (const AppendSource &source : sources) {
        m_merge.sources.append(QFileInfo(source.path).absoluteFilePath());
        m_merge.sizes.append(source.size);
    }
    m_temporaryFiles.append(tempPath);
    refreshMarker();
    // The temporary keeps its name (the marker names it); the merged file is on disk before it
    // takes the target's name, which it never takes from a file that appeared meanwhile, and
    // that name is on disk before the sources go: a power cut leaves the sources or the merged file.
    AtomicFile::Options options;
    options.temporaryPath = tempPath;
    options.existing = AtomicFile::Options::Existing::Keep;
    // Together with the result of the write, these two flags tell the failures apart: the writer
    // was never entered, the copy stopped, or the finished copy could not be put in place.
    bool created = false;
    bool copied = false;
    const AtomicFile::Result written = AtomicFile::write(
        target,
        [&](QIODevice &temp, QString *) {
            created = true;
            qCInfo(logFile) << "Append channel started"
                            << "channel" << channel << "sources" << sources.size() << "target" << target << "temp"
                            << tempPath;
            copied = copySources(sources, temp, target);
            return copied;
        },
        options);
    if (!created) {
        // Cleared before the marker is rewritten, as in the other failure branches, so that it no
        // longer names a merge whose sources could be deleted.
        m_merge = {};
        m_temporaryFiles.removeAll(tempPath);
        refreshMarker();
        m_out.errors.append(QCoreApplication::translate("MainWindow", "Cannot create merged file: %1").arg(target));
        qCWarning(logFile) << "Append create target failed" << target << written.error;
        return;
    }
    if (!copied) {
        m_merge = {};
        dropTemporary(tempPath);
        return;
    }
    if (!written) {
        m_merge = {};
        dropTemporary(tempPath);
        m_out.errors.append(
            withFailureReason(QCoreApplication::translate("MainWindow", "Cannot write merged file: %1").arg(target), written.error));
        qCWarning(logFile) << "Append commit target failed" << target << written.error;
        return;
    }
    // Only the temporary name goes. The target and its sources stay in the marker, because the
    // deletion that starts now may be interrupted.
    m_temporaryFiles.removeAll(tempPath);
    refreshMarker();
    m_host.invalidateBinLoadCache(target);

    const QString targetKey = cleanNativePath(target);
    for (const AppendSource &source : sources) {
        // Keeps the merged file from being deleted should its path equal that of a source.
        if (cleanNativePath(source.path) == targetKey)
            continue;
        const QString absolute = QFileInfo(source.path).absoluteFilePath();
        m_host.invalidateBinLoadCache(absolute);
        // A source that is already gone is no error. One that cannot be deleted is reported, but
        // the channel still counts as merged because its target is complete.
        if (QFileInfo::exists(absolute) && !QFile::remove(absolute)) {
            m_out.errors.append(QCoreApplication::translate("MainWindow", "Cannot delete source measurement: %1").arg(source.path));
            qCWarning(logFile) << "Append delete source failed" << source.path;
        }
    }
    // The marker on disk is not rewritten here; the next channel's refresh or the removal at the
    // end of the run replaces it.
    m_merge = {};
    ++m_out.mergedChannels;
    m_out.mergedSources += int(sources.size());
    qCInfo(logFile) << "Append channel finished"
                    << "channel" << channel << "target" << target << "sources" << sources.size() << "bytes"
                    << QFileInfo(target).size();
}

// Runs the steps in order: gate, scan, choice of folders, merging, clean-up. Every way out closes
// the progress display first.
AppendOutcome AppendRun::run(const QStringList &paths)
{
    QStringList entries;
    // A path given twice would otherwise enter its group twice, and its data would be copied
    // twice.
    for (const QString &path : paths)
        if (!path.isEmpty() && !entries.contains(path))
            entries.append(path);
    const int n = int(entries.size());

    // Declared outside the check so that the gate stays held for the whole run. A host without a
    // gate runs without one; when the gate refuses, nothing has been scanned or written.
    OperationGate::Scope operation;
    if (OperationGate *gate = m_host.operationGate()) {
        operation = OperationGate::Scope(*gate, QCoreApplication::translate("MainWindow", "Append"));
        if (!operation) {
            closeProgress();
            return m_out;
        }
    }
    m_progress.setLabelText(QCoreApplication::translate("MainWindow", "Preparing append..."));
    m_progress.setRange(0, kProgressEnd);
    m_progress.setValue(0);
    QCoreApplication::processEvents();
    // Both clocks must run before the scan, which reads them for its progress and log lines.
    m_runClock.start();
    m_refreshClock.start();
    qCInfo(logFile) << "Append started"
                    << "candidates" << n;

    if (!scan(entries))
        return m_out;

    // A folder with a single readable file is left alone.
    QList<QString> mergeable;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        mergeable.append(it.key());
        m_totalSources += int(it.value().size());
        for (const AppendSource &source : it.value())
            m_totalBytes += qMax<qint64>(source.size, 0);
    }

    if (mergeable.isEmpty()) {
        closeProgress();
        if (!m_out.unreadable.isEmpty())
            qCWarning(logFile) << "Append found no mergeable measurements"
                               << "skippedUnreadable" << m_out.unreadable.size() << "elapsedMs"
                               << m_runClock.elapsed();
        else
            qCInfo(logFile) << "Append found no mergeable measurements"
                            << "elapsedMs" << m_runClock.elapsed();
        m_out.ending = AppendOutcome::NothingToMerge;
        return m_out;
    }

    m_out.ending = AppendOutcome::Ran;
    // Called directly because a refresh does nothing until the flag is set. This first marker
    // names no temporary file and no merge yet.
    writeMarker();
    m_marker = true;
    for (const QString &folder : mergeable) {
        if (m_progress.wasCanceled()) {
            m_out.canceled = true;
            break;
        }
        mergeGroup(m_groups.value(folder));
        // Cancellation ends the loop, while an error in one channel does not. Channels merged
        // before a cancel stay merged.
        if (m_out.canceled)
            break;
    }

    // Set directly, since the throttle could swallow the last update.
    if (!m_out.canceled)
        m_progress.setValue(kProgressEnd);
    closeProgress();
    if (m_marker) {
        removeOperationMarkerArtifacts();
        m_marker = false;
    }
    // Ended here, before the host refreshes its views, and not at the end of the function.
    operation.end();
    // Merging has deleted files that the tree, the plot or the parameters may still show; with no
    // merged channel there is nothing to refresh.
    if (m_out.mergedChannels > 0) {
        m_host.updateProjectTree();
        m_host.clearCheckedBinAndHidePlot();
        m_host.clearParametersTable();
        m_host.setParametersPanelVisible(false);
    }
    qCInfo(logFile) << "Append finished"
                    << "saved" << m_out.mergedChannels << "sources" << m_out.mergedSources << "bytes"
                    << m_out.copiedBytes << "elapsedMs" << m_runClock.elapsed() << "canceled"
                    << (m_out.canceled ? "true" : "false") << "errors" << m_out.errors.size()
                    << "skippedUnreadable" << m_out.unreadable.size();
    return m_out;
}

} // namespace

// Uses steps of 1024: 1536 gives "1.5 KB", and exactly 1 << 30 bytes is the first value shown in
// GB. Just below a limit, rounding can show the full step, as 1048575 gives "1024.0 KB".
QString formatByteSize(qint64 bytes)
{
    if (bytes > 0x3FFFFFFF)
        return QStringLiteral("%1 GB").arg(double(bytes) / double(1 << 30), 0, 'f', 2);
    if (bytes > 0xFFFFF)
        return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 B").arg(bytes);
}

// Chooses one message per outcome. A run that did not start gives a summary with nothing filled
// in, and cancellation is tested before errors, so a canceled run does not list the errors it met.
AppendSummary appendSummary(const AppendOutcome &outcome)
{
    AppendSummary summary;
    const QString log = logFileMessage();
    switch (outcome.ending) {
    case AppendOutcome::NotStarted:
        return summary;
    case AppendOutcome::CanceledDuringScan:
        summary.text = QCoreApplication::translate("MainWindow", "Append canceled.\n\n%1").arg(log);
        return summary;
    case AppendOutcome::NothingToMerge:
        if (outcome.unreadable.isEmpty()) {
            summary.text = QCoreApplication::translate("MainWindow", "Nothing to append.\n\n%1").arg(log);
        } else {
            summary.warning = true;
            summary.text =
                QCoreApplication::translate("MainWindow", "Nothing to append.\nSkipped unreadable measurements: %1.\n\n%2").arg(outcome.unreadable.size()).arg(log);
        }
        return summary;
    case AppendOutcome::Ran:
        break;
    }
    if (outcome.canceled) {
        summary.text = QCoreApplication::translate("MainWindow", "Append canceled.\n%1 merged measurements were completed before cancellation.\n\n%2")
                           .arg(outcome.mergedChannels)
                           .arg(log);
    } else if (!outcome.errors.isEmpty()) {
        summary.warning = true;
        // With 23 errors, the first 20 are listed and the line after them says 3 more.
        QString list = outcome.errors.mid(0, kErrorsShown).join(QLatin1Char('\n'));
        if (outcome.errors.size() > kErrorsShown)
            list += QCoreApplication::translate("MainWindow", "\n...and %1 more errors. See the log for details.").arg(outcome.errors.size() - kErrorsShown);
        // Both texts go into one call, so a percent sign followed by a digit in a listed path is
        // not taken for a placeholder.
        summary.text = QCoreApplication::translate("MainWindow", "Append finished with errors:\n%1\n\n%2").arg(list, log);
    } else if (outcome.unreadable.isEmpty()) {
        summary.text = QCoreApplication::translate("MainWindow", "Append completed successfully.\n%1 selected measurements were combined into %2 merged "
                          "measurements.\n\n%3")
                           .arg(outcome.mergedSources)
                           .arg(outcome.mergedChannels)
                           .arg(log);
    } else {
        summary.text = QCoreApplication::translate("MainWindow", "Append completed with warnings.\n%1 selected measurements were combined into %2 merged "
                          "measurements.\nSkipped unreadable measurements: %3.\n\n%4")
                           .arg(outcome.mergedSources)
                           .arg(outcome.mergedChannels)
                           .arg(outcome.unreadable.size())
                           .arg(log);
        // The paths go into the details, while the main text gives only their number.
        summary.detailedText = outcome.unreadable.join(QLatin1Char('\n'));
    }
    return summary;
}

AppendOutcome appendMeasurementFiles(ImportHost &host, const QStringList &paths, ProgressSink &progress,
                                     const std::function<void()> &closeProgress)
{
    AppendRun run(host, progress, closeProgress);
    return run.run(paths);
}
