// Writing every byte to a file descriptor, with write() alone, so that a
// signal handler may use it too.
#pragma once

#include <cstddef>

namespace qz::linux_host {

// Retries after interruptions and partial writes. False when the
// descriptor stops taking bytes (a full disk, a closed pipe).
bool writeAllTo(int fd, const char* bytes, std::size_t count);

// The same for a zero-ended text.
bool writeAllTo(int fd, const char* text);

}  // namespace qz::linux_host
