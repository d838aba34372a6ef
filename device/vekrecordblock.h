#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One block of a GSM_READ_DATA record and the read request that fills it.
struct VekRecordBlock {
    int offset = 0;
    int size = 0;
    quint16 command = 0;
    bool perChannel = false;

    // "CMD 0x0103", or "CH2 CMD 0x0106" for a channel block.
    QString stepName(quint8 address) const;

    // The device-wide blocks 0x0102, 0x010B, 0x0103, 0x0104, in reading order.
    static const QList<VekRecordBlock> &globalBlocks();
    // The blocks of one channel 0x0106, 0x010C, 0x010A, 0x0108, in reading order.
    static const QList<VekRecordBlock> &channelBlocks();
};
