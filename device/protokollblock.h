#pragma once

#include "recordbytes.h"

#include <QDateTime>

#include <cstring>

#pragma pack(push, 1)

// Day, month and year (2000 + two digits), one decimal digit per byte.
struct DATUM
{
    quint8 digits[6];

    int day() const { return 10 * digits[0] + digits[1]; }
    int month() const { return 10 * digits[2] + digits[3]; }
    int year() const { return 2000 + 10 * digits[4] + digits[5]; }
    // Invalid for a date that does not exist.
    QDate toDate() const { return QDate(year(), month(), day()); }
    void set(int year, int month, int day)
    {
        const int yy = year - 2000;
        digits[0] = quint8(day / 10);
        digits[1] = quint8(day % 10);
        digits[2] = quint8(month / 10);
        digits[3] = quint8(month % 10);
        digits[4] = quint8(yy / 10);
        digits[5] = quint8(yy % 10);
    }
};

// Hour, minute and second, one decimal digit per byte.
struct ZEIT
{
    quint8 digits[6];

    int hour() const { return 10 * digits[0] + digits[1]; }
    int minute() const { return 10 * digits[2] + digits[3]; }
    int second() const { return 10 * digits[4] + digits[5]; }
    QTime toTime() const { return QTime(hour(), minute(), second()); }
    void set(int hour, int minute, int second)
    {
        digits[0] = quint8(hour / 10);
        digits[1] = quint8(hour % 10);
        digits[2] = quint8(minute / 10);
        digits[3] = quint8(minute % 10);
        digits[4] = quint8(second / 10);
        digits[5] = quint8(second % 10);
    }
};

// Start or end record of a measurement inside a measurement stream (block kind 1).
struct PROTOKOLLBLOCK
{
    static constexpr int Size = 56;
    enum RecordType : quint8 { Start = 1, End = 2 };

    quint8 bytes[Size];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    // F0 01 00 1C: kind 1, 28 words.
    void setHead()
    {
        bytes[0] = 0xF0;
        bytes[1] = 0x01;
        RecordBytes::setBe16(bytes + 2, 28);
    }
    quint16 wordCount() const { return RecordBytes::be16(bytes + 2); }

    // Count of rate units between two samples.
    quint16 interval() const { return RecordBytes::be16(bytes + 10); }
    void setInterval(quint16 v) { RecordBytes::setBe16(bytes + 10, v); }
    const DATUM &datum() const { return *reinterpret_cast<const DATUM *>(bytes + 20); }
    DATUM &datum() { return *reinterpret_cast<DATUM *>(bytes + 20); }
    const ZEIT &zeit() const { return *reinterpret_cast<const ZEIT *>(bytes + 26); }
    ZEIT &zeit() { return *reinterpret_cast<ZEIT *>(bytes + 26); }
    // 0 ms, 1 s, 2 min, 3 h.
    quint8 rateUnit() const { return bytes[32]; }
    void setRateUnit(quint8 u) { bytes[32] = u; }
    // 0 standard, 1 rolling.
    quint8 storageMode() const { return bytes[33]; }
    void setStorageMode(quint8 m) { bytes[33] = m; }
    quint8 recordType() const { return bytes[34]; }
    void setRecordType(quint8 t) { bytes[34] = t; }
    bool storeOnlyWithinLimits() const { return bytes[36] != 0; }
    void setStoreOnlyWithinLimits(bool on) { bytes[36] = on ? 1 : 0; }
    quint16 sampleCount() const { return RecordBytes::be16(bytes + 43); }
    void setSampleCount(quint16 n) { RecordBytes::setBe16(bytes + 43, n); }

    // Local date-time of the record; invalid when date or time does not exist.
    QDateTime dateTime() const
    {
        const QDate d = datum().toDate();
        const QTime t = zeit().toTime();
        if (!d.isValid() || !t.isValid())
            return QDateTime();
        return QDateTime(d, t);
    }
};

#pragma pack(pop)

static_assert(sizeof(DATUM) == 6);
static_assert(sizeof(ZEIT) == 6);
static_assert(sizeof(PROTOKOLLBLOCK) == 56);
