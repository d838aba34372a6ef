#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// The arithmetic of the value-axis decorations: the hatch of the colour swatches, the number
// format and tick-label size of a value axis, and where labels and swatches go beside it.
namespace AxisDecorationRules {

constexpr int kSwatchHeight = 26;
constexpr int kUnitLabelRise = 16;
constexpr int kHatchSize = 24;
constexpr int kMinimumLabelGap = 12;

// Two-pixel diagonal stripes in both directions, six pixels apart.
bool isHatchPixel(int x, int y);
// kHatchSize square, transparent but for the stripes in colour.
QImage hatchImage(const QColor &colour);

// Decimals of a value axis by the larger magnitude of its range ends: 2 up to 2.5, 1 up to 50.
int numberPrecision(double lower, double upper);
// Decimal digits right after the last '.' or ',' of a label; -1 when it has neither.
int decimalsAfterSeparator(const QString &label);
// 7 points once a label shows more than three decimals, else 8.
int tickLabelPointSize(const QStringList &labels);
// Room between the tick ends and the labels for an outer tick length.
int tickLabelPadding(int outerTickLength);
// Width of the swatch column beside an axis.
int labelAreaWidth(int widestLabel, int outerTickLength, int padding);
// The text a tick stands for when the axis drew no label for it.
QString fallbackText(double value, int precision);

} // namespace AxisDecorationRules
