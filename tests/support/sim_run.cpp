#include "support/sim_run.h"

#include "run/qzload.h"
#include "sim/host/host_image.h"

namespace qz::test {

SimRun::SimRun(const sim::MachineSetup& setup, bool redirected) : machine(setup), output(!redirected) {
    machine.setTrace(&trace);
}

int SimRun::run(const char* revision, const char* confirmed) {
    files.files["FW.QZF"] = MemoryFile(sim::sampleImage(revision));
    Platform platform{machine.bus(), machine.clock(), screen,        output,      machine.keyboard(),
                      files,         interruptions,   access,        machine.pci()};
    const char* argv[] = {"QZLOAD", "fw"};
    return runQzload(2, argv, platform, confirmed);
}

std::size_t SimRun::writesAfter(std::size_t from) const {
    std::size_t writes = 0;
    // The event at from is itself left out.
    const auto& events = trace.events();
    for (std::size_t i = from + 1; i < events.size(); ++i)
        if (sim::isWrite(events[i].op)) ++writes;
    return writes;
}

std::size_t SimRun::lastRead() const {
    const auto& events = trace.events();
    for (std::size_t i = events.size(); i-- > 0;)
        if (sim::isPortAccess(events[i].op) && !sim::isWrite(events[i].op)) return i;
    // Also the answer when nothing was read, the same as for a read at index 0.
    return 0;
}

}  // namespace qz::test
