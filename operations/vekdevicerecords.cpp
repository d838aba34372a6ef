/*
 * Builds complete GSM_READ_DATA records from exchanges over a Vek2Transport and stores one per
 * channel in the project. A record grows in two layers: readVekGlobals fills the device-wide
 * blocks, then readVekChannelsAndSave copies that record for each channel, lays the channel blocks
 * over the copy and hands it to saveChannelParameters. The global step must come first, because
 * the channel count and the place number and name that choose the folder are taken from its bytes.
 * VekRecordBlock says where a reply is put, while VekRecordFields reads fields back at fixed
 * offsets.
 */
#include "vekdevicerecords.h"

#include "atomicfile.h"
#include "channelfolders.h"
#include "devicefields.h"
#include "gsmreaddata.h"
#include "projectpaths.h"
#include "recordbytes.h"
#include "vek2transport.h"
#include "vekrecordblock.h"
#include "vekstepcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>

namespace {

// The default stands for 0x0104, so a command added to the global blocks without its own case
// would be announced as 0x0104.
QString globalText(quint16 command)
{
    switch (command) {
    case 0x0102: return QCoreApplication::translate("MainWindow", "Reading global status (0x0102)...");
    case 0x010B: return QCoreApplication::translate("MainWindow", "Reading GSM status (0x010B)...");
    case 0x0103: return QCoreApplication::translate("MainWindow", "Reading global parameters (0x0103)...");
    default: return QCoreApplication::translate("MainWindow", "Reading global configuration (0x0104)...");
    }
}

// The default stands for 0x0108. The address is shown as it is, counted from 0, whereas
// duplicateChannelCodeText counts channels from 1.
QString channelText(quint16 command, int address)
{
    switch (command) {
    case 0x0106: return QCoreApplication::translate("MainWindow", "Reading channel %1 status (0x0106)...").arg(address);
    case 0x010C: return QCoreApplication::translate("MainWindow", "Reading channel %1 status detail (0x010C)...").arg(address);
    case 0x010A: return QCoreApplication::translate("MainWindow", "Reading channel %1 parameters (0x010A)...").arg(address);
    default: return QCoreApplication::translate("MainWindow", "Reading channel %1 calibration (0x0108)...").arg(address);
    }
}

// Does one exchange and copies the reply to its place in the record. A failed exchange leaves the
// record as it was, but blocks copied by earlier calls stay in it.
bool readBlock(Vek2Transport &transport, quint8 address, const VekRecordBlock &block, GSM_READ_DATA &record,
               QString &error)
{
    QByteArray payload;
    if (!checkStepResult(transport.requestShort(address, block.command), block.stepName(address), payload, error))
        return false;
    // The smaller of the two sizes is copied, so a longer reply cannot run into the bytes behind
    // the block. A shorter one leaves the tail unchanged: 36 bytes for a block of 40 would keep
    // the last 4 as they were.
    std::memcpy(record.data() + block.offset, payload.constData(), size_t(qMin<qsizetype>(payload.size(), block.size)));
    return true;
}

} // namespace

namespace VekRecordFields {

int channelCount(const GSM_READ_DATA &record)
{
    // The result lies between 1 and 16 for any count byte from 0 up, so readVekChannelsAndSave
    // tries at least one channel.
    const int n = record.data()[3];
    return n == 0 ? 1 : qMin(n, 16);
}

QString placeNumber(const GSM_READ_DATA &record)
{
    return QString::number(RecordBytes::be32(record.data() + 168));
}

QString placeName(const GSM_READ_DATA &record)
{
    // The 30 bytes end at 138 + 30 = 168, where the place number starts; a wider read would take
    // number bytes into the name.
    return decodeLatin1Field(record.data() + 138, 30);
}

quint32 channelCode(const GSM_READ_DATA &record)
{
    return RecordBytes::be32(record.data() + 790);
}

QString channelName(const GSM_READ_DATA &record)
{
    return decodeLatin1Field(record.data() + 760, 30);
}

} // namespace VekRecordFields

