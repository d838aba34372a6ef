/*
 * Turns raw header and record bytes into the cell texts of one channel column. Numbers are read
 * big-endian at fixed byte offsets, then scaled, padded or mapped to words that
 * MeasurementTableConfig translates. Where a decoded measurement is present and ok, its values
 * replace the header's for start, extremes and point count. The result is indexed by row id, so
 * the offsets here and the ids in the table configuration have to stay in step.
 */
#include "channelvalues.h"

#include "devicefields.h"
#include "gsmreaddata.h"
#include "measurementtableconfig.h"
#include "messscaling.h"
#include "protokollblock.h"
#include "recordbytes.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

constexpr int kCalibrationOffset = 853;
constexpr int kCalibrationUnitOffset = 859;
const QString kDateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Bytes up to the first NUL, at most width, as Latin-1; not trimmed.
QString latin1Text(const quint8 *field, int width)
{
    // A field filled to its full width needs no NUL: nine used bytes at width 9 give nine
    // characters.
    int length = 0;
    while (length < width && field[length] != 0)
        ++length;
    return QString::fromLatin1(reinterpret_cast<const char *>(field), length);
}

// Pads but never cuts: 5 gives "05" and 123 gives "123".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Day, month, year (width 0: no padding), hour, minute, second read from the given offsets.
QString headerDate(const quint8 *d, int day, int month, int year, int yearWidth, int hour, int minute, int second)
{
    // The bytes are not checked as a date, so an all-zero field prints as "00.00.0 00:00:00" with
    // year width 0 and with "0000" as the year at width 4.
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(twoDigits(d[day]), twoDigits(d[month]),
             QStringLiteral("%1").arg(RecordBytes::be16(d + year), yearWidth, 10, QLatin1Char('0')),
             twoDigits(d[hour]), twoDigits(d[minute]), twoDigits(d[second]));
}

// Prints the time in the time spec the QDateTime carries, while FormatTimestamp breaks its seconds
// down as UTC.
QString measurementTime(const QDateTime &time)
{
    return time.isValid() ? time.toString(kDateTimeFormat) : QStringLiteral("-");
}

// The word has to be listed in kChoiceWords, otherwise it comes back untranslated.
QString word(const char *english)
{
    return MeasurementTableConfig::comboDisplayText(QString::fromLatin1(english));
}

} // namespace

QString FormatTimestamp(const qint64 &seconds)
{
    // Zero stands for "no time", so it does not appear as 01.01.1970. A value of 86400 gives
    // "02.01.1970 00:00:00".
    if (seconds == 0)
        return QStringLiteral("-");
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    if (!utc.isValid())
        return QStringLiteral("-");
    const QDate date = utc.date();
    const QTime time = utc.time();
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(twoDigits(date.day()), twoDigits(date.month()),
             QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')), twoDigits(time.hour()),
             twoDigits(time.minute()), twoDigits(time.second()));
}

QString channelUnit(const GSM_READ_DATA &header, const BinDataLoader::Result *measurement)
{
    // Each source is trimmed before the test, so a text of blanks alone counts as empty and the
    // next source is tried.
    QString unit = getMeasurementUnit(header.data()[kCalibrationUnitOffset]).trimmed();
    if (unit.isEmpty())
        unit = reinterpret_cast<const KALIBRIERUNG *>(header.data() + kCalibrationOffset)->unitText().trimmed();
    if (unit.isEmpty() && measurement && measurement->ok)
        unit = measurement->unitText.trimmed();
    return unit;
}

