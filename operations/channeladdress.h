#pragma once

#include <QString>
#include <QtGlobal>

// The device address of one channel: its position, 0 for the first, taken from the channel
// code (1 .. channel count). A code outside that range never yields an address: the
// whole-device address 0xFF is not a channel's.
bool channelAddressForCode(quint32 code, int channelCount, quint8 &address, QString &error);

// The address of the channel whose folder is channelFolder (on disk), from the channel code
// and channel count in its DeviceParams.vek. An empty folder means not exactly one channel
// is checked. On false, address is 0xFF and error says why.
bool channelAddressOfFolder(const QString &channelFolder, quint8 &address, QString &error);
