#include "tools/qzsim/host/host_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/terminal/descriptor_write.h"
#include "platform/linux/host_drive_file.h"
#include "platform/linux/files/host_files.h"
#include "platform/linux/terminal/linux_output.h"
#include "platform/linux/words/run_stage_lines.h"
#include "platform/linux/process/signals.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_fitness.h"
#include "platform/linux/terminal/terminal_keyboard.h"
#include "platform/linux/terminal/terminal_screen.h"
#include "recording/record_header.h"
#include "recording/recorder.h"
#include "recording/run_recording.h"
#include "recording/shown_rows.h"
#include "run/flash/command_line.h"
#include "run/qzinfo.h"
#include "screen/text_mode.h"
#include "run/qzload.h"
#include "run/text/version.h"
#include "sim/console/captured_output.h"
#include "sim/host/host_image.h"
#include "sim/host/host_trace.h"
#include "sim/machine.h"
#include "sim/console/memory_screen.h"
#include "tools/qzimage/image_check.h"
#include "tools/qzsim/host/host_ending.h"
#include "tools/qzsim/host/host_live.h"
#include "tools/qzsim/host_record.h"
#include "tools/qzsim/host/host_stats.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {

namespace {

// A replayed qzinfo run writes its drive file nowhere: the file was the
// recorded machine's, and the replay only has to take the same course.
class ReplayedDriveFile final : public DriveFile {
public:
    bool create(const char*) override { return true; }
    bool writeAndClose(const char*, std::size_t) override { return true; }
};

// The simulated bus needs no permission.
class SimulatedAccess final : public PortAccess {
public:
    int acquire() override { return 0; }
};

// The terminal, its screen and its keyboard, when the run is shown live.
struct Live {
    linux_host::Terminal terminal;
    linux_host::TerminalScreen screen{terminal};
    linux_host::TerminalKeyboard keyboard{terminal, &screen};
};

// The terminal alone, for qzinfo's question between its plain lines.
struct Question {
    explicit Question(std::function<void(int)> end) : keyboard(terminal, std::move(end)) {}
    linux_host::Terminal terminal;
    QuestionKeyboard keyboard;
};

// After each pause: the trace written out up to it, and the run ended
// there once a signal has been noted.
class EndAtPause final : public sim::PauseListener {
public:
    EndAtPause(sim::PauseListener& next, OutputFiles& files, std::function<void(int)> end)
        : next_(next), files_(files), end_(std::move(end)) {}

    void paused(std::uint32_t milliseconds, std::uint64_t now) override {
        next_.paused(milliseconds, now);
        // A trace that cannot be written is reported at the end, where the
        // same write fails again.
        std::string ignored;
        files_.flushTrace(ignored);
        if (const int signal = endingSignal()) end_(128 + signal);
    }

private:
    sim::PauseListener& next_;
    OutputFiles& files_;
    std::function<void(int)> end_;
};

// The end entry by the programs' rule: a signal's end as "stopped by
// signal N", a replay's divergence as such, otherwise the program's own
// ending with what it showed. A run never granted the ports leaves no
// recording. The error of a recording not written whole, or 0.
int endRecording(SimRecording& recording, const Options& options, int code, const std::string& message,
                 const shown::Rows& rows, bool diverged, const std::string& replayedSignal) {
    record::Recorder& recorder = recording.recorder();
    if (!recorder.portsGranted() && !diverged) {
        recorder.discard(options.recordFile);
        return 0;
    }
    const int signal = endingSignal();
    if (diverged) recorder.end(code, "the replay parts from the recording");
    else if (!replayedSignal.empty()) recorder.end(code, replayedSignal);
    else if (signal != 0 && code == 128 + signal) recorder.end(code, "stopped by signal " + std::to_string(signal));
    else recorder.end(code, message, &rows);
    return recorder.writeError();
}

// What the image named turned out to be, or why it could not be read,
// when the program could not open it.
void tellImageRefusal(const ProgramArguments& arguments, const std::string& failure) {
    if (failure.empty() || arguments.argc != 2) return;
    char name[fileName::bufferSize];
    buildFileName(arguments.argv[1], name);
    linux_host::tellInConsoleRows(std::string("qzsim: ") + name + " " + failure + "\n");
}

sim::MemoryScreenSetup screenSetup(const Options& options) {
    sim::MemoryScreenSetup setup;
    setup.fill = {' ', options.startAttribute};
    return setup;
}

}  // namespace

