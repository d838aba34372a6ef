/*
 * Builds a device image for test fixtures by chained calls that each write straight into the one
 * GSM_READ_DATA member and return the builder. Nothing is checked or deferred, so the last call to
 * touch a field wins. build() and bytes() give the image as it stands at that moment, and the
 * builder can be changed further and written again.
 */
#include "gsmreaddatabuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The image is cleared first, so that the signature and the defaults set after it remain.
GsmReadDataBuilder::GsmReadDataBuilder()
{
    m_data.clear();
    m_data.setSignature();
    m_data.globalStatus.setChannelCount(1);
    m_data.calibration()->setUnitCode(0x00);
    m_data.calibration()->setLowerPoint(0);
    m_data.calibration()->setUpperPoint(1000000);
}

GsmReadDataBuilder &GsmReadDataBuilder::channelCount(quint8 n)
{
    m_data.globalStatus.setChannelCount(n);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::firmware(quint8 major, quint8 minor)
{
    m_data.globalStatus.setFirmware(major, minor);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::deviceDateTime(int year, int month, int day, int hour, int minute,
                                                       int second)
{
    m_data.gsmStatus.deviceDateTime().set(year, month, day, hour, minute, second);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::place(quint32 number, const QString &name)
{
    m_data.globalParameters.setPlaceNumber(number);
    m_data.globalParameters.setPlaceName(name);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::channel(quint32 code, const QString &name)
{
    m_data.channelParameters.setChannelCode(code);
    m_data.channelParameters.setChannelName(name);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::unitCode(quint8 code)
{
    m_data.calibration()->setUnitCode(code);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::unitText(const QString &text)
{
    m_data.calibration()->setUnitText(text);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::calibration(quint32 lowerPoint, quint32 upperPoint)
{
    m_data.calibration()->setLowerPoint(lowerPoint);
    m_data.calibration()->setUpperPoint(upperPoint);
    return *this;
}

// Takes the upper limit first, as alarmLimits() does, while calibration() takes the lower point
// first. Both are quint16, so the compiler does not notice swapped arguments.
GsmReadDataBuilder &GsmReadDataBuilder::targetLimits(quint16 upperRaw, quint16 lowerRaw)
{
    m_data.channelParameters.setUpperTargetLimit(upperRaw);
    m_data.channelParameters.setLowerTargetLimit(lowerRaw);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::alarmLimits(quint16 upperRaw, quint16 lowerRaw)
{
    m_data.channelParameters.setUpperAlarmLimit(upperRaw);
    m_data.channelParameters.setLowerAlarmLimit(lowerRaw);
    return *this;
}

GsmReadDataBuilder &GsmReadDataBuilder::rate(quint16 count, quint8 unit)
{
    m_data.channelParameters.setMeasuringRate(count);
    m_data.channelParameters.setRateUnit(unit);
    return *this;
}

// Replaces the signature set by the constructor, for images that a reader should reject.
GsmReadDataBuilder &GsmReadDataBuilder::signature(quint8 first, quint8 second)
{
    m_data.signature[0] = first;
    m_data.signature[1] = second;
    return *this;
}

// Offsets from 0 to Size - 1 are written; others are ignored without notice. Call it after the
// named setters that cover the same byte, or they overwrite it.
GsmReadDataBuilder &GsmReadDataBuilder::byteAt(int offset, quint8 value)
{
    if (offset >= 0 && offset < GSM_READ_DATA::Size)
        m_data.data()[offset] = value;
    return *this;
}

bool GsmReadDataBuilder::writeVek(const QString &path, const QByteArray &trailing) const
{
    return writeFile(path, bytes() + trailing);
}

bool GsmReadDataBuilder::writeDeviceParams(const QString &folder) const
{
    return writeVek(folder + QStringLiteral("/DeviceParams.vek"));
}

// Opening a file does not create missing folders, so the path is made first; a failure there shows
// up when the open fails. An existing file is replaced, and a short write returns false.
bool GsmReadDataBuilder::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}
