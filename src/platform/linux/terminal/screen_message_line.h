// The line that tells how a run of the flasher ended, as its screen shows
// it: for the operator's closing words and for the end of a recording.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qz {

// The text in the message box, or, before the program's screen is drawn (a
// command-line error), the first line written on the console. Without
// blanks or box borders at either end, runs of blanks inside made one,
// in UTF-8; empty on a blank screen.
std::string screenMessageLine(TextScreen& screen);

// A row of glyphs (UTF-8) as that line gives it: without blanks or box
// borders at either end, runs of blanks inside made one.
std::string trimmedScreenRow(const std::string& row);

}  // namespace qz
