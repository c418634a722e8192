#include "platform/dos/machine/tick_clock.h"

#include "platform/dos/machine/tick_time.h"

namespace qz::dos {

void TickClock::pause(std::uint32_t milliseconds) {
    if (!started_) {
        started_ = true;
        lastTick_ = biosTicks();
    }
    asked_ += milliseconds;
    // `still` counts the interval timer's milliseconds since the last tick.
    for (std::uint32_t still = 0; tickMilliseconds(ticks_) < asked_ && still < 4 * milliseconds + 4 * 55;) {
        fallback_.pause(1);
        const std::uint32_t now = biosTicks();
        const std::uint32_t passed = ticksBetween(lastTick_, now);
        lastTick_ = now;
        ticks_ += passed;
        still = passed != 0 ? 0 : still + 1;
    }
}

}  // namespace qz::dos
