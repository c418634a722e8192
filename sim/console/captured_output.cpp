/*
 * Appends written bytes to one of two buffers, chosen by isConsole().
 */
#include "sim/console/captured_output.h"

namespace qz::sim {

void CapturedOutput::write(const char* bytes, std::size_t count) {
    (isConsole() ? strayBytes_ : bytes_).append(bytes, count);
}

}  // namespace qz::sim
