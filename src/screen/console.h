// The console: one cursor and one current attribute over the platform's
// text screen. Coloured text (writeColoured) and standard-output text
// (printAt, the bell, the command-line messages) share the cursor; only
// coloured text uses the current attribute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace qz {

// Each scheme sets its background first, then its foreground.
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
// A cursor reported outside the screen is brought to its nearest cell.
Console makeConsole(TextScreen& screen, StandardOutput& standardOutput);

// Bits 4-6 take the low three bits of the colour: 13 gives magenta (5).
void setBackground(Console& console, std::uint8_t colour);
// Bits 0-3 take the low four bits and bit 7 takes bit 7 of the colour, so
// any colour 0-15 also clears blink.
void setForeground(Console& console, std::uint8_t colour);

// A position outside the screen leaves the cursor where it was.
void moveCursor(Console& console, int x, int y);
// Spaces in the current attribute everywhere; the cursor goes to (1,1).
void clearScreen(Console& console);
void hideCursor(Console& console);
void showCursor(Console& console);
// Writes the byte 7 to standard output: on the console it rings and
// changes nothing; redirected, the byte goes to the file.
void soundBell(Console& console);

// The character writer: bytes 7, 8, 10 and 13 act, every other byte is
// written in the current attribute; wraps at the last column, scrolls at
// the last row. The byte 7 rings the screen's own bell.
void writeCharacter(Console& console, std::uint8_t byte);

// Writes the text from (x, y) in the scheme's colours, up to its zero
// byte, and leaves the current attribute at 0x0F. Always returns 0.
int writeColoured(Console& console, int x, int y, ColourScheme scheme, const char* text);

// Standard output in text mode: each '\n' leaves as CR LF. On the console
// the text lands at the cursor and keeps the attributes of its cells.
void writeStandardOutput(Console& console, const char* text);
void writeStandardOutput(Console& console, const char* bytes, std::size_t count);

// Moves the cursor, then writes the format to standard output. The one
// conversion is "%4x": value in lower-case hex, right-aligned in four.
void printAt(Console& console, int x, int y, const char* format, std::uint16_t value = 0);

}  // namespace qz
