// Pauses measured on the monotonic clock, which wall-clock changes do not
// move. A pause lasts at least what was asked, and not much more.
//
// A sleep alone wakes late by the timer's and the scheduler's latency
// (tens of microseconds on a host, around a hundred in an emulated PC),
// and the drive's limits count 1 ms pauses by the tens of thousands. So a
// pause sleeps until just before its deadline, by a margin learnt from how
// late the sleeps have woken, and waits out the rest on the clock.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::linux_host {

class TerminalScreen;

// How early to wake before a deadline, in nanoseconds. It follows the
// usual lateness of the sleeps, rising faster than it falls, and never
// takes more than a quarter of a pause.
struct WakeMargin {
    static constexpr std::int64_t initial = 100000;
    static constexpr std::int64_t smallest = 5000;
    static constexpr std::int64_t ceiling = 400000;
    std::int64_t nanoseconds = initial;

    // The margin for a pause of pauseNs.
    std::int64_t forPause(std::int64_t pauseNs) const;
    // A sleep meant to end at a time ended lateNs after it (< 0: early).
    void learn(std::int64_t lateNs);
};

class MonotonicClock : public Clock {
public:
    // The screen, if given, is brought up to date before each pause: what
    // was drawn stays visible while the program waits.
    explicit MonotonicClock(TerminalScreen* screen = nullptr);

    void pause(std::uint32_t milliseconds) override;

private:
    TerminalScreen* screen_;
    WakeMargin margin_;
};

}  // namespace qz::linux_host
