// The controlling terminal, reached through /dev/tty whatever standard
// output has been redirected to: its raw mode, its size, and the bytes and
// settings that put it back the way the operator had it.
#pragma once

#include <cstddef>

namespace qz::linux_host {

struct TerminalSize {
    int columns;
    int rows;
};

class Terminal {
public:
    // Opens /dev/tty; with no controlling terminal the object is inert.
    Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();

    bool present() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // True when the descriptor leads to this same terminal device.
    bool isSameDevice(int otherFd) const;

    // Keys one by one, no echo, no line editing, no output translation.
    // Ctrl-C and its kin still raise their signals. Idempotent.
    void enterRaw();
    bool raw() const { return raw_; }

    // Columns and rows as the terminal reports them; 80x25 when it reports
    // nothing (serial lines often do not know).
    TerminalSize size() const;

    // Writes every byte, retrying after interruptions. False if the
    // terminal stops taking them.
    bool writeAll(const char* bytes, std::size_t count);

    // The bytes that end the screen phase (colours, cursor, where the
    // prompt goes). Kept where a signal handler can reach them.
    void setRestoreBytes(const char* bytes, std::size_t count);

    // Sends the restore bytes and gives the saved settings back. Once.
    void restore();

private:
    int fd_ = -1;
    bool raw_ = false;
};

// For a signal handler: the same as Terminal::restore(), using only
// async-signal-safe calls on data prepared in advance.
void restoreTerminalFromSignal();

}  // namespace qz::linux_host
