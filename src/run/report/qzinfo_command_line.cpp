/*
 * Turns the command line into an InfoOptions and writes the usage, help and version texts in the
 * chosen dialect's words. The parser prints nothing and opens no file: a bad line comes back as a
 * request of its own, which runQzinfo answers with writeInfoUsageError and the usage exit code.
 * Both dialects share one parsing loop and differ in a table of texts and in how an argument is
 * matched. The results point into argv or into these constant tables, so argv must outlive the
 * options.
 */
#include "run/report/qzinfo_command_line.h"

#include "run/text/plain_text.h"
#include "run/text/version.h"

namespace qz {

namespace {

// Both tables fill these fields by position, and all are strings: two entries swapped would still
// compile. The last two are whole messages with their own program name and newline.
struct Dialect {
    const char* name;
    const char* usage;
    const char* help;
    const char* driveFileOption;
    const char* noFileName;
    const char* notConfirming;
};

// The help's lines are broken by hand, since runQzinfo writes it straight to the output and not
// through WrappedOutput. Its exit codes repeat infoExit and must change with it.
constexpr Dialect linuxDialect = {
    "qzinfo",
    "Usage: qzinfo [--confirm [--drive-file FILE]] [--record FILE]\n",
    "Shows what answers at the four IDE positions and which drive qzload would\n"
    "take, and changes nothing on the drives.\n"
    "  --confirm      then ask: Enter flashes the drive named (exit 0), Esc stops\n"
    "                 (exit 10); when several packet devices answer, its number\n"
    "                 in the report and Enter as well (anything else: exit 11)\n"
    "  --drive-file FILE  with --confirm: write the drive confirmed into FILE, a\n"
    "                 new file, for qzload --confirmed (exit 12 when it cannot)\n"
    "  --record FILE  record the run into FILE, a new file: exit 7 when it\n"
    "                 cannot be created; see qzrecord(5)\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "Exit codes: 0 qzload would find a drive, 1 it would not (nothing answers, or\n"
    "the drive it takes does not identify itself), 2 a bad command line, 5 no\n"
    "access to the IDE ports, 7 the recording cannot be created, 10 Esc at the\n"
    "question, 11 the drive not named, 12 the drive file cannot be written.\n",
    "--drive-file",
    "qzinfo: --drive-file wants the name of a new file, once\n",
    "qzinfo: --drive-file goes with --confirm\n",
};

constexpr Dialect dosDialect = {
    "QZINFO",
    "USAGE : QZINFO [/C [/D FILE]] [/R FILE]\n",
    "Shows what answers at the four IDE positions and which drive QZLOAD would\n"
    "take, and changes nothing on the drives.\n"
    "  /C       then ask: Enter flashes the drive named (ERRORLEVEL 0), Esc stops\n"
    "           (ERRORLEVEL 10); when several packet devices answer, its number\n"
    "           in the report and Enter as well (anything else: ERRORLEVEL 11)\n"
    "  /D FILE  with /C: write SET QZDRIVE= with the drive confirmed into FILE,\n"
    "           a batch file for QZLOAD (ERRORLEVEL 12 when it cannot)\n"
    "  /R FILE  record the run into FILE, a new file (ERRORLEVEL 7 when it\n"
    "           cannot be created); see qzrecord(5)\n"
    "ERRORLEVEL: 0 QZLOAD would find a drive, 1 it would not, 2 a bad command\n"
    "line, 7 the recording cannot be created, 10 Esc at the question, 11 the\n"
    "drive not named, 12 the drive file cannot be written.\n",
    "/D",
    "QZINFO: /D wants the name of a new file, once\n",
    "QZINFO: /D goes with /C\n",
};

const Dialect& dialectOf(InfoDialect dialect) { return dialect == InfoDialect::dos ? dosDialect : linuxDialect; }

char upperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The loop also ends where b does, because its '\0' differs from any character left in a. Both
// must have ended to match: "/C" against "/CONFIRM" stops at 'O' and is false.
bool sameIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && upperCase(*a) == upperCase(*b)) ++a, ++b;
    return *a == '\0' && *b == '\0';
}

// One argument's meaning; false when it has none.
bool takeArgument(const char* argument, InfoDialect dialect, InfoOptions& options) {
    if (dialect == InfoDialect::dos) {
        if (sameIgnoringCase(argument, "/C") || sameIgnoringCase(argument, "/CONFIRM")) options.confirm = true;
        else if (sameText(argument, "/?")) options.request = InfoRequest::help;
        else return false;
        return true;
    }
    // Exact case here, unlike DOS. Of --help and --version the later one wins.
    if (sameText(argument, "--confirm")) options.confirm = true;
    else if (sameText(argument, "--help")) options.request = InfoRequest::help;
    else if (sameText(argument, "--version")) options.request = InfoRequest::version;
    else return false;
    return true;
}

std::size_t length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

}  // namespace

namespace {

bool isDriveFileOption(const char* argument, InfoDialect dialect) {
    const char* option = dialectOf(dialect).driveFileOption;
    return dialect == InfoDialect::dos ? sameIgnoringCase(argument, option) : sameText(argument, option);
}

// A null `problem` means that `stray` is to be named in the message; otherwise the problem's text
// stands alone.
InfoOptions bad(InfoOptions options, const char* stray, const char* problem) {
    options.request = InfoRequest::bad;
    options.stray = stray;
    options.problem = problem;
    return options;
}

}  // namespace

// The first bad argument ends the parsing and overrides a help request before it: `--help x` is
// bad.
InfoOptions parseInfoArguments(int argc, const char* const* argv, InfoDialect dialect) {
    InfoOptions options;
    const Dialect& d = dialectOf(dialect);
    for (int i = 1; i < argc; ++i) {
        // A null entry is treated as an empty argument, which matches no option and so is reported
        // as stray.
        const char* argument = argv[i] != nullptr ? argv[i] : "";
        if (takeArgument(argument, dialect, options)) continue;
        if (!isDriveFileOption(argument, dialect)) return bad(options, argument, nullptr);
        // A second one would leave one of the two files empty.
        if (options.driveFile != nullptr || i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0')
            return bad(options, argument, d.noFileName);
        // Stepping over the name keeps it from being read as an option: in `/D /C` the file is
        // "/C", and confirm stays unset.
        options.driveFile = argv[++i];
    }
    // Checked after the loop so that the two options may come in either order. A request for help
    // or the version goes through without --confirm.
    if (options.driveFile != nullptr && !options.confirm && options.request == InfoRequest::report)
        return bad(options, nullptr, d.notConfirming);
    return options;
}

void writeInfoUsageError(StandardOutput& out, InfoDialect dialect, const InfoOptions& options) {
    const Dialect& d = dialectOf(dialect);
    if (options.problem != nullptr) {
        putText(out, options.problem);
    } else {
        putText(out, d.name);
        putText(out, ": stray argument: ");
        // `stray` is not null here: parseInfoArguments leaves `problem` null only when it passes
        // the argument itself.
        putField(out, options.stray, length(options.stray));
        putText(out, "\n");
    }
    putText(out, d.usage);
}

void writeInfoHelp(StandardOutput& out, InfoDialect dialect) {
    putText(out, dialectOf(dialect).usage);
    putText(out, dialectOf(dialect).help);
}

const char* infoProgramName(InfoDialect dialect) { return dialectOf(dialect).name; }

void writeInfoVersion(StandardOutput& out) {
    putText(out, "qzinfo ");
    putText(out, programVersion);
    putText(out, "\n");
}

}  // namespace qz
