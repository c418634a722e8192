// Pauses judged by the BIOS tick count, for the long hold of QZWAIT.COM.
// The interval timer's counter, read in a loop, gives exact short pauses
// on a PC; in a busy emulator the loop may be held up across reloads of
// the counter, or the tick it was measured against come late, and a long
// wait made of short pauses drift. The tick count is kept by the timer's
// interrupt, which catches up: over a long hold it keeps the time.
#pragma once

#include <cstdint>

#include "platform/dos/machine/pit_clock.h"
#include "platform/platform.h"

namespace qz::dos {

class TickClock final : public Clock {
public:
    // Each pause ends once the ticks since the first pause make up every
    // millisecond asked for so far. Should the tick count stand still (no
    // timer interrupt), the interval timer ends the pause after four times
    // its length and four ticks without one.
    void pause(std::uint32_t milliseconds) override;

private:
    bool started_ = false;
    std::uint32_t lastTick_ = 0;
    std::uint32_t ticks_ = 0;
    std::uint32_t asked_ = 0;
    PitClock fallback_;
};

}  // namespace qz::dos
