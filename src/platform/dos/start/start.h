// The C++ side of the start-up: each DOS program defines these two, and
// the start-up code hands its main function the argument list made from
// the command tail.
#pragma once

namespace qz::dos {

// argv[0] of the program; DOS hands over no name in the command tail.
extern const char programName[];

// Returns the process's exit code (its low byte reaches DOS).
int programMain(int argc, const char* const* argv);

}  // namespace qz::dos
