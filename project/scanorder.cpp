#include "scanorder.h"

namespace ScanOrder {

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a.at(i);
        const QChar cb = b.at(j);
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
            while (startA + 1 < endA && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (startB + 1 < endB && b.at(startB) == QLatin1Char('0'))
                ++startB;
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB;
            for (qsizetype k = 0; k < endA - startA; ++k) {
                const QChar da = a.at(startA + k);
                const QChar db = b.at(startB + k);
                if (da != db)
                    return da < db;
            }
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
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // equal but for case or leading zeros: still a fixed order
}

qint64 stampSortKey(const QString &fileName)
{
    static const QString prefix = QStringLiteral("Data - ");
    if (!fileName.startsWith(prefix) || fileName.size() < prefix.size() + 19)
        return -1;
    QDate date;
    QTime time;
    if (!parseStamp(QStringView(fileName).mid(prefix.size(), 19), &date, &time))
        return -1;
    return ((qint64(date.year()) * 100 + date.month()) * 100 + date.day()) * 1000000
           + time.hour() * 10000 + time.minute() * 100 + time.second();
}

// "dd-MM-yyyy_hh-mm-ss" read by hand: QDateTime::fromString goes through the local time
// zone for every file, which costs more than the whole directory listing.
bool parseStamp(QStringView text, QDate *date, QTime *time)
{
    static const char shape[] = "00-00-0000_00-00-00";
    if (text.size() != 19)
        return false;
    int digits[14];
    int n = 0;
    for (int i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        if (shape[i] == '0') {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            digits[n++] = c.unicode() - '0';
        } else if (c != QLatin1Char(shape[i])) {
            return false;
        }
    }
    const int day = digits[0] * 10 + digits[1];
    const int month = digits[2] * 10 + digits[3];
    const int year = digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7];
    *date = QDate(year, month, day);
    *time = QTime(digits[8] * 10 + digits[9], digits[10] * 10 + digits[11], digits[12] * 10 + digits[13]);
    return date->isValid() && time->isValid();
}

} // namespace ScanOrder
