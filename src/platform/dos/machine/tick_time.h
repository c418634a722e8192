// The arithmetic of time counted in BIOS ticks, apart from the hardware so
// that it can be checked anywhere.
#pragma once

#include <cstdint>

namespace qz::dos {

// The BIOS tick count goes back to 0 at midnight: 0x1800B0 ticks a day.
constexpr std::uint32_t ticksPerDay = 0x1800B0;

// The ticks from `last` to `now`, across midnight too; a count that is not
// a tick count (beyond a day) counts as no time at all.
std::uint32_t ticksBetween(std::uint32_t last, std::uint32_t now);

// The ticks from `start` to `now` for a recording's times: a count below
// the start has gone back to 0 at midnight; a count past a day (the BIOS
// of some emulators never goes back) is taken as it stands. Unlike
// ticksBetween, nothing here decides how long a wait lasts.
std::uint32_t ticksSince(std::uint32_t start, std::uint32_t now);

// Milliseconds in that many ticks (65536 timer clocks, 54.9254 ms each),
// rounded down: a wait judged by it may come out long, never short. Up to
// 70,000 ticks (over an hour); more count as that many.
std::uint32_t tickMilliseconds(std::uint32_t ticks);

// Microseconds in that many ticks, 54,925 each (1,000,000 / 18.2065 Hz),
// for a recording's times: in 64 bits, as a day of them passes 32.
std::uint64_t tickMicroseconds(std::uint32_t ticks);

}  // namespace qz::dos
