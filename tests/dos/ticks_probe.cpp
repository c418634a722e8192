// TICKS.COM: prints the BIOS tick count, so that a test can time what
// runs between two calls in the emulator's own time.
#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/start.h"
#include "probe_output.h"

namespace qz::dos {

const char programName[] = "TICKS";

int programMain(int, const char* const*) {
    probe::print(biosTicks());
    probe::printLine("");
    return 0;
}

}  // namespace qz::dos
