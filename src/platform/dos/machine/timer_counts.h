// The arithmetic of pauses counted on the interval timer's channel 0,
// apart from the hardware so that it can be checked anywhere.
#pragma once

#include <cstdint>

namespace qz::dos {

// The BIOS runs channel 0 with the longest reload, 65536 clocks a tick: in
// mode 3 it counts down by two per clock, 131072 counts a tick; in mode 2
// by one, 65536 counts.
constexpr std::uint32_t largestStandardTick = 131072;
constexpr std::uint32_t smallestStandardTick = 65536;
// Far beyond any standard set-up: the tick has not come, or the counter is
// not moving. Small enough that counts times 10010 fits 32 bits.
constexpr std::uint32_t longestTick = 3 * largestStandardTick;
constexpr std::uint32_t shortestTick = 1024;

// Counts passed, sample by sample. The counter runs down and reloads; the
// reload value cannot be read, so a reload is counted down to zero and
// from the highest value seen so far: never more than passed, and within
// a sample of it once the counter has been seen near its top. So pauses
// may come out a hair long, never short.
struct CountTracker {
    std::uint16_t last;
    std::uint16_t top;

    // The counts since the previous sample.
    std::uint32_t advance(std::uint16_t now);
};

// Counts per millisecond from the counts of one BIOS tick (65536 timer
// clocks, 54.9254 ms), rounded up and with 0.1% to spare. The tick is
// measured between two runs of the tick's interrupt handler, which come
// late by a varying time (milliseconds on a busy emulator host), while the
// timer itself runs exact: a measure from 10% below to 2% above a standard
// tick is taken as exactly that one. A tick that could not be measured (0,
// or outside shortestTick to longestTick) is taken as the largest
// standard one: pauses then err on the long side.
std::uint32_t countsPerMillisecond(std::uint32_t countsPerTick);

}  // namespace qz::dos
