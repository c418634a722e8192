// Telling Esc from the escape sequences of the other keys, over the bytes
// a terminal sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminal/terminal_keyboard.h"

namespace qz::linux_host {
namespace {

const char* statusName(DecodeStatus status) {
    switch (status) {
    case DecodeStatus::Nothing: return "Nothing";
    case DecodeStatus::Key: return "Key";
    case DecodeStatus::Incomplete: return "Incomplete";
    }
    return "?";
}

DecodedKey decode(const std::string& bytes, bool complete) {
    return decodeKey(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), complete);
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += c == 27 ? std::string("ESC") : c < 0x20 ? "^" + std::string(1, char(c + '@')) : std::string(1, char(c));
    return out;
}

TEST(KeyDecoder, FirstKeyOfTheBytes) {
    struct Case {
        std::string bytes;
        bool complete;
        DecodeStatus status;
        std::uint16_t key;
        std::size_t length;
    };
    const std::uint16_t seq = sequenceKey;
    const Case cases[] = {
        {"", false, DecodeStatus::Nothing, 0, 0},
        {"", true, DecodeStatus::Nothing, 0, 0},
        {"a", false, DecodeStatus::Key, 'a', 1},
        {"\r", false, DecodeStatus::Key, 13, 1},
        {"\x03", false, DecodeStatus::Key, 3, 1},
        {"\xe9", false, DecodeStatus::Key, 0xE9, 1},
        // Esc alone: only once nothing more is on its way.
        {"\x1b", false, DecodeStatus::Incomplete, 0, 0},
        {"\x1b", true, DecodeStatus::Key, 27, 1},
        {"\x1b\x1b", false, DecodeStatus::Key, 27, 1},
        {"\x1b" "a", false, DecodeStatus::Key, altKey | 'a', 2},
        // Arrows and function keys, in their several spellings.
        {"\x1b[A", false, DecodeStatus::Key, seq | 'A', 3},
        {"\x1b[D", false, DecodeStatus::Key, seq | 'D', 3},
        {"\x1bOA", false, DecodeStatus::Key, seq | 'A', 3},
        {"\x1bOP", false, DecodeStatus::Key, seq | 'P', 3},
        {"\x1b[15~", false, DecodeStatus::Key, seq | '~', 5},
        {"\x1b[1;5C", false, DecodeStatus::Key, seq | 'C', 6},
        {"\x1b[[A", false, DecodeStatus::Key, seq | 'A', 4},
        {"\x1b[A" "q", false, DecodeStatus::Key, seq | 'A', 3},
        // Sequences still arriving, and what is left of them when they stop.
        {"\x1b[", false, DecodeStatus::Incomplete, 0, 0},
        {"\x1b[", true, DecodeStatus::Key, seq | '[', 2},
        {"\x1b[1;5", false, DecodeStatus::Incomplete, 0, 0},
        {"\x1b[1;5", true, DecodeStatus::Key, seq | '[', 5},
        {"\x1bO", false, DecodeStatus::Incomplete, 0, 0},
        {"\x1bO", true, DecodeStatus::Key, seq | 'O', 2},
        {"\x1b[[", false, DecodeStatus::Incomplete, 0, 0},
        {"\x1b[[", true, DecodeStatus::Key, seq | '[', 3},
        // Broken off by another byte: the sequence ends before it.
        {"\x1b[1\x1b", false, DecodeStatus::Key, seq | '[', 3},
        {"\x1b[1\r", false, DecodeStatus::Key, seq | '[', 3},
        // One that never ends is cut, never waited for without end.
        {"\x1b[" + std::string(40, '1'), false, DecodeStatus::Key, seq | '[', 32},
    };
    for (const Case& c : cases) {
        const DecodedKey d = decode(c.bytes, c.complete);
        const std::string what = shown(c.bytes) + (c.complete ? " (complete)" : "");
        EXPECT_STREQ(statusName(d.status), statusName(c.status)) << what;
        if (c.status == DecodeStatus::Key) {
            EXPECT_EQ(d.key, c.key) << what;
            EXPECT_EQ(d.length, c.length) << what;
        }
    }
}

// Whatever the sequence, only the key Esc itself is 27.
TEST(KeyDecoder, OnlyEscAloneIsEsc) {
    const std::string stream = "a\x1b[B\x1b\x1bOQz\x1b[24~\x1b[1;2A\x1bx\x1b";
    std::vector<std::uint16_t> keys;
    std::size_t at = 0;
    while (at < stream.size()) {
        const DecodedKey d = decode(stream.substr(at), true);
        ASSERT_EQ(d.status, DecodeStatus::Key) << "at " << at;
        ASSERT_GT(d.length, 0u);
        keys.push_back(d.key);
        at += d.length;
    }
    const std::vector<std::uint16_t> expected = {
        'a', sequenceKey | 'B', 27, sequenceKey | 'Q', 'z', sequenceKey | '~', sequenceKey | 'A', altKey | 'x', 27,
    };
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace qz::linux_host
