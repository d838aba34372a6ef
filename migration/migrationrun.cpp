#include "migrationrun.h"

#include "atomicfile.h"
#include "gsmreaddata.h"
#include "legacychannelfolder.h"
#include "legacycolors.h"
#include "legacylocations.h"
#include "legacyzulimporter.h"
#include "progresssink.h"
#include "projectpaths.h"
#include "projectregistration.h"
#include "projecttreemanager.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Files converted before their writes are made durable together: the disk's flush is paid
// once per batch. One batch is committed in the background while the next is converted.
constexpr qsizetype kBatchFiles = 32;
constexpr qint64 kBatchBytes = 128 * 1024 * 1024;
std::atomic<int> g_batchFilesForTesting{0};

qsizetype batchFiles()
{
    const int files = g_batchFilesForTesting.load();
    return files > 0 ? files : kBatchFiles;
}

// The files of a batch and the outcomes that wait for its commit.
struct WriteBatch
{
    AtomicFile::Batch files;
    QList<std::function<void()>> reports;
    // The folders (links followed) it writes into, and those its renames went into.
    QSet<QString> folders;
    QSet<QString> renamedIn;
    std::thread committer;
    std::atomic<bool> committed{false};

    ~WriteBatch()
    {
        if (committer.joinable())
            committer.join();
    }
    void commit()
    {
        AtomicFile::Options options;
        options.deferredFolderSyncs = &renamedIn;
        files.commit(options);
        committed = true;
    }
};

QString cleanKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void addRow(MigrationStats &stats, const QString &category, const QString &item, const QString &details)
{
    stats.details.append(QStringList{category, item, details});
}

QByteArray fileBytes(const QString &path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return limit < 0 ? file.readAll() : file.read(limit);
}

QByteArray digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The measurement files of one start that exist in folder: "<base>.bin" and every
// "<base>_<n>.bin" (n from 1 to 9999, gaps included), in the order of n.
QStringList measurementNames(const QString &folder, const QString &expectedName)
{
    const QString base = QFileInfo(expectedName).completeBaseName();
    QMap<int, QString> found;
    const QStringList names = QDir(folder).entryList({base + QStringLiteral("*.bin")}, QDir::Files);
    for (const QString &name : names) {
        if (name == expectedName) {
            found.insert(0, name);
            continue;
        }
        if (!name.startsWith(base + QLatin1Char('_')) || !name.endsWith(QLatin1String(".bin")))
            continue;
        const QString digits = name.mid(base.size() + 1, name.size() - base.size() - 5);
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok && n >= 1 && n <= 9999 && digits == QString::number(n))
            found.insert(n, name);
    }
    QStringList paths;
    for (const QString &name : std::as_const(found))
        paths.append(folder + QLatin1Char('/') + name);
    return paths;
}

QString snapshotOf(const QString &binPath)
{
    const QFileInfo info(binPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".vek");
}

bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    return QFileInfo(path).size() == bytes.size() && fileBytes(path) == bytes;
}


// The state of one run.
class Run
{
    // The texts of the page that shows the run.
    Q_DECLARE_TR_FUNCTIONS(MigrationProgressPage)

public:
    Run(const MigrationRun::Input &input, ProgressSink &progress) : m_in(input), m_progress(progress) {}

    MigrationStats run();

private:
    void log(const QString &text) { m_progress.setLabelText(text); }
    QString destinationForProject(int projectIndex);
    void migrateFile(int fileIndex, int position, int count);
    // What a file's outcome shows (counters, rows, progress) comes in the files' order, after
    // the batch that writes earlier files is committed.
    void report(std::function<void()> show);
    void showError(const QString &path, const QString &error, int position);
    // Hands the open batch to the background commit (once the one there is done).
    void startCommit();
    // Waits for the background commit and shows its outcomes.
    void finishCommit();
    bool isMigrationsDeviceParams(const QString &channelFolder, const LegacyZulImporter::ParseResult &parse,
                                  const QStringList &sameStart) const;
    void registerProjects();

    const MigrationRun::Input &m_in;
    ProgressSink &m_progress;
    MigrationStats m_stats;
    QMap<int, QString> m_destinations;
    int m_firstProject = -1;
    QMap<QString, int> m_legacyColors;
    QMap<QString, QColor> m_colorMap;
    // Cleaned paths of the measurement files and the channel folders' DeviceParams.vek written so far.
    QSet<QString> m_writtenFiles;
    // Folders the run wrote into: synced once each at its end.
    QSet<QString> m_foldersToSync;
    // Digests of the headers the converter makes of the scanned files.
    QSet<QByteArray> m_legacyHeaders;
    std::unique_ptr<WriteBatch> m_open = std::make_unique<WriteBatch>();
    std::unique_ptr<WriteBatch> m_committing;
};

