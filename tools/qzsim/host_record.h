// Host only: qzsim's --record and --replay. The recording is made from the
// services the program is handed (the simulated bus or the replay), timed
// on the virtual clock; the replay is read whole before anything runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recording/reader.h"
#include "recording/recorder.h"
#include "sim/replay.h"
#include "sim/clock/virtual_clock.h"
#include "tools/qzsim/options.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {

// A recording that cannot be read, or is damaged.
inline constexpr int badRecordingExitCode = 65;

// What the run takes from outside the options: the recording to replay
// (null: none) and the descriptor of the recording to make (-1: none).
struct RunExtras {
    const record::Recording* replay = nullptr;
    int recordFile = -1;
};

// The recording to replay read, the one to make created, both before
// anything runs. 0, or the exit code with the reason: badRecordingExitCode,
// or 73 when the new file cannot be created.
int prepareRecordings(const Options& options, record::Recording& replayed, RunExtras& extras, std::string& why);

// Closes and removes the recording prepareRecordings created, before the
// run.
void discardRecording(const Options& options, RunExtras& extras);

// Lines that qzsim says ("qzsim: ..." each), in rows that fit the console,
// as the reason its complaint puts after "qzsim: ".
std::string complaintInRows(const std::string& lines);

// The recording --replay names, read and checked. False with the reason.
bool loadReplay(const Options& options, record::Recording& recording, std::string& why);

// False, with the reason, when the recording's run had its image and the
// one the replay would open cannot be opened.
bool recordedImageOpens(const Options& options, const record::Recording& recording, std::string& why);

// What the replayed recording says of its run: which program, in which
// dialect, with which words when the command line gives none.
struct ReplayedProgram {
    bool info = false;
    bool linuxDialect = false;
    std::string words;  // blank-separated
    // The drive qzload was told to take no other than (--confirmed).
    bool hasConfirmed = false;
    std::string confirmed;
};
ReplayedProgram replayedProgram(const record::Recording& recording);

// The program's words for a replay: those given, or else the recording's,
// the program named as the recorded build names it. `storage` keeps the
// words the arguments point into.
ProgramArguments replayArguments(const Options& options, const ReplayedProgram& replayed,
                                 std::vector<std::string>& storage);

// The virtual clock in microseconds.
class VirtualTime final : public record::TimeSource {
public:
    explicit VirtualTime(const sim::VirtualClock& clock) : clock_(clock) {}
    std::uint64_t microseconds() override { return clock_.now() * 1000; }

private:
    const sim::VirtualClock& clock_;
};

// --record in qzsim: the recorder and its wrappers around the services.
class SimRecording {
public:
    // dialect: "dos" or "linux", the words the program takes.
    SimRecording(int fd, const sim::VirtualClock& clock, bool info, const char* dialect, int argc,
                 const char* const* argv);

    Ports& ports(Ports& inner) { return ports_.emplace(inner, recorder_); }
    Clock& clock(Clock& inner) { return clock_.emplace(inner, recorder_); }
    Keyboard& keyboard(Keyboard& inner) { return keyboard_.emplace(inner, recorder_); }
    Interruptions& interruptions(Interruptions& inner) { return interruptions_.emplace(inner, recorder_); }
    PortAccess& portAccess(PortAccess& inner) { return access_.emplace(inner, recorder_); }
    PciConfiguration& pci(PciConfiguration& inner) { return pci_.emplace(inner, recorder_); }
    record::Recorder& recorder() { return recorder_; }

private:
    VirtualTime time_;
    record::Recorder recorder_;
    std::optional<record::RecordingPorts> ports_;
    std::optional<record::RecordingClock> clock_;
    std::optional<record::RecordingKeyboard> keyboard_;
    std::optional<record::RecordingInterruptions> interruptions_;
    std::optional<record::RecordingPortAccess> access_;
    std::optional<record::RecordingPci> pci_;
};

}  // namespace qz::qzsim
