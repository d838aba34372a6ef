#pragma once

#include <QByteArray>
#include <QString>

struct GSM_READ_DATA;

// Keeps the previous parameters as DeviceParams_<previous name>.vek in channelFolder when the
// channel's name changed and no such file is there yet. Written before DeviceParams.vek is
// replaced, so that a crash in between never loses them. False with error on a failed write.
bool writeTransmitBackup(const QString &channelFolder, const QString &previousChannelName,
                         const QString &newChannelName, const QByteArray &storedRecord, QString &error);

// The same folder: equal cleaned absolute paths, ignoring case.
bool isSamePath(const QString &a, const QString &b);

// Brings the transmitted channel's device and channel folders in line with the names the
// device reported after a transmission: renames the device folder, or moves the channel into
// an existing device folder of the new name; then renames the channel folder, or hands its
// DeviceParams.vek to an existing channel folder of the new name; finally keeps the previous
// parameters as DeviceParams_<previous name>.vek when the channel's name changed.
// channelFolder is the real path before the run. On failure error holds the text to show;
// nothing done before it is undone. newChannelFolder, when given, receives where the channel's
// parameters are afterwards.
bool renameFoldersAfterTransmit(const QString &channelFolder, const GSM_READ_DATA &newRecord,
                                const QString &previousChannelName, const QByteArray &storedRecord, QString &error,
                                QString *newChannelFolder = nullptr);
