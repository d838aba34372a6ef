#pragma once

#include "bindataloader.h"
#include "gsmreaddata.h"
#include "protokollblock.h"

#include <QString>
#include <QStringList>

class BinLoadCache;

// Measurement files up to this size are scanned for their first record and sample count.
constexpr qint64 kMaxScannedMeasurementBytes = qint64(2) * 1024 * 1024;

// What fills one channel column of the parameter table.
struct ChannelColumnSource
{
    QString title;
    QString measurementFile;
    QString headerFile;
    // False when the header file could not be read: the column stays empty.
    bool headerRead = true;
    GSM_READ_DATA header{};
    PROTOKOLLBLOCK block{};
    BinDataLoader::Result measurement;
};

// Title of a channel column from the folder's name on disk.
QString channelColumnTitle(const QString &folderPath);

// Gathers one channel folder's column: lists the folder once, picks the measurement file (the
// first checked one inside, else the newest), its header snapshot (else DeviceParams.vek, else
// the first .vek), reads the header and takes the measurement from the cache or, for small
// files, from a scan. cache may be null. preferDeviceParams takes DeviceParams.vek as the
// header even when the measurement has a snapshot.
ChannelColumnSource loadChannelColumnSource(const QString &folderPath, const QStringList &checkedBinPaths,
                                            BinLoadCache *cache, bool preferDeviceParams = false);
