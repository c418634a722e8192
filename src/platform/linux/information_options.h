// --help and --version, as Linux users expect them: only as the one
// argument, before anything else is looked at. The DOS program has none;
// there the same words are firmware names like any other.
#pragma once

#include <string>

namespace qz::linux_host {

// The usage text and the version line on standard output.
const char* usageText();
std::string versionLine();

// Writes the text for `--help` or `--version` as the one argument to
// standard output and returns 0 (1 when it cannot be written); returns -1
// for every other command line, which goes on to the program.
int answerInformationOption(int argc, const char* const* argv);

}  // namespace qz::linux_host
