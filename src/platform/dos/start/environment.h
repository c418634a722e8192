// The program's environment, which DOS hands over as a block of
// NAME=value strings at the segment that the PSP names, an empty string
// after the last.
#pragma once

#include <cstddef>

namespace qz::dos {

// Copies NAME's value into `value`; false when NAME is not there. A value
// that does not fit `room` bytes with its zero byte comes back empty.
bool environmentValue(const char* name, char* value, std::size_t room);

}  // namespace qz::dos
