// TICKS.COM: prints the BIOS tick count, so that a test can time what
// runs between two calls in the emulator's own time. TICKS N first sets
// the count to N (decimal, less than a day's 1573040), through the BIOS,
// so that a test can put midnight a few seconds ahead. Exit code 0, or 1
// for an argument that is no such count.
#include <cstdint>

#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/machine/tick_time.h"
#include "platform/dos/start/real_mode.h"
#include "platform/dos/start/start.h"
#include "probe_output.h"

namespace qz::dos {

namespace {

bool parseCount(const char* text, std::uint32_t& count) {
    count = 0;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        count = count * 10 + static_cast<std::uint32_t>(*text - '0');
        if (count >= ticksPerDay) return false;
    }
    return true;
}

// INT 1Ah AH=01h: CX:DX is the new count.
void setTicks(std::uint32_t count) {
    Registers r;
    r.ax = 0x0100;
    r.cx = count >> 16;
    r.dx = count & 0xFFFF;
    interrupt<0x1A>(r);
}

}  // namespace

const char programName[] = "TICKS";

int programMain(int argc, const char* const* argv) {
    if (argc > 2) return 1;
    if (argc == 2) {
        std::uint32_t count = 0;
        if (!parseCount(argv[1], count)) return 1;
        setTicks(count);
    }
    probe::print(biosTicks());
    probe::printLine("");
    return 0;
}

}  // namespace qz::dos
