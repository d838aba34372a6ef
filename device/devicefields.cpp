/*
 * Turns raw bytes of device records into text: fixed-width character fields and one-byte unit
 * codes.
 */
#include "devicefields.h"

#include <cstring>

QString decodeLatin1Field(const quint8 *field, int width)
{
    return decodeLatin1Field(reinterpret_cast<const char *>(field), width);
}

QString decodeLatin1Field(const char *field, int width)
{
    // Tested before the cast to size_t below, which would turn a negative width into a huge one.
    if (!field || width <= 0)
        return QString();
    const void *nul = std::memchr(field, 0, size_t(width));
    // A field filled to its last byte has no NUL; its length is then the full width.
    const qsizetype length = nul ? static_cast<const char *>(nul) - field : width;
    return QString::fromLatin1(field, length).trimmed();
}

QString getTimeUnit(quint8 code)
{
    switch (code) {
    case 0: return QStringLiteral(" ms");
    case 1: return QStringLiteral(" s");
    // Minutes, not metres: the codes run upwards from milliseconds to hours.
    case 2: return QStringLiteral(" m");
    case 3: return QStringLiteral(" h");
    default: return QString();
    }
}

QString getMeasurementUnit(quint8 code)
{
    switch (code) {
    case 0x00:
    case 0x40:
    case 0x4A:
        return QStringLiteral(" mbar");
    case 0x02:
    case 0x41:
    case 0x4B:
        return QStringLiteral(" bar");
    case 0x01:
    case 0x81:
    case 0x07:
        return QStringLiteral(" \u00B0C");
    case 0x80:
        return QStringLiteral(" V");
    default:
        return QString();
    }
}
