// Every seed and every kept regression input of the fuzz targets, replayed
// through the same harnesses in the ordinary build (and so under the
// sanitizer build too), without libFuzzer. The whole-run seeds also show
// that each reaches the end it was written for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#define QZ_FUZZ_REPLAY
#include "fuzz/command_line_fuzz.cpp"
#include "fuzz/console_fuzz.cpp"
#include "fuzz/whole_run_fuzz.cpp"
#include "fuzz/recording_fuzz.cpp"

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// The corpus is found from the fixtures directory the build passes in, not from the working
// directory, so the tests can be started anywhere. The ".." parts stay in the path and are
// resolved on each access.
const fs::path fuzzDir = fs::path(QZ_FIXTURES_DIR) / ".." / ".." / "fuzz";

// A directory that is missing is skipped, so a target may have a corpus and no regressions yet. If
// both are missing the list is empty, and the caller must check for that, or its loop would pass
// without running anything.
std::vector<fs::path> inputsOf(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fuzzDir / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    // directory_iterator gives entries in no set order; sorting makes failures come in the same
    // order on every machine.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// A file that cannot be opened gives an empty vector, just like an empty file. WholeRunSeeds
// therefore asserts that the bytes are not empty, which catches a seed that was renamed or
// removed.
std::vector<std::uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Harness = std::string (*)(const std::uint8_t*, std::size_t);

// Harness takes two arguments, while wholeRunCase has a third for the exit code, so this wrapper
// makes it fit the table.
std::string wholeRun(const std::uint8_t* data, std::size_t size) { return fuzz::wholeRunCase(data, size, nullptr); }

struct FuzzTarget {
    const char* name;
    Harness harness;
};

// GoogleTest prints the parameter with this; without it a failure would show the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const FuzzTarget& t) { return out << t.name; }

class FuzzInputs : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzInputs, KeepTheirChecks) {
    const FuzzTarget& target = GetParam();
    const std::vector<fs::path> inputs = inputsOf(target.name);
    ASSERT_FALSE(inputs.empty()) << "no seed corpus for " << target.name;
    for (const fs::path& input : inputs) {
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        // A harness returns an empty string when its checks hold, otherwise the text of what
        // failed. EXPECT, not ASSERT, lets the remaining inputs run after a failure.
        EXPECT_EQ(target.harness(bytes.data(), bytes.size()), "") << input.filename();
    }
}

// Each name serves twice: as the directory under corpus and regressions, and as the test's suffix,
// where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hardening, FuzzInputs,
                         ::testing::Values(FuzzTarget{"command_line", fuzz::commandLineCase},
                                           FuzzTarget{"console", fuzz::consoleCase},
                                           FuzzTarget{"whole_run", wholeRun},
                                           FuzzTarget{"recording", fuzz::recordingCase}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeRunSeeds, ReachTheEndTheyWereWrittenFor) {
    const std::map<std::string, int> ends = {
        {"user_success", 0},   {"user_success_primary_slave", 0}, {"boot_success", 0},
        {"progress_then_done", 0}, {"control_bytes_in_model", 0},  {"chksum_error", 8},
        {"esc_while_waiting", 8},  {"image_read_fails", 8},        {"verify_fails", 6},
        {"no_drive", 1},           {"user_success_small_screen", 0}, {"user_success_large_screen", 0}};
    for (const auto& [name, code] : ends) {
        const std::vector<std::uint8_t> bytes = bytesOf(fuzzDir / "corpus" / "whole_run" / name);
        ASSERT_FALSE(bytes.empty()) << name;
        // No seed expects -1, so a harness that returns without setting the exit code fails the
        // comparison below.
        int exit = -1;
        EXPECT_EQ(fuzz::wholeRunCase(bytes.data(), bytes.size(), &exit), "") << name;
        EXPECT_EQ(exit, code) << name;
    }
}

}  // namespace
}  // namespace qz::test
