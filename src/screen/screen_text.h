// Compile-time helpers for the fixed screen texts.
#pragma once

namespace qz {

constexpr int textWidth(const char* text) {
    int n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

}  // namespace qz
