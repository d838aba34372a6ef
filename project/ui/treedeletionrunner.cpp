/*
 * Deletes measurement files and folders from disk, either the marked ones or everything a project
 * holds by its layout, behind a modal progress dialog. Each run asks first, then brackets its work
 * with beginRun and finish: in between, the tree model's signals are blocked and the view does not
 * paint, so a path that left without finish would leave the tree frozen. A marked channel or
 * device folder goes with all its contents, while the full deletion works from a plan and spares
 * files that do not belong to the layout. Success is judged by whether the path is gone from disk,
 * and one failure does not stop the rest. The processed counter is passed by reference through
 * every step and feeds both the dialog and the marker hooks.
 */
#include "treedeletionrunner.h"

#include "applogger.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "dialogplacement.h"
#include "plaintext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>

namespace {

// Hidden and system entries are included because an entry missed here would make the later rmdir
// fail and would let a folder pass for empty.
constexpr QDir::Filters kAllInside = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// exists() follows a link, so a link whose target is missing reports false; the second test still
// counts the link itself as an entry.
bool entryExists(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

// Builds a new QFileInfo because one made before the deletion may answer from its cached state.
bool entryGone(const QString &path)
{
    const QFileInfo after(path);
    return !entryExists(after);
}

// A QSet has no stable order; sorting makes deletion and log order the same for the same
// selection.
QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Lets the dialog repaint during the blocking work. User input stays queued until later, but
// timers and queued slots can still run here, so callers must expect other code to execute in the
// middle of a deletion.
void processPaintEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Shows the entry about to be handled and counts it afterwards, so the bar stands at the number of
// entries begun before this one. The value is capped because entries may appear on disk after the
// count was taken.
void step(QProgressDialog &progress, int &processed, const QString &label)
{
    progress.setLabelText(label);
    progress.setValue(std::min(processed, progress.maximum()));
    processPaintEvents();
    ++processed;
}

// fileName() is empty for a root or a path ending in a slash; the whole path is shown then.
QString shownName(const QFileInfo &info)
{
    const QString name = info.fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(info.absoluteFilePath()) : name;
}

// Needs digits, one space and a bracketed part over the whole name: "12 (Probe)" matches,
// "12(Probe)" and "Old 12 (Probe)" do not.
bool isDeviceFolderName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+ \\(.*\\)$"));
    return pattern.match(name).hasMatch();
}

// Only the beginning is compared, so "channel 3" counts and so does "Channels old".
bool isChannelFolderName(const QString &name)
{
    return name.startsWith(QStringLiteral("Channel"), Qt::CaseInsensitive);
}

// Files a channel folder holds by the layout: measurements, their header snapshots,
// parameter files and cache files.
bool isChannelLayoutFile(const QString &name)
{
    // The last suffix alone decides, so "a.bin.mrvc" is covered by the third test.
    return name.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".vek"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".mrvc"), Qt::CaseInsensitive);
}

// Measurement files lying directly in a project folder, with their companions.
bool isProjectLayoutFile(const QString &name)
{
    // Stricter than in a channel folder: a cache file counts only when it belongs to a
    // measurement, so "a.bin.mrvc" matches and "a.mrvc" does not.
    if (name.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".bin.mrvc"), Qt::CaseInsensitive))
        return true;
    // A .vek file also needs a known beginning. "Data - " is compared with case and "DeviceParams"
    // without, so "deviceparams1.vek" matches but "data - 1.vek" and "setup.vek" do not.
    return name.endsWith(QStringLiteral(".vek"), Qt::CaseInsensitive)
        && (name.startsWith(QStringLiteral("Data - ")) || name.startsWith(QStringLiteral("DeviceParams"), Qt::CaseInsensitive));
}

// Folder keys of the listed projects, the top-level items of the tree.
QSet<QString> projectKeysOf(const ProjectTreeManager *manager)
{
    // Without a manager the set stays empty, and the caller's project check then excludes nothing.
    QSet<QString> keys;
    if (!manager)
        return keys;
    const QStandardItemModel *model = manager->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (const QStandardItem *top = model->item(row, 0))
            keys.insert(ProjectPaths::folderKey(top->data(ProjectTreeManager::FolderKeyRole).toString()));
    }
    return keys;
}

// One hidden file is enough to make a folder count as not empty. A missing folder also lists
// nothing, so check existence first.
bool folderIsEmpty(const QString &path)
{
    return QDir(path).entryList(kAllInside).isEmpty();
}