// The folder a write to path changes, links followed; empty when it is not there.
QString writtenFolder(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath()
                              : QFileInfo(resolved).absolutePath();
}

MigrationStats Run::run()
{
    m_stats.destinationProjectPath = m_in.destinationPath;
    for (const ScannedZulFile &file : m_in.scannedFiles) {
        QByteArray header;
        if (LegacyZulImporter::convertedHeader(file.parse, header))
            m_legacyHeaders.insert(digest(header));
    }

    QList<int> chosen;
    for (int i = 0; i < m_in.scannedFiles.size(); ++i) {
        if (m_in.scannedFiles.at(i).parse.ok && m_in.scannedFiles.at(i).selected)
            chosen.append(i);
    }
    const int count = int(chosen.size());
    m_progress.setRange(0, qMax(count, 1));
    m_progress.setValue(0);

    for (int i = 0; i < m_in.projects.size(); ++i) {
        if (m_in.projects.at(i).selected) {
            m_firstProject = i;
            break;
        }
    }
    if (m_firstProject >= 0)
        m_destinations.insert(m_firstProject, m_in.destinationPath);

    if (m_in.importColors) {
        for (const LegacyProjectEntry &project : m_in.projects) {
            if (!project.selected)
                continue;
            const QMap<QString, int> entries
                = readLegacyChannelColors(LegacyLocations::localPath(project.path) + QStringLiteral("/pyxchannelcolors"));
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                m_legacyColors.insert(it.key(), it.value());
        }
        m_colorMap = ProjectTreeManager::loadColorMap();
    }

    for (int p = 0; p < count; ++p)
        migrateFile(chosen.at(p), p + 1, count);
    startCommit();
    finishCommit();
    AtomicFile::syncFolders(m_foldersToSync);

    if (m_in.importColors && !m_colorMap.isEmpty())
        ProjectTreeManager::saveColorMap(m_colorMap);

    for (const ScannedZulFile &file : m_in.scannedFiles) {
        if (file.parse.ok)
            continue;
        ++m_stats.unprocessed;
        addRow(m_stats, QStringLiteral("Unprocessed"), file.path, file.parse.error);
    }

    registerProjects();
    if (!m_stats.projectLocations.isEmpty())
        m_stats.destinationProjectPath = m_stats.projectLocations.constFirst();

    // The same counts under the same words as the summary page: skipped files and unreadable
    // ones apart.
    log(tr("Migration completed.\n\nImported: %1\n\nSkipped (already imported): %2\n\n"
           "Unprocessed: %3\n\nErrors: %4")
            .arg(m_stats.imported)
            .arg(m_stats.skipped)
            .arg(m_stats.unprocessed)
            .arg(m_stats.errors));
    return m_stats;
}

