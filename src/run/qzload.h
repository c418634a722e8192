#pragma once

#include "platform/platform.h"

namespace qz {

// The whole program: the command-line checks, then the update sequence.
// argv[0] is the program's name. Returns the process's exit code; closes
// the image if it is still open.
int runQzload(int argc, const char* const* argv, Platform& platform);

}  // namespace qz
