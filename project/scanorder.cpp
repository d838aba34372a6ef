/*
 * Compares names so that digit runs count as numbers, and turns the time stamps in file names into
 * sortable numbers. stampSortKey cuts the stamp out of a file name and passes it to stampKey,
 * which checks its shape with readStamp and its calendar values with validStamp before packing
 * them. parseStamp shares the shape check but leaves the calendar to QDate and QTime.
 */
#include "scanorder.h"

namespace ScanOrder {

bool naturalLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
        // Two digit runs are compared by value, so "run 9" comes before "run 10"; a digit against
        // another character is compared as plain text.
        if (ca.isDigit() && cb.isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            // Leading zeros do not count; then the longer run is the larger number.
            qsizetype startA = i;
            qsizetype startB = j;
            // The last digit is kept even when it is a zero, so "000" still counts as the
            // one-digit number 0.
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0'))
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB;
            // The runs are equally long now, so the first digit that differs decides. No number is
            // built, so a run of any length cannot overflow.
            for (qsizetype k = 0; k < endA - startA; ++k) {
                const QChar da = a.at(startA + k);
                const QChar db = b.at(startB + k);
                if (da != db)
                    return da < db;
            }
            // The runs may differ in length, as "007" and "7" do, so each side skips its own and
            // the two positions can drift apart.
            i = endA;
            j = endB;
            continue;
        }
        const QChar fa = ca.toCaseFolded();
        const QChar fb = cb.toCaseFolded();
        if (fa != fb)
            return fa < fb;
        ++i;
        ++j;
    }
    // At least one text is used up here; the one with nothing left comes first, as "File" before
    // "File 2".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // equal but for case or leading zeros: still a fixed order
}

namespace {

struct Stamp
{
    int day = 0;
    int month = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The digits of "dd-MM-yyyy_hh-mm-ss"; false when the text has another shape.
bool readStamp(QStringView text, Stamp *stamp)
{
    // A "0" stands for any digit; every other character must match exactly.
    static const char shape[] = "00-00-0000_00-00-00";
    if (text.size() != 19)
        return false;
    int digits[14];
    int n = 0;
    for (int i = 0; i < 19; ++i) {
        // Only the digits 0 to 9 pass, since the subtraction below needs them; digits of other
        // scripts are refused.
        const char16_t c = text[i].unicode();
        if (shape[i] == '0') {
            if (c < u'0' || c > u'9')
                return false;
            digits[n++] = c - u'0';
        } else if (c != char16_t(shape[i])) {
            return false;
        }
    }
    stamp->day = digits[0] * 10 + digits[1];
    stamp->month = digits[2] * 10 + digits[3];
    stamp->year = digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7];
    stamp->hour = digits[8] * 10 + digits[9];
    stamp->minute = digits[10] * 10 + digits[11];
    stamp->second = digits[12] * 10 + digits[13];
    return true;
}

// What QDate and QTime accept for years 0 to 9999: no year 0, Gregorian leap years.
bool validStamp(const Stamp &s)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (s.year < 1 || s.month < 1 || s.month > 12 || s.day < 1)
        return false;
    // 2000 is a leap year, 1900 is not.
    const bool leap = s.year % 4 == 0 && (s.year % 100 != 0 || s.year % 400 == 0);
    const int inMonth = days[s.month - 1] + (s.month == 2 && leap ? 1 : 0);
    return s.day <= inMonth && s.hour < 24 && s.minute < 60 && s.second < 60;
}

} // namespace

qint64 stampKey(QStringView text)
{
    Stamp s;
    if (!readStamp(text, &s) || !validStamp(s))
        return -1;
    // Larger units stand in front, so numeric order is time order: "05-03-2024_07-08-09" becomes
    // 20240305070809, which needs 64 bits. No valid key is negative, which leaves -1 free for a
    // bad stamp.
    return ((qint64(s.year) * 100 + s.month) * 100 + s.day) * 1000000 + s.hour * 10000 + s.minute * 100 + s.second;
}

qint64 stampSortKey(QStringView fileName)
{
    constexpr QStringView prefix = u"Data - ";
    // At least 26 characters are needed; what follows the stamp is not looked at here.
    if (!fileName.startsWith(prefix) || fileName.size() < prefix.size() + 19)
        return -1;
    return stampKey(fileName.mid(prefix.size(), 19));
}

// "dd-MM-yyyy_hh-mm-ss" read by hand: QDateTime::fromString goes through the local time
// zone for every file, which costs more than the whole directory listing.
bool parseStamp(QStringView text, QDate *date, QTime *time)
{
    Stamp s;
    // On a wrong shape date and time stay untouched; on a right shape with impossible values they
    // are overwritten with invalid ones.
    if (!readStamp(text, &s))
        return false;
    *date = QDate(s.year, s.month, s.day);
    *time = QTime(s.hour, s.minute, s.second);
    return date->isValid() && time->isValid();
}

} // namespace ScanOrder