void Run::migrateFile(int fileIndex, int position, int count)
{
    const ScannedZulFile &scanned = m_in.scannedFiles.at(fileIndex);
    log(tr("[%1/%2] %3").arg(position).arg(count).arg(QFileInfo(scanned.path).fileName()));
    if (m_committing && m_committing->committed)
        finishCommit();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const auto fail = [&](const QString &error) {
        report([this, path = scanned.path, error, position] { showError(path, error, position); });
    };

    const QString projectFolder = destinationForProject(scanned.projectIndex);

    // The scan kept only the headers: the samples are read now, one file at a time.
    const QFileInfo info(scanned.path);
    if (!info.exists() || info.size() != scanned.size || info.lastModified() != scanned.modified) {
        fail(tr("File changed since the scan."));
        return;
    }
    const LegacyZulImporter::ParseResult parse
        = LegacyZulImporter::parseZulFile(scanned.path, LegacyZulImporter::ReadMode::Full);
    if (!parse.ok) {
        fail(parse.error);
        return;
    }
    const QString channelFolder = legacyChannelFolder(projectFolder, parse);
    if (channelFolder.isEmpty()) {
        fail(tr("The channel folder would lie outside the project folder: %1").arg(projectFolder));
        return;
    }
    // What is there in the folder decides names and what is written: the batch's writes into
    // it must be in place first.
    if (const QString key = QFileInfo(channelFolder).canonicalFilePath(); !key.isEmpty()) {
        if (m_open->folders.contains(key))
            startCommit();
        if (m_committing && m_committing->folders.contains(key))
            finishCommit();
    }

    QByteArray stream;
    QByteArray header;
    const QString expectedName = LegacyZulImporter::measurementFileName(parse);
    const QStringList sameStart = expectedName.isEmpty() ? QStringList() : measurementNames(channelFolder, expectedName);
    QString earlier;
    if (m_in.skipPreviouslyMigrated && !sameStart.isEmpty() && LegacyZulImporter::convertedStream(parse, stream)
        && LegacyZulImporter::convertedHeader(parse, header)) {
        for (const QString &candidate : sameStart) {
            if (holdsBytes(candidate, stream)) {
                earlier = candidate;
                break;
            }
        }
    }

    LegacyZulImporter::ConvertOptions options;
    options.deferredFolderSyncs = &m_foldersToSync;
    options.writeDeviceParams = isMigrationsDeviceParams(channelFolder, parse, sameStart);

    if (m_in.skipPreviouslyMigrated && !earlier.isEmpty()) {
        if (holdsBytes(snapshotOf(earlier), header)) {
            report([this, path = scanned.path, position] {
                ++m_stats.skipped;
                addRow(m_stats, QStringLiteral("Skipped (already imported)"), path, QString());
                m_progress.setValue(position);
            });
            return;
        }
        // The measurement is there without its snapshot (a run that was stopped): only what
        // is missing is written.
        options.measurementPath = earlier;
        options.writeDeviceParams = false;
    } else if (!m_in.skipPreviouslyMigrated && !expectedName.isEmpty()) {
        // Files this run wrote stay, and the converter numbers the next one: the first name in
        // that numbering that the run has not written yet is replaced, in place, once the new
        // files are whole.
        const QString base = channelFolder + QLatin1Char('/') + QFileInfo(expectedName).completeBaseName();
        for (int n = 0; n <= 9999; ++n) {
            const QString candidate = n == 0 ? base + QStringLiteral(".bin")
                                             : base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".bin");
            if (m_writtenFiles.contains(cleanKey(candidate)))
                continue;
            const QFileInfo existing(candidate);
            if (existing.exists() || existing.isSymLink())
                options.measurementPath = candidate;
            break;
        }
    }

    const LegacyZulImporter::PendingConversion pending
        = LegacyZulImporter::convertInto(m_open->files, parse, channelFolder, options);
    const QString colorKey = legacyChannelColorKey(parse.placeNumber, parse.channelCode);
    const auto finish = [this, batch = &m_open->files, pending, channelFolder, colorKey, path = scanned.path, position] {
        const LegacyZulImporter::ConvertResult result = LegacyZulImporter::finishConversion(pending, *batch);
        if (!result.deviceParamsPath.isEmpty())
            m_writtenFiles.insert(cleanKey(result.deviceParamsPath));
        if (!result.binPath.isEmpty())
            m_writtenFiles.insert(cleanKey(result.binPath));
        if (!result.ok) {
            showError(path, result.error, position);
            return;
        }
        ++m_stats.imported;
        if (m_stats.firstImportedChannelFolder.isEmpty())
            m_stats.firstImportedChannelFolder = channelFolder;
        for (const QString &warning : result.warnings)
            addRow(m_stats, QStringLiteral("Warning"), path, warning);
        if (m_in.importColors) {
            const auto color = m_legacyColors.constFind(colorKey);
            if (color != m_legacyColors.cend())
                m_colorMap.insert(ProjectPaths::folderKey(QFileInfo(channelFolder).absoluteFilePath()),
                                  colorForLegacyIndex(color.value()));
        }
        m_progress.setValue(position);
    };
    if (pending.group < 0) {
        report(finish);
        return;
    }
    // The folder counts even when nothing is written: the outcome names its files.
    m_open->folders.insert(QFileInfo(channelFolder).canonicalFilePath());
    for (const QString &path : pending.paths)
        m_open->folders.insert(writtenFolder(path));
    m_open->reports.append(finish);
    if (m_open->files.groupCount() >= batchFiles() || m_open->files.pendingBytes() >= kBatchBytes)
        startCommit();
}

void Run::showError(const QString &path, const QString &error, int position)
{
    ++m_stats.errors;
    addRow(m_stats, QStringLiteral("Error"), path, error);
    log(tr("ERROR: %1").arg(error));
    m_progress.setValue(position);
}

void Run::report(std::function<void()> show)
{
    if (m_open->reports.isEmpty() && !m_committing)
        show();
    else
        m_open->reports.append(std::move(show));
}

void Run::startCommit()
{
    finishCommit();
    if (m_open->reports.isEmpty())
        return;
    m_committing = std::exchange(m_open, std::make_unique<WriteBatch>());
    WriteBatch *batch = m_committing.get();
    try {
        batch->committer = std::thread([batch] { batch->commit(); });
    } catch (const std::system_error &) {
        batch->commit();
    }
}

void Run::finishCommit()
{
    if (!m_committing)
        return;
    if (m_committing->committer.joinable())
        m_committing->committer.join();
    const std::unique_ptr<WriteBatch> done = std::move(m_committing);
    m_foldersToSync.unite(done->renamedIn);
    for (const std::function<void()> &show : std::as_const(done->reports))
        show();
}

