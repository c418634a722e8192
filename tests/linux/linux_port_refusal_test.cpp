// The Linux qzload refused the IDE ports on this very host: it runs on a
// pseudo-terminal as its controlling terminal, and the terminal must show
// the one refusal line and nothing of the screen. The command line and the
// file are checked first, for every user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/io.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/terminal/console_rows.h"
#include "platform/linux/options/information_options.h"
#include "platform/linux/ports/linux_ports.h"

namespace {

constexpr uid_t nobody = 65534;

struct Outcome {
    int exitCode = -1;
    std::string terminal;
};

// A folder every user can read, holding a 61,440-byte FW.QZF and a copy of
// qzload: the build tree may lie where another user cannot reach it.
class ImageFolder {
public:
    ImageFolder() {
        char pattern[] = "/tmp/qz_refusal_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        path_ = pattern;
        chmod(path_.c_str(), 0755);
        std::ofstream image(path_ + "/FW.QZF", std::ios::binary);
        image << std::string(61440, '\x5A');
        std::ifstream built(QZ_BUILD_DIR "/src/platform/linux/qzload", std::ios::binary);
        std::ofstream copy(program(), std::ios::binary);
        copy << built.rdbuf();
        const bool copied = copy.tellp() > 0;
        copy.close();
        chmod(program().c_str(), 0755);
        if (!copied) {
            ADD_FAILURE() << "no qzload built at " << QZ_BUILD_DIR "/src/platform/linux/qzload";
            remove();
        }
    }
    ~ImageFolder() { remove(); }
    std::string program() const { return path_ + "/qzload"; }
    // Another file (a directory when `bytes` is negative), removed with the folder.
    void add(const std::string& name, int bytes, mode_t mode = 0644) {
        const std::string path = path_ + "/" + name;
        if (bytes < 0) {
            mkdir(path.c_str(), 0755);
        } else {
            std::ofstream file(path, std::ios::binary);
            file << std::string(static_cast<std::size_t>(bytes), '\x5A');
        }
        chmod(path.c_str(), mode);
        added_.push_back(path);
    }
    const std::string& path() const { return path_; }
    // A name in the folder for the caller to make, removed with the folder.
    std::string made(const std::string& name) {
        added_.push_back(path_ + "/" + name);
        return added_.back();
    }

private:
    void remove() {
        if (path_.empty()) return;
        for (const std::string& path : added_)
            if (unlink(path.c_str()) != 0) rmdir(path.c_str());
        unlink((path_ + "/FW.QZF").c_str());
        unlink(program().c_str());
        rmdir(path_.c_str());
        path_.clear();
    }

    std::string path_;
    std::vector<std::string> added_;
};

// The terminal qzload is run on: its size, TERM and the locale (null
// leaves the variable unset).
struct TerminalSetting {
    int columns = 80;
    int rows = 25;
    const char* term = "xterm";
    const char* locale = "C.UTF-8";
};

// Runs qzload with the arguments in the folder, on a fresh pty (80x25
// unless told), as nobody when asked (and when there is a root to change
// from).
Outcome runQzload(const std::string& folder, const std::vector<std::string>& arguments, bool asNobody,
                  const TerminalSetting& setting = {}) {
    Outcome outcome;
    winsize size = {};
    size.ws_col = static_cast<unsigned short>(setting.columns);
    size.ws_row = static_cast<unsigned short>(setting.rows);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
        if (setting.term != nullptr) setenv("TERM", setting.term, 1);
        else unsetenv("TERM");
        if (setting.locale != nullptr) setenv("LC_ALL", setting.locale, 1);
        else unsetenv("LC_ALL");
        if (asNobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(120);
        }
        if (chdir(folder.c_str()) != 0) _exit(121);
        std::vector<char*> argv{const_cast<char*>("qzload")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv((folder + "/qzload").c_str(), argv.data());
        _exit(122);
    }
    if (pid < 0) return outcome;
    char buffer[4096];
    for (;;) {
        pollfd watch{master, POLLIN, 0};
        if (poll(&watch, 1, 10000) <= 0) break;
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // the child closed its side (EIO)
        outcome.terminal.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

// Text as it reaches the terminal: each line feed with its carriage return.
std::string onTerminal(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\r\n");
    return text;
}

std::string visible(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r') text += "\\r";
        else if (c == '\n') text += "\\n";
        else if (c == 0x1B) text += "\\e";
        else text += static_cast<char>(c);
    }
    return text;
}

TEST(PortRefusalOnThisHost, AUserWhoIsNotRootIsToldInOneLineAndGetsNoScreen) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    Outcome run = runQzload(folder.path(), {"fw"}, true);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(visible(run.terminal), visible(qz::linux_host::notRootMessage("qzload") + "\r\n"));
}

// The arguments and the file are judged before the ports are asked for.
TEST(PortRefusalOnThisHost, CommandLineAndFileChecksComeFirstForAUser) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {{{}, 2}, {{"fw", "more"}, 1}, {{"longerthan8"}, 3}, {{"missing"}, 4}};
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << visible(run.terminal);
        EXPECT_EQ(run.terminal.find("qzload: "), std::string::npos) << visible(run.terminal);
    }
}

