#pragma once

#include <qcustomplot.h>

// Local-time date-time ticker of the time axes. It never asks for more ticks than labels of its
// format fit into the axis, and a label that would repeat its left neighbour's text gets the
// time of day instead, or stays empty when that is the same too.
class DateTimeTicker : public QCPAxisTickerDateTime
{
public:
    DateTimeTicker();

    // Bounds the ticks by the room that labels of the current format take in that font.
    void fitLabels(int axisPixels, const QFont &font);
    // 0 while unbounded.
    int maximumTicks() const { return m_maximumTicks; }
    // The widest label of the current format in that font, with the gap to its neighbours.
    int labelRoom(const QFont &font) const;

protected:
    double getTickStep(const QCPRange &range) override;
    QVector<QString> createLabelVector(const QVector<double> &ticks, const QLocale &locale, QChar formatChar,
                                       int precision) override;

private:
    int m_maximumTicks = 0;
};
