// The far side of a serial console: bytes a program sent to its terminal,
// passed once more through a kernel terminal whose output processing turns
// each line feed into a carriage return and a line feed, as an emulator's
// standard input/output console or a serial program may do.
#pragma once

#include <string>

namespace qz::test {

// The bytes as they come out of a pseudo-terminal with OPOST and ONLCR on.
// Empty when no pseudo-terminal can be had (the caller's check fails).
std::string throughCarriageAddingConsole(const std::string& bytes);

}  // namespace qz::test
