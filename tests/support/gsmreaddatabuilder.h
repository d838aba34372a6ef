#pragma once

#include "gsmreaddata.h"

#include <QByteArray>
#include <QString>

// Builds GSM_READ_DATA images and .vek files with named fields for test fixtures.
// Starts from a zero image with the FF 02 signature, one channel, unit code 0x00 (mbar)
// and the calibration 0 .. 1000000 (0 .. 1000 mbar).
class GsmReadDataBuilder
{
public:
    GsmReadDataBuilder();

    GsmReadDataBuilder &channelCount(quint8 n);
    GsmReadDataBuilder &firmware(quint8 major, quint8 minor);
    GsmReadDataBuilder &deviceDateTime(int year, int month, int day, int hour, int minute, int second);
    GsmReadDataBuilder &place(quint32 number, const QString &name);
    GsmReadDataBuilder &channel(quint32 code, const QString &name);
    GsmReadDataBuilder &unitCode(quint8 code);
    GsmReadDataBuilder &unitText(const QString &text);
    GsmReadDataBuilder &calibration(quint32 lowerPoint, quint32 upperPoint);
    GsmReadDataBuilder &targetLimits(quint16 upperRaw, quint16 lowerRaw);
    GsmReadDataBuilder &alarmLimits(quint16 upperRaw, quint16 lowerRaw);
    GsmReadDataBuilder &rate(quint16 count, quint8 unit);
    GsmReadDataBuilder &signature(quint8 first, quint8 second);
    // Sets one byte of the image directly (for the bytes the program does not interpret).
    GsmReadDataBuilder &byteAt(int offset, quint8 value);

    GSM_READ_DATA build() const { return m_data; }
    QByteArray bytes() const { return m_data.toByteArray(); }

    // Writes the image, followed by trailing bytes (a measurement stream), to path.
    bool writeVek(const QString &path, const QByteArray &trailing = QByteArray()) const;
    // Writes folder + "/DeviceParams.vek".
    bool writeDeviceParams(const QString &folder) const;

    static bool writeFile(const QString &path, const QByteArray &content);

private:
    GSM_READ_DATA m_data;
};
