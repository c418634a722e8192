// QZINFO.COM's /R FILE: the events of the recording's wrappers
// (recording/wrappers.h) written into a new file, in the format that
// qzsim --replay reads (docs/qzrecord.5). The entries gather in a buffer
// that goes out at the pauses, where the program waits anyway, and at the
// end.
//
// The times come from the BIOS tick count, in microseconds: on DOS they
// have the tick's resolution (about 55 ms).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/files/new_file.h"
#include "platform/platform.h"
#include "recording/entry.h"
#include "recording/shown_rows.h"
#include "recording/wrappers.h"

namespace qz::dos {

// One a program: its buffer is the program's (a static array, not on the
// stack).
class DosRecorder final : public record::Events {
public:
    // False when the file exists or DOS cannot create it.
    bool create(const char* name);

    void line(const char* text);  // a header line, ended by the recorder
    void text(const char* text);  // a part of one
    // qzinfo writes no data block: single 16-bit writes stay one line each.
    void note(const record::Line& entry) override;
    // The end entry with what the run showed, everything written out and
    // the file closed. False when some of it could not be written (a full
    // disk): the file then ends at its last whole line.
    bool end(int exitCode, const char* message, const shown::Rows& rows);
    // Whether the program was granted the ports; a run refused before that
    // touched nothing and leaves no recording (discard).
    bool portsGranted() const { return portsGranted_; }
    // Writes nothing more and deletes the file it created.
    void discard(const char* name);

private:
    std::uint64_t now() const;  // microseconds from the start
    void write(const record::Line& line);
    void put(char c);
    void writeOut();

    NewFile file_;
    bool failed_ = false;
    bool portsGranted_ = false;
    std::uint32_t written_ = 0;  // whole lines in the file
    std::uint32_t startTicks_ = 0;
    std::size_t used_ = 0;
};

// Passes the text on and keeps what the end entry tells: the last line,
// whole, and the rows (shown_rows.h).
class LastLineKeeper final : public StandardOutput {
public:
    explicit LastLineKeeper(StandardOutput& out) : out_(out) {}
    bool isConsole() override { return out_.isConsole(); }
    void write(const char* bytes, std::size_t count) override;
    const char* lastLine() { return lines_.lastLine(); }
    shown::Rows rows() const { return lines_.rows(); }

private:
    StandardOutput& out_;
    shown::Lines lines_;
};

}  // namespace qz::dos
