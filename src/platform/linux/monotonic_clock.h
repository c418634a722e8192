// Pauses measured on the monotonic clock, which wall-clock changes do not
// move. A pause lasts at least what was asked, and not much more.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz::linux_host {

class TerminalScreen;

class MonotonicClock : public Clock {
public:
    // The screen, if given, is brought up to date before each pause: what
    // was drawn stays visible while the program waits.
    explicit MonotonicClock(TerminalScreen* screen = nullptr);

    void pause(std::uint32_t milliseconds) override;

private:
    TerminalScreen* screen_;
};

}  // namespace qz::linux_host
