// PAUSES.COM (not PAUSE, a command of the DOS shell): times the pauses
// against the BIOS tick. From a tick edge it runs 1000 pauses of 1 ms, 100 of 10 ms and 10 of 100 ms, and for each
// series prints the whole ticks that passed and, measured on the timer's
// counter up to the next edge, the elapsed time in microseconds:
//
//   counts per tick 131072
//   1000 x 1 ms: 18 ticks, 1000412 us
#include <cstdint>

#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/start.h"
#include "probe_output.h"

namespace qz::dos {

namespace {

using probe::print;
using probe::printLine;

// From the current tick count to the next edge.
std::uint32_t waitForTickEdge() {
    const std::uint32_t start = biosTicks();
    std::uint32_t now = start;
    while (now == start) now = biosTicks();
    return now;
}

void timeSeries(PitClock& clock, std::uint32_t count, std::uint32_t milliseconds) {
    const std::uint32_t start = waitForTickEdge();
    for (std::uint32_t i = 0; i < count; ++i) clock.pause(milliseconds);
    const std::uint32_t ticks = biosTicks() - start;
    const std::uint32_t rest = clock.countsToNextTick();
    const std::uint32_t perTick = clock.countsPerTick() == 0 ? largestStandardTick : clock.countsPerTick();
    // One tick is 54925.4 us; the part of a tick still to come is not part
    // of the series.
    const std::uint32_t tickMicroseconds = 54925;
    const std::uint32_t restMicroseconds = rest / 8 * tickMicroseconds / (perTick / 8);
    const std::uint32_t microseconds = (ticks + 1) * tickMicroseconds - restMicroseconds;
    print(count);
    print(" x ");
    print(milliseconds);
    print(" ms: ");
    print(ticks);
    print(" ticks, ");
    print(microseconds);
    printLine(" us");
}

}  // namespace

const char programName[] = "PAUSES";

int programMain(int, const char* const*) {
    PitClock clock;
    print("counts per tick ");
    print(clock.countsPerTick());
    printLine("");
    timeSeries(clock, 1000, 1);
    timeSeries(clock, 100, 10);
    timeSeries(clock, 10, 100);
    return 0;
}

}  // namespace qz::dos
