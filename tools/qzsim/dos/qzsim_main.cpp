// QZSIM.COM: the program on the simulated IDE bus and QZ drive, on DOS.
// The machine (bus, devices, virtual clock, scripted keys) is the
// simulator's; the screen, the keyboard, the files and standard output are
// DOS's own, so that a run shows what QZLOAD.COM shows with such a drive.
// The command line is the host simulator's, less what needs the host.
#include <cstddef>
#include <cstdint>

#include "platform/dos/machine/bios_keyboard.h"
#include "platform/dos/start/break_guard.h"
#include "platform/dos/files/dos_files.h"
#include "platform/dos/files/dos_output.h"
#include "platform/dos/files/new_file.h"
#include "platform/dos/machine/pit_clock.h"
#include "platform/dos/start/start.h"
#include "platform/dos/screen/video_dump.h"
#include "platform/dos/screen/video_screen.h"
#include "run/qzload.h"
#include "sim/drives/firmware_block.h"
#include "sim/machine.h"
#include "tools/qzsim/dos/qzsim_services.h"
#include "tools/qzsim/options.h"
#include "tools/qzsim/scenario.h"

namespace qz::dos {

const char programName[] = "QZSIM";

namespace {

// As the host's simulator ends.
constexpr int cannotCreateExitCode = 73;
constexpr int outputFailedExitCode = 74;
constexpr std::uint8_t defaultStartAttribute = qzsim::Options{}.startAttribute;

// Text for the operator on a DOS handle: each line feed goes out as CR LF.
class HandleText final : public qzsim::TextOut {
public:
    explicit HandleText(std::uint16_t handle) : output_(handle) {}

    void write(const char* text, std::size_t count) override {
        std::size_t start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (text[i] != '\n') continue;
            output_.write(text + start, i - start);
            output_.write("\r\n", 2);
            start = i + 1;
        }
        output_.write(text + start, count - start);
    }

private:
    DosOutput output_;
};

void complain(const char* what, const char* name = "") {
    HandleText errors(DosOutput::standardError);
    qzsim::writeText(errors, "qzsim: ");
    qzsim::writeText(errors, what);
    qzsim::writeText(errors, name);
    qzsim::writeText(errors, "\n");
}

// The simulated bus needs no permission.
class SimulatedAccess final : public PortAccess {
public:
    int acquire() override { return 0; }
};

// Options whose effect needs the host: its files of glyphs, traces and
// terminal figures, and a start-up attribute, which on DOS is the
// screen's own; its recordings, which QZSIM.COM neither makes nor plays.
struct HostOnly {
    const char* option = nullptr;
    const char* why = nullptr;
};

HostOnly hostOnlyOption(const qzsim::Options& options) {
    constexpr const char* screen = " needs the host's qzsim: QZSIM.COM shows the screen itself";
    constexpr const char* recording = " needs the host's qzsim: QZSIM.COM neither records nor replays a run";
    if (options.info) return {"--info", screen};
    if (options.screenFile != nullptr) return {"--screen", screen};
    if (options.attributesFile != nullptr) return {"--attributes", screen};
    if (options.traceFile != nullptr) return {"--trace", screen};
    if (options.statsFile != nullptr) return {"--stats", screen};
    if (options.startAttribute != defaultStartAttribute) return {"--start-attribute", screen};
    if (options.recordFile != nullptr) return {"--record", recording};
    if (options.replayFile != nullptr) return {"--replay", recording};
    return {};
}

int makeImage(const qzsim::Options& options) {
    char name[qzsim::imageNameSize];
    qzsim::buildImageName(options.makeImage, name);
    const char* revision = options.revision != nullptr ? options.revision : qzsim::defaultImageRevision;
    NewFile file;
    bool written = file.create(name, !options.force);
    if (file.existed()) {
        complain(name, " exists: --force writes over it");
        return cannotCreateExitCode;
    }
    std::uint8_t chunk[512];
    for (std::uint32_t offset = 0; written && offset < sim::block::imageBytes; offset += sizeof chunk) {
        for (std::uint32_t i = 0; i < sizeof chunk; ++i) chunk[i] = sim::block::sampleImageByte(offset + i, revision);
        written = file.write(chunk, sizeof chunk);
    }
    if (file.close() && written) return 0;
    complain("cannot write ", name);
    return cannotCreateExitCode;
}

int runSimulation(const qzsim::Options& options) {
    NewFile video;
    NewFile redirect;
    if (options.videoFile != nullptr && !video.create(options.videoFile)) {
        complain("cannot write ", options.videoFile);
        return cannotCreateExitCode;
    }
    if (options.redirect != nullptr && !redirect.create(options.redirect)) {
        complain("cannot write ", options.redirect);
        return cannotCreateExitCode;
    }

    BreakGuard interruptions;
    sim::Machine machine(qzsim::machineSetup(options));
    qzsim::scriptKeys(options, machine.keyboard());
    PitClock realTime;
    PacedTime pacing(realTime, options.speedThousandths);
    if (!options.instant) machine.clock().setListener(&pacing);
    VideoScreen screen;
    DosOutput console;
    DosOutput redirected(redirect.isOpen() ? redirect.handle() : DosOutput::standardOutput);
    StandardOutput& output = redirect.isOpen() ? static_cast<StandardOutput&>(redirected) : console;
    BiosKeyboard typed;
    SimulatedKeys keyboard(machine.keyboard(), options.headless ? nullptr : &typed);
    DosFiles files;
    SimulatedAccess access;
    Platform platform{machine.bus(), machine.clock(), screen, output, keyboard, files, interruptions, access, machine.pci()};

    const qzsim::ProgramArguments arguments = qzsim::programArguments(options);
    const int code = runQzload(arguments.argc, arguments.argv, platform);
    if (video.isOpen() && !(writeVideoDump(screen, video) && video.close())) {
        complain("cannot write ", options.videoFile);
        return outputFailedExitCode;
    }
    if (!redirect.close()) {
        complain("cannot write ", options.redirect);
        return outputFailedExitCode;
    }
    return code;
}

// Lives outside the stack: the options are the largest record of the run.
qzsim::Options options;

}  // namespace

int programMain(int argc, const char* const* argv) {
    HandleText out(DosOutput::standardOutput);
    HandleText errors(DosOutput::standardError);
    qzsim::Request request = qzsim::parseOptions(argc, argv, options);
    const HostOnly hostOnly = request == qzsim::Request::run ? hostOnlyOption(options) : HostOnly{};
    if (hostOnly.option != nullptr) {
        complain(hostOnly.option, hostOnly.why);
        qzsim::writeUsage(errors);
        return qzsim::usageExitCode;
    }
    switch (request) {
    case qzsim::Request::help:
        qzsim::writeHelp(out, qzsim::HelpFor::dos);
        return 0;
    case qzsim::Request::version:
        qzsim::writeVersion(out);
        return 0;
    case qzsim::Request::bad:
        complain(options.message);
        qzsim::writeUsage(errors);
        return qzsim::usageExitCode;
    case qzsim::Request::makeImage:
        return makeImage(options);
    case qzsim::Request::run:
        break;
    }
    return runSimulation(options);
}

}  // namespace qz::dos