int runSimulation(const Options& options, OutputFiles& files, std::string& why, const RunExtras& extras) {
    linux_host::SignalInterruptions interruptions;
    noteEndingSignals();
    std::optional<ReplayedProgram> replayed;
    if (extras.replay != nullptr) replayed = replayedProgram(*extras.replay);
    const bool info = options.info || (replayed && replayed->info);
    std::optional<Live> live;
    std::optional<Question> question;
    std::function<void(int)> endNow;  // set once the end of a run is defined below
    // qzinfo writes plain lines, which a live screen would cover; it
    // takes only the keys from the terminal.
    if (!options.headless && !info) {
        live.emplace();
        if (!live->terminal.present()) live.reset();
        else live->screen.drawWith(linux_host::glyphBytesFor(linux_host::factsOf(live->terminal).charset.charset));
    }
    if (!options.headless && options.info) {
        question.emplace([&endNow](int code) { endNow(code); });
        if (!question->terminal.present()) question.reset();
    }
    Keyboard* terminalKeys = live ? static_cast<Keyboard*>(&live->keyboard) : question ? &question->keyboard : nullptr;
    const bool shownLive = live.has_value();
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
    StandardOutput& output = options.redirect != nullptr ? static_cast<StandardOutput&>(redirected) : console;
    SimKeyboard keyboard(machine->keyboard(), terminalKeys, machine->clock());
    keyboard.setTrace(&tee);
    // A replay waits for nothing unless a speed is asked for.
    const bool instant = options.instant || (replayed && !options.speedGiven);
    Pacer pacer(instant ? 0 : options.speedThousandths, liveScreen, stats ? &*stats : nullptr);
    linux_host::HostFiles hostFiles;
    SimulatedAccess access;

    // The services the program gets: the simulated machine's, or the
    // replay's in their place; recorded on their way when asked.
    std::optional<sim::Replay> replay;
    if (extras.replay != nullptr) {
        replay.emplace(*extras.replay, machine->clock(), interruptions);
        replay->setTrace(&tee);
    }
    std::vector<std::string> recordedWords;
    const ProgramArguments arguments =
        replayed ? replayArguments(options, *replayed, recordedWords) : programArguments(options);
    if (replayed && !info) {
        // Told before the run: the block's words will differ, and the
        // divergence there is the image's, not the drive's.
        const std::string recordedImage = extras.replay->headerValue("image");
        const std::string image = record::imageDescription(arguments.argc, arguments.argv);
        if (!recordedImage.empty() && image != recordedImage)
            std::fprintf(stderr, "qzsim: the recording's image is %s; this one is %s\n", recordedImage.c_str(),
                         image.c_str());
    }
    std::optional<SimRecording> recording;
    const bool linuxDialect = replayed && replayed->linuxDialect;
    if (extras.recordFile >= 0)
        recording.emplace(extras.recordFile, machine->clock(), info, linuxDialect ? "linux" : "dos", arguments.argc,
                          arguments.argv);
    Ports& basePorts = replay ? static_cast<Ports&>(*replay) : machine->bus();
    Clock& baseClock = replay ? static_cast<Clock&>(*replay) : machine->clock();
    Keyboard& baseKeys = replay ? static_cast<Keyboard&>(*replay) : keyboard;
    Interruptions& baseStages = replay ? static_cast<Interruptions&>(*replay) : interruptions;
    PortAccess& baseAccess = replay ? static_cast<PortAccess&>(*replay) : access;
    Ports& ports = recording ? recording->ports(basePorts) : basePorts;
    Clock& clock = recording ? recording->clock(baseClock) : baseClock;
    Keyboard& keys = recording ? recording->keyboard(baseKeys) : baseKeys;
    Interruptions& stages = recording ? recording->interruptions(baseStages) : baseStages;
    PortAccess& portAccess = recording ? recording->portAccess(baseAccess) : baseAccess;
    PciConfiguration& basePci = replay ? static_cast<PciConfiguration&>(*replay) : machine->pci();
    PciConfiguration& pci = recording ? recording->pci(basePci) : basePci;
    Platform platform{ports, clock, screen, output, keys, hostFiles, stages, portAccess, pci};

    // qzinfo's lines: as on DOS, the report and the usage share standard
    // output; a redirected one gets DOS's CR LF, the terminal plain lines.
    linux_host::DescriptorOutput standardOutput(1);
    TextModeOutput redirectedLines(redirected);
    StandardOutput& lines = options.redirect != nullptr ? static_cast<StandardOutput&>(redirectedLines) : standardOutput;
    record::LastLineOutput infoLines(lines);

    // The end of every run, also one a signal or a divergence cuts short:
    // the terminal handed back, the files written, the line that tells the
    // ending.
    auto finish = [&](int code) {
        std::uint64_t bytesSent = 0;
        if (live) {
            live->screen.finish();
            bytesSent = live->screen.bytesSent();
        }
        live.reset();
        question.reset();
        // Stopped from outside, the flasher says where it stood, as qzload
        // does once the terminal is handed back: a rehearsal shows what a
        // real stop would have left the drive in.
        if (!info && endingSignal() != 0)
            linux_host::tellSigned("qzsim", linux_host::whereTheRunStood(interruptions.stage()));
        const std::string message = info ? infoLines.lastLine() : messageLine(memory);
        const shown::Rows rows = info ? infoLines.rows() : shown::screenRows(memory);
        if (replay && !replay->divergence().happened)
            replay->finish(code, message, rows, info ? infoLines.lastRow() : message);
        const bool diverged = replay && replay->divergence().happened;
        if (diverged) {
            std::fputs(replay->report(options.replayFile, "qzsim: ", programVersion).c_str(), stderr);
            code = sim::divergenceExitCode;
        }
        int recordingError = 0;
        if (recording) {
            const std::string replayedSignal = replay && replay->endedBySignal() ? replay->signalEnd()->text : "";
            recordingError = endRecording(*recording, options, code, message, rows, diverged, replayedSignal);
        }
        if (!files.writeScreen(memory, why)) return outputFailedExitCode;
        if (stats && !files.writeStats(stats->report(bytesSent, memory), why)) return outputFailedExitCode;
        if (!files.flushTrace(why)) return outputFailedExitCode;
        // qzinfo's lines are on standard output already.
        if (!shownLive && !info && recordingError == 0) {
            const std::string line = endingLine(memory, code);
            std::fprintf(stderr, "qzsim: exit code %d%s%s\n", code, line.empty() ? "" : ": ", line.c_str());
        }
        if (!info) tellImageRefusal(arguments, hostFiles.failure());
        if (recordingError == 0) return code;
        // The run went on to its own end, which is said with the recording's
        // failure; the exit code is the output's.
        why = complaintInRows(record::incompleteRecording("qzsim", options.recordFile, recordingError, code,
                                                          info ? message : endingLine(memory, code)));
        return outputFailedExitCode;
    };
    endNow = [&](int code) {
        const int ended = finish(code);
        if (ended == outputFailedExitCode) std::fprintf(stderr, "qzsim: %s\n", why.c_str());
        std::exit(ended);
    };
    EndAtPause ending(pacer, files, endNow);
    machine->clock().setListener(&ending);
    if (replay) replay->onDivergence([&](const sim::Divergence&) { endNow(sim::divergenceExitCode); });
    if (replay) replay->onSignalEnd([&](int code) { endNow(code); });

    int code = 0;
    if (info) {
        linux_host::HostDriveFile driveFile;
        ReplayedDriveFile replayedFile;
        InfoPlatform infoPlatform{ports, clock,      infoLines, infoLines,
                                  keys,  portAccess, pci,       replay ? static_cast<DriveFile*>(&replayedFile) : &driveFile};
        code = runQzinfo(arguments.argc, arguments.argv, linuxDialect ? InfoDialect::linux : InfoDialect::dos,
                         infoPlatform);
    } else {
        const char* confirmed = replayed && replayed->hasConfirmed ? replayed->confirmed.c_str() : nullptr;
        code = runQzload(arguments.argc, arguments.argv, platform, confirmed);
    }
    if (const int signal = endingSignal()) code = 128 + signal;
    return finish(code);
}

