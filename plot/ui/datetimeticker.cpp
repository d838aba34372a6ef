#include "datetimeticker.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

QDateTime localTimeOf(double key)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(key * 1000.0)));
}

} // namespace

DateTimeTicker::DateTimeTicker()
{
    setDateTimeSpec(Qt::LocalTime);
}

int DateTimeTicker::labelRoom(const QFont &font) const
{
    const QFontMetrics metrics(font);
    int widest = 0;
    // Wide digits, and every month for the formats that name one.
    for (int month = 1; month <= 12; ++month) {
        const QDateTime sample(QDate(2000, month, 28), QTime(23, 58, 58));
        widest = std::max(widest, metrics.horizontalAdvance(sample.toString(dateTimeFormat())));
    }
    return widest + 2 * metrics.horizontalAdvance(QLatin1Char('0'));
}

void DateTimeTicker::fitLabels(int axisPixels, const QFont &font)
{
    const int room = labelRoom(font);
    m_maximumTicks = room > 0 ? std::max(2, axisPixels / room) : 0;
}

double DateTimeTicker::getTickStep(const QCPRange &range)
{
    // Ticks counted from a local midnight, so that hours and days fall on the local clock's.
    const QDateTime lower = localTimeOf(range.lower);
    if (lower.isValid())
        setTickOrigin(double(QDateTime(QDate(lower.date().year(), lower.date().month(), 1), QTime(0, 0))
                                 .toSecsSinceEpoch()));
    double step = QCPAxisTickerDateTime::getTickStep(range);
    if (m_maximumTicks <= 0 || !(step > 0.0) || !std::isfinite(range.size()))
        return step;
    // The base ticker takes the nearest step of its table, which may give more ticks than asked
    // for; ask for fewer until the labels fit.
    const int wanted = tickCount();
    int count = wanted;
    while (count > 1 && range.size() / step + 1.0 > m_maximumTicks) {
        setTickCount(--count);
        step = QCPAxisTickerDateTime::getTickStep(range);
    }
    if (count != wanted)
        setTickCount(wanted);
    return step;
}

QVector<QString> DateTimeTicker::createLabelVector(const QVector<double> &ticks, const QLocale &locale,
                                                   QChar formatChar, int precision)
{
    const QVector<QString> plain = QCPAxisTickerDateTime::createLabelVector(ticks, locale, formatChar, precision);
    QVector<QString> labels = plain;
    // A label that names only the day belongs to that day's midnight; a tick between two
    // midnights shows its time, and names its day too when no midnight tick names it.
    const QString format = dateTimeFormat();
    const bool dayOnly = format.contains(QLatin1Char('d')) && !format.contains(QLatin1Char('h'))
                         && !format.contains(QLatin1Char('H'));
    bool anyMidnight = false;
    if (dayOnly) {
        for (const double tick : ticks)
            anyMidnight = anyMidnight || localTimeOf(tick).time() == QTime(0, 0);
    }
    for (qsizetype i = 0; i < plain.size() && i < ticks.size(); ++i) {
        const QDateTime here = localTimeOf(ticks.at(i));
        if (dayOnly && here.isValid() && here.time() != QTime(0, 0)) {
            labels[i] = here.toString(anyMidnight ? QStringLiteral("hh:mm") : format + QStringLiteral(" hh:mm"));
            continue;
        }
        if (i == 0 || plain.at(i) != plain.at(i - 1) || plain.at(i).isEmpty())
            continue;
        const QDateTime before = localTimeOf(ticks.at(i - 1));
        labels[i] = here.time() != before.time() ? here.toString(QStringLiteral("hh:mm")) : QString();
    }
    return labels;
}
