// A keyboard whose keys arrive at given virtual times: a key added for
// 1500 ms is waiting from then on, and keys are read oldest first, one per
// read, as from the BIOS buffer. Each key read is reported as `key CODE`.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "sim/clock/trace.h"
#include "sim/clock/virtual_clock.h"

namespace qz::sim {

class ScriptedKeyboard final : public Keyboard {
public:
    static constexpr std::uint8_t capacity = 32;

    explicit ScriptedKeyboard(VirtualClock& clock) : clock_(clock) {}

    // Keys with the same time keep the order in which they were added.
    // False when `capacity` keys are waiting or still to come.
    bool add(std::uint64_t ms, std::uint16_t code);

    bool keyWaiting() override;
    // Waits (in virtual time) for the next scripted key when none is
    // waiting yet, as the BIOS read does; with nothing left to come it
    // returns 0 and counts the read.
    std::uint16_t readKey() override;

    std::uint8_t remaining() const { return static_cast<std::uint8_t>(count_ - next_); }
    std::uint32_t keysRead() const { return keysRead_; }
    std::uint32_t readsWithNothingToCome() const { return emptyReads_; }
    void setTrace(TraceSink* trace) { trace_ = trace; }

private:
    struct Key {
        std::uint64_t ms;
        std::uint16_t code;
    };

    VirtualClock& clock_;
    Key keys_[capacity] = {};
    std::uint8_t count_ = 0;
    std::uint8_t next_ = 0;
    std::uint32_t keysRead_ = 0;
    std::uint32_t emptyReads_ = 0;
    TraceSink* trace_ = nullptr;
};

}  // namespace qz::sim
