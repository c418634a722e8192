// QZINFO.COM's /R FILE: the run recorded into a new file, in the format
// that qzsim --replay reads (docs/qzrecord.5), through wrappers around the
// ports, the pauses and the keys. The entries gather in a buffer that goes
// out at the pauses, where the program waits anyway, and at the end.
//
// The times come from the BIOS tick count, in microseconds: on DOS they
// have the tick's resolution (about 55 ms).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/files/new_file.h"
#include "platform/platform.h"
#include "platform/shown_rows.h"

namespace qz::dos {

// One a program: its buffer is the program's (a static array, not on the
// stack).
class DosRecorder {
public:
    // False when the file exists or DOS cannot create it.
    bool create(const char* name);

    void line(const char* text);  // a header line, ended by the recorder
    void text(const char* text);  // a part of one
    void access(const char* op, std::uint16_t port, std::uint16_t value, int digits);
    void pause(std::uint32_t milliseconds);
    void keyWaiting();
    void key(std::uint16_t code);
    void portAccess(int answer);
    // pci present|lastbus N, pci read BB:DD.F OO VVVVVVVV,
    // pci mayuse BB:DD.F C BASE A.
    void pciAnswer(const char* what, std::uint32_t value);
    void pciRead(PciAddress at, std::uint8_t offset, std::uint32_t value);
    void pciMayUse(const NativeChannel& channel, bool may);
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
    void begin(const char* kind);  // the time and the entry's name
    void put(char c);
    void putNumber(std::uint32_t n);
    void putHex(std::uint32_t n, int digits);
    void putFunction(PciAddress at);
    void finishLine() { put('\n'); }
    void writeOut();

    NewFile file_;
    bool failed_ = false;
    bool portsGranted_ = false;
    std::uint32_t written_ = 0;  // whole lines in the file
    std::uint32_t startTicks_ = 0;
    std::size_t used_ = 0;
};

class RecordingDosPorts final : public Ports, public PortAccess {
public:
    RecordingDosPorts(Ports& ports, PortAccess& access, DosRecorder& recorder)
        : ports_(ports), access_(access), recorder_(recorder) {}
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;
    int acquire() override;

private:
    Ports& ports_;
    PortAccess& access_;
    DosRecorder& recorder_;
};

class RecordingDosPci final : public PciConfiguration {
public:
    RecordingDosPci(PciConfiguration& pci, DosRecorder& recorder) : pci_(pci), recorder_(recorder) {}
    bool present() override;
    std::uint8_t lastBus() override;
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;
    bool mayUse(const NativeChannel& channel) override;

private:
    PciConfiguration& pci_;
    DosRecorder& recorder_;
};

class RecordingDosClock final : public Clock {
public:
    RecordingDosClock(Clock& clock, DosRecorder& recorder) : clock_(clock), recorder_(recorder) {}
    void pause(std::uint32_t milliseconds) override;

private:
    Clock& clock_;
    DosRecorder& recorder_;
};

class RecordingDosKeyboard final : public Keyboard {
public:
    RecordingDosKeyboard(Keyboard& keyboard, DosRecorder& recorder) : keyboard_(keyboard), recorder_(recorder) {}
    bool keyWaiting() override;
    std::uint16_t readKey() override;

private:
    Keyboard& keyboard_;
    DosRecorder& recorder_;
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
