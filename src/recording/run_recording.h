// `--record FILE` on the Linux programs: the option taken out of the
// command line before the program sees it, the file created (never one
// that exists), and the platform's services wrapped so that the run is
// recorded. Without the option, every service is handed on as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "recording/recorder.h"

namespace qz::record {

// The exit code when the recording's file cannot be created.
inline constexpr int cannotRecordExitCode = 7;
// The exit code of a bad --record option: the programs' usage error.
inline constexpr int badRecordOptionExitCode = 2;

class RecordOption {
public:
    // Takes `--record FILE` or `--record=FILE` out of the words, wherever
    // it stands. `program` names the program in its messages.
    RecordOption(int argc, const char* const* argv, const char* program);

    // False when the option is bad or its file cannot be created; the
    // reason is then on standard error and exitCode() is the code.
    bool ready();
    int exitCode() const { return exitCode_; }

    bool wanted() const { return path_ != nullptr; }
    const char* path() const { return path_; }
    const char* program() const { return program_; }
    // The words without the option, for the program.
    int argc() const { return static_cast<int>(words_.size()) - 1; }
    const char* const* argv() const { return words_.data(); }
    // The created file's descriptor, handed over once.
    int takeFile();

private:
    const char* program_;
    const char* path_ = nullptr;
    std::string bad_;
    std::vector<const char*> words_;
    int fd_ = -1;
    int exitCode_ = 0;
};

// Creates the file for writing, failing if it exists. -1 with the reason.
int createRecordingFile(const char* path, std::string& why);

// What a program says when its recording could not be written whole: that
// it is incomplete, and the run's own result (its exit code and message).
std::string incompleteRecording(const char* program, const char* path, int error, int exitCode,
                                const std::string& message);

// The recorder and its wrappers, when a recording is wanted.
class RunRecording {
public:
    // host: "linux" or "qzsim", as the header's program line says.
    RunRecording(RecordOption& option, const char* host = "linux");
    RunRecording(const RunRecording&) = delete;
    RunRecording& operator=(const RunRecording&) = delete;

    Ports& ports(Ports& inner);
    Clock& clock(Clock& inner);
    Keyboard& keyboard(Keyboard& inner);
    Interruptions& interruptions(Interruptions& inner);
    PortAccess& portAccess(PortAccess& inner);
    PciConfiguration& pci(PciConfiguration& inner);
    Recorder* recorder() { return recorder_.get(); }

    // The end entry, with what the run showed. A run that was never
    // granted the ports (refused by its own checks, or the ports refused)
    // touched nothing and leaves no recording.
    void end(int exitCode, const std::string& message, const shown::Rows& rows);
    // A recording that could not be written whole said on standard error,
    // with the run's own result, which stands: once the terminal is the
    // operator's again.
    void tellIfIncomplete();

private:
    const char* program_;
    const char* path_;
    std::string incomplete_;  // what tellIfIncomplete says
    MonotonicTime time_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<RecordingPorts> ports_;
    std::unique_ptr<RecordingClock> clock_;
    std::unique_ptr<RecordingKeyboard> keyboard_;
    std::unique_ptr<RecordingInterruptions> interruptions_;
    std::unique_ptr<RecordingPortAccess> portAccess_;
    std::unique_ptr<RecordingPci> pci_;
};

}  // namespace qz::record
