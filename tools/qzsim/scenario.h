// What the command line asks of the simulated machine: the devices on the
// bus, the drive's setup and faults, the keys the operator presses, and the
// words the program is started with. Freestanding, like the options.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/console/scripted_keyboard.h"
#include "tools/qzsim/options.h"

namespace qz::qzsim {

// The names the programs are started under, as on the DOS prompt.
inline constexpr const char* programName = "QZLOAD";
inline constexpr const char* infoProgramName = "QZINFO";

sim::MachineSetup machineSetup(const Options& options);

// Esc at --esc-at, Enter at --enter-at. False when the keyboard's script has no room.
bool scriptKeys(const Options& options, sim::ScriptedKeyboard& keyboard);

// The program's argument list: its name, then the words for it (and /C
// after them for --confirm).
struct ProgramArguments {
    const char* argv[maxArguments + 3] = {};
    int argc = 0;
};

ProgramArguments programArguments(const Options& options);

}  // namespace qz::qzsim
