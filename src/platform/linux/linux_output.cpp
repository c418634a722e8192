#include "platform/linux/linux_output.h"

#include <cerrno>
#include <unistd.h>

#include "platform/linux/terminal_screen.h"

namespace qz::linux_host {

LinuxOutput::LinuxOutput(const Terminal& terminal, const TerminalScreen* screen)
    : screen_(screen), toTerminal_(terminal.isSameDevice(STDOUT_FILENO)) {}

bool LinuxOutput::isConsole() {
    return toTerminal_ && screen_ != nullptr && screen_->active();
}

namespace {

// A full disk or a closed pipe loses the text; the run goes on regardless,
// as it would on a machine whose output went nowhere.
void writeDescriptor(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

}  // namespace

void LinuxOutput::write(const char* bytes, std::size_t count) { writeDescriptor(STDOUT_FILENO, bytes, count); }

void DescriptorOutput::write(const char* bytes, std::size_t count) { writeDescriptor(fd_, bytes, count); }

}  // namespace qz::linux_host
