#pragma once

// The device records of one channel, exactly as the firmware lays them out. Each record is a
// byte image; accessors read and write the fields the program knows, in big-endian order.
// Bytes without an accessor are carried unchanged.

#include "devicefields.h"
#include "recordbytes.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>

#pragma pack(push, 1)

// Global status block (read command 0x0102).
struct STATUS_GLOBAL
{
    quint8 bytes[86];

    quint8 channelCountRaw() const { return bytes[1]; }
    // 0 counts as one channel, more than 16 as 16.
    int channelCount() const { return bytes[1] == 0 ? 1 : qMin<int>(bytes[1], 16); }
    void setChannelCount(quint8 n) { bytes[1] = n; }
    const DEVICE_DATETIME &lastPowerFailure() const { return *reinterpret_cast<const DEVICE_DATETIME *>(bytes + 8); }
    DEVICE_DATETIME &lastPowerFailure() { return *reinterpret_cast<DEVICE_DATETIME *>(bytes + 8); }
    quint8 firmwareMajor() const { return bytes[28]; }
    quint8 firmwareMinor() const { return bytes[29]; }
    void setFirmware(quint8 major, quint8 minor) { bytes[28] = major; bytes[29] = minor; }
    QString firmwareVersion() const { return QStringLiteral("%1.%2").arg(bytes[28]).arg(bytes[29]); }
};

// GSM status block (read command 0x010B).
struct STATUS_GSM
{
    quint8 bytes[50];

    // The device clock when the record was read.
    const DEVICE_DATETIME &deviceDateTime() const { return *reinterpret_cast<const DEVICE_DATETIME *>(bytes); }
    DEVICE_DATETIME &deviceDateTime() { return *reinterpret_cast<DEVICE_DATETIME *>(bytes); }
};

// Global parameters (read command 0x0103).
struct PARAMETER_GLOBAL_STAT
{
    quint8 bytes[367];

    QString placeName() const { return decodeLatin1Field(bytes, 30); }
    void setPlaceName(const QString &name) { RecordBytes::setLatin1(bytes, 30, name, 29); }
    quint32 placeNumber() const { return RecordBytes::be32(bytes + 30); }
    void setPlaceNumber(quint32 n) { RecordBytes::setBe32(bytes + 30, n); }
};

// Global configuration block (read command 0x0104).
struct KONFIG_GLOBAL
{
    quint8 bytes[68];

    // Serial number of the evaluation unit; never written by the program.
    QString serialNumber() const { return decodeLatin1Field(bytes + 18, 9); }
};

// Channel status (read command 0x0106).
struct STATUS_KANAL
{
    quint8 bytes[108];

    const DEVICE_DATETIME &measurementStart() const { return *reinterpret_cast<const DEVICE_DATETIME *>(bytes); }
    DEVICE_DATETIME &measurementStart() { return *reinterpret_cast<DEVICE_DATETIME *>(bytes); }
    quint16 maximumRaw() const { return RecordBytes::be16(bytes + 16); }
    void setMaximumRaw(quint16 v) { RecordBytes::setBe16(bytes + 16, v); }
    quint16 minimumRaw() const { return RecordBytes::be16(bytes + 18); }
    void setMinimumRaw(quint16 v) { RecordBytes::setBe16(bytes + 18, v); }
    // Seconds since 1970-01-01; 0 means not set.
    quint32 maximumTime() const { return RecordBytes::be32(bytes + 41); }
    void setMaximumTime(quint32 v) { RecordBytes::setBe32(bytes + 41, v); }
    quint32 minimumTime() const { return RecordBytes::be32(bytes + 45); }
    void setMinimumTime(quint32 v) { RecordBytes::setBe32(bytes + 45, v); }
    quint32 upperAlarmTime() const { return RecordBytes::be32(bytes + 49); }
    void setUpperAlarmTime(quint32 v) { RecordBytes::setBe32(bytes + 49, v); }
    quint32 lowerAlarmTime() const { return RecordBytes::be32(bytes + 53); }
    void setLowerAlarmTime(quint32 v) { RecordBytes::setBe32(bytes + 53, v); }
};

