/*
 * Derives the step shown under the plot from span and width, turns it into text, and limits
 * chained replots. The chosen step comes from the ascending table and can be passed on to the
 * formatter. The follow-up count lives with the caller, so the functions themselves keep no state.
 */
#include "timesteps.h"

#include <algorithm>
#include <cmath>

namespace TimeSteps {

namespace {

QString trimmed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // The test for a dot protects whole numbers: "30" stays as it is, while "2.0" loses its zero
    // here and its dot below.
    while (!text.isEmpty() && text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

int dateTimeTickCount(int width)
{
    // The limit is where width / 75 would reach 21, so the count never exceeds 20.
    return width > 1574 ? 20 : std::max(4, width / 75);
}

QString dateTimeFormat(double span)
{
    if (span <= 21600.0)
        return QStringLiteral("hh:mm");
    if (span <= 259200.0)
        return QStringLiteral("hh");
    if (span <= 10368000.0)
        return QStringLiteral("dd.MM");
    if (span <= 63072000.0)
        return QStringLiteral("MMM yyyy");
    return QStringLiteral("yyyy");
}

double chooseDisplayStepSeconds(double span, int width)
{
    if (!std::isfinite(span) || span <= 0.0)
        return 1.0;
    // Divided as doubles, so parts need not be whole: 700 pixels give 9.33, and a span of 3600 s
    // then wants 385.7 s and gets 600.
    const double parts = std::clamp(double(width) / 75.0, 4.0, 20.0);
    const double wanted = span / parts;
    // Relies on kSteps being in ascending order, as the first match is returned.
    for (const double step : kSteps) {
        if (step >= wanted)
            return step;
    }
    return 31536000.0;
}

QString formatDisplayStep(double x)
{
    // Values without a meaningful length are shown as "1 ms".
    if (!std::isfinite(x) || x <= 0.0)
        x = 0.001;
    // Adding a half before the cut to an integer rounds to the nearest millisecond.
    if (x < 1.0)
        return QStringLiteral("%1 ms").arg(qint64(x * 1000.0 + 0.5));
    if (x < 60.0)
        return QStringLiteral("%1 second%2").arg(trimmed(x, x < 10.0 ? 1 : 0), x - 1.0 < 1e-9 ? QString() : QStringLiteral("s"));
    // A decimal is used only when a remainder exists: 90 s reads "1.5 min", 120 s reads "2 min".
    if (x < 3600.0)
        return QStringLiteral("%1 min").arg(trimmed(x / 60.0, std::fmod(x, 60.0) != 0.0 ? 1 : 0));
    if (x < 86400.0)
        return QStringLiteral("%1 h").arg(trimmed(x / 3600.0, std::fmod(x, 3600.0) != 0.0 ? 1 : 0));
    if (x < 2592000.0)
        return QStringLiteral("%1 days").arg(QString::number(x / 86400.0, 'f', x < 864000.0 ? 1 : 0));
    // Rounded to whole weeks: 2592000 s is 4.29 weeks and reads "4 weeks".
    if (x < 31536000.0)
        return QStringLiteral("%1 weeks").arg(QString::number(x / 604800.0, 'f', 0));
    return QStringLiteral("%1 years").arg(QString::number(x / 31536000.0, 'f', 0));
}

bool wantsFollowUpReplot(bool changed, int &counter)
{
    // After three follow-ups in a row the next change is refused and the counter reset, which ends
    // the chain but lets a later change start a new one.
    if (changed && counter < kMaxFollowUpReplots) {
        ++counter;
        return true;
    }
    counter = 0;
    return false;
}

} // namespace TimeSteps