QString vekDeviceFolderPath(const QString &projectPath, const QString &placeNumber, const QString &placeName)
{
    // The search goes by number alone, so a place renamed in the device keeps its folder. The name
    // matters only for a new path and is inserted as given, so it must already be in folder form.
    QString path = ProjectPaths::findDeviceFolder(projectPath, placeNumber);
    if (path.isEmpty())
        path = projectPath + QLatin1Char('/') + placeNumber + QStringLiteral(" (") + placeName + QLatin1Char(')');
    // Checked last, so that it covers a found folder as well as a composed path. Nothing is
    // created here.
    return ProjectPaths::isPathInsideProject(projectPath, path) ? path : QString();
}

QString vekDeviceFolderPlaceName(const QString &deviceFolder, const QString &placeNumber, const QString &placeName)
{
    const QString name = QFileInfo(deviceFolder).fileName();
    const QString head = placeNumber + QStringLiteral(" (");
    // For number "12" and folder "12 (North)" the head has 4 characters and the name 10, so 10 - 4
    // - 1 = 5 characters from index 4 give "North". A folder called "12 old" fails the test and
    // yields placeName.
    if (name.size() > head.size() && name.startsWith(head) && name.endsWith(QLatin1Char(')')))
        return name.mid(head.size(), name.size() - head.size() - 1);
    return placeName;
}

// The old file is read into memory first, the backup is made from that copy, and the new record is
// written last. If the backup fails, the previous DeviceParams.vek is therefore still in place.
bool saveChannelParameters(const QString &projectPath, const QString &deviceFolder, const GSM_READ_DATA &record,
                           QString &error)
{
    const QString code = QString::number(VekRecordFields::channelCode(record));
    const QString name = VekRecordFields::channelName(record);
    QString channelFolder = findExistingChannelFolder(deviceFolder, code);
    QByteArray previous;
    if (!channelFolder.isEmpty()) {
        if (!ProjectPaths::isPathInsideProject(projectPath, channelFolder)) {
            error = QCoreApplication::translate("MainWindow", "Cannot create channel folder:\n%1").arg(channelFolder);
            return false;
        }
        // A file that leads out of the project is neither read as the previous one nor written.
        if (!ProjectPaths::checkWriteInsideProject(projectPath, channelFolder + QStringLiteral("/DeviceParams.vek"),
                                                   error))
            return false;
        QFile old(channelFolder + QStringLiteral("/DeviceParams.vek"));
        // When the file cannot be opened or is too short, previous stays below the full size and
        // the backup step is skipped.
        if (old.open(QIODevice::ReadOnly))
            previous = old.read(GSM_READ_DATA::Size);
    } else {
        channelFolder = deviceFolder + QStringLiteral("/Channel ") + code + QStringLiteral(" (") + folderSafeName(name)
            + QLatin1Char(')');
        // The path is tested before mkpath runs, so no directory is created outside the project.
        if (!ProjectPaths::isPathInsideProject(projectPath, channelFolder) || !QDir().mkpath(channelFolder)) {
            error = QCoreApplication::translate("MainWindow", "Cannot create channel folder:\n%1").arg(channelFolder);
            return false;
        }
    }

    // The name is decoded from fixed offsets up to byte 789, so only a full-size record is looked
    // at.
    if (previous.size() >= GSM_READ_DATA::Size) {
        GSM_READ_DATA old;
        old.assign(previous);
        const QString previousName = VekRecordFields::channelName(old);
        // A change of case alone is no new name: "Pump" to "PUMP" makes no backup, "Pump" to
        // "Valve" makes DeviceParams_Pump.vek.
        if (!previousName.isEmpty() && previousName.compare(name, Qt::CaseInsensitive) != 0) {
            const QString backup = channelFolder + QStringLiteral("/DeviceParams_")
                + sanitizedChannelFolderName(previousName) + QStringLiteral(".vek");
            // The oldest backup of a name wins: after Pump, Valve, Pump and Valve again, the file
            // still holds the first Pump record.
            if (!QFileInfo::exists(backup)) {
                if (!ProjectPaths::checkWriteInsideProject(projectPath, backup, error))
                    return false;
                if (!AtomicFile::write(backup, previous)) {
                    error = QCoreApplication::translate("MainWindow", "Cannot write %1").arg(backup);
                    return false;
                }
            }
        }
    }
    const QString file = channelFolder + QStringLiteral("/DeviceParams.vek");
    // For a new folder this is the first check of the file path itself; the earlier one ran only
    // for an existing folder.
    if (!ProjectPaths::checkWriteInsideProject(projectPath, file, error))
        return false;
    if (!AtomicFile::write(file, record.toByteArray())) {
        error = QCoreApplication::translate("MainWindow", "Cannot write %1").arg(file);
        return false;
    }
    return true;
}

