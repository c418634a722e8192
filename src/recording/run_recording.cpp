#include "recording/run_recording.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/process/signals.h"
#include "platform/linux/options/value_option.h"
#include "recording/record_header.h"

namespace qz::record {

namespace {

constexpr const char* optionName = "--record";

// A file name may be long: in rows that fit the console, as the others.
void tell(const std::string& lines) { linux_host::tellInConsoleRows(lines); }

}  // namespace

RecordOption::RecordOption(int argc, const char* const* argv, const char* program) : program_(program) {
    linux_host::TakenOption taken = linux_host::takeValueOption(argc, argv, optionName);
    words_ = std::move(taken.words);
    if (taken.given == 0) return;
    if (taken.value == nullptr || *taken.value == '\0') {
        bad_ = "--record needs a file name";
        return;
    }
    path_ = taken.value;
    if (taken.given > 1) bad_ = "--record is given twice";
}

bool RecordOption::ready() {
    if (!bad_.empty()) {
        tell(std::string(program_) + ": " + bad_ + "\n");
        exitCode_ = badRecordOptionExitCode;
        return false;
    }
    if (path_ == nullptr) return true;
    std::string why;
    fd_ = createRecordingFile(path_, why);
    if (fd_ >= 0) return true;
    tell(std::string(program_) + ": " + why + "\n" + program_ + ": nothing was done: no port was touched\n");
    exitCode_ = cannotRecordExitCode;
    return false;
}

int RecordOption::takeFile() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int createRecordingFile(const char* path, std::string& why) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno == EEXIST) why = std::string(path) + " exists: a recording never replaces a file";
    else why = std::string("cannot create ") + path + ": " + std::strerror(errno);
    return -1;
}

RunRecording::RunRecording(RecordOption& option, const char* host) : program_(option.program()), path_(option.path()) {
    if (!option.wanted()) return;
    recorder_ = std::make_unique<Recorder>(option.takeFile(), time_);
    writeProgramHeader(*recorder_, program_, host, option.argc(), option.argv());
    recorder_->header("kernel", kernelDescription());
    for (const std::string& controller : ideControllers("/sys/bus/pci/devices")) recorder_->header("controller", controller);
    if (std::strcmp(program_, "qzload") == 0) writeImageHeader(*recorder_, option.argc(), option.argv());
    linux_host::setLastWords(endRecordingFromSignal);
}

Ports& RunRecording::ports(Ports& inner) {
    if (!recorder_) return inner;
    ports_ = std::make_unique<RecordingPorts>(inner, *recorder_);
    return *ports_;
}

Clock& RunRecording::clock(Clock& inner) {
    if (!recorder_) return inner;
    clock_ = std::make_unique<RecordingClock>(inner, *recorder_);
    return *clock_;
}

Keyboard& RunRecording::keyboard(Keyboard& inner) {
    if (!recorder_) return inner;
    keyboard_ = std::make_unique<RecordingKeyboard>(inner, *recorder_);
    return *keyboard_;
}

Interruptions& RunRecording::interruptions(Interruptions& inner) {
    if (!recorder_) return inner;
    interruptions_ = std::make_unique<RecordingInterruptions>(inner, *recorder_);
    return *interruptions_;
}

PortAccess& RunRecording::portAccess(PortAccess& inner) {
    if (!recorder_) return inner;
    portAccess_ = std::make_unique<RecordingPortAccess>(inner, *recorder_);
    return *portAccess_;
}

PciConfiguration& RunRecording::pci(PciConfiguration& inner) {
    if (!recorder_) return inner;
    pci_ = std::make_unique<RecordingPci>(inner, *recorder_);
    return *pci_;
}

void RunRecording::end(int exitCode, const std::string& message, const shown::Rows& rows) {
    if (!recorder_) return;
    if (!recorder_->portsGranted()) {
        recorder_->discard(path_);
        return;
    }
    recorder_->end(exitCode, message, &rows);
    if (const int error = recorder_->writeError(); error != 0)
        incomplete_ = incompleteRecording(program_, path_, error, exitCode, endMessage(message));
}

void RunRecording::tellIfIncomplete() {
    if (!incomplete_.empty()) tell(incomplete_);
}

std::string incompleteRecording(const char* program, const char* path, int error, int exitCode,
                                const std::string& message) {
    const std::string name(program);
    return name + ": the recording " + path + " is incomplete: " + std::strerror(error) + "\n" + name +
           ": it stops at its last whole line; the run went on to its own end:\n" + name + ": exit code " +
           std::to_string(exitCode) + (message.empty() ? "" : ": " + message) + "\n";
}

}  // namespace qz::record
