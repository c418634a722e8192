// Pauses counted on channel 0 of the programmable interval timer, the
// clock behind the BIOS tick. Its counter is only read, never programmed:
// the BIOS keeps it running.
#pragma once

#include <cstdint>

#include "platform/dos/machine/timer_counts.h"
#include "platform/platform.h"

namespace qz::dos {

// The count of channel 0 now, and the BIOS tick count (18.2 a second).
std::uint16_t timerCounter();
std::uint32_t biosTicks();

class PitClock final : public Clock {
public:
    // Measures the tick first if it has not been measured yet.
    void pause(std::uint32_t milliseconds) override;

    // The counts of one tick as measured, 0 when no tick could be
    // measured. Measuring takes one to two BIOS ticks, on first use.
    std::uint32_t countsPerTick();
    // Counts on channel 0 from now to the next tick edge.
    std::uint32_t countsToNextTick();

private:
    void calibrate();
    bool countUntilNextTick(std::uint32_t& counted);

    bool calibrated_ = false;
    std::uint32_t countsPerTick_ = 0;
    std::uint32_t countsPerMillisecond_ = 0;
    // The highest count seen, kept from pause to pause.
    std::uint16_t top_ = 0;
};

}  // namespace qz::dos
