#pragma once

#include "platform/platform.h"

namespace qz {

// The whole program: the command-line checks, then the update sequence.
// argv[0] is the program's name. Returns the process's exit code; closes
// the image if it is still open. `confirmed`, when given, is the drive
// the operator confirmed (confirmed_drive.h): any other stops the run with
// exit code 11 before anything is sent to it.
int runQzload(int argc, const char* const* argv, Platform& platform, const char* confirmed = nullptr);

}  // namespace qz
