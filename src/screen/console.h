// The console: one cursor and one current attribute over the platform's
// text screen. Coloured text (writeColoured) and standard-output text
// (printAt, the bell, the command-line messages) share the cursor; only
// coloured text uses the current attribute.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace qz {

enum class ColourScheme { Highlight, Plain, Table };

struct Console {
    TextScreen& screen;
    StandardOutput& standardOutput;
    int width;
    int height;
    int x;  // cursor column, 1-based
    int y;  // cursor row, 1-based
    std::uint8_t attribute;
};

// Takes the screen's size, the cursor and the start-up attribute (the
// attribute under the cursor, blink cleared) from the screen as it is.
Console makeConsole(TextScreen& screen, StandardOutput& standardOutput);

void setBackground(Console& console, std::uint8_t colour);
void setForeground(Console& console, std::uint8_t colour);

// A position outside the screen leaves the cursor where it was.
void moveCursor(Console& console, int x, int y);
void clearScreen(Console& console);
void hideCursor(Console& console);
void showCursor(Console& console);
void soundBell(Console& console);

// The character writer: bytes 7, 8, 10 and 13 act, every other byte is
// written in the current attribute; wraps at the last column, scrolls at
// the last row.
void writeCharacter(Console& console, std::uint8_t byte);

int writeColoured(Console& console, int x, int y, ColourScheme scheme, const char* text);

// Standard output in text mode: each '\n' leaves as CR LF. On the console
// the text lands at the cursor and keeps the attributes of its cells.
void writeStandardOutput(Console& console, const char* text);

// Moves the cursor, then writes the format to standard output. The one
// conversion is "%4x": value in lower-case hex, right-aligned in four.
void printAt(Console& console, int x, int y, const char* format, std::uint16_t value = 0);

}  // namespace qz
