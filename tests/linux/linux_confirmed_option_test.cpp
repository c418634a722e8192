// qzload's --confirmed DRIVE on Linux: taken out of the words wherever it
// stands, its value handed on as it is (the program judges it), and a
// command line that gives it twice or without a value refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/options/confirmed_option.h"

namespace qz::test {
namespace {

std::vector<std::string> wordsOf(const linux_host::ConfirmedOption& option) {
    std::vector<std::string> words;
    for (int i = 0; i < option.argc(); ++i) words.emplace_back(option.argv()[i]);
    EXPECT_EQ(option.argv()[option.argc()], nullptr);
    return words;
}

TEST(ConfirmedOption, IsTakenOutOfTheWordsWhereverItStands) {
    struct Case {
        std::vector<const char*> argv;
        const char* drive;  // null: not given
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {{"qzload", "fw"}, nullptr, {"qzload", "fw"}},
        {{"qzload", "--confirmed", "01F0M:QZ:1", "fw"}, "01F0M:QZ:1", {"qzload", "fw"}},
        {{"qzload", "fw", "--confirmed=0170S:*"}, "0170S:*", {"qzload", "fw"}},
        {{"qzload", "--record", "r.rec", "--confirmed", "", "fw"}, "", {"qzload", "--record", "r.rec", "fw"}},
    };
    for (const Case& c : cases) {
        const linux_host::ConfirmedOption option(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_TRUE(option.ready());
        EXPECT_EQ(option.drive() == nullptr ? "(none)" : std::string(option.drive()),
                  c.drive == nullptr ? "(none)" : std::string(c.drive));
        EXPECT_EQ(wordsOf(option), c.words);
    }
}

TEST(ConfirmedOption, TwiceOrWithoutItsValueIsRefused) {
    const std::vector<std::vector<const char*>> refused = {
        {"qzload", "fw", "--confirmed"},
        {"qzload", "--confirmed", "01F0M:QZ:1", "--confirmed=01F0M:QZ:1", "fw"},
    };
    for (const auto& argv : refused) {
        const linux_host::ConfirmedOption option(static_cast<int>(argv.size()), argv.data());
        EXPECT_FALSE(option.ready());
        EXPECT_EQ(option.drive(), nullptr);
    }
}

}  // namespace
}  // namespace qz::test
