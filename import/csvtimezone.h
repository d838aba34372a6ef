#pragma once

#include <QTimeZone>
#include <QtGlobal>

#include <optional>

// The zone in which the CSV writer reads record clocks and prints row times: UTC, or the
// system's zone with its clock changes. Times are milliseconds since the Unix epoch; a wall
// clock is the reading itself counted as if it were UTC.
class CsvTimeZone
{
public:
    static CsvTimeZone utc() { return CsvTimeZone(); }
    // The system's zone; UTC when the system names none that can be read.
    static CsvTimeZone system();

    bool isUtc() const { return !m_zone.has_value(); }

    // The instant of a wall-clock reading. A reading inside a spring-forward gap moves forward
    // by the gap; one inside a repeated hour takes the offset in force before the change.
    qint64 wallToUtc(qint64 wallMs) const;
    // Offset from UTC in milliseconds at utcMs; *validUntil gets the first instant after utcMs
    // at which the offset may change (the next transition).
    qint64 offsetAt(qint64 utcMs, qint64 *validUntil) const;

private:
    CsvTimeZone() = default;
    qint64 offsetOnly(qint64 utcMs) const;

    std::optional<QTimeZone> m_zone;
};

// Wall clock of a civil date and time; no validation.
qint64 csvWallClock(int year, int month, int day, int hour, int minute, int second);
// Writes "yyyy.MM.dd HH:mm:ss.zzz" of a wall clock (years 0 .. 9999) into out; 23 characters.
void csvFormatWallClock(qint64 wallMs, char *out);
// Writes "HH:mm:ss.zzz" of milliseconds since midnight; 12 characters.
void csvFormatTimeOfDay(qint64 msOfDay, char *out);
// Days since 1970-01-01 of a civil date, and back.
qint64 csvDaysFromCivil(int year, int month, int day);
void csvCivilFromDays(qint64 days, int &year, int &month, int &day);