// --help and --version answer only as the one argument, in exactly that
// spelling; any other word that begins with '-' is an unknown option.
TEST(PortRefusalOnThisHost, HelpAndVersionAsTheOneArgument) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string terminal;  // empty: anything but the texts
    } cases[] = {
        {{"--help"}, 0, onTerminal(qz::linux_host::usageText())},
        {{"--version"}, 0, onTerminal(qz::linux_host::versionLine())},
        {{"--help", "fw"}, 1, ""},
        {{"--HELP"}, 2, onTerminal(qz::linux_host::unknownOptionText("--HELP"))},
    };
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << ": " << visible(run.terminal);
        if (!c.terminal.empty()) EXPECT_EQ(visible(run.terminal), visible(c.terminal));
        else EXPECT_EQ(run.terminal.find("Usage: qzload"), std::string::npos) << visible(run.terminal);
    }
    EXPECT_EQ(qz::linux_host::versionLine(), "qzload " QZ_PROJECT_VERSION "\n");
}

// A word that begins with '-' is an option, and one qzload does not know
// ends the run with the usage before any file is looked at. A file whose
// name begins with '-' is still reached as ./-NAME.
TEST(PortRefusalOnThisHost, UnknownOptionsStopBeforeAnyFile) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        std::vector<std::string> arguments;
        const char* option;
    } cases[] = {
        {{"-h"}, "-h"}, {{"--bogus"}, "--bogus"}, {{"-"}, "-"}, {{"--"}, "--"},
        {{"fw", "-x"}, "-x"},            // not "too many parameters"
        {{"missing", "--x"}, "--x"},     // not "MISSING.QZF File Open Error !"
        {{"--help", "--vers"}, "--vers"},
    };
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), c.arguments, true);
        EXPECT_EQ(run.exitCode, 2) << c.option << ": " << visible(run.terminal);
        EXPECT_EQ(visible(run.terminal), visible(onTerminal(qz::linux_host::unknownOptionText(c.option))));
    }
    folder.add("-X.QZF", 61440);
    Outcome dashed = runQzload(folder.path(), {"./-x"}, true);
    EXPECT_EQ(dashed.exitCode, 5) << "./-X.QZF opened and its length taken, then the ports refused: "
                                  << visible(dashed.terminal);
}

// After the program's own message, one line on standard error when the
// file meant can be told.
TEST(PortRefusalOnThisHost, AFileThatDoesNotOpenGetsAHint) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    folder.add("low.qzf", 61440);
    folder.add("DIR.QZF", -1);
    folder.add("LOCKED.QZF", 61440, 0);
    // None of these is opened, and the FIFO has no writer: an open that
    // waited would leave the run hanging.
    ASSERT_EQ(mkfifo(folder.made("FIFO.QZF").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", folder.made("ZERO.QZF").c_str()), 0);
    ASSERT_EQ(symlink("DIR.QZF", folder.made("TODIR.QZF").c_str()), 0);
    ASSERT_EQ(symlink("GONE.QZF", folder.made("DANGLING.QZF").c_str()), 0);
    const std::string notOpened = ", not a regular file: it was not opened\n";
    struct Case {
        const char* argument;
        const char* opened;
        std::string hint;  // "": no line of qzload's own
    } cases[] = {
        {"fifo", "FIFO.QZF", "qzload: FIFO.QZF is a FIFO" + notOpened},
        {"zero", "ZERO.QZF", "qzload: ZERO.QZF is a link to a device (/dev/zero)" + notOpened},
        {"todir", "TODIR.QZF", "qzload: TODIR.QZF is a link to a directory (" + folder.path() + "/DIR.QZF)" + notOpened},
        {"dangling", "DANGLING.QZF", "qzload: DANGLING.QZF is a link that cannot be followed: No such file or directory\n"},
        {"fw.qzf", "FW.QZF.QZF", "qzload: the name is given without .QZF: 'qzload fw' reads FW.QZF\n"},
        {"FW.Qzf", "FW.QZF.QZF", "qzload: the name is given without .QZF: 'qzload FW' reads FW.QZF\n"},
        {"low", "LOW.QZF", "qzload: the name is upper-cased: LOW.QZF; low.qzf differs only in case\n"},
        {"./Low", "./LOW.QZF", "qzload: the name is upper-cased: ./LOW.QZF; ./low.qzf differs only in case\n"},
        {"dir", "DIR.QZF", "qzload: DIR.QZF is a directory" + notOpened},
        {"locked", "LOCKED.QZF", "qzload: LOCKED.QZF is there but cannot be read: Permission denied\n"},
        {"missing", "MISSING.QZF", ""},
    };
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), {c.argument}, true);
        EXPECT_EQ(run.exitCode, 4) << c.argument;
        const std::string message = std::string(c.opened) + " File Open Error !";
        const std::size_t said = run.terminal.find(message);
        ASSERT_NE(said, std::string::npos) << c.argument << ": " << visible(run.terminal);
        const std::size_t own = run.terminal.find("qzload: ");
        if (c.hint.empty()) {
            EXPECT_EQ(own, std::string::npos) << c.argument << ": " << visible(run.terminal);
            continue;
        }
        EXPECT_GT(own, said) << c.argument << ": the hint follows the message";
        if (own != std::string::npos) {
            EXPECT_EQ(visible(run.terminal.substr(own)), visible(onTerminal(qz::linux_host::inConsoleRows(c.hint))))
                << c.argument;
        }
    }
}

