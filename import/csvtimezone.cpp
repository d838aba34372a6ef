/*
 * Converts wall-clock readings to UTC instants, finds the offset for printing, and formats times
 * as fixed-width digits. A zone without a QTimeZone acts as UTC, and each conversion then leaves
 * the time as it is. Dates are computed with whole numbers by way of a day count since 1970, which
 * also works for times before it.
 */
#include "csvtimezone.h"

#include <QDateTime>

#include <limits>

namespace {

constexpr qint64 kDayMs = 86400000;

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds toward zero, but a day count must round down: -1 ms belongs to day -1,
    // not day 0. The divisor must not be 0.
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Expects 0 to 99; a value outside gives characters that are not digits.
void twoDigits(char *out, int v)
{
    out[0] = char('0' + v / 10);
    out[1] = char('0' + v % 10);
}

} // namespace

CsvTimeZone CsvTimeZone::system()
{
    CsvTimeZone zone;
    const QTimeZone tz = QTimeZone::systemTimeZone();
    if (tz.isValid())
        zone.m_zone = tz;
    return zone;
}

qint64 CsvTimeZone::offsetOnly(qint64 utcMs) const
{
    if (!m_zone)
        return 0;
    return qint64(m_zone->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
}

qint64 CsvTimeZone::wallToUtc(qint64 wallMs) const
{
    if (!m_zone)
        return wallMs;
    // The offsets a day before and a day after the reading: in force before and after any
    // change near it.
    const qint64 before = offsetOnly(wallMs - kDayMs);
    const qint64 candidateBefore = wallMs - before;
    // An offset is right only if it is in force at the instant it leads to. When clocks go back
    // from +2 h to +1 h at 01:00 UTC, the reading 02:30 gives 00:30 UTC, where +2 h still holds.
    if (offsetOnly(candidateBefore) == before)
        return candidateBefore; // ordinary, or the first of a repeated hour
    const qint64 after = offsetOnly(wallMs + kDayMs);
    const qint64 candidateAfter = wallMs - after;
    // When clocks go from +1 h to +2 h at 01:00 UTC, the reading 02:30 fails both tests: 01:30 UTC
    // has +2 h and 00:30 UTC has +1 h. The result is then 01:30 UTC, printed as 03:30.
    if (offsetOnly(candidateAfter) == after)
        return candidateAfter;
    // Inside a gap: read with the offset before the change, which prints the reading moved
    // forward by the gap.
    return candidateBefore;
}

qint64 CsvTimeZone::offsetAt(qint64 utcMs, qint64 *validUntil) const
{
    constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    if (!m_zone) {
        if (validUntil)
            *validUntil = kNever;
        return 0;
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    // A caller may reuse the returned offset for later times below this limit instead of asking
    // for each row.
    if (validUntil) {
        if (m_zone->hasTransitions()) {
            const QTimeZone::OffsetData next = m_zone->nextTransition(at);
            *validUntil = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : kNever;
        } else {
            // No transition table: ask again a day later.
            *validUntil = utcMs + kDayMs;
        }
    }
    return qint64(m_zone->offsetFromUtc(at)) * 1000;
}

qint64 csvDaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil.
    const qint64 y = qint64(year) - (month <= 2 ? 1 : 0);
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // Months count from March = 0 to February = 11, which puts the leap day at the end of the
    // year. For 1970-01-01 this gives y = 1969, mp = 10, doy = 306 and a result of 0.
    const qint64 mp = (month + 9) % 12;
    const qint64 doy = (153 * mp + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void csvCivilFromDays(qint64 days, int &year, int &month, int &day)
{
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // 400-year era.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

qint64 csvWallClock(int year, int month, int day, int hour, int minute, int second)
{
    return csvDaysFromCivil(year, month, day) * kDayMs + (qint64(hour) * 3600 + minute * 60 + second) * 1000;
}

void csvFormatWallClock(qint64 wallMs, char *out)
{
    // Rounding down keeps the rest between 0 and 86399999, as the time of day needs, even before
    // 1970.
    const qint64 days = floorDiv(wallMs, kDayMs);
    const qint64 msOfDay = wallMs - days * kDayMs;
    int year = 0;
    int month = 0;
    int day = 0;
    csvCivilFromDays(days, year, month, day);
    twoDigits(out, (year / 100) % 100);
    twoDigits(out + 2, year % 100);
    out[4] = '.';
    twoDigits(out + 5, month);
    out[7] = '.';
    twoDigits(out + 8, day);
    out[10] = ' ';
    csvFormatTimeOfDay(msOfDay, out + 11);
}

void csvFormatTimeOfDay(qint64 msOfDay, char *out)
{
    // 45296789 splits into 789 ms and 45296 s, printed as 12:34:56.789. No closing zero is
    // written.
    const int ms = int(msOfDay % 1000);
    const int secs = int(msOfDay / 1000);
    twoDigits(out, secs / 3600);
    out[2] = ':';
    twoDigits(out + 3, (secs / 60) % 60);
    out[5] = ':';
    twoDigits(out + 6, secs % 60);
    out[8] = '.';
    out[9] = char('0' + ms / 100);
    twoDigits(out + 10, ms % 100);
}
