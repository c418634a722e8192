// Host only: one run of the program on the simulated machine that the
// options describe, shown live when there is a terminal to show it on.
#pragma once

#include <string>

#include "platform/linux/terminal/terminal_fitness.h"
#include "tools/qzsim/host/host_outputs.h"
#include "tools/qzsim/host_record.h"
#include "tools/qzsim/options.h"

namespace qz::qzsim {

// When the run itself went well but its screen files could not be written.
inline constexpr int outputFailedExitCode = 74;

// Returns the program's exit code, or outputFailedExitCode with the reason
// in `why`.
int runSimulation(const Options& options, OutputFiles& files, std::string& why, const RunExtras& extras = {});

// The lines that refuse the terminal the live screen would be shown on
// (too small, no cursor moves, a character set without the screen's
// glyphs); "" when it can show it, or when there is none to show it on.
inline constexpr int unusableTerminalExitCode = linux_host::unusableTerminalExitCode;
std::string liveTerminalRefusal(const Options& options);

// --make-image: 0 with what was written in `why` (the file's name, its
// length, the revision and the checksum code the flasher's screen will
// show), or 73 with the reason when the file cannot be written or is
// there already (unless --force).
inline constexpr int cannotCreateExitCode = 73;
int makeImage(const Options& options, std::string& why);

}  // namespace qz::qzsim
