// What QZSIM.COM puts between the simulated machine and DOS: real time
// that follows the virtual clock, and the keys of the script together
// with the operator's own.
#pragma once

#include <cstdint>

#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/machine/pit_clock.h"
#include "platform/platform.h"
#include "sim/console/scripted_keyboard.h"
#include "sim/clock/trace.h"

namespace qz::dos {

// After each pause of the program, waits the real time that the pause
// stands for at the given speed (virtual time runs speedThousandths / 1000
// times as fast). What is left over below a millisecond is carried to the
// next pause, so that the many short pauses add up.
class PacedTime final : public sim::PauseListener {
public:
    PacedTime(PitClock& clock, std::uint32_t speedThousandths) : clock_(clock), speed_(speedThousandths) {}

    void paused(std::uint32_t milliseconds, std::uint64_t now) override;

private:
    PitClock& clock_;
    std::uint32_t speed_;
    std::uint32_t owed_ = 0;  // virtual ms times 1000, not yet waited
};

// Scripted keys first, when one is due; otherwise a key typed on the
// keyboard. With no keyboard (null), the script alone.
class SimulatedKeys final : public Keyboard {
public:
    SimulatedKeys(sim::ScriptedKeyboard& script, BiosKeyboard* keyboard) : script_(script), keyboard_(keyboard) {}

    bool keyWaiting() override;
    std::uint16_t readKey() override;

private:
    sim::ScriptedKeyboard& script_;
    BiosKeyboard* keyboard_;
};

}  // namespace qz::dos
