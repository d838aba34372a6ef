#pragma once

#include <QList>

// The arithmetic of the plot scroll bars. The time bar counts in millionths of the base time
// range, every value bar in ten-thousandths of its base value range.
namespace PlotScrollRules {

constexpr int kTimeUnits = 1000000;
constexpr int kValueUnits = 10000;

struct Span
{
    double lower = 0.0;
    double upper = 0.0;
    double size() const { return upper - lower; }
};

struct BarState
{
    int maximum = 0;
    int pageStep = 0;
    int singleStep = 1;
    int value = 0;

    bool operator==(const BarState &) const = default;
};

// A value range shows less than its base (with a relative tolerance).
bool isValueZoomed(const Span &base, const Span &current);
// The time range shows less than its base.
bool isTimeZoomed(const Span &base, const Span &current);
// 1 below a page of 20, else a tenth of the page.
int singleStepFor(int pageStep);

// The time bar for a zoomed window: the handle sits at the end once the window reaches the end
// of the base range within one and a half units.
BarState timeBar(const Span &base, const Span &current);
// A value bar from the visible share of the base span and the handle position (0 … 1).
BarState valueBar(double ratio, double position);
// One stacked axis: a base span of (nearly) nothing leaves no room to move.
BarState axisBar(const Span &base, const Span &current);
// The single value bar over several value axes: the smallest visible share, the position of the
// first axis that can move. No axis at all gives a full page.
BarState valueAxesBar(const QList<Span> &bases, const QList<Span> &currents);

// The lower end of the time window for a bar value; span is the current window's width.
double timeLowerForValue(const Span &base, double span, int value, int maximum);
// The share of the way a value bar's handle has moved, 0 … 1.
double scrollFraction(int value, int maximum);
// The lower end of a value window of the given span at that share of the base range.
double valueLowerForFraction(const Span &base, double span, double fraction);

} // namespace PlotScrollRules