// The canonical path resolves links, which lets two spellings of one folder compare equal. It is
// empty for a path that does not exist, hence the cleaned absolute path as the second choice.
QString canonicalOrClean(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

TreeDeletionRunner::TreeDeletionRunner(QWidget *window, ProjectTreeManager *manager, TreeDeletionHooks hooks)
    : m_window(window)
    , m_manager(manager)
    , m_hooks(std::move(hooks))
{
}

// Counts one for each file, link and folder, matching the steps deleteEntryWithProgress takes. A
// folder with two files and one empty subfolder gives 1 + 2 + 1 = 4. A link counts as one and is
// not entered, so its target adds nothing.
int TreeDeletionRunner::countEntriesForDelete(const QFileInfo &entry)
{
    if (!entryExists(entry))
        return 0;
    if (!entry.isDir() || entry.isSymLink())
        return 1;
    int count = 1;
    const QFileInfoList inside = QDir(entry.absoluteFilePath()).entryInfoList(kAllInside, QDir::NoSort);
    for (const QFileInfo &child : inside)
        count += countEntriesForDelete(child);
    return count;
}

// Works depth first, because rmdir removes only an empty folder. Returns true when the entry is
// gone at the end, which includes one that was missing from the start; such an entry takes no
// step. A link is removed as a single entry and its target's contents are left alone.
bool TreeDeletionRunner::deleteEntryWithProgress(const QFileInfo &entry, QProgressDialog &progress, int &processed,
                                                 const QString &stepLabel)
{
    if (!entryExists(entry))
        return true;
    const QString path = entry.absoluteFilePath();
    if (entry.isDir() && !entry.isSymLink()) {
        bool ok = true;
        const QFileInfoList inside = QDir(path).entryInfoList(kAllInside, QDir::NoSort);
        // The call stands before "&& ok" on purpose: the other way round, the first failure would
        // skip the remaining children.
        for (const QFileInfo &child : inside)
            ok = deleteEntryWithProgress(child, progress, processed, stepLabel) && ok;
        step(progress, processed, tr("%1\nRemoving folder: %2").arg(stepLabel, shownName(entry)));
        // The results of rmdir and remove are ignored; the look at the disk that follows decides.
        QDir().rmdir(path);
        return entryGone(path) && ok;
    }
    step(progress, processed, tr("%1\nRemoving file: %2").arg(stepLabel, shownName(entry)));
    QFile::remove(path);
    return entryGone(path);
}

// The count is capped because processed can pass total: emptied channel folders found during the
// run are not in total. With total 3 and two such extra entries, the marker reports 3 of 3 and not
// 5 of 3.
void TreeDeletionRunner::updateDeleteMarkedMarker(const QString &projectKey, int processed, int total)
{
    if (m_hooks.markerProgress)
        m_hooks.markerProgress(tr("Delete marked measurements"), QDir::toNativeSeparators(projectKey),
                               std::min(processed, total), total);
}

// True means the folder must not be used for a full deletion. A blank path counts as general too,
// so an unresolved project is refused.
bool TreeDeletionRunner::isGeneralFolder(const QString &path)
{
    if (path.trimmed().isEmpty())
        return true;
    const QString folder = canonicalOrClean(path);
    if (folder == QDir::rootPath() || QDir(folder).isRoot())
        return true;
    const QString home = canonicalOrClean(QDir::homePath());
    // Covers the home folder and each folder above it. The added slash keeps the match on whole
    // names: for "/home/user", "/home" is caught but "/home/us" is not.
    if (folder == home || home.startsWith(folder + QLatin1Char('/')))
        return true;
    const QList<QStandardPaths::StandardLocation> general = {
        QStandardPaths::DesktopLocation,  QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,    QStandardPaths::MoviesLocation,    QStandardPaths::PicturesLocation,
        QStandardPaths::TempLocation,     QStandardPaths::PublicShareLocation, QStandardPaths::TemplatesLocation,
        QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation};
    // Only the standard folders themselves are matched; a project folder inside Documents still
    // passes.
    for (const QStandardPaths::StandardLocation location : general) {
        for (const QString &candidate : QStandardPaths::standardLocations(location)) {
            if (!candidate.isEmpty() && canonicalOrClean(candidate) == folder)
                return true;
        }
    }
    return false;
}

// Pairs with finish, which undoes both settings. Call it only after the user has agreed, since the
// canceled paths return without finish.
void TreeDeletionRunner::beginRun()
{
    if (m_manager)
        m_manager->model()->blockSignals(true);
    if (m_view)
        m_view->setUpdatesEnabled(false);
}

// The range 0 to 0 shows a busy bar until the caller has counted the entries and set the real
// range. The caller hands the dialog to finish, which deletes it.
QProgressDialog *TreeDeletionRunner::openProgress()
{
    auto *progress = new QProgressDialog(tr("Preparing delete..."), QString(), 0, 0, m_window);
    PlainText::apply(*progress); // its label names the files
    // Application modality keeps the other windows from being used while events are processed
    // during the deletion.
    progress->setWindowModality(Qt::ApplicationModal);
    // Without a button the run cannot be canceled halfway; the deletion loops have no test for it.
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(0);
    // With auto close or auto reset, reaching the maximum would hide or reset the dialog, although
    // the maximum can still grow during the run.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    DialogPlacement::centreOverParent(progress);
    progress->show();
    processPaintEvents();
    return progress;
}

// Ends what beginRun and openProgress started; the dialog pointer is invalid afterwards. The views
// are cleared before the tree reloads.
void TreeDeletionRunner::finish(QProgressDialog *progress)
{
    progress->setValue(progress->maximum());
    progress->close();
    delete progress;
    if (m_hooks.markerFinished)
        m_hooks.markerFinished();
    if (m_hooks.clearViews)
        m_hooks.clearViews();
    if (m_manager) {
        // Signals must be on again before the reload, or the view would not hear of the model's
        // changes.
        m_manager->model()->blockSignals(false);
        m_manager->clearSelectionState();
    }
    if (m_hooks.reloadTree)
        m_hooks.reloadTree();
    // Painting comes back last, so the half-rebuilt tree is not drawn.
    if (m_view)
        m_view->setUpdatesEnabled(true);
}

// Turns a folder key into a path that exists on disk. The recorded path is used only if it still
// gives the same key and is present; otherwise the disk is searched.
QString TreeDeletionRunner::realPathOf(const QString &key, const DeleteTargets &targets) const
{
    const QString real = targets.realPaths.value(key);
    if (!real.isEmpty() && ProjectPaths::folderKey(real) == ProjectPaths::folderKey(key) && entryExists(QFileInfo(real)))
        return QDir::cleanPath(real);
    // An item from an old tree cache carries the key itself, which may not exist as written.
    return ProjectPaths::findOnDiskIgnoringCase(key);
}

// Removes files first, then channel folders that lost their last measurement, then marked
// channels, then marked devices. When the user declines, the outcome keeps ran unset and nothing
// has been touched.
TreeDeletionRunner::Outcome TreeDeletionRunner::deleteMarked(const QString &projectKey, const DeleteTargets &targets)
{
    Outcome outcome;
    const auto answer = QMessageBox::question(m_window, tr("Delete marked"),
                                              tr("Delete marked measurements, channels and device folders?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes) {
        qCInfo(logFile) << "Delete marked canceled" << "bins" << targets.markedFiles.size() << "channels"
                        << targets.markedChannels.size() << "devices" << targets.devices.size();
        return outcome;
    }
    outcome.ran = true;
    qCInfo(logFile) << "Delete marked started" << "project" << projectKey << "bins" << targets.markedFiles.size()
                    << "channels" << targets.markedChannels.size() << "devices" << targets.devices.size();
    QElapsedTimer elapsed;
    elapsed.start();
    beginRun();

    QProgressDialog *progress = openProgress();
    const QStringList files = sorted(targets.markedFiles);
    const QStringList channels = sorted(targets.markedChannels);
    const QStringList devices = sorted(targets.devices);
    // Paths are resolved before the first deletion, because the lookup needs the folders to be
    // still there, and both the count and the removal use the same result.
    QHash<QString, QString> channelPaths;
    QHash<QString, QString> devicePaths;
    for (const QString &key : channels)
        channelPaths.insert(key, realPathOf(key, targets));
    for (const QString &key : devices)
        devicePaths.insert(key, realPathOf(key, targets));

    // Overlapping marks are counted twice. A marked channel holding one file that is also marked
    // gives 1 + 2 = 3, but only two steps run, as the file is gone when the channel's turn comes;
    // finish then fills the bar.
    int total = 0;
    for (const QString &file : files)
        total += countEntriesForDelete(QFileInfo(file));
    for (const QString &key : channels)
        total += countEntriesForDelete(QFileInfo(channelPaths.value(key)));
    for (const QString &key : devices)
        total += countEntriesForDelete(QFileInfo(devicePaths.value(key)));
    // At least 1, because a range of 0 to 0 would bring back the busy bar.
    progress->setRange(0, std::max(1, total));
    progress->setLabelText(tr("Deleting marked measurements..."));
    progress->setValue(0);
    processPaintEvents();

    int processed = 0;
    updateDeleteMarkedMarker(projectKey, processed, total);

    QSet<QString> leftBehind;
    for (const QString &file : files) {
        const QFileInfo info(file);
        // Noted before the existence test, so a file that is already missing still has its channel
        // folder looked at below.
        leftBehind.insert(QDir::cleanPath(info.absolutePath()));
        if (!entryExists(info)) {
            qCWarning(logFile) << "Delete marked BIN missing" << file;
            continue;
        }
        const QString path = info.absoluteFilePath();
        // Read before the removal, for the log line that follows it.
        const qint64 size = info.size();
        // The hook runs while the file is still in place, ahead of the deletion.
        if (m_hooks.invalidateBinCache)
            m_hooks.invalidateBinCache(path);
        if (deleteEntryWithProgress(info, *progress, processed, tr("Deleting marked measurements..."))) {
            qCInfo(logFile) << "Deleted BIN" << path << "bytes" << size;
        } else {
            qCWarning(logFile) << "Delete BIN failed" << path;
            outcome.allSucceeded = false;
        }
        updateDeleteMarkedMarker(projectKey, processed, total);
    }

    // Marked channels are removed whole further down, so the pass over emptied folders leaves them
    // out.
    QSet<QString> channelKeys;
    for (const QString &key : channels)
        channelKeys.insert(ProjectPaths::folderKey(key));
    const QSet<QString> projectKeys = projectKeysOf(m_manager);
    for (const QString &folder : sorted(leftBehind)) {
        // Compared as keys: the file paths carry the real case of their folder.
        if (channelKeys.contains(ProjectPaths::folderKey(folder)))
            continue;
        // Only a channel folder goes with its last measurement: a project folder or any
        // other folder keeps the rest of what it holds.
        if (!isChannelFolderName(QFileInfo(folder).fileName()) || projectKeys.contains(ProjectPaths::folderKey(folder)))
            continue;
        // A measurement that is left, including one whose deletion failed, keeps the folder.
        // Otherwise the folder goes with everything still in it, such as parameter and cache
        // files.
        if (!QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files).isEmpty())
            continue;
        const QFileInfo info(folder);
        if (!entryExists(info))
            continue;
        // These entries were not part of the first count. A folder with one parameter file left
        // adds 2 to the maximum, one for the file and one for the folder.
        progress->setMaximum(progress->maximum() + countEntriesForDelete(info));
        if (deleteEntryWithProgress(info, *progress, processed, tr("Deleting empty channel folders..."))) {
            qCInfo(logFile) << "Deleted empty channel folder after BIN removal" << folder;
        } else {
            qCWarning(logFile) << "Delete empty channel folder failed" << folder;
            outcome.allSucceeded = false;
        }
        updateDeleteMarkedMarker(projectKey, processed, total);
    }

    // Shared by channels and devices. A failure is logged and recorded in the outcome, and the
    // loop goes on with the next key.
    auto removeFolders = [&](const QStringList &keys, const QHash<QString, QString> &paths, const QString &label,
                             const char *done, const char *failed) {
        for (const QString &key : keys) {
            const QString real = paths.value(key);
            // No folder matches the key in any case: it is gone already.
            const bool ok = real.isEmpty() || deleteEntryWithProgress(QFileInfo(real), *progress, processed, label);
            if (ok) {
                qCInfo(logFile) << done << key;
            } else {
                qCWarning(logFile) << failed << key;
                outcome.allSucceeded = false;
            }
            updateDeleteMarkedMarker(projectKey, processed, total);
        }
    };
    removeFolders(channels, channelPaths, tr("Deleting marked channels..."), "Deleted channel folder",
                  "Delete channel folder failed");
    // Channels marked inside a marked device have been dealt with by now; this removes what
    // remains of the device.
    removeFolders(devices, devicePaths, tr("Deleting marked devices..."), "Deleted device folder",
                  "Delete device folder failed");

    outcome.total = total;
    outcome.processed = processed;
    // Runs before the closing message, whose own event loop would otherwise start with the tree
    // still frozen and the progress dialog open.
    finish(progress);
    if (outcome.allSucceeded) {
        qCInfo(logFile) << "Delete marked finished successfully" << "elapsedMs" << elapsed.elapsed();
        QMessageBox::information(m_window, tr("Done"), tr("Marked items deleted.\n\n%1").arg(logFileMessage()));
    } else {
        qCWarning(logFile) << "Delete marked finished with errors" << "elapsedMs" << elapsed.elapsed();
        QMessageBox::warning(m_window, tr("Warning"), tr("Some items could not be deleted.\n\n%1").arg(logFileMessage()));
    }
    return outcome;
}

// Only reads the disk and returns one entry per top-level item to delete, so the full deletion can
// count its steps beforehand. Items with unknown names are left out and stay where they are.
QList<TreeDeletionRunner::LayoutEntry> TreeDeletionRunner::planLayout(const QString &projectFolder) const
{
    // Another listed project may lie inside this one; its folder is left out of the plan, even
    // when its name looks like a channel or device.
    QSet<QString> otherProjects;
    const QString ownKey = ProjectPaths::folderKey(projectFolder);
    if (m_manager) {
        const QStandardItemModel *model = m_manager->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (const QStandardItem *top = model->item(row, 0)) {
                const QString key = ProjectPaths::folderKey(top->data(ProjectTreeManager::FolderKeyRole).toString());
                if (key != ownKey)
                    otherProjects.insert(key);
            }
        }
    }
    auto isOtherProject = [&](const QFileInfo &info) {
        return otherProjects.contains(ProjectPaths::folderKey(info.absoluteFilePath()));
    };
    // Takes only layout files lying directly in the channel. Subfolders and other files are not
    // planned, and their presence later keeps the channel folder.
    auto planChannel = [&](const QFileInfo &channel, LayoutEntry &entry) {
        const QFileInfoList inside = QDir(channel.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &file : inside) {
            if (isChannelLayoutFile(file.fileName()))
                entry.files.append(file);
        }
        entry.folders.append(channel);
    };

    QList<LayoutEntry> plan;
    // Needed because a QDir built from an empty path means the current working directory, whose
    // contents would then be planned for deletion.
    if (projectFolder.isEmpty())
        return plan;
    const QFileInfoList top = QDir(projectFolder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                                QDir::Name);
    for (const QFileInfo &info : top) {
        LayoutEntry entry;
        entry.top = info;
        if (info.isDir()) {
            // A linked folder is skipped, since its contents lie elsewhere.
            if (info.isSymLink() || isOtherProject(info))
                continue;
            if (isChannelFolderName(info.fileName())) {
                planChannel(info, entry);
            } else if (isDeviceFolderName(info.fileName())) {
                const QFileInfoList channels = QDir(info.absoluteFilePath()).entryInfoList(
                    QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
                for (const QFileInfo &channel : channels) {
                    if (isChannelFolderName(channel.fileName()) && !isOtherProject(channel))
                        planChannel(channel, entry);
                }
                // Added after its channels, so that it can be empty when its turn comes: for "3
                // (Probe)" with two channels the order is "Channel 1", "Channel 2", "3 (Probe)".
                entry.folders.append(info);
            } else {
                continue;
            }
        } else if (isProjectLayoutFile(info.fileName())) {
            entry.files.append(info);
        } else {
            continue;
        }
        plan.append(entry);
    }
    return plan;
}

// Deletes the planned files, then each folder that has become empty, in the order of the plan. The
// return value reports failures, while kept reports a folder left because something is still in
// it; a kept channel therefore keeps its device folder as well.
bool TreeDeletionRunner::removeLayoutEntry(const LayoutEntry &entry, QProgressDialog &progress, int &processed,
                                           bool &kept)
{
    const QString label = tr("Deleting all measurements...");
    bool ok = true;
    for (const QFileInfo &file : entry.files) {
        if (file.fileName().endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive) && m_hooks.invalidateBinCache)
            m_hooks.invalidateBinCache(file.absoluteFilePath());
        ok = deleteEntryWithProgress(file, progress, processed, label) && ok;
    }
    kept = false;
    for (const QFileInfo &folder : entry.folders) {
        const QString path = folder.absoluteFilePath();
        // Counted before the tests, so a folder that is already gone or is kept still moves the
        // bar on.
        step(progress, processed, tr("%1\nRemoving folder: %2").arg(label, shownName(folder)));
        if (!entryExists(QFileInfo(path)))
            continue;
        if (!folderIsEmpty(path)) {
            // Files that are not part of the project layout keep their folder.
            kept = true;
            continue;
        }
        // rmdir refuses a folder that has contents, so a file arriving after the emptiness test is
        // not lost; the entry then counts as failed.
        QDir().rmdir(path);
        ok = entryGone(path) && ok;
    }
    return ok;
}

