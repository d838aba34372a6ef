/*
 * Ticks a value axis through ValueTickRules. getTickStep stores the step and the largest absolute
 * bound, and getTickLabel derives the decimals from them, so labels match the latest step
 * computation.
 */
#include "customyaxisticker.h"

#include "valuetickrules.h"

#include <cmath>

int CustomYAxisTicker::precisionFromStep(double step) const
{
    return ValueTickRules::precision(step, m_maxAbsBound, m_dataLower, m_dataUpper);
}

double CustomYAxisTicker::getTickStep(const QCPRange &range)
{
    // A range of -20 to 5 gives 20: the sign does not matter for the size.
    m_maxAbsBound = std::max(std::abs(range.upper), std::abs(range.lower));
    m_lastTickStep = ValueTickRules::tickStep(range.lower, range.upper, m_dataLower, m_dataUpper, m_pixelHeight);
    return m_lastTickStep;
}

int CustomYAxisTicker::getSubTickCount(double tickStep)
{
    return ValueTickRules::subTickCount(tickStep);
}

QString CustomYAxisTicker::getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision)
{
    Q_UNUSED(formatChar)
    Q_UNUSED(precision)
    if (!ValueTickRules::hasLabel(tick, m_upperLabelLimit, m_lowerLabelLimit, m_lowerLabelLimitActive))
        return QString();
    return ValueTickRules::label(tick, precisionFromStep(m_lastTickStep), locale);
}
