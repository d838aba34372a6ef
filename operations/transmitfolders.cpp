/*
 * Moves a transmitted channel on disk to the folders that match the names in its new record, and
 * keeps its former parameters under the previous name. The device folder is handled first, then
 * the channel folder inside it, then the backup. Each stage updates the current paths from which
 * the next one starts, so their order is fixed. Where a target folder already exists the channel
 * is moved into it after checks; otherwise the folder is renamed as a whole.
 */
#include "transmitfolders.h"

#include "atomicfile.h"
#include "channeladdress.h"
#include "channelfolders.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "projectpaths.h"
#include "vekdevicerecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Works on the text of the path and follows no links, so a link and the folder it points to count
// as different paths.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Hidden and system entries count too, so a folder that still holds such a file is not taken for
// empty.
bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// A direct child of parent, as the new names are built to be.
bool isDirectChild(const QString &parent, const QString &child)
{
    // A separator or ".." inside a name would move the parent: with the parent /p, the path /p/x/y
    // has the parent /p/x and is refused.
    return cleanAbsolute(QFileInfo(child).absolutePath()) == cleanAbsolute(parent)
        && QFileInfo(child).fileName() != QLatin1String("..") && QFileInfo(child).fileName() != QLatin1String(".");
}

bool fail(QString &error, const QString &text)
{
    error = text;
    return false;
}

// The device address a DeviceParams.vek belongs to; false when there is none to read.
bool parameterFileAddress(const QString &path, quint8 &address)
{
    const QFileInfo info(path);
    // A missing file, or one shorter than a record, counts as having no address.
    if (!info.isFile() || info.size() < GSM_READ_DATA::Size)
        return false;
    GSM_READ_DATA record;
    record.clear();
    ImportVek reader;
    if (!reader.LoadHeader(path, record))
        return false;
    // The reason is dropped, since the caller only compares addresses when both can be read.
    QString ignored;
    return channelAddressForCode(VekRecordFields::channelCode(record), VekRecordFields::channelCount(record), address,
                                 ignored);
}

// Writing the backup and moving it later both build the path here, so they agree on the file name.
QString backupPath(const QString &channelFolder, const QString &previousChannelName)
{
    return QDir(channelFolder).filePath(QStringLiteral("DeviceParams_") + sanitizedChannelFolderName(previousChannelName)
                                        + QStringLiteral(".vek"));
}

// An empty previous name counts as unchanged, and so does a change of case alone: "Tank" to "TANK"
// leads to no backup.
bool nameChanged(const QString &previousChannelName, const QString &newChannelName)
{
    return !previousChannelName.isEmpty() && previousChannelName.compare(newChannelName, Qt::CaseInsensitive) != 0;
}

} // namespace

bool writeTransmitBackup(const QString &channelFolder, const QString &previousChannelName,
                         const QString &newChannelName, const QByteArray &storedRecord, QString &error)
{
    if (!nameChanged(previousChannelName, newChannelName))
        return true;
    const QString backup = backupPath(channelFolder, previousChannelName);
    // The first backup under a name wins. That allows repeated calls: storeTransmittedRecord
    // writes it before the file is replaced, and the last stage of the renaming then finds it in
    // place.
    if (QFileInfo::exists(backup))
        return true;
    // The project holds the device folder that holds the channel: nothing is written through a
    // link that leads out of it.
    const QString project = cleanAbsolute(QFileInfo(QFileInfo(cleanAbsolute(channelFolder)).absolutePath()).absolutePath());
    // Two levels up from the channel: for /p/dev/ch the project is /p.
    if (!ProjectPaths::checkWriteInsideProject(project, backup, error))
        return false;
    if (!AtomicFile::write(backup, storedRecord))
        return fail(error, QCoreApplication::translate("MainWindow", "Cannot write %1").arg(backup));
    return true;
}

// Because case is ignored, a name that changed only in case leaves the folders as they are.
bool isSamePath(const QString &a, const QString &b)
{
    return cleanAbsolute(a).compare(cleanAbsolute(b), Qt::CaseInsensitive) == 0;
}

