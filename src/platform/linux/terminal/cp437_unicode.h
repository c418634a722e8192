// The glyph of every code-page-437 byte, for hosts that show the text
// screen on a Unicode terminal or in a text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz {

// The code point shown for the byte. 0x00-0x1F and 0x7F are the screen's
// glyphs for those bytes, not control characters. 0x00, which shows blank,
// is given U+2400 so that no two bytes share a glyph and a dump can tell it
// from a space.
char32_t cp437CodePoint(std::uint8_t byte);

// The byte whose glyph is the code point; false when there is none.
bool cp437Byte(char32_t codePoint, std::uint8_t& byte);

// The UTF-8 bytes of the byte's glyph: 1 to 3 of them.
std::size_t cp437Utf8(std::uint8_t byte, char (&out)[4]);
std::string cp437Utf8(std::uint8_t byte);

// Splits UTF-8 text into code points; false on a broken sequence.
bool decodeUtf8(const std::string& text, std::u32string& codePoints);

}  // namespace qz
