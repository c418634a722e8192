// --help and --version, as Linux users expect them: only as the one
// argument, before anything else is looked at; and any other word that
// begins with '-' refused as an option qzload does not know, before any
// file is opened. The DOS program has none of this; there the same words
// are firmware names like any other.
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

// The exit code of a command line with an option qzload does not know.
inline constexpr int unknownOptionExitCode = 2;

// The first argument that begins with '-' and is neither --help nor
// --version; null when there is none. A file whose name begins with '-'
// is reached as ./-NAME, which begins with '.'.
const char* firstUnknownOption(int argc, const char* const* argv);

// The lines for an unknown option: what it was and how qzload is used.
std::string unknownOptionText(const char* option);

// Writes them to standard error, in rows that fit the console, and returns
// unknownOptionExitCode when the command line has an unknown option; -1
// otherwise.
int refuseUnknownOption(int argc, const char* const* argv);

}  // namespace qz::linux_host
