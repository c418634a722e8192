// The process's standard output, file descriptor 1.
#pragma once

#include <cstddef>

#include "platform/linux/terminal.h"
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

}  // namespace qz::linux_host
