// qzinfo's command line, spelled the way each platform's users expect:
// `qzinfo [--confirm]` with --help and --version on Linux, `QZINFO [/C]`
// (or /CONFIRM, any case) with /? on DOS.
#pragma once

#include "platform/platform.h"

namespace qz {

enum class InfoDialect { linux, dos };

enum class InfoRequest { report, help, version, bad };

struct InfoOptions {
    InfoRequest request = InfoRequest::report;
    bool confirm = false;
    const char* stray = nullptr;  // the first argument that makes no sense
};

// argv[0] is the program's name.
InfoOptions parseInfoArguments(int argc, const char* const* argv, InfoDialect dialect);

// "qzinfo: stray argument: X" and the usage line, for a bad command line.
void writeInfoUsageError(StandardOutput& out, InfoDialect dialect, const char* stray);
void writeInfoHelp(StandardOutput& out, InfoDialect dialect);
void writeInfoVersion(StandardOutput& out);

}  // namespace qz
