#include "platform/linux/terminal/linux_output.h"

#include <unistd.h>

#include "platform/linux/terminal/descriptor_write.h"
#include "platform/linux/terminal/terminal_screen.h"

namespace qz::linux_host {

LinuxOutput::LinuxOutput(const Terminal& terminal, const TerminalScreen* screen)
    : screen_(screen), toTerminal_(terminal.isSameDevice(STDOUT_FILENO)) {}

bool LinuxOutput::isConsole() {
    return toTerminal_ && screen_ != nullptr && screen_->active();
}

// A full disk or a closed pipe loses the text; the run goes on regardless,
// as it would on a machine whose output went nowhere.
void LinuxOutput::write(const char* bytes, std::size_t count) { writeAllTo(STDOUT_FILENO, bytes, count); }

void DescriptorOutput::write(const char* bytes, std::size_t count) { writeAllTo(fd_, bytes, count); }

}  // namespace qz::linux_host
