// qzinfo's command line, spelled the way each platform's users expect:
// `qzinfo [--confirm [--drive-file FILE]]` with --help and --version on
// Linux, `QZINFO [/C [/D FILE]]` (or /CONFIRM, any case) with /? on DOS.
#pragma once

#include "platform/platform.h"

namespace qz {

enum class InfoDialect { linux, dos };

enum class InfoRequest { report, help, version, bad };

struct InfoOptions {
    InfoRequest request = InfoRequest::report;
    bool confirm = false;
    const char* driveFile = nullptr;  // where the confirmed drive is written for the flasher
    const char* stray = nullptr;  // the first argument that makes no sense
    const char* problem = nullptr;  // or what is wrong with the option that makes none
};

// argv[0] is the program's name.
InfoOptions parseInfoArguments(int argc, const char* const* argv, InfoDialect dialect);

// "qzinfo: stray argument: X" (or the option's problem) and the usage
// line, for a bad command line.
void writeInfoUsageError(StandardOutput& out, InfoDialect dialect, const InfoOptions& options);
void writeInfoHelp(StandardOutput& out, InfoDialect dialect);
// "qzinfo" or "QZINFO", as the program signs its lines.
const char* infoProgramName(InfoDialect dialect);
void writeInfoVersion(StandardOutput& out);

}  // namespace qz
