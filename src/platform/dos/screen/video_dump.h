// The cells of the 80x25 screen as video memory holds them: character,
// then attribute, row by row, left to right; 4,000 bytes. The simulator
// writes the same dump on every target, so that screens can be compared
// byte for byte.
#pragma once

#include "platform/dos/files/new_file.h"
#include "platform/platform.h"

namespace qz::dos {

constexpr int dumpColumns = 80;
constexpr int dumpRows = 25;

// False unless all of it was written.
bool writeVideoDump(TextScreen& screen, NewFile& file);

}  // namespace qz::dos
