// The process's standard output, file descriptor 1, and other descriptors
// written the same way.
#pragma once

#include <cstddef>

#include "platform/linux/terminal/terminal.h"
#include "platform/platform.h"

namespace qz::linux_host {

class TerminalScreen;

class LinuxOutput : public StandardOutput {
public:
    // Standard output counts as the console only when it is the terminal
    // the screen is shown on, and only while the screen is: before that its
    // text goes out as plain lines.
    LinuxOutput(const Terminal& terminal, const TerminalScreen* screen);

    bool isConsole() override;
    void write(const char* bytes, std::size_t count) override;

private:
    const TerminalScreen* screen_;
    bool toTerminal_;
};

// A descriptor that is never the console (qzinfo's standard output and
// standard error): the bytes go out as they are given.
class DescriptorOutput : public StandardOutput {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) {}

    bool isConsole() override { return false; }
    void write(const char* bytes, std::size_t count) override;

private:
    int fd_;
};

}  // namespace qz::linux_host
