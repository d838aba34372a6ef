/*
 * Provides the process-wide clock on std::chrono::steady_clock; its readings are useful only as
 * differences, not as times of day.
 */
#include "bleclock.h"

#include <chrono>

namespace {

class SteadyBleClock : public BleClock
{
public:
    qint64 nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

const BleClock &BleClock::steady()
{
    static const SteadyBleClock clock;
    return clock;
}
