#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

// Big-endian and text access to fixed-width device record bytes. Every device record
// is a plain byte image; these helpers are the only place that knows the byte order.
namespace RecordBytes {

inline quint16 be16(const quint8 *p)
{
    return quint16((quint16(p[0]) << 8) | quint16(p[1]));
}

inline quint32 be32(const quint8 *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline void setBe16(quint8 *p, quint16 v)
{
    p[0] = quint8(v >> 8);
    p[1] = quint8(v);
}

inline void setBe32(quint8 *p, quint32 v)
{
    p[0] = quint8(v >> 24);
    p[1] = quint8(v >> 16);
    p[2] = quint8(v >> 8);
    p[3] = quint8(v);
}

// Clears the whole field and writes at most maxChars Latin-1 characters.
void setLatin1(quint8 *field, int width, const QString &text, int maxChars);

} // namespace RecordBytes

// Seven numbers in eight bytes: second, minute, hour, day, one unread byte, month, year (u16).
struct DEVICE_DATETIME
{
    quint8 bytes[8];

    quint8 second() const { return bytes[0]; }
    quint8 minute() const { return bytes[1]; }
    quint8 hour() const { return bytes[2]; }
    quint8 day() const { return bytes[3]; }
    quint8 month() const { return bytes[5]; }
    quint16 year() const { return RecordBytes::be16(bytes + 6); }

    void set(int year, int month, int day, int hour, int minute, int second)
    {
        bytes[0] = quint8(second);
        bytes[1] = quint8(minute);
        bytes[2] = quint8(hour);
        bytes[3] = quint8(day);
        bytes[5] = quint8(month);
        RecordBytes::setBe16(bytes + 6, quint16(year));
    }
};
static_assert(sizeof(DEVICE_DATETIME) == 8);