// A DeviceParams.vek the run did not write is the migration's only when it holds the header of
// a legacy file: one of this scan, or the snapshot of a measurement of this file's start that
// holds this file's samples converted with that snapshot. Any other came from the device (a
// reception whose re-read failed leaves one equal to its snapshot) and is kept.
bool Run::isMigrationsDeviceParams(const QString &channelFolder,
                                                     const LegacyZulImporter::ParseResult &parse,
                                                     const QStringList &sameStart) const
{
    const QString deviceParams = cleanKey(channelFolder + QStringLiteral("/DeviceParams.vek"));
    const QFileInfo info(deviceParams);
    if ((!info.exists() && !info.isSymLink()) || m_writtenFiles.contains(deviceParams))
        return true;
    const QByteArray params = fileBytes(deviceParams, GSM_READ_DATA::Size + 1);
    if (params.size() != GSM_READ_DATA::Size)
        return false;
    if (m_legacyHeaders.contains(digest(params)))
        return true;
    for (const QString &bin : sameStart) {
        if (fileBytes(snapshotOf(bin), GSM_READ_DATA::Size + 1) != params)
            continue;
        QByteArray stream;
        if (LegacyZulImporter::convertedStream(parse, stream, params) && holdsBytes(bin, stream))
            return true;
    }
    return false;
}

QString Run::destinationForProject(int projectIndex)
{
    const auto known = m_destinations.constFind(projectIndex);
    if (known != m_destinations.cend())
        return known.value();

    const auto entryAt = [this](int index) {
        return index >= 0 && index < m_in.projects.size() ? m_in.projects.at(index) : LegacyProjectEntry();
    };
    const auto legacyPath = [&entryAt](int index) {
        const QString path = entryAt(index).path;
        return path.isEmpty() ? QString() : QDir::cleanPath(LegacyLocations::localPath(path));
    };

    QString folder;
    if (projectIndex == m_firstProject) {
        folder = m_in.destinationPath;
    } else {
        const QString source = legacyPath(projectIndex);
        qsizetype best = -1;
        QString base;
        QString enclosing;
        for (auto it = m_destinations.cbegin(); it != m_destinations.cend(); ++it) {
            const QString other = legacyPath(it.key());
            if (other.size() > best && source.compare(other, Qt::CaseInsensitive) != 0
                && source.startsWith(other + QLatin1Char('/'), Qt::CaseInsensitive)) {
                best = other.size();
                base = it.value();
                enclosing = other;
            }
        }
        if (best >= 0) {
            folder = QDir::cleanPath(base + QLatin1Char('/') + source.mid(enclosing.size() + 1));
        } else {
            const QString parent = QFileInfo(m_in.destinationPath).absolutePath();
            QString baseName = sanitizedFolderNamePart(source.section(QLatin1Char('/'), -1));
            if (baseName.isEmpty())
                baseName = sanitizedFolderNamePart(entryAt(projectIndex).name);
            // The project's own folder-name rules on top: no control characters, no "..".
            baseName = ProjectPaths::sanitizeFolderName(baseName);
            const auto taken = [&](const QString &candidate) {
                const QString cleaned = QDir::cleanPath(candidate);
                if (cleaned.compare(QDir::cleanPath(m_in.destinationPath), Qt::CaseInsensitive) == 0)
                    return true;
                for (const QString &used : std::as_const(m_destinations)) {
                    if (cleaned.compare(QDir::cleanPath(used), Qt::CaseInsensitive) == 0)
                        return true;
                }
                return false;
            };
            folder = parent + QLatin1Char('/') + baseName;
            for (int n = 1; taken(folder); ++n)
                folder = parent + QLatin1Char('/') + baseName + QLatin1Char('_') + QString::number(n);
        }
    }
    m_destinations.insert(projectIndex, folder);
    return folder;
}

void Run::registerProjects()
{
    for (auto it = m_destinations.cbegin(); it != m_destinations.cend(); ++it) {
        const int index = it.key();
        const QString &folder = it.value();
        const LegacyProjectEntry entry
            = index >= 0 && index < m_in.projects.size() ? m_in.projects.at(index) : LegacyProjectEntry();
        const QString comment = entry.description.isEmpty() ? tr("Migrated from PyxWin III") : entry.description;
        const QString name = entry.name.isEmpty() ? QDir::cleanPath(folder).section(QLatin1Char('/'), -1) : entry.name;
        QString error;
        QString backup;
        const bool ok = appendOrUpdateProject(name, folder, comment, &error, &backup);
        if (!backup.isEmpty())
            log(tr("The project list could not be read and was kept as \"%1\".").arg(backup));
        if (!ok)
            log(tr("Failed to register project \"%1\".\n\nReason: %2").arg(folder, error));
        m_stats.projectLocations.append(folder);
    }
}

} // namespace

MigrationStats MigrationRun::run(const Input &input, ProgressSink &progress)
{
    return Run(input, progress).run();
}

void MigrationRun::setBatchFilesForTesting(int files)
{
    g_batchFilesForTesting.store(files);
}
