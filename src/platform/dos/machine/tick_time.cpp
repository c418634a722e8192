#include "platform/dos/machine/tick_time.h"

namespace qz::dos {

std::uint32_t ticksBetween(std::uint32_t last, std::uint32_t now) {
    if (last >= ticksPerDay || now >= ticksPerDay) return 0;
    return now >= last ? now - last : now + ticksPerDay - last;
}

std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now) {
    return now >= start ? now - start : now + ticksPerDay - start;
}

std::uint32_t tickMilliseconds(std::uint32_t ticks) {
    // 54.925 ms a tick, a little under the 54.9254 it lasts; 70,000 ticks
    // of 54,925 microseconds still fit 32 bits.
    constexpr std::uint32_t most = 70000;
    if (ticks > most) ticks = most;
    return ticks * 54925u / 1000u;
}

std::uint64_t tickMicroseconds(std::uint32_t ticks) { return static_cast<std::uint64_t>(ticks) * 54925u; }

}  // namespace qz::dos
