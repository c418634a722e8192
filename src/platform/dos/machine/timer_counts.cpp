#include "platform/dos/machine/timer_counts.h"

namespace qz::dos {

namespace {

// One tick, 65536 clocks of 1.193182 MHz, in units of 0.1 microsecond.
constexpr std::uint32_t tickTenthsOfMicroseconds = 549254;
constexpr std::uint32_t spareTenthsPerMille = 10;  // 0.1% longer

// A late first edge shortens the measure by the interrupt's delay, which a
// busy emulator host stretches to milliseconds (2.7% of a tick seen): below
// a standard tick the measure is taken as that tick down to 10% short, so
// that such a delay never makes the pauses short. Above it, 2%.
bool near(std::uint32_t measured, std::uint32_t standard) {
    return measured + standard / 10 >= standard && measured <= standard + standard / 50;
}

std::uint32_t standardTick(std::uint32_t measured) {
    if (measured < shortestTick || measured > longestTick) return largestStandardTick;
    if (near(measured, largestStandardTick)) return largestStandardTick;
    if (near(measured, smallestStandardTick)) return smallestStandardTick;
    return measured;
}

}  // namespace

std::uint32_t CountTracker::advance(std::uint16_t now) {
    if (now > top) top = now;
    const std::uint32_t counts = now <= last ? last - now : last + (top - now);
    last = now;
    return counts;
}

std::uint32_t countsPerMillisecond(std::uint32_t countsPerTick) {
    const std::uint32_t scaled = standardTick(countsPerTick) * (10000 + spareTenthsPerMille);
    return (scaled + tickTenthsOfMicroseconds - 1) / tickTenthsOfMicroseconds;
}

}  // namespace qz::dos
