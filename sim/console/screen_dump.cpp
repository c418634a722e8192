/*
 * Writes a screen out as fixture text and compares a screen with such a text. For a comparison the
 * fixture is parsed into a Grid of the screen's own size, then each cell is read and matched. A
 * fixture that cannot be parsed counts as a mismatch, and its report carries a full dump of the
 * screen. Otherwise the report lists differing cells and shows both pictures.
 */
#include "sim/console/screen_dump.h"

#include <cstdio>

#include "platform/linux/terminal/cp437_unicode.h"

namespace qz::sim {

namespace {

// A parsed fixture: the expected cells, row by row.
struct Grid {
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;
    // Row by row from (1,1), unchecked: x and y must lie within the grid.
    Cell at(int x, int y) const { return cells[static_cast<std::size_t>((y - 1) * columns + (x - 1))]; }
};

std::string hexByte(std::uint8_t value) {
    // Two digits and the terminating null. The digits are lower case because hexDigit takes no
    // others.
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The fixture's grid, or an empty string for the reason it cannot be read.
std::string parseFixture(const std::string& text, int columns, int rows, Grid& grid) {
    std::vector<std::string> lines = splitLines(text);
    // 25 rows need 51 lines: 25 of characters, the separator, 25 of attributes.
    std::size_t expected = static_cast<std::size_t>(2 * rows + 1);
    if (lines.size() != expected)
        return "fixture has " + std::to_string(lines.size()) + " lines, expected " + std::to_string(expected);
    if (lines[static_cast<std::size_t>(rows)] != attributeSeparator)
        return "fixture line " + std::to_string(rows + 1) + " is not the separator \"" + attributeSeparator + "\"";
    // Filled row by row from here on, so after a failure the grid is only partly read and must not
    // be used.
    grid = Grid{columns, rows, std::vector<Cell>(static_cast<std::size_t>(columns * rows))};
    for (int y = 1; y <= rows; ++y) {
        std::u32string glyphs;
        const std::string& characters = lines[static_cast<std::size_t>(y - 1)];
        // The separator sits at index rows, so attributes start one later: with 25 rows, row 1 has
        // its characters at index 0 and its attributes at 26.
        const std::string& attributes = lines[static_cast<std::size_t>(rows + y)];
        std::string where = "fixture row " + std::to_string(y) + ": ";
        if (!decodeUtf8(characters, glyphs)) return where + "broken UTF-8";
        // Counted after decoding, since one glyph may take several UTF-8 bytes and the byte length
        // would not give the columns.
        if (glyphs.size() != static_cast<std::size_t>(columns))
            return where + std::to_string(glyphs.size()) + " characters, expected " + std::to_string(columns);
        if (attributes.size() != static_cast<std::size_t>(2 * columns))
            return where + std::to_string(attributes.size()) + " attribute digits, expected " + std::to_string(2 * columns);
        for (int x = 1; x <= columns; ++x) {
            Cell& cell = grid.cells[static_cast<std::size_t>((y - 1) * columns + (x - 1))];
            if (!cp437Byte(glyphs[static_cast<std::size_t>(x - 1)], cell.character))
                return where + "column " + std::to_string(x) + " has a glyph outside code page 437";
            // Column 3 has its digits at indexes 4 and 5; "1f" becomes 1 * 16 + 15 = 31.
            int high = hexDigit(attributes[static_cast<std::size_t>(2 * x - 2)]);
            int low = hexDigit(attributes[static_cast<std::size_t>(2 * x - 1)]);
            if (high < 0 || low < 0) return where + "column " + std::to_string(x) + " attribute is not lower-case hex";
            cell.attribute = static_cast<std::uint8_t>(high * 16 + low);
        }
    }
    return "";
}

bool sameCell(Cell a, Cell b) {
    return a.character == b.character && a.attribute == b.attribute;
}

std::string describe(Cell cell) {
    return "'" + cp437Utf8(cell.character) + "' 0x" + hexByte(cell.character) + " attr 0x" + hexByte(cell.attribute);
}

std::string gridLine(const Grid& grid, int y) {
    std::string line;
    for (int x = 1; x <= grid.columns; ++x) line += cp437Utf8(grid.at(x, y).character);
    return line;
}

std::string rowLabel(int y) {
    std::string number = std::to_string(y);
    // Row 7 becomes " 7 " and row 12 "12 ". The size test keeps the unsigned subtraction from
    // wrapping for numbers of three digits or more.
    return std::string(number.size() < 2 ? 2 - number.size() : 0, ' ') + number + " ";
}

std::string sideBySide(const Grid& expected, const std::vector<std::string>& actual,
                       const std::vector<std::string>& actualAttributes, const std::vector<bool>& differs) {
    std::string out = "expected (fixture), then actual; '^' marks the differing cells:\n";
    for (int y = 1; y <= expected.rows; ++y) out += rowLabel(y) + "|" + gridLine(expected, y) + "|\n";
    out += "actual:\n";
    for (int y = 1; y <= expected.rows; ++y) {
        out += rowLabel(y) + "|" + actual[static_cast<std::size_t>(y - 1)] + "|\n";
        std::string marks;
        for (int x = 1; x <= expected.columns; ++x)
            marks += differs[static_cast<std::size_t>((y - 1) * expected.columns + (x - 1))] ? '^' : ' ';
        // A row without differences shows only its characters, with no marks or attributes.
        if (marks.find('^') == std::string::npos) continue;
        // Four blanks match the three-character row label and the '|', so each '^' stands under
        // its column. Blanks after the last mark are cut.
        out += "    " + marks.substr(0, marks.find_last_of('^') + 1) + "\n";
        std::string wanted;
        for (int x = 1; x <= expected.columns; ++x) wanted += hexByte(expected.at(x, y).attribute);
        out += "   attributes expected " + wanted + "\n";
        out += "   attributes actual   " + actualAttributes[static_cast<std::size_t>(y - 1)] + "\n";
    }
    return out;
}

}  // namespace

// "a\nb" and "a\nb\n" both give two lines, and an empty text gives none. Only '\n' is removed: a
// '\r' before it stays in the line, and would make the separator of a fixture fail to match.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Without a further line feed the rest of the text is the last line, and start then passes
        // the end and stops the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> characterLines(TextScreen& screen) {
    std::vector<std::string> lines;
    for (int y = 1; y <= screen.rows(); ++y) {
        std::string line;
        // Each cell adds one glyph, not one byte, so the length of a line in bytes can exceed the
        // number of columns.
        for (int x = 1; x <= screen.columns(); ++x) line += cp437Utf8(screen.readCell(x, y).character);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> attributeLines(TextScreen& screen) {
    std::vector<std::string> lines;
    for (int y = 1; y <= screen.rows(); ++y) {
        std::string line;
        // Two digits per cell, so an 80-column row gives 160 characters, the width parseFixture
        // asks for.
        for (int x = 1; x <= screen.columns(); ++x) line += hexByte(screen.readCell(x, y).attribute);
        lines.push_back(line);
    }
    return lines;
}

std::string dumpScreen(TextScreen& screen) {
    std::string text;
    for (const std::string& line : characterLines(screen)) text += line + "\n";
    text += std::string(attributeSeparator) + "\n";
    for (const std::string& line : attributeLines(screen)) text += line + "\n";
    return text;
}

ScreenComparison compareWithFixture(TextScreen& screen, const std::string& fixtureText) {
    const int columns = screen.columns();
    const int rows = screen.rows();
    Grid expected;
    // The screen's size decides what is expected, so a fixture made for another size is reported
    // as unreadable rather than compared in part.
    std::string problem = parseFixture(fixtureText, columns, rows, expected);
    if (!problem.empty()) return {false, problem + "\nthe screen as it stands:\n" + dumpScreen(screen)};

    std::vector<bool> differs(static_cast<std::size_t>(columns * rows), false);
    std::string cells;
    int count = 0;
    constexpr int listed = 24;
    for (int y = 1; y <= rows; ++y) {
        for (int x = 1; x <= columns; ++x) {
            Cell actual = screen.readCell(x, y);
            if (sameCell(actual, expected.at(x, y))) continue;
            // Marked before the listing limit is applied, so the pictures show every difference,
            // including those left out of the list.
            differs[static_cast<std::size_t>((y - 1) * columns + (x - 1))] = true;
            // All differences are counted but only the first 24 described: 30 of them give 24
            // entries and "... and 6 more".
            if (++count <= listed)
                cells += "  (" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                         describe(expected.at(x, y)) + ", actual " + describe(actual) + "\n";
        }
    }
    if (count == 0) return {true, ""};
    if (count > listed) cells += "  ... and " + std::to_string(count - listed) + " more\n";
    std::string report = std::to_string(count) + " cells differ from the fixture (x,y):\n" + cells;
    // The screen is read again for the pictures, so it must not change after the loop above, or
    // the marks would no longer fit.
    report += sideBySide(expected, characterLines(screen), attributeLines(screen), differs);
    return {false, report};
}

}  // namespace qz::sim
