// Host only: the figures scripts/bench.sh prints, gathered during one run
// (--stats FILE): what the live screen cost on the terminal, and how fast
// the data phase goes on the simulated bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/clock/trace.h"

namespace qz::qzsim {

class RunStats final : public sim::TraceSink {
public:
    // Times the data words: 16-bit writes to either data register.
    void event(const sim::TraceEvent& event) override;

    // After each pause, with the terminal brought up to date: the bytes it
    // has been sent so far. The completion wait is the only 100 ms pause,
    // so the bytes between two of them are what one of its polls costs.
    void paused(std::uint32_t milliseconds, std::uint64_t terminalBytes);

    // key value lines. `screen` gives what a full redraw would send.
    std::string report(std::uint64_t terminalBytes, TextScreen& screen) const;

private:
    using Moment = std::chrono::steady_clock::time_point;

    std::vector<std::uint64_t> pollMarks_;
    std::uint32_t dataWords_ = 0;
    Moment firstWord_{};
    Moment lastWord_{};
};

// The bytes that draw the whole screen on a terminal that shows nothing
// of it, as after a clear.
std::uint64_t fullRedrawBytes(TextScreen& screen);

}  // namespace qz::qzsim
