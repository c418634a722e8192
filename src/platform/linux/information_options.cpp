/*
 * Answers a lone --help or --version on standard output and tells the caller by the return value
 * whether to go on: -1 when the command line is neither of these, otherwise 0 or 1 for how the
 * write went.
 */
#include "platform/linux/information_options.h"

#include <cstdio>
#include <cstring>

#include "run/version.h"

namespace qz::linux_host {

const char* usageText() {
    return "Usage: qzload [--record FILE] NAME\n"
           "Flashes the firmware image NAME.QZF into the QZ ATAPI CD-ROM drive on the\n"
           "IDE ports. NAME has at most 8 characters; all of it is upper-cased and\n"
           ".QZF is appended: qzload fw reads FW.QZF in the current directory (and\n"
           "qzload sub/fw would read SUB/FW.QZF). The image must be 61,440 bytes.\n"
           "Run as root.\n"
           "\n"
           "  --record FILE  record the run into FILE, which must not exist yet:\n"
           "             every port access, pause and key, for qzsim --replay\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Exit codes: 0 updated; 1 Error1, Error2, a wrong length or more than one\n"
           "argument; 2 no argument; 3 NAME too long; 4 the image cannot be opened;\n"
           "5 no access to the IDE ports; 6 Error4; 7 the recording cannot be created;\n"
           "8 Error3 or Esc; 128+N signal N.\n"
           "See qzload(1).\n";
}

std::string versionLine() { return std::string("qzload ") + programVersion + "\n"; }

int answerInformationOption(int argc, const char* const* argv) {
    // argc counts the program's name: qzload --help has 2 and is answered, qzload --help fw has 3
    // and returns -1.
    if (argc != 2) return -1;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0) text = usageText();
    if (std::strcmp(argv[1], "--version") == 0) text = versionLine();
    if (text.empty()) return -1;
    // fputs may only fill the stream's buffer, so the flush is needed to bring out a failed write,
    // such as one to a full disk, while it can still become the result 1.
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

}  // namespace qz::linux_host
