/*
 * Keeps a cursor and a colour attribute over a grid of character cells and writes text through
 * them in two ways. Coloured text replaces both the character and the attribute of a cell, while
 * standard output replaces only the character, or bypasses the grid when it is redirected. Both
 * ways let actOn handle the control bytes first and finish in settleCursor, which brings the
 * cursor back onto the screen, so the next byte can use its position unchecked.
 */
#include "screen/console.h"

#include "screen/format.h"
#include "screen/text_mode.h"

namespace qz {

namespace {

constexpr std::uint8_t bell = 7;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t space = ' ';

struct SchemeColours {
    std::uint8_t background;
    std::uint8_t foreground;
};

// Table asks for 13 on purpose: only its low three bits reach the
// attribute, which makes the table magenta.
constexpr SchemeColours highlightColours = {1, 14};  // yellow on blue, 0x1E
constexpr SchemeColours plainColours = {0, 15};      // bright white on black, 0x0F
constexpr SchemeColours tableColours = {13, 15};     // bright white on magenta, 0x5F

// A value outside the enumeration gets Plain rather than a read past a table.
SchemeColours coloursOf(ColourScheme scheme) {
    switch (scheme) {
    case ColourScheme::Highlight:
        return highlightColours;
    case ColourScheme::Table:
        return tableColours;
    default:
        return plainColours;
    }
}

// Tests low first, so low must not exceed high; makeConsole ensures this by keeping width and
// height at 1 or more.
int clamp(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

bool onScreen(const Console& console, int x, int y) {
    return x >= 1 && x <= console.width && y >= 1 && y <= console.height;
}

void scrollUp(Console& console) {
    // Rows are copied from the top down, so each is read before the next pass overwrites it. With
    // a height of 1 nothing is copied and the single row is just blanked.
    for (int y = 2; y <= console.height; ++y)
        for (int x = 1; x <= console.width; ++x)
            console.screen.writeCell(x, y - 1, console.screen.readCell(x, y));
    for (int x = 1; x <= console.width; ++x)
        console.screen.writeCell(x, console.height, Cell{space, console.attribute});
}

// Wrap, scroll and show the cursor: the common end of every byte written.
void settleCursor(Console& console) {
    // The wrap comes before the scroll because it can itself push the cursor below the last row.
    // On an 80 by 25 screen, a character written at (80,25) moves x to 81, which becomes (1,26);
    // the screen scrolls and the cursor ends at (1,25). One byte adds at most one row, so one
    // scroll is enough.
    if (console.x > console.width) {
        console.x = 1;
        ++console.y;
    }
    if (console.y > console.height) {
        scrollUp(console);
        console.y = console.height;
    }
    console.screen.placeCursor(console.x, console.y);
}

// Moves the cursor for the bytes that act; false for a byte to be shown.
bool actOn(Console& console, std::uint8_t byte) {
    switch (byte) {
    case bell:
        console.screen.bell();
        return true;
    case backspace:
        // Only moves left: the character there stays, and column 1 does not go back to the row
        // above.
        if (console.x > 1) --console.x;
        return true;
    case lineFeed:
        // Keeps the column, so in coloured text a line feed goes straight down; may leave y one
        // past the last row until settleCursor runs.
        ++console.y;
        return true;
    case carriageReturn:
        console.x = 1;
        return true;
    default:
        return false;
    }
}

// Standard output on the console: the character changes, the cell's
// colours stay. Text mode turns each line feed into CR LF.
void writeStandardCharacter(Console& console, std::uint8_t byte) {
    // Done before actOn moves down, which gives the carriage return that coloured text does not
    // get.
    if (byte == lineFeed) console.x = 1;
    if (!actOn(console, byte)) {
        Cell cell = console.screen.readCell(console.x, console.y);
        cell.character = byte;
        console.screen.writeCell(console.x, console.y, cell);
        ++console.x;
    }
    settleCursor(console);
}

// Adapts standard output to the callback that formatText takes; context has to be the Console that
// printAt passes.
void writeFormatted(void* context, const char* bytes, std::size_t count) {
    writeStandardOutput(*static_cast<Console*>(context), bytes, count);
}

}  // namespace

Console makeConsole(TextScreen& screen, StandardOutput& standardOutput) {
    int width = screen.columns() < 1 ? 1 : screen.columns();
    int height = screen.rows() < 1 ? 1 : screen.rows();
    int x = clamp(screen.cursorX(), 1, width);
    int y = clamp(screen.cursorY(), 1, height);
    // Read only after the clamping, so that the cell is on the screen. The mask drops the blink
    // bit: 0x87 becomes 0x07.
    std::uint8_t attribute = static_cast<std::uint8_t>(screen.readCell(x, y).attribute & 0x7F);
    return Console{screen, standardOutput, width, height, x, y, attribute};
}

void setBackground(Console& console, std::uint8_t colour) {
    // Keeps blink and the foreground. For colour 13, 13 & 7 is 5, so an attribute of 0x0F becomes
    // 0x5F.
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void setForeground(Console& console, std::uint8_t colour) {
    // Keeps only the background bits: colour 14 over 0x10 gives 0x1E.
    console.attribute = static_cast<std::uint8_t>((console.attribute & 0x70) | (colour & 0x8F));
}

void moveCursor(Console& console, int x, int y) {
    if (!onScreen(console, x, y)) return;
    console.x = x;
    console.y = y;
    console.screen.placeCursor(x, y);
}

void clearScreen(Console& console) {
    for (int y = 1; y <= console.height; ++y)
        for (int x = 1; x <= console.width; ++x)
            console.screen.writeCell(x, y, Cell{space, console.attribute});
    console.x = 1;
    console.y = 1;
    console.screen.placeCursor(1, 1);
}

void hideCursor(Console& console) {
    console.screen.hideCursor();
}

void showCursor(Console& console) {
    console.screen.showCursor();
}

void soundBell(Console& console) {
    const char byte = static_cast<char>(bell);
    writeStandardOutput(console, &byte, 1);
}

void writeCharacter(Console& console, std::uint8_t byte) {
    if (!actOn(console, byte)) {
        console.screen.writeCell(console.x, console.y, Cell{byte, console.attribute});
        ++console.x;
    }
    settleCursor(console);
}

int writeColoured(Console& console, int x, int y, ColourScheme scheme, const char* text) {
    moveCursor(console, x, y);
    const SchemeColours colours = coloursOf(scheme);
    setBackground(console, colours.background);
    setForeground(console, colours.foreground);
    // If moveCursor refused the position, the text starts at the old cursor. A null text writes
    // nothing, but the attribute is still reset below.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) writeCharacter(console, static_cast<std::uint8_t>(*p));
    setBackground(console, 0);
    setForeground(console, 15);
    return 0;
}

void writeStandardOutput(Console& console, const char* text) {
    if (text == nullptr) return;
    std::size_t count = 0;
    while (text[count] != '\0') ++count;
    writeStandardOutput(console, text, count);
}

void writeStandardOutput(Console& console, const char* bytes, std::size_t count) {
    if (bytes == nullptr) return;
    // Redirected output goes out without touching the cells or the cursor.
    if (!console.standardOutput.isConsole()) {
        writeTextMode(console.standardOutput, bytes, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        writeStandardCharacter(console, static_cast<std::uint8_t>(bytes[i]));
}

void printAt(Console& console, int x, int y, const char* format, std::uint16_t value) {
    // The cursor moves even when standard output is redirected, although the text then does not
    // reach the screen.
    moveCursor(console, x, y);
    formatText(format, value, writeFormatted, &console);
}

}  // namespace qz
