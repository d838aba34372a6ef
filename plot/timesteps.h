#pragma once

#include <QString>

#include <array>

// The time step the step label under the plot shows, and the limit on replots that follow a
// replot while the axis helpers keep changing.
namespace TimeSteps {

inline constexpr std::array<double, 27> kSteps = {
    0.125, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 14400,
    21600, 43200, 86400, 172800, 604800, 2592000, 7776000, 31536000};

constexpr int kMaxFollowUpReplots = 3;
constexpr double kSecondTickerMaxSpan = 900.0;

// Tick count of a date-time key axis this wide: 20 beyond 1574 pixels, else one per 75 pixels
// but at least 4.
int dateTimeTickCount(int width);
// Date-time format of a key axis by span in seconds; every limit belongs to the shorter format.
QString dateTimeFormat(double span);

// The first step that divides span into at most width / 75 (4 .. 20) parts.
double chooseDisplayStepSeconds(double span, int width);
QString formatDisplayStep(double seconds);
// After a replot: true when another replot is to be queued; counter holds the follow-ups so far.
bool wantsFollowUpReplot(bool changed, int &counter);

} // namespace TimeSteps
