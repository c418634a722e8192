// Recording a run on Linux (`--record FILE`): the events that the wrappers
// (wrappers.h) pass on, written into a file descriptor.
//
// Writing the file must not disturb the drive. The entries gather in
// memory and go out in one write() at a pause, where the program waits
// anyway; from the stage that awaits the data block until the block is
// sent nothing is written at all, and each stage and the end write out
// what has gathered, so that a run cut short leaves a recording readable
// up to that point. A signal that ends the process writes the rest and an
// end entry from its handler (see endRecordingFromSignal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "recording/reader.h"
#include "recording/wrappers.h"

namespace qz::record {

// The time the entries are stamped with, in microseconds from the start.
class TimeSource {
public:
    virtual std::uint64_t microseconds() = 0;

protected:
    ~TimeSource() = default;
};

// The monotonic clock, from the moment it is made.
class MonotonicTime final : public TimeSource {
public:
    MonotonicTime();
    std::uint64_t microseconds() override;

private:
    std::int64_t startNs_;
};

// What the benchmark and the closing words want to know.
struct RecorderFigures {
    std::uint64_t writes = 0;        // write() calls made
    std::uint64_t bytesWritten = 0;  // the file's size
    std::uint64_t entries = 0;
};

// One recording, into a file descriptor the recorder owns from then on.
// One recorder a process may stand behind the signal handler.
class Recorder final : public Events {
public:
    Recorder(int fd, TimeSource& time);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Header lines come before the first entry.
    void header(const std::string& keyword, const std::string& rest);

    // What the wrappers tell, handed to the entry's own call below.
    void note(const Line& entry) override;

    void access(EntryKind kind, std::uint16_t port, std::uint32_t value);
    void pause(std::uint32_t milliseconds);
    // The program looked for a key and one was waiting.
    void keyWaiting();
    void key(std::uint16_t code);
    void stage(RunStage stage);
    // The answer to the program's request for the ports: 0 granted, or
    // the exit code of the refusal.
    void portAccess(int answer);
    // What the PCI configuration answered (see PciOp).
    void pci(PciOp op, PciAddress at, std::uint8_t offset, std::uint16_t base, std::uint32_t value);
    // The last entry: writes everything out and makes it durable. `rows`:
    // what the run showed at its end (none for a signal's end).
    void end(int exitCode, const std::string& message, const shown::Rows* rows = nullptr);

    // Whether the program was granted the ports: a run refused before that
    // (by its own checks, or the ports refused) touched nothing and leaves
    // no recording (see discard).
    bool portsGranted() const { return portsGranted_; }
    // Writes nothing more, closes the file and removes it from `path` if
    // the name still leads to the file this recorder wrote: a file that
    // took its place is not the recorder's to remove.
    void discard(const char* path);

    // Whether a write failed (a full disk): the run went on regardless and
    // the file is cut back to the last whole line written, where it can be
    // (a regular file). errno's value, or 0.
    int writeError() const { return writeError_; }
    bool ended() const { return ended_; }
    const RecorderFigures& figures() const { return figures_; }

private:
    void append(const Entry& entry);
    void appendText(const std::string& text) { appendBytes(text.data(), text.size()); }
    void appendBytes(const char* bytes, std::size_t count);
    void closeWordRun();
    Entry stamped(EntryKind kind, std::uint32_t value = 0);
    void writeOut();

    int fd_;
    TimeSource& time_;
    std::string pending_;
    bool inBlock_ = false;
    bool ended_ = false;
    bool portsGranted_ = false;
    int writeError_ = 0;
    RecorderFigures figures_;

    // A run of 16-bit writes to one port; the first few are kept whole in
    // case the run stays short.
    struct WordRun {
        std::uint16_t port = 0;
        std::uint32_t count = 0;
        std::uint32_t hash = wordHashStart;
        std::uint64_t firstUs = 0;
        std::uint16_t words[shortestWordRun] = {};
        std::uint64_t us[shortestWordRun] = {};
    } run_;
};

// For the signal handler (signals.h's setLastWords): writes what has
// gathered and "end 128+N stopped by signal N". Async-signal-safe.
void endRecordingFromSignal(int signal);

// Passes the text on and keeps what the end entry of a program that
// writes lines (qzinfo) tells: its last line, whole, and its rows.
class LastLineOutput final : public StandardOutput {
public:
    explicit LastLineOutput(StandardOutput& inner) : inner_(inner) {}
    bool isConsole() override { return inner_.isConsole(); }
    void write(const char* bytes, std::size_t count) override;
    // The last line that is not blank, with the rows it goes on in.
    std::string lastLine() { return lines_.lastLine(); }
    shown::Rows rows() const { return lines_.rows(); }
    // The last row that is not blank: what recordings made before ends
    // kept what the run showed hold as their message.
    std::string lastRow() const;

private:
    StandardOutput& inner_;
    shown::Lines lines_;
    std::string current_;
    std::string last_;
};

}  // namespace qz::record
