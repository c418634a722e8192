#pragma once

#include "platform/platform.h"
#include "screen/console.h"

namespace qz {

namespace fileName {
constexpr int longestArgument = 8;
constexpr int bufferSize = 13;  // 8 characters, ".QZF" and the zero byte
}  // namespace fileName

// The file name the program opens for an argument of at most
// fileName::longestArgument characters: only a-z upper-cased, ".QZF"
// appended.
void buildFileName(const char* argument, char (&name)[fileName::bufferSize]);

// Checks the argument, builds the file name, opens the image, tests its
// length and has the target read it whole, writing its own messages to
// standard output. Returns 0 with the image open and the name in `name`, or
// the exit code of the failure.
int checkCommandLine(int argc, const char* const* argv, Console& console, Files& files,
                     char (&name)[fileName::bufferSize]);

}  // namespace qz