// Channel status detail (read command 0x010C).
struct STATUS_KANAL_DETAIL
{
    quint8 bytes[64];

    // 1 measuring, 2 stopped, 3 power save.
    quint8 channelState() const { return bytes[0]; }
    void setChannelState(quint8 s) { bytes[0] = s; }
    quint32 storedValues() const { return RecordBytes::be32(bytes + 5); }
    void setStoredValues(quint32 n) { RecordBytes::setBe32(bytes + 5, n); }
    quint32 remainingMemory() const { return RecordBytes::be32(bytes + 9); }
    void setRemainingMemory(quint32 n) { RecordBytes::setBe32(bytes + 9, n); }
};

// Channel parameters (read command 0x010A).
struct PARAMETER_KANAL
{
    quint8 bytes[108];

    quint16 upperTargetLimit() const { return RecordBytes::be16(bytes + 0); }
    void setUpperTargetLimit(quint16 v) { RecordBytes::setBe16(bytes + 0, v); }
    quint16 lowerTargetLimit() const { return RecordBytes::be16(bytes + 2); }
    void setLowerTargetLimit(quint16 v) { RecordBytes::setBe16(bytes + 2, v); }
    quint16 averageFactor() const { return RecordBytes::be16(bytes + 6); }
    void setAverageFactor(quint16 v) { RecordBytes::setBe16(bytes + 6, v); }
    // Number of rate units between two stored values.
    quint16 measuringRate() const { return RecordBytes::be16(bytes + 8); }
    void setMeasuringRate(quint16 v) { RecordBytes::setBe16(bytes + 8, v); }
    // 0 ms, 1 s, 2 min, 3 h (getTimeUnit).
    quint8 rateUnit() const { return bytes[10]; }
    void setRateUnit(quint8 u) { bytes[10] = u; }
    bool switchedOn() const { return bytes[11] != 0; }
    void setSwitchedOn(bool on) { bytes[11] = on ? 1 : 0; }
    QString channelName() const { return decodeLatin1Field(bytes + 15, 30); }
    void setChannelName(const QString &name) { RecordBytes::setLatin1(bytes + 15, 30, name, 29); }
    quint32 channelCode() const { return RecordBytes::be32(bytes + 45); }
    void setChannelCode(quint32 c) { RecordBytes::setBe32(bytes + 45, c); }
    bool storeOnlyWithinLimits() const { return bytes[49] == 1; }
    quint8 storeOnlyWithinLimitsRaw() const { return bytes[49]; }
    void setStoreOnlyWithinLimits(bool on) { bytes[49] = on ? 1 : 0; }
    quint16 upperAlarmLimit() const { return RecordBytes::be16(bytes + 50); }
    void setUpperAlarmLimit(quint16 v) { RecordBytes::setBe16(bytes + 50, v); }
    quint16 lowerAlarmLimit() const { return RecordBytes::be16(bytes + 52); }
    void setLowerAlarmLimit(quint16 v) { RecordBytes::setBe16(bytes + 52, v); }
};

// Head of the calibration block; the scaling functions take a pointer to it.
struct KALIBRIERUNG
{
    quint8 bytes[35];

    quint8 unitCode() const { return bytes[6]; }
    void setUnitCode(quint8 c) { bytes[6] = c; }
    // Unit text as the device stores it.
    QString unitText() const { return decodeLatin1Field(bytes + 7, 8); }
    void setUnitText(const QString &text) { RecordBytes::setLatin1(bytes + 7, 8, text, 8); }
    // Calibration points in scaled units, unsigned: the top bit is part of the value.
    quint32 lowerPoint() const { return RecordBytes::be32(bytes + 19); }
    void setLowerPoint(quint32 v) { RecordBytes::setBe32(bytes + 19, v); }
    quint32 upperPoint() const { return RecordBytes::be32(bytes + 23); }
    void setUpperPoint(quint32 v) { RecordBytes::setBe32(bytes + 23, v); }
    quint8 calibrationDay() const { return bytes[30]; }
    quint8 calibrationMonth() const { return bytes[32]; }
    quint16 calibrationYear() const { return RecordBytes::be16(bytes + 33); }
    void setCalibrationDate(int year, int month, int day)
    {
        bytes[30] = quint8(day);
        bytes[32] = quint8(month);
        RecordBytes::setBe16(bytes + 33, quint16(year));
    }
};