bool readVekGlobals(Vek2Transport &transport, GSM_READ_DATA &record, QString &error,
                    ProgressSink &progress)
{
    // The signature is set after clear(), which would otherwise wipe it. If a block fails, the
    // record keeps the signature and the blocks read so far, so it is complete only when true is
    // returned.
    record.clear();
    record.setSignature();
    const QList<VekRecordBlock> &blocks = VekRecordBlock::globalBlocks();
    for (int i = 0; i < blocks.size(); ++i) {
        progress.report(8 * i, globalText(blocks.at(i).command));
        if (!readBlock(transport, 0x00, blocks.at(i), record, error))
            return false;
    }
    return true;
}

// The record is not cleared, so its global blocks survive. A failure midway leaves new and old
// channel blocks mixed, so the record is usable only after true.
bool readSingleChannelForRefresh(Vek2Transport &transport, quint8 address, GSM_READ_DATA &record, QString &error)
{
    for (const VekRecordBlock &block : VekRecordBlock::channelBlocks()) {
        if (!readBlock(transport, address, block, record, error))
            return false;
    }
    return true;
}

// Each channel is saved before the next is read. A failure at a later channel thus returns false
// while the files already written stay on disk.
bool readVekChannelsAndSave(Vek2Transport &transport, const QString &projectPath, const GSM_READ_DATA &record,
                            ReceiveParamsResult &result, QString &error, ProgressSink &progress)
{
    const int n = VekRecordFields::channelCount(record);
    const QString placeNumber = VekRecordFields::placeNumber(record);
    const QString placeName = folderSafeName(VekRecordFields::placeName(record));

    const QString deviceFolder = vekDeviceFolderPath(projectPath, placeNumber, placeName);
    // mkpath also succeeds for a folder that exists, so a reused one passes. The message composes
    // the path anew because deviceFolder may be empty here.
    if (deviceFolder.isEmpty() || !QDir().mkpath(deviceFolder)) {
        error = QCoreApplication::translate("MainWindow", "Cannot create device folder:\n%1")
                    .arg(projectPath + QLatin1Char('/') + placeNumber + QStringLiteral(" (") + placeName
                         + QLatin1Char(')'));
        return false;
    }

    // Channel code -> address of the channel that took it in this run.
    QHash<quint32, int> codes;
    QStringList issues;
    const QList<VekRecordBlock> &blocks = VekRecordBlock::channelBlocks();
    for (int i = 0; i < n; ++i) {
        // A fresh copy per channel carries the global blocks along and keeps bytes of one channel
        // out of the next.
        GSM_READ_DATA copy = record;
        const quint8 address = quint8(i);
        for (int b = 0; b < blocks.size(); ++b) {
            progress.report(55 + 10 * i + 5 * b, channelText(blocks.at(b).command, i));
            if (!readBlock(transport, address, blocks.at(b), copy, error))
                return false;
        }

        const quint32 code = VekRecordFields::channelCode(copy);
        // The code is known only after the blocks are read. Saving a duplicate would find the
        // first channel's folder by that code and replace its file.
        if (codes.contains(code)) {
            issues << duplicateChannelCodeText(codes.value(code), i, code);
            continue;
        }
        codes.insert(code, i);

        if (!saveChannelParameters(projectPath, deviceFolder, copy, error))
            return false;
    }

    result.ok = true;
    result.placeNumber = placeNumber;
    result.placeName = vekDeviceFolderPlaceName(deviceFolder, placeNumber, placeName);
    // Each issue stands for one skipped channel: if addresses 1 and 3 of four repeat the code of
    // address 0, the count is 4 - 2 = 2.
    result.channelCount = n - int(issues.size());
    result.issues = issues;
    return true;
}

QString duplicateChannelCodeText(int firstAddress, int address, quint32 code)
{
    // Addresses count from 0 and the text from 1, so addresses 0 and 2 appear as channels 1 and 3.
    return QCoreApplication::translate("MainWindow", "Channels %1 and %2 of the device report the same channel code %3; "
                                                     "channel %2 was not saved.")
        .arg(QString::number(firstAddress + 1), QString::number(address + 1), QString::number(code));
}