// Refuses general folders before it even asks, then removes what planLayout found, entry by entry.
TreeDeletionRunner::Outcome TreeDeletionRunner::deleteAll(const QString &projectKey)
{
    Outcome outcome;
    const QString folder = ProjectTreeQueries::realFolderPath(m_manager ? m_manager->model() : nullptr, projectKey);
    // When the model gives no real path, the key itself is tested instead.
    if (isGeneralFolder(folder.isEmpty() ? projectKey : folder)) {
        qCWarning(logFile) << "Delete all refused for a general folder" << "project" << projectKey;
        PlainText::warning(m_window, tr("Delete all"),
                           tr("%1 is not a project folder of its own. Nothing was deleted.\n\n%2")
                               .arg(QDir::toNativeSeparators(projectKey), logFileMessage()));
        return outcome;
    }

    const auto answer = PlainText::question(m_window, tr("Delete all"),
                                            tr("Delete ALL measurements in project?\n\n%1").arg(projectKey),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes) {
        qCInfo(logFile) << "Delete all canceled" << "project" << projectKey;
        return outcome;
    }
    outcome.ran = true;
    qCInfo(logFile) << "Delete all started" << "project" << projectKey;
    QElapsedTimer elapsed;
    elapsed.start();
    beginRun();

    const QList<LayoutEntry> plan = planLayout(folder);
    QProgressDialog *progress = openProgress();
    int total = 0;
    // One step for each planned file and folder: a channel with two measurements and one parameter
    // file gives 3 + 1 = 4. Files outside the layout are not counted.
    for (const LayoutEntry &entry : plan)
        total += int(entry.files.size() + entry.folders.size());
    progress->setRange(0, std::max(1, total));
    progress->setLabelText(tr("Deleting all measurements..."));
    progress->setValue(0);
    processPaintEvents();

    int processed = 0;
    const QString operation = tr("Delete all measurements");
    const QString details = QDir::toNativeSeparators(projectKey);
    if (m_hooks.markerProgress)
        m_hooks.markerProgress(operation, details, processed, total);

    for (const LayoutEntry &entry : plan) {
        const QString path = entry.top.absoluteFilePath();
        if (entry.top.isDir()) {
            // Only chooses the log text; a kept folder does not turn the outcome into a failure.
            bool kept = false;
            if (removeLayoutEntry(entry, *progress, processed, kept)) {
                if (kept)
                    qCInfo(logFile) << "Kept project directory with files outside the project layout" << path;
                else
                    qCInfo(logFile) << "Deleted project directory" << path;
            } else {
                qCWarning(logFile) << "Delete project directory failed" << path;
                outcome.allSucceeded = false;
            }
        } else {
            // Taken before the removal, while the file can still be measured.
            const qint64 size = entry.top.size();
            bool kept = false;
            if (removeLayoutEntry(entry, *progress, processed, kept)) {
                qCInfo(logFile) << "Deleted project file" << path << "bytes" << size;
            } else {
                qCWarning(logFile) << "Delete project file failed" << path;
                outcome.allSucceeded = false;
            }
        }
        if (m_hooks.markerProgress)
            m_hooks.markerProgress(operation, details, std::min(processed, total), total);
    }

    // processed can end below total, because a planned file that vanished before its turn takes no
    // step.
    outcome.total = total;
    outcome.processed = processed;
    finish(progress);
    if (outcome.allSucceeded) {
        qCInfo(logFile) << "Delete all finished successfully" << "project" << projectKey << "elapsedMs" << elapsed.elapsed();
        QMessageBox::information(m_window, tr("Done"), tr("All measurements deleted.\n\n%1").arg(logFileMessage()));
    } else {
        qCWarning(logFile) << "Delete all finished with errors" << "project" << projectKey << "elapsedMs"
                           << elapsed.elapsed();
        QMessageBox::warning(m_window, tr("Warning"), tr("Some items could not be deleted.\n\n%1").arg(logFileMessage()));
    }
    return outcome;
}
