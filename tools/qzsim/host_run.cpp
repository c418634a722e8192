/*
 * Builds the simulated machine, runs the flasher on it and writes what the run leaves behind. The
 * program sees only the Platform, whose bus, clock and keys come from the machine. Its screen is
 * kept in memory and mirrored to the terminal if there is one, so the files written at exit come
 * from the same cells with or without a live display. Trace and statistics share one tee.
 */
#include "tools/qzsim/host_run.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/linux/host_files.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"
#include "platform/linux/terminal_keyboard.h"
#include "platform/linux/terminal_screen.h"
#include "run/qzload.h"
#include "sim/captured_output.h"
#include "sim/host_image.h"
#include "sim/host_trace.h"
#include "sim/machine.h"
#include "sim/memory_screen.h"
#include "tools/qzsim/host_live.h"
#include "tools/qzsim/host_stats.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {

namespace {

// The simulated bus needs no permission.
class SimulatedAccess final : public PortAccess {
public:
    int acquire() override { return 0; }
};

// The terminal, its screen and its keyboard, when the run is shown live.
struct Live {
    // Must stay first: the screen and the keyboard are built on the terminal, and members are
    // destroyed in reverse order.
    linux_host::Terminal terminal;
    linux_host::TerminalScreen screen{terminal};
    linux_host::TerminalKeyboard keyboard{terminal, &screen};
};

sim::MemoryScreenSetup screenSetup(const Options& options) {
    sim::MemoryScreenSetup setup;
    setup.fill = {' ', options.startAttribute};
    return setup;
}

}  // namespace

int runSimulation(const Options& options, OutputFiles& files, std::string& why) {
    linux_host::SignalInterruptions interruptions;
    std::optional<Live> live;
    if (!options.headless) {
        live.emplace();
        // Without a terminal the run goes on as if headless, and the null pointers below stand for
        // the missing display.
        if (!live->terminal.present()) live.reset();
    }
    linux_host::TerminalScreen* liveScreen = live ? &live->screen : nullptr;

    auto machine = std::make_unique<sim::Machine>(machineSetup(options));
    scriptKeys(options, machine->keyboard());
    std::optional<sim::TraceFile> trace;
    if (files.trace() != nullptr) trace.emplace(files.trace());
    sim::TraceSink* traceSink = trace ? &*trace : nullptr;
    std::optional<RunStats> stats;
    if (files.wantsStats()) stats.emplace();
    sim::TraceTee tee(traceSink, stats ? &*stats : nullptr);
    machine->setTrace(&tee);

    sim::MemoryScreen memory(screenSetup(options));
    MirrorScreen screen(memory, liveScreen);
    sim::CapturedOutput console(true);
    RedirectedOutput redirected(files.redirect());
    // The cast gives both branches one type, so output refers to the chosen object and copies
    // nothing.
    StandardOutput& output = options.redirect != nullptr ? static_cast<StandardOutput&>(redirected) : console;
    SimKeyboard keyboard(machine->keyboard(), live ? &live->keyboard : nullptr, machine->clock());
    keyboard.setTrace(&tee);
    // Speed 0 stands for --instant; the parser refuses 0 for --speed, so the two cannot be
    // confused.
    Pacer pacer(options.instant ? 0 : options.speedThousandths, liveScreen, stats ? &*stats : nullptr);
    machine->clock().setListener(&pacer);
    linux_host::HostFiles hostFiles;
    SimulatedAccess access;
    Platform platform{machine->bus(), machine->clock(), screen, output, keyboard, hostFiles, interruptions, access};

    const ProgramArguments arguments = programArguments(options);
    const int code = runQzload(arguments.argc, arguments.argv, platform);
    // Comes before the report, so that bytesSent also covers what finishing the screen sends.
    if (live) live->screen.finish();
    if (!files.writeScreen(memory, why)) return outputFailedExitCode;
    if (stats && !files.writeStats(stats->report(live ? live->screen.bytesSent() : 0, memory), why))
        return outputFailedExitCode;
    // Nobody saw the screen: say how the run ended.
    if (!live) {
        // The message comes from the memory screen. Without one, the line ends after the code, as
        // in "qzsim: exit code 3".
        const std::string line = messageLine(memory);
        std::fprintf(stderr, "qzsim: exit code %d%s%s\n", code, line.empty() ? "" : ": ", line.c_str());
    }
    return code;
}

int makeImage(const Options& options, std::string& why) {
    char name[imageNameSize];
    buildImageName(options.makeImage, name);
    // A null revision means that none was given on the command line.
    const char* revision = options.revision != nullptr ? options.revision : defaultImageRevision;
    if (sim::writeSampleImage(name, revision)) return 0;
    why = std::string("cannot write ") + name;
    return cannotCreateExitCode;
}

}  // namespace qz::qzsim
