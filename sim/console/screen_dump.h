// Text pictures of a text screen, and the golden-screen fixtures built
// from them.
//
// A fixture file holds, for a screen of C columns and R rows (80 x 25):
//
//   R lines of C characters: the glyph of each cell's code-page-437 byte,
//     in UTF-8 (0x00 is written as U+2400, so no two bytes look alike);
//   one separator line, exactly "-- attributes --";
//   R lines of 2*C lower-case hex digits: each cell's attribute byte.
//
// Every line ends in '\n' and keeps its trailing blanks. Files are
// compared cell by cell, character and attribute.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace qz::sim {

inline constexpr const char* attributeSeparator = "-- attributes --";

// The lines of a text, without their line feeds; a last line needs none.
std::vector<std::string> splitLines(const std::string& text);

std::vector<std::string> characterLines(TextScreen& screen);
std::vector<std::string> attributeLines(TextScreen& screen);

// The whole fixture text of the screen as it stands.
std::string dumpScreen(TextScreen& screen);

struct ScreenComparison {
    bool matches;
    // When it does not: why, the differing cells, and both screens with
    // the differing columns marked.
    std::string report;
};

ScreenComparison compareWithFixture(TextScreen& screen, const std::string& fixtureText);

}  // namespace qz::sim