// Calibration block (read command 0x0108).
struct KALIBRIERBLOCK
{
    KALIBRIERUNG head;
    quint8 rest[428];

    QString sensorSerial() const { return decodeLatin1Field(rest + (433 - 35), 30); }
    void setSensorSerial(const QString &s) { RecordBytes::setLatin1(rest + (433 - 35), 30, s, 29); }
};

// Snapshot of one channel of one device; the content of DeviceParams.vek and of every
// header snapshot beside a measurement.
struct GSM_READ_DATA
{
    static constexpr int Size = 2386;

    quint8 signature[2];
    STATUS_GLOBAL globalStatus;
    STATUS_GSM gsmStatus;
    PARAMETER_GLOBAL_STAT globalParameters;
    KONFIG_GLOBAL configuration;
    STATUS_KANAL channelStatus;
    STATUS_KANAL_DETAIL channelDetail;
    PARAMETER_KANAL channelParameters;
    KALIBRIERBLOCK calibrationBlock;
    quint8 reserved[1070];

    void clear() { std::memset(this, 0, sizeof(*this)); }
    bool hasSignature() const { return signature[0] == 0xFF && signature[1] == 0x02; }
    void setSignature() { signature[0] = 0xFF; signature[1] = 0x02; }

    const KALIBRIERUNG *calibration() const { return &calibrationBlock.head; }
    KALIBRIERUNG *calibration() { return &calibrationBlock.head; }

    const quint8 *data() const { return reinterpret_cast<const quint8 *>(this); }
    quint8 *data() { return reinterpret_cast<quint8 *>(this); }
    QByteArray toByteArray() const { return QByteArray(reinterpret_cast<const char *>(this), Size); }
    // Copies at most Size bytes; the rest of the image stays as it was.
    void assign(const QByteArray &bytes)
    {
        std::memcpy(this, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), Size)));
    }
};

#pragma pack(pop)

static_assert(sizeof(STATUS_GLOBAL) == 86);
static_assert(sizeof(STATUS_GSM) == 50);
static_assert(sizeof(PARAMETER_GLOBAL_STAT) == 367);
static_assert(sizeof(KONFIG_GLOBAL) == 68);
static_assert(sizeof(STATUS_KANAL) == 108);
static_assert(sizeof(STATUS_KANAL_DETAIL) == 64);
static_assert(sizeof(PARAMETER_KANAL) == 108);
static_assert(sizeof(KALIBRIERUNG) == 35);
static_assert(sizeof(KALIBRIERBLOCK) == 463);
static_assert(sizeof(GSM_READ_DATA) == GSM_READ_DATA::Size);
static_assert(offsetof(GSM_READ_DATA, globalStatus) == 2);
static_assert(offsetof(GSM_READ_DATA, gsmStatus) == 88);
static_assert(offsetof(GSM_READ_DATA, globalParameters) == 138);
static_assert(offsetof(GSM_READ_DATA, configuration) == 505);
static_assert(offsetof(GSM_READ_DATA, channelStatus) == 573);
static_assert(offsetof(GSM_READ_DATA, channelDetail) == 681);
static_assert(offsetof(GSM_READ_DATA, channelParameters) == 745);
static_assert(offsetof(GSM_READ_DATA, calibrationBlock) == 853);
static_assert(offsetof(GSM_READ_DATA, reserved) == 1316);
