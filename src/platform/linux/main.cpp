// qzload on Linux: the host's services around the portable program.
#include <unistd.h>

#include "platform/linux/host_files.h"
#include "platform/linux/linux_output.h"
#include "platform/linux/monotonic_clock.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"
#include "platform/linux/terminal_keyboard.h"
#include "platform/linux/terminal_screen.h"
#include "run/qzload.h"

namespace {

// Stands in until the real ioperm port access and port instructions are
// built in here: it refuses the ports, so the run ends before the screen
// and no port is ever read or written.
class NoPortAccess final : public qz::PortAccess {
public:
    int acquire() override {
        static const char message[] = "qzload: no access to the IDE ports on this machine\n";
        ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
        (void)ignored;
        return 5;
    }
};

class UnreachablePorts final : public qz::Ports {
public:
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
    std::uint16_t in16(std::uint16_t) override { return 0xFFFF; }
    void out16(std::uint16_t, std::uint16_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
    using namespace qz::linux_host;
    SignalInterruptions interruptions;
    Terminal terminal;
    TerminalScreen screen(terminal);
    MonotonicClock clock(&screen);
    TerminalKeyboard keyboard(terminal, &screen);
    LinuxOutput output(terminal, &screen);
    HostFiles files;
    NoPortAccess portAccess;
    UnreachablePorts ports;
    qz::Platform platform{ports, clock, screen, output, keyboard, files, interruptions, portAccess};
    const int code = qz::runQzload(argc, argv, platform);
    screen.finish();
    return code;
}