// A terminal the screen cannot use is refused after the command line and
// the file, before the ports; a run without a terminal is not judged.
TEST(PortRefusalOnThisHost, ATerminalTheScreenCannotUseIsRefused) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        const char* what;
        TerminalSetting setting;
        int exitCode;
        const char* says;  // in the terminal's text
    } cases[] = {
        {"60x20", {60, 20}, 9, "qzload: the terminal is 60x20; the screen needs at least\r\n  80x25\r\n"},
        {"40x12", {40, 12}, 9, "qzload: make the terminal larger, then\r\n  start again\r\n"},
        {"79 columns", {79, 40}, 9, "the terminal is 79x40"},
        {"24 rows", {132, 24}, 9, "the terminal is 132x24"},
        {"TERM=dumb", {80, 25, "dumb"}, 9, "the terminal cannot move the cursor (TERM=dumb)"},
        {"no TERM", {80, 25, nullptr}, 9, "TERM is not set"},
        {"a Latin-1 locale", {80, 25, "xterm", "de_DE.ISO-8859-1"}, 9,
         "the locale's character set ISO-8859-1 cannot show the screen"},
        {"a KOI8-R locale", {80, 25, "xterm", "ru_RU.KOI8-R"}, 9,
         "the locale's character set KOI8-R cannot show the screen"},
        {"a code page 866 locale", {80, 25, "linux", "ru_RU.CP866"}, 5, "qzload: "},  // drawn in its bytes
        {"the C locale", {80, 25, "linux", "C"}, 5, "qzload: "},
        {"no locale", {80, 25, "xterm", nullptr}, 5, "qzload: "},
        {"100x40", {100, 40}, 5, "qzload: "},
    };
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), {"fw"}, true, c.setting);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << visible(run.terminal);
        EXPECT_NE(run.terminal.find(c.says), std::string::npos) << c.what << ": " << visible(run.terminal);
        EXPECT_EQ(run.terminal.find("\x1b["), std::string::npos) << c.what << ": no screen";
        // Rows the terminal need not wrap itself, one column short of its
        // width as on an 80-column console.
        for (std::size_t from = 0, end; (end = run.terminal.find("\r\n", from)) != std::string::npos; from = end + 2)
            EXPECT_LT(end - from, static_cast<std::size_t>(std::min(c.setting.columns, 80)))
                << c.what << ": " << visible(run.terminal.substr(from, end - from));
    }
    // The command line and the file come first.
    Outcome missing = runQzload(folder.path(), {"missing"}, true, {60, 20});
    EXPECT_EQ(missing.exitCode, 4) << visible(missing.terminal);
}

// Only where the kernel is known to refuse: on a machine that grants port
// access, a root qzload would go on to reset the real IDE devices.
TEST(PortRefusalOnThisHost, RootIsToldWhyTheKernelRefuses) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    if (ioperm(0x1F0, 8, 1) == 0) {
        ioperm(0x1F0, 8, 0);
        GTEST_SKIP() << "this kernel grants port access: qzload would reach real hardware";
    }
    const int refusal = errno;
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    Outcome run = runQzload(folder.path(), {"fw"}, false);
    EXPECT_EQ(run.exitCode, 5);
    // A driver on the channel is reported before the kernel is asked.
    std::string ioports;
    qz::linux_host::KernelPortSystem system;
    ASSERT_TRUE(system.readIoports(ioports));
    qz::linux_host::IdePortClaims claims = qz::linux_host::findDriversOnIdePorts(ioports);
    std::string expected = claims.any() ? qz::linux_host::driverHoldsMessage("qzload", claims)
                                        : qz::linux_host::kernelRefusesMessage("qzload", refusal);
    // The one line, in rows that fit the console.
    EXPECT_EQ(visible(run.terminal), visible(onTerminal(qz::linux_host::inConsoleRows(expected + "\n"))));
}

}  // namespace
