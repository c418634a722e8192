// Plain lines for a report that a person reads and a script takes apart:
// text as it is, and bytes from a device shown so that none of them can
// move the cursor, ring, or break the line.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace qz {

// The zero-terminated text as it is.
void putText(StandardOutput& out, const char* text);

// A field of `length` raw bytes in double quotes. Printable ASCII stands for itself, except '"' and '\' which get a
// backslash; every other byte (zero included) is written \xHH.
void putField(StandardOutput& out, const char* bytes, std::size_t length);

// The length of the field without its trailing blanks.
std::size_t trimBlanks(const char* bytes, std::size_t length);

// The length of the field up to its first zero byte, at most `length`.
std::size_t textLength(const char* bytes, std::size_t length);

// Whether two zero-terminated texts are the same, byte for byte: how the
// programs look up a name in their tables. Inline, because the simulated
// hardware links nothing from the core.
inline bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace qz