QStringList channelDisplayValues(const PROTOKOLLBLOCK &block, const GSM_READ_DATA &header,
                                 const BinDataLoader::Result *measurement)
{
    using RecordBytes::be16;
    using RecordBytes::be32;
    const quint8 *h = header.data();
    const quint8 *b = block.bytes;
    const auto *calibration = reinterpret_cast<const KALIBRIERUNG *>(h + kCalibrationOffset);
    // Rows 27 and 28 use this text as it is, without the fallbacks that channelUnit gives row 19.
    const QString unit = getMeasurementUnit(h[kCalibrationUnitOffset]);
    // Limits and extremes are 16-bit raw values shown with three decimals. The range ends below
    // are 32-bit, pass 1 as the last argument and get two decimals.
    const auto scaled = [&](int offset) {
        return QString::number(MESS_GetScaledFloatValue(calibration, be16(h + offset), 0).value, 'f', 3);
    };
    const auto rangePoint = [&](int offset) {
        return QString::number(MESS_GetScaledFloatValue(calibration, be32(h + offset), 1).value, 'f', 2);
    };
    const bool ok = measurement && measurement->ok;
    // Decides value and time of an extreme together, so rows 15 and 27, and rows 22 and 28, take
    // both from the same source.
    const bool extremes = ok && measurement->minMaxValid;

    // Sized up front because the rows are assigned by id. Index 23 is filled too, although the
    // table configuration has no such row, which keeps index and id equal.
    QStringList v(32);
    v[0] = QString::number(be16(h + 751));
    // Bytes 7 and 3 with the year 2021 give "07.03.2021". The byte at 884 is not read.
    v[1] = QStringLiteral("%1.%2.%3").arg(twoDigits(h[883]), twoDigits(h[885])).arg(be16(h + 886));
    v[2] = QStringLiteral("%1").arg(be32(h + 790), 2, 10, QLatin1Char('0'));
    v[3] = latin1Text(h + 760, 30);
    // A code without a word is shown as its number, so 7 gives "7".
    switch (h[681]) {
    case 1: v[4] = word("Measure"); break;
    case 2: v[4] = word("Stop"); break;
    case 3: v[4] = word("Powersave"); break;
    default: v[4] = QString::number(h[681]); break;
    }
    v[5] = headerDate(h, 91, 93, 94, 0, 90, 89, 88);
    v[6] = QStringLiteral("-");
    // Padded to nine digits: 1234 gives "000001234".
    v[7] = QStringLiteral("%1").arg(be32(h + 168), 9, 10, QLatin1Char('0'));
    v[8] = latin1Text(h + 138, 30);
    v[9] = QStringLiteral("%1.%2").arg(h[30]).arg(h[31]);
    v[10] = headerDate(h, 13, 15, 16, 4, 12, 11, 10);
    v[11] = scaled(797);
    v[12] = FormatTimestamp(be32(h + 626));
    v[13] = latin1Text(h + 523, 9);
    v[14] = latin1Text(h + 1286, 30);
    v[15] = extremes ? measurementTime(measurement->maximumTime) : FormatTimestamp(be32(h + 614));
    v[16] = word(b[36] != 0 ? "Yes" : "No");
    // The record's rate wins over the header's, and each number keeps the unit byte of its own
    // source. A zeroed block, as left when no record was obtained, falls back to the header here
    // and yields "No" in row 16 and "Standard" in row 18.
    if (be16(b + 10) != 0)
        v[17] = QString::number(be16(b + 10)) + getTimeUnit(b[32]);
    else
        v[17] = QString::number(be16(h + 753)) + getTimeUnit(h[755]);
    switch (b[33]) {
    case 0: v[18] = word("Standard"); break;
    case 1: v[18] = word("Rolling"); break;
    default: v[18] = QString::number(b[33]); break;
    }
    v[19] = QStringLiteral("%1...%2 %3").arg(rangePoint(872), rangePoint(876), channelUnit(header, measurement));
    v[20] = ok ? measurementTime(measurement->start) : headerDate(h, 576, 578, 579, 0, 575, 574, 573);
    v[21] = QString::number(be32(h + 690));
    v[22] = extremes ? measurementTime(measurement->minimumTime) : FormatTimestamp(be32(h + 618));
    v[23] = word(h[756] != 0 ? "On" : "Off");
    v[24] = scaled(745);
    v[25] = scaled(747);
    v[26] = QStringLiteral("-");
    v[27] = QStringLiteral("%1 %2").arg(extremes ? QString::number(measurement->maximum, 'f', 3) : scaled(589), unit);
    v[28] = QStringLiteral("%1 %2").arg(extremes ? QString::number(measurement->minimum, 'f', 3) : scaled(591), unit);
    v[29] = scaled(795);
    v[30] = FormatTimestamp(be32(h + 622));
    // Without a decoded measurement this is the header's count, which loadChannelColumnSource
    // overwrites after a successful scan.
    v[31] = ok ? QString::number(measurement->pointCount) : QString::number(be32(h + 686));
    return v;
}
