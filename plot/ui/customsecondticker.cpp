/*
 * Ticks a time axis by the rules in SecondTickRules. getTickStep must run first for a range: it
 * stores the mode and origin that createTickVector and getTickLabel read afterwards.
 */
#include "customsecondticker.h"

#include "secondtickrules.h"

// Works from the width passed in, not the stored one, so asking for the step cannot disturb the
// labels of the axis.
double CustomSecondTicker::displayedDivisionStep(double lower, double upper, int pixelWidth) const
{
    const SecondTickStep step = SecondTickRules::tickStep(lower, upper, pixelWidth);
    // The base ticker's sub-tick choice reads nothing of the ticker's state.
    const int subTicks = const_cast<CustomSecondTicker *>(this)->QCPAxisTicker::getSubTickCount(step.step);
    return SecondTickRules::divisionStep(step.step, subTicks);
}

double CustomSecondTicker::getTickStep(const QCPRange &range)
{
    const SecondTickStep step = SecondTickRules::tickStep(range.lower, range.upper, m_pixelWidth);
    m_subSecondMode = step.subSecond;
    // In whole-second mode the old origin stays, as the labels do not read it then.
    if (step.subSecond)
        m_subSecondOrigin = step.origin;
    setTickOrigin(step.origin);
    return step.step;
}

QString CustomSecondTicker::getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision)
{
    Q_UNUSED(locale)
    Q_UNUSED(formatChar)
    Q_UNUSED(precision)
    return m_subSecondMode ? SecondTickRules::subSecondLabel(tick, m_subSecondOrigin)
                           : SecondTickRules::wholeSecondLabel(tick);
}

QVector<double> CustomSecondTicker::createTickVector(double tickStep, const QCPRange &range)
{
    return SecondTickRules::ticks(tickStep, range.lower, range.upper, m_subSecondMode);
}
