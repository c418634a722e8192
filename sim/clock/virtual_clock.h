// The one clock of the simulated machine. A pause advances virtual time and
// returns at once; the devices read their timing from here and never from
// the wall clock, so a run of any length takes no real time unless a
// listener chooses to wait.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "sim/clock/trace.h"

namespace qz::sim {

class VirtualClock final : public Clock {
public:
    void pause(std::uint32_t milliseconds) override {
        if (trace_ != nullptr) trace_->event({now_, TraceOp::pause, 0, milliseconds});
        now_ += milliseconds;
        if (listener_ != nullptr) listener_->paused(milliseconds, now_);
    }

    std::uint64_t now() const { return now_; }

    // Lets time pass without a pause of the program (a scripted wait in a
    // test, the operator's think time); not traced as a pause.
    void advance(std::uint64_t milliseconds) { now_ += milliseconds; }

    void setTrace(TraceSink* trace) { trace_ = trace; }
    void setListener(PauseListener* listener) { listener_ = listener; }

private:
    std::uint64_t now_ = 0;
    TraceSink* trace_ = nullptr;
    PauseListener* listener_ = nullptr;
};

}  // namespace qz::sim
