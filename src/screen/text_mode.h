// Standard output in DOS text mode: each line feed leaves as CR LF, on the
// console as in a redirected file.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qz {

void writeTextMode(StandardOutput& output, const char* bytes, std::size_t count);

}  // namespace qz
