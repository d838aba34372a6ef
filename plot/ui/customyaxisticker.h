#pragma once

#include <qcustomplot.h>

#include <limits>

// Value axis ticker: a tick count that follows the axis height, decimals that follow the step
// and the size of the values, an explicit plus sign, and no labels outside a set band.
class CustomYAxisTicker : public QCPAxisTicker
{
public:
    CustomYAxisTicker() = default;

    double dataLower() const { return m_dataLower; }
    double dataUpper() const { return m_dataUpper; }
    void setDataRange(double lower, double upper)
    {
        m_dataLower = lower;
        m_dataUpper = upper;
    }
    int pixelHeight() const { return m_pixelHeight; }
    void setPixelHeight(int height) { m_pixelHeight = height; }
    double lastTickStep() const { return m_lastTickStep; }
    double maxAbsBound() const { return m_maxAbsBound; }
    double upperLabelLimit() const { return m_upperLabelLimit; }
    double lowerLabelLimit() const { return m_lowerLabelLimit; }
    bool lowerLabelLimitActive() const { return m_lowerLabelLimitActive; }
    void setLabelLimits(double lower, double upper)
    {
        m_lowerLabelLimit = lower;
        m_upperLabelLimit = upper;
    }
    void setLowerLabelLimitActive(bool active) { m_lowerLabelLimitActive = active; }

    // Decimals of the labels for a step, after the bounds of the last step computation.
    int precisionFromStep(double step) const;

    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;

private:
    double m_dataLower = 0.0;
    double m_dataUpper = 0.0;
    int m_pixelHeight = 500;
    double m_lastTickStep = 1.0;
    double m_maxAbsBound = 0.0;
    double m_upperLabelLimit = std::numeric_limits<double>::max();
    double m_lowerLabelLimit = std::numeric_limits<double>::lowest();
    bool m_lowerLabelLimitActive = true;
};
