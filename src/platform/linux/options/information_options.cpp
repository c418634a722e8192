/*
 * Answers --help and --version, and turns away other words that begin with a dash, before the
 * program proper starts. Both deciding functions return -1 for a command line they leave alone,
 * and otherwise an exit code for the caller to return. Help goes to standard output, refusals go
 * through the console rows.
 */
#include "platform/linux/options/information_options.h"

#include <cstdio>
#include <cstring>

#include "platform/linux/terminal/console_rows.h"
#include "run/text/version.h"

namespace qz::linux_host {

const char* usageText() {
    // The exit codes are written out by hand here: a change to unknownOptionExitCode has to be
    // repeated in this text.
    return "Usage: qzload [--record FILE] [--confirmed DRIVE] NAME\n"
           "Flashes the firmware image NAME.QZF into the QZ ATAPI CD-ROM drive on the\n"
           "IDE ports. NAME has at most 8 characters; all of it is upper-cased and\n"
           ".QZF is appended: qzload fw reads FW.QZF in the current directory (and\n"
           "qzload sub/fw would read SUB/FW.QZF). The image must be 61,440 bytes.\n"
           "A NAME that begins with '-' is given as ./NAME. Run as root, in a terminal of\n"
           "at least 80x25 that moves the cursor and shows UTF-8; see qzload(1).\n"
           "\n"
           "  --record FILE  record the run into FILE, which must not exist yet:\n"
           "                 every port access, pause and key, for qzsim --replay\n"
           "  --confirmed DRIVE  flash only DRIVE, as qzinfo --drive-file wrote it:\n"
           "                 another drive found stops the run, nothing sent (exit 11)\n"
           "  --help         show this text and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Exit codes: 0 updated; 1 Error1, Error2, a wrong length or more than one\n"
           "argument; 2 no argument or an unknown option; 3 NAME too long; 4 the image\n"
           "cannot be opened; 5 no access to the IDE ports; 6 Error4; 7 the recording\n"
           "cannot be created; 8 Error3 or Esc; 9 a terminal the screen cannot use;\n"
           "11 not the confirmed drive; 128+N signal N.\n"
           "See qzload(1).\n";
}

std::string versionLine() { return std::string("qzload ") + programVersion + "\n"; }

int answerInformationOption(int argc, const char* const* argv) {
    if (argc != 2) return -1;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0) text = usageText();
    if (std::strcmp(argv[1], "--version") == 0) text = versionLine();
    if (text.empty()) return -1;
    // fputs may only fill the stream's buffer, so a full disk can show first at the flush; both
    // must succeed for exit code 0.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

const char* firstUnknownOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // Only the first character counts, so a lone "-" is taken for an option as well.
        if (word == nullptr || word[0] != '-') continue;
        // With more words beside it, --help is not refused either: `qzload --help fw` gets -1 from
        // both functions and goes on to the program.
        if (std::strcmp(word, "--help") != 0 && std::strcmp(word, "--version") != 0) return word;
    }
    return nullptr;
}

std::string unknownOptionText(const char* option) {
    return std::string("qzload: unknown option '") + option + "'\n" +
           "Usage: qzload [--record FILE] [--confirmed DRIVE] NAME, or qzload --help,\n"
           "or qzload --version\n"
           "A NAME that begins with '-' is given as ./NAME. See qzload --help.\n";
}

int refuseUnknownOption(int argc, const char* const* argv) {
    const char* option = firstUnknownOption(argc, argv);
    if (option == nullptr) return -1;
    tellInConsoleRows(unknownOptionText(option));
    return unknownOptionExitCode;
}

}  // namespace qz::linux_host
