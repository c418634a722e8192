// The DOS command tail split into the argument list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/start/command_tail.h"

namespace qz::dos {
namespace {

std::vector<std::string> split(const std::string& tail) {
    ArgumentList list;
    splitCommandTail(tail.data(), tail.size(), "QZLOAD", list);
    std::vector<std::string> words;
    for (int i = 1; i < list.count; ++i) words.emplace_back(list.words[i]);
    EXPECT_STREQ(list.words[0], "QZLOAD");
    EXPECT_EQ(list.words[list.count], nullptr) << "the list ends in a null pointer";
    return words;
}

struct Case {
    std::string tail;
    std::vector<std::string> words;
};

TEST(CommandTail, WordsBlanksAndQuotes) {
    const Case cases[] = {
        {"", {}},
        {"\r", {}},
        {" \t  \r", {}},
        {" fw\r", {"fw"}},
        {"fw", {"fw"}},  // no carriage return: the length ends it
        {" a b\r", {"a", "b"}},
        {" \ta\t \tb \r", {"a", "b"}},
        {" \"my fw\"\r", {"my fw"}},
        {" \"a b\" c\r", {"a b", "c"}},
        {" sh\"or\"t\r", {"short"}},
        {" a\"b c\"d\r", {"ab cd"}},
        {" \"\" fw\r", {"fw"}},          // a lone "" is no word
        {" \"\"\r", {}},
        {" \"open to the end\r", {"open to the end"}},
        {" \"\t\"\r", {"\t"}},
        {" fw\rignored after the end", {"fw"}},
        {" \x82t\r", {"\x82t"}},
        {" a:\\fw\r", {"a:\\fw"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.tail), c.words) << "tail: \"" << c.tail << "\"";
}

TEST(CommandTail, ZeroByteEndsTheTail) {
    const std::string tail("a\0b", 3);
    EXPECT_EQ(split(tail), std::vector<std::string>{"a"});
}

// DOS keeps 127 bytes; a longer length (a corrupt length byte) is cut
// there, and the most words that many bytes hold all fit.
TEST(CommandTail, LongestTails) {
    std::string full;
    for (int i = 0; i < 64; ++i) full += i == 0 ? "a" : " a";
    ASSERT_EQ(full.size(), 127u);
    EXPECT_EQ(split(full).size(), 64u);

    const std::string word(127, 'x');
    EXPECT_EQ(split(word + "yyyy"), std::vector<std::string>{word});

    std::string quoted = "\"";
    quoted += std::string(125, 'q') + "\"";
    EXPECT_EQ(split(quoted), std::vector<std::string>{std::string(125, 'q')});
}

}  // namespace
}  // namespace qz::dos
