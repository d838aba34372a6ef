#pragma once

#include <qcustomplot.h>

// Time axis ticker for spans up to a quarter of an hour: whole seconds labelled with the second
// within the minute, or, zoomed far in, fractions of a second labelled in milliseconds.
class CustomSecondTicker : public QCPAxisTicker
{
public:
    CustomSecondTicker() = default;

    int pixelWidth() const { return m_pixelWidth; }
    void setPixelWidth(int width) { m_pixelWidth = width; }
    bool subSecondMode() const { return m_subSecondMode; }
    double subSecondOrigin() const { return m_subSecondOrigin; }

    // The division step in seconds that the step label shows; changes no state.
    double displayedDivisionStep(double lower, double upper, int pixelWidth) const;

    double getTickStep(const QCPRange &range) override;
    QString getTickLabel(double tick, const QLocale &locale, QChar formatChar, int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange &range) override;

private:
    bool m_subSecondMode = false;
    double m_subSecondOrigin = 0.0;
    int m_pixelWidth = 500;
};
