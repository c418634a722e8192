// The one number format of the program's messages: "%4x", a 16-bit value
// in lower-case hexadecimal, right-aligned in four columns with spaces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// Receives the formatted text piece by piece, in order.
using FormatSink = void (*)(void* context, const char* bytes, std::size_t count);

// Four characters, space-filled on the left, and a zero byte.
struct Hex4 {
    char text[5];
};
Hex4 hex4(std::uint16_t value);

// Every "%4x" in the format stands for the value; every other byte,
// a lone '%' included, is passed through as it is.
void formatText(const char* format, std::uint16_t value, FormatSink sink, void* context);

}  // namespace qz
