#include "platform/linux/terminal/descriptor_write.h"

#include <cerrno>
#include <unistd.h>

namespace qz::linux_host {

bool writeAllTo(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

// No strlen: it is not on every list of what a handler may call.
bool writeAllTo(int fd, const char* text) {
    std::size_t count = 0;
    while (text[count] != '\0') ++count;
    return writeAllTo(fd, text, count);
}

}  // namespace qz::linux_host