bool renameFoldersAfterTransmit(const QString &channelFolder, const GSM_READ_DATA &newRecord,
                                const QString &previousChannelName, const QByteArray &storedRecord, QString &error,
                                QString *newChannelFolder)
{
    // The layout is project/device/channel, and all three paths are worked out before anything
    // moves.
    const QString channel = cleanAbsolute(channelFolder);
    const QString deviceFolder = cleanAbsolute(QFileInfo(channel).absolutePath());
    const QString projectFolder = cleanAbsolute(QFileInfo(deviceFolder).absolutePath());
    const QString channelOwnName = QFileInfo(channel).fileName();

    // Place number 12 with the place name Well gives a folder such as "12 (Well)".
    const QString newDeviceName = VekRecordFields::placeNumber(newRecord) + QStringLiteral(" (")
        + folderSafeName(VekRecordFields::placeName(newRecord)) + QLatin1Char(')');
    // The unaltered name is kept for the comparison with the previous one; the folder gets the
    // form fit for a file system.
    const QString newChannelName = VekRecordFields::channelName(newRecord);
    const QString newChannelFolderName = QStringLiteral("Channel %1 (%2)")
                                             .arg(VekRecordFields::channelCode(newRecord))
                                             .arg(folderSafeName(newChannelName));

    const QString targetDevice = QDir(projectFolder).filePath(newDeviceName);
    // Refused before anything on disk has been touched.
    if (!isDirectChild(projectFolder, targetDevice))
        return fail(error, QCoreApplication::translate("MainWindow", "Cannot rename device folder:\n%1\n->\n%2").arg(deviceFolder, targetDevice));

    // These two follow the channel as it moves. Later steps must use them, because the paths above
    // may no longer exist by then.
    QString currentDevice = deviceFolder;
    QString currentChannel = channel;

    // 1. The device folder.
    if (!isSamePath(targetDevice, deviceFolder)) {
        if (QFileInfo(targetDevice).isDir()) {
            // The device folder of the new name exists already, so this channel alone moves into
            // it and its siblings stay behind.
            const QString target = QDir(targetDevice).filePath(channelOwnName);
            // A device folder that is a link elsewhere would take the channel out of the project.
            if (!ProjectPaths::checkWriteInsideProject(projectFolder, target, error))
                return false;
            if (!isSamePath(target, channel)) {
                // Two channel folders of the same name are not merged at this stage; the run stops
                // with nothing moved.
                if (QFileInfo::exists(target))
                    return fail(error, QCoreApplication::translate("MainWindow", "Target channel folder already exists:\n%1").arg(target));
                if (!QDir().rename(channel, target))
                    return fail(error, QCoreApplication::translate("MainWindow", "Cannot move channel folder:\n%1\n->\n%2").arg(channel, target));
                currentChannel = target;
            }
            currentDevice = targetDevice;
            // The former device folder goes only when its last channel has left. A failed removal
            // is not an error.
            if (isEmptyFolder(deviceFolder))
                QDir().rmdir(deviceFolder);
        } else {
            // This takes the sibling channels along, so the channel's own path has to be rebuilt
            // under the new folder.
            if (!QDir().rename(deviceFolder, targetDevice))
                return fail(error, QCoreApplication::translate("MainWindow", "Cannot rename device folder:\n%1\n->\n%2").arg(deviceFolder, targetDevice));
            currentDevice = targetDevice;
            currentChannel = QDir(targetDevice).filePath(channelOwnName);
        }
    }

    // 2. The channel folder.
    const QString targetChannel = QDir(currentDevice).filePath(newChannelFolderName);
    if (!isDirectChild(currentDevice, targetChannel))
        return fail(error, QCoreApplication::translate("MainWindow", "Cannot rename channel folder:\n%1\n->\n%2").arg(currentChannel, targetChannel));
    if (!isSamePath(targetChannel, currentChannel)) {
        if (!ProjectPaths::checkWriteInsideProject(projectFolder, targetChannel, error))
            return false;
        if (QFileInfo(targetChannel).isDir()) {
            // The existing folder takes over the parameters file and its backup. Other files stay
            // in the current folder, which is removed only if it ends up empty.
            const QString targetParams = QDir(targetChannel).filePath(QStringLiteral("DeviceParams.vek"));
            const QString ownParams = QDir(currentChannel).filePath(QStringLiteral("DeviceParams.vek"));
            // A folder that holds another channel's parameters is not this channel's.
            quint8 ownAddress = 0xFF;
            quint8 targetAddress = 0xFF;
            // Stops only when both addresses can be read and differ; a target without readable
            // parameters is accepted.
            if (parameterFileAddress(targetParams, targetAddress) && parameterFileAddress(ownParams, ownAddress)
                && targetAddress != ownAddress)
                return fail(error, QCoreApplication::translate("MainWindow", "Target channel folder belongs to another channel:\n%1").arg(targetChannel));
            // Read completely before anything is written, so an unreadable source leaves the
            // target untouched.
            QFile own(ownParams);
            if (!own.open(QIODevice::ReadOnly))
                return fail(error, QCoreApplication::translate("MainWindow", "Cannot replace existing DeviceParams.vek:\n%1").arg(targetParams));
            const QByteArray bytes = own.readAll();
            own.close();
            // The backup of the previous parameters goes along before the parameters do.
            const QString ownBackup = backupPath(currentChannel, previousChannelName);
            if (nameChanged(previousChannelName, newChannelName) && QFileInfo(ownBackup).isFile()) {
                QFile backupFile(ownBackup);
                if (!backupFile.open(QIODevice::ReadOnly)
                    || !writeTransmitBackup(targetChannel, previousChannelName, newChannelName, backupFile.readAll(),
                                            error))
                    return fail(error, QCoreApplication::translate("MainWindow", "Cannot write %1").arg(backupPath(targetChannel, previousChannelName)));
                // Closed before the removal, because Windows does not delete a file that is still
                // open here.
                backupFile.close();
                QFile::remove(ownBackup);
            }
            // The target's file is replaced in one step, never removed before its successor is whole.
            if (!AtomicFile::write(targetParams, bytes))
                return fail(error, QCoreApplication::translate("MainWindow", "Cannot replace existing DeviceParams.vek:\n%1").arg(targetParams));
            // Removed only after the target has been written, so a failure above leaves the
            // parameters where they were.
            QFile::remove(ownParams);
            if (isEmptyFolder(currentChannel))
                QDir().rmdir(currentChannel);
            currentChannel = targetChannel;
        } else {
            // The whole folder moves, and a backup written into it earlier moves along.
            if (!QDir().rename(currentChannel, targetChannel))
                return fail(error,
                            QCoreApplication::translate("MainWindow", "Cannot rename channel folder:\n%1\n->\n%2").arg(currentChannel, targetChannel));
            currentChannel = targetChannel;
        }
    }

    // 3. The previous parameters, when the channel's name changed (as a rule written already).
    if (!writeTransmitBackup(currentChannel, previousChannelName, newChannelName, storedRecord, error))
        return false;

    // Set only on full success; after a failure the caller's variable keeps its former content.
    if (newChannelFolder)
        *newChannelFolder = currentChannel;
    return true;
}
