#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

// The order of a scanned folder's entries, and the measurement file's time stamp.
namespace ScanOrder {

// Without regard to case, runs of digits by their value: "Channel 2" before "Channel 10".
bool naturalLess(QStringView a, QStringView b);

// "dd-MM-yyyy_hh-mm-ss", exactly 19 characters; false when it is not a valid date and time.
bool parseStamp(QStringView text, QDate *date, QTime *time);

// The same stamp as the number yyyyMMddhhmmss, or -1 when it is not a valid date and time.
qint64 stampKey(QStringView text);

// The time stamp of "Data - dd-MM-yyyy_hh-mm-ss..." as the number yyyyMMddhhmmss, or -1
// when the name carries none. Merged and renamed copies keep the stamp they start with.
qint64 stampSortKey(QStringView fileName);

} // namespace ScanOrder
