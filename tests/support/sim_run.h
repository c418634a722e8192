// The whole program on the simulated machine, in-process: a scenario is a
// machine setup, optional keys, and whether standard output is redirected.
#pragma once

#include <string>

#include "sim/console/captured_output.h"
#include "sim/host/host_trace.h"
#include "sim/machine.h"
#include "sim/console/memory_screen.h"
#include "support/memory_files.h"
#include "support/test_rig.h"

namespace qz::test {

struct SimRun {
    explicit SimRun(const sim::MachineSetup& setup, bool redirected = false);

    sim::Machine machine;
    sim::MemoryScreen screen;
    sim::CapturedOutput output;
    MemoryFiles files;
    CountingInterruptions interruptions;
    GrantedAccess access;
    sim::TraceLog trace;

    // Runs `QZLOAD FW` with FW.QZF a sample image carrying `revision`;
    // with `confirmed`, the drive the operator confirmed.
    int run(const char* revision = "2.10", const char* confirmed = nullptr);

    std::string row(int y) { return screenRow(screen, y); }
    std::string text(int x, int y, int length) { return row(y).substr(x - 1, length); }
    // Writes to the drive's ports after the trace index `from`.
    std::size_t writesAfter(std::size_t from) const;
    // Index of the last read from the ports: what the program saw last.
    std::size_t lastRead() const;
};

}  // namespace qz::test
