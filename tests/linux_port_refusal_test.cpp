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

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/information_options.h"
#include "platform/linux/linux_ports.h"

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
    const std::string& path() const { return path_; }

private:
    void remove() {
        if (path_.empty()) return;
        unlink((path_ + "/FW.QZF").c_str());
        unlink(program().c_str());
        rmdir(path_.c_str());
        path_.clear();
    }

    std::string path_;
};

// Runs qzload with the arguments in the folder, on a fresh 80x25 pty,
// as nobody when asked (and when there is a root to change from).
Outcome runQzload(const std::string& folder, const std::vector<std::string>& arguments, bool asNobody) {
    Outcome outcome;
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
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
    EXPECT_EQ(visible(run.terminal), visible(qz::linux_host::notRootMessage() + "\r\n"));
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
// spelling; any other use is a firmware name like every other.
TEST(PortRefusalOnThisHost, HelpAndVersionAsTheOneArgument) {
    ImageFolder folder;
    ASSERT_FALSE(folder.path().empty());
    auto onTerminal = [](std::string text) {
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.replace(at, 1, "\r\n");
        return text;
    };
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string terminal;  // empty: anything but the texts
    } cases[] = {
        {{"--help"}, 0, onTerminal(qz::linux_host::usageText())},
        {{"--version"}, 0, onTerminal(qz::linux_host::versionLine())},
        {{"--help", "fw"}, 1, ""},
        {{"--HELP"}, 4, ""},
    };
    for (const Case& c : cases) {
        Outcome run = runQzload(folder.path(), c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0] << ": " << visible(run.terminal);
        if (!c.terminal.empty()) EXPECT_EQ(visible(run.terminal), visible(c.terminal));
        else EXPECT_EQ(run.terminal.find("Usage: qzload"), std::string::npos) << visible(run.terminal);
    }
    EXPECT_EQ(qz::linux_host::versionLine(), "qzload " QZ_PROJECT_VERSION "\n");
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
    std::string expected = claims.any() ? qz::linux_host::driverHoldsMessage(claims)
                                        : qz::linux_host::kernelRefusesMessage(refusal);
    EXPECT_EQ(visible(run.terminal), visible(expected + "\r\n"));
}

}  // namespace
