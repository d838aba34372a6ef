#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <array>

// Frame layout of the Vek serial protocol (all numbers big-endian):
//   0 BL (2), 2 marker FF FF FF FF, 6 reserved 00 00 00 00, 10 CH, 11 BNR (2),
//   13 ANZB (2), 15 CMD (2), 17 payload (BL - 19), BL - 2 CRC (2).
namespace VekFrame {
constexpr int HeaderSize = 17;
constexpr int MinLength = 19;
constexpr int MaxLength = 1043;
constexpr int MaxPayload = MaxLength - MinLength;
constexpr int OffsetChannel = 10;
constexpr int OffsetBlockNumber = 11;
constexpr int OffsetBlockCount = 13;
constexpr int OffsetCommand = 15;
}

// Command codes of the protocol.
namespace VekCommand {
constexpr quint16 CmdAckContinue = 0x0000;
constexpr quint16 CmdAck = 0x0001;
constexpr quint16 CmdRepeatBlock = 0x0002;
constexpr quint16 CmdReadGlobalStatus = 0x0102;
constexpr quint16 CmdReadGlobalParameters = 0x0103;
constexpr quint16 CmdReadGlobalConfiguration = 0x0104;
constexpr quint16 CmdReadChannelStatus = 0x0106;
constexpr quint16 CmdReadChannelCalibration = 0x0108;
constexpr quint16 CmdReadChannelParameters = 0x010A;
constexpr quint16 CmdReadGsmStatus = 0x010B;
constexpr quint16 CmdReadChannelStatusDetail = 0x010C;
constexpr quint16 CmdReadMeasurementData = 0x010F;
constexpr quint16 CmdReferenceComparison = 0x0200;
constexpr quint16 CmdSetClock = 0x0201;
constexpr quint16 CmdStartMeasurementLater = 0x0202;
constexpr quint16 CmdWriteGlobalParameters = 0x0205;
constexpr quint16 CmdWriteChannelParameters = 0x020A;
}

// Short commands: no payload, acknowledged by CmdAck.
enum class VekCmd : quint16 {
    CmdStartNewMeasurement = 0x020C,
    CmdContinueStorage = 0x020D,
    CmdInterruptStorage = 0x020E,
    CmdZeroPoint = 0x020F,
    CmdNextCommand = 0x0211,
    CmdPowersaveOn = 0x0212,
    CmdPowersaveOff = 0x0213,
    CmdDeleteAlarm = 0x0221,
};

// MSB-first table of the polynomial 0x1021.
extern const std::array<quint16, 256> CRC16_table;

// Remainder of data[0..length-1] divided by x^16 + x^12 + x^5 + 1, the first byte
// seeding the register (no initial value, no final xor, no trailing zero bytes).
quint16 vekCrc16(const char *data, int length);
// CRC over bytes 0 .. size - 3 of a frame; 0 for frames shorter than 3 bytes.
quint16 vekFrameCrc(const QByteArray &frame);
// The CRC stored in the last two bytes of a frame.
quint16 vekStoredCrc(const QByteArray &frame);
bool vekFrameCrcValid(const QByteArray &frame);

// Big-endian 16-bit value at offset; 0 when out of range.
quint16 vekReadU16(const QByteArray &bytes, int offset);
quint16 vekFrameLength(const QByteArray &frame);
quint8 vekFrameChannel(const QByteArray &frame);
quint16 vekFrameBlockNumber(const QByteArray &frame);
quint16 vekFrameBlockCount(const QByteArray &frame);
quint16 vekFrameCommand(const QByteArray &frame);
// Bytes 17 .. size - 3; empty for a 19-byte frame.
QByteArray vekFramePayload(const QByteArray &frame);

// The 19-byte frame without payload, block 1 of 1, CRC appended.
QByteArray buildShortFrameWithCrcBE(quint8 channel, quint16 command);
// A frame carrying payload (BL = payload length + 19), block 1 of 1, CRC appended.
QByteArray buildFrameWithPayload(quint8 channel, quint16 command, const QByteArray &payload);
// A frame with any block number and count, as a device sends its data blocks.
QByteArray buildBlockFrame(quint8 channel, quint16 command, quint16 blockNumber, quint16 blockCount,
                           const QByteArray &payload);

// Payload of CmdSetClock: second, minute, hour, day, month, weekday (Sunday 1 .. Saturday 7), year BE.
QByteArray buildSetClockPayload(const QDateTime &dateTime);
// Eight-byte date of CmdStartMeasurementLater: minute, second, hour, day, 0, month, year BE.
QByteArray buildDelayedDatePayload(const QDateTime &dateTime);
// Payload of CmdStartMeasurementLater: start, end (or eight zeros), repetition.
QByteArray buildStartMeasurementLaterPayload(const QDateTime &start, const QDateTime &end, bool useEnd,
                                             quint8 repetition);
// Payload of CmdReferenceComparison: the raw value big-endian.
QByteArray buildReferenceComparisonPayload(quint16 raw);

// Lower-case hexadecimal pairs separated by one space.
QString vekHexBytes(const QByteArray &bytes);