std::string liveTerminalRefusal(const Options& options) {
    if (options.headless || options.info) return "";
    const linux_host::Terminal terminal;
    if (!terminal.present()) return "";
    return linux_host::terminalRefusalRows("qzsim", linux_host::factsOf(terminal),
                                             "or run it without the live screen: --headless");
}

namespace {

// What the file holds, read back through the flasher's own image stream:
// the checksum code is the one its screen shows after the data phase.
std::string writtenImage(const char* name, const char* revision) {
    linux_host::HostFiles files;
    const media::ImageCheck check = media::checkImageFile(name, files);
    if (check.verdict != media::ImageVerdict::fit) return "";
    char code[8];
    std::snprintf(code, sizeof code, "%04x", static_cast<unsigned>(check.checksumCode));
    return std::string("wrote ") + name + ": " + std::to_string(check.length) + " bytes, revision " + revision +
           ", checksum code " + code;
}

}  // namespace

// Created anew unless --force: an image the operator already has, perhaps
// a real one, is not lost to a sample.
int makeImage(const Options& options, std::string& why) {
    char name[imageNameSize];
    buildImageName(options.makeImage, name);
    const char* revision = options.revision != nullptr ? options.revision : defaultImageRevision;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (options.force ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0) {
        why = errno == EEXIST ? std::string(name) + " exists: --force writes over it"
                              : std::string("cannot write ") + name + ": " + std::strerror(errno);
        return cannotCreateExitCode;
    }
    const std::vector<std::uint8_t> image = sim::sampleImage(revision);
    const bool written = linux_host::writeAllTo(fd, reinterpret_cast<const char*>(image.data()), image.size());
    const int error = errno;
    if (::close(fd) == 0 && written) {
        why = writtenImage(name, revision);
        if (!why.empty()) return 0;
        why = std::string("cannot read back ") + name + " as a whole image";
    } else {
        why = std::string("cannot write ") + name + ": " + std::strerror(written ? errno : error);
    }
    // A file not wholly written is no image: it goes.
    ::unlink(name);
    return cannotCreateExitCode;
}

}  // namespace qz::qzsim
