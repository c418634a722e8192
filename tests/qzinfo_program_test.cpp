// The built Linux qzinfo, for the command lines that end before any port
// is asked for: they must work for every user on every kernel, and write
// where a script expects them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qz::test {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard input from /dev/null and no controlling terminal (setsid), so
// that nothing can wait for a key.
Outcome runQzinfo(const std::string& arguments) {
    const fs::path dir = fs::temp_directory_path() / ("qzinfo-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = "setsid " QZ_BUILD_DIR "/src/platform/linux/qzinfo " + arguments + " </dev/null >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
    const int status = std::system(command.c_str());
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = readFile(dir / "out");
    o.err = readFile(dir / "err");
    fs::remove_all(dir);
    return o;
}

TEST(QzinfoProgram, CommandLinesThatEndBeforeThePorts) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* out;  // how standard output begins
        const char* err;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: qzinfo [--confirm]\nShows what answers", ""},
        {"--version", 0, "qzinfo 1.0.0\n", ""},
        {"--confirm --bogus", 2, "", "qzinfo: stray argument: \"--bogus\"\nUsage: qzinfo [--confirm]\n"},
        {"/C", 2, "", "qzinfo: stray argument: \"/C\"\nUsage: qzinfo [--confirm]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = runQzinfo(c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.out.substr(0, std::string(c.out).size()), c.out);
        if (c.out[0] == '\0') EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
    }
}

}  // namespace
}  // namespace qz::test
