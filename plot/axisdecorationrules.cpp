/*
 * Computes hatch pixels, number formats and label spacing from plain arguments, without keeping
 * state. hatchImage paints what isHatchPixel selects, and tickLabelPointSize rests on
 * decimalsAfterSeparator.
 */
#include "axisdecorationrules.h"

#include <algorithm>
#include <cmath>

namespace AxisDecorationRules {

namespace {

int positiveMod6(int v)
{
    // In C++ the remainder takes the sign of v, and x - y is negative above the diagonal: -1 % 6
    // is -1, which becomes 5 here.
    return ((v % 6) + 6) % 6;
}

} // namespace

bool isHatchPixel(int x, int y)
{
    const int rising = positiveMod6(x + y);
    const int falling = positiveMod6(x - y);
    return rising <= 1 || falling <= 1;
}

QImage hatchImage(const QColor &colour)
{
    // The side of 24 is a multiple of the 6-pixel period, so copies laid edge to edge continue the
    // stripes.
    QImage image(kHatchSize, kHatchSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < kHatchSize; ++y) {
        for (int x = 0; x < kHatchSize; ++x) {
            if (isHatchPixel(x, y))
                image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

int numberPrecision(double lower, double upper)
{
    const double m = std::max(std::abs(upper), std::abs(lower));
    if (m <= 2.5)
        return 2;
    if (m <= 50.0)
        return 1;
    return 0;
}

int decimalsAfterSeparator(const QString &label)
{
    const qsizetype separator = std::max(label.lastIndexOf(QLatin1Char(',')), label.lastIndexOf(QLatin1Char('.')));
    if (separator < 0)
        return -1;
    int count = 0;
    for (qsizetype i = separator + 1; i < label.size() && label.at(i).isDigit(); ++i)
        ++count;
    return count;
}

int tickLabelPointSize(const QStringList &labels)
{
    // Starting at 0 drops the -1 of labels without a separator; an empty list gives 8 points.
    int most = 0;
    for (const QString &label : labels)
        most = std::max(most, decimalsAfterSeparator(label));
    return most > 3 ? 7 : 8;
}

int tickLabelPadding(int outerTickLength)
{
    // A tick length of 4 gives (4 + 12) / 2 - 4 = 4; from 12 on the result is 0.
    return std::max(0, (outerTickLength + kMinimumLabelGap) / 2 - outerTickLength);
}

int labelAreaWidth(int widestLabel, int outerTickLength, int padding)
{
    return widestLabel + outerTickLength + std::max(padding, kMinimumLabelGap) + 4;
}

QString fallbackText(double value, int precision)
{
    const QString text = QString::number(value, 'f', precision);
    return value >= 0.0 ? QLatin1Char('+') + text : text;
}

} // namespace AxisDecorationRules
